#include "LevelZoom.h"

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "LevelEditor.h"
#include "LevelEditorApp.h"
#include "LevelOverview.h"
#include "LevelView.h"
#include "NQ_EventHandler.h"
#include "NQ_Globals.h"
#include "NQ_GraphicUtils.h"
#include "NQ_Levels.h"
#include "NQ_ReducedPictures.h"
#include "NQ_SkyDraw.h"
#include "NQ_PixMaps.h"
#include "NQ_SpriteKernels.h"
#include "NQ_Sprites.h"
#include "NQ_StringUtils.h"
#include "NQ_InterfaceBuilder.h"
#include "NQ_MacRoman.h"
#include "NQ_Windows.h"
#include "NQP_Dialog.h"
#include "NQP_Events.h"
#include "NQP_Menus.h"
#include "NQP_Window.h"

namespace {

// A piece's reduced picture as a draw at a scale found it: from its top-left
// pixel (null for a piece that draws nothing), and whether it covers a cell.
struct PiecePicture
{
    const UInt16* at = nullptr;
    SInt32 width = 0;
    bool known = false, opaque = false;
};

// At a pixel a cell, a piece's pixel: kShows marks one, kUnknown a piece not
// looked up yet.
constexpr UInt32 kUnknown = 0xFFFFFFFF, kShows = 0x10000;

// A piece's picture over a cell, as a draw finds it: some pixel shows
// (kDraws), every pixel does (kCovers, with kDraws), or not looked up yet.
constexpr UInt8 kDraws = 1, kCovers = 2, kNotLooked = 0x80;

// At a pixel a cell, a draw of this many cells or fewer leaves the layers'
// pictures (LayerPictures) aside.
constexpr SInt64 kFewCells = 16;

// Where the making of the layers' pictures stands: a draw at a pixel a cell
// drew rows from the cells as they are (kShowing), so the pictures are made
// from the pass after, once the view is shown (kMaking), until every row of
// the front window's view is made.
enum class Making { kNone, kShowing, kMaking };
Making making = Making::kNone;

// The layers' pictures go once no window has shown their level at a pixel a
// cell for this long (five seconds): a designer back there soon finds them.
constexpr UInt32 kLetGoTicks = 5 * 60;
UInt32 keptShownAt = 0;

// What a pass spends at most making the layers' pictures: input that comes
// meanwhile waits no longer.
constexpr auto kMakingTime = std::chrono::microseconds(3000);

// The lookups of one draw by piece number. They are kept from draw to draw,
// so that a draw neither makes nor clears a table of every piece number: the
// entries a draw filled are cleared after it.
struct PieceTables
{
    std::vector<PiecePicture> pictures = std::vector<PiecePicture>(size_t(1) << 16);
    std::vector<UInt32> pixels = std::vector<UInt32>(size_t(1) << 16, kUnknown);
    // What a piece's picture is over a cell: kDraws, kCovers, kNotLooked.
    std::vector<UInt8> looks = std::vector<UInt8>(size_t(1) << 16, kNotLooked);
    std::vector<UInt16> filled;
};

PieceTables& Tables()
{
    static PieceTables tables;
    return tables;
}

struct TablesCleared
{
    PieceTables& tables;
    explicit TablesCleared(PieceTables& t) : tables(t) {}
    ~TablesCleared()
    {
        for (UInt16 piece : tables.filled) {
            tables.pictures[piece] = PiecePicture{};
            tables.pixels[piece] = kUnknown;
            tables.looks[piece] = kNotLooked;
        }
        tables.pixels[0] = kUnknown;
        tables.filled.clear();
    }
    TablesCleared(const TablesCleared&) = delete;
    TablesCleared& operator=(const TablesCleared&) = delete;
};

// A draw's lookups of the pieces' reduced pictures at its scale, each found
// at the piece's first use and cleared when the lookups end.
class PieceLookups
{
  public:
    PieceLookups(Level& level, SInt32 divisor, bool evenCells, SInt32 cellW, SInt32 cellH)
        : tables(Tables()), cleared(tables), level(level), divisor(divisor), evenCells(evenCells),
          cellW(cellW), cellH(cellH)
    {
    }
    // A piece's reduced picture from its top-left pixel: null for a piece
    // that draws nothing.
    const PiecePicture& Picture(UInt16 piece)
    {
        PiecePicture& p = tables.pictures[piece];
        if (p.known) return p;
        p.known = true;
        tables.filled.push_back(piece);
        Find(piece, p);
        tables.looks[piece] = UInt8((p.at ? kDraws : 0) | (p.at && p.opaque ? kCovers : 0));
        return p;
    }
    // At a pixel a cell, a piece's pixel with kShows (0 for none), kept in
    // the tables for the rest of the draw.
    UInt32 Pixel(UInt16 piece)
    {
        const PiecePicture& p = Picture(piece);
        return tables.pixels[piece] = p.opaque ? kShows | *p.at : 0;
    }

    PieceTables& tables;

  private:
    [[gnu::noinline]] void Find(UInt16 piece, PiecePicture& p) const
    {
        if (piece == 0 || level.propTable[piece] == 0) return;
        const SInt8 slot = level.psetTable[piece];
        if (slot < 0 || slot >= level.NumPieceSets()) return;
        PieceSet* set = level.pset[UInt32(slot)];
        SInt32 width = 0;
        const UInt16* picture = ReducedPicture(set, divisor, &width);
        if (!picture) return;
        const Rect source = set->PieceRect(set->LocalPiece(piece));
        const Rect pict = GetPixBounds(set->pmap);
        const SInt32 sx = (source.left - pict.left) / divisor, sy = (source.top - pict.top) / divisor;
        p.at = picture + sy * width + sx;
        p.width = width;
        p.opaque = evenCells;
        for (SInt32 y = 0; y < cellH && p.opaque; ++y)
            for (SInt32 x = 0; x < cellW && p.opaque; ++x)
                p.opaque = p.at[y * width + x] != kKeyColor16;
    }

    const TablesCleared cleared;
    Level& level;
    const SInt32 divisor;
    const bool evenCells;
    const SInt32 cellW, cellH;
};

// What a cell's pixel at a pixel a cell depends on besides its piece: the
// level's piece tables, its sets and their reduced pictures.
UInt64 PiecesSignature(Level& level)
{
    UInt64 h = 1469598103934665603ull;
    auto mix = [&h](UInt64 v) { h = (h ^ v) * 1099511628211ull; };
    for (UInt32 i = 0; i < level.propTable.Size(); ++i)
        mix(UInt64(UInt8(level.propTable[i])) | UInt64(UInt8(level.psetTable[i])) << 8);
    for (SInt16 i = 0; i < level.NumPieceSets(); ++i) {
        PieceSet* set = level.pset[UInt32(i)];
        SInt32 width = 0;
        mix(reinterpret_cast<UInt64>(set));
        mix(reinterpret_cast<UInt64>(set ? set->pmap : nullptr));
        mix(reinterpret_cast<UInt64>(ReducedPicture(set, kCellPixelDivisor, &width)));
    }
    mix(ReducedPicturesGeneration());
    return h;
}

// At a pixel a cell, the cells of a row's layer are compared this many at a
// time: most rows have no change.
constexpr SInt32 kChunk = 16;

// The cells `from`..`to` (half-open) of a row's layer where it changed since
// its pixels were found (`was`): from its first chunk that differs to its
// last; empty (to == from) for none.
void ChangedSpan(const UInt16* cells, const UInt16* was, SInt32 count, SInt32* from, SInt32* to)
{
    SInt32 first = 0;
    while (first < count &&
           std::memcmp(cells + first, was + first, size_t(std::min(kChunk, count - first)) * 2) == 0)
        first += kChunk;
    SInt32 last = count;
    while (last > first) {
        const SInt32 at = (last - 1) / kChunk * kChunk;
        if (std::memcmp(cells + at, was + at, size_t(last - at) * 2) != 0) break;
        last = at;
    }
    *from = std::min(first, count);
    *to = std::max(*from, last);
}

// The loops over a row's cells below are made twice: where the processor
// has AVX2, the one that goes sixteen cells at a time is taken.

// The pixels of `count` cells as `pixelOf` holds them; false when a piece
// is not looked up yet (its pixel is then wrong). No call and no branch on
// the cells: a whole row changed goes at the speed of its table's reads.
[[gnu::noinline, gnu::target_clones("avx2", "default")]] bool PixelsOfKnown(const UInt16* __restrict cells,
                                                                            UInt16* __restrict pixels,
                                                                            SInt32 count,
                                                                            const UInt32* __restrict pixelOf)
{
    UInt32 unknown = 0;
    for (SInt32 k = 0; k < count; ++k) {
        const UInt32 found = pixelOf[cells[k]];
        unknown |= UInt32(found == kUnknown);
        pixels[k] = (found & kShows) ? UInt16(found) : kKeyColor16;
    }
    return unknown == 0;
}

// The pixels of `count` cells of a layer found again from its cells, in
// `pixelOf` (an entry kUnknown by `lookUp`); `was` takes the cells.
template <typename LookUp>
void TakeCells(const UInt16* cells, UInt16* was, UInt16* pixels, SInt32 count, const UInt32* pixelOf,
               LookUp lookUp)
{
    std::memcpy(was, cells, size_t(count) * sizeof(UInt16));
    if (PixelsOfKnown(cells, pixels, count, pixelOf)) return;
    for (SInt32 k = 0; k < count; ++k)
        if (pixelOf[cells[k]] == kUnknown) lookUp(cells[k]);
    PixelsOfKnown(cells, pixels, count, pixelOf);
}

// A row of laid pixels into the window's map, the sky's row (black without
// a sky) wherever no layer shows. No branch on the pixels, so that it goes
// eight at a time: which of them the sky fills is as random as the level's
// empty cells.
[[gnu::noinline, gnu::target_clones("avx2", "default")]] void
LaidWithSky(const UInt16* __restrict laid, const UInt16* __restrict sky, UInt16* __restrict out, SInt32 count)
{
    if (!sky) {
        for (SInt32 i = 0; i < count; ++i) {
            const UInt16 p = laid[i];
            out[i] = UInt16(p & -UInt16(p != kKeyColor16));
        }
        return;
    }
    for (SInt32 i = 0; i < count; ++i) {
        const UInt16 p = laid[i];
        const UInt16 shows = UInt16(-UInt16(p != kKeyColor16));
        out[i] = UInt16((p & shows) | (sky[i] & ~shows));
    }
}

// A layer's new pixels over `count` cells laid with the layers (`shown`
// and `top` as the layers left them before): where a layer above it shows,
// nothing changes; where its pixel shows, the pixel is shown; where it
// showed and shows nothing now, the cell is marked in `redo`, to be laid
// again from the layers under it. No branch on the cells, so that it goes
// eight cells at a time. The number marked.
[[gnu::noinline, gnu::target_clones("avx2", "default")]] SInt32
LayChanged(const UInt16* __restrict pixels, UInt16 layer, UInt16* __restrict shown, UInt16* __restrict top,
           UInt8* __restrict redo, SInt32 count)
{
    static_assert(LayerPictures::kNoLayer == 0xFFFF, "no layer comes after 0xFFFF, before layer 0");
    SInt32 marked = 0;
    for (SInt32 i = 0; i < count; ++i) {
        const UInt16 p = pixels[i], t = top[i];
        // A layer above shows: no layer (0xFFFF) wraps to 0 and is not one.
        const UInt16 above = UInt16(-UInt16(UInt16(t + 1) > UInt16(layer + 1)));
        const UInt16 shows = UInt16(-UInt16(p != kKeyColor16));
        const UInt16 lays = UInt16(shows & ~above);
        shown[i] = UInt16((p & lays) | (shown[i] & ~lays));
        top[i] = UInt16((layer & lays) | (t & ~lays));
        const UInt8 again = UInt8(~shows & UInt16(-UInt16(t == layer)) & 1);
        redo[i] = again;
        marked += again;
    }
    return marked;
}

// What the layers' rows `planes` (lowest first, of the layers `layerOf`)
// leave over `count` cells: each cell's topmost pixel that is not the key
// colour, and its layer.
// One layer's row laid over `count` cells: where its pixel is not the key
// colour, the pixel and the layer. A loop of its own, without branches, so
// that it goes eight cells at a time.
[[gnu::noinline, gnu::target_clones("avx2", "default")]] void LayOver(const UInt16* __restrict pixels,
                                                                      UInt16 layer, UInt16* __restrict shown,
                                                                      UInt16* __restrict top, SInt32 count)
{
    for (SInt32 i = 0; i < count; ++i) {
        const UInt16 p = pixels[i];
        const UInt16 shows = UInt16(-UInt16(p != kKeyColor16));
        shown[i] = UInt16((p & shows) | (shown[i] & ~shows));
        top[i] = UInt16((layer & shows) | (top[i] & ~shows));
    }
}

void LayRow(const std::vector<const UInt16*>& planes, const std::vector<UInt16>& layerOf, UInt16* shown,
            UInt16* top, SInt32 count)
{
    std::fill(shown, shown + count, kKeyColor16);
    std::fill(top, top + count, LayerPictures::kNoLayer);
    for (size_t l = 0; l < planes.size(); ++l)
        LayOver(planes[l], layerOf[l], shown, top, count);
}

// Where `top` is `layer`, a mark in `redo` (left as it is elsewhere). The
// number marked.
[[gnu::noinline, gnu::target_clones("avx2", "default")]] SInt32
MarkShownBy(const UInt16* __restrict top, UInt16 layer, UInt8* __restrict redo, SInt32 count)
{
    SInt32 marked = 0;
    for (SInt32 i = 0; i < count; ++i) {
        const UInt8 mark = UInt8(top[i] == layer);
        redo[i] = UInt8(redo[i] | mark);
        marked += mark;
    }
    return marked;
}

// The cells marked in `redo` take the pixel and layer of `laidShown` and `laidTop`.
[[gnu::noinline, gnu::target_clones("avx2", "default")]] void
TakeMarked(const UInt16* __restrict laidShown, const UInt16* __restrict laidTop, const UInt8* __restrict redo,
           UInt16* __restrict shown, UInt16* __restrict top, SInt32 count)
{
    for (SInt32 i = 0; i < count; ++i) {
        const UInt16 m = UInt16(-UInt16(redo[i]));
        shown[i] = UInt16((laidShown[i] & m) | (shown[i] & ~m));
        top[i] = UInt16((laidTop[i] & m) | (top[i] & ~m));
    }
}

// The cells marked in `redo`, where no layer from `under` up shows, laid
// again from the layers' rows `planes` (lowest first, of the layers
// `layerOf`) under it; `scratch` holds what those leave meanwhile.
void LayMarked(const std::vector<const UInt16*>& planes, const std::vector<UInt16>& layerOf, UInt16 under,
               UInt16* shown, UInt16* top, const UInt8* redo, SInt32 count, std::vector<UInt16>& scratch)
{
    scratch.resize(2 * size_t(count));
    UInt16* laidShown = scratch.data();
    UInt16* laidTop = laidShown + count;
    std::fill(laidShown, laidShown + count, kKeyColor16);
    std::fill(laidTop, laidTop + count, LayerPictures::kNoLayer);
    for (size_t l = 0; l < planes.size() && layerOf[l] < under; ++l)
        LayOver(planes[l], layerOf[l], laidShown, laidTop, count);
    TakeMarked(laidShown, laidTop, redo, shown, top, count);
}

// The layers' pictures when they are kept for the level as it is now (its
// size, layers and pieces); null when not.
LayerPictures* KeptFor(Level& level)
{
    LayerPictures& kept = KeptLayerPictures();
    return kept.level == &level && kept.width == level.sizeX && kept.height == level.sizeY &&
                   kept.layers == level.NumLayers() && kept.pieces == PiecesSignature(level)
               ? &kept
               : nullptr;
}

// The layers' pictures begun afresh for the level, no row made.
LayerPictures& KeepFor(Level& level)
{
    LayerPictures& kept = KeptLayerPictures();
    kept = LayerPictures{};
    kept.level = &level;
    kept.width = level.sizeX;
    kept.height = level.sizeY;
    kept.layers = level.NumLayers();
    kept.pieces = PiecesSignature(level);
    const size_t cellsOfLayer = size_t(level.sizeX) * size_t(level.sizeY);
    kept.cells.resize(cellsOfLayer * size_t(kept.layers));
    kept.pixels.assign(kept.cells.size(), kKeyColor16);
    kept.shown.assign(cellsOfLayer, kKeyColor16);
    kept.top.assign(cellsOfLayer, LayerPictures::kNoLayer);
    kept.made.assign(size_t(kept.height), 0);
    kept.leftOut.assign(size_t(kept.height), 0);
    return kept;
}

// The layers of the kept pictures that have cells, lowest first, in
// `withCells`; the layers left out of what they lay: those of `leftOut` and
// those without cells.
UInt16 LayersWithCells(const LayerPictures& kept, Level& level, UInt16 leftOut,
                       std::vector<SInt16>* withCells)
{
    withCells->clear();
    const SInt32 cellsOfLayer = level.sizeX * level.sizeY;
    for (SInt16 layer = 0; layer < kept.layers; ++layer)
        if (SInt32(level.piece[UInt32(layer)].Size()) >= cellsOfLayer)
            withCells->push_back(layer);
        else
            leftOut = UInt16(leftOut | 1u << layer);
    return leftOut;
}

// A row of the layers' pictures made from the level's cells: each layer's
// pixels, and what the layers not in `leftOut` leave laid over one another.
void MakeRow(LayerPictures& kept, Level& level, SInt32 row, const std::vector<SInt16>& withCells,
             UInt16 leftOut, PieceLookups& lookups, std::vector<const UInt16*>& planes,
             std::vector<UInt16>& layerOf)
{
    const size_t cellsOfLayer = size_t(kept.width) * size_t(kept.height);
    const size_t rowAt = size_t(row) * size_t(kept.width);
    planes.clear();
    layerOf.clear();
    for (const SInt16 layer : withCells) {
        const size_t plane = size_t(layer) * cellsOfLayer + rowAt;
        TakeCells(&level.piece[UInt32(layer)][UInt32(rowAt)], kept.cells.data() + plane,
                  kept.pixels.data() + plane, kept.width, lookups.tables.pixels.data(),
                  [&lookups](UInt16 piece) { return lookups.Pixel(piece); });
        if ((leftOut >> layer) & 1) continue;
        planes.push_back(kept.pixels.data() + plane);
        layerOf.push_back(UInt16(layer));
    }
    LayRow(planes, layerOf, kept.shown.data() + rowAt, kept.top.data() + rowAt, kept.width);
    kept.made[size_t(row)] = 1;
    kept.leftOut[size_t(row)] = leftOut;
}

// One layer's row of `count` cells looked at, from the topmost layer down,
// for what hiding or showing layers changes: where a changed layer's piece
// draws and no piece of a layer that stays covers the cell above it, a mark
// in `changes`; where a staying layer's piece covers the cell, a mark in
// `covered`. A piece not looked up yet (`looks`) reads as neither: true when
// the row holds one, to be looked at again once it is. No branch on the
// cells.
[[gnu::noinline, gnu::target_clones("avx2", "default")]] bool LookRow(const UInt16* __restrict cells,
                                                                      const UInt8* __restrict looks,
                                                                      bool changed, UInt8* __restrict changes,
                                                                      UInt8* __restrict covered, size_t count)
{
    UInt8 unknown = 0;
    if (changed)
        for (size_t k = 0; k < count; ++k) {
            const UInt8 look = looks[cells[k]];
            unknown |= look;
            changes[k] = UInt8(changes[k] | (look & kDraws & ~covered[k]));
        }
    else
        for (size_t k = 0; k < count; ++k) {
            const UInt8 look = looks[cells[k]];
            unknown |= look;
            covered[k] = UInt8(covered[k] | ((look & kCovers) >> 1));
        }
    return (unknown & kNotLooked) != 0;
}

Rect Intersect(const Rect& a, const Rect& b)
{
    return Rect{std::max(a.top, b.top), std::max(a.left, b.left), std::min(a.bottom, b.bottom),
                std::min(a.right, b.right)};
}

// A layer's piece of a cell at the view's scale into `area` (the cell's
// part the map shows), its key colour left out.
void DrawReducedPiece(Level& level, UInt8* dest, SInt32 destRow, SInt32 divisor, const Rect& cell,
                      const Rect& area, SInt32 column, SInt32 row, SInt16 layer)
{
    const UInt16 piece = level(SInt16(column), SInt16(row), layer);
    if (piece == 0 || level.propTable[piece] == 0) return;
    const SInt8 slot = level.psetTable[piece];
    if (slot < 0 || slot >= level.NumPieceSets()) return;
    PieceSet* set = level.pset[UInt32(slot)];
    SInt32 width = 0;
    const UInt16* picture = ReducedPicture(set, divisor, &width);
    if (!picture) return;
    const Rect source = set->PieceRect(set->LocalPiece(piece));
    const Rect pict = GetPixBounds(set->pmap);
    const SInt32 sx = (source.left - pict.left) / divisor, sy = (source.top - pict.top) / divisor;
    for (SInt32 v = area.top; v < area.bottom; ++v) {
        UInt16* out = reinterpret_cast<UInt16*>(dest + v * destRow);
        const UInt16* in = picture + size_t(sy + v - cell.top) * size_t(width) + size_t(sx - cell.left);
        for (SInt32 h = area.left; h < area.right; ++h)
            if (in[h] != kKeyColor16) out[h] = in[h];
    }
}

// The cells that window pixels from..to stand for below a pixel a cell, the
// view's edge at window pixel `edge` and level pixel `origin`: a cell belongs
// to the pixel its left (top) edge falls in; entry i is the first cell of
// pixel from + i, each cut to the level.
std::vector<SInt32> CellStarts(SInt32 from, SInt32 to, SInt32 edge, SInt32 origin, SInt32 divisor,
                               SInt32 piece, SInt32 cells)
{
    std::vector<SInt32> starts;
    for (SInt32 p = from; p <= to; ++p)
        starts.push_back(std::clamp<SInt32>(-FloorDiv(-((p - edge) * divisor + origin), piece), 0, cells));
    return starts;
}

// Below a pixel a cell, the pixels that show cells first..last: each the
// colour of its square of cells as the overview shows them; with Dim Other
// Layers, veiled, the current layer's blocks over them at full strength.
// Cells of layers outside `edited` are known unchanged since the last draw.
void DrawCellBlocks(LevelEditor& editor, const LevelView& view, SInt32 firstColumn, SInt32 firstRow,
                    SInt32 lastColumn, SInt32 lastRow, UInt8* dest, SInt32 destRow, const Rect& clip,
                    UInt16 edited)
{
    const SInt32 d = view.divisor;
    const Rect span{
        SInt16(std::max<SInt32>(clip.top, view.top + FloorDiv(firstRow * view.pieceH - view.y, d))),
        SInt16(std::max<SInt32>(clip.left, view.left + FloorDiv(firstColumn * view.pieceW - view.x, d))),
        SInt16(std::min<SInt32>(clip.bottom,
                                view.top + FloorDiv((lastRow + 1) * view.pieceH - 1 - view.y, d) + 1)),
        SInt16(std::min<SInt32>(clip.right,
                                view.left + FloorDiv((lastColumn + 1) * view.pieceW - 1 - view.x, d) + 1))};
    if (span.right <= span.left || span.bottom <= span.top) return;
    const std::vector<SInt32> columnAt =
        CellStarts(span.left, span.right, view.left, view.x, d, view.pieceW, view.columns);
    const std::vector<SInt32> rowAt =
        CellStarts(span.top, span.bottom, view.top, view.y, d, view.pieceH, view.rows);
    UInt8* at = dest + span.top * destRow + span.left * SInt32(sizeof(UInt16));
    const SInt32 across = span.right - span.left, down = span.bottom - span.top;
    PaintKeptCellBlocks(editor, edited, firstColumn, firstRow, lastColumn, lastRow, columnAt.data(), across,
                        rowAt.data(), down, at, destRow);
    if (editor.LayersLeftOut() == editor.hiddenLayers) return;
    DimRect(*editor.level, span);
    PaintCellBlocks(editor, UInt16(1u << editor.layer), false, columnAt.data(), across, rowAt.data(), down,
                    at, destRow);
}

// Whether the editor's view is drawn a pixel a cell from the layers'
// pictures.
bool DrawsAPixelACell(const LevelEditor& editor)
{
    Level* level = editor.level;
    if (!level || !level->destPmap || GetPixDepth(level->destPmap) != 16 || !editor.window) return false;
    const LevelView view = ViewOf(editor);
    return view.divisor > 1 && view.divisor <= kCellPixelDivisor && view.pieceW == view.divisor &&
           view.pieceH == view.divisor;
}

} // namespace

void VeilRect(PixMapHandle dest, Rect r, Rect clip, RGBAColor16* veil)
{
    CopySpriteRGB(dest, dest, nullptr, &r, &r, &clip, kModeSkipKey, -1, nullptr, veil, 0, 0, 0, nullptr,
                  nullptr, nullptr);
}

void DimRect(Level& level, Rect r)
{
    if (!level.destPmap) return;
    // Each channel halfway to white: the other layers stay readable, pale.
    VeilRect(level.destPmap, r, level.destRect, QuickRGBA16(48, 48, 48, 32));
}

void DrawReducedCells(LevelEditor& editor, SInt32 firstColumn, SInt32 firstRow, SInt32 lastColumn,
                      SInt32 lastRow, UInt16 changedLayers, UInt16 edited, Rect* changed)
{
    Level* level = editor.level;
    if (!level || !level->destPmap || GetPixDepth(level->destPmap) != 16) return;
    const LevelView view = ViewOf(editor);
    const SInt32 divisor = view.divisor;
    UInt8* dest = reinterpret_cast<UInt8*>(GetPixBaseAddr(level->destPmap));
    const SInt32 destRow = GetPixRowBytes(level->destPmap) & 0x7FFF;
    const Rect clip = Intersect(level->destRect, GetPixBounds(level->destPmap));
    if (divisor > kCellPixelDivisor) {
        if (dest)
            DrawCellBlocks(editor, view, std::max<SInt32>(firstColumn, 0), std::max<SInt32>(firstRow, 0),
                           std::min<SInt32>(lastColumn, level->sizeX - 1),
                           std::min<SInt32>(lastRow, level->sizeY - 1), dest, destRow, clip, edited);
        return;
    }
    // The sky behind, taken every divisor-th pixel of the sky picture and repeated.
    const UInt8* sky = level->backPmap && GetPixDepth(level->backPmap) == 16
                           ? reinterpret_cast<const UInt8*>(GetPixBaseAddr(level->backPmap))
                           : nullptr;
    SInt32 skyW = 0, skyH = 0;
    SkyRepeatSize(*level, &skyW, &skyH);
    const SInt32 skyRow = sky ? GetPixRowBytes(level->backPmap) & 0x7FFF : 0;
    if (!dest || skyW <= 0 || skyH <= 0) sky = nullptr;

    firstColumn = std::max<SInt32>(firstColumn, 0);
    firstRow = std::max<SInt32>(firstRow, 0);
    lastColumn = std::min<SInt32>(lastColumn, level->sizeX - 1);
    lastRow = std::min<SInt32>(lastRow, level->sizeY - 1);
    if (!dest || firstColumn > lastColumn || firstRow > lastRow) return;
    const UInt16 leftOut = editor.LayersLeftOut();
    const Rect first = view.CellRect(firstColumn, firstRow), last = view.CellRect(lastColumn, lastRow);
    const Rect span = Intersect(Rect{first.top, first.left, last.bottom, last.right}, clip);
    if (span.right <= span.left || span.bottom <= span.top) return;

    // The sky's pixel for each column and its row for each row of the span,
    // worked out once rather than at every pixel.
    std::vector<SInt32> skyColumn(size_t(span.right - span.left), 0);
    std::vector<const UInt16*> skyLine(size_t(span.bottom - span.top), nullptr);
    if (sky) {
        for (SInt32 h = span.left; h < span.right; ++h)
            skyColumn[size_t(h - span.left)] = ReducedSkyPlace(h - clip.left, divisor, skyW);
        for (SInt32 v = span.top; v < span.bottom; ++v)
            skyLine[size_t(v - span.top)] =
                reinterpret_cast<const UInt16*>(sky + ReducedSkyPlace(v - clip.top, divisor, skyH) * skyRow);
    }

    // Every cell the same size in the window: a piece whose reduced picture
    // has no key colour over a cell hides the layers under it there.
    const bool evenCells = view.pieceW % divisor == 0 && view.pieceH % divisor == 0;
    const SInt32 cellW = view.CellW(), cellH = view.CellH();

    // Each piece's reduced picture from its top-left pixel, found at the
    // piece's first use here: null for a piece that draws nothing.
    PieceLookups lookups(*level, divisor, evenCells, cellW, cellH);
    PieceTables& tables = lookups.tables;
    auto pictureOf = [&lookups](UInt16 piece) -> const PiecePicture& { return lookups.Picture(piece); };

    // The shown layers, topmost first.
    std::vector<const UInt16*> layers;
    for (SInt16 layer = SInt16(level->NumLayers() - 1); layer >= 0; --layer)
        if (!((leftOut >> layer) & 1) && level->piece[UInt32(layer)].Size() > 0)
            layers.push_back(&level->piece[UInt32(layer)][0]);

    // The cells' edges in the window, by column and by row.
    std::vector<Rect> columnEdges, rowEdges;
    for (SInt32 column = firstColumn; column <= lastColumn; ++column)
        columnEdges.push_back(view.CellRect(column, firstRow));
    for (SInt32 row = firstRow; row <= lastRow; ++row)
        rowEdges.push_back(view.CellRect(firstColumn, row));

    // Each pixel shows the topmost layer's piece that is not the key colour
    // there, the sky where none is: what drawing the layers in their order
    // over the sky leaves.
    if (evenCells && cellW == 1 && cellH == 1) {
        // A cell a pixel, and the cells of a row side by side. Each piece's
        // pixel is looked up once a draw, in a table small enough to stay in
        // the cache (kShows marks a pixel).
        std::vector<UInt32>& pixelOf = tables.pixels;
        pixelOf[0] = 0;
        auto pixelOfPiece = [&lookups](UInt16 piece) { return lookups.Pixel(piece); };
        // The columns whose pixel the map shows.
        SInt32 from = firstColumn, to = lastColumn;
        while (from <= to && columnEdges[size_t(from - firstColumn)].left < clip.left)
            ++from;
        while (to >= from && columnEdges[size_t(to - firstColumn)].left >= clip.right)
            --to;
        const SInt32 left = from <= to ? columnEdges[size_t(from - firstColumn)].left : 0,
                     count = to - from + 1;
        // A few cells (a stamped one) are drawn as they are: checking the
        // layers' pictures would cost more. Their rows are made again.
        const bool few = SInt64(count) * (lastRow - firstRow + 1) <= kFewCells;
        // Rows whose layers' pictures are made (KeepLayerPicturesPass makes
        // them once the view is shown) lay only the cells changed since;
        // the others are drawn from the cells as they are.
        LayerPictures* kept = few || from > to ? nullptr : KeptFor(*level);
        std::vector<SInt16> withCells;
        const UInt16 leftOutHere = kept ? LayersWithCells(*kept, *level, leftOut, &withCells) : leftOut;
        const size_t width = size_t(level->sizeX), cellsOfLayer = width * size_t(level->sizeY);
        // The cells of a row to be laid again and room for what they are
        // laid from (LayMarked), the rows of the laid layers, each edited
        // layer's changed span, and a row's pixels before.
        std::vector<UInt8> redo(kept ? width : 0, 0);
        std::vector<UInt16> scratch, before;
        std::vector<const UInt16*> planes;
        std::vector<UInt16> layerOf;
        std::vector<std::pair<SInt32, SInt32>> spans(withCells.size());
        // The sky's rows across the columns drawn, each made once a draw:
        // the sky repeats every few rows of the view.
        std::vector<SInt32> skyRowAt(sky ? size_t(skyH) : 0, -1);
        std::vector<UInt16> skyRows;
        auto skyRowOf = [&](SInt32 v, const UInt16* in, const SInt32* skyAt) {
            SInt32& at = skyRowAt[size_t(ReducedSkyPlace(v - clip.top, divisor, skyH))];
            if (at < 0) {
                at = SInt32(skyRows.size());
                skyRows.resize(skyRows.size() + size_t(count));
                for (SInt32 i = 0; i < count; ++i)
                    skyRows[size_t(at) + size_t(i)] = in[skyAt[i]];
            }
            return skyRows.data() + at;
        };
        Rect drawn{0, 0, 0, 0};
        auto drawnAlso = [&drawn](SInt32 v, SInt32 h, SInt32 end) {
            const Rect part{SInt16(v), SInt16(h), SInt16(v + 1), SInt16(end)};
            drawn = EmptyRect(&drawn)
                        ? part
                        : Rect{std::min(drawn.top, part.top), std::min(drawn.left, part.left),
                               std::max(drawn.bottom, part.bottom), std::max(drawn.right, part.right)};
        };
        for (SInt32 row = firstRow; row <= lastRow && from <= to; ++row) {
            const SInt32 v = rowEdges[size_t(row - firstRow)].top;
            if (v < clip.top || v >= clip.bottom) continue;
            UInt16* out = reinterpret_cast<UInt16*>(dest + v * destRow) + left;
            const UInt16* in = skyLine[size_t(v - span.top)];
            const SInt32* skyAt = skyColumn.data() + (left - span.left);
            if (!kept || !kept->made[size_t(row)]) {
                // Each cell the topmost shown layer's pixel, the sky's where none shows.
                const size_t at = size_t(row) * width + size_t(from);
                for (SInt32 i = 0; i < count; ++i) {
                    UInt32 found = 0;
                    for (const UInt16* layer : layers) {
                        const UInt16 piece = layer[at + size_t(i)];
                        found = pixelOf[piece] == kUnknown ? pixelOfPiece(piece) : pixelOf[piece];
                        if (found & kShows) break;
                    }
                    out[i] = (found & kShows) ? UInt16(found) : in ? in[skyAt[i]] : 0;
                }
                LayerPictures& held = KeptLayerPictures();
                if (few && held.level == level && size_t(row) < held.made.size()) held.made[size_t(row)] = 0;
                drawnAlso(v, left, left + count);
                making = Making::kShowing;
                continue;
            }
            const size_t rowAt = size_t(row) * width;
            auto plane = [&](SInt16 layer) { return size_t(layer) * cellsOfLayer + rowAt; };
            UInt16* shown = kept->shown.data() + rowAt;
            UInt16* top = kept->top.data() + rowAt;
            // From `first`, the rows of the layers not in `out`.
            auto laidPlanes = [&](UInt16 out, size_t first) {
                planes.clear();
                layerOf.clear();
                for (const SInt16 layer : withCells)
                    if (!((out >> layer) & 1)) {
                        planes.push_back(kept->pixels.data() + plane(layer) + first);
                        layerOf.push_back(UInt16(layer));
                    }
            };
            // The cells changed since the row's pixels were found, layer by
            // layer, and the span of the row where what shows may change.
            const UInt16 laidOut = kept->leftOut[size_t(row)];
            SInt32 low = count, high = 0;
            for (size_t n = 0; n < withCells.size(); ++n) {
                const SInt16 layer = withCells[n];
                spans[n] = {0, 0};
                if (!((edited >> layer) & 1)) continue;
                ChangedSpan(&level->piece[UInt32(layer)][UInt32(rowAt + size_t(from))],
                            kept->cells.data() + plane(layer) + from, count, &spans[n].first,
                            &spans[n].second);
                if (spans[n].first < spans[n].second && !((laidOut >> layer) & 1))
                    low = std::min(low, spans[n].first), high = std::max(high, spans[n].second);
            }
            if (laidOut != leftOutHere) low = 0, high = count;
            if (changed && low < high) before.assign(shown + from + low, shown + from + high);
            // Their pixels, and what the layers leave where a change may show.
            for (size_t n = 0; n < withCells.size(); ++n) {
                const auto [lo, hi] = spans[n];
                if (lo == hi) continue;
                const SInt16 layer = withCells[n];
                UInt16* pixels = kept->pixels.data() + plane(layer) + from;
                TakeCells(&level->piece[UInt32(layer)][UInt32(rowAt + size_t(from + lo))],
                          kept->cells.data() + plane(layer) + from + lo, pixels + lo, hi - lo, pixelOf.data(),
                          pixelOfPiece);
                if ((laidOut >> layer) & 1) continue;
                const size_t at = size_t(from + lo);
                const SInt32 n2 = hi - lo;
                if (LayChanged(pixels + lo, UInt16(layer), shown + at, top + at, redo.data(), n2) > 0) {
                    laidPlanes(laidOut, at);
                    LayMarked(planes, layerOf, UInt16(layer), shown + at, top + at, redo.data(), n2, scratch);
                }
            }
            // Layers hidden or shown since: the cells whose shown layer
            // went, then each layer come back where it shows over the one
            // shown.
            if (laidOut != leftOutHere) {
                const UInt16 gone = UInt16(leftOutHere & ~laidOut), back = UInt16(laidOut & ~leftOutHere);
                // The cells where a layer gone showed: no layer above it
                // shows there, so those under the highest gone are laid
                // again.
                if (gone) {
                    std::fill(redo.begin(), redo.end(), 0);
                    SInt32 went = 0;
                    UInt16 under = 0;
                    for (const SInt16 layer : withCells)
                        if ((gone >> layer) & 1) {
                            went += MarkShownBy(top, UInt16(layer), redo.data(), SInt32(width));
                            under = UInt16(layer + 1);
                        }
                    if (went > 0) {
                        laidPlanes(leftOutHere, 0);
                        LayMarked(planes, layerOf, under, shown, top, redo.data(), SInt32(width), scratch);
                    }
                }
                // A layer come back shows where no layer above it does
                // (none was laid at its own cells: none is marked).
                for (const SInt16 layer : withCells)
                    if ((back >> layer) & 1)
                        LayChanged(kept->pixels.data() + plane(layer), UInt16(layer), shown, top, redo.data(),
                                   SInt32(width));
                kept->leftOut[size_t(row)] = leftOutHere;
            }
            // With `changed`, only the pixels from the first that changed
            // to the last; else the whole row.
            SInt32 first = 0, last = count - 1;
            if (changed) {
                first = low, last = high - 1;
                while (first <= last && shown[from + first] == before[size_t(first - low)])
                    ++first;
                while (last >= first && shown[from + last] == before[size_t(last - low)])
                    --last;
                if (first > last) continue;
            }
            // The row: the sky wherever no layer shows.
            const UInt16* skyRow = in ? skyRowOf(v, in, skyAt) : nullptr;
            LaidWithSky(shown + from + first, skyRow ? skyRow + first : nullptr, out + first,
                        last - first + 1);
            drawnAlso(v, left + first, left + last + 1);
        }
        if (changed) *changed = drawn;
    } else {
        std::vector<const PiecePicture*> shown(layers.size());
        // A cell drawn whole: each pixel the topmost shown layer's that is
        // not the key colour, the sky's where none is.
        auto drawCell = [&](SInt32 column, SInt32 row) __attribute__((always_inline))
        {
            const Rect& across = columnEdges[size_t(column - firstColumn)];
            const Rect& down = rowEdges[size_t(row - firstRow)];
            const Rect cell{down.top, across.left, down.bottom, across.right};
            const Rect area = Intersect(cell, clip);
            if (area.right <= area.left || area.bottom <= area.top) return;
            const SInt32 index = row * level->sizeX + column;
            // The layers under a piece that covers the cell are not looked at.
            size_t count = 0;
            for (const UInt16* layer : layers) {
                const PiecePicture& p = pictureOf(layer[index]);
                if (!p.at) continue;
                shown[count++] = &p;
                if (p.opaque) break;
            }
            // A covering piece alone: its picture's rows as they are.
            if (count == 1 && shown[0]->opaque) {
                const PiecePicture& p = *shown[0];
                for (SInt32 v = area.top; v < area.bottom; ++v)
                    std::memcpy(reinterpret_cast<UInt16*>(dest + v * destRow) + area.left,
                                p.at + (v - cell.top) * p.width + (area.left - cell.left),
                                size_t(area.right - area.left) * sizeof(UInt16));
                return;
            }
            for (SInt32 v = area.top; v < area.bottom; ++v) {
                UInt16* out = reinterpret_cast<UInt16*>(dest + v * destRow);
                const UInt16* in = skyLine[size_t(v - span.top)];
                const SInt32 y = v - cell.top;
                for (SInt32 h = area.left; h < area.right; ++h) {
                    UInt16 pixel = in ? in[skyColumn[size_t(h - span.left)]] : 0;
                    for (size_t i = 0; i < count; ++i) {
                        const UInt16 p = shown[i]->at[y * shown[i]->width + (h - cell.left)];
                        if (p != kKeyColor16) {
                            pixel = p;
                            break;
                        }
                    }
                    out[h] = pixel;
                }
            }
        };
        if (!changedLayers) {
            for (SInt32 row = firstRow; row <= lastRow; ++row)
                for (SInt32 column = firstColumn; column <= lastColumn; ++column)
                    drawCell(column, row);
        } else {
            // Layers shown or hidden: the layers that may show in a cell,
            // topmost first, and whether each changed.
            std::vector<std::pair<const UInt16*, bool>> looked;
            for (SInt16 layer = SInt16(level->NumLayers() - 1); layer >= 0; --layer) {
                const bool changed = (changedLayers >> layer) & 1;
                if ((changed || !((leftOut >> layer) & 1)) && level->piece[UInt32(layer)].Size() > 0)
                    looked.emplace_back(&level->piece[UInt32(layer)][0], changed);
            }
            // Row by row, a cell changes where a changed layer's piece draws
            // and no piece of a layer that stays covers it from above; only
            // those cells are drawn. The rows' loops take no branch on the
            // cells.
            const size_t across = size_t(lastColumn - firstColumn + 1);
            std::vector<UInt8> changes(across), covered(across);
            const UInt8* looks = tables.looks.data();
            for (SInt32 row = firstRow; row <= lastRow; ++row) {
                const Rect& down = rowEdges[size_t(row - firstRow)];
                if (std::max(down.top, clip.top) >= std::min(down.bottom, clip.bottom)) continue;
                std::fill(changes.begin(), changes.end(), 0);
                std::fill(covered.begin(), covered.end(), 0);
                for (const auto& [layerCells, changed] : looked) {
                    const UInt16* cells =
                        layerCells + size_t(row) * size_t(level->sizeX) + size_t(firstColumn);
                    if (!LookRow(cells, looks, changed, changes.data(), covered.data(), across)) continue;
                    for (size_t k = 0; k < across; ++k)
                        if (looks[cells[k]] & kNotLooked) pictureOf(cells[k]);
                    LookRow(cells, looks, changed, changes.data(), covered.data(), across);
                }
                for (size_t k = 0; k < across; ++k)
                    if (changes[k]) drawCell(firstColumn + SInt32(k), row);
            }
        }
    }
    if (leftOut == editor.hiddenLayers) return;
    // Dimmed: the cells drawn without the current layer are veiled at once,
    // and the current layer's pieces drawn over them at full strength.
    DimRect(*level, span);
    if ((editor.hiddenLayers >> editor.layer) & 1) return;
    for (SInt32 row = firstRow; row <= lastRow; ++row)
        for (SInt32 column = firstColumn; column <= lastColumn; ++column) {
            const Rect cell = view.CellRect(column, row);
            const Rect area = Intersect(cell, clip);
            if (area.right > area.left && area.bottom > area.top)
                DrawReducedPiece(*level, dest, destRow, divisor, cell, area, column, row, editor.layer);
        }
}

namespace {

// Whether a window shows the kept pictures' level at a pixel a cell (or none
// are kept); `front` is given the front level window's editor if it shows a
// pixel a cell.
bool KeptPicturesShown(const LayerPictures& kept, LevelEditor** front)
{
    bool shown = !kept.level;
    for (NQPWindow* w = NQP_FrontWindow(); w; w = NQP_NextWindow(w)) {
        L_WindowData* data = LevelWindowRecord(EngineWindow(w));
        if (!data || !DrawsAPixelACell(data->windEditor)) continue;
        shown = shown || data->windEditor.level == kept.level;
        if (&data->windEditor == levelEDIT && front) *front = levelEDIT;
    }
    return shown;
}

} // namespace

UInt32 LayerPicturesDue()
{
    if (making != Making::kNone) return TickCount() | 1;
    const LayerPictures& kept = KeptLayerPictures();
    if (KeptPicturesShown(kept, nullptr)) return 0;
    return (keptShownAt + kLetGoTicks) | 1;
}

void KeepLayerPicturesPass()
{
    LayerPictures& kept = KeptLayerPictures();
    const UInt32 now = TickCount();
    // The front level window's, to be made when it shows a pixel a cell.
    LevelEditor* front = nullptr;
    const bool shown = KeptPicturesShown(kept, &front);
    if (shown) {
        keptShownAt = now;
    } else if (now - keptShownAt >= kLetGoTicks) {
        kept = LayerPictures{};
        // The allocator would keep their pages (and those of the reduced
        // views' other buffers) for the next large block: the system gets
        // them back, so that the editor back at 1:1 holds what it held there.
        malloc_trim(0);
    }
    // Made after the view is shown, and never before the designer's input.
    if (making == Making::kShowing) {
        making = Making::kMaking;
        return;
    }
    if (making == Making::kNone || theEVENT.what != nullEvent || NQP_EventAvail() || NQP_Button() ||
        AnyKeyHeld() || NQP_MenuChoicePending())
        return;
    if (!front) {
        making = Making::kNone;
        return;
    }
    Level& level = *front->level;
    const auto until = std::chrono::steady_clock::now() + kMakingTime;
    LayerPictures* made = KeptFor(level);
    // Their memory taken is a pass's share.
    if (!made) {
        KeepFor(level);
        return;
    }
    SInt32 firstColumn = 0, firstRow = 0, lastColumn = -1, lastRow = -1;
    const LevelView view = ViewOf(*front);
    view.VisibleCells(&firstColumn, &firstRow, &lastColumn, &lastRow);
    PieceLookups lookups(level, view.divisor, true, 1, 1);
    lookups.tables.pixels[0] = 0;
    std::vector<SInt16> withCells;
    const UInt16 leftOut = LayersWithCells(*made, level, front->LayersLeftOut(), &withCells);
    std::vector<const UInt16*> planes;
    std::vector<UInt16> layerOf;
    for (SInt32 row = std::max<SInt32>(firstRow, 0), rows = 0;
         row <= std::min<SInt32>(lastRow, level.sizeY - 1); ++row) {
        if (made->made[size_t(row)]) continue;
        MakeRow(*made, level, row, withCells, leftOut, lookups, planes, layerOf);
        if (++rows % 8 == 0 && std::chrono::steady_clock::now() >= until) return;
    }
    making = Making::kNone;
}

void SetViewOrigin(LevelEditor& editor, SInt32 x, SInt32 y)
{
    Level* level = editor.level;
    if (!level) return;
    const LevelView view = ViewOf(editor);
    const SInt32 maxX = std::max<SInt32>(0, view.columns * view.pieceW - view.LevelWidth());
    const SInt32 maxY = std::max<SInt32>(0, view.rows * view.pieceH - view.LevelHeight());
    level->SetXY(SInt16(std::clamp<SInt32>(x, 0, std::min<SInt32>(maxX, 32767))),
                 SInt16(std::clamp<SInt32>(y, 0, std::min<SInt32>(maxY, 32767))));
}

void SetViewScale(LevelEditor& editor, SInt32 divisor, SInt32 h, SInt32 v)
{
    Level* level = editor.level;
    if (!level) return;
    divisor = std::clamp<SInt32>(divisor, 1, MaxViewDivisor(editor));
    const LevelView view = ViewOf(editor);
    const SInt32 levelX = view.x + (h - view.left) * view.divisor,
                 levelY = view.y + (v - view.top) * view.divisor;
    editor.HideEditFrame();
    editor.viewDivisor = divisor;
    SetViewOrigin(editor, levelX - (h - view.left) * divisor, levelY - (v - view.top) * divisor);
    if (divisor == 1) level->PrepareTempPmap(1);
    ShowViewTitle(editor, false);
    editor.DrawWindow(1);
}

void ShowViewTitle(LevelEditor& editor, bool over)
{
    Level* level = editor.level;
    if (!level || !editor.window) return;
    std::string title = PStrToUTF8(level->name);
    if (editor.viewDivisor > 1) title += " (1/" + std::to_string(editor.viewDivisor) + ")";
    if (over) {
        // The cursor's cell as it is: below a pixel a cell, a point stands for several.
        SInt32 column = editor.cursorColumn, row = editor.cursorRow;
        if (!editor.keyboardMode) {
            const Point mouse = WindowMouse(editor.window);
            ViewOf(editor).CellAt(mouse.h, mouse.v, &column, &row);
        }
        // Rooms are 20 x 14 cells, as the room grid frames them.
        if (editor.InLevel(column, row))
            title += "  \xE2\x80\x94  cell " + std::to_string(column) + ", " + std::to_string(row) +
                     "  room " + std::to_string(column / 20) + ", " + std::to_string(row / 14);
    }
    if (NQP_WindowTitle(PlatformWindow(editor.window)) != title)
        NQP_SetWindowTitle(PlatformWindow(editor.window), title.c_str());
}

void CentreViewOnCell(LevelEditor& editor, SInt32 column, SInt32 row)
{
    if (!editor.level) return;
    const LevelView view = ViewOf(editor);
    SetViewOrigin(editor, column * view.pieceW + view.pieceW / 2 - view.LevelWidth() / 2,
                  row * view.pieceH + view.pieceH / 2 - view.LevelHeight() / 2);
    if (editor.viewDivisor == 1) editor.level->PrepareTempPmap(1);
    editor.DrawWindow(1);
}

SInt32 WholeLevelDivisor(const LevelEditor& editor)
{
    const LevelView view = ViewOf(editor);
    SInt32 divisor = 1;
    // A level's pixels fit a short, so 1/1024 holds any level in any view.
    while (divisor < 1024 && (view.columns * view.pieceW > view.width * divisor ||
                              view.rows * view.pieceH > view.height * divisor))
        divisor *= 2;
    return divisor;
}

SInt32 MaxViewDivisor(const LevelEditor& editor)
{
    return std::max(kCellPixelDivisor, WholeLevelDivisor(editor));
}

Rect ActualSizeFrame(const LevelEditor& editor, SInt32 h, SInt32 v)
{
    const LevelView view = ViewOf(editor);
    SInt32 column = 0, row = 0;
    view.CellAt(h, v, &column, &row);
    if (column < 0 || row < 0 || column >= view.columns || row >= view.rows) return Rect{0, 0, 0, 0};
    // The origin CentreViewOnCell gives at 1:1, kept inside the level as SetViewOrigin keeps it.
    const SInt32 maxX = std::max<SInt32>(0, view.columns * view.pieceW - view.width);
    const SInt32 maxY = std::max<SInt32>(0, view.rows * view.pieceH - view.height);
    const SInt32 x = std::clamp<SInt32>(column * view.pieceW + view.pieceW / 2 - view.width / 2, 0, maxX);
    const SInt32 y = std::clamp<SInt32>(row * view.pieceH + view.pieceH / 2 - view.height / 2, 0, maxY);
    return view.LevelToWindow(y, x, y + view.height, x + view.width);
}

bool ActualSizeAtPress(LevelEditor& editor, SInt32 h, SInt32 v)
{
    if (!editor.level || editor.viewDivisor <= kCellPixelDivisor) return false;
    SInt32 column = 0, row = 0;
    ViewOf(editor).CellAt(h, v, &column, &row);
    return ActualSizeAtCell(editor, column, row);
}

bool ActualSizeAtCell(LevelEditor& editor, SInt32 column, SInt32 row)
{
    if (!editor.level || editor.viewDivisor <= kCellPixelDivisor) return false;
    if (!editor.InLevel(column, row)) return true;
    editor.HideEditFrame();
    editor.viewDivisor = 1;
    ShowViewTitle(editor, false);
    CentreViewOnCell(editor, column, row);
    return true;
}

void Menu_Zoom(ZoomStep step)
{
    if (!levelEDIT || !levelEDIT->level) return;
    LevelEditor& editor = *levelEDIT;
    SInt32 divisor = editor.viewDivisor;
    const LevelView view = ViewOf(editor);
    switch (step) {
    case ZoomStep::kIn:
    case ZoomStep::kOut:
        ZoomAbout(editor, step == ZoomStep::kIn, view.left + view.width / 2, view.top + view.height / 2);
        return;
    case ZoomStep::kActualSize:
        divisor = 1;
        break;
    case ZoomStep::kWholeLevel:
        divisor = WholeLevelDivisor(editor);
        break;
    }
    if (divisor == editor.viewDivisor) return;
    SetViewScale(editor, divisor, view.left + view.width / 2, view.top + view.height / 2);
}

void ZoomAbout(LevelEditor& editor, bool in, SInt32 h, SInt32 v)
{
    const SInt32 divisor = in ? std::max<SInt32>(1, editor.viewDivisor / 2)
                              : std::min<SInt32>(MaxViewDivisor(editor), editor.viewDivisor * 2);
    if (divisor != editor.viewDivisor) SetViewScale(editor, divisor, h, v);
}
