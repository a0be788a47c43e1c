/*
 * Carries out menu choices. A pair of menu and item numbers enters through DoMenuCommand, which
 * records it if asked, lends its title to the dialogs it opens, and passes it on. An item in a
 * menu's fixed part is translated to a MenuCommand and looked up in one table; an item after that
 * part is a listed name, handled by the menu it stands in. The actions go through Run, which
 * performs them or, under test, only writes down the call as text. Much of the work depends on
 * levelEDIT, the current level window, which may be null.
 */
#include "Commands.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "NQ_DataUtils.h"
#include "ChooserDialog.h"
#include "Clipboard.h"
#include "EventHandler.h"
#include "FileCommands.h"
#include "ExportImage.h"
#include "FindPiece.h"
#include "FileOptions.h"
#include "Globals.h"
#include "HelpScreen.h"
#include "LevelFill.h"
#include "LevelTerrain.h"
#include "Manual.h"
#include "TerrainsWindow.h"
#include "PieceSetImport.h"
#include "Menus.h"
#include "NQ_BasicUtils.h"
#include "NQ_EventHandler.h"
#include "NQ_Launcher.h"
#include "NQ_Menus.h"
#include "PieceParams.h"
#include "Preferences.h"
#include "SkyMaps.h"
#include "TestRun.h"
#include "ToolsScreen.h"
#include "LevelEditorApp.h"
#include "NQ_Cursors.h"
#include "NQ_Dialogs.h"
#include "NQ_Engine.h"
#include "NQ_FileClass.h"
#include "NQ_Files.h"
#include "NQ_Globals.h"
#include "NQ_InterfaceBuilder.h"
#include "NQ_Levels.h"
#include "NQ_Paths.h"
#include "NQ_StringUtils.h"
#include "LevelEditor.h"
#include "GoToCell.h"
#include "LevelOverview.h"
#include "WorldWindow.h"
#include "LevelZoom.h"
#include "NQ_MacRoman.h"
#include "NQP_Dialog.h"
#include "NQP_Window.h"
#include "NQ_Windows.h"
#include "PieceSetsLayout.h"
#include "PieceSetAnimation.h"
#include "PieceSetResize.h"
#include "FilterColors.h"
#include "LevelCommands.h"
#include "LevelFiles.h"
#include "LevelResize.h"
#include "LevelsFileCommands.h"
#include "MasksDialog.h"
#include "MenuTable.h"
#include "MovePieces.h"
#include "PieceCommands.h"
#include "PieceSetDialogs.h"
#include "Preview.h"
#include "ShadowsEditor.h"

// Null in normal use. While it points to a list, commands are written there instead of being
// carried out.
std::vector<std::string>* menuCommandLOG = nullptr;
// Unlike menuCommandLOG, this one only listens: each choice is added to it and still takes its
// normal course.
std::vector<std::pair<SInt16, SInt16>>* menuChoiceLOG = nullptr;
// The launch goes through a pointer so that another function can stand in for it. It takes the
// levels file's name and the level's name, both as Pascal strings.
OSErr (*testRunPROC)(const unsigned char*, const unsigned char*) = AE_TestRun;

namespace {

// Runs a command, or only records it while the routing is under test.
template <class F> void Run(const std::string& call, F&& command)
{
    // Only the command itself is held back while recording. What a caller works out beforehand,
    // such as a slot number or a layer mask, is still computed, and that is how the recorded text
    // gets its values.
    if (menuCommandLOG)
        menuCommandLOG->push_back(call);
    else
        command();
}

// A Pascal string holds its length in the first byte: 3, 'a', 'b', 'c' becomes "abc". The bytes
// keep their encoding, so Mac Roman text stays Mac Roman.
std::string Text(const unsigned char* p)
{
    return std::string(reinterpret_cast<const char*>(p + 1), p[0]);
}

std::string ItemText(SInt16 menu, SInt16 item)
{
    // Starts as an empty string, so the result is empty if no text is filled in.
    Str255 text = {0};
    GetMenuItemText(GetMenuHandle(menu), item, text);
    return Text(text);
}

// `max` counts characters without the length byte, so `to` must have room for max + 1 bytes and
// `max` may be at most 255. A name of 40 characters copied with 31 keeps its first 31.
void CopyText(const std::string& from, unsigned char* to, size_t max)
{
    to[0] = UInt8(from.size() < max ? from.size() : max);
    std::memcpy(to + 1, from.data(), to[0]);
}

// Flips a preference flag and its check mark, then every level window redraws.
void TogglePreference(UInt8& flag, MenuCommand item, MenuMark mark, bool redrawLevels)
{
    flag = flag ? 0 : 1;
    // The last argument picks which item of the mark's group bears the check: 0 for the single
    // item when the flag is on, -1 for none when it is off.
    SetMarkItems(MenuOf(item), mark, flag ? 0 : -1);
    if (redrawLevels) UpdateLevelWindows();
}

void ChooseSkill(UInt8 skill)
{
    skillLEVEL = skill;
    SetMarkItems(kLevelToolsMenuID, MenuMark::kSkill, skillLEVEL);
}

// The flag matters to the palette, so that window alone is marked for redrawing, and only if it is
// open; the level windows are left as they are.
void HighContrast()
{
    PREFS.highContrast = PREFS.highContrast ? 0 : 1;
    SetMarkItems(kPsetToolsMenuID, MenuMark::kHighContrast, PREFS.highContrast ? 0 : -1);
    if (psetWIND) {
        const Rect whole = GetPortRect(psetWIND);
        InvalWindowRect(psetWIND, whole);
    }
}

// Saves the open levels, then asks the game to run the current one. Only two names are handed
// over, not the level's contents, so the save has to come first.
void TestRun()
{
    if (!levelEDIT || !levelEDIT->level) return;
    // "/x/Caves.tnhlevels" becomes "Caves". Without a slash the search gives npos, and npos + 1
    // wraps to 0, so the whole text is kept.
    std::string stem = levelsFILE.substr(levelsFILE.find_last_of('/') + 1);
    if (const size_t dot = stem.find_last_of('.'); dot != std::string::npos) stem.erase(dot);
    Str255 file;
    CopyText(stem, file, 255);
    Str255 level = {0};
    levelEDIT->level->GetName(level);
    // Lowering the length byte is enough to shorten a Pascal string; the bytes after it are then
    // ignored.
    if (level[0] > 31) level[0] = 31;
    // When the save does not succeed the game is not started, so it never runs an older state of
    // the level.
    if (!SaveOpenLevels(1)) return;
    const OSErr err = testRunPROC(file, level);
    if (err != 0)
        AlertDialog(("The level \"" + std::string(Str(level)) +
                     "\" could not be test-run: the game did not start or did not answer.")
                        .c_str(),
                    long(err), "OK");
}

// New and Duplicate Piece Set: the set made is added to the current level,
// chosen and shown in the palette, and the open levels saved.
void NewPieceSet(const char* command, OSType (*make)(unsigned char* name))
{
    // The open levels must be saved before a set is made; if that does not happen, the command
    // ends before its dialog appears.
    if (!OpenLevelsSavedFor(command)) return;
    Str255 name = {0};
    // The dialog fills in `name` and answers 'ok  ' when a set was made; any other answer leaves
    // the level untouched.
    if (make(name) != FourCC("ok  ")) return;
    // With no level window current the set is only made in the levels file.
    if (!levelEDIT) return;
    const std::string set = Text(name);
    // The set is added before it is chosen, and chosen by name because the slot it received is not
    // returned here. The level now refers to a new set, hence the save at the end.
    levelEDIT->AddPieceSet(set.c_str());
    levelEDIT->ChoosePieceSetName(set.c_str(), 1);
    OpenPieceSetWindow();
    SaveOpenLevels(0);
}

// A fill is made with the Arrow tool: choosing one presses it.
void ChooseFillMode(FillMode mode)
{
    Run(std::string("Menu_FillMode(") + (mode == FillMode::kBox ? "Box" : "Flood") + ")", [mode] {
        Menu_FillMode(mode);
        // fillMODE is read after the command has run, so the Arrow is pressed only if a fill mode
        // is really on, not when the choice left none.
        if (fillMODE != FillMode::kNone) ToolsWindow::PressArrow();
    });
}

// The brush frame drawn anew as the Terrain tool or its terrain changes: a
// terrain's frame is one cell, in its colour, without the brush's pieces.
void ShowTerrainFrame()
{
    if (levelEDIT && levelEDIT->level) levelEDIT->HideEditFrame();
}

// Empties the current layer in one step. The tests run from cheap to final: a layer the level has,
// then its lock, then the question, so nobody is asked to confirm a clear that would be refused.
void ClearLayer()
{
    if (!levelEDIT || !levelEDIT->level) return;
    Level* level = levelEDIT->level;
    const SInt8 layer = levelEDIT->layer;
    if (layer < 0 || layer >= level->NumLayers()) return;
    if (levelEDIT->RefusedByLock("Clear Layer")) return;
    Str255 levelName = {0};
    level->GetName(levelName);
    // Only layers 0 to 8 have an item in the Layer menu to take a name from; a higher one leaves
    // the name in the question empty.
    const std::string layerName = layer < 9 ? MenuItemTitle(CommandAfter(MenuCommand::kScenery, layer)) : "";
    // These fill ^0 with the layer's name and ^1 with the level's, so they must be set before the
    // dialog is shown.
    ParamText_(PStr(layerName.c_str()), levelName, PStr(""), PStr(""));
    dlogPARAMS.SetOKString("Clear");
    if (ConfirmDialog("Are you sure you want to clear the ^0 layer for level \"^1?\"", 0) != FourCC("ok  "))
        return;
    // Opened only after the answer, so a cancelled clear starts no step. It lasts to the end of
    // the function and so covers every cell written below.
    LevelStepScope step(levelEDIT, "Clear Layer");
    // One piece number is stored per cell, and 0 empties it. The window is redrawn once after the
    // loop rather than for each cell.
    const SInt32 cells = level->NumPieces();
    for (SInt32 cell = 0; cell < cells; ++cell)
        SetLevelCell(levelEDIT, layer, cell, 0);
    levelEDIT->Redraw();
    levelEDIT->LevelChanged();
}

void TogglePalette()
{
    // psetWIND doubles as the palette's state: null means that it is closed.
    if (psetWIND)
        ClosePieceSetWindow();
    else
        OpenPieceSetWindow();
}

using C = MenuCommand;

// A command of the current level window's.
template <auto F> void WithLevel(C)
{
    // The test is made when the command runs, not when the table is built. It stands outside Run,
    // so without a level window nothing is recorded either.
    if (levelEDIT) F();
}

// A command of the world's while it holds the keyboard, else of the current level window's.
template <auto World, auto Level> void WorldOrLevel(C)
{
    // The world is asked first, so a level window that is also open is not changed while the world
    // has the keyboard. With neither, nothing happens.
    if (WorldHoldsKeyboard())
        World();
    else if (levelEDIT)
        Level();
}

// Needs a current level window, which both of its rows in the table ensure through WithLevel. From
// slot 3 a step of 1 asks for slot 4.
void StepPieceSet(int step)
{
    const SInt8 slot = SInt8(levelEDIT->curPset + step);
    Run("ChoosePieceSet(" + std::to_string(slot) + ", 1)", [slot] { levelEDIT->ChoosePieceSet(slot, 1); });
}

void ChooseSkillOf(C command)
{
    // The level is the command's distance from kBeginner, so the skill commands must stay next to
    // each other in MenuCommand, in rising order: kBeginner gives 0, the one after it 1.
    const UInt8 skill = UInt8(int(command) - int(C::kBeginner));
    Run("ChooseSkill(" + std::to_string(skill) + ")", [skill] { ChooseSkill(skill); });
}

void SelectLayerOf(C command)
{
    if (!levelEDIT) return;
    // The same kind of distance, here from kScenery: the layer commands must follow one another in
    // MenuCommand in the order of the level's layers, starting at 0.
    const SInt8 layer = SInt8(int(command) - int(C::kScenery));
    Run("SelectLayer(" + std::to_string(layer) + ")", [layer] { levelEDIT->SelectLayer(layer); });
}

// View > Layers: a layer's item shows or hides it.
void ToggleShownLayerOf(C command)
{
    if (!levelEDIT || !levelEDIT->level) return;
    const int layer = int(command) - int(C::kShowScenery);
    // A level may have fewer layers than the menu has items; an item for a layer it lacks does
    // nothing.
    if (layer >= levelEDIT->level->NumLayers()) return;
    // Each layer has one bit, set while it is hidden. For layer 3 the bit is 8: a mask of 0
    // becomes 8 and hides it, and the same choice again brings back 0. The other bits keep their
    // values.
    const UInt16 hidden = UInt16(levelEDIT->hiddenLayers ^ (1u << layer));
    Run("SetHiddenLayers(" + std::to_string(hidden) + ")", [hidden] { levelEDIT->SetHiddenLayers(hidden); });
}

void AssistantOf(C command)
{
    // The handler works with item numbers, so the command is turned back into its place in the
    // menu; this lets one function serve every assistant.
    const SInt16 item = ItemOf(command);
    Run("HandleAssistantMenu(" + std::to_string(kAssistantsMenuID) + ", " + std::to_string(item) + ")",
        [item] { HandleAssistantMenu(kAssistantsMenuID, item); });
}

// The level's sky map from the Sky Map menu: "Default" (no name) or a map's item.
void SetSkyMap(SInt16 item)
{
    if (!levelEDIT) return;
    Str255 name = {0};
    // Items after "Default" bear the names of sky maps. "Default" itself fails this test, so the
    // name stays empty, which stands for the default sky.
    if (item > ItemOf(C::kDefaultSkyMap)) CopyText(ItemText(kSkyMapMenuID, item), name, 31);
    // The lambda holds its own copy of the name, and is mutable because SetLevelSkyMap takes a
    // pointer to characters it may write.
    Run("SetLevelSkyMap(" + Text(name) + ")", [name]() mutable {
        LevelStepScope step(levelEDIT, "Sky Map");
        SetLevelSkyMap(levelEDIT->level, name);
    });
}

// The command each item of the menu table runs. The commands that act on the
// current level window do nothing without one, whether or not their item is
// enabled.
struct CommandRun
{
    MenuCommand command;
    // A plain function pointer, so the lambdas in the table must capture nothing. The command is
    // passed in so that one function can serve several rows, telling them apart by its value.
    void (*run)(MenuCommand);
};

// The rows are found by their command, so their order has no effect and the groups are only for
// reading. A new command needs a row here and an item in the menu table. Being constexpr, the
// table can be checked while the program is built.
constexpr CommandRun kCommandRuns[] = {
    // File
    {C::kClose,
     [](C) {
         // The Overview or the world holding the keyboard is the window Close means.
         if (OverviewHoldsKeyboard())
             Run("CloseOverview()", [] { CloseOverview(); });
         else if (WorldHoldsKeyboard())
             Run("CloseWorld()", [] { CloseWorld(); });
         else if (levelEDIT)
             Run("CloseLevelWindow()", [] { CloseLevelWindow(levelEDIT->window); });
         else
             Run("ClosePreviewWindow()", [] { ClosePreviewWindow(); });
     }},
    {C::kSupportFiles,
     [](C) {
         Run("OpenInFinder(" + mainSupportFOLD + ")", [] { ShowFolderOrSay(mainSupportFOLD.c_str()); });
     }},
    {C::kSave, WithLevel<[] { Run("Menu_SaveLevel(0, 1)", [] { SaveLevelCommand(); }); }>},
    {C::kRevert, WithLevel<[] { Run("Menu_RevertLevel()", [] { Menu_RevertLevel(); }); }>},
    {C::kOptions, [](C) { Run("Menu_FileOptions()", [] { Menu_FileOptions(); }); }},
    {C::kPassword, [](C) { Run("Menu_FilePassword()", [] { Menu_FilePassword(); }); }},
    {C::kExportImage, WithLevel<[] { Run("Menu_ExportLevelImage()", [] { Menu_ExportLevelImage(); }); }>},
    {C::kExportWorld, [](C) { Run("Menu_ExportWorldImage()", [] { Menu_ExportWorldImage(); }); }},
    // Edit: the piece-set palette's pieces, or a beep over the masks dialog.
    {C::kUndo, WorldOrLevel<[] { Run("WorldUndo()", [] { WorldUndo(); }); },
                            [] { Run("Menu_Undo()", [] { Menu_Undo(); }); }>},
    {C::kRedo, WorldOrLevel<[] { Run("WorldRedo()", [] { WorldRedo(); }); },
                            [] { Run("Menu_Redo()", [] { Menu_Redo(); }); }>},
    {C::kCopy,
     [](C) {
         // Copying needs both a level window and the open palette. If either is missing, the masks
         // dialog gives a beep, and without that dialog nothing happens.
         if (levelEDIT && psetWIND)
             Run("Menu_CopyPieces()", [] { Menu_CopyPieces(); });
         else if (pieceMasksDlog)
             Run("Beep()", [] { Beep(); });
     }},
    {C::kPaste,
     [](C) {
         if (levelEDIT && psetWIND)
             Run("Menu_PastePieces()", [] { Menu_PastePieces(); });
         else if (pieceMasksDlog)
             Run("Beep()", [] { Beep(); });
     }},
    // Edit: the level window's cells.
    {C::kSelectAllCells, WithLevel<[] { Run("SelectAllCells()", [] { SelectAllCells(*levelEDIT); }); }>},
    {C::kSelectEveryLayer, [](C) { Run("ToggleSelectEveryLayer()", [] { ToggleSelectEveryLayer(); }); }},
    {C::kCutCells, WithLevel<[] { Run("CutCells()", [] { CutCells(*levelEDIT); }); }>},
    {C::kCopyCells, WithLevel<[] { Run("CopyCells()", [] { CopyCells(*levelEDIT); }); }>},
    {C::kPasteCells, WithLevel<[] { Run("StartPasteCells()", [] { StartPasteCells(*levelEDIT); }); }>},
    {C::kDeleteCells, WithLevel<[] { Run("DeleteCells()", [] { DeleteCells(*levelEDIT); }); }>},
    // View
    {C::kPieceParams,
     [](C) {
         // Not wrapped in WithLevel: a preference can be changed with no level open, and its flag
         // and check mark are then ready for the next window.
         Run("TogglePieceParams()",
             [] { TogglePreference(PREFS.pieceParams, C::kPieceParams, MenuMark::kPieceParams, true); });
     }},
    {C::kRoomGrid,
     [](C) {
         Run("ToggleRoomGrid()",
             [] { TogglePreference(PREFS.roomGrid, C::kRoomGrid, MenuMark::kRoomGrid, true); });
     }},
    {C::kJumpTo, WithLevel<[] { Run("JumpToDialog()", [] { JumpToDialog(); }); }>},
    {C::kZoomIn, WorldOrLevel<[] { Run("WorldZoom(In)", [] { WorldZoom(WorldZoomStep::kIn); }); },
                              [] { Run("Menu_Zoom(In)", [] { Menu_Zoom(ZoomStep::kIn); }); }>},
    {C::kZoomOut, WorldOrLevel<[] { Run("WorldZoom(Out)", [] { WorldZoom(WorldZoomStep::kOut); }); },
                               [] { Run("Menu_Zoom(Out)", [] { Menu_Zoom(ZoomStep::kOut); }); }>},
    {C::kActualSize,
     WorldOrLevel<[] { Run("WorldZoom(ActualSize)", [] { WorldZoom(WorldZoomStep::kActualSize); }); },
                  [] { Run("Menu_Zoom(ActualSize)", [] { Menu_Zoom(ZoomStep::kActualSize); }); }>},
    {C::kGoToCell, WithLevel<[] { Run("Menu_GoToCell()", [] { Menu_GoToCell(); }); }>},
    {C::kOverview, WithLevel<[] { Run("Menu_Overview()", [] { Menu_Overview(); }); }>},
    {C::kWorld, [](C) { Run("Menu_World()", [] { Menu_World(); }); }},
    {C::kWholeLevel,
     WorldOrLevel<[] { Run("WorldZoom(WholeWorld)", [] { WorldZoom(WorldZoomStep::kWholeWorld); }); },
                  [] { Run("Menu_Zoom(WholeLevel)", [] { Menu_Zoom(ZoomStep::kWholeLevel); }); }>},
    // Level and its Tools
    {C::kNewLevel, [](C) { Run("Menu_NewLevel()", [] { Menu_NewLevel(); }); }},
    {C::kRenameLevel, WithLevel<[] { Run("Menu_RenameLevel()", [] { Menu_RenameLevel(); }); }>},
    {C::kResizeLevel, WithLevel<[] { Run("Menu_ResizeLevel()", [] { Menu_ResizeLevel(); }); }>},
    {C::kDeleteLevel, WithLevel<[] { Run("Menu_DeleteLevel()", [] { Menu_DeleteLevel(); }); }>},
    {C::kTestRun, WithLevel<[] { Run("TestRun()", [] { TestRun(); }); }>},
    {C::kPreview, WithLevel<[] { Run("Menu_Preview()", [] { Menu_Preview(); }); }>},
    {C::kBeginner, [](C c) { ChooseSkillOf(c); }},
    {C::kIntermediate, [](C c) { ChooseSkillOf(c); }},
    {C::kAdvanced, [](C c) { ChooseSkillOf(c); }},
    {C::kConfigureExits, WithLevel<[] {
         Run("SetExitsDialog()", [] {
             // The step is opened before the dialog, so what the dialog alters in the level falls
             // inside it. The level is reported as changed only if the dialog returns true.
             LevelStepScope step(levelEDIT, "Configure Exits");
             if (SetExitsDialog(levelEDIT->level, 0, levelEDIT->window)) levelEDIT->LevelChanged();
         });
     }>},
    // Piece Sets and its Tools
    {C::kNewPieceSet,
     [](C) {
         Run("NewPieceSet()", [] {
             // The lambda supplies the dialog's first argument, since NewPieceSet expects a
             // function that takes just the name. The duplicating dialog already has that form and
             // is passed directly.
             NewPieceSet("New Piece Set", [](unsigned char* name) { return NewPieceSetDialog_NQ(1, name); });
         });
     }},
    {C::kDuplicatePieceSet,
     [](C) {
         Run("DuplicatePieceSetDialog()",
             [] { NewPieceSet("Duplicate Piece Set", DuplicatePieceSetDialog); });
     }},
    {C::kRenamePieceSet, [](C) { Run("RenamePieceSetDialog()", [] { RenamePieceSetDialog(); }); }},
    {C::kDeletePieceSet, [](C) { Run("DeletePieceSetDialog()", [] { DeletePieceSetDialog(); }); }},
    {C::kResizePieceSet, WithLevel<[] { Run("Menu_ResizePieceSet()", [] { Menu_ResizePieceSet(); }); }>},
    {C::kAnimation, WithLevel<[] { Run("Menu_PieceSetAnimation()", [] { Menu_PieceSetAnimation(); }); }>},
    {C::kSelectPieces, WithLevel<[] { Run("TogglePalette()", [] { TogglePalette(); }); }>},
    {C::kConfigurePieceSets,
     WithLevel<[] { Run("Menu_ConfigurePieceSets()", [] { Menu_ConfigurePieceSets(); }); }>},
    {C::kPrevPieceSet, WithLevel<[] { StepPieceSet(-1); }>},
    {C::kNextPieceSet, WithLevel<[] { StepPieceSet(1); }>},
    {C::kHighContrast, [](C) { Run("HighContrast()", [] { HighContrast(); }); }},
    {C::kSetLayer, WithLevel<[] { Run("Menu_SetPieceLayer(-1, 1)", [] { Menu_SetPieceLayer(-1, 1); }); }>},
    {C::kSetProperty, WithLevel<[] { Run("Menu_SetPieceProp()", [] { Menu_SetPieceProp(); }); }>},
    {C::kEditMasks, WithLevel<[] { Run("Menu_EditMasks()", [] { Menu_EditMasks(); }); }>},
    {C::kEditShadows, WithLevel<[] { Run("Menu_EditShadows()", [] { Menu_EditShadows(); }); }>},
    {C::kEditAlpha, WithLevel<[] { Run("Menu_EditAlpha()", [] { Menu_EditAlpha(); }); }>},
    {C::kFilterColors, WithLevel<[] { Run("Menu_FilterColors()", [] { Menu_FilterColors(); }); }>},
    {C::kXPieces, WithLevel<[] { Run("Menu_XPieces()", [] { Menu_XPieces(); }); }>},
    {C::kImportPicture, WithLevel<[] { Run("Menu_ImportPicture()", [] { Menu_ImportPicture(); }); }>},
    {C::kCheckUsage, WithLevel<[] { Run("Menu_CheckUsage()", [] { Menu_CheckUsage(); }); }>},
    {C::kCustomStairs, WithLevel<[] { Run("Menu_CustomStairs()", [] { Menu_CustomStairs(); }); }>},
    // Layer
    {C::kShowScenery, ToggleShownLayerOf},
    {C::kShowBackground, ToggleShownLayerOf},
    {C::kShowLighting, ToggleShownLayerOf},
    {C::kShowMidground, ToggleShownLayerOf},
    {C::kShowItems, ToggleShownLayerOf},
    {C::kShowSecret, ToggleShownLayerOf},
    {C::kShowAnimation, ToggleShownLayerOf},
    {C::kShowForeground, ToggleShownLayerOf},
    {C::kShowStamps, ToggleShownLayerOf},
    {C::kShowAllLayers, WithLevel<[] { Run("SetHiddenLayers(0)", [] { levelEDIT->SetHiddenLayers(0); }); }>},
    {C::kCurrentLayerOnly, WithLevel<[] {
         // All bits but the current layer's: for layer 3 the mask is 65535 - 8 = 65527. Bits of
         // layers the level does not have are set as well.
         const UInt16 others = UInt16(~(1u << levelEDIT->layer));
         Run("SetHiddenLayers(" + std::to_string(others) + ")",
             [others] { levelEDIT->SetHiddenLayers(others); });
     }>},
    {C::kDimOtherLayers,
     WithLevel<[] { Run("ToggleDimOtherLayers()", [] { levelEDIT->ToggleDimOtherLayers(); }); }>},
    {C::kEraser, WithLevel<[] { Run("ChooseEraser()", [] { levelEDIT->ChooseEraser(); }); }>},
    {C::kPickup, WithLevel<[] { Run("PickupPieces()", [] { levelEDIT->PickupPieces(); }); }>},
    {C::kSelectCells, WithLevel<[] { Run("SelectCellsTool()", [] { SelectCellsTool(*levelEDIT); }); }>},
    {C::kFindPiece, WithLevel<[] { Run("Menu_FindPiece()", [] { Menu_FindPiece(); }); }>},
    {C::kFindNext, WithLevel<[] { Run("Menu_FindNext(1)", [] { Menu_FindNext(1); }); }>},
    {C::kFindPrevious, WithLevel<[] { Run("Menu_FindNext(-1)", [] { Menu_FindNext(-1); }); }>},
    {C::kReplacePiece, WithLevel<[] { Run("Menu_ReplacePiece()", [] { Menu_ReplacePiece(); }); }>},
    {C::kClearLayer, WithLevel<[] { Run("ClearLayer()", [] { ClearLayer(); }); }>},
    {C::kLockLayer, WithLevel<[] { Run("ToggleLockLayer()", [] { levelEDIT->ToggleLockLayer(); }); }>},
    {C::kNextLevelWindow, WithLevel<[] { Run("Menu_NextLevelWindow()", [] { Menu_NextLevelWindow(); }); }>},
    {C::kScenery, SelectLayerOf},
    {C::kBackground, SelectLayerOf},
    {C::kLighting, SelectLayerOf},
    {C::kMidground, SelectLayerOf},
    {C::kItems, SelectLayerOf},
    {C::kSecret, SelectLayerOf},
    {C::kAnimationLayer, SelectLayerOf},
    {C::kForeground, SelectLayerOf},
    {C::kStamps, SelectLayerOf},
    {C::kBoxFill, [](C) { ChooseFillMode(FillMode::kBox); }},
    {C::kFloodFill, [](C) { ChooseFillMode(FillMode::kFlood); }},
    {C::kTerrains, WithLevel<[] { Run("TerrainsWindow()", [] { TerrainsWindow(levelEDIT); }); }>},
    {C::kTerrainTool,
     [](C) {
         Run("Menu_TerrainTool()", [] {
             Menu_TerrainTool(levelEDIT);
             // terrainTOOL is read after the command, so the Arrow is pressed only when the tool
             // has been turned on. The frame is renewed in both cases, because it looks different
             // with and without the tool.
             if (terrainTOOL) ToolsWindow::PressArrow();
             ShowTerrainFrame();
         });
     }},
    {C::kNextTerrain, WithLevel<[] {
         Run("Menu_NextTerrain()", [] {
             Menu_NextTerrain(levelEDIT);
             // The frame is drawn in its terrain's colour, so the old one cannot stay once the
             // terrain has changed.
             ShowTerrainFrame();
         });
     }>},
    // Sky Map
    {C::kNewSkyMap, [](C) { Run("EditSkyMapDialog(1)", [] { EditSkyMapDialog(1); }); }},
    {C::kEditSkyMap, [](C) { Run("EditSkyMapDialog(0)", [] { EditSkyMapDialog(0); }); }},
    {C::kRenameSkyMap, [](C) { Run("RenameSkyMapDialog()", [] { RenameSkyMapDialog(); }); }},
    {C::kDeleteSkyMap, [](C) { Run("DeleteSkyMapDialog()", [] { DeleteSkyMapDialog(); }); }},
    {C::kDefaultSkyMap, [](C) { SetSkyMap(ItemOf(C::kDefaultSkyMap)); }},
    // Help and its Assistants
    {C::kManual, [](C) { Run("Menu_Manual()", [] { Menu_Manual(); }); }},
    {C::kTutorial, [](C) { Run("HelpWindow::Init(Tutorial)", [] { HelpWindow::Init("Tutorial"); }); }},
    {C::kHotKeys, [](C) { Run("HelpWindow::Init(Hot Keys)", [] { HelpWindow::Init("Hot Keys"); }); }},
    {C::kCatapult, AssistantOf},
    {C::kChopper, AssistantOf},
    {C::kDoors, AssistantOf},
    {C::kDungeons, AssistantOf},
    {C::kHenchmen, AssistantOf},
    {C::kLasers, AssistantOf},
    {C::kPlatforms, AssistantOf},
    {C::kScrolling, AssistantOf},
    {C::kSecrets, AssistantOf},
    {C::kSwitches, AssistantOf},
    // the levels-files submenu
    {C::kNewLevelsFile, [](C) { Run("Menu_NewLevelsFile()", [] { Menu_NewLevelsFile(); }); }},
    {C::kDeleteLevelsFile, [](C) { Run("Menu_DeleteLevelsFile()", [] { Menu_DeleteLevelsFile(); }); }},
};

// Each command runs one thing, and only an item of the table runs anything.
constexpr bool EachCommandOnceInTheTable()
{
    // Compares each row with the whole table while the program is built, so it costs nothing at
    // run time. It looks from the rows to the menus only: an item of a menu that has no row is not
    // caught here, and choosing it runs nothing.
    for (const CommandRun& a : kCommandRuns) {
        // An item number of 0 means that the command stands in no menu, so its row could never be
        // reached.
        if (a.command == C::kNone || ItemOf(a.command) == 0) return false;
        int seen = 0;
        // A row also meets itself in this loop, so the right count is 1; a command entered twice
        // gives 2 and fails.
        for (const CommandRun& b : kCommandRuns)
            seen += b.command == a.command;
        if (seen != 1) return false;
    }
    return true;
}
// A row that is repeated, empty or without a menu item stops the build here.
static_assert(EachCommandOnceInTheTable());

// The names a menu lists after its fixed items: what choosing one does.
void ChooseListed(SInt16 menu, SInt16 item)
{
    switch (menu) {
    case kLevelMenuID:
        Run("Menu_OpenLevel(" + std::to_string(item) + ")", [item] { Menu_OpenLevel(item); });
        break;
    case kPsetsMenuID:
        if (levelEDIT) {
            // Slots count from 0 and items from the first listed set: if firstPsetITEM were 12,
            // item 14 would be slot 2.
            const SInt8 slot = SInt8(item - firstPsetITEM);
            Run("ChoosePieceSet(" + std::to_string(slot) + ", 1) OpenPieceSetWindow()", [slot] {
                levelEDIT->ChoosePieceSet(slot, 1);
                OpenPieceSetWindow();
            });
        }
        break;
    case kSkyMapMenuID:
        SetSkyMap(item);
        break;
    case kLevelFilesMenuID: {
        // The name is copied out of the menu before the file is opened, so a change to the menu's
        // items during the opening cannot affect it.
        const std::string name = ItemText(kLevelFilesMenuID, item);
        Run("Menu_OpenLevelsFile(" + name + ")", [name] { Menu_OpenLevelsFile(name.c_str()); });
        break;
    }
    default:
        break;
    }
}

} // namespace

void CustomMenus()
{
    short menu = 0, item = 0;
    // No choice was made, so the two numbers mean nothing and no command is run.
    if (!MenuEvent(&menu, &item)) return;
    DoMenuCommand(menu, item);
}

namespace {
// Declared ahead because DoMenuCommand, outside this namespace, calls it before its body appears
// further down.
void RunMenuCommand(SInt16 menu, SInt16 item);

// An item's text as a dialog's title: "New Level…" gives "New Level". A
// name a menu lists (a level, a set) is a document's, which its own window
// bears: what choosing it does names the command instead.
std::string CommandTitle(SInt16 menu, SInt16 item)
{
    MenuRef m = GetMenuHandle(menu);
    if (!m) return "";
    // The menu must have a table entry before its fixed items are counted. Items above that count
    // are the listed names.
    if (MenuSpecOf(menu) && item > FixedItemCount(menu)) {
        switch (menu) {
        case kLevelMenuID:
            return "Open Level";
        case kPsetsMenuID:
            return "Choose Piece Set";
        case kSkyMapMenuID:
            return "Choose Sky Map";
        case kLevelFilesMenuID:
            return "Open Levels File";
        default:
            return "";
        }
    }
    Str255 text;
    GetMenuItemText(m, item, text);
    std::string t(reinterpret_cast<const char*>(text + 1), text[0]);
    // 0xC9 is the ellipsis in Mac Roman. It is removed before the conversion, while it is still a
    // single byte; in UTF-8 it would be three. Dots and spaces go too, so "Jump To... " becomes
    // "Jump To".
    while (!t.empty() && (t.back() == '\xC9' || t.back() == '.' || t.back() == ' '))
        t.pop_back();
    return MacRomanToUTF8(t);
}
} // namespace

// The way in for every menu choice, and callable with numbers alone, without a menu event.
void DoMenuCommand(SInt16 menu, SInt16 item)
{
    // Recorded before anything is checked, so choices that turn out to run nothing are in the list
    // as well.
    if (menuChoiceLOG) menuChoiceLOG->emplace_back(menu, item);
    // The dialogs the command opens without a title of their own take its name.
    NQP_SetCommandTitle(CommandTitle(menu, item).c_str());
    RunMenuCommand(menu, item);
    // The title is cleared once the command returns, so that a dialog opened later by something
    // else does not bear this command's name.
    NQP_SetCommandTitle("");
}

namespace {
void RunMenuCommand(SInt16 menu, SInt16 item)
{
    // Items count from 1, so a lower number is no choice; a menu outside the table is ignored as
    // well.
    if (item < 1 || !MenuSpecOf(menu)) return;
    // Listed names have no MenuCommand of their own, so they must be sorted out before CommandAt
    // is asked.
    if (item > FixedItemCount(menu)) {
        ChooseListed(menu, item);
        return;
    }
    const MenuCommand command = CommandAt(menu, item);
    // A plain search is enough for one choice at a time, and the first match is the only one,
    // since the table holds each command once. An item that maps to kNone matches no row and does
    // nothing.
    for (const CommandRun& c : kCommandRuns)
        if (c.command == command && command != MenuCommand::kNone) {
            c.run(command);
            return;
        }
}
} // namespace
