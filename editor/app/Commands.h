// The command dispatch: every menu choice to its command.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "NQ_PlatformTypes.h"
#include "NQ_Types.h"

// The per-pass hook's menu step: runs the command of this pass's menu choice.
void CustomMenus();
// Runs the command of one (menu id, item number) pair; pairs without a
// command do nothing.
void DoMenuCommand(SInt16 menu, SInt16 item);

#include "NQ_Types.h"

class Level;

// Saves the current level: 'ok  ' saved, 'not!' failed or cancelled, 'dont'
// the user chose Don't Save (offered only with offerDont). With ask the
// palette window closes and the question comes first, as a sheet.
OSType Menu_SaveLevel(bool offerDont, bool ask);
// Opens the level named by an item of the Level menu in a new level window.
void Menu_OpenLevel(SInt16 item);

#include <string>
#include <vector>

// Shows a layer as current: its Layer-menu check, the editor's layer, the
// palette redrawn and, when asked, the palette selection cleared.
void Menu_SelectLayer(SInt8 layer, bool clearChosen);
// Gives the selected pieces a layer (-1: chosen from the Layer pop-up at the
// mouse) and moves their placements in every level of the open levels file;
// with confirm the user is asked first. True when it ran to the end.
bool Menu_SetPieceLayer(SInt8 layer, UInt8 confirm);
// The shadows and alpha editors of the selected pieces.
void Menu_EditShadows();
void Menu_EditAlpha();

// Asks for a name and creates, lists and opens a new levels file; true when
// a file was created.
bool Menu_NewLevelsFile();
// The New Level dialog.
void Menu_NewLevel();
// Opens the levels file of that name (without extension); true when it is open.
bool Menu_OpenLevelsFile(const char* name);

// When set, the dispatch records each command as "Name(arguments)" in this
// list and runs none of them (tests of the routing).
extern std::vector<std::string>* menuCommandLOG;
// When set, every (menu id, item number) pair the dispatch is given.
extern std::vector<std::pair<SInt16, SInt16>>* menuChoiceLOG;
// The launch of a test run; tests put a recorder in its place.
extern OSErr (*testRunPROC)(const unsigned char* levelsFileName, const unsigned char* levelName);

// The masks dialog while it is open, else null.
extern WindowRef pieceMasksDlog;

// Commands of the menus that other parts of the editor carry out.
void Menu_RevertLevel();
void Menu_FileOptions();
void Menu_FilePassword();
void Menu_PastePieces();
// The Jump To sheet: the anchor chosen (0 to 8) or 'not!'.
OSType JumpToDialog();
void Menu_RenameLevel();
void Menu_DeleteLevel();
void Menu_ResizeLevel();
void Menu_ConfigurePieceSets();
// The preview of the current level.
void Menu_Preview();
// The New Piece Set dialog: 'ok  ' with the set's name in nameOut (a Str31),
// 'not!' when cancelled, 0 when no slot was free.
OSType NewPieceSetDialog_NQ(UInt8 custom, unsigned char* nameOut);
void RenamePieceSetDialog();
void DeletePieceSetDialog();
void Menu_ResizePieceSet();
void Menu_PieceSetAnimation();
// The Property pop-up at the mouse: the chosen draw property to the selected pieces.
void Menu_SetPieceProp();
void Menu_EditMasks();
void Menu_FilterColors();
// Wipes the selected pieces out of their set and every level.
void Menu_XPieces();
// Shows, piece by piece, the first level found to place each selected piece.
void Menu_CheckUsage();
// Turns an 8 x 3 palette selection into the custom stair pieces.
void Menu_CustomStairs();

// ---- levels files ----
// Names are Mac Roman, without the extension ".tnhlevels".

// Closes every level window, then the open levels file: false (the file left
// open) when the user cancelled a window's save prompt.
bool CloseLevelsFile();
// Asks which levels file to delete and moves it to the Trash; true when deleted.
bool Menu_DeleteLevelsFile();
// Offers the changed open levels for saving, then asks which levels file to
// delete: its name, or "" for none.
std::string DeleteLevelsFileDialog();
// The choose-a-levels-file dialog titled prompt + " Levels File", with a
// pop-up of the levels files: true on the prompt's button, with the name
// stored. With leaveOpen the dialog window stays in levelsFileDLOG.
bool ChooseLevelsFileDialog(const unsigned char* prompt, std::string* name, bool leaveOpen);
typedef struct OpaqueControlRef* ControlRef;
// The 280 x 92 chooser dialog titled verb + kind (" Levels File", " Sky
// Map"...), recorded under `name`, with its verb button (the default, 'ok  ')
// and Cancel ('not!'), moved 4 pixels left; null when it cannot be made.
WindowRef NewChooserDialog(const unsigned char* verb, const char* kind, const char* name);
// A pop-up of `menu` with its title (72 pixels wide) before it, across a
// dialog of content `local` at the top of its text area; the pop-up control
// takes the control ID (signature, id).
ControlRef NewTitledPopup(WindowRef dialog, const Rect& local, const unsigned char* title, MenuRef menu,
                          OSType signature, SInt32 id);
// Appends the levels files of the levels folder to the menu, sorted (an empty
// name as the disabled item "(unnamed pict)"); gives their number.
SInt16 BuildLevelsFilePopup(MenuRef menu);
// The control ID of the choose-a-levels-file dialog's pop-up.
constexpr OSType kLevelsFilePopupSignature = FourCC("LvlF");
constexpr SInt32 kLevelsFilePopupControlID = 1;
// The choose-a-levels-file dialog's window while it is up, else null.
extern WindowRef levelsFileDLOG;
// Called by Menu_NewLevelsFile after the name was checked and before its
// folder is made (tests use it to stand for another program).
extern void (*newLevelsFileHOOK)();
