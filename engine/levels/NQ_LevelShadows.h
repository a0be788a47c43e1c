// A level's shadow table: what its view's shadow pieces (draw properties 3
// and 4) darken the pixels under them by. Shared by the level window and a
// level's exported picture.
#pragma once

#include "NQ_ColorTables.h"
#include "NQ_PlatformTypes.h"
#include "NQ_Types.h"

enum { kShadowColours = 31, kColourTableEntries = 32768 };

// Makes the shadow table through `table`: every colour maps to itself, except
// the shadow colours of `colours` (entries 0 to 30), each drawn into `pixmap`
// (16-bit) at column i of row 0 and read back as a 1-5-5-5 value c, whose
// entry becomes 0x8000 | (i + 1); a later colour on the same value wins.
// With no colour table only the identity is made. Out of memory leaves
// *table as it was.
void BuildShadowTable(UInt16** table, PixMapHandle pixmap, CTabHandle colours);
