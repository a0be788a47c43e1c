// The main loop's pass, the per-pass hook and its small hooks, the about box,
// the mouse wheel, redrawing the level windows and help tags.
#pragma once

#include "NQ_Types.h"

#include <string>

struct NQPTarget;
struct NQPEvent;

// One pass of the main loop: poll, dispatch, the GL screens, the level
// editor, the preview's keys, the palettes.
void MainLoopPass();
// Whether a pass that finds nothing lets the program sleep until input comes
// or its next work on the clock is due, in place of the next tick: the
// program's own loop does; passes run by another loop keep to the tick.
void LetPassesSleep(bool sleep);
// Draws each GL palette whose frame changed since it last drew (the pass's
// last step).
void DrawPalettes();

// The application record's per-pass hook: the quit request first, then
// clicks, updates, menus, keys, suspend and resume, then the files that the
// pass's listings left out. Gives CustomResume's answer.
Byte CustomEvents();
// Files left out of folder listings because their names have no Mac Roman
// form: noted as the listings meet them (the engine's unlistedNameHOOK), told
// in one alert per pass, the pass of the command that listed them.
void NoteUnlistedName(const std::string& folder, const char* diskName);
// A file left out of a listing for another reason (a name the editor cannot
// open it by), told in the same alert with its reason ("its name is ...").
void NoteUnlistedName(const std::string& folder, const char* diskName, const std::string& reason);
void TellUnlistedNames();
void CustomClick();
void CustomUpdate();
void CustomKeys();
void CustomSuspend();
Byte CustomResume();
// Draws a window; `rect` is not used: the palette window its pieces, a level
// window its build map over the level view.
void UpdateWindow(WindowRef window, Rect* rect);
// The zoom box: the window moves to (7, 43) and back, keeping its size.
void ZoomWindow(WindowRef window);
// Does nothing; a zoomed window is only moved.
Rect* SetLayoutWindow(Rect* rect);

// ---- layout-window utilities: nothing in the editor calls them ----
void ZoomLayoutWindow();
// A standard dialog named `name`: the prompt, `count` (1 to 8) labelled text
// fields holding `values` (IDs 'fld1' up), the default button `okTitle` and
// Cancel. With `minimum` and `maximum` the fields take numbers in those
// ranges. The fields' texts go back into `values`; the command of the button
// pressed is given back.
OSType FieldsDialog(const char* name, const unsigned char* prompt, const char* okTitle,
                    const char* const* labels, Str255* values, int count, const SInt32* minimum,
                    const SInt32* maximum);
// Asks for a number from 0 to 32767, starting at *number; after OK the
// number typed is in *number. The command of the button pressed.
OSType DigitDialog(SInt32* number);
// "Alignment Point:" with a horizontal and a vertical field; after OK the
// point typed is in *point.
OSType AlignPointDialog(Point* point);
// The window's content top-left in global coordinates.
Point GetWindowPosition(WindowRef window);
// ActivateWindow (LevelEditorApp.h), the application's name for it.
void SelectApplWindow(WindowRef window);
// The time and the first brush entry of the last click in the palette window.
extern UInt32 lastClick, lastPiece;

void ClosePreviewWindow();
// Every level window redraws itself in full.
void UpdateLevelWindows();
// The about box, also the start-up splash: it stays up until the mouse
// button is pressed, or, while splashTimer is set, for at most 120 ticks.
void AboutDialog();
// The wheel changes the current level editor's piece set: away from the user
// to a lower slot. -1 when no level editor is current.
OSStatus ScrollWheelHandler(NQPTarget* target, const NQPEvent* event, void* userData);

// ---- help tags -------------------------------------------------------------------------

enum : SInt32 { kMacHelpVersion = 3 };
enum : SInt16 { kHMOutsideRightBottomAligned = 12 };
constexpr OSType kHMPascalStrContent = FourCC("pstr");
constexpr OSType kHMNoContent = FourCC("none");

struct HMHelpContent
{
    OSType contentType;
    Str255 tagString;
};

struct HMHelpContentRec
{
    SInt32 version;
    Rect absHotRect;
    SInt16 tagSide;
    HMHelpContent content[2];
};

HMHelpContentRec* SetupHelpTag(HMHelpContentRec* record);
void SetHelpTagString(HMHelpContentRec* record, const unsigned char* text);
