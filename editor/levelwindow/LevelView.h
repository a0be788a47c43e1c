// The level window's view: a rectangle of the level at a scale. The tools,
// the brush frame, the room grid, scrolling, Jump To and the pointer's cell
// all map between window pixels and cells through it, so that none computes
// its own.
#pragma once

#include <string>

#include "NQ_PieceNames.h"
#include "NQ_Types.h"

class Level;
class PieceSet;
class LevelEditor;

struct LevelView
{
    SInt32 x = 0, y = 0;             // the level pixel at the view's top-left, at full size
    SInt32 left = 0, top = 0;        // the view's top-left in the window
    SInt32 width = 0, height = 0;    // the view in window pixels
    SInt32 pieceW = 32, pieceH = 32; // a cell at full size
    SInt32 divisor = 1;              // the scale is 1 / divisor
    SInt32 columns = 0, rows = 0;    // the level's size in cells
    // Keyboard mode: the cell cursor stands for the pointer.
    bool keyboard = false;
    SInt32 cursorColumn = 0, cursorRow = 0;

    // A cell's size in window pixels.
    SInt32 CellW() const { return pieceW / divisor; }
    SInt32 CellH() const { return pieceH / divisor; }
    // The view's size in level pixels at full size.
    SInt32 LevelWidth() const { return width * divisor; }
    SInt32 LevelHeight() const { return height * divisor; }
    // The cell under a window pixel, outside the level too.
    void CellAt(SInt32 h, SInt32 v, SInt32* column, SInt32* row) const;
    // A cell's rectangle in window pixels.
    Rect CellRect(SInt32 column, SInt32 row) const;
    // A rectangle of level pixels at full size, in window pixels.
    Rect LevelToWindow(SInt32 top, SInt32 left, SInt32 bottom, SInt32 right) const;
    // The cells the view shows, in part or whole, cut to the level: columns
    // first..last and rows first..last; empty when last < first.
    void VisibleCells(SInt32* firstColumn, SInt32* firstRow, SInt32* lastColumn, SInt32* lastRow) const;
    // The window point of the cursor cell's centre, as the pointer's would be over it.
    Point CursorPoint() const;
    // The keyboard cursor's frame on a cell, in window pixels: around the
    // cell, so that the brush over the cell leaves it seen.
    Rect CursorFrame(SInt32 column, SInt32 row) const;
};

// Cells a zoomed-out draw takes together: a run of them that holds no piece,
// as most of a sparse layer's row does, is passed over whole.
constexpr SInt32 kCellRun = 16;
// The first cell, from `from` on by runs of kCellRun, of a run of cells[0..count)
// that holds a piece; count when none does.
SInt32 NextRunWithPieces(const UInt16* cells, SInt32 from, SInt32 count);

// Division rounding down: a pixel left of or above the level is in a cell
// before the first, never in the first.
SInt32 FloorDiv(SInt32 a, SInt32 b);

// The view of an editor's level window as it stands.
LevelView ViewOf(const LevelEditor& editor);
// The window point a tool takes its cell from: in keyboard mode the cell
// cursor's, else the pointer's.
Point ToolPoint(const LevelEditor& editor);
// A layer by its title in the Layer menu ("Items").
std::string LayerTitle(SInt32 layer);
// The rectangle of piece `index` of the set where the palette draws it in
// `portRect`: the set's picture of 32 x 32 pieces stretched over it.
Rect PaletteCell(PieceSet* set, SInt32 index, const Rect& portRect);
// The palette's cell at (column, row) of its grid of smallEditSIZE pixels,
// where its selection and outlines stand.
Rect PaletteCellRect(SInt32 column, SInt32 row);
// The text with its first letter upper-case, for a name that opens a sentence
// or stands alone.
std::string Capitalized(std::string text);
// A piece of the level in words, as it stands alone: its name, and for a name
// its set keeps, the layer it is on (`layer` < 0: none).
std::string PieceWords(Level& level, UInt16 piece, SInt8 layer);
// The layer a piece of the level lies on, as its set gives it; -1 for a
// number no set of the level holds.
SInt8 PieceLayer(Level& level, UInt16 piece);

// The view a level window of width x height pixels shows: as large as the
// window, but never larger than the level, nor smaller than the first
// view of 640 x 448 (a level is never smaller).
Rect FitView(const Level& level, SInt32 width, SInt32 height);
