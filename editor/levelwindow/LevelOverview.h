// The overview: the whole level at a pixel a cell (a pixel a block of cells
// where a large level would not leave the screen room) in a small window of its
// own, the level window's view framed on it; a click or a drag there moves
// the view. Each level window keeps its picture, built when the overview
// first shows it and then kept current, while shown, from the cells its
// history says changed.
#pragma once

#include <vector>

#include "NQ_Types.h"

class Level;
class LevelEditor;

struct LevelOverview
{
    // A pixel a cell, row by row: the average colour of the cell's topmost
    // shown piece, the sky where none; a cell holding the found piece on a
    // shown layer in the mark colour.
    std::vector<UInt16> pixels;
    SInt32 columns = 0, rows = 0;
    // What the picture shows: the level, the hidden layers, the found piece
    // (0 for none) and the history's state it was last brought to.
    const Level* level = nullptr;
    UInt16 hidden = 0;
    UInt16 found = 0;
    size_t conflicts = 0; // the cells a merge left in conflict, marked
    UInt64 mark = 0;
    bool built = false;
    // Each piece's average colour by its number, 0xFFFF where not yet asked.
    std::vector<UInt16> colours;
};

// The picture built whole from the level.
void BuildOverview(LevelEditor& editor);
// The level at a pixel a cell as xRGB (0xFFRRGGBB, sizeX x sizeY, row after
// row): each cell its topmost piece's colour as the overview shows it, `sky`
// where no piece shows, every layer shown. The same for a level open in a
// window as for one read from its file, so that the world shows a level alike
// either way.
void PaintLevelPicture(Level* level, UInt32 sky, UInt32* pixels);
// The colour of a found piece's cells on the picture.
constexpr UInt16 kOverviewFoundColour = 0x7C1F;
// A cell a merge left in conflict: red, over the found piece's mark.
constexpr UInt16 kOverviewConflictColour = 0x7C00;
// Brings the picture up to the level: the cells the history says changed
// since the last call, the whole picture only when it cannot say (the level
// read again or resized, a layer shown or hidden, another piece found). True when a pixel may have changed.
bool UpdateOverview(LevelEditor& editor);
// The editor's share of a pass: for the current level window while the
// overview shows, its picture kept current and the overview window drawn
// when it or the view changed.
void OverviewPass(LevelEditor& editor);
// View > Overview: shows the overview window, or hides it when shown.
void Menu_Overview();
bool OverviewShown();
// Whether the overview window holds the keyboard: File > Close then closes it.
bool OverviewHoldsKeyboard();
bool IsOverviewWindow(WindowRef window);
// A press in the overview window at (h, v): the level window's view centred
// on that cell, following the mouse until the button is released.
void OverviewClick(SInt16 h, SInt16 v);
// The overview window's close box (or File > Close while it holds the
// keyboard): hidden, kept for View > Overview.
void CloseOverview();
// A level window closes: the overview goes with the last one, else shows
// the level window current after it; the cells' colours kept for its level
// (PaintKeptCellBlocks) go.
void OverviewLevelClosing(const LevelEditor& editor, bool lastWindow);
// The keys of this pass typed in the overview window, which takes the
// keyboard when it is shown or clicked: the arrows move the level window's
// view a cell of the overview at a time (Shift: a room), the frame and the
// cell cursor following; Escape or F6 gives the keyboard back to the level
// window. A key taken is used up; the others go on to the level window's keys.
void OverviewKeys();
// Paints the level as the overview shows it where a window pixel stands for
// a block of cells: pixel i across, j down (dest's top-left is 0, 0) takes
// the cells of columns columnAt[i] to columnAt[i + 1] - 1 and rows rowAt[j]
// to rowAt[j + 1] - 1 (inside the level), the average of their colours from
// the layers of `layerMask` the window shows; withSky, the sky's colour for
// a cell with no piece and the found piece's mark over a block holding it;
// without, a block with no piece is left as it is.
void PaintCellBlocks(LevelEditor& editor, UInt16 layerMask, bool withSky, const SInt32* columnAt,
                     SInt32 across, const SInt32* rowAt, SInt32 down, UInt8* dest, SInt32 destRowBytes);
// The same for every shown layer over the sky, the found piece marked. With
// no found piece, from each cell's colour kept for the level from draw to
// draw: found again only for the cells of the layers of `edited` (bit n:
// layer n) in columns firstColumn..lastColumn and rows firstRow..lastRow, the
// other cells known unchanged since the last draw (with `edited` 0xFFFF,
// every layer of those cells); for every cell of the level when those are
// all of them with `edited` 0xFFFF, or when they were kept for another level
// or other hidden layers.
void PaintKeptCellBlocks(LevelEditor& editor, UInt16 edited, SInt32 firstColumn, SInt32 firstRow,
                         SInt32 lastColumn, SInt32 lastRow, const SInt32* columnAt, SInt32 across,
                         const SInt32* rowAt, SInt32 down, UInt8* dest, SInt32 destRowBytes);
