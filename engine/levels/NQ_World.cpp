/*
 * Builds a map of a levels folder: each level stands where its side exits join its neighbours, and
 * the map can be written out as a picture. ReadWorld loads the levels, then the hand-set places,
 * then runs LayOut, which turns both into positions, links and faults that the drawing and
 * hit-testing code reads. After a change to levels, places or the start level, LayOut has to run
 * again. Positions are in world cells until a WorldView scales them to pixels. ReadPlacesOfWorld
 * notes whether an unusable places file must be preserved, so KeepPlacesAside has to come before
 * SaveWorldPlaces.
 */
#include "NQ_World.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "NQ_Engine.h"
#include "NQ_Levels.h"
#include "NQ_MacRoman.h"
#include "NQ_PNGStream.h"
#include "NQ_PLISTs.h"
#include "NQ_Paths.h"
#include "NQ_StringUtils.h"
#include "NQ_TextUtils.h"

namespace {

// Written by WorldPlacesText and compared for equality by ReadWorldPlaces, so raising it makes
// files that carry the former number refused whole.
constexpr short kPlacesVersion = 1;
// A place further out than this is no place a designer set.
constexpr long kFarthestPlace = 1000000;

// Frees the tags below the root when the scope ends, so the early returns in the reader need no
// cleanup of their own.
struct PlistTree
{
    PlistTag root;
    ~PlistTree() { root.DeleteChildren(); }
};

// Level names are held in MacRoman while the fault texts are UTF-8, so a name is converted here
// before it is joined to one.
std::string Shown(const std::string& macRoman)
{
    return "\"" + MacRomanToUTF8(macRoman) + "\"";
}

// The name is a length byte followed by its characters: 5 and then "Caves" gives "Caves". One that
// is not a link gives an empty string, which the rest of the code takes as no exit in that slot.
std::string ExitName(const unsigned char* name)
{
    if (!IsExitLink(name)) return std::string();
    return std::string(reinterpret_cast<const char*>(name) + 1, name[0]);
}

// The type is length-prefixed as well. The length is compared first, so a longer type that merely
// begins with "dict" does not match, and a tag with no type is not a dictionary.
bool IsDict(PlistTag* tag)
{
    const unsigned char* type = tag->type;
    return type && type[0] == 4 && std::memcmp(type + 1, "dict", 4) == 0;
}

// Turns down the whole file. The output is emptied so that the caller is not left with half-read
// places, unlike a bad entry, which costs only itself. A null fault is allowed.
SInt16 Refuse(std::string* fault, const std::string& why, WorldPlaces* out)
{
    *out = WorldPlaces();
    if (fault) *fault = why;
    return kLevelsDamagedErr;
}

// Each side exit's place along its side from the level's side-exit markers:
// a marker belongs to the side it lies nearest (left and right before top and
// bottom where it lies as near), and a side's markers go to its first exit,
// then its second, in their order along it.
void PlaceExits(const UInt16* stamps, SInt16 w, SInt16 h, WorldLevel* out)
{
    // Indexed by side in the order left, right, top, bottom, the same order as the distances in d
    // below.
    std::array<std::vector<SInt16>, 4> along;
    if (stamps)
        for (SInt32 y = 0; y < h; ++y)
            for (SInt32 x = 0; x < w; ++x) {
                // The stamps run row by row: in a level 100 cells wide, cell (3, 2) is entry 203.
                const UInt16 p = stamps[size_t(y) * size_t(w) + size_t(x)];
                if (p >= kDoorMarkerFirst && p < kDoorMarkerFirst + kWorldDoors) {
                    const int door = p - kDoorMarkerFirst;
                    // The first marker met, from the top row down and left to right, gives a door
                    // its cell; later ones for the same door are ignored. This relies on
                    // ResetMarkers having set -1 beforehand.
                    if (out->doorX[size_t(door)] < 0) {
                        out->doorX[size_t(door)] = SInt16(x);
                        out->doorY[size_t(door)] = SInt16(y);
                    }
                }
                if (!IsSideExitMarker(p)) continue;
                // Distances to the left, right, top and bottom edges. In a 100 x 28 level a marker
                // at (98, 20) has 98, 1, 20 and 7, so it belongs to the right side.
                const SInt32 d[4] = {x, w - 1 - x, y, h - 1 - y};
                int side = 0;
                // The strict comparison keeps the earlier side on a tie: a marker at (0, 0) counts
                // for the left, not the top.
                for (int s = 1; s < 4; ++s)
                    if (d[s] < d[side]) side = s;
                // Only the coordinate that runs along the side is kept: the row for left and
                // right, the column for top and bottom.
                along[size_t(side)].push_back(SInt16(side < 2 ? y : x));
            }
    for (int slot = 0; slot < kWorldSideExits; ++slot) {
        const WorldSide side = SideOfExit(slot);
        std::vector<SInt16>& marks = along[side];
        std::sort(marks.begin(), marks.end());
        const size_t nth = SecondOfSide(slot) ? 1 : 0;
        const SInt16 length = side == kWorldLeft || side == kWorldRight ? h : w;
        // Sorted marks {5, 20} put the first exit at 5 and the second at 20. With a single mark
        // the second exit counts as unmarked and stands at the middle of its side, 14 for a height
        // of 28. Marks past the second are not used.
        out->exitMarked[size_t(slot)] = nth < marks.size();
        out->exitAt[size_t(slot)] = nth < marks.size() ? marks[nth] : SInt16(length / 2);
    }
}

// Sets what "no marker" looks like: -1 for a door, because 0 is a real column, and the marked flag
// for a side exit. It has to run before PlaceExits, which fills a door only while its column is
// negative.
void ResetMarkers(WorldLevel* out)
{
    out->doorX.fill(-1);
    out->doorY.fill(-1);
    out->exitAt.fill(0);
    out->exitMarked.fill(false);
}

// The cell an exit is drawn from: the side exit's cell at its edge, the
// door's marker (the level's middle without one). In world cells.
void ExitPoint(const WorldLevel& l, const WorldPlace& p, bool door, int slot, double* x, double* y)
{
    // The half cell puts the point in the centre of the marker's cell: a marker at (3, 4) in a
    // level placed at (10, 0) gives (13.5, 4.5).
    if (door) {
        const bool marked = l.doorX[size_t(slot)] >= 0;
        *x = p.x + (marked ? l.doorX[size_t(slot)] + 0.5 : l.Width() / 2.0);
        *y = p.y + (marked ? l.doorY[size_t(slot)] + 0.5 : l.Height() / 2.0);
        return;
    }
    // Held to the last cell of the side, so the point stays on the level's edge: 30 on a side 28
    // cells long becomes 27, and 27.5 with the half cell.
    const double along =
        std::min<SInt32>(l.exitAt[size_t(slot)], (SideOfExit(slot) < 2 ? l.Height() : l.Width()) - 1) + 0.5;
    switch (SideOfExit(slot)) {
    case kWorldLeft:
        *x = p.x + 0.5;
        *y = p.y + along;
        break;
    // The centre of the last column: a level at x = 10 that is 100 wide occupies 10 to 109, so the
    // point is at 109.5.
    case kWorldRight:
        *x = p.x + l.Width() - 0.5;
        *y = p.y + along;
        break;
    case kWorldTop:
        *x = p.x + along;
        *y = p.y + 0.5;
        break;
    case kWorldBottom:
        *x = p.x + along;
        *y = p.y + l.Height() - 0.5;
        break;
    }
}

} // namespace

// ---- the exits of a level ------------------------------------------------------------------

const char* WorldSideName(WorldSide side)
{
    static const char* const names[4] = {"left", "right", "top", "bottom"};
    // The mask keeps the index inside the table for a value outside the four sides.
    return names[side & 3];
}

std::string SideExitWords(int slot)
{
    return std::string(SecondOfSide(slot) ? "the second " : "the first ") + WorldSideName(SideOfExit(slot)) +
           " exit";
}

// Slots count from 0 and the words from 1, so slot 0 reads "door 1".
std::string DoorWords(int slot)
{
    return "door " + std::to_string(slot + 1);
}

// The name of an exit inside the places file, from "left 1" to "bottom 2". A change of wording
// here would make the exits in files already written unknown to SideExitOfKey.
std::string SideExitKey(int slot)
{
    return std::string(WorldSideName(SideOfExit(slot))) + (SecondOfSide(slot) ? " 2" : " 1");
}

// Tries the key of each slot in turn instead of parsing the text, so reading cannot drift from
// what SideExitKey writes. The match is exact, and "left 3" gives -1.
int SideExitOfKey(const std::string& key)
{
    for (int slot = 0; slot < kWorldSideExits; ++slot)
        if (SideExitKey(slot) == key) return slot;
    return -1;
}

// The values are tested one by one because they are not one run: 2050 and 2051 lie between them
// and are not markers.
bool IsSideExitMarker(UInt16 piece)
{
    return piece == 2048 || piece == 2049 || piece == 2052 || piece == 2053;
}

SInt32 WorldLevel::Width() const
{
    return sizeX > 0 ? sizeX : kWorldBlankW;
}

SInt32 WorldLevel::Height() const
{
    return sizeY > 0 ? sizeY : kWorldBlankH;
}

// Gives the cell in the level's own coordinates, where ExitPoint gives world ones. The result says
// whether a marker set the cell; an unmarked exit still gets its default. A door slot out of range
// gives the middle of the level, while a side slot out of range returns false and leaves x and y
// untouched.
bool ExitCell(const WorldLevel& l, bool door, int slot, SInt16* x, SInt16* y)
{
    if (door) {
        const bool marked = slot >= 0 && slot < kWorldDoors && l.doorX[size_t(slot)] >= 0;
        *x = marked ? l.doorX[size_t(slot)] : SInt16(l.Width() / 2);
        *y = marked ? l.doorY[size_t(slot)] : SInt16(l.Height() / 2);
        return marked;
    }
    if (slot < 0 || slot >= kWorldSideExits) return false;
    const SInt16 along = l.exitAt[size_t(slot)];
    switch (SideOfExit(slot)) {
    case kWorldLeft:
        *x = 0;
        *y = along;
        break;
    case kWorldRight:
        *x = SInt16(l.Width() - 1);
        *y = along;
        break;
    case kWorldTop:
        *x = along;
        *y = 0;
        break;
    case kWorldBottom:
        *x = along;
        *y = SInt16(l.Height() - 1);
        break;
    }
    // False here does not mean that x and y are unset: they hold the middle of the side, which
    // PlaceExits chose for want of a marker.
    return l.exitMarked[size_t(slot)];
}

// Copies what the map needs out of a loaded level, so the result stays usable after the level is
// disposed of. Side exits and doors keep their slot numbers, with an empty string where a slot
// leads nowhere.
WorldLevel WorldLevelOf(const Level& level)
{
    WorldLevel out;
    out.name.assign(reinterpret_cast<const char*>(level.name) + 1, level.name[0]);
    out.sizeX = level.sizeX;
    out.sizeY = level.sizeY;
    out.pieceWidth = level.pieceWidth;
    out.pieceHeight = level.pieceHeight;
    // Bounded both by what the level holds and by the fixed number of slots, since either can be
    // the smaller.
    for (UInt32 i = 0; i < level.sideExit.Size() && i < kWorldSideExits; ++i)
        out.sideExits[i] = ExitName(level.sideExit[i]);
    for (UInt32 i = 0; i < level.doorExit.Size() && i < kWorldDoors; ++i)
        out.doors[i] = ExitName(level.doorExit[i]);
    ResetMarkers(&out);
    // A negative size is raised to 0 before the conversion to unsigned, where it would otherwise
    // turn into a huge count.
    const UInt32 cells = UInt32(std::max<SInt16>(level.sizeX, 0)) * UInt32(std::max<SInt16>(level.sizeY, 0));
    // The layer is used only if it exists and covers the level: a 100 x 28 level needs 2800
    // entries. Otherwise PlaceExits receives null and leaves the exits at their defaults. The test
    // for cells above 0 also protects the address of entry 0 taken below.
    const bool stamps = level.numLayers > kWorldStampsLayer &&
                        level.piece.Size() > UInt32(kWorldStampsLayer) &&
                        level.piece[UInt32(kWorldStampsLayer)].Size() >= cells && cells > 0;
    PlaceExits(stamps ? &level.piece[UInt32(kWorldStampsLayer)][0] : nullptr, level.sizeX, level.sizeY, &out);
    return out;
}

namespace {

// ReadWorldLevel into a scratch level, which a sweep over many levels makes
// once: a level's tables alone cost more to make than its file to read.
SInt16 ReadInto(Level& level, const std::string& folder, const std::string& name, const unsigned char* key,
                WorldLevel* out)
{
    *out = WorldLevel();
    // The name goes in before anything can fail, so a level that cannot be read still answers to
    // its name when other levels' exits lead to it.
    out->name = name;
    ResetMarkers(out);
    FILE* file = OpenFileInDirectory((name + ".plist").c_str(), folder, "rb");
    if (!file) {
        // Gone since the folder was listed: its folder may well be there.
        out->readFault = errno == ENOENT ? std::string("Its file is no longer there.")
                                         : "Its file cannot be opened: " + FileErrorText(errno) + ".";
        return kLevelsNotFoundErr;
    }
    // The folder as the level's own custom one, so that it is read under its
    // key; the game's own levels file is known by its name and read under the built-in key.
    level.customFolder = folder;
    level.SetCryptKey(key && key[0] ? key : reinterpret_cast<const unsigned char*>("\0"));
    // The map needs sizes, exits and stamps from this load, not the level's graphics or sky.
    level.loadGraphics = 0;
    level.loadSkyMap = 0;
    const SInt16 result = level.Load(file, false, true);
    CloseFile(&file);
    // A load that reports success but yields no layers is treated as a damaged file.
    if (result != 0 || level.numLayers <= 0) {
        const SInt16 why = result != 0 ? result : SInt16(kLevelsDamagedErr);
        out->readFault = LevelsFileFault(why);
        // The text must not stay empty: LayOut tells an unreadable level from a readable one
        // solely by readFault being non-empty.
        if (out->readFault.empty()) out->readFault = "Its file cannot be read.";
        // The sweep hands the same Level to the next file, so both ways out after a load release
        // what it holds.
        level.Dispose();
        return why;
    }
    CopyCString(name.c_str(), level.name);
    *out = WorldLevelOf(level);
    // The assignment above replaced the whole record, name included, with what was read back from
    // level.name. The file's listed name is put back because Find compares exits against it.
    out->name = name;
    level.Dispose();
    return 0;
}

} // namespace

// For reading a single level. Even on failure the output carries the name and the reason, so it
// can replace an entry of World::levels as it is.
SInt16 ReadWorldLevel(const std::string& folder, const std::string& name, const unsigned char* key,
                      WorldLevel* out)
{
    Level level;
    return ReadInto(level, folder, name, key, out);
}

// ---- the places file -----------------------------------------------------------------------

const char kWorldPlacesFileName[] = "World.places";

namespace {

// A name the property list cannot hold as a key, as a level's file cannot
// hold it as an exit's: no level is so named.
bool Unwritable(const std::string& name)
{
    return name.find_first_of("<>") != std::string::npos;
}

} // namespace

// Lays the file out as a version, a "Places" dictionary with X and Y under each level name, and a
// "One Way" dictionary with the keys of the meant exits under each level name. ReadWorldPlaces
// expects this shape, so the two must change together.
std::string WorldPlacesText(const WorldPlaces& places)
{
    PlistTree tree;
    tree.root.NewShort("Version", kPlacesVersion);
    PlistTag* placed = tree.root.NewDictionary("Places");
    for (const auto& [name, p] : places.places) {
        // One such name would spoil the markup for the other entries too, so its place is left out
        // of the text.
        if (Unwritable(name)) continue;
        PlistTag* entry = placed->NewDictionary(name.c_str());
        entry->NewLong("X", p.x);
        entry->NewLong("Y", p.y);
    }
    PlistTag* oneWay = tree.root.NewDictionary("One Way");
    // The set holds one pair per exit, but the file wants one dictionary per level. The pairs
    // (Caves, 0) and (Caves, 5) become a single "Caves" entry holding "left 1" and "right 2".
    std::map<std::string, std::vector<int>> byLevel;
    for (const auto& [name, slot] : places.oneWayMeant)
        if (!Unwritable(name)) byLevel[name].push_back(slot);
    for (const auto& [name, slots] : byLevel) {
        PlistTag* entry = oneWay->NewDictionary(name.c_str());
        for (int slot : slots)
            entry->NewBoolean(SideExitKey(slot).c_str(), 1);
    }
    TextBuffer buffer;
    tree.root.SaveBuffer(&buffer);
    return std::string(reinterpret_cast<const char*>(buffer.Start()), size_t(buffer.DataSize()));
}

// Carries a level's hand-set place and its meant one-way exits over to a new name; an empty new
// name drops them instead. A place already held by the new name is replaced. The result tells the
// caller whether there is anything to save.
bool RenameLevelInPlaces(WorldPlaces* places, const std::string& from, const std::string& to)
{
    bool changed = false;
    auto placed = places->places.find(from);
    if (placed != places->places.end()) {
        // Copied first, because erasing the entry invalidates the iterator it is read through.
        const WorldPlace at = placed->second;
        places->places.erase(placed);
        if (!to.empty()) places->places[to] = at;
        changed = true;
    }
    // Goes through the possible slots, not the set itself, so entries can be erased and inserted
    // inside the loop.
    for (int slot = 0; slot < kWorldSideExits; ++slot)
        if (places->oneWayMeant.erase({from, slot})) {
            if (!to.empty()) places->oneWayMeant.insert({to, slot});
            changed = true;
        }
    return changed;
}

// Has three outcomes. With 0, all of the text was used. An error with partial false leaves the
// output empty. An error with partial true means the output holds the entries that did read and
// the fault names the others, so the error code alone does not tell whether there are places to
// use.
SInt16 ReadWorldPlaces(const std::string& text, WorldPlaces* out, std::string* fault, bool* partial)
{
    *out = WorldPlaces();
    if (partial) *partial = false;
    TextBuffer buffer;
    PlistTree tree;
    bool whole = false;
    if (buffer.LoadData(text.data(), long(text.size())) != 0 || tree.root.LoadBuffer(&buffer, &whole) != 0) {
        if (fault) *fault = "it is not a property list";
        return kLevelsUnreadableErr;
    }
    // Text that is cut short can still load, with only this flag to show it. What lay beyond the
    // cut cannot be named as a bad entry, so the file is refused whole and not taken as partial.
    if (!whole) return Refuse(fault, "it ends before its last value", out);
    short version = 0;
    if (!tree.root.GetShort("Version", &version, 0) || version != kPlacesVersion)
        return Refuse(fault, "its version is not one this editor reads", out);
    // Each entry that reads is used; each that does not is named, and the rest still read.
    WorldPlaces read;
    // Collects one phrase per entry that was passed over; they are joined with semicolons at the
    // end.
    std::vector<std::string> bad;
    auto levelName = [](PlistTag* entry) { return entry->GetName(); };
    // A file without this dictionary is not at fault: it just sets no places. The same holds for
    // "One Way" below.
    if (PlistTag* placed = tree.root.FindDictionary("Places", 0))
        for (UInt32 i = 0; i < placed->NumChildren(); ++i) {
            PlistTag* entry = placed->GetChild(i);
            const std::string name = levelName(entry);
            // Names over 31 bytes are turned down along with empty ones and with entries that are
            // not dictionaries.
            if (name.empty() || name.size() > 31 || !IsDict(entry)) {
                bad.push_back("its place \"" + MacRomanToUTF8(name) + "\" is not a level's place");
                continue;
            }
            long x = 0, y = 0;
            // The limit is inclusive: 1000000 passes and 1000001 is named as bad. It also keeps
            // the values within what the conversion to SInt32 below can hold.
            if (!entry->GetLong("X", &x, 0) || !entry->GetLong("Y", &y, 0) || std::labs(x) > kFarthestPlace ||
                std::labs(y) > kFarthestPlace) {
                bad.push_back("the place of " + Shown(name) + " is not an X and a Y within " +
                              std::to_string(kFarthestPlace) + " cells");
                continue;
            }
            // Entries are walked by position, so a repeated name shows up here as a second entry;
            // a lookup by name could not reveal it.
            if (read.places.count(name)) {
                bad.push_back("it places " + Shown(name) + " twice (the first is used)");
                continue;
            }
            read.places[name] = WorldPlace{SInt32(x), SInt32(y)};
        }
    if (PlistTag* oneWay = tree.root.FindDictionary("One Way", 0))
        for (UInt32 i = 0; i < oneWay->NumChildren(); ++i) {
            PlistTag* entry = oneWay->GetChild(i);
            const std::string name = levelName(entry);
            if (name.empty() || name.size() > 31 || !IsDict(entry)) {
                bad.push_back("its one-way exits \"" + MacRomanToUTF8(name) + "\" are not a level's");
                continue;
            }
            for (UInt32 j = 0; j < entry->NumChildren(); ++j) {
                PlistTag* exit = entry->GetChild(j);
                const int slot = SideExitOfKey(exit->GetName());
                unsigned char meant = 0;
                if (slot < 0 || !entry->GetBoolean(exit->GetName().c_str(), &meant, 0)) {
                    bad.push_back("the one-way exit \"" + exit->GetName() + "\" of " + Shown(name) +
                                  " is not a side exit (\"left 1\" to \"bottom 2\") marked true");
                    continue;
                }
                // An exit marked false is accepted without complaint and leaves nothing behind,
                // the same as one that is not listed.
                if (meant) read.oneWayMeant.insert({name, slot});
            }
        }
    *out = std::move(read);
    // The good entries have been handed over by now, so the error returned below comes with usable
    // places, and partial is what says so.
    if (bad.empty()) return 0;
    if (partial) *partial = true;
    if (fault) {
        fault->clear();
        for (const std::string& b : bad)
            *fault += (fault->empty() ? "" : "; ") + b;
    }
    return kLevelsDamagedErr;
}

// Adds the file access to ReadWorldPlaces. When no file is there it stops with the output empty
// and passes on the read's own result, so having no places file is told apart from having a bad
// one.
SInt16 LoadWorldPlaces(const std::string& folder, WorldPlaces* out, std::string* fault, bool* partial)
{
    *out = WorldPlaces();
    if (partial) *partial = false;
    std::string path;
    if (!JoinPathName(folder, kWorldPlacesFileName, &path)) {
        if (fault) *fault = "the levels file's folder cannot hold it";
        return kLevelsNotFoundErr;
    }
    std::string text;
    bool none = false;
    if (const SInt16 err = ReadSmallLevelsFile(path, "a places file", &text, &none, fault); err != 0 || none)
        return err;
    return ReadWorldPlaces(text, out, fault, partial);
}

namespace {

// Whether anything stands at the name in the folder, even a file this user
// cannot read or a link to nothing.
bool Taken(const std::string& folder, const std::string& name)
{
    std::string path;
    struct stat st
    {
    };
    // A path that cannot be formed counts as taken, so the search moves past it. The link itself
    // is examined, not its target, which is how a link to nothing is noticed.
    return !JoinPathName(folder, name.c_str(), &path) || lstat(path.c_str(), &st) == 0;
}

// The first name beside the places file that nothing holds: "World.places.damaged", then " 2" on.
std::string FreeAsideName(const std::string& folder)
{
    const std::string stem = std::string(kWorldPlacesFileName) + ".damaged";
    std::string name = stem;
    // With "World.places.damaged" taken, the next tried is "World.places.damaged 2", and so on.
    // The search gives up at 999 and returns that name unchecked; WriteNewFile then refuses it if
    // something stands there.
    for (int n = 2; n < 1000 && Taken(folder, name); ++n)
        name = stem + " " + std::to_string(n);
    return name;
}

} // namespace

namespace {

// Whether a file is at `path` that this user cannot read (its mode, say
// 0200): one that must never be written over, for nothing of it can be kept.
bool ThereButUnreadable(const std::string& path)
{
    // A missing file fails the first test, so it does not count as unreadable. The read test goes
    // by the effective user, as opening a file does, where plain access would go by the real one.
    return access(path.c_str(), F_OK) == 0 && faccessat(AT_FDCWD, path.c_str(), R_OK, AT_EACCESS) != 0;
}

// Writes `text` as the new file `name` of `folder`, never over a file of that
// name (another program may put one there at any time): false with errno,
// and no part of a copy left, where it is there or the write or its close fails.
bool WriteNewFile(const std::string& folder, const std::string& name, const std::string& text)
{
    std::string path;
    if (!JoinPathName(folder, name.c_str(), &path)) {
        errno = EINVAL;
        return false;
    }
    // O_EXCL with O_CREAT makes the check for an existing file and the creation a single step,
    // leaving no gap for another program. A taken name comes back as EEXIST, which KeepPlacesAside
    // looks for.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    FILE* file = fdopen(fd, "wb");
    if (!file) {
        // Saved because close and unlink can overwrite errno, and the caller reads it to learn why
        // the write failed.
        const int error = errno;
        close(fd);
        unlink(path.c_str());
        errno = error;
        return false;
    }
    // Cleared so that a short write that sets no error is reported as EIO and not as some earlier
    // failure.
    errno = 0;
    bool wrote = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    int error = wrote ? 0 : (errno ? errno : EIO);
    // A copy cut short as its last bytes go out (a full disk, a size limit) fails here.
    if (std::fclose(file) != 0 && wrote) {
        // The close runs whether or not the write succeeded, as it stands first in the condition.
        // A write that had already failed keeps its own error code.
        wrote = false;
        error = errno ? errno : EIO;
    }
    if (!wrote) {
        unlink(path.c_str());
        errno = error;
        return false;
    }
    return true;
}

} // namespace

// Fills world->places and leaves word for a later save. A non-empty placesAside is the name under
// which the present file must be copied before it is written over, placesUnreadable says it must
// not be written at all, and placesFault is the text for the user. All three are reset first, so
// the function can be called again after the file changes.
void ReadPlacesOfWorld(const std::string& folder, World* world)
{
    world->placesFault.clear();
    world->placesAside.clear();
    world->placesUnreadable = false;
    std::string fault;
    bool partial = false;
    if (LoadWorldPlaces(folder, &world->places, &fault, &partial) == 0) return;
    std::string path;
    // When the path cannot be formed there is no file to protect, so neither flag is raised and
    // only the fault text is set.
    const bool named = JoinPathName(folder, kWorldPlacesFileName, &path);
    // A file this user may not read cannot be kept aside: it is never written
    // over, and the places set by hand wait until it can be read.
    if (named && ThereButUnreadable(path)) {
        world->placesUnreadable = true;
        world->placesFault = "The places file \"" + std::string(kWorldPlacesFileName) +
                             "\" cannot be read: " + fault +
                             ". The world is laid out from its exits alone, and places set by hand are kept "
                             "here, not written, until it can be read: give it read permission (chmod u+r), "
                             "or take it away.";
        return;
    }
    // A file that is there and cannot be read whole is kept as it is before
    // anything is written over it; one whose folder cannot hold it is none.
    const bool there = named && FileExists(path.c_str());
    // Only the name is chosen here, so that the message can mention it. The copy is made by
    // KeepPlacesAside when a save is about to happen.
    if (there) world->placesAside = FreeAsideName(folder);
    const std::string keep = there ? "before a place set by hand writes the file anew, it is kept as \"" +
                                         world->placesAside + "\""
                                   : "a place set by hand writes the file anew";
    world->placesFault = partial ? "The places file \"" + std::string(kWorldPlacesFileName) +
                                       "\" has entries that cannot be used: " + fault +
                                       ". Its other places are used; " + keep + "."
                                 : "The places file \"" + std::string(kWorldPlacesFileName) +
                                       "\" cannot be used: " + fault +
                                       ". The world is laid out from its exits alone; " + keep + ".";
}

// Makes the copy that ReadPlacesOfWorld asked for, and does nothing if none is due. On failure
// errno holds the reason and placesAside stays set, so the next attempt tries again; the caller
// must not go on to SaveWorldPlaces then.
SInt16 KeepPlacesAside(const std::string& folder, World* world)
{
    if (world->placesAside.empty()) return 0;
    std::string path, text, fault;
    bool none = false;
    if (!JoinPathName(folder, kWorldPlacesFileName, &path)) {
        errno = EINVAL;
        return kLevelsWriteErr;
    }
    // Cleared so that the test after the read can tell an error set by it from a stale one.
    errno = 0;
    // The file is read anew, so the copy holds what stands there now and not what was there when
    // the world was loaded.
    if (ReadSmallLevelsFile(path, "a places file", &text, &none, &fault) != 0) {
        if (errno == 0) errno = EIO;
        return kLevelsWriteErr;
    }
    // If the file has gone in the meantime there is nothing to copy, and the request is simply
    // dropped.
    if (!none) {
        // A name another program took since the name was chosen, even as the
        // copy is made, is passed over for the next free one.
        bool kept = false;
        for (int tries = 0; tries < 100 && !kept; ++tries) {
            // The first try uses the name the user was told, unless it has been taken since. Each
            // later try means the write met an existing file, so another name is picked.
            if (tries > 0 || Taken(folder, world->placesAside)) world->placesAside = FreeAsideName(folder);
            kept = WriteNewFile(folder, world->placesAside, text);
            // Only a taken name is worth another try; a full disk or a folder without write
            // permission ends it at once.
            if (!kept && errno != EEXIST) return kLevelsWriteErr;
        }
        if (!kept) return kLevelsWriteErr;
    }
    // Cleared only after the copy is complete. Left set, it would make the next save copy the
    // freshly written places aside as if they were damaged.
    world->placesAside.clear();
    return 0;
}

// Replaces the places file, or removes it when there is nothing to keep. It knows nothing of
// placesAside, so a caller holding a World has to run KeepPlacesAside first. On the failure paths
// set here, errno carries the reason.
SInt16 SaveWorldPlaces(const std::string& folder, const WorldPlaces& places)
{
    std::string path;
    if (!JoinPathName(folder, kWorldPlacesFileName, &path)) {
        errno = EINVAL;
        return kLevelsWriteErr;
    }
    // A file this user cannot read holds places nothing here knows of.
    if (ThereButUnreadable(path)) {
        errno = EACCES;
        return kLevelsWriteErr;
    }
    if (places.Empty()) {
        // A file that was not there to begin with is as good as removed, so ENOENT is not a
        // failure.
        if (unlink(path.c_str()) != 0 && errno != ENOENT) return kLevelsWriteErr;
        ForgetFileState(path);
        return 0;
    }
    FILE* file = OpenFileInDirectory(kWorldPlacesFileName, folder, "wb");
    if (!file) return kLevelsWriteErr;
    const std::string text = WorldPlacesText(places);
    const bool wrote = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    if (!wrote) {
        // Read before AbandonFile, which may change errno, and put back after it.
        const int error = errno ? errno : EIO;
        AbandonFile(&file);
        errno = error;
        return kLevelsWriteErr;
    }
    // Buffered bytes may reach the disk only at the close, so a failure there counts as a failed
    // save even though the write reported success.
    return CloseFile(&file) == 0 ? 0 : kLevelsWriteErr;
}

// ---- the world -----------------------------------------------------------------------------

SInt32 World::Find(const std::string& name) const
{
    // The index LayOut made, unless the levels changed since.
    auto it = index.find(name);
    // The index may be out of date, so its answer is accepted only if that entry still exists and
    // still has the name. If not, the list is searched. With duplicate names both ways give the
    // first level, since LayOut's emplace does not replace an earlier entry.
    if (it != index.end() && size_t(it->second) < levels.size() && levels[size_t(it->second)].name == name)
        return it->second;
    for (size_t i = 0; i < levels.size(); ++i)
        if (levels[i].name == name) return SInt32(i);
    return -1;
}

// Gives -1 alike for an index out of range, an empty slot and a name that no level has; a caller
// that must tell these apart has to look at the slot's name.
SInt32 World::ExitTarget(SInt32 level, int slot) const
{
    if (level < 0 || size_t(level) >= levels.size() || slot < 0 || slot >= kWorldSideExits) return -1;
    const std::string& name = levels[size_t(level)].sideExits[size_t(slot)];
    return name.empty() ? -1 : Find(name);
}

// One-way exits marked as meant are in the list too, so its size can be larger than this count.
SInt32 World::FaultCount() const
{
    return SInt32(std::count_if(faults.begin(), faults.end(), [](const WorldFault& f) { return !f.meant; }));
}

// The right and bottom edges are exclusive. A world with no levels, or one not yet laid out, gives
// four zeros.
void World::Bounds(SInt32* left, SInt32* top, SInt32* right, SInt32* bottom) const
{
    *left = *top = *right = *bottom = 0;
    for (size_t i = 0; i < levels.size() && i < at.size(); ++i) {
        const SInt32 l = at[i].x, t = at[i].y, r = l + levels[i].Width(), b = t + levels[i].Height();
        // The first level sets the edges outright. Starting from the zeros would stretch the
        // bounds to the origin even for a world that lies wholly to one side of it.
        if (i == 0 || l < *left) *left = l;
        if (i == 0 || t < *top) *top = t;
        if (i == 0 || r > *right) *right = r;
        if (i == 0 || b > *bottom) *bottom = b;
    }
}

// Searches from the last level back because DrawWorldPart paints in list order, so the later of
// two overlapping levels is the one seen. Right and bottom edges are exclusive: at x = 100 a level
// from 0 to 100 is missed and its neighbour is found.
SInt32 World::LevelAt(double x, double y) const
{
    for (size_t i = std::min(levels.size(), at.size()); i-- > 0;)
        if (x >= at[i].x && y >= at[i].y && x < at[i].x + levels[i].Width() &&
            y < at[i].y + levels[i].Height())
            return SInt32(i);
    return -1;
}

// Works out at, handSet, links and faults afresh from levels, places and startLevel. The index is
// built first because Find is used throughout. Positions have to be final before the links, which
// take their end points from them, and before the overlap check.
void World::LayOut()
{
    const size_t n = levels.size();
    index.clear();
    for (size_t i = 0; i < n; ++i)
        index.emplace(levels[i].name, SInt32(i));
    at.assign(n, WorldPlace{});
    handSet.assign(n, false);
    links.clear();
    faults.clear();

    // Each side exit joining two levels, as an offset of the level it names
    // from its own, both ways.
    struct Step
    {
        // Where the level `to` stands, in cells, relative to the level whose list holds this step.
        SInt32 to;
        SInt32 dx, dy;
    };
    std::vector<std::vector<Step>> steps(n);
    auto backSlot = [&](SInt32 target, SInt32 from, int slot) {
        // The exit of the level named that leads back through the opposite
        // side: of the same rank first.
        const WorldLevel& t = levels[size_t(target)];
        const int opposite = OppositeSide(SideOfExit(slot));
        // Slots 0 to 3 are the first exits of left, right, top and bottom, and 4 to 7 the second
        // ones. For the second right exit, slot 5, the opposite side is left, 0, so slot 4 is
        // tried first and slot 0 after it.
        const int same = opposite + (SecondOfSide(slot) ? 4 : 0), other = same ^ 4;
        if (t.sideExits[size_t(same)] == levels[size_t(from)].name) return same;
        if (t.sideExits[size_t(other)] == levels[size_t(from)].name) return other;
        return -1;
    };
    for (size_t a = 0; a < n; ++a) {
        const WorldLevel& l = levels[a];
        // Its exits are unknown, so it adds no steps of its own. It can still be placed by a
        // readable neighbour that names it.
        if (!l.readFault.empty()) continue;
        for (int slot = 0; slot < kWorldSideExits; ++slot) {
            const SInt32 b = l.sideExits[size_t(slot)].empty() ? -1 : Find(l.sideExits[size_t(slot)]);
            // An exit back into its own level would ask the level to stand beside itself, so it
            // has no say in the layout. Its link is still made further down.
            if (b < 0 || size_t(b) == a) continue;
            const WorldLevel& t = levels[size_t(b)];
            const int back = backSlot(b, SInt32(a), slot);
            const int entry =
                back >= 0 ? back : OppositeSide(SideOfExit(slot)) + (SecondOfSide(slot) ? 4 : 0);
            // Lines the two exits up. If this level's right exit is at row 20 and the entry at row
            // 5, the level named stands 15 rows lower, so that both meet on one row.
            const SInt32 shift = SInt32(l.exitAt[size_t(slot)]) - SInt32(t.exitAt[size_t(entry)]);
            SInt32 dx = 0, dy = 0;
            switch (SideOfExit(slot)) {
            case kWorldLeft:
                // Uses the width of the level named, not this one's: its right edge has to touch
                // this level's left edge, so it starts a full width of its own to the left.
                dx = -t.Width();
                dy = shift;
                break;
            case kWorldRight:
                dx = l.Width();
                dy = shift;
                break;
            case kWorldTop:
                dy = -t.Height();
                dx = shift;
                break;
            case kWorldBottom:
                dy = l.Height();
                dx = shift;
                break;
            }
            steps[a].push_back({b, dx, dy});
            // The reverse step lets a group form and spread from either end, even where only one
            // level has an exit to the other. Two exits may ask for different offsets; the step
            // followed first decides.
            steps[size_t(b)].push_back({SInt32(a), -dx, -dy});
        }
    }

    // The groups of levels side exits join.
    std::vector<SInt32> group(n, -1);
    std::vector<std::vector<SInt32>> groups;
    // Levels are tried in list order, so the first member of each group is its lowest index. The
    // row layout below uses that member as the group's root.
    for (size_t s = 0; s < n; ++s) {
        if (group[s] >= 0) continue;
        const SInt32 g = SInt32(groups.size());
        groups.emplace_back();
        std::deque<SInt32> queue{SInt32(s)};
        group[s] = g;
        while (!queue.empty()) {
            const SInt32 u = queue.front();
            queue.pop_front();
            groups.back().push_back(u);
            for (const Step& st : steps[size_t(u)])
                if (group[size_t(st.to)] < 0) {
                    group[size_t(st.to)] = g;
                    queue.push_back(st.to);
                }
        }
    }

    std::vector<bool> placed(n, false);
    // Places what can be reached breadth first from levels already placed. A level is placed once,
    // by the shortest chain of steps, and steps that disagree are then ignored; if levels end up
    // overlapping for it, the check further down reports them.
    auto spread = [&](std::deque<SInt32> queue) {
        while (!queue.empty()) {
            const SInt32 u = queue.front();
            queue.pop_front();
            for (const Step& st : steps[size_t(u)])
                if (!placed[size_t(st.to)]) {
                    placed[size_t(st.to)] = true;
                    at[size_t(st.to)] = WorldPlace{at[size_t(u)].x + st.dx, at[size_t(u)].y + st.dy};
                    queue.push_back(st.to);
                }
        }
    };
    // Places set by hand hold their levels, and their groups spread from them.
    auto seedHandSet = [&](SInt32 g) {
        std::deque<SInt32> seeds;
        for (SInt32 m : groups[size_t(g)]) {
            auto it = places.places.find(levels[size_t(m)].name);
            if (it == places.places.end()) continue;
            at[size_t(m)] = it->second;
            placed[size_t(m)] = handSet[size_t(m)] = true;
            seeds.push_back(m);
        }
        // With several hand-set levels, one between them follows the seed fewest steps away.
        // Sorting makes the lower index go first, so the result does not depend on the order in
        // which the group was gathered.
        std::sort(seeds.begin(), seeds.end());
        spread(seeds);
        // spread works on its own copy of the queue, so seeds still tells whether the group had a
        // place set by hand.
        return !seeds.empty();
    };
    const SInt32 start = startLevel.empty() ? -1 : Find(startLevel);
    std::vector<bool> done(groups.size(), false);
    if (start >= 0) {
        const SInt32 g = group[size_t(start)];
        // Without a hand-set place in its group the start level keeps the origin that at was
        // filled with. With one, the start level is placed like the others and may end up
        // elsewhere.
        if (!seedHandSet(g)) {
            placed[size_t(start)] = true;
            spread({start});
        }
        done[size_t(g)] = true;
    }
    // The other groups in a row of their own below the start level's, left
    // to right in the folder's order, each in its own slot there: a group
    // placed by hand leaves its slot empty, so that moving it moves no other.
    SInt32 left = 0, bottom = 0;
    bool first = true;
    if (start >= 0)
        for (SInt32 m : groups[size_t(group[size_t(start)])]) {
            const size_t i = size_t(m);
            left = first ? at[i].x : std::min(left, at[i].x);
            bottom = first ? at[i].y + levels[i].Height() : std::max(bottom, at[i].y + levels[i].Height());
            first = false;
        }
    constexpr SInt32 kGap = 4;
    SInt32 cursor = left;
    // If the start level's group ends at row 28, the row of other groups begins at 32. Without a
    // start level the row begins at 0.
    const SInt32 rowTop = start >= 0 ? bottom + kGap : 0;
    for (size_t g = 0; g < groups.size(); ++g) {
        if (done[g]) continue;
        const SInt32 root = groups[g].front();
        // The group is first laid out around the origin just to measure it. Its extent is known
        // only after the spread, since levels can lie to the left of or above the root.
        at[size_t(root)] = WorldPlace{};
        placed[size_t(root)] = true;
        spread({root});
        SInt32 gl = 0, gt = 0, gr = 0;
        for (size_t k = 0; k < groups[g].size(); ++k) {
            const size_t m = size_t(groups[g][k]);
            gl = k ? std::min(gl, at[m].x) : at[m].x;
            gt = k ? std::min(gt, at[m].y) : at[m].y;
            gr = k ? std::max(gr, at[m].x + levels[m].Width()) : at[m].x + levels[m].Width();
        }
        for (SInt32 m : groups[g]) {
            // Moves the group's top left corner to its slot: with gl = -100, gt = -5, the cursor
            // at 0 and the row at 32, each level moves by 100 and 37.
            at[size_t(m)].x += cursor - gl;
            at[size_t(m)].y += rowTop - gt;
        }
        // The cursor moves on before the hand-set test, which is what leaves a hand-placed group's
        // slot empty. A group 200 cells wide at 0 puts the next one at 204.
        cursor += gr - gl + kGap;
        // Placed by hand: its levels stand where the hand put them instead.
        bool byHand = false;
        for (SInt32 m : groups[g])
            byHand = byHand || places.places.count(levels[size_t(m)].name) > 0;
        if (!byHand) continue;
        // Cleared so that the spread will place these levels again. The steps join the whole group
        // in both directions, so each of its levels is reached from the hand-set ones and no row
        // position remains.
        for (SInt32 m : groups[g])
            placed[size_t(m)] = false;
        seedHandSet(SInt32(g));
    }

    // The links and the faults of the exits.
    if (!startLevel.empty() && start < 0)
        faults.push_back({WorldFaultKind::kNoStartLevel, -1, false, -1, -1, false,
                          "The start level " + Shown(startLevel) + " is not a level of the file."});
    for (size_t a = 0; a < n; ++a) {
        const WorldLevel& l = levels[a];
        if (!l.readFault.empty()) {
            faults.push_back({WorldFaultKind::kUnreadable, SInt32(a), false, -1, -1, false,
                              "The level " + Shown(l.name) + " cannot be read. " + l.readFault});
            continue;
        }
        // Makes the link for one exit, with its end points in world cells, and records a fault if
        // its target is missing or does not lead back. The link is kept in either case, so a
        // faulty exit is drawn as well.
        auto link = [&](bool door, int slot, const std::string& name) {
            WorldLink k;
            k.door = door;
            k.from = SInt32(a);
            k.slot = slot;
            k.to = Find(name);
            ExitPoint(l, at[a], door, slot, &k.x0, &k.y0);
            const std::string exit = door ? DoorWords(slot) : SideExitWords(slot);
            std::string words = exit + " of " + Shown(l.name);
            // The words open a sentence in each message, so "the first left exit" becomes "The
            // first left exit".
            words[0] = char(std::toupper(static_cast<unsigned char>(words[0])));
            if (k.to < 0) {
                k.fault = true;
                // A stub out of the level, two cells long.
                static const double out[4][2] = {{-2, 0}, {2, 0}, {0, -2}, {0, 2}};
                // Rows grow downwards, so the stub of a door goes two cells up, while that of a
                // side exit continues out through its side.
                k.x1 = k.x0 + (door ? 0 : out[SideOfExit(slot)][0]);
                k.y1 = k.y0 + (door ? -2 : out[SideOfExit(slot)][1]);
                faults.push_back(
                    {WorldFaultKind::kNoSuchLevel, SInt32(a), door, slot, -1, false,
                     words + " leads to " + Shown(name) + ", which is not a level of the file."});
            } else if (door) {
                const WorldLevel& t = levels[size_t(k.to)];
                // A door names a level and no spot in it, so its line ends in the middle of that
                // level.
                k.x1 = at[size_t(k.to)].x + t.Width() / 2.0;
                k.y1 = at[size_t(k.to)].y + t.Height() / 2.0;
            } else {
                const int back = backSlot(k.to, SInt32(a), slot);
                // Without an exit leading back, the line ends at the slot of the same rank on the
                // opposite side. The layout above picked its entry in the same way, so the line
                // agrees with how the levels were lined up.
                const int entry =
                    back >= 0 ? back : OppositeSide(SideOfExit(slot)) + (SecondOfSide(slot) ? 4 : 0);
                ExitPoint(levels[size_t(k.to)], at[size_t(k.to)], false, entry, &k.x1, &k.y1);
                // A level that does not read is said so already: its exits are not known.
                if (back < 0 && levels[size_t(k.to)].readFault.empty()) {
                    // An exit marked as meant still gets an entry in the list, but its link is not
                    // drawn as a fault and FaultCount passes over it.
                    const bool meant = places.oneWayMeant.count({l.name, slot}) > 0;
                    k.fault = !meant;
                    faults.push_back({WorldFaultKind::kOneWay, SInt32(a), false, slot, k.to, meant,
                                      meant ? words + " leads one way to " + Shown(name) + ", as meant."
                                            : words + " leads to " + Shown(name) + ", whose " +
                                                  WorldSideName(OppositeSide(SideOfExit(slot))) +
                                                  " exits do not lead back."});
                }
            }
            links.push_back(k);
        };
        for (int slot = 0; slot < kWorldSideExits; ++slot)
            if (!l.sideExits[size_t(slot)].empty()) link(false, slot, l.sideExits[size_t(slot)]);
        for (int slot = 0; slot < kWorldDoors; ++slot)
            if (!l.doors[size_t(slot)].empty()) link(true, slot, l.doors[size_t(slot)]);
    }

    // Levels laid over one another: by their left edges, each against those
    // that start before its right edge.
    std::vector<SInt32> byLeft(n);
    for (size_t i = 0; i < n; ++i)
        byLeft[i] = SInt32(i);
    // Equal left edges are ordered by index, which makes the order complete and repeatable.
    std::sort(byLeft.begin(), byLeft.end(), [&](SInt32 p, SInt32 q) {
        return at[size_t(p)].x != at[size_t(q)].x ? at[size_t(p)].x < at[size_t(q)].x : p < q;
    });
    std::vector<std::pair<SInt32, SInt32>> over;
    for (size_t i = 0; i < n; ++i) {
        const size_t p = size_t(byLeft[i]);
        for (size_t j = i + 1; j < n; ++j) {
            const size_t q = size_t(byLeft[j]);
            // The list is sorted by left edge, so the ones after this start no further left and
            // the scan can stop. Levels that only touch, one ending at 100 and the next starting
            // there, do not overlap.
            if (at[q].x >= at[p].x + levels[p].Width()) break;
            if (at[q].y < at[p].y + levels[p].Height() && at[p].y < at[q].y + levels[q].Height())
                over.emplace_back(SInt32(std::min(p, q)), SInt32(std::max(p, q)));
        }
    }
    // The pairs were found from left to right across the map; sorting them puts the faults in the
    // order of the level list.
    std::sort(over.begin(), over.end());
    for (const auto& [p, q] : over)
        faults.push_back({WorldFaultKind::kSamePlace, p, false, -1, q, false,
                          "The levels " + Shown(levels[size_t(p)].name) + " and " +
                              Shown(levels[size_t(q)].name) +
                              " are laid out on one spot: their exits disagree."});

    // The levels no chain of exits leads to from the start level.
    if (start >= 0) {
        std::vector<bool> reached(n, false);
        std::deque<SInt32> queue{start};
        reached[size_t(start)] = true;
        while (!queue.empty()) {
            const WorldLevel& l = levels[size_t(queue.front())];
            queue.pop_front();
            // An unreadable level can itself be reached, but nothing is followed from it because
            // its exits are not known.
            if (!l.readFault.empty()) continue;
            auto follow = [&](const std::string& name) {
                const SInt32 t = name.empty() ? -1 : Find(name);
                if (t >= 0 && !reached[size_t(t)]) {
                    reached[size_t(t)] = true;
                    queue.push_back(t);
                }
            };
            for (const std::string& name : l.sideExits)
                follow(name);
            for (const std::string& name : l.doors)
                follow(name);
        }
        for (size_t i = 0; i < n; ++i)
            if (!reached[i])
                faults.push_back({WorldFaultKind::kUnreached, SInt32(i), false, -1, start, false,
                                  "No chain of exits leads to " + Shown(levels[i].name) +
                                      " from the start level " + Shown(startLevel) + "."});
    }

    // What the places file names that is not in the file.
    for (const auto& [name, p] : places.places)
        if (Find(name) < 0)
            faults.push_back(
                {WorldFaultKind::kPlaceOfNoLevel, -1, false, -1, -1, false,
                 "The places file places " + Shown(name) + ", which is not a level of the file."});
    // The set holds a pair for each marked exit, so a missing level with three of them would be
    // reported three times without this.
    std::set<std::string> marked;
    for (const auto& [name, slot] : places.oneWayMeant)
        if (Find(name) < 0 && marked.insert(name).second)
            faults.push_back({WorldFaultKind::kPlaceOfNoLevel, -1, false, -1, -1, false,
                              "The places file marks exits of " + Shown(name) +
                                  " as meant to lead one way, and it is not a level of the file."});
}

// Fails only if the folder cannot be listed. A level that does not read stays in the list with its
// readFault and becomes a fault of the map, and trouble with the places file is left in
// placesFault.
SInt16 ReadWorld(const std::string& folder, const unsigned char* key, const std::string& startLevel,
                 World* out)
{
    *out = World();
    out->startLevel = startLevel;
    Array<std::string> list;
    const SInt64 count = CountFilesInDirectory(folder, "plist", &list, 0);
    if (count < 0) return kLevelsNotFoundErr;
    out->levels.resize(list.Size());
    Level scratch;
    for (UInt32 i = 0; i < list.Size(); ++i)
        ReadInto(scratch, folder, list[i], key, &out->levels[i]);
    ReadPlacesOfWorld(folder, out);
    out->LayOut();
    return 0;
}

// ---- the world drawn -----------------------------------------------------------------------

namespace {

// Averages two colours channel by channel. Clearing the lowest bit of each channel first keeps the
// shift from spilling it into the channel below. Two full channels give 0xFE, not 0xFF, and the
// result is opaque.
inline UInt32 Blend(UInt32 p, UInt32 q)
{
    return 0xFF000000 | (((p & 0xFEFEFE) >> 1) + ((q & 0xFEFEFE) >> 1));
}

// A part of a picture: `pixels` holds width x height pixels of it from
// (originX, originY) on; coordinates are the whole picture's.
struct Canvas
{
    UInt32* pixels;
    SInt32 width, height;
    SInt32 originX = 0, originY = 0;
    // Drops what falls outside the part held, so lines and frames can be drawn without being
    // clipped first.
    void Dot(SInt32 x, SInt32 y, UInt32 colour) const
    {
        x -= originX;
        y -= originY;
        if (x >= 0 && y >= 0 && x < width && y < height)
            pixels[size_t(y) * size_t(width) + size_t(x)] = colour;
    }
    // A line `thick` pixels across.
    void Line(double x0, double y0, double x1, double y1, SInt32 thick, UInt32 colour) const
    {
        const double steps = std::max(std::fabs(x1 - x0), std::fabs(y1 - y0));
        const SInt32 n = SInt32(std::ceil(steps)) + 1;
        const SInt32 half = thick / 2;
        for (SInt32 i = 0; i <= n; ++i) {
            const double t = n ? double(i) / n : 0;
            const SInt32 x = SInt32(std::floor(x0 + (x1 - x0) * t)),
                         y = SInt32(std::floor(y0 + (y1 - y0) * t));
            // A thickness of 4 covers offsets -2 to 1, a thickness of 3 covers -1 to 1, and a
            // thickness of 1 just the pixel itself.
            for (SInt32 dy = -half; dy < thick - half; ++dy)
                for (SInt32 dx = -half; dx < thick - half; ++dx)
                    Dot(x + dx, y + dy, colour);
        }
    }
};

} // namespace

// Each edge is rounded down from its own world position and not computed as a start plus a rounded
// width. Levels that touch therefore share an edge: at 0.3 pixels a cell, a level ending at cell 5
// and one starting there both give pixel 1. Right and bottom are exclusive, and i has to be valid
// in both levels and at.
void WorldLevelPixels(const World& world, const WorldView& view, SInt32 i, SInt32* x0, SInt32* y0, SInt32* x1,
                      SInt32* y1)
{
    const WorldLevel& l = world.levels[size_t(i)];
    const WorldPlace& at = world.at[size_t(i)];
    const double cp = view.cellPixels > 0 ? view.cellPixels : 1;
    *x0 = SInt32(std::floor((at.x - view.left) * cp));
    *y0 = SInt32(std::floor((at.y - view.top) * cp));
    *x1 = SInt32(std::floor((at.x + l.Width() - view.left) * cp));
    *y1 = SInt32(std::floor((at.y + l.Height() - view.top) * cp));
}

// Gives each visible level's name with the area inside its frame. A level drawn two pixels wide or
// high, or less, has no room inside the frame and gets no tag. The areas are not cut at the
// picture's edges.
std::vector<WorldNameTag> WorldNameTags(const World& world, const WorldView& view, SInt32 width,
                                        SInt32 height)
{
    std::vector<WorldNameTag> tags;
    for (size_t i = 0; i < world.levels.size() && i < world.at.size(); ++i) {
        SInt32 x0, y0, x1, y1;
        WorldLevelPixels(world, view, SInt32(i), &x0, &y0, &x1, &y1);
        // Inside the frame; a level out of the picture has no tag.
        if (x1 - 1 <= 0 || y1 - 1 <= 0 || x0 + 1 >= width || y0 + 1 >= height || x1 - x0 <= 2 || y1 - y0 <= 2)
            continue;
        tags.push_back(WorldNameTag{x0 + 1, y0 + 1, x1 - 1, y1 - 1, MacRomanToUTF8(world.levels[i].name)});
    }
    return tags;
}

void DrawWorld(const World& world, const WorldView& view, const WorldPictureProc& pictureOf, UInt32* pixels,
               SInt32 width, SInt32 height)
{
    DrawWorldPart(world, view, pictureOf, pixels, 0, 0, width, height);
}

// Paints the part that starts at the given origin into a buffer of width x height pixels.
// Everything is worked out in whole-picture coordinates and only then shifted, so parts drawn
// separately fit together without seams.
void DrawWorldPart(const World& world, const WorldView& view, const WorldPictureProc& pictureOf,
                   UInt32* pixels, SInt32 originX, SInt32 originY, SInt32 width, SInt32 height)
{
    if (!pixels || width <= 0 || height <= 0) return;
    std::fill(pixels, pixels + size_t(width) * size_t(height), kWorldBackColour);
    const Canvas canvas{pixels, width, height, originX, originY};
    // The part's edges, in the whole picture's pixels.
    const SInt32 left = originX, top = originY, right = originX + width, bottom = originY + height;
    const double cp = view.cellPixels > 0 ? view.cellPixels : 1;
    auto px = [&](double x) { return (x - view.left) * cp; };
    auto py = [&](double y) { return (y - view.top) * cp; };

    // Marks levels whose fault concerns the level as a whole. Faults of a single exit show in the
    // colour of their link.
    std::vector<bool> shaded(world.levels.size(), false);
    for (const WorldFault& f : world.faults)
        if (!f.meant && (f.kind == WorldFaultKind::kSamePlace || f.kind == WorldFaultKind::kUnreached ||
                         f.kind == WorldFaultKind::kUnreadable)) {
            if (f.level >= 0) shaded[size_t(f.level)] = true;
            if (f.kind == WorldFaultKind::kSamePlace && f.other >= 0) shaded[size_t(f.other)] = true;
        }

    std::vector<SInt32> column;
    for (size_t i = 0; i < world.levels.size() && i < world.at.size(); ++i) {
        SInt32 x0, y0, x1, y1;
        WorldLevelPixels(world, view, SInt32(i), &x0, &y0, &x1, &y1);
        // Passes over levels outside the part before their picture is asked for. It also drops
        // those that shrink to no pixels, so the divisions by x1 - x0 and y1 - y0 below cannot be
        // by zero.
        if (x1 <= left || y1 <= top || x0 >= right || y0 >= bottom || x1 <= x0 || y1 <= y0) continue;
        const WorldLevelPicture* picture = pictureOf ? pictureOf(SInt32(i)) : nullptr;
        // A picture that is missing or not whole leaves the level a plain block, still framed and
        // shaded.
        const bool drawn = picture && picture->Whole();
        const SInt32 cx0 = std::max<SInt32>(x0, left), cx1 = std::min(x1, right);
        const SInt32 cy0 = std::max<SInt32>(y0, top), cy1 = std::min(y1, bottom);
        if (drawn) {
            column.resize(size_t(cx1 - cx0));
            // Picks the source column for each pixel once, for use on each row. A picture 200 wide
            // drawn 50 wide takes column 40 for offset 10. Offsets count from the level's own
            // edge, not from the visible one, so a cut level samples the same columns in each
            // part. The product is formed in 64 bits so that it cannot overflow.
            for (SInt32 x = cx0; x < cx1; ++x)
                column[size_t(x - cx0)] = SInt32(SInt64(x - x0) * picture->width / (x1 - x0));
        }
        for (SInt32 y = cy0; y < cy1; ++y) {
            UInt32* out = pixels + size_t(y - top) * size_t(width);
            const UInt32* in =
                drawn ? picture->Pixels() +
                            size_t(SInt64(y - y0) * picture->height / (y1 - y0)) * size_t(picture->width)
                      : nullptr;
            for (SInt32 x = cx0; x < cx1; ++x) {
                UInt32 p = in ? (in[column[size_t(x - cx0)]] | 0xFF000000) : kWorldBlankColour;
                if (shaded[i]) p = Blend(p, kWorldFaultColour);
                out[x - left] = p;
            }
        }
        // Its frame, a pixel inside its edge.
        for (SInt32 x = cx0; x < cx1; ++x) {
            canvas.Dot(x, y0, kWorldFrameColour);
            canvas.Dot(x, y1 - 1, kWorldFrameColour);
        }
        for (SInt32 y = cy0; y < cy1; ++y) {
            canvas.Dot(x0, y, kWorldFrameColour);
            canvas.Dot(x1 - 1, y, kWorldFrameColour);
        }
    }

    // The links, those at fault last, over the others.
    const SInt32 thick = std::clamp(SInt32(cp / 4), SInt32(1), SInt32(4));
    for (int pass = 0; pass < 2; ++pass)
        for (const WorldLink& k : world.links) {
            if (k.fault != (pass == 1)) continue;
            const UInt32 colour = k.fault ? kWorldFaultColour : k.door ? kWorldDoorColour : kWorldLinkColour;
            const double ax = px(k.x0), ay = py(k.y0), bx = px(k.x1), by = py(k.y1);
            canvas.Line(ax, ay, bx, by, thick, colour);
            if (!k.door) continue;
            // The arrowhead at the level the door leads to.
            const double dx = bx - ax, dy = by - ay, length = std::sqrt(dx * dx + dy * dy);
            // So short a line has no direction to point in, and this comes before the division by
            // its length.
            if (length < 1) continue;
            // The head is as long as a cell but stays between 4 and 12 pixels, so it can be seen
            // when zoomed out and does not swamp the level when zoomed in. Its two strokes run
            // back from the tip, each swung half as far to one side.
            const double head = std::max(4.0, std::min(cp, 12.0)), ux = dx / length, uy = dy / length;
            canvas.Line(bx, by, bx - head * (ux + uy * 0.5), by - head * (uy - ux * 0.5), thick, colour);
            canvas.Line(bx, by, bx - head * (ux - uy * 0.5), by - head * (uy + ux * 0.5), thick, colour);
        }
}

// Hands out room for count pixels, which the store owns until Clear. New blocks are added without
// moving the old ones, so pointers given out earlier stay valid. If memory runs out the result is
// null and the store is as it was.
UInt32* WorldPictureStore::Take(size_t count)
{
    // Blocks of 4 MB (a thousand 100 x 28 levels' pictures in six), or one of
    // its own for a picture larger than that.
    constexpr size_t kBlockPixels = size_t(1) << 20;
    // Only the last block is filled. With 900000 of its 1048576 pixels used, a request for 200000
    // opens a new block and the 148576 left over stay unused until Clear.
    if (blocks.empty() || size - used < count) {
        const size_t pixels = std::max(count, kBlockPixels);
        auto* block = static_cast<UInt32*>(NewBlockForOverwrite(pixels * sizeof(UInt32)));
        if (!block) return nullptr;
        blocks.push_back(block);
        used = 0;
        size = pixels;
    }
    UInt32* taken = blocks.back() + used;
    used += count;
    return taken;
}

// Frees the blocks together, so each pointer that Take gave out is dead after this; pictures using
// them must be dropped as well.
void WorldPictureStore::Clear()
{
    for (UInt32* block : blocks)
        FreeBlock(block);
    blocks.clear();
    used = size = 0;
}

WorldView WholeWorldView(const World& world, SInt32 maxWidth, SInt32 maxHeight, SInt32* width, SInt32* height)
{
    SInt32 left = 0, top = 0, right = 0, bottom = 0;
    world.Bounds(&left, &top, &right, &bottom);
    // The 2 adds a margin of one cell on each side, and the view starts one cell left of and above
    // the world to match. It also keeps both divisors above zero for a world with no levels.
    const double w = right - left + 2, h = bottom - top + 2;
    double cp = std::min(std::max<SInt32>(maxWidth, 1) / w, std::max<SInt32>(maxHeight, 1) / h);
    // From one pixel a cell up, the scale is cut to a whole number so that cells come out equal in
    // size. A world of 198 x 98 cells in 900 x 600 pixels allows 4.5, becomes 4, and yields a
    // picture of 800 x 400. Below one the fraction stays, as cutting it would give 0.
    if (cp >= 1) cp = std::floor(cp);
    WorldView view;
    view.cellPixels = cp;
    view.left = left - 1;
    view.top = top - 1;
    *width = std::max<SInt32>(1, std::min<SInt32>(maxWidth, SInt32(std::ceil(w * cp))));
    *height = std::max<SInt32>(1, std::min<SInt32>(maxHeight, SInt32(std::ceil(h * cp))));
    return view;
}

// Draws the whole world in memory, lets `over` paint on top of it if one is given, and writes the
// result as a PNG. On failure it returns false with the reason in why, which may be null.
bool WriteWorldImage(const World& world, const WorldView& view, const WorldPictureProc& pictureOf,
                     SInt32 width, SInt32 height, const std::string& path, std::string* why,
                     const WorldOverProc& over)
{
    if (width <= 0 || height <= 0) {
        if (why) *why = "The world has no size to draw.";
        return false;
    }
    std::vector<UInt32> pixels(size_t(width) * size_t(height));
    DrawWorld(world, view, pictureOf, pixels.data(), width, height);
    if (over) over(pixels.data(), width, height);
    FILE* file = OpenFile(path.c_str(), "wb");
    if (!file) {
        if (why) *why = "It cannot be written there: " + FileErrorText(errno) + ".";
        return false;
    }
    PNGRowWriter writer;
    bool ok = writer.Begin(file, UInt32(width), UInt32(height), 6, true);
    std::vector<UInt8> row(size_t(width) * 4);
    for (SInt32 y = 0; ok && y < height; ++y) {
        const UInt32* in = pixels.data() + size_t(y) * size_t(width);
        for (SInt32 x = 0; x < width; ++x) {
            // Takes the packed colour apart into red, green, blue and alpha bytes: 0xFF336699
            // becomes 0x33, 0x66, 0x99 and 255.
            row[size_t(x) * 4] = UInt8(in[x] >> 16);
            row[size_t(x) * 4 + 1] = UInt8(in[x] >> 8);
            row[size_t(x) * 4 + 2] = UInt8(in[x]);
            row[size_t(x) * 4 + 3] = 255;
        }
        ok = writer.Rows(row.data(), 1);
    }
    // Finish is called only if all the rows went out, so a failed row goes straight to the cleanup
    // below.
    ok = ok && writer.Finish();
    if (!ok) {
        // Taken before AbandonFile, which may change errno, so the message gives the cause of the
        // write's failure.
        const int error = errno ? errno : EIO;
        AbandonFile(&file);
        if (why) *why = "Writing it failed: " + FileErrorText(error) + ".";
        return false;
    }
    // The image counts as written only once the file has closed without error, since the last
    // bytes may go out there.
    if (CloseFile(&file) != 0) {
        if (why) *why = "Writing it failed: " + FileErrorText(errno) + ".";
        return false;
    }
    return true;
}
