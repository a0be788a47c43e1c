#include "LevelMerge.h"
#include "LevelText.h"

#include "NQ_LevelConflicts.h"
#include "NQ_Levels.h"
#include "NQ_MacRoman.h"
#include "NQ_PLISTs.h"
#include "NQ_StringUtils.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <charconv>
#include <climits>
#include <map>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace {

typedef std::array<unsigned char, 32> Name;

Name NameOf(const unsigned char* pascal)
{
    Name out{};
    std::memcpy(out.data(), pascal, std::min<size_t>(size_t(pascal[0]) + 1, out.size()));
    out[0] = UInt8(std::min<size_t>(pascal[0], 31));
    return out;
}

std::string Shown(const Name& name)
{
    return "\"" + MacRomanToUTF8(name.data() + 1, name[0]) + "\"";
}

// Three values of one field: the merged one, or none for a conflict (ours
// stays). Without a base (both sides added the level) only a value both
// hold alike merges.
template <typename T>
std::optional<T> MergeField(const std::optional<T>& base, const T& ours, const T& theirs)
{
    if (ours == theirs || (base && theirs == *base)) return ours;
    if (base && ours == *base) return theirs;
    return std::nullopt;
}

struct Shape
{
    long sizeX, sizeY, layers, pieceWidth, pieceHeight;
    bool operator==(const Shape&) const = default;
};

Shape ShapeOf(const Level& level)
{
    return {level.sizeX, level.sizeY, level.numLayers, level.pieceWidth, level.pieceHeight};
}

std::string ShapeText(const Shape& s)
{
    return std::to_string(s.sizeX) + " x " + std::to_string(s.sizeY) + " x " + std::to_string(s.layers) +
           " (pieces " + std::to_string(s.pieceWidth) + " x " + std::to_string(s.pieceHeight) + ")";
}

// The level's piece sets in their order.
std::vector<Name> SetNamesOf(Level& level)
{
    std::vector<Name> out;
    for (SInt16 i = 0; i < level.numPieceSets && UInt32(i) < level.psetName.Size(); i++)
        out.push_back(NameOf(level.psetName[UInt32(i)]));
    return out;
}

std::string NamesText(const std::vector<Name>& names)
{
    std::string out = "[";
    for (size_t i = 0; i < names.size(); i++)
        out += (i ? ", " : "") + Shown(names[i]);
    return out + "]";
}

void SetNames(Array<Str31>* names, const std::vector<Name>& to)
{
    names->ManualInit(UInt32(to.size()));
    for (UInt32 i = 0; i < to.size(); i++)
        std::memcpy((*names)[i], to[i].data(), to[i].size());
}

// Where a side's grid lies over the base's: the side's cell x,y is the
// base's x + left, y + top (a resize that added columns at the left has a
// negative left). The size is the side's.
struct Frame
{
    long left = 0, top = 0, w = 0, h = 0;
    bool operator==(const Frame&) const = default;
    bool Holds(long bx, long by) const { return bx >= left && by >= top && bx < left + w && by < top + h; }
    long Index(long bx, long by) const { return (by - top) * w + (bx - left); }
};

// A level's cells and parameters over the base's, read through its frame.
struct Side
{
    Level* level;
    Frame frame;
    const char* name; // "ours", "theirs"
};

// How well a side's grid at `f` agrees with the base's: the base's pieces it
// holds where the base has them, less the cells where they differ.
long Agreement(Level& base, Level& side, const Frame& f)
{
    long score = 0;
    const long x0 = std::max(0L, f.left), x1 = std::min<long>(base.sizeX, f.left + f.w);
    const long y0 = std::max(0L, f.top), y1 = std::min<long>(base.sizeY, f.top + f.h);
    for (SInt16 l = 0; l < base.numLayers; l++) {
        const UInt16* b = base.piece[UInt32(l)].data;
        const UInt16* s = side.piece[UInt32(l)].data;
        for (long y = y0; y < y1; y++)
            for (long x = x0; x < x1; x++) {
                const UInt16 bv = b[y * base.sizeX + x], sv = s[f.Index(x, y)];
                score += bv != sv ? -1 : bv != 0 ? 1 : 0;
            }
    }
    return score;
}

// Each column's (or row's) pieces of every layer, summed as a signature that
// a shift across it leaves alone: the offset along one axis at which the most
// of a resized grid's lines match the base's.
long BestShift(Level& base, Level& side, bool rows)
{
    auto signatures = [rows](Level& level) {
        const long n = rows ? level.sizeY : level.sizeX;
        std::vector<UInt64> out(size_t(std::max(0L, n)), 0);
        for (SInt16 l = 0; l < level.numLayers; l++) {
            const UInt16* cells = level.piece[UInt32(l)].data;
            for (long c = 0; c < long(level.numPieces); c++)
                if (cells[c])
                    out[size_t(rows ? c / level.sizeX : c % level.sizeX)] +=
                        (UInt64(cells[c]) * 0x9E3779B97F4A7C15ull) ^ (UInt64(l + 1) << 48);
        }
        return out;
    };
    const std::vector<UInt64> b = signatures(base), s = signatures(side);
    long best = 0, bestCount = 0;
    // The side's line i is the base's line i + shift.
    for (long shift = -long(s.size()) + 1; shift < long(b.size()); shift++) {
        long count = 0;
        for (long i = std::max(0L, -shift); i < long(s.size()) && i + shift < long(b.size()); i++)
            if (s[size_t(i)] != 0 && s[size_t(i)] == b[size_t(i + shift)]) count++;
        if (count > bestCount) best = shift, bestCount = count;
    }
    return best;
}

// The cells of a room.
constexpr long kRoomW = 20, kRoomH = 14;

// A level is resized by whole rooms: the offset, in cells, at which the most
// of a side's rooms hold just what a room of the base holds, each room with
// pieces that stands at most twice in either grid voting for the offsets to
// its likes. Unlike whole lines, rooms still match when the resize also cut
// rows (or columns) away. The side's cell x,y is the base's x + first,
// y + second; 0,0 when no room votes.
std::pair<long, long> RoomShift(Level& base, Level& side)
{
    constexpr size_t kRare = 2;
    const SInt16 layers = std::min(base.numLayers, side.numLayers);
    // Each whole room's pieces, summed as a signature; 0 for an empty room.
    auto rooms = [layers](Level& level) {
        std::map<UInt64, std::vector<std::pair<long, long>>> out;
        for (long ry = 0; ry < level.sizeY / kRoomH; ry++)
            for (long rx = 0; rx < level.sizeX / kRoomW; rx++) {
                UInt64 sum = 0;
                for (SInt16 l = 0; l < layers; l++) {
                    const UInt16* cells = level.piece[UInt32(l)].data;
                    for (long y = ry * kRoomH; y < (ry + 1) * kRoomH; y++)
                        for (long x = rx * kRoomW; x < (rx + 1) * kRoomW; x++) {
                            const UInt64 piece = cells[y * level.sizeX + x];
                            if (piece)
                                sum += (piece * 0x9E3779B97F4A7C15ull) ^
                                       (UInt64((l + 1) * 4096 + (y - ry * kRoomH) * 64 + (x - rx * kRoomW))
                                        << 40);
                        }
                }
                if (sum) out[sum].emplace_back(rx, ry);
            }
        return out;
    };
    const auto b = rooms(base), s = rooms(side);
    std::map<std::pair<long, long>, long> votes;
    for (const auto& [sum, places] : s) {
        const auto found = b.find(sum);
        if (found == b.end() || places.size() > kRare || found->second.size() > kRare) continue;
        for (const auto& [sx, sy] : places)
            for (const auto& [bx, by] : found->second)
                votes[{(bx - sx) * kRoomW, (by - sy) * kRoomH}]++;
    }
    std::pair<long, long> best{0, 0};
    long most = 0;
    for (const auto& [shift, n] : votes)
        if (n > most) best = shift, most = n;
    return best;
}

// Whether a grid of the base's size still holds at least half of the base's
// pieces in their places: it was not moved.
bool InPlace(Level& base, Level& side)
{
    long pieces = 0, kept = 0;
    for (SInt16 l = 0; l < base.numLayers && l < side.numLayers; l++) {
        const UInt16* b = base.piece[UInt32(l)].data;
        const UInt16* s = side.piece[UInt32(l)].data;
        // Counted without a branch per cell.
        for (long c = 0; c < long(base.numPieces); c++) {
            pieces += b[c] != 0;
            kept += (b[c] != 0) & (b[c] == s[c]);
        }
    }
    return kept * 2 >= pieces;
}

// Where a side's grid lies over the base's: where its cells agree best with
// the base's. A grid of the base's size lies on it while it holds at least
// half the base's pieces in place; else a resize added rooms at one side and
// cut as many at the other. A resized grid is tried with nothing added or cut
// at the left (or top), all of it there, where the most columns (rows) or
// rooms match, and, while the look stays cheap, at every offset of whole rooms.
Frame FrameOver(Level& base, Level& side)
{
    Frame at{0, 0, side.sizeX, side.sizeY};
    const bool sameSize = side.sizeX == base.sizeX && side.sizeY == base.sizeY;
    if (sameSize && InPlace(base, side)) return at;
    std::vector<std::pair<long, long>> shifts{{0, 0}, RoomShift(base, side)};
    if (!sameSize) {
        const long lefts[] = {0, long(base.sizeX) - side.sizeX, BestShift(base, side, false)};
        const long tops[] = {0, long(base.sizeY) - side.sizeY, BestShift(base, side, true)};
        for (long left : lefts)
            for (long top : tops)
                shifts.emplace_back(left, top);
    }
    const long across = (long(base.sizeX) + side.sizeX) / kRoomW,
               down = (long(base.sizeY) + side.sizeY) / kRoomH;
    const double look = double(across) * double(down) *
                        double(std::min<long>(base.numPieces, side.numPieces)) * double(base.numLayers);
    if (look <= 2e8)
        for (long left = -long(side.sizeX) / kRoomW * kRoomW + kRoomW; left < base.sizeX; left += kRoomW)
            for (long top = -long(side.sizeY) / kRoomH * kRoomH + kRoomH; top < base.sizeY; top += kRoomH)
                shifts.emplace_back(left, top);
    long best = 0;
    bool first = true;
    for (const auto& [left, top] : shifts) {
        const Frame f{left, top, side.sizeX, side.sizeY};
        const long score = Agreement(base, side, f);
        if (first || score > best) at = f, best = score, first = false;
    }
    return at;
}

struct CellKey
{
    long x, y; // over the base's grid; a key that names no cell: y is LONG_MAX
    std::string other;
    auto operator<=>(const CellKey&) const = default;
};

// The parameters of a level by the cell they belong to over the base, each with its text.
struct CellParams
{
    PlistTag* tag;
    std::string text;
};
std::map<CellKey, CellParams> ParamsOf(Level* level, const Frame& f)
{
    std::map<CellKey, CellParams> out;
    if (!level || !level->pieceParams) return out;
    for (unsigned short i = 0; i < level->pieceParams->NumChildren(); i++) {
        PlistTag* cell = level->pieceParams->GetChild(i);
        const std::string key = cell->GetName();
        long index = -1;
        const auto parsed = std::from_chars(key.data(), key.data() + key.size(), index);
        CellKey at{0, LONG_MAX, key};
        if (parsed.ec == std::errc() && parsed.ptr == key.data() + key.size() && index >= 0 &&
            index < long(level->numPieces) && f.w > 0)
            at = {index % f.w + f.left, index / f.w + f.top, ""};
        out.emplace(at, CellParams{cell, CellParamsText(cell, "")});
    }
    return out;
}

std::string CellText(const CellKey& key, const Frame& f)
{
    return key.y == LONG_MAX ? "\"" + key.other + "\""
                             : std::to_string(key.x - f.left) + "," + std::to_string(key.y - f.top);
}

std::string ParamsShown(const std::optional<std::string>& params)
{
    if (!params) return "none";
    std::string out = *params;
    while (!out.empty() && out.back() == '\n')
        out.pop_back();
    std::replace(out.begin(), out.end(), '\n', ';');
    return "{" + out + "}";
}

// Merges the grids of the three sides, each over the base's, into `out`'s
// frame, and writes the result into ours. A cell a side's grid does not hold
// is the base's there (empty where the base has none either); a cell a side
// changed that lies outside `out` is a conflict: the resize cut it away.
void MergeGrid(Level* base, const Side& o, const Side& t, const Frame& out,
               std::vector<LevelConflict>* conflicts)
{
    const Frame fb = base ? Frame{0, 0, base->sizeX, base->sizeY} : out;
    auto baseAt = [&](SInt16 l, long bx, long by) -> std::optional<UInt16> {
        if (!base) return std::nullopt;
        return fb.Holds(bx, by) ? base->piece[UInt32(l)][UInt32(fb.Index(bx, by))] : UInt16(0);
    };
    auto sideAt = [&](const Side& s, SInt16 l, long bx, long by) -> std::optional<UInt16> {
        if (s.frame.Holds(bx, by)) return s.level->piece[UInt32(l)][UInt32(s.frame.Index(bx, by))];
        // Without a base, a cell a side's grid does not reach is empty.
        return base ? baseAt(l, bx, by) : std::optional<UInt16>(0);
    };
    const SInt16 layers = o.level->numLayers;
    // No side resized (the most common merge): the cells merge in ours'
    // place, index by index.
    const bool inPlace = base && o.frame == fb && t.frame == fb && out == fb;
    std::vector<std::vector<UInt16>> merged{size_t(layers)};
    for (SInt16 l = 0; l < layers; l++) {
        if (inPlace) {
            const UInt16* b = base->piece[UInt32(l)].data;
            const UInt16* theirs = t.level->piece[UInt32(l)].data;
            UInt16* ours = o.level->piece[UInt32(l)].data;
            for (long c = 0; c < out.w * out.h; c++) {
                const UInt16 bv = b[c], ov = ours[c], tv = theirs[c];
                if (ov == tv || tv == bv) continue;
                if (ov == bv) {
                    ours[c] = tv;
                    continue;
                }
                std::string where = LevelLayerName(l);
                where += " at " + std::to_string(c % out.w);
                where += "," + std::to_string(c / out.w);
                conflicts->push_back({std::move(where), bv, ov, tv});
            }
            continue;
        }
        merged[size_t(l)].resize(size_t(out.w * out.h));
        UInt16* m = merged[size_t(l)].data();
        for (long y = 0; y < out.h; y++)
            for (long x = 0; x < out.w; x++) {
                const long bx = x + out.left, by = y + out.top;
                const std::optional<UInt16> bv = baseAt(l, bx, by), ov = sideAt(o, l, bx, by),
                                            tv = sideAt(t, l, bx, by);
                UInt16& into = m[y * out.w + x];
                into = ov ? *ov : 0;
                if (ov == tv || (bv && tv == bv)) continue;
                if (bv && ov == bv) {
                    into = tv ? *tv : 0;
                    continue;
                }
                conflicts->push_back(
                    {LevelLayerName(l) + " at " + std::to_string(x) + "," + std::to_string(y), bv, ov, tv});
            }
    }
    // What each side changed where the merged grid does not reach.
    for (const Side* s : {&o, &t}) {
        if (s->frame == out) continue;
        const Side& other = s == &o ? t : o;
        const std::string cut =
            " of " + std::string(s->name) + ", cut away by " +
            (base && other.frame == out ? std::string(other.name) + "' resize" : "the size ours keeps");
        for (SInt16 l = 0; l < layers; l++)
            for (long y = 0; y < s->frame.h; y++)
                for (long x = 0; x < s->frame.w; x++) {
                    const long bx = x + s->frame.left, by = y + s->frame.top;
                    if (out.Holds(bx, by)) continue;
                    const std::optional<UInt16> sv = sideAt(*s, l, bx, by), bv = baseAt(l, bx, by);
                    if (sv == bv || (!bv && sv == UInt16(0))) continue;
                    auto held = [&](const Side& side) {
                        return side.frame.Holds(bx, by) ? sideAt(side, l, bx, by) : std::nullopt;
                    };
                    const std::optional<UInt16> ov = held(o), tv = held(t);
                    conflicts->push_back(
                        {LevelLayerName(l) + " at " + std::to_string(x) + "," + std::to_string(y) + cut, bv,
                         ov, tv});
                }
    }

    // The parameters, cell by cell over the base.
    const auto bp = ParamsOf(base, fb), op = ParamsOf(o.level, o.frame), tp = ParamsOf(t.level, t.frame);
    std::set<CellKey> keys;
    for (const auto* side : {&bp, &op, &tp})
        for (const auto& entry : *side)
            keys.insert(entry.first);
    auto text = [](const std::map<CellKey, CellParams>& side, const CellKey& key) {
        auto found = side.find(key);
        return found == side.end() ? std::optional<std::string>()
                                   : std::optional<std::string>(found->second.text);
    };
    auto held = [](const Frame& f, const CellKey& key) { return key.y == LONG_MAX || f.Holds(key.x, key.y); };
    PlistTag* params = new PlistTag;
    params->SetTagName("Piece Params");
    auto tagOf = [](const std::map<CellKey, CellParams>& side, const CellKey& key) {
        auto found = side.find(key);
        return found == side.end() ? nullptr : found->second.tag;
    };
    const bool haveBase = base != nullptr;
    for (const CellKey& key : keys) {
        const auto bt = text(bp, key);
        const bool oursHolds = held(o.frame, key), theirsHold = held(t.frame, key);
        const auto ot = oursHolds ? text(op, key) : bt, tt = theirsHold ? text(tp, key) : bt;
        if (!held(out, key)) {
            if ((oursHolds && ot != bt) || (theirsHold && tt != bt)) {
                const Side& s = oursHolds && ot != bt ? o : t;
                conflicts->push_back(
                    {"params at " + CellText(key, s.frame) + " of " + s.name + ", cut away by a resize",
                     haveBase ? ParamsShown(bt) : "unknown", ParamsShown(ot), ParamsShown(tt)});
            }
            continue;
        }
        PlistTag* chosen = oursHolds ? tagOf(op, key) : tagOf(bp, key);
        if (ot != tt && !(haveBase && tt == bt)) {
            if (haveBase && ot == bt)
                chosen = theirsHold ? tagOf(tp, key) : tagOf(bp, key);
            else
                conflicts->push_back({"params at " + CellText(key, out),
                                      haveBase ? ParamsShown(bt) : "unknown", ParamsShown(ot),
                                      ParamsShown(tt)});
        }
        if (!chosen) continue;
        const std::string name = key.y == LONG_MAX ? key.other : std::to_string(out.Index(key.x, key.y));
        PlistTag* copy = params->NewDictionary(name.c_str());
        chosen->CopyTo(copy);
        copy->SetTagName(name.c_str());
    }

    // The merged grid, in ours' place.
    Level& ours = *o.level;
    if (!(o.frame == out))
        ours.SetLevelCorners(SInt16(out.left - o.frame.left), SInt16(out.top - o.frame.top),
                             SInt16(out.left - o.frame.left + out.w), SInt16(out.top - o.frame.top + out.h));
    for (SInt16 l = 0; l < layers; l++)
        if (!merged[size_t(l)].empty())
            std::memcpy(ours.piece[UInt32(l)].data, merged[size_t(l)].data(),
                        merged[size_t(l)].size() * sizeof(UInt16));
    if (ours.pieceParams) {
        ours.pieceParams->DeleteChildren();
        delete ours.pieceParams;
    }
    ours.pieceParams = params;
}

void MergeExits(const char* kind, Array<Str31>* base, Array<Str31>& ours, Array<Str31>& theirs,
                std::vector<LevelConflict>* conflicts)
{
    const auto count =
        MergeField(base ? std::optional<UInt32>(base->Size()) : std::nullopt, ours.Size(), theirs.Size());
    if (!count) {
        conflicts->push_back({std::string(kind) + " exits' count",
                              base ? std::to_string(base->Size()) : "none", std::to_string(ours.Size()),
                              std::to_string(theirs.Size())});
        return;
    }
    auto at = [](Array<Str31>& exits, UInt32 i) { return i < exits.Size() ? NameOf(exits[i]) : Name{}; };
    std::vector<Name> merged;
    for (UInt32 i = 0; i < *count; i++) {
        const std::optional<Name> b = base ? std::optional<Name>(at(*base, i)) : std::nullopt;
        const Name o = at(ours, i), t = at(theirs, i);
        const auto field = MergeField(b, o, t);
        if (!field)
            conflicts->push_back({std::string(kind) + " exit " + std::to_string(i), b ? Shown(*b) : "none",
                                  Shown(o), Shown(t)});
        merged.push_back(field ? *field : o);
    }
    SetNames(&ours, merged);
}

} // namespace

LevelConflict::LevelConflict(std::string where, std::string base, std::string ours, std::string theirs)
    : where(std::move(where)), base(std::move(base)), ours(std::move(ours)), theirs(std::move(theirs))
{
}

LevelConflict::LevelConflict(std::string where, std::optional<UInt16> base, std::optional<UInt16> ours,
                             std::optional<UInt16> theirs)
    : where(std::move(where)), cell(true), pieces{base, ours, theirs}
{
    std::string* words[3] = {&this->base, &this->ours, &this->theirs};
    for (int i = 0; i < 3; i++)
        *words[i] = pieces[i] ? std::to_string(*pieces[i]) : std::string("none");
}

std::vector<LevelConflict> MergeLevels(Level* base, Level& ours, Level& theirs)
{
    std::vector<LevelConflict> conflicts;
    const Shape o = ShapeOf(ours), t = ShapeOf(theirs);
    auto sameKind = [](const Shape& a, const Shape& b) {
        return a.layers == b.layers && a.pieceWidth == b.pieceWidth && a.pieceHeight == b.pieceHeight;
    };
    if (!sameKind(o, t) || (base && !sameKind(ShapeOf(*base), o))) {
        // Another number of layers or size of piece: no cell stands for another.
        conflicts.push_back({"size", base ? ShapeText(ShapeOf(*base)) : "none", ShapeText(o), ShapeText(t)});
    } else {
        // Each side's grid over the base's; the merged grid is the one a
        // side resized it to, and both resizing it differently is a conflict
        // of the size that keeps ours.
        const Side os{&ours, base ? FrameOver(*base, ours) : Frame{0, 0, ours.sizeX, ours.sizeY}, "ours"};
        const Side ts{&theirs, base ? FrameOver(*base, theirs) : Frame{0, 0, theirs.sizeX, theirs.sizeY},
                      "theirs"};
        const Frame fb = base ? Frame{0, 0, base->sizeX, base->sizeY} : os.frame;
        const Frame out = base && os.frame == fb ? ts.frame : os.frame;
        MergeGrid(base, os, ts, out, &conflicts);
        if ((!(os.frame == ts.frame) && !(os.frame == fb) && !(ts.frame == fb)) || (!base && !(o == t)))
            conflicts.push_back(
                {"size", base ? ShapeText(ShapeOf(*base)) : "none", ShapeText(o), ShapeText(t)});
    }

    const std::optional<std::vector<Name>> baseSets =
        base ? std::optional<std::vector<Name>>(SetNamesOf(*base)) : std::nullopt;
    const std::vector<Name> ourSets = SetNamesOf(ours), theirSets = SetNamesOf(theirs);
    const auto sets = MergeField(baseSets, ourSets, theirSets);
    if (!sets) {
        conflicts.push_back({"piece sets", baseSets ? NamesText(*baseSets) : "none", NamesText(ourSets),
                             NamesText(theirSets)});
    } else {
        SetNames(&ours.psetName, *sets);
        ours.numPieceSets = SInt16(sets->size());
    }

    const auto compressed = MergeField(base ? std::optional<UInt8>(base->compressed) : std::nullopt,
                                       UInt8(ours.compressed), UInt8(theirs.compressed));
    if (!compressed)
        conflicts.push_back({"compressed", base ? std::to_string(base->compressed) : "none",
                             std::to_string(ours.compressed), std::to_string(theirs.compressed)});
    else
        ours.compressed = *compressed;

    const std::optional<Name> baseSky = base ? std::optional<Name>(NameOf(base->skyMap.name)) : std::nullopt;
    const auto sky = MergeField(baseSky, NameOf(ours.skyMap.name), NameOf(theirs.skyMap.name));
    if (!sky)
        conflicts.push_back({"sky map", baseSky ? Shown(*baseSky) : "none", Shown(NameOf(ours.skyMap.name)),
                             Shown(NameOf(theirs.skyMap.name))});
    else
        std::memcpy(ours.skyMap.name, sky->data(), sky->size());

    MergeExits("side", base ? &base->sideExit : nullptr, ours.sideExit, theirs.sideExit, &conflicts);
    MergeExits("door", base ? &base->doorExit : nullptr, ours.doorExit, theirs.doorExit, &conflicts);
    return conflicts;
}

std::string ConflictListText(const std::string& levelPath, const std::vector<LevelConflict>& conflicts,
                             bool withheld, PieceNames* names)
{
    PieceNames numbers;
    if (!names) names = &numbers;
    auto named = [&](const std::optional<UInt16>& piece) {
        return piece ? names->Name(*piece) : std::string("none");
    };
    std::string out = std::string(kConflictListMarker) + "\n";
    out += "# The merge of \"" + levelPath + "\" found " + std::to_string(conflicts.size()) +
           (conflicts.size() == 1 ? " place" : " places") +
           " both sides changed, each its own way; the level holds ours at each.\n";
    if (withheld)
        out += "# The level is protected: what each side holds is not written here. With its password, "
               "read the common version, ours and theirs with git cat-file --textconv :1:\"" +
               levelPath + "\" (:2: ours, :3: theirs).\n";
    for (const LevelConflict& c : conflicts) {
        if (withheld) {
            out += c.where + ": base, ours and theirs withheld\n";
        } else if (c.cell) {
            // The words for the designer, the numbers for the editor's reading.
            out += c.where + ": base " + named(c.pieces[0]) + ", ours " + named(c.pieces[1]) + ", theirs " +
                   named(c.pieces[2]) + " (pieces " + c.base + ", " + c.ours + ", " + c.theirs + ")\n";
        } else {
            out += c.where + ": base " + c.base + ", ours " + c.ours + ", theirs " + c.theirs + "\n";
        }
    }
    return out;
}
