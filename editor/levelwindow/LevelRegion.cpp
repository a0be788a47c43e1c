/*
 * Cuts, copies, pastes, moves and deletes rectangles of level cells, and draws the selection and
 * the block being carried to its place. An editing command settles its layers, gives up if one is
 * locked, then inside a single LevelStepScope announces the cell count, writes the cells and has
 * them redrawn. Cells travel as a CellBlock: ReadCells turns the level's piece numbers into a set
 * name and a number within that set, and WriteCells turns them back through the receiving level's
 * own sets, so levels may number their sets differently. The clipboard and the every-layer switch
 * are shared between editors, while the selection and the carrying state belong to one editor.
 */
#include "LevelRegion.h"

#include <algorithm>
#include <string>

#include "Globals.h"
#include "LevelEditor.h"
#include "LevelView.h"
#include "LevelZoom.h"
#include "MenuTable.h"
#include "NQ_EventHandler.h"
#include "NQ_Keyboards.h"
#include "NQ_Levels.h"
#include "NQ_PLISTs.h"
#include "NQ_ProgramUtils.h"
#include "NQ_StringUtils.h"
#include "NQ_Windows.h"
#include "NQP_App.h"
#include "NQP_Events.h"
#include "PieceParams.h"

// While true, RegionLayers gives the commands all the level's layers up to nine; while false, only
// the editor's current layer.
bool selectEveryLAYER = true;
// StartPasteCells leaves an editor's carriedBlock pointing at this very object, so a copy made
// during a carry changes the carried block under that pointer.
CellBlock cellCLIPBOARD;

namespace {

constexpr UInt8 kEscape = 53;
// The pointer this near the window's edge scrolls the view during a drag.
constexpr SInt16 kAutoScrollMargin = 16;
// Bit 8 of a layer mask. Only cells of this layer have their parameters read, cleared and written
// along with the piece.
constexpr SInt8 kStampsLayer = 8;

std::shared_ptr<PlistTag> CopyDict(PlistTag* tag)
{
    // The blocks that share the copy hold it by shared_ptr; the deleter releases the children and
    // then the tag when the last of them goes.
    auto copy = std::shared_ptr<PlistTag>(new PlistTag, [](PlistTag* t) {
        t->DeleteChildren();
        delete t;
    });
    tag->CopyTo(copy.get());
    return copy;
}

// The first locked layer of `layers` refuses the command, in the words a
// stamp on it gets.
bool RefusedByLocks(LevelEditor& editor, UInt16 layers, const char* what)
{
    // With layers 0x1FF and locked layers 0x104, bits 2 and 8 remain, and the loop below stops at
    // layer 2.
    const UInt16 locked = UInt16(layers & editor.lockedLayers);
    if (!locked) return false;
    const SInt8 current = editor.layer;
    for (SInt8 l = 0; l < 9; ++l)
        if ((locked >> l) & 1) {
            // RefusedByLock is given no layer, so the locked one is made current for the call and
            // the user's own layer is put back after it.
            editor.layer = l;
            break;
        }
    editor.RefusedByLock(what);
    editor.layer = current;
    return true;
}

// The cells of `area` changed: they are drawn again. Inside the step: a
// change marked outside one ends the history.
void Changed(LevelEditor& editor, const CellRect& area)
{
    editor.DrawCells(area);
    editor.LevelChanged();
}

// The cells of `area` on `layers`: what a step that changes them all records.
size_t CellCount(const CellRect& area, UInt16 layers)
{
    // A 10 x 4 area on layers 0x005 gives 2 x 40 = 80. The area is taken as it is, so for a paste
    // hanging over the level's edge this is an upper bound.
    size_t count = 0;
    for (SInt8 l = 0; l < 9; ++l)
        count += (layers >> l) & 1;
    return area.Empty() ? 0 : count * size_t(area.Width()) * size_t(area.Height());
}

void Show(LevelEditor& editor)
{
    editor.DrawWindow(1);
}

// The block's piece at cell (c, r) of its layerIndex-th layer, as this level
// numbers it (its sets in `target`): 0 for a set the level lacks.
UInt16 BlockPiece(const CellBlock& block, const std::vector<PieceSet*>& target, size_t layerIndex, SInt32 c,
                  SInt32 r)
{
    // Pieces lie layer after layer, each row by row, and layerIndex counts only the layers the
    // block has. In a 4 x 3 block with layers 0x101, layer 8 has index 1, so its cell (1, 2) is at
    // 1 * 4 * 3 + 2 * 4 + 1 = 21.
    const size_t i =
        layerIndex * size_t(block.width) * size_t(block.height) + size_t(r) * size_t(block.width) + size_t(c);
    const UInt8 set = block.setOf[i];
    // A raw entry belongs to no set and already holds the level's own number, so it must not be
    // used as an index into `target`.
    if (set == CellBlock::kRaw) return block.piece[i];
    return target[set] ? target[set]->GlobalPiece(block.piece[i]) : 0;
}

// Gives one entry per name in block.sets, in the same order, so that a setOf value indexes it
// directly; null where the level lacks the set. Built once per block, it saves a search by name at
// every cell.
std::vector<PieceSet*> TargetSets(Level* level, const CellBlock& block)
{
    std::vector<PieceSet*> target;
    for (const std::string& name : block.sets)
        target.push_back(level->HasPieceSet(name.c_str()));
    return target;
}

// The carried block's pieces over the cells it would land on, as a stamp
// shows its pieces: the block's cells in view are put in the level for the
// while and drawn by the level's own drawing, then the level's own put back.
// Only the cells in view are touched, however large the block.
void DrawCarriedPieces(LevelEditor& editor)
{
    const CellBlock* block = editor.carriedBlock;
    Level* level = editor.level;
    if (!editor.carrying || !block || block->Empty() || editor.carried.Empty()) return;
    SInt32 firstColumn = 0, firstRow = 0, lastColumn = -1, lastRow = -1;
    ViewOf(editor).VisibleCells(&firstColumn, &firstRow, &lastColumn, &lastRow);
    const CellRect& at = editor.carried;
    // VisibleCells gives the last cells inclusively, hence the + 1. The block's own width and
    // height are a limit as well: `carried` keeps its old size if the clipboard is replaced during
    // a carry, and BlockPiece must not index past the new block.
    const CellRect shown{std::max(at.left, firstColumn), std::max(at.top, firstRow),
                         std::min({at.right, lastColumn + 1, at.left + block->width}),
                         std::min({at.bottom, lastRow + 1, at.top + block->height})};
    if (shown.Empty()) return;
    const std::vector<PieceSet*> target = TargetSets(level, *block);
    std::vector<UInt16> kept;
    kept.reserve(size_t(shown.Width()) * size_t(shown.Height()) * 9);
    // Both passes walk the cells in the same order, so kept[k++] meets the values in the order
    // they were pushed. Cells are written directly rather than through SetLevelCell, as this is a
    // loan for drawing and not an edit.
    auto swapIn = [&](bool in) {
        size_t k = 0, layerIndex = 0;
        // Block layers above the level's last are left out. They come after the others in the
        // block, so layerIndex stays right for those that are drawn.
        for (SInt8 l = 0; l < std::min<SInt32>(level->NumLayers(), 9); ++l) {
            if (!((block->layers >> l) & 1)) continue;
            for (SInt32 r = shown.top; r < shown.bottom; ++r)
                for (SInt32 c = shown.left; c < shown.right; ++c) {
                    UInt16& cell = (*level)(SInt16(c), SInt16(r), l);
                    if (in) {
                        kept.push_back(cell);
                        cell = BlockPiece(*block, target, layerIndex, c - at.left, r - at.top);
                    } else {
                        cell = kept[k++];
                    }
                }
            ++layerIndex;
        }
    };
    swapIn(true);
    if (editor.viewDivisor > 1) {
        DrawReducedCells(editor, shown.left, shown.top, shown.right - 1, shown.bottom - 1);
    } else {
        for (SInt32 r = shown.top; r < shown.bottom; ++r)
            for (SInt32 c = shown.left; c < shown.right; ++c)
                level->UpdatePiece(SInt16(c), SInt16(r), 1);
    }
    // Between the two swapIn calls the level holds borrowed pieces, so a return added there would
    // leave them in the level for good.
    swapIn(false);
    // The tile cache holds the level's own cells again.
    if (editor.viewDivisor == 1)
        for (SInt32 r = shown.top; r < shown.bottom; ++r)
            for (SInt32 c = shown.left; c < shown.right; ++c)
                level->UpdatePiece(SInt16(c), SInt16(r), 0);
}

} // namespace

// An area wholly outside comes back with crossed edges rather than zeroed: columns 12 to 15 in a
// level 10 wide give left 12 and right 10. Callers therefore ask Empty() before they use its size.
CellRect CutToLevel(const LevelEditor& editor, CellRect area)
{
    const Level* level = editor.level;
    if (!level) return CellRect{};
    area.left = std::max<SInt32>(area.left, 0);
    area.top = std::max<SInt32>(area.top, 0);
    area.right = std::min<SInt32>(area.right, level->sizeX);
    area.bottom = std::min<SInt32>(area.bottom, level->sizeY);
    return area;
}

void CellAtPoint(const LevelEditor& editor, Point at, SInt32* column, SInt32* row)
{
    ViewOf(editor).CellAt(at.h, at.v, column, row);
}

// Limits a shift so that the block stays in the level: for columns 90 to 95 (right edge exclusive)
// of a level 100 wide, the shift may run from -90 to 5, so 20 becomes 5. The inner max keeps the
// upper bound from falling below the lower one, which std::clamp requires, for a block whose left
// and top are not negative. The editor must have a level.
void KeepInside(const LevelEditor& editor, const CellRect& block, SInt32* columns, SInt32* rows)
{
    *columns =
        std::clamp<SInt32>(*columns, -block.left, std::max<SInt32>(editor.level->sizeX - block.right, 0));
    *rows = std::clamp<SInt32>(*rows, -block.top, std::max<SInt32>(editor.level->sizeY - block.bottom, 0));
}

// Moves the view by at most one cell each way per call, so the drag loop has to keep calling it
// while the pointer rests near an edge. In a window narrower than both margins together, the right
// and bottom tests come last and win.
void AutoScroll(LevelEditor& editor, Point at)
{
    const Rect& port = editor.portRect;
    const LevelView view = ViewOf(editor);
    SInt32 dx = 0, dy = 0;
    if (at.h < port.left + kAutoScrollMargin) dx = -view.pieceW;
    if (at.h >= port.right - kAutoScrollMargin) dx = view.pieceW;
    if (at.v < port.top + kAutoScrollMargin) dy = -view.pieceH;
    if (at.v >= port.bottom - kAutoScrollMargin) dy = view.pieceH;
    if (!dx && !dy) return;
    SInt16 x = 0, y = 0;
    editor.level->GetXY(&x, &y);
    SetViewOrigin(editor, x + dx, y + dy);
}

bool TakeEscape()
{
    return TakeKeyPress(kEscape) != 0;
}

// Nine layers give 0x1FF; with the switch off and layer 3 current, the mask is 0x008. A current
// layer the level does not have gives 0, for which ReadCells returns an empty block.
UInt16 RegionLayers(const LevelEditor& editor)
{
    if (!editor.level) return 0;
    const UInt16 all = UInt16((1u << std::min<SInt32>(editor.level->NumLayers(), 9)) - 1);
    return selectEveryLAYER ? all : UInt16((1u << editor.layer) & all);
}

// Changes nothing in the level. The block comes back empty when there is no level, no layer, or
// nothing of the area inside the level.
CellBlock ReadCells(LevelEditor& editor, CellRect area, UInt16 layers)
{
    CellBlock block;
    Level* level = editor.level;
    area = CutToLevel(editor, area);
    if (!level || area.Empty() || !layers) return block;
    block.width = area.Width();
    block.height = area.Height();
    block.layers = layers;
    const size_t count = CellCount(area, layers);
    block.setOf.reserve(count);
    block.piece.reserve(count);
    // Each of the level's sets' name is read and found among the block's
    // once, at its first piece, rather than at every cell.
    constexpr SInt16 kUnread = -1;
    // Indexed by the level's set slot, and holds that set's place in block.sets once known. The
    // two numberings differ, since block.sets lists sets in the order their pieces are first met.
    std::vector<SInt16> blockSet(size_t(std::max<SInt16>(level->NumPieceSets(), 0)), kUnread);
    auto setOf = [&](SInt8 slot) {
        SInt16& index = blockSet[size_t(slot)];
        if (index == kUnread) {
            Str31 name;
            level->pset[UInt32(slot)]->GetName(name);
            // The name is a Pascal string: its length is in name[0] and its text starts at name +
            // 1.
            const std::string text(reinterpret_cast<const char*>(name + 1), name[0]);
            auto found = std::find(block.sets.begin(), block.sets.end(), text);
            // Two slots whose sets have the same name end up sharing one entry.
            if (found == block.sets.end()) found = block.sets.insert(block.sets.end(), text);
            index = SInt16(found - block.sets.begin());
        }
        return UInt8(index);
    };
    for (SInt8 l = 0; l < 9; ++l) {
        if (!((layers >> l) & 1)) continue;
        for (SInt32 r = 0; r < block.height; ++r) {
            // The pointer is stepped across the row, which relies on a layer's cells in one row
            // lying side by side.
            const UInt16* row = &(*level)(SInt16(area.left), SInt16(area.top + r), l);
            for (SInt32 c = 0; c < block.width; ++c) {
                const UInt16 g = row[c];
                // An empty cell, or a piece that belongs to no usable set, is stored raw with the
                // number it has in this level; only the others can be renumbered for another
                // level.
                const SInt8 slot = g ? level->psetTable[g] : SInt8(-1);
                if (slot >= 0 && slot < level->NumPieceSets() && level->pset[UInt32(slot)]) {
                    block.setOf.push_back(setOf(slot));
                    block.piece.push_back(level->pset[UInt32(slot)]->LocalPiece(g));
                } else {
                    block.setOf.push_back(CellBlock::kRaw);
                    block.piece.push_back(g);
                }
            }
        }
    }
    // Parameters are kept by offset within the block, not by level cell: row 2, column 3 of a
    // block 10 wide is 23. The dictionary is copied, so later edits to the level's own leave the
    // block as it was.
    if ((layers >> kStampsLayer) & 1 && level->pieceParams)
        for (SInt32 r = 0; r < block.height; ++r)
            for (SInt32 c = 0; c < block.width; ++c) {
                const SInt32 cell = (area.top + r) * level->sizeX + area.left + c;
                if (UInt32(cell) >= editor.hasParams.Size() || !editor.hasParams[UInt32(cell)]) continue;
                if (PlistTag* dict = CellParamsOf(editor, cell))
                    block.params.push_back({r * block.width + c, CopyDict(dict)});
            }
    return block;
}

// Gives the first set that the block's pieces use and the level lacks, or an empty string if there
// is none. Pasting asks this first because BlockPiece gives 0 for such pieces, which would empty
// the cells they land on.
std::string MissingSet(LevelEditor& editor, const CellBlock& block)
{
    std::vector<bool> used(block.sets.size(), false);
    for (UInt8 s : block.setOf)
        if (s != CellBlock::kRaw) used[s] = true;
    for (size_t i = 0; i < block.sets.size(); ++i)
        if (used[i] && !editor.level->HasPieceSet(block.sets[i].c_str())) return block.sets[i];
    return std::string();
}

// Expects the caller to have checked the locks and opened the step. Empty cells of the block are
// written too, so they erase what lies under them, and cells that fall outside the level are
// skipped.
void WriteCells(LevelEditor& editor, const CellBlock& block, SInt32 column, SInt32 row)
{
    Level* level = editor.level;
    if (!level || block.Empty()) return;
    ParamsBatch batch;
    const std::vector<PieceSet*> target = TargetSets(level, block);
    size_t layerIndex = 0;
    for (SInt8 l = 0; l < 9; ++l) {
        if (!((block.layers >> l) & 1)) continue;
        for (SInt32 r = 0; r < block.height; ++r)
            for (SInt32 c = 0; c < block.width; ++c) {
                if (!editor.InLevel(column + c, row + r)) continue;
                const SInt32 cell = (row + r) * level->sizeX + column + c;
                const UInt16 g = BlockPiece(block, target, layerIndex, c, r);
                // The old stamp's parameters must go before the new piece is written, or they
                // would stay with a piece they were not made for.
                if (l == kStampsLayer && UInt32(cell) < editor.hasParams.Size() &&
                    editor.hasParams[UInt32(cell)])
                    ClearPlistTags(cell);
                SetLevelCell(&editor, l, cell, g);
            }
        ++layerIndex;
    }
    // Done after the cell loop, whose ClearPlistTags would otherwise wipe parameters just set.
    // Offset 23 in a block 10 wide goes to column + 3, row + 2.
    for (const CellBlock::Params& p : block.params) {
        const SInt32 c = column + p.offset % block.width, r = row + p.offset / block.width;
        if (!editor.InLevel(c, r)) continue;
        // The copy is re-keyed to its new cell, as a stamp of a picked-up cell is.
        SetPieceParams(r * level->sizeX + c, p.dict.get());
    }
}

// Cells inside `except` keep both piece and parameters; MoveCells passes the destination there.
// Like WriteCells, it leaves the locks and the step to the caller.
void EmptyCells(LevelEditor& editor, CellRect area, UInt16 layers, const CellRect* except)
{
    Level* level = editor.level;
    area = CutToLevel(editor, area);
    if (!level || area.Empty()) return;
    ParamsBatch batch;
    for (SInt8 l = 0; l < 9; ++l) {
        if (!((layers >> l) & 1)) continue;
        for (SInt32 r = area.top; r < area.bottom; ++r)
            for (SInt32 c = area.left; c < area.right; ++c) {
                if (except && except->Holds(c, r)) continue;
                const SInt32 cell = r * level->sizeX + c;
                if (l == kStampsLayer && UInt32(cell) < editor.hasParams.Size() &&
                    editor.hasParams[UInt32(cell)])
                    ClearPlistTags(cell);
                SetLevelCell(&editor, l, cell, 0);
            }
    }
}

bool DeleteCells(LevelEditor& editor)
{
    const UInt16 layers = RegionLayers(editor);
    if (!editor.level || editor.selection.Empty()) return false;
    if (RefusedByLocks(editor, layers, "Delete Cells")) return false;
    {
        LevelStepScope step(&editor, "Delete Cells");
        // Given before the first write, so that the history can make room at once instead of
        // growing cell by cell.
        editor.history.ExpectCells(CellCount(editor.selection, layers));
        EmptyCells(editor, editor.selection, layers);
        Changed(editor, editor.selection);
    }
    return true;
}

// Locks are not asked about, since nothing in the level changes. The clipboard takes whatever
// ReadCells gives, even an empty block, and the result tells whether it now holds cells.
bool CopyCells(LevelEditor& editor)
{
    if (!editor.level || editor.selection.Empty()) return false;
    cellCLIPBOARD = ReadCells(editor, editor.selection, RegionLayers(editor));
    return !cellCLIPBOARD.Empty();
}

bool CutCells(LevelEditor& editor)
{
    const UInt16 layers = RegionLayers(editor);
    if (!editor.level || editor.selection.Empty()) return false;
    if (RefusedByLocks(editor, layers, "Cut Cells")) return false;
    // Read after the lock check, so a refused cut leaves the clipboard alone, and before
    // EmptyCells, which removes what is being read.
    cellCLIPBOARD = ReadCells(editor, editor.selection, layers);
    {
        LevelStepScope step(&editor, "Cut Cells");
        editor.history.ExpectCells(CellCount(editor.selection, layers));
        EmptyCells(editor, editor.selection, layers);
        Changed(editor, editor.selection);
    }
    return true;
}

bool PasteCellsAt(LevelEditor& editor, SInt32 column, SInt32 row)
{
    const CellBlock& block = cellCLIPBOARD;
    if (!editor.level || block.Empty()) return false;
    // This check and the lock check both come before the step opens, so a refused paste changes no
    // cell and records nothing.
    const std::string missing = MissingSet(editor, block);
    if (!missing.empty()) {
        // The first text takes the place of ^0 in the alert below.
        ParamText_(PStr(missing.c_str()), PStr(""), PStr(""), PStr(""));
        AlertDialog(
            "The cells use the piece set \"^0\", which this level does not have, so nothing was pasted.",
            "Add the set with Configure Piece Sets, then paste again.", "OK");
        return false;
    }
    // The layers are those the block was copied from, not RegionLayers: WriteCells puts each layer
    // back on its own number whatever layer is current now.
    if (RefusedByLocks(editor, block.layers, "Paste Cells")) return false;
    {
        LevelStepScope step(&editor, "Paste Cells");
        editor.history.ExpectCells(CellCount(CellRect{0, 0, block.width, block.height}, block.layers));
        WriteCells(editor, block, column, row);
        // The pasted cells become the selection, less any part beyond the level's edge, so a move
        // or delete can follow directly.
        editor.selection =
            CutToLevel(editor, CellRect{column, row, column + block.width, row + block.height});
        Changed(editor, editor.selection);
    }
    return true;
}

bool MoveCells(LevelEditor& editor, SInt32 columns, SInt32 rows)
{
    const UInt16 layers = RegionLayers(editor);
    if (!editor.level || editor.selection.Empty() || (!columns && !rows)) return false;
    const CellRect from = editor.selection;
    // The shift may shrink to nothing here, as for a selection already against the edge, which is
    // why it is tested for zero again.
    KeepInside(editor, from, &columns, &rows);
    if (!columns && !rows) return false;
    if (RefusedByLocks(editor, layers, "Move Cells")) return false;
    // The whole source is read before any cell is written, so a destination overlapping it cannot
    // spoil the pieces still to be moved.
    const CellBlock block = ReadCells(editor, from, layers);
    const CellRect to{from.left + columns, from.top + rows, from.right + columns, from.bottom + rows};
    {
        LevelStepScope step(&editor, "Move Cells");
        // The cells left and the cells written, room made for all at once.
        editor.history.ExpectCells(CellCount(from, layers) + CellCount(CutToLevel(editor, to), layers));
        // Cells in the destination are spared because WriteCells fills them next. Moving columns 2
        // to 5 right by 2 empties only 2 and 3; columns 4 and 5 are simply overwritten.
        EmptyCells(editor, from, layers, &to);
        WriteCells(editor, block, to.left, to.top);
        editor.selection = CutToLevel(editor, to);
        // Redraws one rectangle around both places, as the cells left behind changed as well as
        // those written.
        Changed(editor, from.Joined(to));
    }
    return true;
}

// An area wholly outside the level leaves nothing selected. No step is opened, so selecting is not
// recorded in the history.
void SetSelection(LevelEditor& editor, CellRect area)
{
    editor.selection = CutToLevel(editor, area);
    Show(editor);
}

void SelectCellsTool(LevelEditor& editor)
{
    editor.DrawFrame(0);
    editor.tool = editor.paletteTool = kSelectTool;
    editor.showBrush = 0;
}

void ToggleSelectEveryLayer()
{
    selectEveryLAYER = !selectEveryLAYER;
    SetMarkItems(kEditMenuID, MenuMark::kSelectEveryLayer, selectEveryLAYER ? 0 : -1);
}

void SelectAllCells(LevelEditor& editor)
{
    if (!editor.level) return;
    SetSelection(editor, CellRect{0, 0, editor.level->sizeX, editor.level->sizeY});
}

// Ends a carry as well as the selection, and returns false without drawing when there was neither.
// The clipboard keeps its cells, so the paste can be started again.
bool DropSelection(LevelEditor& editor)
{
    if (editor.selection.Empty() && !editor.carrying) return false;
    editor.selection = CellRect{};
    editor.carrying = false;
    editor.carried = CellRect{};
    editor.carriedBlock = nullptr;
    Show(editor);
    return true;
}

void StartPasteCells(LevelEditor& editor)
{
    if (!editor.level || cellCLIPBOARD.Empty()) return;
    editor.carrying = true;
    // Emptied so that FollowCarriedBlock cannot take the block as already in place from an earlier
    // carry, and so places and draws it at once.
    editor.carried = CellRect{};
    editor.carriedBlock = &cellCLIPBOARD;
    editor.tool = editor.paletteTool = kSelectTool;
    FollowCarriedBlock(editor);
}

// Puts the block's top-left cell under the pointer. To be called as the pointer moves; the window
// is redrawn only when the pointer has reached another cell.
void FollowCarriedBlock(LevelEditor& editor)
{
    if (!editor.carrying || !editor.level || !editor.window) return;
    SInt32 column = 0, row = 0;
    CellAtPoint(editor, ToolPoint(editor), &column, &row);
    const CellRect at{column, row, column + cellCLIPBOARD.width, row + cellCLIPBOARD.height};
    if (at.left == editor.carried.left && at.top == editor.carried.top && !editor.carried.Empty()) return;
    editor.carried = at;
    Show(editor);
}

void DrawSelection(LevelEditor& editor)
{
    Level* level = editor.level;
    if (!level || !level->destPmap) return;
    const LevelView view = ViewOf(editor);
    auto frame = [&](const CellRect& area, const RGBColor& colour) {
        if (area.Empty()) return;
        Rect r = view.LevelToWindow(area.top * view.pieceH, area.left * view.pieceW,
                                    area.bottom * view.pieceH, area.right * view.pieceW);
        RGBForeColor(&colour);
        PenSize(2, 2);
        FrameRect(&r);
        PenNormal();
    };
    // Drawn before the frames, so that the carried pieces do not cover them.
    DrawCarriedPieces(editor);
    PushPort();
    // The frames go into the level's own drawing surface, and PushPort and PopPort give the caller
    // its port back.
    SetPort_(level->destPmap, nullptr);
    frame(editor.selection, RGBColor{65535, 65535, 0});
    if (editor.carrying) frame(editor.carried, RGBColor{0, 65535, 65535});
    // Remembers one rectangle holding everything framed in this draw, the carried block included.
    editor.outlined = editor.carrying ? editor.selection.Joined(editor.carried) : editor.selection;
    // The foreground colour belongs to the port and would tint later copies into it, so it goes
    // back to black while destPmap is still the current port.
    const RGBColor black{0, 0, 0};
    RGBForeColor(&black);
    PopPort();
}

// A selection that already holds the cursor's cell is kept whole; otherwise that single cell
// replaces it.
void SelectAtCursor(LevelEditor& editor)
{
    if (!editor.level || editor.selection.Holds(editor.cursorColumn, editor.cursorRow)) return;
    SetSelection(editor, CellRect{editor.cursorColumn, editor.cursorRow, editor.cursorColumn + 1,
                                  editor.cursorRow + 1});
}
