// The level commands: opening a level into its window, new levels, saving,
// reverting, the current layer, the level's piece sets, renaming, deleting
// and jumping the view to an anchor. The menu commands themselves are
// declared in Commands.h.
#pragma once

#include "NQ_Types.h"

typedef struct OpaqueControlRef* ControlRef;

// Opens the level of that name (a Str31) of the open levels file in a new
// level window and makes it current: null when the file is missing (nothing
// said) or the level cannot be opened (after its alert). Opens a level that
// is open already once more: Menu_OpenLevel is the command that refuses that.
WindowRef OpenLevelByName(const unsigned char* name);
// The New Level dialog: the name (a Str255, proposed in and typed out) and the
// size in rooms (each 1 to 50). Gives the command of the button that ended it.
OSType NewLevelDialog(unsigned char* name, SInt8* width, SInt8* height);
// The New button's check: false (after its alert, the dialog kept open) when
// the typed name cannot be used or names a level already there.
Boolean NewLevelHandler(ControlRef button);
// A Save / Cancel / Don't Save dialog: the command of the button pressed.
OSType SaveDialog(const unsigned char* message);
// Scrolls the current level to one of nine anchors: 0 top left .. 8 bottom right.
void JumpTo(SInt8 anchor);

// The push buttons of a standard dialog: the default one at button position
// 0 giving 'ok  ', the cancel one at position 1 giving 'not!'. Gives the
// default button.
ControlRef AddDialogButtons(WindowRef dialog, const Rect& local, const char* okTitle,
                            const char* cancelTitle);

// Whether a typed level name can become a level: a file name of the levels
// file, a property-list value and key. Refuses "/", NUL, "." and "..", the
// characters property-list text cannot store, and names over 31 characters.
bool IsUsableLevelName(const unsigned char* name);

// Test seams. Called once a typed name for a new or renamed level passed its
// checks, right before the file is written or renamed.
extern void (*levelNameCheckedHOOK)(const unsigned char* name);
// Called with the result of loading a level being opened; its answer is used
// in its place.
extern SInt16 (*openLevelLoadHOOK)(SInt16 err);
