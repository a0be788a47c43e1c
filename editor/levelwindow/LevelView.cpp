/*
 * Maps between window pixels and level cells, and puts pieces and layers into words. ViewOf copies
 * the editor's scroll place, scale and cursor into a LevelView, which later scrolling or zooming
 * does not change, so a new one is taken after either. Towards cells, a pixel is multiplied by the
 * divisor and moved by the view's origin before FloorDiv; the way back subtracts the origin first
 * and then divides.
 */
#include "LevelView.h"

#include <algorithm>

#include "Globals.h"
#include "LevelEditor.h"
#include "LevelEditorApp.h"
#include "MenuTable.h"
#include "NQ_Engine.h"
#include "NQ_Globals.h"
#include "NQ_Levels.h"
#include "NQ_MacRoman.h"
#include "NQ_PieceNames.h"
#include "NQ_PixMaps.h"
#include "NQ_Windows.h"
#include "SkyScenes.h"

// Plain division rounds towards zero, so one is taken off when a remainder is left and the signs
// differ: -1 / 32 gives -1 rather than 0, while -64 / 32 stays -2. `b` must not be zero.
SInt32 FloorDiv(SInt32 a, SInt32 b)
{
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

SInt32 NextRunWithPieces(const UInt16* cells, SInt32 from, SInt32 count)
{
    for (; from < count; from += kCellRun) {
        const SInt32 end = std::min(count, from + kCellRun);
        UInt16 any = 0;
        for (SInt32 i = from; i < end; ++i)
            any |= cells[i];
        // The run's start is returned, not the piece's cell: from 0, a piece at cell 20 gives 16.
        if (any != 0) return from;
    }
    return count;
}

namespace {

SInt16 Short(SInt32 v)
{
    // A Rect holds 16-bit edges: a far cell's edge stops at the limit instead of wrapping round to
    // the other side.
    return SInt16(std::clamp<SInt32>(v, -32768, 32767));
}

} // namespace

void LevelView::CellAt(SInt32 h, SInt32 v, SInt32* column, SInt32* row) const
{
    *column = FloorDiv((h - left) * divisor + x, pieceW);
    *row = FloorDiv((v - top) * divisor + y, pieceH);
}

Rect LevelView::CellRect(SInt32 column, SInt32 row) const
{
    // The far edges are the next cell's near ones, so neighbours meet without a gap at any scale.
    // With 32-pixel cells at 1/64 from origin 0, column 0 spans 0 to 0 and is empty, and column 1
    // spans 0 to 1.
    return LevelToWindow(row * pieceH, column * pieceW, (row + 1) * pieceH, (column + 1) * pieceW);
}

Rect LevelView::LevelToWindow(SInt32 t, SInt32 l, SInt32 b, SInt32 r) const
{
    return Rect{Short(top + FloorDiv(t - y, divisor)), Short(left + FloorDiv(l - x, divisor)),
                Short(top + FloorDiv(b - y, divisor)), Short(left + FloorDiv(r - x, divisor))};
}

void LevelView::VisibleCells(SInt32* firstColumn, SInt32* firstRow, SInt32* lastColumn, SInt32* lastRow) const
{
    CellAt(left, top, firstColumn, firstRow);
    // The last pixel inside the view is asked, as the one after it may lie in a cell not shown.
    CellAt(left + width - 1, top + height - 1, lastColumn, lastRow);
    *firstColumn = std::max<SInt32>(*firstColumn, 0);
    *firstRow = std::max<SInt32>(*firstRow, 0);
    *lastColumn = std::min<SInt32>(*lastColumn, columns - 1);
    *lastRow = std::min<SInt32>(*lastRow, rows - 1);
}

Point LevelView::CursorPoint() const
{
    const Rect r = CellRect(cursorColumn, cursorRow);
    return Point{SInt16((r.top + r.bottom) / 2), SInt16((r.left + r.right) / 2)};
}

Rect LevelView::CursorFrame(SInt32 column, SInt32 row) const
{
    Rect r = CellRect(column, row);
    InsetRect(&r, -3, -3);
    return r;
}

LevelView ViewOf(const LevelEditor& editor)
{
    LevelView view;
    Level* level = editor.level;
    // Without a level the defaults stand: no columns or rows, so VisibleCells comes out empty.
    if (!level) return view;
    SInt16 x = 0, y = 0;
    level->GetXY(&x, &y);
    view.x = x;
    view.y = y;
    view.left = level->destRect.left;
    view.top = level->destRect.top;
    view.width = level->destRect.right - level->destRect.left;
    view.height = level->destRect.bottom - level->destRect.top;
    // A size of zero leaves the default 32, since CellAt divides by it.
    if (level->pieceWidth > 0) view.pieceW = level->pieceWidth;
    if (level->pieceHeight > 0) view.pieceH = level->pieceHeight;
    view.divisor = editor.viewDivisor;
    view.columns = level->sizeX;
    view.rows = level->sizeY;
    view.keyboard = editor.keyboardMode;
    view.cursorColumn = editor.cursorColumn;
    view.cursorRow = editor.cursorRow;
    return view;
}

Point ToolPoint(const LevelEditor& editor)
{
    const LevelView view = ViewOf(editor);
    return view.keyboard ? view.CursorPoint() : WindowMouse(editor.window);
}

Rect FitView(const Level& level, SInt32 width, SInt32 height)
{
    const SInt32 levelW = SInt32(level.sizeX) * level.pieceWidth,
                 levelH = SInt32(level.sizeY) * level.pieceHeight;
    const SInt32 firstW = viewRECT.right - viewRECT.left, firstH = viewRECT.bottom - viewRECT.top;
    // The first view's width is the floor of both the window's and the level's. With a first view
    // of 640 and a level of 1280, a window of 2000 gives 1280 and one of 300 gives 640.
    const SInt32 w = std::min(std::max(width, firstW), std::max(levelW, firstW));
    const SInt32 h = std::min(std::max(height, firstH), std::max(levelH, firstH));
    return Rect{0, 0, Short(h), Short(w)};
}

std::string LayerTitle(SInt32 layer)
{
    // Only layers 0 to 8 have a menu title; any other number is spelled out.
    return layer >= 0 && layer < 9 ? MenuItemTitle(CommandAfter(MenuCommand::kScenery, int(layer)))
                                   : "layer " + std::to_string(layer);
}

std::string Capitalized(std::string text)
{
    if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = char(text[0] - 'a' + 'A');
    return text;
}

std::string PieceWords(Level& level, UInt16 piece, SInt8 layer)
{
    PieceSet* set = PieceSetOf(level, piece);
    // The numbered form carries its own layer; a set's name for a piece is
    // told with the layer it lies on.
    const bool named = set && !KeptPieceName(set, set->LocalPiece(piece)).empty();
    const std::string name = Capitalized(PieceName(level, piece));
    return layer >= 0 && named ? name + ", " + LayerTitle(layer) : name;
}

SInt8 PieceLayer(Level& level, UInt16 piece)
{
    PieceSet* set = PieceSetOf(level, piece);
    return set ? set->Layer(UInt16(set->LocalPiece(piece))) : SInt8(-1);
}

Rect PaletteCell(PieceSet* set, SInt32 i, const Rect& portRect)
{
    const Rect source = set->PieceRect(i);
    const Rect& pict = set->pictRect;
    const SInt32 srcW = set->PiecesH() * 32, srcH = set->PiecesV() * 32;
    const SInt32 dstW = portRect.right - portRect.left, dstH = portRect.bottom - portRect.top;
    // Multiplied before dividing, so that the fraction is lost only at the end: 64 of 320 source
    // pixels drawn 160 wide falls at 32. The set needs at least one column and one row.
    return Rect{SInt16(portRect.top + (source.top - pict.top) * dstH / srcH),
                SInt16(portRect.left + (source.left - pict.left) * dstW / srcW),
                SInt16(portRect.top + (source.bottom - pict.top) * dstH / srcH),
                SInt16(portRect.left + (source.right - pict.left) * dstW / srcW)};
}

Rect PaletteCellRect(SInt32 column, SInt32 row)
{
    const SInt16 cell = smallEditSIZE;
    return Rect{SInt16(row * cell), SInt16(column * cell), SInt16((row + 1) * cell),
                SInt16((column + 1) * cell)};
}
