// Level windows: one window per open level with its record, the current
// level editor, the piece-set palette window, and the walks over every open
// level window.
#pragma once

#include <string>

#include "LevelEditor.h"
#include "NQ_Levels.h"
#include "NQ_Types.h"
#include "TNHLevelExtra.h"
#include "FrontEditor.h"

struct NQPTarget;
struct NQPEvent;

struct WindowData
{
};

// A level window's record; the window's reference constant points to it.
struct L_WindowData : WindowData
{
    LevelEditor windEditor;
    Level windLevel;
    LevelExtra windExtra;
    PixMapHandle buildPmap; // the level as the window shows it, "windData->buildPmap"
    PixMapHandle scenePmap; // the level's sky, shared with the windows showing the same (SkyScenes.h)

    L_WindowData();
    ~L_WindowData();
};

// Releases what a level window's record holds: its level with the sky maps
// made for it, and its pixel maps. The record itself and the window stay.
void ReleaseLevelWindowData(L_WindowData* data);

// Makes `editor` (or none) current. The brush's frame is drawn only by the
// current editor's pass: the one left takes its frame away first.
void SetCurrentLevelEditor(LevelEditor* editor);

// A level window is of this kind; its reference constant is its record.
// Other windows keep other things there (the sky-map editor's drag record).
constexpr SInt32 kLevelWindowKind = SInt32(FourCC("lvlw"));
// Gives a window its level record (null: none, and no longer a level window).
void SetLevelWindowRecord(WindowRef window, L_WindowData* data);
// The record of a level window; null for any other window or none.
L_WindowData* LevelWindowRecord(WindowRef window);
Boolean IsLevelWindow(WindowRef window);
UInt16 CountLevelWindows();
// Installs LevelWindowHandler for the window's activation, draw-content and
// close-box events: 0, or the installation's error.
OSStatus InstallLevelWindowHandler(WindowRef window);
OSStatus LevelWindowHandler(NQPTarget* target, const NQPEvent* event, void* userData);
// Makes a level window current; nothing for any other window.
void SelectLevelWindow(WindowRef window);
// Brings a window forward and makes it the active window and the engine's
// current window (activeWIND); a level window becomes the current level window.
void ActivateWindow(WindowRef window);
// When no level window is left, makes no level editor current.
void SelectTopLevelWindow();
// Makes the preview window current, as a click in it does: the palette
// window closes, the level menus go off and no level editor is current.
void MakePreviewCurrent();
// Closes a level window: 1 when closed, 0 when the user cancelled or the window is null.
UInt8 CloseLevelWindow(WindowRef window);
// Remembers the names of the open level windows in the preferences, front first.
void SaveRecentWindows();
// Reopens the remembered levels.
void RestoreRecentWindows();
// The piece-set palette window of the current level's current piece set, its
// content's top left at `at` when given (where it stood before it was put away).
void OpenPieceSetWindow(const NQPRect* at = nullptr);
void ClosePieceSetWindow();
// The piece-set palette moves beside a newly opened level's view, unless the
// designer placed it.
void PlacePaletteBeside(WindowRef level);
// Forgets where the designer placed the palette, as a new session starts.
void ForgetPalettePlace();
// What a piece of the palette is called (UTF-8): its name as it stands alone
// (PieceName), or with keptOnly only the name its set keeps for it. Empty
// outside the set.
std::string PaletteCellName(PieceSet* set, SInt32 index, bool keptOnly = false);
// Tells screen readers the palette window's pieces, each by its name.
void PublishPaletteParts(PieceSet* set);
// Saves every changed open level: true when every level asked about was
// saved (also when none needed it).
UInt8 SaveOpenLevels(UInt8 ask);
// SaveOpenLevels with asking, before `command` ("Rename Piece Set"), which
// needs every open level saved: when one is not, says the command was not
// done and is false.
bool OpenLevelsSavedFor(const char* command);
// Refreshes every open level after its files changed: a level using the sky
// map `skyMapName` (when not empty) goes back to the default sky and is
// saved; with revert each is read again from its file.
void UpdateOpenLevels(UInt8 revert, const char* skyMapName);
// The application's handler of window activations: a window that is not a
// level window coming to the front as the preview makes the preview current.
OSStatus WindowActivatedHandler(NQPTarget* target, const NQPEvent* event, void* userData);
// Installs WindowActivatedHandler on the application (once).
void InstallWindowActivatedHandler();
