// Key tables. X11 key codes are the evdev codes plus 8 on every current X
// server; the Mac code is the key at the same place on an Apple extended
// keyboard (so PrintScreen/ScrollLock/Pause are F13/F14/F15, Insert is Help
// and NumLock is the keypad's Clear). Both Ctrl keys are Command, both Alt
// keys Option, both Meta keys Control, and both Shift keys the one Shift, as
// the engine asks for modifiers by those codes only.
#include <Qt>

#include "NQP_Keys.h"

namespace {
// Translates keyboard input into Mac virtual key codes, and those codes into the characters they
// type. Two entry points produce a Mac code, one from an X11 key code and one from a Qt key
// number, each by scanning constant tables until an entry matches. The resulting code then indexes
// a 128-entry character table, read whole by one function and filtered down to control codes by
// another. A failed lookup gives kNQPNoKey, which lies outside that table and so yields 0 there.
// Nothing is modified at run time, so calls need no set-up and no particular order.
struct Pair
{
    // Narrower than the 32-bit code it is compared with, but the comparison widens this side, so
    // 65574 (65536 + 38) does not pass for key code 38.
    uint16_t from;
    uint8_t to;
};

// Each X11 code appears once, so the order of entries does not affect the result. Several codes
// may share one Mac code (50 and 62 both give 56), so the table cannot be inverted to recover
// which physical key was pressed.
constexpr Pair kX11ToMac[] = {
    {9, 53},    {10, 18},   {11, 19},   {12, 20},   {13, 21},   {14, 23},   {15, 22},   {16, 26},
    {17, 28},   {18, 25},   {19, 29},   {20, 27},   {21, 24},   {22, 51},   {23, 48},   {24, 12},
    {25, 13},   {26, 14},   {27, 15},   {28, 17},   {29, 16},   {30, 32},   {31, 34},   {32, 31},
    {33, 35},   {34, 33},   {35, 30},   {36, 36},   {37, 55},   {38, 0},    {39, 1},    {40, 2},
    {41, 3},    {42, 5},    {43, 4},    {44, 38},   {45, 40},   {46, 37},   {47, 41},   {48, 39},
    {49, 50},   {50, 56},   {51, 42},   {52, 6},    {53, 7},    {54, 8},    {55, 9},    {56, 11},
    {57, 45},   {58, 46},   {59, 43},   {60, 47},   {61, 44},   {62, 56},   {63, 67},   {64, 58},
    {65, 49},   {66, 57},   {67, 122},  {68, 120},  {69, 99},   {70, 118},  {71, 96},   {72, 97},
    {73, 98},   {74, 100},  {75, 101},  {76, 109},  {77, 71},   {78, 107},  {79, 89},   {80, 91},
    {81, 92},   {82, 78},   {83, 86},   {84, 87},   {85, 88},   {86, 69},   {87, 83},   {88, 84},
    {89, 85},   {90, 82},   {91, 65},   {94, 10},   {95, 103},  {96, 111},  {104, 76},  {105, 55},
    {106, 75},  {107, 105}, {108, 58},  {110, 115}, {111, 126}, {112, 116}, {113, 123}, {114, 124},
    {115, 119}, {116, 125}, {117, 121}, {118, 114}, {119, 117}, {125, 81},  {127, 113}, {133, 59},
    {134, 59},  {146, 114}, {191, 105}, {192, 107}, {193, 113}, {194, 106}, {195, 64},  {196, 79},
    {197, 80},
};

struct QtPair
{
    // Needs a full int: Qt numbers non-printing keys from 0x01000000 up (Key_Escape), far beyond
    // 16 bits.
    int key;
    uint8_t mac;
};

// Qt names a key by the symbol it produced, so a shifted symbol needs its own entry beside the
// unshifted one: Key_1 and Key_Exclam both give 18. The pairing follows a US layout.
constexpr QtPair kQtToMac[] = {
    {Qt::Key_A, 0},
    {Qt::Key_S, 1},
    {Qt::Key_D, 2},
    {Qt::Key_F, 3},
    {Qt::Key_H, 4},
    {Qt::Key_G, 5},
    {Qt::Key_Z, 6},
    {Qt::Key_X, 7},
    {Qt::Key_C, 8},
    {Qt::Key_V, 9},
    {Qt::Key_B, 11},
    {Qt::Key_Q, 12},
    {Qt::Key_W, 13},
    {Qt::Key_E, 14},
    {Qt::Key_R, 15},
    {Qt::Key_Y, 16},
    {Qt::Key_T, 17},
    {Qt::Key_O, 31},
    {Qt::Key_U, 32},
    {Qt::Key_I, 34},
    {Qt::Key_P, 35},
    {Qt::Key_L, 37},
    {Qt::Key_J, 38},
    {Qt::Key_K, 40},
    {Qt::Key_N, 45},
    {Qt::Key_M, 46},
    {Qt::Key_1, 18},
    {Qt::Key_2, 19},
    {Qt::Key_3, 20},
    {Qt::Key_4, 21},
    {Qt::Key_5, 23},
    {Qt::Key_6, 22},
    {Qt::Key_7, 26},
    {Qt::Key_8, 28},
    {Qt::Key_9, 25},
    {Qt::Key_0, 29},
    {Qt::Key_Exclam, 18},
    {Qt::Key_At, 19},
    {Qt::Key_NumberSign, 20},
    {Qt::Key_Dollar, 21},
    {Qt::Key_Percent, 23},
    {Qt::Key_AsciiCircum, 22},
    {Qt::Key_Ampersand, 26},
    {Qt::Key_Asterisk, 28},
    {Qt::Key_ParenLeft, 25},
    {Qt::Key_ParenRight, 29},
    {Qt::Key_Minus, 27},
    {Qt::Key_Underscore, 27},
    {Qt::Key_Equal, 24},
    {Qt::Key_Plus, 24},
    {Qt::Key_BracketLeft, 33},
    {Qt::Key_BraceLeft, 33},
    {Qt::Key_BracketRight, 30},
    {Qt::Key_BraceRight, 30},
    {Qt::Key_Backslash, 42},
    {Qt::Key_Bar, 42},
    {Qt::Key_Semicolon, 41},
    {Qt::Key_Colon, 41},
    {Qt::Key_Apostrophe, 39},
    {Qt::Key_QuoteDbl, 39},
    {Qt::Key_Comma, 43},
    {Qt::Key_Less, 43},
    {Qt::Key_Period, 47},
    {Qt::Key_Greater, 47},
    {Qt::Key_Slash, 44},
    {Qt::Key_Question, 44},
    {Qt::Key_QuoteLeft, 50},
    {Qt::Key_AsciiTilde, 50},
    {Qt::Key_Space, 49},
    {Qt::Key_Return, 36},
    {Qt::Key_Enter, 76},
    {Qt::Key_Tab, 48},
    {Qt::Key_Backtab, 48},
    {Qt::Key_Backspace, 51},
    {Qt::Key_Escape, 53},
    {Qt::Key_Delete, 117},
    {Qt::Key_Insert, 114},
    {Qt::Key_Help, 114},
    {Qt::Key_Home, 115},
    {Qt::Key_End, 119},
    {Qt::Key_PageUp, 116},
    {Qt::Key_PageDown, 121},
    {Qt::Key_Left, 123},
    {Qt::Key_Right, 124},
    {Qt::Key_Up, 126},
    {Qt::Key_Down, 125},
    {Qt::Key_F1, 122},
    {Qt::Key_F2, 120},
    {Qt::Key_F3, 99},
    {Qt::Key_F4, 118},
    {Qt::Key_F5, 96},
    {Qt::Key_F6, 97},
    {Qt::Key_F7, 98},
    {Qt::Key_F8, 100},
    {Qt::Key_F9, 101},
    {Qt::Key_F10, 109},
    {Qt::Key_F11, 103},
    {Qt::Key_F12, 111},
    {Qt::Key_F13, 105},
    {Qt::Key_F14, 107},
    {Qt::Key_F15, 113},
    {Qt::Key_Print, 105},
    {Qt::Key_ScrollLock, 107},
    {Qt::Key_Pause, 113},
    {Qt::Key_Control, 55},
    {Qt::Key_Shift, 56},
    {Qt::Key_CapsLock, 57},
    {Qt::Key_Alt, 58},
    {Qt::Key_AltGr, 58},
    {Qt::Key_Meta, 59},
    {Qt::Key_NumLock, 71},
    {Qt::Key_Clear, 71},
};

// Holds only the keys whose code differs on the keypad, plus a few that agree with the main table.
// Key_1 gives 83 here but 18 there, and Key_Left gives 86 here but 123 there.
constexpr QtPair kQtKeypadToMac[] = {
    {Qt::Key_0, 82},
    {Qt::Key_1, 83},
    {Qt::Key_2, 84},
    {Qt::Key_3, 85},
    {Qt::Key_4, 86},
    {Qt::Key_5, 87},
    {Qt::Key_6, 88},
    {Qt::Key_7, 89},
    {Qt::Key_8, 91},
    {Qt::Key_9, 92},
    {Qt::Key_Period, 65},
    {Qt::Key_Comma, 65},
    {Qt::Key_Asterisk, 67},
    {Qt::Key_Plus, 69},
    {Qt::Key_Minus, 78},
    {Qt::Key_Slash, 75},
    {Qt::Key_Equal, 81},
    {Qt::Key_Enter, 76},
    {Qt::Key_Return, 76},
    {Qt::Key_Clear, 71},
    {Qt::Key_NumLock, 71},
    // The same keys with NumLock off.
    {Qt::Key_Insert, 82},
    {Qt::Key_End, 83},
    {Qt::Key_Down, 84},
    {Qt::Key_PageDown, 85},
    {Qt::Key_Left, 86},
    {Qt::Key_Right, 88},
    {Qt::Key_Home, 89},
    {Qt::Key_Up, 91},
    {Qt::Key_PageUp, 92},
    {Qt::Key_Delete, 65},
};

// Characters typed by Mac keys on a US layout, without modifiers.
constexpr char kMacToChar[128] = {
    'a', 's', 'd', 'f', 'h', 'g', 'z', 'x',  'c', 'v', 0,    'b', 'q', 'w', 'e', 'r', // 0
    'y', 't', '1', '2', '3', '4', '6', '5',  '=', '9', '7',  '-', '8', '0', ']', 'o', // 16
    'u', '[', 'i', 'p', 13,  'l', 'j', '\'', 'k', ';', '\\', ',', '/', 'n', 'm', '.', // 32
    9,   ' ', '`', 8,   0,   27,  0,   0,    0,   0,   0,    0,   0,   0,   0,   0,   // 48
    0,   '.', 0,   '*', 0,   '+', 0,   27,   0,   0,   0,    '/', 3,   0,   '-', 0,   // 64
    0,   '=', '0', '1', '2', '3', '4', '5',  '6', '7', 0,    '8', '9', 0,   0,   0,   // 80
    16,  16,  16,  16,  16,  16,  0,   16,   0,   16,  16,   16,  0,   16,  0,   16,  // 96
    0,   16,  5,   1,   11,  127, 16,  4,    16,  12,  16,   28,  29,  31,  30,  0,   // 112
};
} // namespace

// A linear scan over a short table; codes in its gaps, such as 92, and those past its end fall
// through to the no-key result.
uint8_t NQP_MacKeyFromX11(uint32_t x11KeyCode)
{
    for (const Pair& p : kX11ToMac)
        if (p.from == x11KeyCode) return p.to;
    // Zero cannot stand for "no key", because it is the real Mac code of A (X11 code 38).
    return kNQPNoKey;
}

// The keypad flag sets a preference, not a restriction: Key_5 with it gives 87, without it 23.
uint8_t NQP_MacKeyFromQtKey(int qtKey, bool keypad)
{
    // Must run before the main table, which also lists the digits, arrows and operators and would
    // otherwise return their main-keyboard codes.
    if (keypad)
        for (const QtPair& p : kQtKeypadToMac)
            if (p.key == qtKey) return p.mac;
    // Also reached by keypad events with no entry above, so Key_Escape gives 53 whether or not the
    // flag is set.
    for (const QtPair& p : kQtToMac)
        if (p.key == qtKey) return p.mac;
    return kNQPNoKey;
}

// Filters the character table: Return (36) gives 13, while A (0) holds 'a' and gives 0. Keys with
// an empty entry, such as Shift (56), give 0 as well, so 0 alone does not prove that a key prints.
uint8_t NQP_ControlCodeForMacKey(uint8_t macKey)
{
    // Keeps the index inside the 128 entries; kNQPNoKey (255) ends here, so a failed lookup can be
    // passed in unchecked.
    if (macKey >= 128) return 0;
    uint8_t c = uint8_t(kMacToChar[macKey]);
    return c < 32 || c == 127 ? c : 0;
}

// Returns the table entry unfiltered, so control codes come back too: 36 gives 13 and 123 gives
// 28. A caller that wants printable text only has to exclude values below 32 and 127.
uint8_t NQP_CharForMacKey(uint8_t macKey)
{
    return macKey < 128 ? uint8_t(kMacToChar[macKey]) : 0;
}
