// The Resize Piece Set window: a grid of 13-pixel cells over the current
// piece set's picture with a thumb at the new size's bottom-right cell, and
// the command that grows or shrinks the set to that size.
#pragma once

#include <string>

#include "NQ_InterfaceBuilder.h"
#include "NQ_PixMaps.h"
#include "NQ_Types.h"

class PieceSet;

// The window's state; filled every time the window opens.
struct PsetResize
{
    Rect area;          // the grid: 20 x 15 cells of 13 pixels at (8, 8)
    Rect bounds;        // the new size: the area's top-left to the thumb's bottom-right
    Rect thumb;         // the cell at (width - 1, height - 1)
    Rect start;         // the bounds when the window opened; the set's picture is drawn there
    RGBColor gridColor; // the grid and the area's background
    UInt8 width;        // new columns, 1..20
    UInt8 height;       // new rows, 1..15
    PieceSet* set;
    WindowRef window;
    PixMapHandle portPixMap;
    ControlRef widthField;
    ControlRef heightField;
    UInt8 dragging; // a press that began on the thumb is being dragged

    void SetThumb();
    void SetBounds();
    void Draw();
    // The field's text put back into range (written back), then taken as the
    // new size: the thumb moves and the grid is drawn again.
    void UpdateWidthField();
    void UpdateHeightField();
};

extern PsetResize psetRESIZE;

enum : SInt16 {
    kResizeCell = 13,
    kResizeMaxColumns = 20,
    kResizeMaxRows = 15,
};

// Piece Sets > Resize Piece Set...
void Menu_ResizePieceSet();
// Asks before the set named `setName` (a Str31) is made smaller, as Resize
// Piece Set asks: a caution with Resize and Cancel, `lead` (when not empty)
// first saying what would go. True for Resize.
bool ConfirmReducePieceSet(const unsigned char* setName, const std::string& lead);
// The current set resized to columns x rows pieces as a confirmed Resize
// resizes it (pieces cut away taken out of the levels and the brush), the
// open levels read again and the palette sized to it; false when a write
// failed (said) or the set is not the current one's.
bool ResizeCurrentPieceSet(UInt8 columns, UInt8 rows);

// The window's handlers.
void ResizePieceSetDialogHandler(WindowRef window, UInt32 command, ControlPartCode part);
OSStatus ResizePieceSetMouseHandler(NQPTarget* target, const NQPEvent* event, void* userData);
OSStatus ResizePieceSetFocusHandler(NQPTarget* target, const NQPEvent* event, void* userData);
