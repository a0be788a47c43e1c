// The piece-set grid: for each kind of piece set (built-in, custom) 96 slots,
// each a fixed base piece owned by at most one set.
#pragma once

#include "NQ_ArrayClass.h"
#include "NQ_InterfaceBuilder.h"
#include "NQ_PixMaps.h"
#include "NQ_Types.h"

struct NQPTarget;
struct NQPEvent;

struct PsetGridEntry
{
    PixMapHandle thumbnail; // filled only by the layout window
    UInt16 basePiece;       // unsigned: custom bases reach 57,820
    Str31 name;             // empty: the slot is free

    PsetGridEntry() : thumbnail(nullptr), basePiece(0) { name[0] = 0; }
};

enum {
    kPsetGridSlots = 96,
    kPsetGridColumns = 12,
    kPsetGridRows = 8,
    kPsetColumnStep = 20,   // room for 20 pieces across
    kPsetRowStep = 3840,    // 15 rows of 256
    kCustomPsetBase = 30720 // custom sets start at high byte 120
};

// The built-in ([0]) and custom ([1]) grids.
extern Array<PsetGridEntry> psetGRID[2];

// The fixed base piece of slot 0..95 of the built-in (custom 0) or custom grid.
UInt16 PsetSlotBase(UInt8 custom, SInt16 slot);

// Builds the built-in grid (custom 0) from the game's levels file, or the
// custom grid (1) from the open levels file, whose password reads its sets.
// A set that does not load owns no slot; two sets on one base raise an alert
// and the first listed keeps the slot.
void InitPieceSetsLayout(UInt8 custom);

// ---- renumbering tables ----------------------------------------------------------

// A table for renumbering pieces. Its 65,536-entry lookup (every entry 0xFFFF,
// no mapping) is made on its first use: nothing reads the tables today, and a
// hundred full ones would cost 13 MB at every grid build.
struct ConversionTable
{
    Array<unsigned short> lookup;
    UInt16 value;
    Str31 name;

    ConversionTable();
    Array<unsigned short>& Lookup();
};

// 100 tables, made anew at every grid build.
extern Array<ConversionTable> conversTABLE;

// ---- the layout window (kept, though nothing opens it) ----------------------------

// Shows a grid's 96 slots as 12 x 8 thumbnails of the sets' pictures with
// "Save" and "Cancel": 'ok  ' or 'not!'. A grid that was never built gives an
// alert and 'not!' without a window.
OSType PieceSetsLayoutWindow(UInt8 custom);
// The window's mouse events: a move names the set under the mouse in the text
// line, a click goes to HandleWindowClick_Psets.
OSStatus PieceSetsFilter(NQPTarget* target, const NQPEvent* event, void* userData);
// The base a click at a window-local point stands for (row x 3840 + column x
// 20), or 0xFFFF outside the thumbnails.
UInt16 HandleWindowClick_Psets(WindowRef window, Point where);
void PieceSetsLayoutDialogHandler(WindowRef window, UInt32 command, ControlPartCode part);
// Unfinished: moving a set to another base was never written.
void UpdatePieceSet(UInt8 custom, UInt16 newBase);
// Empty.
void CheckAllLevels();

// The window's thumbnails start at this window-local point; each is 40 x 30.
constexpr SInt16 kLayoutLeft = 16, kLayoutTop = 16, kThumbWidth = 40, kThumbHeight = 30;
