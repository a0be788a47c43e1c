// Sprite dispatch: the scale table, the shared planning of a call, the basic
// and effect-table dispatchers with their kernel tables and placeholders, and
// the plain depth wrapper.
#include "NQ_SpritePlan.h"

#include "NQ_Report.h"
#include "NQ_StringUtils.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

// ---- the scale table ---------------------------------------------------------------

SInt32* scaleTABLE = nullptr;

namespace {

// The smallest size ever allocated. It covers clipped widths up to 1023, since a scaled call asks
// for one entry more than its width.
constexpr SInt32 kScaleTableEntries = 1024;
SInt32 scaleTableSize = 0; // entries of scaleTABLE

// The new block is obtained before the old one is freed, so a failed allocation leaves the old
// table and its size usable. Old entries are not carried over, and a pointer to the previous table
// is dead after success.
bool MakeScaleTable(SInt32 entries)
{
    SInt32* table = static_cast<SInt32*>(std::calloc(size_t(entries), sizeof(SInt32)));
    if (!table) return false;
    std::free(scaleTABLE);
    scaleTABLE = table;
    scaleTableSize = entries;
    return true;
}

} // namespace

void InitScaleTable()
{
    // Disposing first keeps pointer and size in step: if the allocation then fails, the table is
    // null with size 0, and ReserveScaleTable tries again on the next scaled call.
    DisposeScaleTable();
    MakeScaleTable(kScaleTableEntries);
}

void DisposeScaleTable()
{
    std::free(scaleTABLE);
    scaleTABLE = nullptr;
    scaleTableSize = 0;
}

// An enlarging row writes one entry past its clipped width, so a wide copy
// needs more than the table made at start-up; it grows here and stays grown.
bool ReserveScaleTable(SInt32 entries)
{
    if (scaleTABLE && scaleTableSize >= entries) return true;
    // The lower limit also serves a call made with no table at all. A clipped width of 1500 asks
    // for 1501 entries; a later width of 100 passes the test above and reuses them.
    return MakeScaleTable(std::max(entries, kScaleTableEntries));
}

// ---- maps and rectangles -------------------------------------------------------------

bool ViewPixMap(PixMapHandle pixMap, SpriteMapView& view)
{
    // A false result can leave the view partly filled, so callers must drop it.
    if (!pixMap || !*pixMap) return false;
    const PixMap& map = **pixMap;
    if (!map.baseAddr) return false;
    if (map.pixelSize != 8 && map.pixelSize != 16 && map.pixelSize != 32) return false;
    view.base = static_cast<UInt8*>(map.baseAddr);
    // The top bit of rowBytes is a flag in a QuickDraw PixMap and not part of the row length.
    view.rowBytes = map.rowBytes & 0x7FFF;
    view.left = map.bounds.left;
    view.top = map.bounds.top;
    view.width = map.bounds.right - map.bounds.left;
    view.height = map.bounds.bottom - map.bounds.top;
    view.depth = map.pixelSize;
    if (view.width < 0 || view.height < 0) return false;
    // A row must hold all its pixels: 100 pixels at depth 16 need at least 200 bytes. The product
    // is taken in 64 bits so that it cannot overflow.
    return SInt64(view.width) * (view.depth / 8) <= view.rowBytes;
}

SpriteBox BoxOf(const Rect& r)
{
    return SpriteBox{r.left, r.top, r.right, r.bottom};
}

// Boxes that don't meet give a result whose right is not past its left, or bottom not past its
// top, so callers test Empty() before using it.
SpriteBox Intersect(const SpriteBox& a, const SpriteBox& b)
{
    return SpriteBox{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                     std::min(a.bottom, b.bottom)};
}

SpriteBox Offset(const SpriteBox& b, SInt32 dx, SInt32 dy)
{
    return SpriteBox{b.left + dx, b.top + dy, b.right + dx, b.bottom + dy};
}

// Narrows to the 16-bit Rect, whose fields run top, left, bottom, right. If an edge doesn't fit, r
// is left as it was and the result is false, instead of the value wrapping round.
bool RectOf(const SpriteBox& b, Rect& r)
{
    auto fits = [](SInt32 v) { return v >= -32768 && v <= 32767; };
    if (!fits(b.left) || !fits(b.top) || !fits(b.right) || !fits(b.bottom)) return false;
    r = Rect{SInt16(b.top), SInt16(b.left), SInt16(b.bottom), SInt16(b.right)};
    return true;
}

bool InsideMap(const SpriteBox& b, SInt32 width, SInt32 height)
{
    // Right and bottom are exclusive, so an edge equal to the map's width or height is still
    // inside.
    return b.left >= 0 && b.top >= 0 && b.right <= width && b.bottom <= height;
}

// ---- walks ---------------------------------------------------------------------------

void WalkStart(const Rect& r, SInt32 startKind, SInt32& x, SInt32& y)
{
    // The kinds name the corners: 0 top left, 1 bottom left, 2 bottom right, 3 top right. The 1 is
    // subtracted because right and bottom lie just past the last pixel.
    switch (startKind) {
    case 0:
        x = r.left, y = r.top;
        break;
    case 1:
        x = r.left, y = r.bottom - 1;
        break;
    case 2:
        x = r.right - 1, y = r.bottom - 1;
        break;
    case 3:
        x = r.right - 1, y = r.top;
        break;
    default:
        x = 0, y = 0;
        break;
    }
}

SInt32 WalkStep(SInt32 stepKind, SInt32 rowLength)
{
    // Steps are in pixels, not bytes: 0 goes right, 1 up, 2 left and 3 down. Moving up or down
    // takes a whole map row, whatever the rectangle's width.
    switch (stepKind) {
    case 0:
        return 1;
    case 1:
        return -rowLength;
    case 2:
        return -1;
    case 3:
        return rowLength;
    default:
        return 0;
    }
}

// Back to the first element of the row just walked, then one row on.
SInt32 WalkRowSkip(const Rect& r, SInt32 backKind, SInt32 advanceKind, SInt32 rowLength)
{
    // By the end of a row the walk has stepped past its last element, so the rewind covers the
    // full width or height. With rows of 64 pixels and a rectangle 10 wide and 5 high, kinds 0 and
    // 0 give -10 + 64 = 54, while kinds 1 and 1 give 5 * 64 + 1 = 321.
    const SInt32 w = r.right - r.left, h = r.bottom - r.top;
    SInt32 rewind = 0;
    switch (backKind) {
    case 0:
        rewind = -w;
        break;
    case 1:
        rewind = h * rowLength;
        break;
    case 2:
        rewind = w;
        break;
    case 3:
        rewind = -h * rowLength;
        break;
    }
    SInt32 advance = 0;
    // The kinds are numbered differently from those of WalkStep: 0 is down, 1 right, 2 up and 3
    // left.
    switch (advanceKind) {
    case 0:
        advance = rowLength;
        break;
    case 1:
        advance = 1;
        break;
    case 2:
        advance = -rowLength;
        break;
    case 3:
        advance = -1;
        break;
    }
    return rewind + advance;
}

// ---- planning a call ------------------------------------------------------------------

bool PlanSprite(PixMapHandle srcMap, PixMapHandle dstMap, PixMapHandle maskMap, const Rect* srcRect,
                const Rect* dstRect, const Rect* clipRect, UInt8 flipH, UInt8 flipV, SInt8 rotation,
                const Rect* maskRect, SInt32 depth, bool scale, SpritePlan& p)
{
    // Checks everything before a pixel is touched and turns the call into pixel offsets and steps
    // for a kernel. On false the plan may be half filled and must not be used. There is no depth
    // conversion: source, destination and mask must all have the depth asked for.
    if (!srcRect || !dstRect) return false;
    if (!ViewPixMap(srcMap, p.src) || !ViewPixMap(dstMap, p.dst)) return false;
    if (p.src.depth != depth || p.dst.depth != depth) return false;
    p.hasMask = maskMap != nullptr;
    if (p.hasMask && (!ViewPixMap(maskMap, p.mask) || p.mask.depth != depth)) return false;

    // Everything from here counts pixels from each map's first pixel.
    const SpriteBox s = Offset(BoxOf(*srcRect), -p.src.left, -p.src.top);
    // Only the destination is clipped. A source rectangle reaching outside its map refuses the
    // whole call.
    if (s.Empty() || !InsideMap(s, p.src.width, p.src.height)) return false;
    const SpriteBox d = Offset(BoxOf(*dstRect), -p.dst.left, -p.dst.top);
    const SpriteBox bounds{0, 0, p.dst.width, p.dst.height};
    // The clip is confined to the destination map even when the caller passes a larger one, which
    // keeps writes inside the pixels. No clip rectangle means the whole map.
    const SpriteBox c =
        clipRect ? Intersect(Offset(BoxOf(*clipRect), -p.dst.left, -p.dst.top), bounds) : bounds;

    // Quarter turns wrap round, so 5 acts as 1 and -1 as 3. An odd turn swaps the source's width
    // and height.
    p.rotation = rotation & 3;
    const bool odd = p.rotation & 1;
    // An unscaled copy needs matching sizes after rotation: a source of 10 by 20 with an odd turn
    // fits only a destination of 20 by 10.
    if (!scale) {
        const SInt32 across = odd ? s.Height() : s.Width();
        const SInt32 down = odd ? s.Width() : s.Height();
        if (across != d.Width() || down != d.Height()) return false;
    }
    const SpriteBox k = Intersect(d, c);
    if (k.Empty()) return false;

    Rect clip;
    // CalcRectStart and BuildScaleTable work on Rects, so the shifted boxes must fit 16 bits
    // again. With a map whose left is -30000, an edge at 10000 becomes 40000 and the call is
    // refused.
    if (!RectOf(s, p.callerSrc) || !RectOf(d, p.dstRect) || !RectOf(c, clip) || !RectOf(k, p.clipped))
        return false;
    p.width = k.Width();
    p.height = k.Height();

    // The mask is read under the clipped destination: at its own rectangle
    // (in destination coordinates) moved by what the clip cut at the top
    // left, or at the clipped destination's own place.
    if (p.hasMask) {
        SpriteBox m = k;
        if (maskRect) {
            m = Offset(BoxOf(*maskRect), -p.dst.left, -p.dst.top);
            // If the destination starts at 10 and the clip at 15, the mask starts 5 pixels further
            // in, staying lined up with the sprite. Right and bottom come from the clipped size,
            // so the mask rectangle's own size plays no part.
            m.left += k.left - d.left;
            m.top += k.top - d.top;
            m.right = m.left + p.width;
            m.bottom = m.top + p.height;
        }
        // The kernel gets only a pointer and a row length for the mask, so its bounds have to be
        // settled here.
        if (!InsideMap(m, p.mask.width, p.mask.height)) return false;
        p.maskRow = p.mask.RowPixels();
        p.maskStart = std::ptrdiff_t(m.top) * p.maskRow + m.left;
    }

    p.srcRow = p.src.RowPixels();
    p.dstRow = p.dst.RowPixels();
    // The ratio of source to destination rows uses the full destination height, not the clipped
    // one; otherwise clipping would change the scale.
    if (scale) {
        p.rowInc = odd ? s.Width() : s.Height();
        p.rowMod = d.Height();
    }

    // The walk is laid out from src0, while callerSrc is kept apart for BuildScaleTable. This call
    // must come before the steps below, which use the kinds it sets.
    p.src0 = p.callerSrc;
    CalcRectStart(p.src0, p.dstRect, clip, nullptr, flipH, flipV, SInt8(p.rotation), p.startKind, p.stepKind,
                  p.backKind, p.advanceKind, p.shrinkH, p.shrinkV);

    p.srcStep = WalkStep(p.stepKind, p.srcRow);
    p.srcRowSkip = WalkRowSkip(p.src0, p.backKind, p.advanceKind, p.srcRow);
    SInt32 sx, sy;
    WalkStart(p.src0, p.startKind, sx, sy);
    // Starts are counted in pixels from the map's base, so they may be added only after the base
    // is cast to the pixel type.
    p.srcStart = std::ptrdiff_t(sy) * p.srcRow + sx;
    p.dstStart = std::ptrdiff_t(k.top) * p.dstRow + k.left;
    // The distance in pixels from the first clipped destination row to the row after the last one.
    p.dstEnd = p.height * p.dstRow;
    return true;
}

// ---- the basic dispatchers -------------------------------------------------------------

namespace {

template <typename T> constexpr SInt32 kDepthOf = SInt32(sizeof(T) * 8);

// A colour indexes a table by the bits that hold a colour at the depth: the
// low 8, 15 or 24 (kSpriteLookupEntries8/16/32 entries).
template <typename T> size_t ColorIndex(SInt32 color)
{
    if constexpr (sizeof(T) == 1)
        return size_t(UInt32(color)) & (kSpriteLookupEntries8 - 1);
    else if constexpr (sizeof(T) == 2)
        return size_t(UInt32(color)) & (kSpriteLookupEntries16 - 1);
    else
        return size_t(UInt32(color)) & (kSpriteLookupEntries32 - 1);
}

// A colour and a table meet only here: the colour is looked up once and the
// table dropped. Mode 3 needs a table; without one it is mode 1.
template <typename T> void FoldLookup(SInt32& mode, SInt32& color, const T*& lookup)
{
    // A colour of -1 means that no fixed colour is set. Dropping the table also turns mode 3 into
    // mode 1 on the next test, and the mask inversion bit survives that change.
    if (lookup && color != -1) {
        color = SInt32(UInt32(lookup[ColorIndex<T>(color)]));
        lookup = nullptr;
    }
    if (!lookup && (mode & 3) == 3) mode = (mode & kModeMaskInvert) | kModeSkipKey;
}

// Plans the call, folds colour and table, picks a kernel by the options left over and runs it. A
// refused plan, an empty slot or a failed table allocation ends the call with nothing drawn and no
// report.
template <typename T>
void Dispatch(const std::array<SpriteKernelT<T>, kSpriteJumpSlots>& table, bool scale, NQ_SPRITE_PARAMS)
{
    SpritePlan p;
    if (!PlanSprite(srcMap, dstMap, maskMap, srcRect, dstRect, clipRect, flipH, flipV, rotation, maskRect,
                    kDepthOf<T>, scale, p))
        return;
    const T* lookupTable = static_cast<const T*>(lookup);
    FoldLookup<T>(mode, color, lookupTable);
    // Only 8-bit pixels index a translucency table.
    const T* transTable = sizeof(T) == 1 ? static_cast<const T*>(trans) : nullptr;
    // Worked out after FoldLookup, so the lookup and colour bits are never both set. The mask bit
    // follows the plan.
    const int slot = (lookupTable ? kSlotLookup : 0) | (color != -1 ? kSlotColor : 0) |
                     (transTable ? kSlotTrans : 0) | (p.hasMask ? kSlotMask : 0);
    const SpriteKernelT<T> kernel = table[size_t(slot)];
    if (!kernel) return;

    SInt32 rowAcc = 0;
    if (scale) {
        // Must run before scaleTABLE is read, because growing replaces the pointer. The table is
        // one global that each scaled call refills, so two scaled calls must not overlap.
        if (!ReserveScaleTable(p.width + 1)) return;
        BuildScaleTable(&p.callerSrc, &p.dstRect, &p.clipped, p.rotation, p.srcStep, scaleTABLE, &rowAcc);
    }
    T* const src = reinterpret_cast<T*>(p.src.base) + p.srcStart;
    T* const dst = reinterpret_cast<T*>(p.dst.base) + p.dstStart;
    const T* const mask = p.hasMask ? reinterpret_cast<const T*>(p.mask.base) + p.maskStart : nullptr;
    kernel(mode, src, dst, mask, p.srcStep, p.srcRow, p.dstRow, p.maskRow, p.srcRowSkip, p.rowInc, p.rowMod,
           p.dstEnd, p.width, p.advanceKind, p.shrinkH, rowAcc, lookupTable, color, transTable);
}

template <typename T>
void DispatchFX(const std::array<EffectKernelT<T>, kSpriteJumpSlots>& table, NQ_SPRITE_PARAMS)
{
    (void)trans;
    // Folding a colour into the table leaves no table, and every effect
    // kernel reads one.
    if (!lookup || color != -1) return;
    SpritePlan p;
    // Planned as scaled for the copy tables too, so sizes that differ are not refused here and the
    // scale table is built for each effect call.
    if (!PlanSprite(srcMap, dstMap, maskMap, srcRect, dstRect, clipRect, flipH, flipV, rotation, maskRect,
                    kDepthOf<T>, true, p))
        return;
    // The mask alone picks the kernel, matching the order in which Pair stores them. The mode goes
    // to the kernel as the caller gave it.
    const EffectKernelT<T> kernel = table[p.hasMask ? 1 : 0];
    if (!kernel) return;

    SInt32 rowAcc = 0;
    if (!ReserveScaleTable(p.width + 1)) return;
    BuildScaleTable(&p.callerSrc, &p.dstRect, &p.clipped, p.rotation, p.srcStep, scaleTABLE, &rowAcc);
    T* const src = reinterpret_cast<T*>(p.src.base) + p.srcStart;
    T* const dst = reinterpret_cast<T*>(p.dst.base) + p.dstStart;
    const T* const mask = p.hasMask ? reinterpret_cast<const T*>(p.mask.base) + p.maskStart : nullptr;
    kernel(mode, src, dst, mask, p.srcStep, p.srcRow, p.dstRow, p.maskRow, p.srcRowSkip, p.rowInc, p.rowMod,
           p.dstEnd, p.width, p.advanceKind, p.shrinkH, rowAcc, static_cast<const T*>(lookup), color);
}

// ---- the tables -----------------------------------------------------------------------

constexpr const char* DepthWord(size_t bytes)
{
    return bytes == 1 ? "8" : bytes == 2 ? "16" : "32";
}

// A struct, because a constexpr function cannot return a bare array. The longest name takes 46
// characters and the closing zero, so 64 is enough; longer words need a new count.
struct PlaceholderName
{
    char text[64];
};

// The kernel's name: operation and depth, then "_X_" or "___" and the word of
// each option, then "_UNUSED".
constexpr PlaceholderName MakePlaceholderName(bool scale, size_t bytes, int slot)
{
    constexpr const char* kWords[4] = {"lookup", "color", "trans", "mask"};
    PlaceholderName name{};
    size_t n = 0;
    auto put = [&](const char* s) {
        while (*s)
            name.text[n++] = *s++;
    };
    put(scale ? "SCALE" : "COPY");
    put(DepthWord(bytes));
    for (int i = 0; i < 4; ++i) {
        // The mask 8 >> i tests lookup, color, trans and mask in turn. Slot 9 at 8 bits when
        // scaling gives SCALE8_X_lookup___color___trans_X_mask_UNUSED.
        put((slot & (8 >> i)) ? "_X_" : "___");
        put(kWords[i]);
    }
    put("_UNUSED");
    name.text[n] = 0;
    return name;
}

// The limit is tested first so that a slot at or past kSpriteKernelSlots never instantiates a real
// kernel; the untaken branches are discarded at compile time.
template <typename T, bool kScale, int kSlot> constexpr SpriteKernelT<T> SlotKernel()
{
    if constexpr (kSlot >= kSpriteKernelSlots)
        return &SpritePlaceholder<T, kScale, kSlot>;
    else if constexpr (kScale)
        return &ScaleKernel<T, kSlot>;
    else
        return &CopyKernel<T, kSlot>;
}

// Slots 0-15 filled, the rest null.
template <typename T, bool kScale, std::size_t... kSlots>
constexpr std::array<SpriteKernelT<T>, kSpriteJumpSlots> MakeTable(std::index_sequence<kSlots...>)
{
    // Each slot number lands at its own index. Elements without an initialiser become null, which
    // Dispatch tests for.
    return {SlotKernel<T, kScale, int(kSlots)>()...};
}

template <typename T, bool kScale> constexpr std::array<SpriteKernelT<T>, kSpriteJumpSlots> MakeTable()
{
    return MakeTable<T, kScale>(std::make_index_sequence<16>());
}

template <typename Kernel> constexpr std::array<Kernel, kSpriteJumpSlots> Fill(Kernel kernel, size_t count)
{
    // The braces null every entry first, so those from count onwards stay null.
    std::array<Kernel, kSpriteJumpSlots> table{};
    for (size_t i = 0; i < count; ++i)
        table[i] = kernel;
    return table;
}

// Index 0 is used without a mask and index 1 with one; DispatchFX relies on this order.
template <typename Kernel> constexpr std::array<Kernel, kSpriteJumpSlots> Pair(Kernel plain, Kernel masked)
{
    std::array<Kernel, kSpriteJumpSlots> table{};
    table[0] = plain;
    table[1] = masked;
    return table;
}

} // namespace

// Shares the kernels' signature so that it can sit in the same tables, but ignores its arguments:
// it shows its own name in a dialog and draws nothing.
template <typename T, bool kScale, int kSlot>
void SpritePlaceholder(SInt32, const T*, T*, const T*, SInt32, SInt32, SInt32, SInt32, SInt32, SInt32, SInt32,
                       SInt32, SInt32, SInt32, SInt32, SInt32, const T*, SInt32, const T*)
{
    // Static, so the text is built at compile time and outlives the call.
    static constexpr PlaceholderName kName = MakePlaceholderName(kScale, sizeof(T), kSlot);
    AlertDialog(kName.text, static_cast<const char*>(kEmptyStr), "OK");
}

const std::array<SpriteKernel8, kSpriteJumpSlots> CopySprite8Jump = MakeTable<UInt8, false>();
const std::array<SpriteKernel16, kSpriteJumpSlots> CopySprite16Jump = MakeTable<UInt16, false>();
const std::array<SpriteKernel32, kSpriteJumpSlots> CopySprite32Jump = MakeTable<UInt32, false>();
const std::array<SpriteKernel8, kSpriteJumpSlots> ScaleSprite8Jump = MakeTable<UInt8, true>();
const std::array<SpriteKernel16, kSpriteJumpSlots> ScaleSprite16Jump = MakeTable<UInt16, true>();
const std::array<SpriteKernel32, kSpriteJumpSlots> ScaleSprite32Jump = MakeTable<UInt32, true>();
// One kernel fills all sixteen slots because it checks for table, colour and mask itself at run
// time.
const std::array<SpriteKernel16, kSpriteJumpSlots> TestSprite16Jump =
    Fill<SpriteKernel16>(&TEST16___lookup___color___trans___mask, 16);

const std::array<EffectKernel8, kSpriteJumpSlots> CopySpriteFX8Jump = Pair(COPY8___mask, COPY8_X_mask);
const std::array<EffectKernel16, kSpriteJumpSlots> CopySpriteFX16Jump = Pair(COPY16___mask, COPY16_X_mask);
const std::array<EffectKernel32, kSpriteJumpSlots> CopySpriteFX32Jump = Pair(COPY32___mask, COPY32_X_mask);
const std::array<EffectKernel8, kSpriteJumpSlots> ScaleSpriteFX8Jump = Pair(SCALE8___mask, SCALE8_X_mask);
const std::array<EffectKernel16, kSpriteJumpSlots> ScaleSpriteFX16Jump = Pair(SCALE16___mask, SCALE16_X_mask);
const std::array<EffectKernel32, kSpriteJumpSlots> ScaleSpriteFX32Jump = Pair(SCALE32___mask, SCALE32_X_mask);
const std::array<EffectKernel16, kSpriteJumpSlots> TestSpriteFX16Jump =
    Fill<EffectKernel16>(&TEST16___lookup___color___mask, 2);

// ---- entry points ------------------------------------------------------------------------

#define NQ_SPRITE_ARGS                                                                                       \
    srcMap, dstMap, maskMap, srcRect, dstRect, clipRect, mode, color, lookup, trans, flipH, flipV, rotation, \
        maskRect

// The overloads take the caller's own jump table, and its kernel type decides the pixel type and
// so the depth the maps must have.
void DispatchSprite(const std::array<SpriteKernel8, kSpriteJumpSlots>& table, bool scale, NQ_SPRITE_PARAMS)
{
    Dispatch<UInt8>(table, scale, NQ_SPRITE_ARGS);
}
void DispatchSprite(const std::array<SpriteKernel16, kSpriteJumpSlots>& table, bool scale, NQ_SPRITE_PARAMS)
{
    Dispatch<UInt16>(table, scale, NQ_SPRITE_ARGS);
}
void DispatchSprite(const std::array<SpriteKernel32, kSpriteJumpSlots>& table, bool scale, NQ_SPRITE_PARAMS)
{
    Dispatch<UInt32>(table, scale, NQ_SPRITE_ARGS);
}

void CopySprite8(NQ_SPRITE_PARAMS)
{
    Dispatch<UInt8>(CopySprite8Jump, false, NQ_SPRITE_ARGS);
}
void CopySprite16(NQ_SPRITE_PARAMS)
{
    Dispatch<UInt16>(CopySprite16Jump, false, NQ_SPRITE_ARGS);
}
void CopySprite32(NQ_SPRITE_PARAMS)
{
    Dispatch<UInt32>(CopySprite32Jump, false, NQ_SPRITE_ARGS);
}
void ScaleSprite8(NQ_SPRITE_PARAMS)
{
    Dispatch<UInt8>(ScaleSprite8Jump, true, NQ_SPRITE_ARGS);
}
void ScaleSprite16(NQ_SPRITE_PARAMS)
{
    Dispatch<UInt16>(ScaleSprite16Jump, true, NQ_SPRITE_ARGS);
}
void ScaleSprite32(NQ_SPRITE_PARAMS)
{
    Dispatch<UInt32>(ScaleSprite32Jump, true, NQ_SPRITE_ARGS);
}
// Goes through the same planning as CopySprite16, unscaled, so the two can be run on the same
// arguments.
void TestSprite16(NQ_SPRITE_PARAMS)
{
    Dispatch<UInt16>(TestSprite16Jump, false, NQ_SPRITE_ARGS);
}

void DispatchSpriteFX(const std::array<EffectKernel8, kSpriteJumpSlots>& table, NQ_SPRITE_PARAMS)
{
    DispatchFX<UInt8>(table, NQ_SPRITE_ARGS);
}
void DispatchSpriteFX(const std::array<EffectKernel16, kSpriteJumpSlots>& table, NQ_SPRITE_PARAMS)
{
    DispatchFX<UInt16>(table, NQ_SPRITE_ARGS);
}
void DispatchSpriteFX(const std::array<EffectKernel32, kSpriteJumpSlots>& table, NQ_SPRITE_PARAMS)
{
    DispatchFX<UInt32>(table, NQ_SPRITE_ARGS);
}

void CopySpriteFX8(NQ_SPRITE_PARAMS)
{
    DispatchFX<UInt8>(CopySpriteFX8Jump, NQ_SPRITE_ARGS);
}
void CopySpriteFX16(NQ_SPRITE_PARAMS)
{
    DispatchFX<UInt16>(CopySpriteFX16Jump, NQ_SPRITE_ARGS);
}
void CopySpriteFX32(NQ_SPRITE_PARAMS)
{
    DispatchFX<UInt32>(CopySpriteFX32Jump, NQ_SPRITE_ARGS);
}
void ScaleSpriteFX8(NQ_SPRITE_PARAMS)
{
    DispatchFX<UInt8>(ScaleSpriteFX8Jump, NQ_SPRITE_ARGS);
}
void ScaleSpriteFX16(NQ_SPRITE_PARAMS)
{
    DispatchFX<UInt16>(ScaleSpriteFX16Jump, NQ_SPRITE_ARGS);
}
void ScaleSpriteFX32(NQ_SPRITE_PARAMS)
{
    DispatchFX<UInt32>(ScaleSpriteFX32Jump, NQ_SPRITE_ARGS);
}
void TestSpriteFX16(NQ_SPRITE_PARAMS)
{
    DispatchFX<UInt16>(TestSpriteFX16Jump, NQ_SPRITE_ARGS);
}

// The destination's depth alone chooses the copy; a source or mask of another depth is then
// refused by PlanSprite.
void CopySprite(NQ_SPRITE_PARAMS)
{
    // The handle is read here, ahead of the checks in PlanSprite, so it needs its own test.
    if (!dstMap || !*dstMap) return;
    switch ((*dstMap)->pixelSize) {
    case 8:
        CopySprite8(NQ_SPRITE_ARGS);
        break;
    case 16:
        CopySprite16(NQ_SPRITE_ARGS);
        break;
    case 32:
        CopySprite32(NQ_SPRITE_ARGS);
        break;
    default:
        break;
    }
}
