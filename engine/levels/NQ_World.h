// The world of a levels file: every level on one map, laid out by the exits
// that join them, and each exit checked.
//
// A level leads on through its side exits (two on each side: slot 0 the
// first left, 1 the first right, 2 the first top, 3 the first bottom, 4 to 7
// the second of each side in the same order) and its eight doors. The level a
// level's right exit names stands to its right, and so for the left, the top
// and the bottom; each exit at its own place along its side: the side-exit
// markers on the Stamps layer, taken nearest a side first along it, or the
// side's middle when the side has no marker for it. Levels joined to the
// start level by no side exit are laid out apart, below, in a row of their
// own, each group side exits join in a slot of its own there. A place a
// designer sets by hand overrides the exits for that level and its group;
// those places and the one-way exits the designer means are kept in the
// places file, "World.places" in the levels file's folder: a property list
// the game never reads.
//
// Nothing here draws on a window or asks the designer: the world window, the
// levels checker and the world's picture all read and lay out the world
// through these functions.
#pragma once

#include "NQ_Types.h"

#include <array>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

class Level;

// ---- the exits of a level ------------------------------------------------------------------

enum WorldSide : UInt8 { kWorldLeft, kWorldRight, kWorldTop, kWorldBottom };
constexpr int kWorldSideExits = 8, kWorldDoors = 8;
// A side exit slot's side, and whether it is the second of its side.
inline WorldSide SideOfExit(int slot)
{
    return WorldSide(slot & 3);
}
inline bool SecondOfSide(int slot)
{
    return slot >= 4;
}
// The side across from a side: left for right, top for bottom.
inline WorldSide OppositeSide(WorldSide side)
{
    return WorldSide(side ^ 1);
}
// "left", "right", "top", "bottom".
const char* WorldSideName(WorldSide side);
// A side exit as a designer names it: "the first right exit"; a door: "door 3" (slot 2).
std::string SideExitWords(int slot);
std::string DoorWords(int slot);
// The key of a side exit in the places file: "right 1", "left 2".
std::string SideExitKey(int slot);
// The slot of such a key, -1 for none.
int SideExitOfKey(const std::string& key);

// The markers of the Stamps layer (layer 8, the ninth) that place exits.
constexpr SInt16 kWorldStampsLayer = 8;
constexpr UInt16 kDoorMarkerFirst = 1792; // door n (0 to 7) is 1792 + n
bool IsSideExitMarker(UInt16 piece);      // 2048, 2049, 2052, 2053

// What the world needs of a level: read from its file without its pictures
// or piece sets, or taken from a level open in the editor.
struct WorldLevel
{
    std::string name;            // Mac Roman, the file's name without ".plist"
    SInt16 sizeX = 0, sizeY = 0; // in cells; 0 for a level that did not read
    UInt16 pieceWidth = 32, pieceHeight = 32;
    // The level each exit names (Mac Roman); empty for none ("0", "" and
    // "    -" in the file all mean none).
    std::array<std::string, kWorldSideExits> sideExits;
    std::array<std::string, kWorldDoors> doors;
    // Each side exit's place along its side, in cells from the side's top or
    // left end: its marker's row (left and right) or column (top and bottom),
    // the side's middle without one; and whether a marker set it.
    std::array<SInt16, kWorldSideExits> exitAt{};
    std::array<bool, kWorldSideExits> exitMarked{};
    // Each door's marker cell, (-1, -1) when the level has none for it.
    std::array<SInt16, kWorldDoors> doorX{}, doorY{};
    // Why the level's file did not read (then it is drawn as a blank of
    // kWorldBlankSize cells and leads nowhere); empty when it read.
    std::string readFault;

    // The size it takes in the world: its own, or the blank's.
    SInt32 Width() const;
    SInt32 Height() const;
};
// The size a level that did not read stands in the world at: a room.
constexpr SInt16 kWorldBlankW = 20, kWorldBlankH = 14;

// The cell of the level an exit is at: a door's marker, a side exit's place
// at its edge. False when no marker places it (the cell is then the side's
// middle at its edge, or the level's middle for a door).
bool ExitCell(const WorldLevel& level, bool door, int slot, SInt16* x, SInt16* y);

// The world's part of a level that read (its name, size, exits and markers).
WorldLevel WorldLevelOf(const Level& level);
// Reads the world's part of the level `name` (Mac Roman, without ".plist")
// from the levels file `folder`, deciphered under `key` (a Pascal string;
// empty: plain): 0, or a result of NQ_Levels.h with its words in readFault.
// Neither pieces sets nor sky maps are read.
SInt16 ReadWorldLevel(const std::string& folder, const std::string& name, const unsigned char* key,
                      WorldLevel* out);

// ---- the places file -----------------------------------------------------------------------

extern const char kWorldPlacesFileName[]; // "World.places"

struct WorldPlace
{
    SInt32 x = 0, y = 0; // the level's top-left cell in the world
    bool operator==(const WorldPlace& o) const { return x == o.x && y == o.y; }
    bool operator!=(const WorldPlace& o) const { return !(*this == o); }
};

struct WorldPlaces
{
    // Places set by hand, by level name (Mac Roman).
    std::map<std::string, WorldPlace> places;
    // Side exits meant to lead one way: (level name, slot).
    std::set<std::pair<std::string, int>> oneWayMeant;

    bool Empty() const { return places.empty() && oneWayMeant.empty(); }
    bool operator==(const WorldPlaces& o) const { return places == o.places && oneWayMeant == o.oneWayMeant; }
};

// Follows a level renamed (`to` the new name) or deleted (`to` empty): its
// place and its one-way marks go with it. Whether anything changed.
bool RenameLevelInPlaces(WorldPlaces* places, const std::string& from, const std::string& to);

// Reads the places file's text: 0 with `out` filled. Each entry that cannot
// be read (a place without its X and Y, an exit that is no side exit) is
// named in `fault`, "; " between them, and every other entry is still read
// into `out`: then kLevelsDamagedErr, and `partial` (when given) true. A
// text that cannot be read as a whole (no property list, cut short, another
// version): kLevelsUnreadableErr or kLevelsDamagedErr with what is wrong in
// `fault` and `out` left empty.
SInt16 ReadWorldPlaces(const std::string& text, WorldPlaces* out, std::string* fault,
                       bool* partial = nullptr);
// Reads the places file of the levels file `folder`: 0 with `out` filled
// (left empty when there is no file), or as ReadWorldPlaces refuses.
SInt16 LoadWorldPlaces(const std::string& folder, WorldPlaces* out, std::string* fault,
                       bool* partial = nullptr);
// The file's text.
std::string WorldPlacesText(const WorldPlaces& places);
// Writes the places through the one safe-save path; empty places remove the
// file. 0, or kLevelsWriteErr with errno the reason (EACCES for a places file
// there that cannot be read, which is never written over nor removed).
SInt16 SaveWorldPlaces(const std::string& folder, const WorldPlaces& places);

// ---- the world -----------------------------------------------------------------------------

// A link drawn between two levels: a side exit from the edge of its level to
// the edge of the level it names, a door from the door's cell to the level
// it names. Points are in world cells (a cell's middle at x + 0.5).
struct WorldLink
{
    bool door = false;
    SInt32 from = -1; // the level the exit is in
    int slot = 0;     // the exit's slot, side exits or doors
    SInt32 to = -1;   // the level it names, -1 when none of the file
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool fault = false; // drawn red: it leads to no level, or one way not meant
};

enum class WorldFaultKind {
    kNoSuchLevel,   // an exit names a level that is not in the file
    kOneWay,        // a side exit's level does not lead back through the opposite side
    kSamePlace,     // two levels laid out over each other: the exits disagree
    kUnreached,     // no chain of exits leads to the level from the start level
    kNoStartLevel,  // the start level is not a level of the file
    kUnreadable,    // the level's file does not read
    kPlaceOfNoLevel // the places file places a level that is not in the file
};

struct WorldFault
{
    WorldFaultKind kind = WorldFaultKind::kNoSuchLevel;
    SInt32 level = -1; // the level it is about, -1 for none of the file
    bool door = false; // the exit it is about: a door or a side exit
    int slot = -1;     // -1: no exit
    SInt32 other = -1; // the other level (one over another, the one an exit leads to)
    // Meant by the designer (a one-way exit marked so): listed, not a fault.
    bool meant = false;
    std::string words; // the sentence a designer reads (UTF-8)
};

class World
{
  public:
    std::vector<WorldLevel> levels; // in the folder's order: Mac Roman names, sorted by their bytes
    std::string startLevel;         // Mac Roman; empty: the file has none yet
    WorldPlaces places;
    // Why the places file, or some of its entries, cannot be used (the
    // layout then comes from the entries that read, or from the exits
    // alone); empty when it read whole or there was none.
    std::string placesFault;
    // A places file that held what cannot be read is kept aside under this
    // name, beside it, before it is next written; empty: nothing to keep.
    std::string placesAside;
    // A places file is there that this user cannot read: it is never written
    // over (placesFault says so and how to mend it).
    bool placesUnreadable = false;

    // Made by LayOut: each level's place, whether a hand-set place put it
    // there, the links and the faults (each level's in its order, by kind:
    // the file's first, then exits, places, reach).
    std::vector<WorldPlace> at;
    std::vector<bool> handSet;
    std::vector<WorldLink> links;
    std::vector<WorldFault> faults;

    // The level of that name, -1 for none.
    SInt32 Find(const std::string& name) const;
    // Lays the world out from the levels, the start level and the places,
    // and finds the links and the faults. Linear in the levels and exits
    // but for the overlap search, which sorts.
    void LayOut();
    // Faults that are not meant.
    SInt32 FaultCount() const;
    // The world's bounds in cells: every level's place and size.
    void Bounds(SInt32* left, SInt32* top, SInt32* right, SInt32* bottom) const;
    // The level whose rectangle holds the world cell, the last drawn on top; -1 for none.
    SInt32 LevelAt(double x, double y) const;
    // The level an exit leads to: the side exit `slot` of `level`'s, -1 when none.
    SInt32 ExitTarget(SInt32 level, int slot) const;

  private:
    std::map<std::string, SInt32> index; // made by LayOut
};

// Reads the places file of the levels file `folder` into the world: its
// places, and for a file that held what cannot be read the words that say
// so (placesFault) and the name it is to be kept under (placesAside).
void ReadPlacesOfWorld(const std::string& folder, World* world);
// Keeps the places file aside as `world->placesAside`, a copy beside it,
// before it is written over: 0 (placesAside then empty; so also when there
// is nothing to keep), or kLevelsWriteErr with errno the reason. The copy is
// made as a new file, never over one another program put at its name: the
// next free name is taken then.
SInt16 KeepPlacesAside(const std::string& folder, World* world);

// Reads a levels file's world: every "<name>.plist" of `folder` (its key, a
// Pascal string, empty for plain), its places file, and lays it out with
// `startLevel` as the start. A level that does not read stays in the world
// with its fault. 0, or kLevelsNotFoundErr when the folder cannot be listed.
SInt16 ReadWorld(const std::string& folder, const unsigned char* key, const std::string& startLevel,
                 World* out);

// ---- the world drawn -----------------------------------------------------------------------

// A picture of a level to draw in its place, at any scale: `width` x
// `height` pixels of xRGB (0xFFRRGGBB), row after row. The world window keeps
// one for each level and makes it again only when the level changes.
struct WorldLevelPicture
{
    SInt32 width = 0, height = 0;
    std::vector<UInt32> pixels;
    // Or the pixels in a WorldPictureStore, in place of `pixels`.
    UInt32* stored = nullptr;

    const UInt32* Pixels() const { return stored ? stored : pixels.data(); }
    // Whether it holds its width x height pixels.
    bool Whole() const
    {
        return width > 0 && height > 0 && (stored || pixels.size() >= size_t(width) * size_t(height));
    }
};

// The pictures of a world's many levels in a few large blocks of memory, in
// place of a block each: thousands of small blocks new to the process each
// cost the system a page's fault, a block of whole large pages one for
// hundreds of them.
class WorldPictureStore
{
  public:
    WorldPictureStore() = default;
    WorldPictureStore(const WorldPictureStore&) = delete;
    WorldPictureStore& operator=(const WorldPictureStore&) = delete;
    ~WorldPictureStore() { Clear(); }
    // `count` pixels, not cleared, kept until Clear: null when no memory.
    UInt32* Take(size_t count);
    // Every block let go: the pictures taken from them must be gone first.
    void Clear();

  private:
    std::vector<UInt32*> blocks;
    size_t used = 0, size = 0; // of the last block, in pixels
};

// The colours the world is drawn in.
constexpr UInt32 kWorldBackColour = 0xFF303438;
constexpr UInt32 kWorldBlankColour = 0xFF707478; // a level without a picture
constexpr UInt32 kWorldFrameColour = 0xFF101010;
constexpr UInt32 kWorldLinkColour = 0xFF40D040;  // a side exit both ways, or one way as meant
constexpr UInt32 kWorldDoorColour = 0xFF50A0FF;  // a door's arrow
constexpr UInt32 kWorldFaultColour = 0xFFE02020; // a link at fault, and the shade of a level at fault

// Where the world is drawn: a world cell is `cellPixels` pixels a side, and
// the picture's top-left pixel is world cell (left, top).
struct WorldView
{
    double cellPixels = 1;
    double left = 0, top = 0;
};

// The level `i`'s rectangle in the pixels of `view`: [x0, x1) x [y0, y1), its frame inside it.
void WorldLevelPixels(const World& world, const WorldView& view, SInt32 i, SInt32* x0, SInt32* y0, SInt32* x1,
                      SInt32* y1);

// A level's name to write on the world drawn in `view`: the level's
// rectangle inside its frame, in pixels, and its name (UTF-8).
struct WorldNameTag
{
    SInt32 left = 0, top = 0, right = 0, bottom = 0;
    std::string name;
};
// The tags of the levels that show in a picture of width x height pixels.
std::vector<WorldNameTag> WorldNameTags(const World& world, const WorldView& view, SInt32 width,
                                        SInt32 height);

// Draws the world into `pixels` (xRGB, `width` x `height`, rows of `width`):
// the back, each level's picture (from `pictureOf`, scaled to its place;
// null or empty: a blank) framed, the levels at fault shaded red, then the
// links (doors with an arrowhead), red when at fault.
using WorldPictureProc = std::function<const WorldLevelPicture*(SInt32 level)>;
void DrawWorld(const World& world, const WorldView& view, const WorldPictureProc& pictureOf, UInt32* pixels,
               SInt32 width, SInt32 height);
// The same drawing's part whose top-left pixel is (originX, originY) of the
// picture: `pixels` (rows of `width`) gets width x height pixels, each the
// same as DrawWorld gives there.
void DrawWorldPart(const World& world, const WorldView& view, const WorldPictureProc& pictureOf,
                   UInt32* pixels, SInt32 originX, SInt32 originY, SInt32 width, SInt32 height);
// The view that shows the whole world in a picture no larger than maxWidth x
// maxHeight at a whole number of pixels a cell when it fits (at least one),
// else below; with a margin of a cell. Gives the picture's size.
WorldView WholeWorldView(const World& world, SInt32 maxWidth, SInt32 maxHeight, SInt32* width,
                         SInt32* height);
// What is drawn over the world before it is written (its levels' names): the
// pixels as DrawWorld takes them.
using WorldOverProc = std::function<void(UInt32* pixels, SInt32 width, SInt32 height)>;
// Writes the world drawn in `view` (and `over` drawn over it, when given) as
// a PNG picture of width x height pixels at `path`, through a temporary file
// beside it moved over it only once whole: a failure leaves what was there,
// and says why in `why`.
bool WriteWorldImage(const World& world, const WorldView& view, const WorldPictureProc& pictureOf,
                     SInt32 width, SInt32 height, const std::string& path, std::string* why,
                     const WorldOverProc& over = {});
