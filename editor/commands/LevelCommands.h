// The level commands: new levels, reverting, the level's piece sets,
// renaming, deleting and jumping the view to an anchor. Opening and saving a
// level window are the level window's own (LevelFiles.h).
#pragma once

#include "NQ_Types.h"

typedef struct OpaqueControlRef* ControlRef;

// The New Level dialog: the name (a Str255, proposed in and typed out) and the
// size in rooms (each 1 to 50). Gives the command of the button that ended it.
OSType NewLevelDialog(unsigned char* name, SInt8* width, SInt8* height);
// The New button's check: false (after its alert, the dialog kept open) when
// the typed name cannot be used or names a level already there.
Boolean NewLevelHandler(ControlRef button);
// A typed name for a new level refused, as the New Level dialog refuses it
// (it cannot be a level's name, or a level has it already): said in an
// alert (a sheet on `sheetParent` when given), and true.
bool NewLevelNameRefused(const unsigned char* name, WindowRef sheetParent);
// The New Level command: asks for a name and a size, creates the level and opens it.
void Menu_NewLevel();
// Asks, then discards the current level's changes.
void Menu_RevertLevel();
// The current level's piece-set slots.
void Menu_ConfigurePieceSets();
void Menu_RenameLevel();
void Menu_DeleteLevel();
// Scrolls the current level to one of nine anchors: 0 top left .. 8 bottom right.
void JumpTo(SInt8 anchor);
// The Jump To sheet: the anchor chosen (0 to 8) or 'not!'.
OSType JumpToDialog();

// Test seam. Called once a typed name for a new or renamed level passed its
// checks, right before the file is written or renamed.
extern void (*levelNameCheckedHOOK)(const unsigned char* name);
