// The editor's own resources, drawn and synthesised by the sample tool.
#pragma once

#include "NQ_PlatformTypes.h"

#include <string>
#include <utility>
#include <vector>

// Writes the editor's Graphics, Sounds, colour tables, lookup table, cursors
// and Info.plist into `folder` (the bundle's Resources folder). 0 or -1.
int WriteEditorResources(const std::string& folder);

// The colour the masks dialog's table gives a collision value: open white,
// ledges, doors and exits bright, solid values (140 and above) dark.
RGBColor MaskValueColour(int v);

// Writes a colour table (entry i holds colours[i]) as a colour-table property
// list with the given seed. False when it could not be written.
bool WriteTable(const std::string& path, const std::vector<RGBColor>& colours, SInt32 seed);

// The Tutorial's pages in their order: each one's title and text (capitals,
// lines broken as drawn).
std::vector<std::pair<std::string, std::string>> TutorialPages();

// One line of the Help > Hot Keys page: the keys as the menus name them
// ("Ctrl+S", "Ctrl+Shift+Z") and what they do, with the characters (first to
// last), the Ctrl and Shift keys and the virtual key (0xFF: none) the editor
// takes them as, and the title of the menu item each of them chooses (one
// title per character).
struct HotKey
{
    std::string keys;
    const char* effect = "";
    unsigned char first = 0, last = 0;
    bool command = false;
    bool shift = false;
    unsigned char virtualKey = 0xFF;
    std::vector<std::string> items;
};
// The page's lines, in its order, read from the editor's menu table.
const std::vector<HotKey>& HotKeys();

// A line of the page after those: a key the level window reads itself (or
// keys that do the same, named one after another: "KEYPAD ENTER, ESC"), with
// where it moves the view (across, down or both) when it does.
struct LevelKey
{
    enum class Move : unsigned char { kStays, kToStart, kToEnd, kViewBack, kViewOn, kToCorner };
    std::string keys;
    const char* effect = "";
    Move move = Move::kStays;
    bool across = false, down = false;
};
const std::vector<LevelKey>& LevelKeys();

// The Help > Hot Keys pages' text, a line a key, at most kHotKeyLines lines a
// page so that the last line ends above the page arrows.
constexpr int kHotKeyLines = 29;
std::vector<std::string> HotKeyPages();
// The name of a Hot Keys page (from 0) in Graphics/Assistants, without its
// extension: "Hot Keys", then "Hot Keys 2"...
std::string HotKeysPageName(int page);
