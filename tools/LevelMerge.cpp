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
#include <optional>
#include <set>
#include <unordered_map>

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

// Three values of one field: the merged one, or none for a conflict (ours stays).
template <typename T> std::optional<T> MergeField(const T& base, const T& ours, const T& theirs)
{
    if (ours == theirs || theirs == base) return ours;
    if (ours == base) return theirs;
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

// The parameters of a level by their cell's key, each with its text.
struct CellParams
{
    PlistTag* tag;
    std::string text;
};
std::unordered_map<std::string, CellParams> ParamsOf(Level& level)
{
    std::unordered_map<std::string, CellParams> out;
    if (!level.pieceParams) return out;
    for (unsigned short i = 0; i < level.pieceParams->NumChildren(); i++) {
        PlistTag* cell = level.pieceParams->GetChild(i);
        out.emplace(cell->GetName(), CellParams{cell, CellParamsText(cell, "")});
    }
    return out;
}

// Whether a side changed any cell or parameter of the base's grid.
bool GridChanged(Level& base, Level& side)
{
    for (SInt16 l = 0; l < base.numLayers; l++)
        if (std::memcmp(base.piece[UInt32(l)].data, side.piece[UInt32(l)].data,
                        size_t(base.numPieces) * sizeof(UInt16)) != 0)
            return true;
    const auto b = ParamsOf(base), s = ParamsOf(side);
    if (b.size() != s.size()) return true;
    for (const auto& [key, params] : b) {
        auto found = s.find(key);
        if (found == s.end() || found->second.text != params.text) return true;
    }
    return false;
}

// Theirs' grid, layers and parameters, in place of ours'.
void TakeGrid(Level& ours, Level& theirs)
{
    ours.piece = std::move(theirs.piece);
    ours.sizeX = theirs.sizeX;
    ours.sizeY = theirs.sizeY;
    ours.numLayers = theirs.numLayers;
    ours.numPieces = theirs.numPieces;
    ours.pieceWidth = theirs.pieceWidth;
    ours.pieceHeight = theirs.pieceHeight;
    ours.levelRect = theirs.levelRect;
    std::swap(ours.pieceParams, theirs.pieceParams);
    theirs.numLayers = 0;
}

void MergeCells(Level& base, Level& ours, Level& theirs, bool haveBase, std::vector<LevelConflict>* conflicts)
{
    const long cells = ours.numPieces, w = ours.sizeX;
    for (SInt16 l = 0; l < ours.numLayers; l++) {
        UInt16* o = ours.piece[UInt32(l)].data;
        const UInt16* t = theirs.piece[UInt32(l)].data;
        const UInt16* b = haveBase ? base.piece[UInt32(l)].data : nullptr;
        for (long c = 0; c < cells; c++) {
            if (o[c] == t[c]) continue;
            if (b && o[c] == b[c]) {
                o[c] = t[c];
            } else if (!b || t[c] != b[c]) {
                conflicts->push_back({LevelLayerName(l) + " at " + CellName(c, w),
                                      b ? std::to_string(b[c]) : "unknown", std::to_string(o[c]),
                                      std::to_string(t[c])});
            }
        }
    }
}

void MergeParams(Level& base, Level& ours, Level& theirs, bool haveBase,
                 std::vector<LevelConflict>* conflicts)
{
    if (!ours.pieceParams) {
        ours.pieceParams = new PlistTag;
        ours.pieceParams->SetTagName("Piece Params");
    }
    const auto b = haveBase ? ParamsOf(base) : std::unordered_map<std::string, CellParams>();
    const auto o = ParamsOf(ours), t = ParamsOf(theirs);
    // The keys in the order of their cells. Ours' dictionary keeps its
    // order; the cells theirs gave parameters follow it.
    std::set<std::pair<long, std::string>> keys;
    for (const auto* side : {&b, &o, &t})
        for (const auto& entry : *side) {
            const std::string& key = entry.first;
            long index = -1;
            const auto parsed = std::from_chars(key.data(), key.data() + key.size(), index);
            if (parsed.ec != std::errc() || parsed.ptr != key.data() + key.size()) index = -1;
            keys.emplace(index, key);
        }
    auto text = [](const std::unordered_map<std::string, CellParams>& side, const std::string& key) {
        auto found = side.find(key);
        return found == side.end() ? std::optional<std::string>()
                                   : std::optional<std::string>(found->second.text);
    };
    auto shown = [](const std::optional<std::string>& params) {
        if (!params) return std::string("none");
        std::string out = *params;
        while (!out.empty() && out.back() == '\n')
            out.pop_back();
        std::replace(out.begin(), out.end(), '\n', ';');
        return "{" + out + "}";
    };
    for (const auto& [index, key] : keys) {
        const auto bt = haveBase ? text(b, key) : std::optional<std::string>(), ot = text(o, key),
                   tt = text(t, key);
        if (ot == tt || (haveBase && tt == bt)) continue;
        if (!haveBase || ot != bt) {
            const std::string where =
                index >= 0 && index < ours.numPieces ? CellName(index, ours.sizeX) : "\"" + key + "\"";
            conflicts->push_back(
                {"params at " + where, haveBase ? shown(bt) : "unknown", shown(ot), shown(tt)});
            continue;
        }
        // Ours left the cell as the base had it: theirs' parameters, or none, take its place.
        if (ot) o.at(key).tag->Delete();
        if (tt) {
            PlistTag* added = ours.pieceParams->NewDictionary(key.c_str());
            t.at(key).tag->CopyTo(added);
        }
    }
}

void MergeExits(const char* kind, Array<Str31>& base, Array<Str31>& ours, Array<Str31>& theirs,
                std::vector<LevelConflict>* conflicts)
{
    const auto count = MergeField(base.Size(), ours.Size(), theirs.Size());
    if (!count) {
        conflicts->push_back({std::string(kind) + " exits' count", std::to_string(base.Size()),
                              std::to_string(ours.Size()), std::to_string(theirs.Size())});
        return;
    }
    auto at = [](Array<Str31>& exits, UInt32 i) { return i < exits.Size() ? NameOf(exits[i]) : Name{}; };
    std::vector<Name> merged;
    for (UInt32 i = 0; i < *count; i++) {
        const Name b = at(base, i), o = at(ours, i), t = at(theirs, i);
        const auto field = MergeField(b, o, t);
        if (!field)
            conflicts->push_back(
                {std::string(kind) + " exit " + std::to_string(i), Shown(b), Shown(o), Shown(t)});
        merged.push_back(field ? *field : o);
    }
    SetNames(&ours, merged);
}

} // namespace

std::vector<LevelConflict> MergeLevels(Level& base, Level& ours, Level& theirs)
{
    std::vector<LevelConflict> conflicts;
    const Shape b = ShapeOf(base), o = ShapeOf(ours), t = ShapeOf(theirs);
    if (o == t) {
        // Both resized alike: the base's cells stand for nothing, and only
        // cells the two sides hold alike merge.
        const bool haveBase = b == o;
        MergeCells(base, ours, theirs, haveBase, &conflicts);
        MergeParams(base, ours, theirs, haveBase, &conflicts);
    } else if (o == b && !GridChanged(base, ours)) {
        TakeGrid(ours, theirs);
    } else if (!(t == b && !GridChanged(base, theirs))) {
        conflicts.push_back({"size", ShapeText(b), ShapeText(o), ShapeText(t)});
    }

    const std::vector<Name> baseSets = SetNamesOf(base), ourSets = SetNamesOf(ours),
                            theirSets = SetNamesOf(theirs);
    const auto sets = MergeField(baseSets, ourSets, theirSets);
    if (!sets) {
        conflicts.push_back({"piece sets", NamesText(baseSets), NamesText(ourSets), NamesText(theirSets)});
    } else {
        SetNames(&ours.psetName, *sets);
        ours.numPieceSets = SInt16(sets->size());
    }

    const auto compressed = MergeField(base.compressed, ours.compressed, theirs.compressed);
    if (!compressed)
        conflicts.push_back({"compressed", std::to_string(base.compressed), std::to_string(ours.compressed),
                             std::to_string(theirs.compressed)});
    else
        ours.compressed = *compressed;

    const auto sky =
        MergeField(NameOf(base.skyMap.name), NameOf(ours.skyMap.name), NameOf(theirs.skyMap.name));
    if (!sky)
        conflicts.push_back({"sky map", Shown(NameOf(base.skyMap.name)), Shown(NameOf(ours.skyMap.name)),
                             Shown(NameOf(theirs.skyMap.name))});
    else
        std::memcpy(ours.skyMap.name, sky->data(), sky->size());

    MergeExits("side", base.sideExit, ours.sideExit, theirs.sideExit, &conflicts);
    MergeExits("door", base.doorExit, ours.doorExit, theirs.doorExit, &conflicts);
    return conflicts;
}

std::string ConflictListText(const std::string& levelPath, const std::vector<LevelConflict>& conflicts)
{
    std::string out = std::string(kConflictListMarker) + "\n";
    out += "# The merge of \"" + levelPath + "\" found " + std::to_string(conflicts.size()) +
           (conflicts.size() == 1 ? " place" : " places") +
           " both sides changed, each its own way; the level holds ours at each.\n";
    for (const LevelConflict& c : conflicts)
        out += c.where + ": base " + c.base + ", ours " + c.ours + ", theirs " + c.theirs + "\n";
    return out;
}
