// Dialogs of the level editor's earlier design, each replaced by a live
// successor, and the folder count made for them. Nothing in the editor
// reaches them.
#pragma once

#include <dirent.h>

#include <vector>

#include "NQ_ArrayClass.h"
#include "NQ_FileClass.h"
#include "NQ_InterfaceBuilder.h"
#include "NQ_PlatformTypes.h"
#include "NQ_Types.h"

enum { kOldPsetRows = 10 };

// The state of the old piece-set dialog while it runs.
struct PsetVars
{
    // One flag per item of the sets menu: the set is chosen in some row.
    Array<UInt8> psetUsed;
    // Items that can be chosen at all (not separators, not disabled names).
    std::vector<UInt8> selectable;
    ControlRef check[kOldPsetRows];
    ControlRef popup[kOldPsetRows];
    ControlRef swap[kOldPsetRows];
    MenuRef menu[kOldPsetRows];
    SInt16 chosen[kOldPsetRows]; // each row's menu item, 0 for none
    SInt8 count;                 // rows holding a set: the first `count`
    SInt8 swapRow;               // the row of a first "swap" click, -1 for none

    PsetVars();
};

// Built, with the handler's procedure pointer, when the LevelEditor file's
// statics are.
extern PsetVars psetVars;

// The old dialog's control-hit handler; userData is the PsetVars.
OSStatus PieceSetsDialogHandler(NQPTarget* target, const NQPEvent* event, void* userData);
extern const EventHandlerProcPtr pieceSetsDialogHandlerUPP;

// The old "New Piece Set" dialog for sets kept as picture resources. There
// are none here, so it only says that no picture is free.
OSType NewPieceSetDialog();
// The old "New Level" dialog: the level's name ("untitled"), its piece and
// screen sizes, its size in screens (across, down), a pop-up of 1 to 10
// layers, extra bytes and the level's size. Makes no level; gives the
// command of the button pressed.
OSType NewLevelDialog2(short screensH, short screensV, char layers, long extraBytes);
// The number of items of the folder whose name extension (after the last
// ".") is "plist"; -1 when the folder is not there or cannot be listed to
// its end.
SInt16 CountPieceSets(FSRef* folder);

// The folder reader CountPieceSets uses; tests put a failing one in its place.
typedef struct dirent* (*ReadDirProc)(DIR* dir);
extern ReadDirProc countReadDirPROC;
