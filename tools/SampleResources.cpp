// The editor's own bundle resources: its graphics, sounds, colour tables,
// lookup table and cursors, drawn and synthesised here so that the project
// ships nothing it did not make.
#include "SampleResources.h"

#include "SampleArt.h"
#include "MenuTable.h"

#include "NQ_ColorTables.h"
#include "NQ_ImageUtilsOLD.h"
#include "NQ_PLISTs.h"
#include "NQ_Paths.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// White with zero alpha, the ground of the canvases whose surroundings are to stay transparent.
const Colour kClear = RGB(255, 255, 255, 0);
const Colour kInk = RGB(30, 30, 36);
const Colour kPaper = RGB(246, 242, 228);
const Colour kAccent = RGB(60, 110, 200);
const Colour kWarm = RGB(200, 120, 40);

// Makes the parent folders first, so later steps that write plain files into the same folder rely
// on a picture having been saved there before them. SavePNG() reports success as 1, not 0.
bool SaveRGBA(const std::string& path, const Canvas& c)
{
    std::error_code error;
    fs::create_directories(fs::path(path).parent_path(), error);
    if (error) return false;
    const std::vector<std::uint8_t> rgba = c.RGBA();
    return SavePNG(path.c_str(), rgba.data(), c.Width(), c.Height(), 0, nullptr, 0) == 1;
}

// ---- drawings -------------------------------------------------------------------------------

Canvas Button(int size, bool down)
{
    // The sizes all follow from `size`. For 32 the disc has radius 15 and the highlight radius 11,
    // moved 2 pixels up and left; for 128 they are 63, 47 and 8. A pressed button is darker and
    // its highlight is not moved, which makes it look flat.
    Canvas c(size, size, kClear);
    const int r = size / 2 - 1;
    c.Disc(size / 2, size / 2, r, down ? Shade(kAccent, 0.7) : kAccent);
    c.Disc(size / 2 - (down ? 0 : size / 16), size / 2 - (down ? 0 : size / 16), r - size / 8,
           down ? Shade(kAccent, 0.85) : Shade(kAccent, 1.25));
    // The ring is drawn last so that it covers the rims of both discs. Its width is 1 at size 32
    // and 4 at size 128; std::max() keeps it from vanishing on sizes below 32.
    c.Ring(size / 2, size / 2, r, Shade(kAccent, 0.45), std::max(1, size / 32));
    return c;
}

// Draws by name, and a name that matches no branch gives an empty transparent icon without an
// error. The names must therefore agree with the list in WriteEditorResources(), which also uses
// them as file names.
Canvas ToolIcon(const std::string& tool)
{
    Canvas c(32, 32, kClear);
    if (tool == "Arrow") {
        // Each row is one pixel high and starts at x 8, so the left side is straight and the right
        // side slopes: the width grows from 1 in row 0 to 13 in row 19.
        for (int y = 0; y < 20; y++)
            c.Fill(8, 6 + y, y * 2 / 3 + 1, 1, kInk);
        c.Line(12, 20, 18, 28, kInk, 3);
    } else if (tool == "Pickup") {
        c.Frame(6, 6, 20, 20, kInk, 2);
        c.Line(10, 16, 22, 16, kInk, 2);
        c.Line(16, 10, 16, 22, kInk, 2);
    } else if (tool == "Info") {
        c.Disc(16, 16, 12, kInk);
        c.Fill(15, 14, 3, 10, RGB(250, 250, 250));
        c.Fill(15, 9, 3, 3, RGB(250, 250, 250));
    } else if (tool == "Hand") {
        c.Fill(9, 14, 15, 12, kWarm);
        // The finger tops lie at 6, 7, 8 and 6, which gives an uneven hand. Each finger is 10 high
        // and so reaches into the palm that starts at 14.
        for (int f = 0; f < 4; f++)
            c.Fill(9 + f * 4, 6 + (f % 3), 3, 10, kWarm);
        c.Fill(5, 16, 5, 3, kWarm);
        c.Frame(9, 14, 15, 12, Shade(kWarm, 0.5));
    }
    return c;
}

// A page with a title, text and simple pictures drawn by `draw`.
Canvas Page(const std::string& title, const std::string& text, const std::function<void(Canvas&)>& draw)
{
    // The size is fixed, and the places in the assistants' table and of the page numbers are given
    // in its pixels.
    Canvas c(640, 460, kPaper);
    c.Frame(0, 0, 640, 460, Shade(kPaper, 0.7), 3);
    c.Text(24, 20, title, kAccent, 4);
    c.Fill(24, 48, 592, 2, Shade(kAccent, 0.8));
    c.Text(24, 64, text, kInk, 2);
    // Runs last, so pictures lie over the text. An empty function is allowed and leaves a page of
    // text alone.
    if (draw) draw(c);
    return c;
}

void Cell(Canvas& c, int x, int y, int size, const std::string& label, Colour colour)
{
    // The frame follows the fill because both cover the same square and the fill would wipe it
    // out.
    c.Fill(x, y, size, size, colour);
    c.Frame(x, y, size, size, Shade(colour, 0.5));
    c.TextCentred(x + size / 2, y + size / 2 - 3, label, kInk);
}

// Both strings are turned into std::string by the users of the table, so neither may be null.
struct Tutorial
{
    const char* title;
    const char* text;
};

// The order is the page order, and the page number is the index plus one. The array size is
// written out: when a page is added it must grow too, and a size larger than the list would leave
// null strings at the end. The lines are broken by hand. The same words go into the picture, the
// text file beside it and TutorialPages().
const Tutorial kTutorial[15] = {
    {"WELCOME",
     "THIS EDITOR BUILDS LEVELS FOR TARNHOLLOW.\nA LEVEL IS MADE OF ROOMS OF 20 X 14\nCELLS, EACH CELL "
     "A PIECE OF 32 X 32\nPIXELS, IN NINE LAYERS, SEEN AGAINST A\nSKY MAP.\n\nTURN THE PAGES WITH THE "
     "ARROWS BELOW."},
    {"LEVELS FILES",
     "LEVELS LIVE IN A LEVELS FILE. MAKE ONE\nFROM THE LAUNCH PALETTE WITH NEW FILE,\nOR OPEN ONE WITH "
     "ITS BUTTON THERE OR\nWITH FILE > OPEN LEVELS.\n\nA LEVELS FILE MAY HAVE A PASSWORD."},
    {"PIECE SETS",
     "EACH LEVEL NAMES UP TO TEN PIECE SETS.\nPICK PIECES IN THE PIECE-SET PALETTE:\nTHEY BECOME "
     "YOUR BRUSH. TAB SHOWS OR\nHIDES THE PALETTE. CTRL+0 TO CTRL+9,\n[ AND ] OR THE MOUSE WHEEL CHANGE "
     "THE\nPIECE SET."},
    {"STAMPING",
     "WITH THE ARROW TOOL, CLICK OR DRAG IN\nTHE LEVEL TO STAMP THE BRUSH.\nTHE PICKUP TOOL TAKES "
     "PIECES BACK\nINTO THE BRUSH. THE ARROW KEYS SET THE\nBRUSH'S SIZE.\n\nEDIT > UNDO TAKES A STEP "
     "BACK AND REDO\nPUTS IT BACK. REVERT AND THE COMMANDS\nTHAT REWRITE THE LEVELS FILE CLEAR THEM.\n\n"
     "LAYER > SELECT CELLS (Q): DRAG A BOX.\nDRAG INSIDE IT TO MOVE IT. EDIT > COPY\nCELLS, THEN PASTE "
     "CELLS "
     "AND CLICK."},
    {"FILLING",
     "LAYER > BOX FILL (CTRL+B), THEN DRAG A\nBOX IN THE LEVEL. THE BRUSH REPEATS\nOVER IT FROM ITS TOP LEFT "
     "CELL, AND\n"
     "THE ERASER EMPTIES IT.\n\nLAYER > FLOOD FILL (CTRL+SHIFT+F), THEN\nCLICK A CELL. THE CELLS JOINED TO "
     "IT\n"
     "THAT HOLD ITS PIECE TAKE THE BRUSH.\n\nCHOOSE THE ITEM AGAIN TO STAMP. EACH\nFILL IS ONE STEP OF "
     "UNDO."},
    {"MOVING AROUND",
     "HOME AND END GO TO THE LEVEL'S LEFT AND\nRIGHT ENDS, PAGE UP AND PAGE DOWN MOVE\nA VIEW LEFT AND "
     "RIGHT. WITH ALT HELD\nTHEY GO UP AND DOWN AS WELL.\n\nHOLD ALT FOR THE HAND AND DRAG THE\nLEVEL. "
     "KEYPAD "
     "ENTER OR ESCAPE GOES\nBACK TO THE TOP LEFT CORNER.\n\nF10 OR ALT ALONE OPENS THE MENUS: THE\n"
     "ARROWS MOVE, RETURN CHOOSES."},
    {"WITHOUT A POINTER",
     "K: KEYBOARD MODE. THE ARROWS MOVE A\nCELL CURSOR, CTRL AND THE ARROWS A\nROOM. SPACE STAMPS THE BRUSH "
     "THERE,\n"
     "I OPENS A MARKER'S PARAMETERS, DELETE\nERASES, P PICKS UP. SHIFT AND THE\nARROWS SELECT, ALT AND THE "
     "ARROWS\nMOVE THE SELECTION. ESCAPE LEAVES.\n\nF6 GIVES THE KEYBOARD TO THE PALETTE:\nTHE ARROWS AND "
     "RETURN PICK A PIECE,\nF6 GOES BACK TO THE LEVEL."},
    {"SEEING MORE",
     "GROW THE WINDOW OR CHOOSE VIEW > ZOOM\nOUT (CTRL+-) OR WHOLE LEVEL TO SEE MORE,\nCTRL+= OR ACTUAL SIZE "
     "TO COME BACK.\n"
     "CTRL AND THE MOUSE WHEEL ZOOM ABOUT\nTHE POINTER.\n\nVIEW > OVERVIEW SHOWS THE WHOLE LEVEL:\n"
     "CLICK OR DRAG IN IT TO MOVE THE VIEW.\n\nTHE TITLE NAMES THE CELL UNDER THE MOUSE\n"
     "AND VIEW > GO TO CELL SHOWS ANY CELL."},
    {"LAYERS",
     "PIECES KNOW THEIR LAYER: SCENERY,\nBACKGROUND, LIGHTING, MIDGROUND, ITEMS,\nSECRET, ANIMATION, "
     "FOREGROUND AND\nSTAMPS. THE LAYER MENU\nCHOOSES THE LAYER YOU STAMP IN.\n\nHOLD KEYPAD * TO SEE "
     "THE MASKS."},
    {"FIND AND SHOW",
     "LEVEL > TOOLS > FIND PIECE COUNTS THE\nBRUSH'S PIECE ON EACH LAYER, FRAMES IT\nIN VIEW AND MARKS IT IN "
     "THE OVERVIEW.\nCTRL+G AND SHIFT+CTRL+G GO TO EACH\nPLACE. REPLACE PIECE SWAPS IT FOR THE\nBRUSH'S "
     "PIECE ON THIS LAYER OR EVERY\nLAYER, IN THE SELECTED CELLS IF ANY.\nUNDO PUTS IT BACK.\n\nVIEW > "
     "LAYERS OR CTRL+SHIFT+1 TO 9 HIDE\nOR SHOW A LAYER IN THIS WINDOW, AND\nCTRL+L LOCKS THE CURRENT ONE."},
    {"MARKERS",
     "STAMPS ARE MARKERS THE GAME TURNS INTO\nOBJECTS: WALLS, LADDERS, STAIRS, EXITS.\nPREVIEW SHOWS "
     "THE LEVEL AS THE GAME\nWILL BUILD IT."},
    {"EXITS",
     "EVERY LEVEL NEEDS A HERO START. SIDE\nEXITS MUST STAND OVER A FLOOR.\nLINK EXITS TO OTHER LEVELS "
     "WITH\nCONFIGURE EXITS.\n\nVIEW > WORLD (CTRL+SHIFT+W) SHOWS EVERY\nLEVEL ON ONE MAP, PLACED BY ITS "
     "SIDE\n"
     "EXITS. RED LINKS AND SHADED LEVELS ARE\nFAULTS: AN EXIT TO NO LEVEL, ONE WAY,\nTWO ON ONE SPOT, NOT "
     "REACHED. RETURN\n"
     "OPENS A LEVEL, DRAG ONE TO PLACE IT."},
    {"SKY MAPS",
     "THE SKY MAP IS THE PICTURE BEHIND THE\nLEVEL. THE SKY MAP MENU CHOOSES THE\nLEVEL'S MAP, OR "
     "DEFAULT FOR THE DEFAULT\nSKY. NEW SKY MAP MAKES ONE FROM A\nPICTURE. EDIT, RENAME AND DELETE "
     "WORK\nON THE LEVELS FILE'S MAPS."},
    {"TEST RUN", "SAVE YOUR LEVEL AND CHOOSE TEST RUN TO\nPLAY IT IN THE GAME.\n\nTHE ASSISTANTS IN THE HELP "
                 "MENU\nBUILD COMMON CONSTRUCTIONS FOR YOU."},
    {"TERRAINS", "OPEN THE TERRAIN GARDEN FILE'S LEVEL\nMEADOW. CHOOSE THE SET GARDEN GROUND\nOR CAVE WALLS, "
                 "PICK A PIECE, THEN\n"
                 "LAYER > TERRAIN TOOL (G): DRAG TO PAINT\nGRASS OR WALL, AND THE EDGE AND CORNER\nPIECES "
                 "ARE CHOSEN FOR YOU. WITH THE\n"
                 "ERASER (E) A STROKE TAKES IT AWAY.\nBOX FILL AND FLOOD FILL FILL WITH IT.\n\n"
                 "PIECE SETS > TOOLS > TERRAINS NAMES A\nSET'S TERRAINS AND MARKS ITS PIECES.\n"
                 "THE LARGE PIECE IN THE TERRAINS WINDOW\nIS THE PIECE CHOSEN: CLICK A CORNER, AN\n"
                 "EDGE OR ITS MIDDLE TO GIVE THAT SPOT\nTHE TERRAIN CHOSEN IN THE LIST."},
};

struct Pick
{
    int left, top;                 // the Pick button's place on the page
    std::vector<std::string> rows; // cells of the brush, "." for none
};

// The topic serves twice: as the name of the picture file and, in capitals, as the title on the
// page.
struct Assistant
{
    const char* topic;
    std::vector<Pick> picks;
};

// Each construction stands just above the button that picks it.
const std::vector<Assistant>& Assistants()
{
    // Built at the first call and kept, so references to its entries stay valid. The last topic
    // has no picks on purpose: AssistantPage() takes the empty list as the sign to draw the first
    // Hot Keys page instead.
    static const std::vector<Assistant> a = {
        {"Catapult",
         {{120, 280, {"...68F 690", "..78E 78F 790", ".88D 88E 88F 890", "98C 98D 98E 98F 990 991 992 993"}},
          {264, 280, {"791 792"}},
          {312, 280, {"891 892"}},
          {360, 280, {"E04"}},
          {408, 280, {"B12"}},
          {488, 280, {".D8D D8E", "E8C E8D E8E E8F"}}}},
        {"Chopper",
         {{56, 200, {". A92", "B91 B92"}},
          {120, 200, {"A93", "B93 B94"}},
          {176, 200, {"E05"}},
          {432, 424, {"808"}},
          {480, 424, {"809"}}}},
        {"Doors",
         {{30, 240, {"B3C B3D", "C3C C3D", "D3C D3D"}},
          {98, 240, {"C46 C47", "D46 D47", "E46 E47"}},
          {158, 240, {"C4E C4F", "D4E D4F", "E4E E4F"}}}},
        {"Dungeons",
         {{64, 240, {"FC8 FC9 FCA FCB", "10C8 10C9 10CA 10CB", "11C8 11C9 11CA 11CB"}},
          {176, 240, {"FCF FD0 FD1", "10CF 10D0 10D1"}},
          {248, 240, {"518"}},
          {296, 240, {"519"}}}},
        {"Henchmen",
         {{544, 128, {"407"}},
          {592, 128, {"508"}},
          {448, 208, {"607"}},
          {496, 208, {"C14 C15"}},
          {448, 288, {"507"}},
          {496, 288, {"91A"}},
          {544, 288, {"00C"}},
          {288, 432, {"408"}},
          {336, 432, {"608"}},
          {384, 432, {"D14 D15"}},
          {432, 432, {"E14 E15"}},
          {488, 432, {".D19", "E18 E19 E1A"}},
          {544, 432, {"00B"}},
          {592, 432, {"00D"}}}},
        {"Lasers",
         {{24, 232, {"08C", "48C"}}, {72, 232, {"08D", "48D"}}, {120, 232, {"E08"}}, {168, 232, {"E09"}}}},
        {"Platforms",
         {{32, 240, {"901"}},
          {80, 240, {"902"}},
          {128, 240, {"905"}},
          {176, 240, {"A00"}},
          {224, 240, {"A03"}},
          {272, 240, {"A04"}},
          {344, 416, {"908"}},
          {392, 416, {"909"}},
          {440, 416, {"A09"}},
          {488, 416, {"D09"}}}},
        {"Scrolling", {{40, 192, {"E0B"}}, {88, 192, {"E0C"}}, {136, 192, {"E0D"}}}},
        {"Secrets", {{16, 344, {"412"}}, {16, 424, {"413"}}}},
        {"Switches",
         {{40, 192, {"614", "714"}},
          {88, 192, {"21A", "31A"}},
          {136, 192, {"A18"}},
          {184, 192, {"615", "715"}},
          {40, 336, {"11D", "21D", "31D"}},
          {88, 336, {"84E", "94E", "A4E"}},
          {136, 336, {"01C 01D"}},
          {184, 336, {"B17 B18"}},
          {40, 416, {"70A"}},
          {88, 416, {"70B"}},
          {136, 416, {"70C"}},
          {184, 416, {"712"}}}},
        {"Hot Keys", {}},
    };
    return a;
}

} // namespace

namespace {

// A line of the page for a run of items of the menu table, from `first` to
// `last`: the keys named as the menus name them, the last one's modifiers
// left out where they are the first one's ("Ctrl+Shift+1 TO 9").
HotKey KeysOf(MenuCommand first, MenuCommand last, const char* effect)
{
    HotKey k;
    k.keys = MenuKeyName(first);
    if (last != first) {
        std::string to = MenuKeyName(last);
        // Without a "+" in the name rfind() gives npos, and adding one wraps it to 0, so a key
        // without modifiers is left whole. For "Ctrl+Shift+1" it gives 11, the length of
        // "Ctrl+Shift+".
        const size_t modifiers = k.keys.rfind('+') + 1;
        if (modifiers > 0 && to.compare(0, modifiers, k.keys, 0, modifiers) == 0) to.erase(0, modifiers);
        k.keys += " TO " + to;
    }
    k.effect = effect;
    // The result is used without a test, so `first` must have an entry in the menu table. Its key
    // flags stand for the whole run: items between `first` and `last` are expected to share the
    // same modifiers.
    const MenuItemSpec* spec = SpecOf(first);
    k.virtualKey = spec->virtualKey;
    // Tab gets its character here by its key code instead of through MenuKeyChar(). The test looks
    // at the first item alone, so a run cannot begin with Tab and end with another key.
    k.first = spec->virtualKey == kTabVirtualKey ? '\t' : MenuKeyChar(first);
    k.last = spec->virtualKey == kTabVirtualKey ? '\t' : MenuKeyChar(last);
    k.command = !(spec->keyFlags & kKeyPlain);
    k.shift = spec->keyFlags & kKeyShift;
    // Walks the numeric values of MenuCommand, so the items of a run must follow one another in
    // the enum. An item put between them would join the run, and a `last` before `first` would
    // give no titles.
    for (int c = int(first); c <= int(last); ++c)
        k.items.push_back(MenuItemTitle(MenuCommand(c)));
    return k;
}

} // namespace

std::vector<std::pair<std::string, std::string>> TutorialPages()
{
    // Built from the same table as the pictures, so the words handed out here agree with those
    // drawn.
    std::vector<std::pair<std::string, std::string>> pages;
    for (const Tutorial& t : kTutorial)
        pages.emplace_back(t.title, t.text);
    return pages;
}

const std::vector<LevelKey>& LevelKeys()
{
    using M = LevelKey::Move;
    // The order here is the order on the Hot Keys pages, where these lines follow the menu keys.
    // The key names are plain text and are not taken from the menu table, so they must be changed
    // by hand when a key changes.
    static const std::vector<LevelKey> keys = {
        {"HOME", "TO THE LEVEL'S LEFT END", M::kToStart, true},
        {"END", "TO THE LEVEL'S RIGHT END", M::kToEnd, true},
        {"PAGE UP", "A VIEW TO THE LEFT", M::kViewBack, true},
        {"PAGE DOWN", "A VIEW TO THE RIGHT", M::kViewOn, true},
        // With Alt the keys move down as well as across.
        {"ALT+HOME", "TO THE LEVEL'S TOP LEFT CORNER", M::kToStart, true, true},
        {"ALT+END", "TO THE LEVEL'S BOTTOM RIGHT CORNER", M::kToEnd, true, true},
        {"ALT+PAGE UP", "A VIEW UP AND TO THE LEFT", M::kViewBack, true, true},
        {"ALT+PAGE DOWN", "A VIEW DOWN AND TO THE RIGHT", M::kViewOn, true, true},
        {"KEYPAD ENTER, ESC", "BACK TO THE TOP LEFT CORNER", M::kToCorner},
        {"ALT+DRAG", "THE HAND: DRAG THE LEVEL"},
        {"ARROWS", "SET THE BRUSH'S SIZE"},
        {"WHEEL", "CHANGE THE PIECE SET"},
        {"CTRL+0 TO CTRL+9", "CHOOSE A PIECE SET"},
        {"KEYPAD *", "HOLD: SHOW THE MASKS"},
        {"KEYPAD /", "HOLD OVER THE PALETTE: PROPERTIES"},
        {"F10, ALT", "OPEN THE MENUS"},
        // Keyboard mode: a cell cursor stands for the pointer.
        {"K", "KEYBOARD MODE ON OR OFF: A CELL CURSOR"},
        {"ARROWS IN K MODE", "MOVE THE CURSOR A CELL"},
        {"CTRL+ARROWS IN K MODE", "MOVE THE CURSOR A ROOM"},
        {"SHIFT+ARROWS IN K MODE", "SELECT CELLS FROM THE CURSOR"},
        {"SPACE IN K MODE", "THE TOOL AT THE CURSOR: STAMP, FILL..."},
        {"I IN K MODE", "THE MARKER'S PARAMETERS AT THE CURSOR"},
        {"ALT+ARROWS IN K MODE", "MOVE THE SELECTED CELLS A CELL"},
        {"DELETE, BACKSPACE IN K MODE", "ERASE THE CURSOR'S CELL"},
        {"ESC IN K MODE", "DROP THE SELECTION, THEN LEAVE K MODE"},
        {"DELETE, BACKSPACE", "DELETE THE SELECTED CELLS"},
        {"F6", "THE KEYBOARD TO THE PALETTE AND BACK"},
        {"ARROWS, RETURN IN F6", "MOVE IN THE PALETTE, PICK THE PIECE"},
        {"SHIFT+ARROWS IN F6", "PICK A BLOCK OF PIECES"},
        {"ARROWS, HOME, END", "TUTORIAL, HOT KEYS: TURN THE PAGES"},
    };
    return keys;
}

const std::vector<HotKey>& HotKeys()
{
    using C = MenuCommand;
    // The key names come from the menu table through KeysOf(), so a key changed there shows up
    // here by itself; just the effects are written by hand. Two entries cover a run of items, the
    // layers to choose and the layers to show or hide; the others name one item twice.
    static const std::vector<HotKey> keys = {
        KeysOf(C::kSave, C::kSave, "SAVE THE LEVEL"),
        KeysOf(C::kUndo, C::kUndo, "UNDO THE LAST STEP"),
        KeysOf(C::kRedo, C::kRedo, "REDO THE STEP UNDONE"),
        KeysOf(C::kPreview, C::kPreview, "PREVIEW THE LEVEL"),
        KeysOf(C::kTestRun, C::kTestRun, "TEST RUN"),
        KeysOf(C::kJumpTo, C::kJumpTo, "JUMP TO A PLACE"),
        KeysOf(C::kEraser, C::kEraser, "ERASER"),
        KeysOf(C::kPickup, C::kPickup, "PICKUP"),
        KeysOf(C::kSelectCells, C::kSelectCells, "SELECT CELLS: DRAG A BOX, DRAG IT TO MOVE"),
        KeysOf(C::kScenery, C::kStamps, "CHOOSE THE CURRENT LAYER"),
        KeysOf(C::kSelectPieces, C::kSelectPieces, "SHOW OR HIDE THE PALETTE"),
        KeysOf(C::kPrevPieceSet, C::kPrevPieceSet, "PREVIOUS PIECE SET"),
        KeysOf(C::kNextPieceSet, C::kNextPieceSet, "NEXT PIECE SET"),
        KeysOf(C::kFindNext, C::kFindNext, "FIND NEXT"),
        KeysOf(C::kFindPrevious, C::kFindPrevious, "FIND PREVIOUS"),
        KeysOf(C::kShowScenery, C::kShowStamps, "SHOW OR HIDE A LAYER"),
        KeysOf(C::kLockLayer, C::kLockLayer, "LOCK OR UNLOCK THE LAYER"),
        KeysOf(C::kNextLevelWindow, C::kNextLevelWindow, "THE NEXT OPEN LEVEL WINDOW"),
        KeysOf(C::kWorld, C::kWorld, "THE WORLD OF THE LEVELS FILE"),
        KeysOf(C::kClose, C::kClose, "CLOSE THE WINDOW"),
        KeysOf(C::kSupportFiles, C::kSupportFiles, "SUPPORT FILES"),
        KeysOf(C::kNewLevel, C::kNewLevel, "NEW LEVEL"),
        KeysOf(C::kConfigureExits, C::kConfigureExits, "CONFIGURE EXITS"),
        KeysOf(C::kCut, C::kCut, "CUT"),
        KeysOf(C::kCopy, C::kCopy, "COPY"),
        KeysOf(C::kPaste, C::kPaste, "PASTE"),
        KeysOf(C::kSelectAllCells, C::kSelectAllCells, "SELECT ALL CELLS"),
        KeysOf(C::kCutCells, C::kCutCells, "CUT THE SELECTED CELLS"),
        KeysOf(C::kCopyCells, C::kCopyCells, "COPY THE SELECTED CELLS"),
        KeysOf(C::kPasteCells, C::kPasteCells, "PASTE CELLS: CLICK WHERE THEY GO"),
        KeysOf(C::kZoomIn, C::kZoomIn, "ZOOM IN"),
        KeysOf(C::kZoomOut, C::kZoomOut, "ZOOM OUT"),
        KeysOf(C::kBoxFill, C::kBoxFill, "BOX FILL"),
        KeysOf(C::kFloodFill, C::kFloodFill, "FLOOD FILL"),
        KeysOf(C::kTerrainTool, C::kTerrainTool, "TERRAIN TOOL: STROKES PAINT TERRAIN"),
        KeysOf(C::kNextTerrain, C::kNextTerrain, "NEXT TERRAIN OF THE SET"),
        KeysOf(C::kClearLayer, C::kClearLayer, "CLEAR THE LAYER"),
        KeysOf(C::kNewPieceSet, C::kNewPieceSet, "NEW PIECE SET"),
        KeysOf(C::kResizePieceSet, C::kResizePieceSet, "RESIZE THE PIECE SET"),
        KeysOf(C::kAnimation, C::kAnimation, "PIECE SET ANIMATION"),
        KeysOf(C::kConfigurePieceSets, C::kConfigurePieceSets, "CONFIGURE PIECE SETS"),
        // The piece set tools' keys, typed without Ctrl.
        KeysOf(C::kSetLayer, C::kSetLayer, "PIECE SET TOOLS: SET LAYER"),
        KeysOf(C::kSetProperty, C::kSetProperty, "PIECE SET TOOLS: SET PROPERTY"),
        KeysOf(C::kEditMasks, C::kEditMasks, "PIECE SET TOOLS: EDIT MASKS"),
        KeysOf(C::kEditShadows, C::kEditShadows, "PIECE SET TOOLS: EDIT SHADOWS"),
        KeysOf(C::kEditAlpha, C::kEditAlpha, "PIECE SET TOOLS: EDIT ALPHA"),
        KeysOf(C::kFilterColors, C::kFilterColors, "PIECE SET TOOLS: FILTER COLORS"),
        KeysOf(C::kXPieces, C::kXPieces, "PIECE SET TOOLS: X PIECES"),
        KeysOf(C::kCheckUsage, C::kCheckUsage, "PIECE SET TOOLS: CHECK USAGE"),
        KeysOf(C::kHighContrast, C::kHighContrast, "PIECE SET TOOLS: HIGH CONTRAST"),
        KeysOf(C::kManual, C::kManual, "THE MANUAL AT THIS WINDOW'S PAGE"),
    };
    return keys;
}

std::vector<std::string> HotKeyPages()
{
    // What the keys do, past the longest keys, in pages that end above the arrows.
    std::vector<std::pair<std::string, const char*>> lines;
    for (const HotKey& k : HotKeys())
        lines.emplace_back(k.keys, k.effect);
    for (const LevelKey& k : LevelKeys())
        lines.emplace_back(k.keys, k.effect);
    // One column serves all pages, so the effects do not shift when a page is turned. "DELETE,
    // BACKSPACE IN K MODE" has 27 characters and puts the column at 29 or beyond. As the column is
    // at least two past the longest keys, the subtraction below cannot wrap round.
    size_t column = 8;
    for (const auto& line : lines)
        column = std::max(column, line.first.size() + 2);
    std::vector<std::string> pages;
    for (size_t i = 0; i < lines.size(); ++i) {
        // Starts a page before its first line, so there is no empty page at the end when the lines
        // fill the last one exactly.
        if (i % kHotKeyLines == 0) pages.emplace_back();
        const auto& [keys, effect] = lines[i];
        // The line break goes before each line but the first of a page, which leaves no blank line
        // at the bottom.
        pages.back() +=
            (pages.back().empty() ? "" : "\n") + keys + std::string(column - keys.size(), ' ') + effect;
    }
    return pages;
}

std::string HotKeysPageName(int page)
{
    // Page 0 must be called exactly as the topic in Assistants(), since its picture is saved under
    // the topic and its words under this name. Page 1 gives "Hot Keys 2".
    return page == 0 ? "Hot Keys" : "Hot Keys " + std::to_string(page + 1);
}

namespace {

// A Hot Keys page, numbered as the Tutorial's are.
Canvas HotKeysPage(int page)
{
    // `page` is used as an index without a test and must lie within HotKeyPages(). The drawing
    // function refers to the local `pages`, which works because Page() calls it before returning.
    const std::vector<std::string> pages = HotKeyPages();
    return Page("HOT KEYS", pages[size_t(page)], [&](Canvas& c) {
        const std::string number = std::to_string(page + 1) + " / " + std::to_string(pages.size());
        // The width is taken off so that the number ends at x 580 however many digits it has.
        c.Text(580 - Canvas::TextWidth(number, 2), 430, number, kAccent, 2);
    });
}

Canvas AssistantPage(const Assistant& a)
{
    if (a.picks.empty()) return HotKeysPage(0);
    std::string upper = a.topic;
    std::transform(upper.begin(), upper.end(), upper.begin(), [](char ch) { return char(std::toupper(ch)); });
    return Page(upper, "PICK A CONSTRUCTION: IT BECOMES YOUR BRUSH.", [&](Canvas& c) {
        for (const Pick& pick : a.picks) {
            // Cells of 16 pixels, the brush centred over its button and ending 4 pixels above it.
            const int size = 16;
            // Counts spaces, so dots joined to a label are not included. The width comes out right
            // as long as a row without such dots is the widest: in the first pick of "Catapult"
            // the bottom row gives 8, while "...68F 690" counts as 2 though it reaches over 5
            // columns.
            size_t columns = 0;
            for (const std::string& row : pick.rows)
                columns = std::max(columns, size_t(std::count(row.begin(), row.end(), ' ') + 1));
            // The button is 32 pixels wide, so its middle lies 16 from its left. For the first
            // pick of "Catapult", at 120, 280 with 8 columns and 4 rows, the brush starts at x 136
            // - 64 = 72 and y 276 - 64 = 212.
            const int left = pick.left + 16 - int(columns) * size / 2;
            const int top = pick.top - 4 - int(pick.rows.size()) * size;
            for (size_t r = 0; r < pick.rows.size(); r++) {
                const std::string& row = pick.rows[r];
                int x = left;
                size_t start = 0;
                // The test allows `start` to equal the length, which ends in one empty cell and
                // does no harm. After the last cell `start` is one past the length and the loop
                // stops.
                while (start <= row.size()) {
                    size_t end = row.find(' ', start);
                    if (end == std::string::npos) end = row.size();
                    std::string cell = row.substr(start, end - start);
                    // Each dot moves on by one cell and draws nothing. In the row "...68F 690" of
                    // that pick, x goes from 72 to 120 before the first label is drawn, and the
                    // second one stands at 136.
                    while (!cell.empty() && cell[0] == '.') {
                        x += size;
                        cell.erase(0, 1);
                    }
                    // A cell made up of dots is empty by now and has already moved x, so it must
                    // not move it again.
                    if (!cell.empty()) {
                        Cell(c, x, top + int(r) * size, size, cell, Shade(kWarm, 1.3));
                        x += size;
                    }
                    start = end + 1;
                }
            }
            // Lies one pixel outside the 32 by 16 button on each side, so the button drawn there
            // does not cover it.
            c.Frame(pick.left - 1, pick.top - 1, 34, 18, Shade(kAccent, 0.8));
        }
    });
}

// ---- the custom stairs ----------------------------------------------------------------------

const int kStairMasks[3][8] = {{247, 248, 247, 248, 249, 250, 249, 250},
                               {265, 266, 267, 0, 0, 270, 271, 272},
                               {285, 0, 250, 0, 0, 247, 0, 292}};

// Tells whether a pixel of a 32 by 32 cell belongs to the stair. y grows downwards, so "at least"
// means on or below the slope. Values without a case, among them the 0 of kStairMasks, are empty
// cells.
bool StairSolid(int m, int x, int y)
{
    switch (m) {
    case 247:
        // Falls to the right from 16 to 31. It carries on from 265, which falls from 0 to 15, so
        // the two side by side make one gentle slope over two cells.
        return y >= 16 + x / 2;
    case 248:
        return y >= 31 - x;
    case 249:
        return y >= x;
    case 250:
        // The mirror image of 247: it rises from 31 at the left to 16 at the right, and 267 takes
        // the slope on from 15 to 0.
        return y >= 16 + (31 - x) / 2;
    case 265:
        return y >= x / 2;
    case 266:
        return y >= 16;
    case 267:
        return y >= (31 - x) / 2;
    case 270:
        // Solid over the full height up to x 16, then falls to 15 at the right edge, where it
        // meets the half-high surface of 266. 272 is the same shape mirrored.
        return y >= x - 16;
    case 271:
        return true;
    case 272:
        return y >= 15 - x;
    case 285:
        return y >= 24;
    case 292:
        return y >= 28;
    default:
        return false;
    }
}

Canvas CustomStairs()
{
    Canvas c(256, 96); // white key, opaque: it is drawn into a piece set's picture
    for (int r = 0; r < 3; r++)
        for (int col = 0; col < 8; col++)
            for (int y = 0; y < 32; y++)
                for (int x = 0; x < 32; x++)
                    if (StairSolid(kStairMasks[r][col], x, y)) {
                        // A pixel is on the edge when the one two rows above is not solid, so the
                        // top two solid pixels of a column are light. For the top rows y - 2 is
                        // negative, which StairSolid() accepts: 271 is solid there too and gets no
                        // edge.
                        const bool edge = !StairSolid(kStairMasks[r][col], x, y - 2);
                        // Pixels that are not solid keep the white of the canvas. Below the edge
                        // the stone alternates between two shades in squares of 8 pixels.
                        c.Set(col * 32 + x, r * 32 + y,
                              edge ? RGB(170, 160, 140)
                                   : Shade(RGB(130, 120, 100), (x / 8 + y / 8) % 2 ? 1.0 : 0.9));
                    }
    return c;
}

// ---- sounds -----------------------------------------------------------------------------------

void WritePage(FILE* f, const ogg_page& og, bool* ok)
{
    *ok &= std::fwrite(og.header, 1, size_t(og.header_len), f) == size_t(og.header_len);
    *ok &= std::fwrite(og.body, 1, size_t(og.body_len), f) == size_t(og.body_len);
}

// Encodes mono samples as Ogg Vorbis. The stream's serial number is fixed so
// that two runs write the same bytes.
bool WriteOgg(const std::string& path, const std::vector<float>& samples, int rate)
{
    vorbis_info vi;
    vorbis_info_init(&vi);
    // One channel, with a variable bit rate at quality 0.4. This comes before the file is opened,
    // so a rate the encoder refuses leaves no empty file behind. On the early returns `vi` is all
    // there is to release.
    if (vorbis_encode_init_vbr(&vi, 1, rate, 0.4f) != 0) {
        vorbis_info_clear(&vi);
        return false;
    }
    FILE* f = OpenFile(path.c_str(), "wb");
    if (!f) {
        vorbis_info_clear(&vi);
        return false;
    }
    bool ok = true;
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    vorbis_dsp_state vd;
    vorbis_analysis_init(&vd, &vi);
    vorbis_block vb;
    vorbis_block_init(&vd, &vb);
    ogg_stream_state os;
    ogg_stream_init(&os, 0x54524E31);
    // Vorbis needs these three packets at the head of the stream, in this order: identification,
    // comments, then codebooks.
    ogg_packet header, comments, codebooks;
    vorbis_analysis_headerout(&vd, &vc, &header, &comments, &codebooks);
    ogg_stream_packetin(&os, &header);
    ogg_stream_packetin(&os, &comments);
    ogg_stream_packetin(&os, &codebooks);
    ogg_page og;
    // Flushing forces the headers out even if the page is not full, so the sound data starts on a
    // page of its own, as the format asks. A page points into the stream's buffers and is written
    // before the next call changes them.
    while (ogg_stream_flush(&os, &og))
        WritePage(f, og, &ok);
    size_t written = 0;
    bool eos = false;
    while (!eos) {
        // Feeds at most 1024 samples at a time. 2500 samples go in as 1024, 1024 and 452, and the
        // next pass finds 0 left. An empty vector reaches that pass at once and gives a stream
        // without sound.
        const size_t n = std::min<size_t>(1024, samples.size() - written);
        if (n > 0) {
            float** buffer = vorbis_analysis_buffer(&vd, int(n));
            std::copy(samples.begin() + long(written), samples.begin() + long(written + n), buffer[0]);
            vorbis_analysis_wrote(&vd, int(n));
            written += n;
        } else {
            // A count of zero tells the encoder that the input has ended. It then gives out the
            // remaining blocks and marks the last packet, without which the outer loop would have
            // no end.
            vorbis_analysis_wrote(&vd, 0);
        }
        // A pass may yield no block or several, since the encoder collects samples until it can
        // form one.
        while (vorbis_analysis_blockout(&vd, &vb) == 1) {
            vorbis_analysis(&vb, nullptr);
            vorbis_bitrate_addblock(&vb);
            ogg_packet op;
            while (vorbis_bitrate_flushpacket(&vd, &op)) {
                ogg_stream_packetin(&os, &op);
                // Takes out pages once they are full; the packet marked as the last one also
                // brings out the page that holds it. A failed write just clears `ok`, so the loop
                // still runs to its end and everything is released below.
                while (ogg_stream_pageout(&os, &og)) {
                    WritePage(f, og, &ok);
                    if (ogg_page_eos(&og)) eos = true;
                }
            }
        }
    }
    // Released in the reverse order of setting up. `vi` goes last because the encoder state was
    // set up from it and refers to it.
    ogg_stream_clear(&os);
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
    // The close comes first in the test so that it happens even after a failed write. It can also
    // bring up an error of its own from buffered data.
    return CloseFile(&f) == 0 && ok;
}

// The table of sounds fills these in order, so the order of the fields matters.
struct Tone
{
    double start, end; // frequency sweep in Hz
    double seconds;
    double noise; // 0..1 share of noise
    // With 2 notes the first half plays at `start` and the second at `end`; with 1 the frequency
    // glides.
    int notes;    // >1: the sweep in steps
};

std::vector<float> Synthesise(const Tone& t, int rate)
{
    // Rounded down. A length that comes to no samples gives an empty vector, and the loop with its
    // division by `n` never runs.
    const size_t n = size_t(t.seconds * rate);
    std::vector<float> out(n);
    // The phase is added up sample by sample instead of being worked out from the time, so the
    // wave has no jump, and so no click, where the frequency changes.
    double phase = 0;
    unsigned seed = 12345;
    for (size_t i = 0; i < n; i++) {
        const double p = double(i) / double(n);
        // p stays below 1, so the step runs from 0 to notes - 1 and the fraction reaches exactly 1
        // on the last note. With notes at 1 the divisor would be 0, which is why that case takes p
        // itself.
        double f = t.start + (t.end - t.start) * (t.notes > 1 ? std::floor(p * t.notes) / (t.notes - 1) : p);
        phase += 2 * M_PI * f / rate;
        // A small generator with a fixed seed, so that each run gives the same noise and the same
        // file. The unsigned product wraps round, which is well defined.
        seed = seed * 1103515245u + 12345u;
        // Sixteen bits from the middle of the seed, brought to the range from -1 to just under 1.
        const double noise = double((seed >> 8) & 0xFFFF) / 32768.0 - 1.0;
        // Rises over the first fortieth of the sound and dies away to almost nothing at its end,
        // so it neither starts nor stops with a click.
        const double envelope = std::min(1.0, p * 40) * std::pow(1.0 - p, 2.0);
        // Tone and noise share a weight of 1, so for a noise share from 0 to 1 the samples stay
        // within plus or minus 0.5.
        out[i] = float(0.5 * envelope * ((1 - t.noise) * std::sin(phase) + t.noise * noise));
    }
    return out;
}

// ---- tables ------------------------------------------------------------------------------------

UInt16 Wide8(int v)
{
    // Multiplying by 257 repeats the byte in both halves, so 255 becomes exactly 65535 and 128
    // becomes 32896. Shifting by 8 would leave white a little short.
    return UInt16(std::clamp(v, 0, 255) * 257);
}

} // namespace

// Each entry's value is its own index, so the order of `colours` decides which number has which
// colour. The table is disposed of whether or not the save succeeds.
bool WriteTable(const std::string& path, const std::vector<RGBColor>& colours, SInt32 seed)
{
    CTabHandle table = NewCTab(SInt16(colours.size()));
    if (!table) return false;
    (*table)->ctSeed = seed;
    (*table)->ctFlags = 0;
    for (size_t i = 0; i < colours.size(); i++) {
        (*table)->ctTable[i].value = SInt16(i);
        (*table)->ctTable[i].rgb = colours[i];
    }
    const bool ok = SaveCTableFile(table, path.c_str()) == 0;
    DisposeCTable(table);
    return ok;
}

// Gives each mask value a colour that is easy to tell from its neighbours, by turning hue,
// saturation and value into red, green and blue. 0 is white, outside that scheme.
RGBColor MaskValueColour(int v)
{
    if (v == 0) return RGBColor{65535, 65535, 65535};
    // Steps of 137 degrees set neighbouring values far apart: 1, 2 and 3 get 137, 274 and 51. As
    // 137 and 360 have no common factor, no hue comes twice among 1 to 255. Values from 140 on are
    // darker as well.
    const int hue = (v * 137) % 360;
    const double value = v >= 140 ? 0.3 : 0.95, sat = 0.7;
    // For v = 1, hp is about 2.28, c is 0.665 and x about 0.188. The third branch applies, and
    // with m = 0.285 added the colour is about 0.285, 0.95, 0.473.
    const double c = value * sat, hp = hue / 60.0;
    const double x = c * (1 - std::abs(std::fmod(hp, 2.0) - 1));
    double r = 0, g = 0, b = 0;
    if (hp < 1)
        r = c, g = x;
    else if (hp < 2)
        r = x, g = c;
    else if (hp < 3)
        g = c, b = x;
    else if (hp < 4)
        g = x, b = c;
    else if (hp < 5)
        r = x, b = c;
    else
        r = c, b = x;
    const double m = value - c;
    // Clamped before scaling, since rounding in the sums could otherwise step just outside 0 to 1.
    // The 0.5 rounds to the nearest whole number.
    auto wide = [](double f) { return UInt16(std::clamp(f, 0.0, 1.0) * 65535.0 + 0.5); };
    return RGBColor{wide(r + m), wide(g + m), wide(b + m)};
}

// Goes on after a failed file, so one run writes as much as it can, and gives a single message at
// the end. Files already written are left in place. In the steps below `ok` stands last in each
// test: were it first, one failure would keep the later files from being written at all.
int WriteEditorResources(const std::string& folder)
{
    std::error_code error;
    fs::create_directories(folder, error);
    // A folder that is already there is no error, and its files are written over.
    if (error || !fs::is_directory(folder, error)) {
        std::fprintf(stderr, "Cannot make the folder \"%s\".\n", folder.c_str());
        return -1;
    }
    bool ok = true;
    const std::string g = folder + "/Graphics";

    // Tools palette.
    ok = SaveRGBA(g + "/Tools/Button-Up.png", Button(32, false)) && ok;
    ok = SaveRGBA(g + "/Tools/Button-Down.png", Button(32, true)) && ok;
    // Each name picks the drawing in ToolIcon() and also names the file.
    for (const char* tool : {"Arrow", "Pickup", "Info", "Hand"})
        ok = SaveRGBA(g + "/Tools/" + tool + ".png", ToolIcon(tool)) && ok;

    // Launch palette.
    ok = SaveRGBA(g + "/Launch/Button-Up.png", Button(128, false)) && ok;
    ok = SaveRGBA(g + "/Launch/Button-Down.png", Button(128, true)) && ok;
    {
        Canvas divider(24, 128, kClear);
        divider.Fill(11, 8, 2, 112, Shade(kAccent, 0.6));
        ok = SaveRGBA(g + "/Launch/Divider.png", divider) && ok;
        Canvas add(64, 64, kClear);
        add.Fill(8, 4, 40, 54, kPaper);
        add.Frame(8, 4, 40, 54, kInk, 2);
        add.Disc(46, 46, 14, RGB(60, 160, 70));
        add.Fill(39, 44, 15, 4, RGB(250, 250, 250));
        add.Fill(44, 39, 4, 15, RGB(250, 250, 250));
        ok = SaveRGBA(g + "/Launch/New.png", add) && ok;
        Canvas levels(64, 64, kClear);
        // Each sheet lies 6 pixels further right and down than the one before, covers part of it
        // and is a little darker: 1.0, 0.92 and 0.84.
        for (int k = 0; k < 3; k++) {
            levels.Fill(6 + k * 6, 6 + k * 6, 38, 46, Shade(kPaper, 1.0 - 0.08 * k));
            levels.Frame(6 + k * 6, 6 + k * 6, 38, 46, kInk, 2);
        }
        ok = SaveRGBA(g + "/Launch/Levels.png", levels) && ok;
    }

    // Help palette: the tutorial, its arrows and the assistants.
    // The page's number ends a little before the Next arrow (its 36 pixels centred on x 608).
    const int pages = int(std::size(kTutorial));
    for (int i = 0; i < pages; i++)
        ok = SaveRGBA(g + "/Tutorial/Tutorial - " + std::to_string(i + 1) + ".png",
                      Page(kTutorial[i].title, kTutorial[i].text,
                           [i, pages](Canvas& c) {
                               const std::string number =
                                   std::to_string(i + 1) + " / " + std::to_string(pages);
                               c.Text(580 - Canvas::TextWidth(number, 2), 430, number, kAccent, 2);
                           })) &&
             ok;
    // Each page's words beside its picture, for screen readers: its title, then its text.
    for (int i = 0; i < pages; i++) {
        // The stream does not make folders; this one exists because the pictures were saved
        // before.
        std::ofstream words(g + "/Tutorial/Tutorial - " + std::to_string(i + 1) + ".txt", std::ios::binary);
        words << kTutorial[i].title << "\n" << kTutorial[i].text;
        // Flushed before the test, so an error in the buffered text counts. A stream that did not
        // open fails here too.
        ok = bool(words.flush()) && ok;
    }
    // The arrow is built from 20 columns that shrink from 40 pixels to 2. They start at x 12 and
    // go right for "Next", and start at 36 and go left for "Prev".
    for (int right = 0; right < 2; right++) {
        Canvas arrow(48, 48, kClear);
        for (int k = 0; k < 20; k++)
            arrow.Fill(right ? 12 + k : 36 - k, 4 + k, 1, 40 - 2 * k, kAccent);
        ok = SaveRGBA(g + "/Tutorial/" + (right ? "Next" : "Prev") + ".png", arrow) && ok;
    }
    for (const Assistant& a : Assistants())
        ok = SaveRGBA(g + "/Assistants/" + a.topic + ".png", AssistantPage(a)) && ok;
    // The Hot Keys pages after the first, and every page's words for screen readers.
    for (int i = 0; i < int(HotKeyPages().size()); i++) {
        // The first page's picture was saved in the loop above under the topic "Hot Keys", so just
        // its words are missing. The list is built anew at each call but comes out the same, as
        // its tables do not change.
        if (i > 0) ok = SaveRGBA(g + "/Assistants/" + HotKeysPageName(i) + ".png", HotKeysPage(i)) && ok;
        std::ofstream words(g + "/Assistants/" + HotKeysPageName(i) + ".txt", std::ios::binary);
        words << "HOT KEYS\n" << HotKeyPages()[size_t(i)];
        ok = bool(words.flush()) && ok;
    }

    // Small marks and icons.
    {
        Canvas x(32, 32, kClear);
        x.Line(6, 6, 25, 25, RGB(210, 40, 40), 4);
        x.Line(25, 6, 6, 25, RGB(210, 40, 40), 4);
        ok = SaveRGBA(g + "/X.png", x) && ok;
        Canvas dot(16, 16, kClear);
        dot.Disc(8, 8, 5, RGB(230, 180, 30));
        ok = SaveRGBA(g + "/Dot.png", dot) && ok;

        // Nine arrows: the eight directions and a centre mark.
        Canvas nav(9 * 24, 24, kClear);
        // The cells run row by row from up-left to down-right, with the centre mark at index 4.
        // Whatever cuts up the strip depends on this order.
        const int dx[9] = {-1, 0, 1, -1, 0, 1, -1, 0, 1}, dy[9] = {-1, -1, -1, 0, 0, 0, 1, 1, 1};
        for (int k = 0; k < 9; k++) {
            const int cx = k * 24 + 12, cy = 12;
            if (dx[k] == 0 && dy[k] == 0) {
                nav.Disc(cx, cy, 4, kAccent);
                continue;
            }
            // The line runs through the middle of the cell and the disc marks its head. For k = 2,
            // up-right, it goes from 53, 19 to 67, 5.
            nav.Line(cx - dx[k] * 7, cy - dy[k] * 7, cx + dx[k] * 7, cy + dy[k] * 7, kAccent, 3);
            nav.Disc(cx + dx[k] * 7, cy + dy[k] * 7, 3, kAccent);
        }
        ok = SaveRGBA(g + "/Navigation.png", nav) && ok;

        Canvas icons(160, 32, kClear);
        const char* const labels[5] = {"0", "1", "2", "3", "4"};
        const Colour colours[5] = {RGB(150, 150, 150), RGB(60, 150, 70), RGB(60, 110, 200), RGB(120, 60, 160),
                                   RGB(200, 120, 40)};
        // Cell p starts at p * 32, so a number can be turned straight into its place in the strip.
        for (int p = 0; p < 5; p++) {
            icons.Disc(p * 32 + 16, 16, 12, colours[p]);
            icons.Text(p * 32 + 13, 10, labels[p], RGB(250, 250, 250), 2);
        }
        ok = SaveRGBA(g + "/Property Icons.png", icons) && ok;
        ok = SaveRGBA(g + "/Custom Stairs.png", CustomStairs()) && ok;
    }

    // Cursors, their hot spots beside them.
    {
        struct CursorArt
        {
            const char* name;
            Point hot;
        };
        // The names become the file names and the keys in the plist. "Dropper" is the one entry
        // whose two numbers differ, so it alone shows in which order Point takes them.
        const CursorArt cursors[] = {{"-128", {0, 0}}, {"-129", {8, 8}}, {"-130", {8, 8}},
                                     {"-132", {2, 2}}, {"-133", {8, 8}}, {"Dropper", {15, 0}}};
        PlistTag spots;
        for (const CursorArt& cur : cursors) {
            Canvas c(16, 16, kClear);
            const std::string name = cur.name;
            if (name == "-128") {
                // The tip is the single pixel at 0, 0, where the hot spot lies; the width grows to
                // 6 in row 10.
                for (int y = 0; y < 11; y++)
                    c.Fill(0, y, y / 2 + 1, 1, kInk);
            } else if (name == "-129" || name == "-130") {
                c.Fill(3, 6, 10, 8, kWarm);
                // The two hands differ just in the fingers, which start at row 1 for "-129" and at
                // row 4 for "-130", where they hardly rise above the palm.
                for (int f = 0; f < 4; f++)
                    c.Fill(3 + f * 3, name == "-129" ? 1 : 4, 2, 6, kWarm);
                c.Frame(3, 6, 10, 8, kInk);
            } else if (name == "-132") {
                c.Line(2, 2, 13, 13, kInk, 2);
                c.Disc(12, 12, 3, kAccent);
            } else if (name == "-133") {
                c.Frame(2, 2, 12, 12, kInk, 2);
                c.Fill(7, 4, 2, 8, kInk);
                // Reached by each name not tested above, so a new cursor without a branch of its
                // own would come out as the dropper.
                c.Fill(4, 7, 8, 2, kInk);
            } else {
                c.Line(1, 14, 10, 5, kInk, 2);
                c.Disc(12, 3, 3, kInk);
            }
            ok = SaveRGBA(folder + "/Cursors/" + name + ".png", c) && ok;
            // The entry is part of the tree under `spots`, so DeleteChildren() must wait until the
            // tree has been saved.
            PlistTag* entry = spots.NewDictionary(cur.name);
            entry->NewShort("Hot Spot H", cur.hot.h);
            entry->NewShort("Hot Spot V", cur.hot.v);
        }
        FILE* f = OpenFile((folder + "/Cursors/Hot Spots.plist").c_str(), "wb");
        ok = f && spots.SaveFile(f) == 0 && CloseFile(&f) == 0 && ok;
        spots.DeleteChildren();
    }

    // Colour tables.
    fs::create_directories(folder + "/Color Tables", error);
    {
        std::vector<RGBColor> standard;
        // A cube of 6 steps per channel, from white at index 0 to black at 215. The index is (5 -
        // r) * 36 + (5 - gr) * 6 + (5 - b), so pure red has 35.
        for (int r = 5; r >= 0; r--)
            for (int gr = 5; gr >= 0; gr--)
                for (int b = 5; b >= 0; b--)
                    standard.push_back({Wide8(r * 51), Wide8(gr * 51), Wide8(b * 51)});
        // Forty greys from 250 down to 16 fill the 216 colours up to 256.
        for (int k = 0; k < 40; k++)
            standard.push_back({Wide8(250 - k * 6), Wide8(250 - k * 6), Wide8(250 - k * 6)});
        // The last grey gives way to black, so the table begins with white and ends with black.
        standard.back() = {0, 0, 0};
        ok = WriteTable(folder + "/Color Tables/128.plist", standard, 128) && ok;
        std::vector<RGBColor> masks;
        for (int v = 0; v < 256; v++)
            masks.push_back(MaskValueColour(v));
        ok = WriteTable(folder + "/Color Tables/-128.plist", masks, -128) && ok;
        std::vector<RGBColor> greys;
        // Both ends are included, which makes 33 entries: 0 is black, 16 gives 32767 and 32 gives
        // 65535.
        for (int v = 0; v <= 32; v++)
            greys.push_back({UInt16(v * 65535 / 32), UInt16(v * 65535 / 32), UInt16(v * 65535 / 32)});
        ok = WriteTable(folder + "/Color Tables/Alpha Grays (32).plist", greys, 32) && ok;
    }

    // The "High Contrast" lookup table: each channel stretched about its middle.
    {
        // Two bytes for each of the 32768 colours that have 5 bits per channel; the colour itself
        // is the index.
        std::vector<UInt8> bytes(65536);
        // 16 stays where it is and distances from it grow by 8/5: 20 becomes 22 and 10 becomes 7.
        // From 6 down the result is 0, and from 26 up it is 31, where the clamp keeps it from
        // spilling into the next channel's bits.
        auto stretch = [](int c) { return std::clamp((c - 16) * 8 / 5 + 16, 0, 31); };
        for (int i = 0; i < 32768; i++) {
            const int v = (stretch((i >> 10) & 31) << 10) | (stretch((i >> 5) & 31) << 5) | stretch(i & 31);
            // The high byte is written first by hand, so the file is the same whatever the byte
            // order of the machine.
            bytes[size_t(i) * 2] = UInt8(v >> 8);
            bytes[size_t(i) * 2 + 1] = UInt8(v);
        }
        FILE* f = OpenFile((folder + "/High Contrast.tabl").c_str(), "wb");
        ok = f && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size() && CloseFile(&f) == 0 && ok;
    }

    // Sounds.
    fs::create_directories(folder + "/Sounds", error);
    {
        struct Sound
        {
            const char* name;
            Tone tone;
        };
        // The numbers are start and end in Hz, seconds, noise share and notes. "Pickup" and
        // "Switch" have 2 notes and so play two steady pitches, one rising and one falling.
        const Sound sounds[] = {
            {"Page", {900, 300, 0.18, 0.8, 1}},   {"Button", {1200, 900, 0.06, 0.2, 1}},
            {"Resize", {400, 900, 0.15, 0.0, 1}}, {"Pickup", {600, 900, 0.16, 0.0, 2}},
            {"Edit", {1500, 1400, 0.05, 0.3, 1}}, {"Small", {2000, 2200, 0.04, 0.0, 1}},
            {"Switch", {700, 500, 0.12, 0.1, 2}},
        };
        // The rate must be the same in both calls; otherwise the pitch and the length would change
        // on playback.
        for (const Sound& s : sounds)
            ok = WriteOgg(folder + "/Sounds/" + s.name + ".ogg", Synthesise(s.tone, 22050), 22050) && ok;
    }

    // The editor's Info.plist.
    {
        PlistTag info;
        info.NewString("CFBundleName", "Tarn Level Editor");
        info.NewString("CFBundleVersion", "0.1.0");
        info.NewString("Build number", "1");
        FILE* f = OpenFile((folder + "/Info.plist").c_str(), "wb");
        ok = f && info.SaveFile(f) == 0 && CloseFile(&f) == 0 && ok;
        info.DeleteChildren();
    }
    if (!ok)
        std::fprintf(stderr, "Could not write all of the editor's resources into \"%s\".\n", folder.c_str());
    return ok ? 0 : -1;
}
