// Regions of a level window: the selected rectangle of cells, and the block
// of cells that copy, cut, paste and move share. Every change goes through
// SetLevelCell inside one step, so Undo and the recovery copies follow.
#pragma once

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "NQ_Types.h"

class LevelEditor;
class PlistTag;

// A rectangle of cells, columns left..right - 1 and rows top..bottom - 1.
struct CellRect
{
    SInt32 left = 0, top = 0, right = 0, bottom = 0;
    bool Empty() const { return right <= left || bottom <= top; }
    SInt32 Width() const { return right - left; }
    SInt32 Height() const { return bottom - top; }
    bool Holds(SInt32 column, SInt32 row) const
    {
        return column >= left && column < right && row >= top && row < bottom;
    }
    // The smallest rectangle holding both.
    CellRect Joined(const CellRect& other) const
    {
        if (other.Empty()) return *this;
        if (Empty()) return other;
        return CellRect{std::min(left, other.left), std::min(top, other.top), std::max(right, other.right),
                        std::max(bottom, other.bottom)};
    }
};

// The Select tool's number in LevelEditor::tool.
constexpr UInt8 kSelectTool = 4;

// A block of cells: every selected layer's pieces, each kept by its piece
// set's name so that another level of the levels file maps it to its own
// numbers, and the parameters of its Stamps cells.
struct CellBlock
{
    SInt32 width = 0, height = 0;
    UInt16 layers = 0;             // bit n: layer n is part of the block
    std::vector<std::string> sets; // the names its pieces' sets have
    // Per layer of the block, row by row: the set (index into sets; kRaw for
    // a number kept as it is, empty cells included) and the piece in it.
    static constexpr UInt8 kRaw = 0xFF;
    std::vector<UInt8> setOf;
    std::vector<UInt16> piece;
    // The Stamps cells' parameter dictionaries: (offset row * width + column).
    struct Params
    {
        SInt32 offset;
        std::shared_ptr<PlistTag> dict;
    };
    std::vector<Params> params;

    bool Empty() const { return width <= 0 || height <= 0 || layers == 0; }
};

// Whether a select, copy and paste take every layer (the default) or only
// the current one.
extern bool selectEveryLAYER;
// What Copy Cells and Cut Cells kept last.
extern CellBlock cellCLIPBOARD;

// The layers a region command works on in this window.
UInt16 RegionLayers(const LevelEditor& editor);
// The cells of `area` (cut to the level) on `layers` as a block.
CellBlock ReadCells(LevelEditor& editor, CellRect area, UInt16 layers);
// The set named in the block that the editor's level lacks; empty when it
// has them all.
std::string MissingSet(LevelEditor& editor, const CellBlock& block);
// The block written with its top-left cell at (column, row); cells beyond
// the level are left out. The caller holds the step.
void WriteCells(LevelEditor& editor, const CellBlock& block, SInt32 column, SInt32 row);
// Empties `area` on `layers`, their parameters too, but for the cells of
// `except` (a move writes those once, with what lands there). The caller
// holds the step.
void EmptyCells(LevelEditor& editor, CellRect area, UInt16 layers, const CellRect* except = nullptr);

// The commands, each one step: false when refused (a locked layer, a set the
// level lacks, nothing selected or kept), with the reason already said.
bool DeleteCells(LevelEditor& editor);
bool CopyCells(LevelEditor& editor);
bool CutCells(LevelEditor& editor);
bool PasteCellsAt(LevelEditor& editor, SInt32 column, SInt32 row);
bool MoveCells(LevelEditor& editor, SInt32 columns, SInt32 rows);
// The Select tool made the window's.
void SelectCellsTool(LevelEditor& editor);
// Edit > Select Every Layer: the choice turned over and its check mark set.
void ToggleSelectEveryLayer();
// The whole level selected.
void SelectAllCells(LevelEditor& editor);
// Sets the selection (cut to the level) and shows it.
void SetSelection(LevelEditor& editor, CellRect area);
// The selection and a carried block dropped: true when there was one.
bool DropSelection(LevelEditor& editor);
// Paste Cells: the kept block is carried under the pointer until a click
// places it or Escape drops it.
void StartPasteCells(LevelEditor& editor);
// The selection's outline and the carried block's into the level's
// destination map, as the view shows them, with a pasted block's pieces.
void DrawSelection(LevelEditor& editor);
// The Select tool pressed by a key at the cursor, which no drag follows:
// the cursor's cell is selected, or inside the selection nothing moves.
void SelectAtCursor(LevelEditor& editor);
// The cells of `area` that lie in the level.
CellRect CutToLevel(const LevelEditor& editor, CellRect area);
// The cell under a window point, inside the level or not: a press beyond
// the level's edge is not one on its edge.
void CellAtPoint(const LevelEditor& editor, Point at, SInt32* column, SInt32* row);
// A move's offset cut so that the block stays whole inside the level: a block
// dragged past an edge stops there, and nothing it carries is lost.
void KeepInside(const LevelEditor& editor, const CellRect& block, SInt32* columns, SInt32* rows);
// Scrolls the view a cell towards an edge the window point `at` is near.
void AutoScroll(LevelEditor& editor, Point at);
// Escape pressed during a drag: its key down, or its press queued. The press
// is taken from the queue, so that it does nothing more once the drag ends
// (drop the selection, or the pieces held); other keys stay queued.
bool TakeEscape();
// Each pass while a block is carried: it follows the pointer.
void FollowCarriedBlock(LevelEditor& editor);
