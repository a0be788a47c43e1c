// The key tables, checked directly.
#include <Qt>

#include <gtest/gtest.h>

#include "NQP_Keys.h"

namespace {
struct KeyCase
{
    uint32_t x11;
    uint8_t mac;
    const char* name;
};

// X11 codes on the left are the kernel's key codes plus 8, so they name a position on the
// keyboard, whatever the layout. Ctrl lands on Command (55) and Meta on Control (59), and left and
// right modifiers share one code. 0xFF means that no Mac key corresponds.
const KeyCase kX11Cases[] = {
    {38, 0, "A"},
    {39, 1, "S"},
    {52, 6, "Z"},
    {24, 12, "Q"},
    {58, 46, "M"},
    {10, 18, "1"},
    {19, 29, "0"},
    {15, 22, "6"},
    {14, 23, "5"},
    {17, 28, "8"},
    {113, 123, "Left"},
    {114, 124, "Right"},
    {111, 126, "Up"},
    {116, 125, "Down"},
    {90, 82, "KP0"},
    {87, 83, "KP1"},
    {79, 89, "KP7"},
    {81, 92, "KP9"},
    {91, 65, "KP."},
    {104, 76, "KPEnter"},
    {86, 69, "KP+"},
    {82, 78, "KP-"},
    {63, 67, "KP*"},
    {106, 75, "KP/"},
    {125, 81, "KP="},
    {77, 71, "NumLock=Clear"},
    {37, 55, "Ctrl=Command"},
    {105, 55, "RCtrl"},
    {50, 56, "Shift"},
    {62, 56, "RShift"},
    {66, 57, "CapsLock"},
    {64, 58, "Alt=Option"},
    {108, 58, "AltGr"},
    {133, 59, "Meta=Control"},
    {36, 36, "Return"},
    {23, 48, "Tab"},
    {65, 49, "Space"},
    {22, 51, "Backspace"},
    {9, 53, "Escape"},
    {119, 117, "Delete"},
    {110, 115, "Home"},
    {115, 119, "End"},
    {112, 116, "PgUp"},
    {117, 121, "PgDn"},
    {67, 122, "F1"},
    {96, 111, "F12"},
    {0, 0xFF, "none"},
    {8, 0xFF, "below range"},
    {135, 0xFF, "Menu"},
};
} // namespace

TEST(KeyTable, X11KeyCodesMapByPosition)
{
    for (const KeyCase& c : kX11Cases)
        EXPECT_EQ(NQP_MacKeyFromX11(c.x11), c.mac) << c.name;
}

TEST(KeyTable, QtKeysMapWhenThereIsNoScanCode)
{
    // Qt's key alone is ambiguous, so the keypad flag decides: 5 is 23 on the main row but 87 on
    // the keypad, and Left is 123 or, as keypad 4, 86. A shifted character maps to the key that
    // types it, so the exclamation mark gives 18, the same as 1.
    struct QtCase
    {
        int key;
        bool keypad;
        uint8_t mac;
    } cases[] = {
        {Qt::Key_A, false, 0},          {Qt::Key_Z, false, 6},     {Qt::Key_5, false, 23},
        {Qt::Key_5, true, 87},          {Qt::Key_Enter, true, 76}, {Qt::Key_Return, false, 36},
        {Qt::Key_Left, false, 123},     {Qt::Key_Left, true, 86},  {Qt::Key_Shift, false, 56},
        {Qt::Key_Control, false, 55},   {Qt::Key_Meta, false, 59}, {Qt::Key_Alt, false, 58},
        {Qt::Key_Exclam, false, 18},    {Qt::Key_Plus, true, 69},  {Qt::Key_Plus, false, 24},
        {Qt::Key_Launch0, false, 0xFF},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NQP_MacKeyFromQtKey(c.key, c.keypad), c.mac) << c.key;
}

TEST(KeyTable, ControlCodesOfNonPrintingKeys)
{
    // Pairs of Mac key code and control character: Return (36) gives 13, Escape (53) gives 27.
    // Keys that print, such as A (0) and Space (49), give 0.
    const std::pair<uint8_t, uint8_t> cases[] = {
        {36, 13},  {76, 3},   {48, 9},   {51, 8},   {53, 27},  {115, 1},   {119, 4}, {116, 11},
        {121, 12}, {123, 28}, {124, 29}, {126, 30}, {125, 31}, {117, 127}, {0, 0},   {49, 0},
    };
    for (auto [mac, code] : cases)
        EXPECT_EQ(NQP_ControlCodeForMacKey(mac), code) << int(mac);
    EXPECT_EQ(NQP_CharForMacKey(0), 'a');
    // Key 83 is keypad 1, so keypad keys have a character too.
    EXPECT_EQ(NQP_CharForMacKey(83), '1');
}
