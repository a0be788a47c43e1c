// Colour cursors and the cursor's visibility.
//
// A colour cursor is a picture of the bundle's "Cursors" folder, named by its
// resource number ("-129.png") or by its name ("Dropper.png"); its hot spot
// comes from "Cursors/Hot Spots.plist" ("Hot Spot H" and "Hot Spot V" under
// the same name), read once. The arrow is the absence of a colour cursor.
#pragma once

#include "NQ_Types.h"

struct NQPCursor;

enum { kMaxCursorSide = 64 };

struct CCrsr
{
    Point hotSpot;
    SInt16 width, height;
    NQPCursor* cursor;
};
typedef CCrsr* CCrsrHandle;

// Reads the hot spots; later calls do nothing. The loaders call it themselves.
void LoadCursorHotSpots();
// The cursor, or null when its picture is missing, unreadable or larger than
// kMaxCursorSide either way. A name without a hot spot takes (0, 0).
CCrsrHandle GetCCursor(SInt16 id);
CCrsrHandle GetNamedCCursor(const char* name);
void DisposeCCursor(CCrsrHandle cursor);
// Shows the cursor; null shows the arrow.
void SetCCursor(CCrsrHandle cursor);
void HideCursor();
void ShowCursor();
