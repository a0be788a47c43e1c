// Terrains of a piece set: named ground kinds (grass, water, a cave wall) and,
// for each piece, which of them lies at its corners, its edges and its middle.
// They are kept beside the set in a property list of their own,
// "<set>.terrains" in the "Piece Sets" folder, which the game never reads; a
// level stores only pieces, and the terrain at a cell is read back from the
// marks of the piece placed there.
//
// Two kinds of set come from the marks alone. A corner set marks only corners
// (the 16-piece sets): terrain lies on the points where four cells meet, and
// a cell painted gives its four corners the terrain. A cell set marks edges or
// middles too (the 47-piece "blob" sets): terrain fills cells, and a cell's
// edge holds the terrain when the cell across it holds it too, a corner when
// the three cells around it do.
#pragma once

#include "NQ_Types.h"

#include <array>
#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

class Level;
class PieceSet;

// A mark's value: no terrain, a terrain (1 to kMaxTerrains, its place in the
// set's list plus one), or "does not matter".
const UInt8 kTerrainEmpty = 0;
const UInt8 kTerrainAny = 0xFF;
const UInt8 kMaxTerrains = 32;

// The places of a piece that take a mark, clockwise from the top-left corner,
// then the middle.
enum TerrainSpot : UInt8 {
    kSpotTopLeft,
    kSpotTop,
    kSpotTopRight,
    kSpotRight,
    kSpotBottomRight,
    kSpotBottom,
    kSpotBottomLeft,
    kSpotLeft,
    kSpotMiddle,
    kTerrainSpots
};
// "top-left", "top", ..., "middle".
extern const char* const kTerrainSpotNames[kTerrainSpots];

using TerrainSpots = std::array<UInt8, kTerrainSpots>;

struct TerrainKind
{
    std::string name; // Mac Roman, 1 to 31 characters
    UInt8 red = 0, green = 0, blue = 0;
};

struct PieceMarks
{
    TerrainSpots at;
    UInt16 weight = 1; // how often it is chosen among pieces that match alike
    PieceMarks() { at.fill(kTerrainAny); }
    bool Marked() const;
    bool operator==(const PieceMarks& other) const { return at == other.at && weight == other.weight; }
};

class TerrainSet
{
  public:
    std::vector<TerrainKind> terrains;
    std::map<UInt16, PieceMarks> marks; // by the piece's place in its set; only marked pieces

    bool Empty() const { return terrains.empty() && marks.empty(); }
    // A set that marks edges or middles: terrain fills cells.
    bool FillsCells() const;
    // The marks of a piece (all "does not matter" for one not marked).
    PieceMarks MarksOf(UInt16 piece) const;
    void SetMarks(UInt16 piece, const PieceMarks& m);
    // Takes a terrain out, and its marks with it (they become "does not matter").
    void DeleteTerrain(UInt8 terrain);
    // The terrain's name, "empty" or "any" for the others.
    std::string NameOf(UInt8 value) const;
    // What a reader hears of a piece's marks: "top-left grass, top grass, ...";
    // "no marks" for none.
    std::string DescribeMarks(UInt16 piece) const;
    // What does not match the set that has `numPieces` pieces (a terrain
    // named twice among them), each fault a sentence; nothing when it matches.
    std::vector<std::string> Faults(SInt32 numPieces) const;
    enum class FaultKind : UInt8 { kNamedTwice, kPastTheSet, kUnnamedTerrain };
    struct Fault
    {
        FaultKind kind;
        std::string text; // as Faults gives it
    };
    std::vector<Fault> FaultList(SInt32 numPieces) const;

    bool operator==(const TerrainSet& other) const;
};

// Why a name cannot be a terrain's of a set.
enum class TerrainNameFault : UInt8 {
    kNone,
    kEmpty,      // no name
    kUnstorable, // a character the marks file cannot store
    kTooLong,    // over 31 characters
    kInUse,      // another terrain of the set has it
};
struct TerrainNameCheck
{
    TerrainNameFault why = TerrainNameFault::kNone;
    std::string macRoman;  // the name as stored (when it converts)
    std::string character; // kUnstorable: the character, as typed (UTF-8)
    size_t length = 0;     // kTooLong: its characters
    UInt8 inUse = 0;       // kInUse: the terrain that has it (1 on)
};
const size_t kMaxTerrainName = 31;
// A name typed (UTF-8) for a terrain of `set`: for a new terrain (`renaming`
// -1) or in place of the name of terrain `renaming` + 1.
TerrainNameCheck CheckTerrainName(const std::string& utf8, const TerrainSet& set, int renaming);

// "<set>.terrains".
std::string TerrainsFileName(const std::string& setName);
// Reads a set's marks from the folder: 0 with `out` filled (left empty when
// the set has no marks file), or kLevelsUnreadableErr / kLevelsDamagedErr with
// what is wrong in `fault`, `out` left empty. Never ends the program. A
// terrain named twice is read with the rest (its marks are its own); the
// double is in `out`, which TerrainSet::Faults names.
SInt16 LoadTerrains(const std::string& folder, const std::string& setName, TerrainSet* out,
                    std::string* fault);
// The same from a file's text.
SInt16 ReadTerrains(const std::string& text, TerrainSet* out, std::string* fault);
// Writes the marks through the one safe-save path (an empty set removes the
// file): 0, or kLevelsWriteErr with errno the reason.
SInt16 SaveTerrains(const std::string& folder, const std::string& setName, const TerrainSet& set);
// The file's text.
std::string TerrainsText(const TerrainSet& set);

// ---- the matcher ---------------------------------------------------------------------------

// What a cell asks for, a value per spot (kTerrainAny where it asks nothing).
// The pieces whose marks agree with it at every spot both mark, one of them
// taken at random by weight; where none agrees, the piece that disagrees at
// the fewest spots, the first of them.
struct TerrainChoice
{
    SInt32 piece = -1; // the piece's place in the set; -1: the cell is left empty
    bool exact = true; // false: the nearest match, no piece agreeing
};

class TerrainMatcher
{
  public:
    explicit TerrainMatcher(const TerrainSet& set);
    // `current`: the piece there now (-1 none); kept when it agrees, so that
    // painting over a place never reshuffles it. A cell asking no terrain at
    // any spot is left empty, or keeps a piece of no terrain.
    TerrainChoice Choose(const TerrainSpots& wanted, SInt32 current);
    // The pieces that agree with the wanted spots, in the set's order.
    const std::vector<UInt16>& Matches(const TerrainSpots& wanted);
    // The random draw, a value in 0 .. n - 1; the engine's generator unless set.
    std::function<UInt32(UInt32)> random;

  private:
    struct Found
    {
        std::vector<UInt16> exact;
        std::vector<UInt16> weights; // of the exact pieces, in their order
        UInt32 totalWeight = 0;
        SInt32 nearest = -1;
    };
    const Found& Find(const TerrainSpots& wanted);
    const TerrainSet& set;
    std::vector<std::pair<UInt16, PieceMarks>> pieces;
    std::unordered_map<UInt64, Found> cache; // node-based: `last` stays valid as it grows
    UInt64 lastKey = 0;
    const Found* last = nullptr;
};

// ---- painting a layer ----------------------------------------------------------------------

// Why the painter can place none of the pieces the marks name; it paints
// with no piece past the set's end, numbered 0, or of draw property 0 in the level.
enum class TerrainsUnpaintable : UInt8 {
    kPaintable,    // a marked piece can be placed
    kNoTerrains,   // the set names no terrain
    kNoMarks,      // terrains named, but no piece marked
    kPastTheSet,   // every marked piece lies past the set's last
    kNumberedZero, // the marked pieces of the set are numbered 0 (the set's first at number 0)
    kNotDrawn,     // the marked pieces of the set have draw property 0
};
struct TerrainsPaintable
{
    TerrainsUnpaintable why = TerrainsUnpaintable::kPaintable;
    UInt16 piece = 0; // the first marked piece that shows why
    SInt32 count = 0; // how many marked pieces show it
};
TerrainsPaintable WhyTerrainsUnpaintable(const TerrainSet& terrains, const Level& level, PieceSet& pieceSet);

// Paints terrains into one layer of a level with the pieces of one of its
// sets. The terrain already there is read from the pieces placed; each call
// gives the cells painted their terrain (kTerrainEmpty erases it) and chooses
// a piece for each of them and of the cells around them that are empty or
// hold a marked piece of the set; a cell around them holding a piece of
// another set, or one the set does not mark, stays as it is, its terrain
// read as none. Cells are changed
// only through `set`, which receives the new global piece number (0: empty);
// a cell given the nearest match is also handed to `unmatched`.
class TerrainPainter
{
  public:
    TerrainPainter(Level& level, SInt8 layer, PieceSet& pieceSet, const TerrainSet& terrains);
    using SetCell = std::function<void(SInt16 x, SInt16 y, UInt16 piece)>;
    using Unmatched = std::function<void(SInt16 x, SInt16 y)>;
    // `cells`: the cells painted, as x + y * level width, each once.
    void Paint(const std::vector<SInt32>& cells, UInt8 terrain, const SetCell& set,
               const Unmatched& unmatched);
    TerrainMatcher& Matcher() { return matcher; }

  private:
    // The terrain a placed piece gives the spot, kTerrainAny when it says none.
    UInt8 MarkAt(SInt16 x, SInt16 y, TerrainSpot spot) const;
    Level& level;
    SInt8 layer;
    PieceSet& pieceSet;
    // The marks of the pieces a cell can hold: none past the set, nor one
    // numbered 0 (a set whose first piece is numbered 0 cannot place it), nor
    // one of draw property 0 (beside a stroke, a cell holding one keeps it, as
    // it keeps a piece the set does not mark).
    TerrainSet terrains;
    std::vector<PieceMarks> byPiece; // the same by the piece's place in the set, for the cells read
    TerrainMatcher matcher;
    bool fillsCells;
};

// ---- the marks drawn over a piece -----------------------------------------------------------

// A piece drawn in `cell` is cut in thirds each way: the top-left third is
// its top-left corner, the top middle its top edge, the centre its middle,
// and so on round. The spot under the point (h, v); kTerrainSpots outside the cell.
TerrainSpot TerrainSpotAt(const Rect& cell, SInt16 h, SInt16 v);
// The square a spot's mark is drawn in: a quarter of the cell's width (at
// least 4 pixels) a side, at the cell's corner, the middle of its edge or its
// centre.
Rect TerrainMarkRect(const Rect& cell, TerrainSpot spot);
// Draws the marks of a piece over its picture in an xRGB image of `width` x
// `height` pixels (rows of `width`), the piece drawn in `cell` of it: a
// terrain's mark a square of its colour framed in black, "empty" a white
// square framed in black, "does not matter" nothing. Clipped to the image.
void DrawTerrainMarks(UInt32* pixels, SInt32 width, SInt32 height, const Rect& cell, const PieceMarks& marks,
                      const TerrainSet& set);

// ---- the usual layouts ---------------------------------------------------------------------

// The 16 pieces of a corner set from `first` on: piece first + i has the
// terrain at its top-left when bit 0 of i is set, top-right bit 1,
// bottom-right bit 2, bottom-left bit 3, and none at the other corners.
void MarkCornerLayout(TerrainSet* set, UInt16 first, UInt8 terrain);
// What each of the 47 pieces of a blob set holds, in order: a bit per
// neighbour of the terrain (top 1, right 2, bottom 4, left 8, top-left 16,
// top-right 32, bottom-right 64, bottom-left 128), a corner only between two
// edges that hold it.
std::vector<UInt8> BlobLayoutMasks();
// The 47 pieces of a blob set from `first` on, marked as BlobLayoutMasks says,
// each with the terrain in its middle.
void MarkBlobLayout(TerrainSet* set, UInt16 first, UInt8 terrain);
