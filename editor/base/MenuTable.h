// The editor's menus as one table: per menu, its items in order, each named
// once with its command id, its text, its key and the rule its state follows.
// The menu bar is built from it, a choice is found by command id, states and
// marks are set by rule, and the Help > Hot Keys page names its keys from it.
// An item's number is always computed here (ItemOf), never written elsewhere.
// The command each id runs is bound in app/Commands.cpp (kCommandRuns).
#pragma once

#include <string>
#include <string_view>

#include "MenuIDs.h"
#include "NQ_PlatformTypes.h"
#include "NQ_Types.h"

// Every fixed item of the bar, its submenus and pop-ups that has a command
// (or a state); separators are kNone.
enum class MenuCommand : UInt8 {
    kNone,
    // File
    kOpenLevels,
    kClose,
    kSupportFiles,
    kSave,
    kRevert,
    kOptions,
    kPassword,
    kExportImage,
    kExportWorld,
    // Edit
    kUndo,
    kRedo,
    kCut,
    kCopy,
    kPaste,
    kClear,
    kSelectAllCells,
    kSelectEveryLayer,
    kCutCells,
    kCopyCells,
    kPasteCells,
    kDeleteCells,
    // View
    kPieceParams,
    kRoomGrid,
    kJumpTo,
    kZoomIn,
    kZoomOut,
    kActualSize,
    kWholeLevel,
    kGoToCell,
    kOverview,
    kWorld,
    kNextLevelWindow,
    kShownLayers,
    // the Layers submenu of View: one item per layer, in layer order
    kShowScenery,
    kShowBackground,
    kShowLighting,
    kShowMidground,
    kShowItems,
    kShowSecret,
    kShowAnimation,
    kShowForeground,
    kShowStamps,
    kShowAllLayers,
    kCurrentLayerOnly,
    kDimOtherLayers,
    kLockLayer,
    // Level and its Tools
    kNewLevel,
    kRenameLevel,
    kResizeLevel,
    kDeleteLevel,
    kLevelTools,
    kTestRun,
    kPreview,
    kBeginner,
    kIntermediate,
    kAdvanced,
    kConfigureExits,
    kFindPiece,
    kFindNext,
    kFindPrevious,
    kReplacePiece,
    // Piece Sets and its Tools
    kNewPieceSet,
    kRenamePieceSet,
    kResizePieceSet,
    kDeletePieceSet,
    kPieceSetTools,
    kAnimation,
    kSelectPieces,
    kConfigurePieceSets,
    kTerrains,
    kPrevPieceSet,
    kNextPieceSet,
    kDuplicatePieceSet,
    kSetLayer,
    kSetProperty,
    kEditMasks,
    kEditShadows,
    kEditAlpha,
    kFilterColors,
    kXPieces,
    kCheckUsage,
    kHighContrast,
    kCustomStairs,
    kImportPicture,
    // Layer
    kEraser,
    kPickup,
    kClearLayer,
    kScenery,
    kBackground,
    kLighting,
    kMidground,
    kItems,
    kSecret,
    kAnimationLayer,
    kForeground,
    kStamps,
    kSelectCells,
    kBoxFill,
    kFloodFill,
    kTerrainTool,
    kNextTerrain,
    // Sky Map
    kNewSkyMap,
    kEditSkyMap,
    kRenameSkyMap,
    kDeleteSkyMap,
    kDefaultSkyMap,
    // Help and its Assistants
    kTutorial,
    kHotKeys,
    kManual,
    kAssistants,
    kCatapult,
    kChopper,
    kDoors,
    kDungeons,
    kHenchmen,
    kLasers,
    kPlatforms,
    kScrolling,
    kSecrets,
    kSwitches,
    // the levels-files submenu
    kNewLevelsFile,
    kDeleteLevelsFile,
};

// What an item's state follows. The item is set by every call that changes
// that state (SetRuleItems); kAsBuilt items keep the state of their text.
enum class MenuRule : UInt8 {
    kAsBuilt,
    kLevelWindow,  // a level window is current
    kCloseable,    // Close: a level window or the preview is current
    kLevelChanged, // Save, Revert: the current level has changes
    kLevelsFile,   // a levels file is open
    kPieceSets,    // the current level has piece sets
    kEditableSet,  // the current piece set can be resized (not a built-in one)
    kPrevSet,      // a piece set before the current one
    kNextSet,      // a piece set after the current one
    kCanUndo,      // Undo: the current level window has a step to take back
    kCanRedo,      // Redo: the current level window has a step to put back
    kPickedPieces, // pieces are picked in the open pieces palette
};

// The check mark an item carries.
enum class MenuMark : UInt8 {
    kNone,
    kPieceParams,      // the Piece Params preference
    kRoomGrid,         // the Room Grid preference
    kHighContrast,     // the High Contrast preference
    kSkill,            // the preview's skill (skillLEVEL), one of a run of items
    kLayer,            // the current layer, one of a run of items
    kShownLayer,       // a layer the level window shows, each of a run of items
    kLockedLayer,      // the current layer is locked in the level window
    kSelectEveryLayer, // a selection takes every layer, not only the current one
    kFillMode,         // the fill mode a press of the stamp tool takes, one of a run of items
    kDimmedLayers,     // the level window veils the layers other than the current one
    kTerrainTool,      // a press of the stamp tool paints terrain
};

// How an item's key is typed: kCtrl items with Ctrl, the others alone.
enum MenuKeyFlags : UInt8 { kKeyCtrl = 0, kKeyPlain = 1, kKeyShift = 2 };
constexpr UInt8 kNoVirtualKey = 0xFF;
constexpr UInt8 kTabVirtualKey = 48;
constexpr UInt8 kF1VirtualKey = 122;
constexpr UInt8 kBackspaceChar = 8;
// The item number that stands for a whole menu.
constexpr SInt16 kWholeMenuItem = 0;

struct MenuItemSpec
{
    MenuCommand command;
    // In the menu notation: "/x" gives the key x, "(" builds it disabled, "-"
    // alone is a separator line.
    const char* text;
    UInt8 keyFlags = kKeyCtrl;
    MenuRule rule = MenuRule::kAsBuilt;
    MenuMark mark = MenuMark::kNone;
    UInt8 virtualKey = kNoVirtualKey; // a physical key in place of the text's one
    UInt8 keyChar = 0;                // a key no text can hold (Backspace)
    SInt16 submenu = 0;               // the menu hung under it, once that exists
};

struct MenuSpec
{
    SInt16 id;
    const char* title;
    const MenuItemSpec* items;
    SInt16 count;
};

namespace menutable {

using C = MenuCommand;
using R = MenuRule;
using M = MenuMark;

inline constexpr MenuItemSpec kFile[] = {
    {C::kOpenLevels, "Open Levels"},
    {C::kClose, "Close/W", kKeyCtrl, R::kCloseable},
    {C::kSupportFiles, "Support Files\xC9/F"},
    {C::kNone, "-"},
    {C::kSave, "Save/S", kKeyCtrl, R::kLevelChanged},
    {C::kRevert, "Revert", kKeyCtrl, R::kLevelChanged},
    {C::kNone, "-"},
    {C::kOptions, "Options\xC9", kKeyCtrl, R::kLevelsFile},
    {C::kNone, "-"},
    {C::kPassword, "Password\xC9", kKeyCtrl, R::kLevelsFile},
    {C::kNone, "-"},
    {C::kExportImage, "Export Level as Image\xC9", kKeyCtrl, R::kLevelWindow},
    {C::kExportWorld, "Export World as Image\xC9", kKeyCtrl, R::kLevelsFile},
};

inline constexpr MenuItemSpec kEdit[] = {
    {C::kUndo, "Undo/Z(", kKeyCtrl, R::kCanUndo},
    {C::kRedo, "Redo/Z(", kKeyShift, R::kCanRedo},
    {C::kNone, "-"},
    {C::kCut, "Cut/X"},
    {C::kCopy, "Copy/C"},
    {C::kPaste, "Paste/V"},
    {C::kClear, "Clear"},
    {C::kNone, "-"},
    {C::kSelectAllCells, "Select All Cells/A", kKeyShift},
    {C::kSelectEveryLayer, "Select Every Layer", kKeyCtrl, R::kAsBuilt, M::kSelectEveryLayer},
    {C::kCutCells, "Cut Cells/X", kKeyShift},
    {C::kCopyCells, "Copy Cells/C", kKeyShift},
    {C::kPasteCells, "Paste Cells/V", kKeyShift},
    {C::kDeleteCells, "Delete Cells"},
};

inline constexpr MenuItemSpec kView[] = {
    {C::kPieceParams, "Piece Params", kKeyCtrl, R::kAsBuilt, M::kPieceParams},
    {C::kRoomGrid, "Room Grid", kKeyCtrl, R::kAsBuilt, M::kRoomGrid},
    {C::kNone, "-"},
    {C::kJumpTo, "Jump To\xC9/J", kKeyCtrl, R::kLevelWindow},
    {C::kNone, "-"},
    {C::kZoomIn, "Zoom In/=", kKeyCtrl, R::kLevelWindow},
    {C::kZoomOut, "Zoom Out/-", kKeyCtrl, R::kLevelWindow},
    {C::kActualSize, "Actual Size", kKeyCtrl, R::kLevelWindow},
    {C::kWholeLevel, "Whole Level", kKeyCtrl, R::kLevelWindow},
    {C::kGoToCell, "Go To Cell\xC9", kKeyCtrl, R::kLevelWindow},
    {C::kOverview, "Overview", kKeyCtrl, R::kLevelWindow},
    {C::kWorld, "World/W", kKeyShift, R::kLevelsFile},
    // The windows in turn, by keys alone: with no window manager nothing else reaches one behind.
    {C::kNextLevelWindow, "Next Level Window/`", kKeyCtrl, R::kLevelWindow},
    {C::kShownLayers, "Layers", kKeyCtrl, R::kLevelWindow, M::kNone, kNoVirtualKey, 0, kShownLayersMenuID},
};

// Ctrl+Shift+1 to Ctrl+Shift+9 show or hide the layers in their order; Ctrl
// with the digit alone chooses a piece set (LevelMenus.cpp).
inline constexpr MenuItemSpec kShownLayersItems[] = {
    {C::kShowScenery, "Scenery/1", kKeyShift, R::kLevelWindow, M::kShownLayer},
    {C::kShowBackground, "Background/2", kKeyShift, R::kLevelWindow, M::kShownLayer},
    {C::kShowLighting, "Lighting/3", kKeyShift, R::kLevelWindow, M::kShownLayer},
    {C::kShowMidground, "Midground/4", kKeyShift, R::kLevelWindow, M::kShownLayer},
    {C::kShowItems, "Items/5", kKeyShift, R::kLevelWindow, M::kShownLayer},
    {C::kShowSecret, "Secret/6", kKeyShift, R::kLevelWindow, M::kShownLayer},
    {C::kShowAnimation, "Animation/7", kKeyShift, R::kLevelWindow, M::kShownLayer},
    {C::kShowForeground, "Foreground/8", kKeyShift, R::kLevelWindow, M::kShownLayer},
    {C::kShowStamps, "Stamps/9", kKeyShift, R::kLevelWindow, M::kShownLayer},
    {C::kNone, "-"},
    {C::kShowAllLayers, "Show All Layers", kKeyCtrl, R::kLevelWindow},
    {C::kCurrentLayerOnly, "Current Layer Only", kKeyCtrl, R::kLevelWindow},
    {C::kDimOtherLayers, "Dim Other Layers", kKeyCtrl, R::kLevelWindow, M::kDimmedLayers},
    {C::kNone, "-"},
    {C::kLockLayer, "Lock Layer/L", kKeyCtrl, R::kLevelWindow, M::kLockedLayer},
};

inline constexpr MenuItemSpec kLevel[] = {
    {C::kNewLevel, "New Level\xC9/N"},
    {C::kRenameLevel, "Rename Level\xC9", kKeyCtrl, R::kLevelWindow},
    {C::kResizeLevel, "Resize Level\xC9", kKeyCtrl, R::kLevelWindow},
    {C::kDeleteLevel, "Delete Level\xC9", kKeyCtrl, R::kLevelWindow},
    {C::kLevelTools, "Tools", kKeyCtrl, R::kAsBuilt, M::kNone, kNoVirtualKey, 0, kLevelToolsMenuID},
};

inline constexpr MenuItemSpec kLevelTools[] = {
    {C::kTestRun, "Test Run/R"},
    {C::kNone, "-"},
    {C::kPreview, "Preview/P"},
    {C::kBeginner, "Beginner", kKeyCtrl, R::kAsBuilt, M::kSkill},
    {C::kIntermediate, "Intermediate", kKeyCtrl, R::kAsBuilt, M::kSkill},
    {C::kAdvanced, "Advanced", kKeyCtrl, R::kAsBuilt, M::kSkill},
    {C::kNone, "-"},
    {C::kConfigureExits, "Configure Exits/E"},
    {C::kNone, "-"},
    {C::kFindPiece, "Find Piece\xC9"},
    {C::kFindNext, "Find Next/G"},
    {C::kFindPrevious, "Find Previous/G", kKeyShift},
    {C::kReplacePiece, "Replace Piece\xC9"},
};

inline constexpr MenuItemSpec kPieceSets[] = {
    {C::kNewPieceSet, "New Piece Set\xC9/N", kKeyShift},
    {C::kRenamePieceSet, "Rename Piece Set\xC9"},
    {C::kResizePieceSet, "Resize Piece Set\xC9/D", kKeyCtrl, R::kEditableSet},
    {C::kDeletePieceSet, "Delete Piece Set\xC9"},
    {C::kPieceSetTools, "Tools", kKeyCtrl, R::kAsBuilt, M::kNone, kNoVirtualKey, 0, kPsetToolsMenuID},
    {C::kAnimation, "Animation\xC9/A", kKeyCtrl, R::kLevelWindow},
    {C::kNone, "-"},
    {C::kSelectPieces, "Select Pieces\xC9/T ", kKeyPlain, R::kPieceSets, M::kNone, kTabVirtualKey},
    {C::kConfigurePieceSets, "Configure Piece Sets\xC9/K", kKeyCtrl, R::kLevelWindow},
    {C::kPrevPieceSet, "Prev Piece Set/[", kKeyPlain, R::kPrevSet},
    {C::kNextPieceSet, "Next Piece Set/]", kKeyPlain, R::kNextSet},
    {C::kDuplicatePieceSet, "Duplicate Piece Set\xC9", kKeyCtrl, R::kLevelsFile},
};

inline constexpr MenuItemSpec kPieceSetTools[] = {
    {C::kSetLayer, "Set Layer\xC9/L", kKeyPlain, R::kPickedPieces},
    {C::kSetProperty, "Set Property\xC9/R", kKeyPlain, R::kPickedPieces},
    {C::kNone, "-", kKeyPlain},
    {C::kEditMasks, "Edit Masks\xC9/M", kKeyPlain, R::kPickedPieces},
    {C::kEditShadows, "Edit Shadows\xC9/S", kKeyPlain, R::kPickedPieces},
    {C::kEditAlpha, "Edit Alpha\xC9/A", kKeyPlain, R::kPickedPieces},
    {C::kNone, "-", kKeyPlain},
    {C::kFilterColors, "Filter Colors\xC9/F", kKeyPlain, R::kPickedPieces},
    {C::kXPieces, "\"X\" Pieces\xC9/X", kKeyPlain, R::kPickedPieces},
    {C::kNone, "-", kKeyPlain},
    {C::kCheckUsage, "Check Usage\xC9/?", kKeyPlain, R::kPickedPieces},
    {C::kHighContrast, "High Contrast/C", kKeyPlain, R::kAsBuilt, M::kHighContrast},
    {C::kNone, "-", kKeyPlain},
    {C::kCustomStairs, "Custom Stairs\xC9", kKeyCtrl, R::kPickedPieces},
    {C::kNone, "-", kKeyPlain},
    {C::kTerrains, "Terrains\xC9", kKeyCtrl, R::kPieceSets},
    {C::kImportPicture, "Import Picture\xC9", kKeyCtrl, R::kPieceSets},
};

inline constexpr MenuItemSpec kLayer[] = {
    {C::kEraser, "Eraser/E", kKeyPlain},
    {C::kPickup, "Pickup/P", kKeyPlain},
    {C::kClearLayer, "Clear Layer", kKeyCtrl, R::kAsBuilt, M::kNone, kNoVirtualKey, kBackspaceChar},
    {C::kNone, "-"},
    {C::kScenery, "Scenery/0", kKeyPlain, R::kLevelWindow, M::kLayer},
    {C::kBackground, "Background/1", kKeyPlain, R::kLevelWindow, M::kLayer},
    {C::kLighting, "Lighting/2", kKeyPlain, R::kLevelWindow, M::kLayer},
    {C::kMidground, "Midground/3", kKeyPlain, R::kLevelWindow, M::kLayer},
    {C::kItems, "Items/4", kKeyPlain, R::kLevelWindow, M::kLayer},
    {C::kSecret, "Secret/5", kKeyPlain, R::kLevelWindow, M::kLayer},
    {C::kAnimationLayer, "Animation/6", kKeyPlain, R::kLevelWindow, M::kLayer},
    {C::kForeground, "Foreground/7", kKeyPlain, R::kLevelWindow, M::kLayer},
    {C::kStamps, "Stamps/8", kKeyPlain, R::kLevelWindow, M::kLayer},
    {C::kNone, "-"},
    {C::kSelectCells, "Select Cells/Q", kKeyPlain},
    {C::kBoxFill, "Box Fill/B", kKeyCtrl, R::kAsBuilt, M::kFillMode},
    {C::kFloodFill, "Flood Fill/F", kKeyShift, R::kAsBuilt, M::kFillMode},
    {C::kTerrainTool, "Terrain Tool/G", kKeyPlain, R::kAsBuilt, M::kTerrainTool},
    {C::kNextTerrain, "Next Terrain/J", kKeyPlain, R::kPieceSets},
};

inline constexpr MenuItemSpec kSkyMap[] = {
    {C::kNewSkyMap, "New Sky Map\xC9"},
    {C::kEditSkyMap, "Edit Sky Map\xC9"},
    {C::kRenameSkyMap, "Rename Sky Map\xC9"},
    {C::kDeleteSkyMap, "Delete Sky Map\xC9"},
    {C::kNone, "-"},
    {C::kDefaultSkyMap, "Default", kKeyCtrl, R::kLevelWindow},
};

inline constexpr MenuItemSpec kHelp[] = {
    {C::kTutorial, "Tutorial"},
    {C::kHotKeys, "Hot Keys"},
    {C::kManual, "Manual", kKeyPlain, R::kAsBuilt, M::kNone, kF1VirtualKey},
    {C::kAssistants, "Assistants", kKeyCtrl, R::kLevelWindow, M::kNone, kNoVirtualKey, 0, kAssistantsMenuID},
};

inline constexpr MenuItemSpec kAssistants[] = {
    {C::kCatapult, "Catapult"},   {C::kChopper, "Chopper"},     {C::kDoors, "Doors"},
    {C::kDungeons, "Dungeons"},   {C::kHenchmen, "Henchmen"},   {C::kLasers, "Lasers"},
    {C::kPlatforms, "Platforms"}, {C::kScrolling, "Scrolling"}, {C::kSecrets, "Secrets"},
    {C::kSwitches, "Switches"},
};

inline constexpr MenuItemSpec kLevelFiles[] = {
    {C::kNewLevelsFile, "New Levels File\xC9"},
    {C::kDeleteLevelsFile, "Delete Levels File\xC9"},
    {C::kNone, "-"},
};

// The pop-up lists kept out of the bar: items to choose, no commands.
inline constexpr MenuItemSpec kLayerPopup[] = {
    {C::kNone, "Scenery"}, {C::kNone, "Background"}, {C::kNone, "Lighting"},  {C::kNone, "Midground"},
    {C::kNone, "Items"},   {C::kNone, "Secret"},     {C::kNone, "Animation"}, {C::kNone, "Foreground"},
};
// The last item's text becomes "Cutout (Deep)" once built: the notation would
// read its "(" as "disabled".
inline constexpr MenuItemSpec kPropertyPopup[] = {
    {C::kNone, "Default"},
    {C::kNone, "-"},
    {C::kNone, "Window"},
    {C::kNone, "Cutout"},
};

template <size_t N> constexpr MenuSpec Menu(SInt16 id, const char* title, const MenuItemSpec (&items)[N])
{
    return MenuSpec{id, title, items, SInt16(N)};
}

// The bar's menus in their order, then the submenus.
inline constexpr MenuSpec kMenus[] = {
    Menu(kFileMenuID, "File", kFile),
    Menu(kEditMenuID, "Edit", kEdit),
    Menu(kViewMenuID, "View", kView),
    Menu(kLevelMenuID, "Level", kLevel),
    Menu(kPsetsMenuID, "Piece Sets", kPieceSets),
    Menu(kLayerMenuID, "Layer", kLayer),
    Menu(kSkyMapMenuID, "Sky Map", kSkyMap),
    Menu(kHelpMenuID, "Help", kHelp),
    Menu(kLevelFilesMenuID, "", kLevelFiles),
    Menu(kLevelToolsMenuID, "Tools", kLevelTools),
    Menu(kShownLayersMenuID, "Layers", kShownLayersItems),
    Menu(kPsetToolsMenuID, "Tools", kPieceSetTools),
    Menu(kAssistantsMenuID, "", kAssistants),
    Menu(kLayerPopupID, "Layer Popup", kLayerPopup),
    Menu(kPropertyPopupID, "Property Popup", kPropertyPopup),
};

} // namespace menutable

// The table of one menu; null for a menu without one.
constexpr const MenuSpec* MenuSpecOf(SInt16 menuID)
{
    for (const MenuSpec& m : menutable::kMenus)
        if (m.id == menuID) return &m;
    return nullptr;
}

// The number of fixed items of a menu: its listed names (levels, piece sets,
// sky maps, levels files) follow them.
constexpr SInt16 FixedItemCount(SInt16 menuID)
{
    const MenuSpec* m = MenuSpecOf(menuID);
    return m ? m->count : 0;
}

// The menu that holds a command's item.
constexpr SInt16 MenuOf(MenuCommand command)
{
    for (const MenuSpec& m : menutable::kMenus)
        for (SInt16 i = 0; i < m.count; ++i)
            if (m.items[i].command == command) return m.id;
    return 0;
}

// A command's item number in its menu (from 1); 0 for kNone.
constexpr SInt16 ItemOf(MenuCommand command)
{
    if (command == MenuCommand::kNone) return 0;
    for (const MenuSpec& m : menutable::kMenus)
        for (SInt16 i = 0; i < m.count; ++i)
            if (m.items[i].command == command) return SInt16(i + 1);
    return 0;
}

// The row of a command; null for kNone.
constexpr const MenuItemSpec* SpecOf(MenuCommand command)
{
    if (command == MenuCommand::kNone) return nullptr;
    for (const MenuSpec& m : menutable::kMenus)
        for (SInt16 i = 0; i < m.count; ++i)
            if (m.items[i].command == command) return &m.items[i];
    return nullptr;
}

// The command of an item; kNone for a separator or a listed name.
constexpr MenuCommand CommandAt(SInt16 menuID, SInt16 item)
{
    const MenuSpec* m = MenuSpecOf(menuID);
    if (!m || item < 1 || item > m->count) return MenuCommand::kNone;
    return m->items[item - 1].command;
}

// The n-th command of a run of items (Scenery + 2 is Lighting).
constexpr MenuCommand CommandAfter(MenuCommand first, int n)
{
    return MenuCommand(UInt8(int(first) + n));
}

// The Layer Popup's item of a layer (from 0), and back.
constexpr SInt16 LayerPopupItem(int layer)
{
    return SInt16(layer + 1);
}
constexpr int LayerOfPopupItem(SInt16 item)
{
    return item - 1;
}

// An item's text as the menu shows it: the notation's key and state left out.
inline std::string MenuItemTitle(MenuCommand command)
{
    const MenuItemSpec* spec = SpecOf(command);
    if (!spec) return {};
    const std::string_view text(spec->text);
    return std::string(text.substr(0, text.find_first_of("/(")));
}

// The character of an item's key (lower case for a letter); 0 when it has none.
inline unsigned char MenuKeyChar(MenuCommand command)
{
    const MenuItemSpec* spec = SpecOf(command);
    if (!spec) return 0;
    if (spec->keyChar) return spec->keyChar;
    const std::string_view text(spec->text);
    const size_t slash = text.find('/');
    if (slash == std::string_view::npos || slash + 1 >= text.size()) return 0;
    const unsigned char c = static_cast<unsigned char>(text[slash + 1]);
    return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

// An item's key as the menus name it: "Ctrl+S", "Ctrl+Shift+N", "E", "Tab",
// "Ctrl+Backspace"; empty when it has none.
inline std::string MenuKeyName(MenuCommand command)
{
    const MenuItemSpec* spec = SpecOf(command);
    if (!spec) return {};
    std::string key;
    if (spec->virtualKey == kTabVirtualKey) {
        key = "Tab";
    } else if (spec->virtualKey == kF1VirtualKey) {
        key = "F1";
    } else if (const unsigned char c = MenuKeyChar(command); c == kBackspaceChar) {
        key = "Backspace";
    } else if (c) {
        key = std::string(1, char(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c));
    } else {
        return {};
    }
    std::string prefix;
    if (!(spec->keyFlags & kKeyPlain)) prefix += "Ctrl+";
    if (spec->keyFlags & kKeyShift) prefix += "Shift+";
    return prefix + key;
}

// ---- the menus built and set from the table -----------------------------------------------

// Makes a menu from its table (its fixed items, keys and states) and inserts
// it before beforeID (0: at the end of the bar; hierMenu: as a submenu). A
// menu made again replaces the old one, which goes.
MenuRef MakeMenuFromTable(SInt16 menuID, SInt16 beforeID);
// Appends a name read from disk: its text is set as it is, never interpreted.
SInt16 AppendMenuName(MenuRef menu, const std::string& name);
// Enables (on) or disables every item of a menu whose state follows `rule`.
void SetRuleItems(SInt16 menuID, MenuRule rule, bool on);
// Puts the check mark on the index-th item (from 0) of the items of a menu
// that carry `mark`, and takes it off the others; -1 clears them all.
void SetMarkItems(SInt16 menuID, MenuMark mark, int index);
// Puts the check mark on the n-th item (from 0) of the items of a menu that
// carry `mark` when bit n of `bits` is set, and takes it off the others.
void SetMarkBits(SInt16 menuID, MenuMark mark, UInt32 bits);
// Hangs a menu's submenu under its item, or takes it away (submenuID 0).
void HangSubmenu(MenuCommand item, SInt16 submenuID);
