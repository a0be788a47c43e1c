// The main loop's pass, the per-pass hook and its small hooks, the about box,
// the mouse wheel, redrawing the level windows and help tags.
#pragma once

#include "NQ_Types.h"

struct NQPTarget;
struct NQPEvent;

// One pass of the main loop: poll, dispatch, the GL screens, the level
// editor, the preview's keys, the palettes.
void MainLoopPass();

// The application record's per-pass hook: the quit request first, then
// clicks, updates, menus, keys, suspend and resume. Gives CustomResume's answer.
Byte CustomEvents();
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
