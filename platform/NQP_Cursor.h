// The mouse cursor over the program's windows: the arrow, cursors made from
// pictures, hidden and shown. One cursor is current for the whole program.
#pragma once

#include <cstdint>

struct NQPCursor;

// A cursor from `width` x `height` pixels (32-bit ARGB, row after row) with
// its hot spot, which is kept inside the picture. Null for an empty picture.
NQPCursor* NQP_NewCursor(const uint32_t* argb, int width, int height, int hotH, int hotV);
// Disposing of the current cursor shows the arrow.
void NQP_DisposeCursor(NQPCursor* cursor);
void NQP_CursorHotSpot(const NQPCursor* cursor, int* hotH, int* hotV);
// Makes the cursor current; null is the arrow.
void NQP_SetCursor(NQPCursor* cursor);
NQPCursor* NQP_CurrentCursor();
// Hiding is a state, not a count: one show undoes any number of hides.
void NQP_HideCursor();
void NQP_ShowCursor();
bool NQP_CursorHidden();
