#include "WorldWindow.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AppSlots.h"
#include "FileOptions.h"
#include "Globals.h"
#include "LevelCommands.h"
#include "LevelEditor.h"
#include "LevelEditorApp.h"
#include "LevelFiles.h"
#include "LevelHistory.h"
#include "LevelOverview.h"
#include "LevelRegion.h"
#include "LevelZoom.h"
#include "LevelsTransaction.h"
#include "MenuTable.h"
#include "NQ_CarbonText.h"
#include "NQ_Dialogs.h"
#include "NQ_EventHandler.h"
#include "NQ_Globals.h"
#include "NQ_Levels.h"
#include "NQ_MacRoman.h"
#include "NQ_Menus.h"
#include "NQ_NameTags.h"
#include "NQ_Paths.h"
#include "NQ_PixMaps.h"
#include "NQ_Report.h"
#include "NQ_PortText.h"
#include "NQ_Ports.h"
#include "NQ_ProgramUtils.h"
#include "NQ_StringUtils.h"
#include "NQ_Windows.h"
#include "NQ_World.h"
#include "NQP_Accessible.h"
#include "NQP_Dialog.h"
#include "NQP_Events.h"
#include "NQP_App.h"
#include "NQP_FileWatch.h"
#include "NQP_Window.h"
#include "TNHLevelExtra.h"
#include "WorldHistory.h"

namespace {

// Where no piece shows in a level's picture: one colour for every level, open
// or not, so that a level looks alike either way.
constexpr UInt32 kWorldSkyColour = 0xFF8CA8C8;
constexpr UInt32 kSelectedColour = 0xFFFFFFFF; // the level the keys and clicks chose
constexpr UInt32 kCurrentColour = 0xFFFFE000;  // the current level window's level
constexpr UInt32 kOpenColour = 0xFFB0B0B0;     // a level open in a window
constexpr UInt32 kUnsavedColour = 0xFFFF8000;  // a level with unsaved changes: its corner
constexpr UInt32 kListBackColour = 0xFF202326;
constexpr UInt32 kListChosenColour = 0xFF405870;

// The list of faults under the map: this many lines.
constexpr SInt16 kListLines = 6, kLineHeight = 16;
constexpr SInt16 kListHeight = kListLines * kLineHeight + 4;
// Rooms are 20 x 14 cells, as the room grid frames them.
constexpr SInt32 kRoomColumns = 20, kRoomRows = 14;
constexpr UInt8 kLeftKey = 123, kRightKey = 124, kDownKey = 125, kUpKey = 126, kEscapeKey = 53, kF6Key = 97,
                kReturnKey = 36, kEnterKey = 76, kTabKey = 48, kNKey = 45, kWKey = 13, kEqualKey = 24,
                kMinusKey = 27, kKeypadPlus = 69, kKeypadMinus = 78;

// A level's picture as kept: made from its window's level, or from its file.
struct Kept
{
    WorldLevelPicture picture;
    const LevelEditor* editor = nullptr; // the window it was made from, null: its file
    UInt64 mark = 0;                     // that window's history then
    bool changed = false;                // that window had unsaved changes
    timespec modified{};                 // its file then
    off_t size = -1;
};

struct WorldState
{
    NQPWindow* window = nullptr;
    std::string folder; // the levels file shown
    World world;
    std::map<std::string, Kept> kept;
    WorldPictureStore store; // the pictures read with the world
    WorldView view;
    SInt32 width = 0, mapHeight = 0;
    SInt32 selected = -1;
    bool listFocus = false;
    SInt32 entry = 0, listTop = 0;
    bool dirty = true;
    bool askingSide = false; // N was typed: an arrow chooses the side
    std::string status;      // said under the list and to a reader
    // Places set by hand while the places file could not be read: kept
    // here (a level's place, or none for one taken back to its exits'
    // place), written over what the file holds once it can be read.
    std::map<std::string, std::optional<WorldPlace>> held;
    std::vector<UInt32> map;
    // What was drawn: the current level window and its state, and the level
    // it showed (-1: none).
    const LevelEditor* drawnCurrent = nullptr;
    SInt32 drawnCurrentLevel = -1;
    // The levels whose places alone must be drawn again (their pictures or
    // marks changed, the layout as it was).
    std::vector<SInt32> placesChanged;
    SInt32 lastClickLevel = -1;
    UInt32 lastClickTick = 0;
    // The places file as last read or written: another program's write (a
    // git pull) is read again.
    timespec placesModified{};
    off_t placesSize = -1;
    // The world's files followed by the system's notices: the folder, the
    // places file and every level's file, as they stood when last set (the
    // folder and how many levels); `watched` false where they could not all
    // be followed, and are then looked at about once a second.
    NQPFileWatch* watch = nullptr;
    bool watched = false;
    std::string watchedFolder;
    size_t watchedLevels = 0;
    // A step taken while the world held the keyboard that closed a window
    // (the last level window's close shows the launch palette, which takes
    // the keyboard a pass or more later): the world takes it back until it
    // has kept it a few passes.
    // A level window opened meanwhile takes the keyboard for good.
    int keyboardOwed = 0, keptPasses = 0;
    size_t levelsWhenOwed = 0;
};

WorldState& W()
{
    static WorldState state;
    return state;
}

std::string MacName(const unsigned char* p)
{
    return std::string(reinterpret_cast<const char*>(p) + 1, p[0]);
}

void ShowWorldCheck()
{
    if (MenuRef view = GetMenuHandle(MenuOf(MenuCommand::kWorld)))
        CheckMenuItem(view, ItemOf(MenuCommand::kWorld), WorldShown());
}

bool FileStamp(const std::string& name, timespec* modified, off_t* size)
{
    std::string path;
    if (!JoinPathName(W().folder, (name + ".plist").c_str(), &path)) return false;
    struct stat st
    {
    };
    if (stat(path.c_str(), &st) != 0) return false;
    *modified = st.st_mtim;
    *size = st.st_size;
    return true;
}

// The places file's stamp: its size -1 when there is none.
void PlacesStamp(timespec* modified, off_t* size)
{
    *modified = timespec{};
    *size = -1;
    std::string path;
    struct stat st
    {
    };
    if (JoinPathName(W().folder, kWorldPlacesFileName, &path) && stat(path.c_str(), &st) == 0) {
        *modified = st.st_mtim;
        *size = st.st_size;
    }
}

// Reads the places file into the world, with the words for one it cannot use.
void ReadPlaces()
{
    WorldState& s = W();
    PlacesStamp(&s.placesModified, &s.placesSize);
    ReadPlacesOfWorld(s.folder, &s.world);
    // The places kept here while the file could not be read stand over it.
    for (const auto& [name, place] : s.held)
        if (place)
            s.world.places.places[name] = *place;
        else
            s.world.places.places.erase(name);
}

bool SameStamp(const Kept& k, const timespec& modified, off_t size)
{
    return k.size == size && k.modified.tv_sec == modified.tv_sec && k.modified.tv_nsec == modified.tv_nsec;
}

// The level's picture, in `store` when given.
void PictureOfLevel(Level* level, WorldLevelPicture* out, WorldPictureStore* store = nullptr)
{
    out->width = std::max<SInt16>(level->sizeX, 0);
    out->height = std::max<SInt16>(level->sizeY, 0);
    const size_t count = size_t(out->width) * size_t(out->height);
    out->stored = store ? store->Take(count) : nullptr;
    if (out->stored) {
        out->pixels = {};
        std::fill(out->stored, out->stored + count, kWorldSkyColour);
    } else {
        out->pixels.assign(count, kWorldSkyColour);
    }
    PaintLevelPicture(level, kWorldSkyColour, out->stored ? out->stored : out->pixels.data());
}

// The pictures of the levels read from their files: two scratch levels in
// turn, the one before let go only once the next has taken the piece sets
// they share, so that a set is read once for the whole world, and the
// levels' tables made twice, not once a level.
class FilePictures
{
  public:
    // The pictures in `store` when given.
    explicit FilePictures(WorldPictureStore* store = nullptr) : store(store) {}
    ~FilePictures()
    {
        for (std::unique_ptr<Level>& level : levels)
            if (level) level->Dispose();
    }
    // The picture of the level `name`, and with `world` its exits and
    // markers as the level read them, with `stamp` its file's time and size
    // as it was read: false when it did not read.
    bool Make(const std::string& name, WorldLevelPicture* out, WorldLevel* world = nullptr,
              Kept* stamp = nullptr)
    {
        // Made once needed: a pass that makes no picture makes no level.
        if (!levels[next]) levels[next] = std::make_unique<Level>();
        Level* level = levels[next].get();
        const Level* before = found[1 - next] ? levels[1 - next].get() : nullptr;
        level->ClearPieceTables();
        level->pmapsOnDemand = 1;
        level->loadSkyMap = 0;
        level->loadHidden = 1;
        level->SetCryptKey(filePREFS.cryptKey);
        bool made = false;
        // Every level of the world has the folders the one before found.
        if (before && before->customFolder == W().folder && before->baseFolder == mainLevelsFILE) {
            level->baseFolder = before->baseFolder;
            level->basePieceSetsFolder = before->basePieceSetsFolder;
            level->baseSkyMapsFolder = before->baseSkyMapsFolder;
            level->customFolder = before->customFolder;
            level->customPieceSetsFolder = before->customPieceSetsFolder;
            level->customSkyMapsFolder = before->customSkyMapsFolder;
            found[next] = true;
        } else {
            found[next] = level->SetupFolders(mainLevelsFILE, W().folder) == 0;
        }
        if (found[next]) {
            CopyCString(name.c_str(), level->name);
            if (FILE* file = OpenFileInDirectory((name + ".plist").c_str(), W().folder, "rb")) {
                struct stat st
                {
                };
                if (stamp && fstat(fileno(file), &st) == 0) {
                    stamp->modified = st.st_mtim;
                    stamp->size = st.st_size;
                }
                // A set that cannot be found is asked about when the level's
                // window opens, not for its picture: the picture is left blank.
                const PieceSetConfirmProc asked = psetCONFIRM;
                psetCONFIRM = [](const unsigned char*) { return FourCC("not!"); };
                const SInt16 read = level->Load(file, true, true);
                psetCONFIRM = asked;
                CloseFile(&file);
                if (read == 0 && level->sizeX > 0 && level->sizeY > 0) {
                    PictureOfLevel(level, out, store);
                    if (world) {
                        *world = WorldLevelOf(*level);
                        world->name = name;
                    }
                    made = true;
                }
            }
        }
        if (levels[1 - next]) levels[1 - next]->Dispose();
        next = 1 - next;
        return made;
    }

  private:
    WorldPictureStore* store;
    std::unique_ptr<Level> levels[2];
    int next = 0;
    bool found[2] = {false, false}; // each level's folders were found
};

// Every open level window's record, front first.
std::vector<L_WindowData*> OpenLevels()
{
    std::vector<L_WindowData*> open;
    for (NQPWindow* w = NQP_FrontWindow(); w; w = NQP_NextWindow(w))
        if (L_WindowData* data = LevelWindowRecord(EngineWindow(w))) open.push_back(data);
    return open;
}

// The world's levels that are open take what their windows hold (unsaved
// exits too); each picture kept is made again only where its level changed.
// True when a picture or the layout changed.
bool FollowLevels(bool checkFiles)
{
    WorldState& s = W();
    bool changed = false, exits = false;
    std::vector<bool> fromWindow(s.world.levels.size(), false);
    for (L_WindowData* data : OpenLevels()) {
        LevelEditor& editor = data->windEditor;
        if (!editor.level) continue;
        const std::string name = MacName(editor.level->name);
        const SInt32 i = s.world.Find(name);
        if (i < 0) continue;
        fromWindow[size_t(i)] = true;
        Kept& k = s.kept[name];
        const UInt64 mark = editor.history.Mark();
        if (k.editor == &editor && k.mark == mark && k.changed == editor.changed &&
            k.picture.width == editor.level->sizeX && k.picture.height == editor.level->sizeY)
            continue;
        const bool onlySaved = k.editor == &editor && k.mark == mark;
        if (!onlySaved) PictureOfLevel(editor.level, &k.picture);
        k.editor = &editor;
        k.mark = mark;
        k.changed = editor.changed;
        FileStamp(name, &k.modified, &k.size);
        WorldLevel now = WorldLevelOf(*editor.level);
        now.name = name;
        WorldLevel& was = s.world.levels[size_t(i)];
        if (now.sideExits != was.sideExits || now.doors != was.doors || now.sizeX != was.sizeX ||
            now.sizeY != was.sizeY || now.exitAt != was.exitAt || now.doorX != was.doorX ||
            now.doorY != was.doorY || !was.readFault.empty())
            exits = true;
        was = now;
        changed = true;
        s.placesChanged.push_back(i);
    }
    // A level whose window closed, or whose file another program wrote.
    FilePictures files;
    for (size_t i = 0; i < s.world.levels.size(); ++i) {
        if (fromWindow[i]) continue;
        const std::string& name = s.world.levels[i].name;
        auto found = s.kept.find(name);
        const bool closed = found != s.kept.end() && found->second.editor;
        if (!closed && !checkFiles) continue;
        timespec modified{};
        off_t size = -1;
        const bool there = FileStamp(name, &modified, &size);
        if (found != s.kept.end() && !closed && there && SameStamp(found->second, modified, size)) continue;
        if (found != s.kept.end() && closed && !found->second.changed && there &&
            SameStamp(found->second, modified, size)) {
            // Closed as saved: the picture is the file's; its place loses the open frame.
            found->second.editor = nullptr;
            s.placesChanged.push_back(SInt32(i));
            continue;
        }
        Kept& k = s.kept[name];
        k.editor = nullptr;
        k.modified = modified;
        k.size = size;
        if (!files.Make(name, &k.picture)) k.picture = WorldLevelPicture{};
        WorldLevel now;
        ReadWorldLevel(s.folder, name, filePREFS.cryptKey, &now);
        s.world.levels[i] = now;
        exits = true;
        changed = true;
    }
    if (exits) {
        s.dirty = true;
        const std::string selectedName = s.selected >= 0 && size_t(s.selected) < s.world.levels.size()
                                             ? s.world.levels[size_t(s.selected)].name
                                             : std::string();
        s.world.LayOut();
        s.selected = selectedName.empty() ? -1 : s.world.Find(selectedName);
        s.entry = std::clamp<SInt32>(s.entry, 0, std::max<SInt32>(0, SInt32(s.world.faults.size()) - 1));
    }
    return changed;
}

// The world's entries of the levels named, read again from their files.
void ReadLevelsAgain(const std::vector<std::string>& names);
bool SavePlaces(const std::string& level, std::string* aside = nullptr);
bool TakeBackStep();
bool PutBackStep();
std::string FileStemWords();

// The levels another program put into the levels file or took from it (a
// copy, a git pull) join or leave the world; a level open in a window stays
// with its window. True when the world changed.
bool FollowListing()
{
    WorldState& s = W();
    Array<std::string> list;
    CountFilesInDirectory(s.folder, "plist", &list, 0);
    std::vector<std::string> listed(list.Size()), changed;
    for (UInt32 i = 0; i < list.Size(); ++i)
        listed[i] = list[i];
    std::sort(listed.begin(), listed.end());
    for (const std::string& name : listed)
        if (s.world.Find(name) < 0) changed.push_back(name);
    for (const WorldLevel& l : s.world.levels)
        if (!std::binary_search(listed.begin(), listed.end(), l.name) && !LevelWindowDataOf(l.name))
            changed.push_back(l.name);
    if (changed.empty()) return false;
    const std::string chosen = s.selected >= 0 && size_t(s.selected) < s.world.levels.size()
                                   ? s.world.levels[size_t(s.selected)].name
                                   : std::string();
    ReadLevelsAgain(changed);
    s.selected = s.world.levels.empty() ? -1 : std::max<SInt32>(0, s.world.Find(chosen));
    s.entry = std::clamp<SInt32>(s.entry, 0, std::max<SInt32>(0, SInt32(s.world.faults.size()) - 1));
    return true;
}

// The places file another program wrote (a git pull, a merge) read again:
// the next move keeps its places. True when the world changed.
bool FollowPlaces()
{
    WorldState& s = W();
    timespec modified{};
    off_t size = -1;
    PlacesStamp(&modified, &size);
    if (size == s.placesSize && modified.tv_sec == s.placesModified.tv_sec &&
        modified.tv_nsec == s.placesModified.tv_nsec)
        return false;
    const std::string chosen = s.selected >= 0 && size_t(s.selected) < s.world.levels.size()
                                   ? s.world.levels[size_t(s.selected)].name
                                   : std::string();
    ReadPlaces();
    s.status = s.world.placesFault;
    // A file that can be read again takes the places kept here meanwhile.
    if (!s.held.empty() && !s.world.placesUnreadable) {
        std::string aside;
        if (SavePlaces("", &aside))
            s.status = "The places kept here while \"" + std::string(kWorldPlacesFileName) +
                       "\" could not be read are written to it." + aside;
    }
    s.world.LayOut();
    s.selected = s.world.levels.empty() ? -1 : std::max<SInt32>(0, s.world.Find(chosen));
    s.entry = std::clamp<SInt32>(s.entry, 0, std::max<SInt32>(0, SInt32(s.world.faults.size()) - 1));
    return true;
}

// Reads the world of the open levels file afresh: its levels, their
// pictures (the open ones' from their windows) and its places.
void ReadTheWorld()
{
    WorldState& s = W();
    // The world's history is the levels file's: it outlasts the window's
    // hiding, and goes with another levels file.
    FollowWorldHistory(levelsFILE);
    if (s.folder != levelsFILE) s.held.clear();
    s.folder = levelsFILE;
    s.kept.clear();
    s.store.Clear();
    // Each level read once, for its exits and its picture together: the open
    // ones from their windows (FollowLevels), the others from their files.
    s.world = World();
    s.world.startLevel = MacName(filePREFS.startLevel);
    Array<std::string> list;
    CountFilesInDirectory(s.folder, "plist", &list, 0);
    std::vector<std::string> open;
    for (L_WindowData* data : OpenLevels())
        if (data->windEditor.level) open.push_back(MacName(data->windEditor.level->name));
    FilePictures files(&s.store);
    s.world.levels.resize(list.Size());
    for (UInt32 i = 0; i < list.Size(); ++i) {
        const std::string& name = list[i];
        WorldLevel& level = s.world.levels[i];
        level.name = name;
        if (std::find(open.begin(), open.end(), name) != open.end()) continue;
        Kept& k = s.kept[name];
        if (!files.Make(name, &k.picture, &level, &k)) {
            FileStamp(name, &k.modified, &k.size);
            k.picture = WorldLevelPicture{};
            ReadWorldLevel(s.folder, name, filePREFS.cryptKey, &level);
        }
    }
    ReadPlaces();
    // A world shown afresh says nothing of what was done in it before, but
    // says a places file it cannot use.
    s.status = s.world.placesFault;
    s.world.LayOut();
    FollowLevels(false);
    s.world.LayOut();
    s.selected = s.world.levels.empty() ? -1 : std::max<SInt32>(0, s.world.Find(s.world.startLevel));
    s.entry = 0;
    s.listTop = 0;
    s.listFocus = false;
    s.dirty = true;
    // The title names the levels file shown, as its line and its name for a reader do.
    if (s.window) NQP_SetWindowTitle(s.window, ("World of " + FileStemWords()).c_str());
}

// The whole world in the map.
void ShowWholeWorld()
{
    WorldState& s = W();
    SInt32 w = 0, h = 0;
    s.view = WholeWorldView(s.world, s.width, s.mapHeight, &w, &h);
    s.dirty = true;
}

const WorldLevelPicture* PictureOf(SInt32 level)
{
    WorldState& s = W();
    if (level < 0 || size_t(level) >= s.world.levels.size()) return nullptr;
    const auto found = s.kept.find(s.world.levels[size_t(level)].name);
    return found == s.kept.end() ? nullptr : &found->second.picture;
}

// A level's rectangle in window pixels.
void LevelPixels(SInt32 i, SInt32* x0, SInt32* y0, SInt32* x1, SInt32* y1)
{
    WorldLevelPixels(W().world, W().view, i, x0, y0, x1, y1);
}

// Each level's name written in its place, on the map and on the picture
// exported from it alike.
void WriteLevelNames(const WorldView& view, UInt32* pixels, SInt32 width, SInt32 height)
{
    for (const WorldNameTag& tag : WorldNameTags(W().world, view, width, height))
        DrawNameTag(pixels, width, height, tag.left, tag.top, tag.right, tag.bottom, tag.name, NameTagFace());
}

// A part of the map's picture: w x h pixels from (x, y) on, in rows of w.
struct MapPart
{
    UInt32* pixels;
    SInt32 x, y, w, h;
    void Dot(SInt32 h0, SInt32 v0, UInt32 colour) const
    {
        const SInt32 ph = h0 - x, pv = v0 - y;
        if (ph >= 0 && pv >= 0 && ph < w && pv < h) pixels[size_t(pv) * size_t(w) + size_t(ph)] = colour;
    }
};

// How far outside a level's place its marks reach: the chosen level's frame
// around the open level's.
constexpr SInt32 kMarksReach = 5;

void FrameRect(const MapPart& part, SInt32 x0, SInt32 y0, SInt32 x1, SInt32 y1, SInt32 thick, UInt32 colour)
{
    auto dot = [&](SInt32 x, SInt32 y) { part.Dot(x, y, colour); };
    for (SInt32 t = 0; t < thick; ++t) {
        for (SInt32 x = x0 - t; x < x1 + t; ++x) {
            dot(x, y0 - 1 - t);
            dot(x, y1 + t);
        }
        for (SInt32 y = y0 - 1 - t; y <= y1 + t; ++y) {
            dot(x0 - 1 - t, y);
            dot(x1 + t, y);
        }
    }
}

// What a reader hears of a level: its name, size, exits and faults.
std::string LevelWords(SInt32 i)
{
    const WorldState& s = W();
    const WorldLevel& l = s.world.levels[size_t(i)];
    std::string words = MacRomanToUTF8(l.name);
    if (!l.readFault.empty()) return words + ", which cannot be read: " + l.readFault;
    words += ", " + std::to_string(l.sizeX) + " by " + std::to_string(l.sizeY) + " cells";
    if (l.name == s.world.startLevel) words += ", the start level";
    if (L_WindowData* data = LevelWindowDataOf(l.name)) {
        words += data->windEditor.changed ? ", open with unsaved changes" : ", open";
        if (&data->windEditor == levelEDIT) words += " in the current window";
    }
    std::string exits;
    for (int slot = 0; slot < kWorldSideExits; ++slot)
        if (!l.sideExits[size_t(slot)].empty())
            exits += (exits.empty() ? "" : "; ") + SideExitWords(slot) + " to " +
                     MacRomanToUTF8(l.sideExits[size_t(slot)]);
    for (int slot = 0; slot < kWorldDoors; ++slot)
        if (!l.doors[size_t(slot)].empty())
            exits += (exits.empty() ? "" : "; ") + DoorWords(slot) + " to " +
                     MacRomanToUTF8(l.doors[size_t(slot)]);
    words += exits.empty() ? "; no exits" : "; " + exits;
    SInt32 faults = 0;
    std::string said;
    for (const WorldFault& f : s.world.faults)
        if (!f.meant && (f.level == i || (f.kind == WorldFaultKind::kSamePlace && f.other == i))) {
            ++faults;
            said += " " + f.words;
        }
    if (faults) words += ". " + std::to_string(faults) + (faults == 1 ? " fault:" : " faults:") + said;
    return words;
}

std::string FileStemWords()
{
    Str255 stem;
    FileStem(stem);
    return MacRomanToUTF8(MacName(stem));
}

// The line under the map, above the list: what was just done, else the
// level chosen and the count of faults.
std::string HeadLine()
{
    const WorldState& s = W();
    std::string head = s.status;
    if (head.empty()) {
        const SInt32 real = s.world.FaultCount();
        head = real == 0
                   ? "No faults in the world of " + FileStemWords() + "."
                   : std::to_string(real) + (real == 1 ? " fault" : " faults") + " in the world of " +
                         FileStemWords() +
                         (s.listFocus ? "; Return opens the level at the exit" : "; Tab lists them") + ".";
        // The level chosen named first, as a reader hears it: the map's tags
        // may be shortened or left out.
        if (s.selected >= 0 && size_t(s.selected) < s.world.levels.size())
            head = "Chosen: " + MacRomanToUTF8(s.world.levels[size_t(s.selected)].name) + ". " + head;
    }
    return head;
}

void DrawList(NQPWindow* window)
{
    WorldState& s = W();
    NQPPort* port = NQP_GetWindowPort(window);
    if (!port || !port->pixMap.baseAddr || port->pixMap.pixelSize != 32) return;
    UInt8* base = static_cast<UInt8*>(port->pixMap.baseAddr);
    const SInt32 rowBytes = port->pixMap.rowBytes & 0x7FFF;
    const SInt32 width = port->pixMap.bounds.right - port->pixMap.bounds.left;
    const SInt32 height = port->pixMap.bounds.bottom - port->pixMap.bounds.top;
    const SInt32 faults = SInt32(s.world.faults.size());
    for (SInt32 y = s.mapHeight; y < height; ++y) {
        UInt32* line = reinterpret_cast<UInt32*>(base + y * rowBytes);
        const SInt32 lineIndex = (y - s.mapHeight - 2) / kLineHeight + s.listTop - 1;
        const bool chosen = s.listFocus && y >= s.mapHeight + 2 && lineIndex == s.entry && lineIndex >= 0;
        std::fill(line, line + width, chosen ? kListChosenColour : kListBackColour);
    }
    PushPort();
    SetPort_Window(EngineWindow(window));
    PushTextParams();
    SetTextParams(0, GetFontNum("Lucida Grande"), srcOr, 11);
    const RGBColor white{0xFFFF, 0xFFFF, 0xFFFF}, red{0xFFFF, 0x9000, 0x9000}, grey{0xC000, 0xC000, 0xC000};
    auto line = [&](SInt32 row, const std::string& text, const RGBColor& colour) {
        const SInt16 top = SInt16(s.mapHeight + 2 + row * kLineHeight);
        const Rect r{top, 6, SInt16(top + kLineHeight), SInt16(width - 6)};
        RGBForeColor(&colour);
        PaintTextBox(text.c_str(), false, &r, 0);
    };
    line(0, HeadLine(), grey);
    for (SInt32 k = 0; k < kListLines - 1 && s.listTop + k < faults; ++k) {
        const WorldFault& f = s.world.faults[size_t(s.listTop + k)];
        line(k + 1, (f.meant ? "(meant) " : "") + f.words, f.meant ? white : red);
    }
    PopTextParams();
    PopPort();
}

void Publish(NQPWindow* window)
{
    WorldState& s = W();
    std::vector<NQPAccessiblePart> parts;
    for (size_t i = 0; i < s.world.levels.size(); ++i) {
        SInt32 x0, y0, x1, y1;
        LevelPixels(SInt32(i), &x0, &y0, &x1, &y1);
        NQPAccessiblePart part;
        part.name = LevelWords(SInt32(i));
        part.bounds = NQPRect{
            int16_t(std::clamp<SInt32>(y0, -32000, 32000)), int16_t(std::clamp<SInt32>(x0, -32000, 32000)),
            int16_t(std::clamp<SInt32>(y1, -32000, 32000)), int16_t(std::clamp<SInt32>(x1, -32000, 32000))};
        part.role = kNQPPartItem;
        part.checked = SInt32(i) == s.selected;
        part.focused = !s.listFocus && SInt32(i) == s.selected;
        parts.push_back(part);
    }
    for (size_t k = 0; k < s.world.faults.size(); ++k) {
        const WorldFault& f = s.world.faults[k];
        NQPAccessiblePart part;
        part.name = (f.meant ? "Meant: " : "Fault: ") + f.words;
        const SInt32 row = SInt32(k) - s.listTop + 1;
        const bool shown = row >= 1 && row < kListLines;
        const int16_t top = int16_t(s.mapHeight + 2 + (shown ? row : 0) * kLineHeight);
        part.bounds =
            shown ? NQPRect{top, 0, int16_t(top + kLineHeight), int16_t(s.width)} : NQPRect{0, 0, 0, 0};
        part.role = kNQPPartItem;
        part.focused = s.listFocus && SInt32(k) == s.entry;
        parts.push_back(part);
    }
    NQPAccessiblePart head;
    head.name = head.text = HeadLine();
    head.bounds =
        NQPRect{int16_t(s.mapHeight + 2), 0, int16_t(s.mapHeight + 2 + kLineHeight), int16_t(s.width)};
    head.role = kNQPPartText;
    parts.push_back(head);
    NQP_SetAccessibleParts(window, parts);
    NQP_SetAccessibleName(window, ("World of " + FileStemWords()).c_str());
    const SInt32 real = s.world.FaultCount();
    std::string description = std::to_string(s.world.levels.size()) + " levels, " + std::to_string(real) +
                              (real == 1 ? " fault" : " faults");
    if (!s.world.placesFault.empty()) description += ". " + s.world.placesFault;
    if (!s.status.empty() && s.status != s.world.placesFault) description += ". " + s.status;
    description += ". The arrows go from level to level along the exits, Return opens the level, Tab the "
                   "list of faults, "
                   "N then an arrow makes a new level beside";
    NQP_SetAccessibleDescription(window, description.c_str());
}

// The map's picture in `part`: the world, the names, and the marks of the
// levels open in windows, the current one, the chosen one and unsaved
// changes; each pixel as the whole map drawn gives it.
void DrawMapPart(const MapPart& part)
{
    WorldState& s = W();
    DrawWorldPart(s.world, s.view, PictureOf, part.pixels, part.x, part.y, part.w, part.h);
    for (const WorldNameTag& tag : WorldNameTags(s.world, s.view, s.width, s.mapHeight))
        if (tag.right > part.x && tag.bottom > part.y && tag.left < part.x + part.w &&
            tag.top < part.y + part.h)
            DrawNameTag(part.pixels, part.w, part.h, tag.left - part.x, tag.top - part.y, tag.right - part.x,
                        tag.bottom - part.y, tag.name, NameTagFace());
    s.drawnCurrentLevel = -1;
    for (size_t i = 0; i < s.world.levels.size(); ++i) {
        SInt32 x0, y0, x1, y1;
        LevelPixels(SInt32(i), &x0, &y0, &x1, &y1);
        L_WindowData* data = LevelWindowDataOf(s.world.levels[i].name);
        const bool current = data && &data->windEditor == levelEDIT;
        if (current) s.drawnCurrentLevel = SInt32(i);
        if (x1 + kMarksReach <= part.x || y1 + kMarksReach <= part.y || x0 - kMarksReach >= part.x + part.w ||
            y0 - kMarksReach >= part.y + part.h)
            continue;
        if (data) {
            FrameRect(part, x0, y0, x1, y1, current ? 2 : 1, current ? kCurrentColour : kOpenColour);
            if (data->windEditor.changed) {
                const SInt32 side = std::clamp<SInt32>((x1 - x0) / 6, 3, 8);
                for (SInt32 y = std::max<SInt32>(y0, 0); y < std::min<SInt32>(y0 + side, s.mapHeight); ++y)
                    for (SInt32 x = std::max<SInt32>(x1 - side, 0); x < std::min<SInt32>(x1, s.width); ++x)
                        part.Dot(x, y, kUnsavedColour);
            }
        }
        if (SInt32(i) == s.selected)
            FrameRect(part, x0 - (data ? 2 : 0), y0 - (data ? 2 : 0), x1 + (data ? 2 : 0),
                      y1 + (data ? 2 : 0), 2, kSelectedColour);
    }
}

// The rows [y0, y1) and columns [x0, x1) of the map into the window's pixels.
void CopyMapToWindow(NQPPort* port, SInt32 x0, SInt32 y0, SInt32 x1, SInt32 y1)
{
    const WorldState& s = W();
    UInt8* base = static_cast<UInt8*>(port->pixMap.baseAddr);
    const SInt32 rowBytes = port->pixMap.rowBytes & 0x7FFF;
    x1 = std::min<SInt32>(x1, port->pixMap.bounds.right - port->pixMap.bounds.left);
    y1 = std::min<SInt32>(y1, port->pixMap.bounds.bottom - port->pixMap.bounds.top);
    for (SInt32 y = y0; y < y1 && x0 < x1; ++y)
        std::memcpy(base + y * rowBytes + x0 * 4, s.map.data() + size_t(y) * size_t(s.width) + size_t(x0),
                    size_t(x1 - x0) * 4);
}

void DrawWorldWindow()
{
    WorldState& s = W();
    if (!s.window) return;
    NQPPort* port = NQP_GetWindowPort(s.window);
    if (!port || !port->pixMap.baseAddr || port->pixMap.pixelSize != 32) return;
    s.map.resize(size_t(s.width) * size_t(s.mapHeight));
    DrawMapPart(MapPart{s.map.data(), 0, 0, s.width, s.mapHeight});
    CopyMapToWindow(port, 0, 0, s.width, s.mapHeight);
    DrawList(s.window);
    NQP_FlushWindow(s.window, nullptr);
    Publish(s.window);
    s.drawnCurrent = levelEDIT;
    s.placesChanged.clear();
    s.dirty = false;
}

// The places of the levels in placesChanged drawn again, each with its name
// and marks (and what of its neighbours' and the links lies there), and sent
// alone: the rest of the map is as it was.
void DrawChangedPlaces()
{
    WorldState& s = W();
    NQPPort* port = s.window ? NQP_GetWindowPort(s.window) : nullptr;
    if (!port || !port->pixMap.baseAddr || port->pixMap.pixelSize != 32 ||
        s.map.size() != size_t(s.width) * size_t(s.mapHeight)) {
        s.dirty = true;
        return;
    }
    std::sort(s.placesChanged.begin(), s.placesChanged.end());
    s.placesChanged.erase(std::unique(s.placesChanged.begin(), s.placesChanged.end()), s.placesChanged.end());
    std::vector<UInt32> pixels;
    for (SInt32 i : s.placesChanged) {
        if (i < 0 || size_t(i) >= s.world.levels.size()) continue;
        SInt32 x0, y0, x1, y1;
        LevelPixels(i, &x0, &y0, &x1, &y1);
        x0 = std::max<SInt32>(x0 - kMarksReach, 0);
        y0 = std::max<SInt32>(y0 - kMarksReach, 0);
        x1 = std::min<SInt32>(x1 + kMarksReach, s.width);
        y1 = std::min<SInt32>(y1 + kMarksReach, s.mapHeight);
        if (x1 <= x0 || y1 <= y0) continue;
        pixels.assign(size_t(x1 - x0) * size_t(y1 - y0), 0);
        DrawMapPart(MapPart{pixels.data(), x0, y0, x1 - x0, y1 - y0});
        for (SInt32 y = y0; y < y1; ++y)
            std::memcpy(s.map.data() + size_t(y) * size_t(s.width) + size_t(x0),
                        pixels.data() + size_t(y - y0) * size_t(x1 - x0), size_t(x1 - x0) * 4);
        CopyMapToWindow(port, x0, y0, x1, y1);
        const NQPRect sent{int16_t(y0), int16_t(x0), int16_t(y1), int16_t(x1)};
        NQP_FlushWindow(s.window, &sent);
    }
    Publish(s.window);
    s.drawnCurrent = levelEDIT;
    s.placesChanged.clear();
}

// The view scrolled so that the level shows whole, where it fits.
void ScrollToLevel(SInt32 i)
{
    WorldState& s = W();
    if (i < 0 || size_t(i) >= s.world.levels.size()) return;
    const double cp = s.view.cellPixels;
    const double w = s.width / cp, h = s.mapHeight / cp;
    const WorldLevel& l = s.world.levels[size_t(i)];
    const double x = s.world.at[size_t(i)].x, y = s.world.at[size_t(i)].y;
    if (x < s.view.left + 1 || x + l.Width() > s.view.left + w - 1)
        s.view.left = l.Width() + 2 > w ? x - 1 : x + l.Width() / 2.0 - w / 2;
    if (y < s.view.top + 1 || y + l.Height() > s.view.top + h - 1)
        s.view.top = l.Height() + 2 > h ? y - 1 : y + l.Height() / 2.0 - h / 2;
    s.dirty = true;
}

// Another level chosen: the line under the map names it, no longer what was done before.
void Choose(SInt32 i)
{
    WorldState& s = W();
    if (i != s.selected) s.status.clear();
    s.selected = i;
}

void Select(SInt32 i)
{
    WorldState& s = W();
    Choose(i);
    s.listFocus = false;
    ScrollToLevel(i);
    s.dirty = true;
}

// The level on `side` of the selected one: the one its side exits lead to,
// else the nearest whose middle lies that way.
SInt32 LevelOnSide(SInt32 from, int side)
{
    const WorldState& s = W();
    if (from < 0) return s.world.levels.empty() ? -1 : 0;
    for (int slot : {side, side + 4}) {
        const SInt32 to = s.world.ExitTarget(from, slot);
        if (to >= 0 && to != from) return to;
    }
    const WorldLevel& f = s.world.levels[size_t(from)];
    const double fx = s.world.at[size_t(from)].x + f.Width() / 2.0,
                 fy = s.world.at[size_t(from)].y + f.Height() / 2.0;
    SInt32 best = -1;
    double bestScore = 0;
    for (size_t i = 0; i < s.world.levels.size(); ++i) {
        if (SInt32(i) == from) continue;
        const WorldLevel& l = s.world.levels[i];
        const double dx = s.world.at[i].x + l.Width() / 2.0 - fx,
                     dy = s.world.at[i].y + l.Height() / 2.0 - fy;
        const double along = side == kWorldLeft    ? -dx
                             : side == kWorldRight ? dx
                             : side == kWorldTop   ? -dy
                                                   : dy;
        const double across = side == kWorldLeft || side == kWorldRight ? std::fabs(dy) : std::fabs(dx);
        if (along <= 0) continue;
        const double score = along + 2 * across;
        if (best < 0 || score < bestScore) {
            best = SInt32(i);
            bestScore = score;
        }
    }
    return best;
}

// Opens a level of the world in its window (the one it has, else a new one),
// with the cell (column, row) centred and selected when it is one of the level's.
void OpenWorldLevel(SInt32 i, SInt32 column, SInt32 row)
{
    // The level's window takes the keyboard.
    W().keyboardOwed = 0;
    WorldState& s = W();
    if (i < 0 || size_t(i) >= s.world.levels.size()) return;
    const std::string name = s.world.levels[size_t(i)].name;
    Str255 p;
    CopyCString(name.c_str(), p);
    WindowRef window = WindowOfLevel(p);
    if (window) {
        ActivateWindow(window);
    } else {
        Str31 shortName;
        CopyString(p, shortName);
        window = OpenLevelByName(shortName);
    }
    if (!window || !levelEDIT || levelEDIT->window != window) return;
    // The keyboard goes with the level opened.
    if (NQP_WindowHoldsKeyboard(s.window)) NQP_SetWindowTakesKeyboard(s.window, false);
    if (levelEDIT->InLevel(column, row)) {
        CentreViewOnCell(*levelEDIT, column, row);
        SetSelection(*levelEDIT, CellRect{column, row, column + 1, row + 1});
    }
    Choose(i);
    s.dirty = true;
}

void OpenEntry(SInt32 k)
{
    WorldState& s = W();
    if (k < 0 || size_t(k) >= s.world.faults.size()) return;
    const WorldFault f = s.world.faults[size_t(k)];
    // The exit's cell, where the fault names an exit of a level of the file.
    SInt16 x = -1, y = -1;
    if (f.level >= 0 && size_t(f.level) < s.world.levels.size() && f.slot >= 0 &&
        !ExitCell(s.world.levels[size_t(f.level)], f.door, f.slot, &x, &y) && f.door)
        x = y = -1; // a door with no marker: the level opens as it is
    OpenWorldLevel(f.level >= 0 ? f.level : f.other, x, y);
}

void KeepListEntryShown()
{
    WorldState& s = W();
    if (s.entry < s.listTop) s.listTop = s.entry;
    if (s.entry >= s.listTop + kListLines - 1) s.listTop = s.entry - (kListLines - 2);
    s.listTop = std::max<SInt32>(s.listTop, 0);
}

void SetStatus(const std::string& words)
{
    W().status = words;
    W().dirty = true;
}

// Keeps the hand-set places in the places file; false after saying why. A
// file that held what cannot be read is first kept aside, and the words
// naming its copy are left in `aside`. While the file cannot be read at all
// the places are kept here (`level`'s among them), said in `aside`, and
// written over what it holds once it can be read.
bool SavePlaces(const std::string& level, std::string* aside)
{
    WorldState& s = W();
    if (s.world.placesUnreadable || !s.held.empty()) {
        if (!level.empty()) {
            const auto at = s.world.places.places.find(level);
            s.held[level] = at == s.world.places.places.end() ? std::optional<WorldPlace>()
                                                              : std::optional<WorldPlace>(at->second);
        }
        // Read again: a file that can be read now takes the places kept here.
        World now;
        ReadPlacesOfWorld(s.folder, &now);
        if (now.placesUnreadable) {
            if (aside)
                *aside = " The places file \"" + std::string(kWorldPlacesFileName) +
                         "\" cannot be read, so the place is kept here, not written, until it can be: give "
                         "it read permission (chmod u+r), or take it away.";
            return true;
        }
        s.world.placesFault = now.placesFault;
        s.world.placesAside = now.placesAside;
        s.world.placesUnreadable = false;
        WorldPlaces merged = now.places;
        for (const auto& [name, place] : s.held)
            if (place)
                merged.places[name] = *place;
            else
                merged.places.erase(name);
        s.world.places = merged;
    }
    const std::string keptAs = s.world.placesAside;
    if (KeepPlacesAside(s.folder, &s.world) != 0) {
        AlertDialogUTF8("The damaged places file cannot be kept aside.",
                        "The places file \"" + std::string(kWorldPlacesFileName) +
                            "\" holds entries that cannot be read, and its copy \"" + keptAs +
                            "\" could not be written before it is written over: " + FileErrorText(errno) +
                            ". Nothing was changed; free some room or make the levels file writable.",
                        "OK");
        return false;
    }
    if (aside && !keptAs.empty())
        *aside = " The places file as it was, with what could not be read, is kept as \"" + keptAs + "\".";
    if (SaveWorldPlaces(s.folder, s.world.places) != 0) {
        // The designer kept the file another program wrote: nothing to say.
        if (errno == ECANCELED) return false;
        AlertDialogUTF8(
            "The places of the world cannot be kept.",
            "The places file \"" + std::string(kWorldPlacesFileName) +
                "\" could not be written: " + FileErrorText(errno) +
                ". The level stays where it was; free some room or make the levels file writable.",
            "OK");
        return false;
    }
    s.held.clear();
    s.world.placesFault.clear();
    PlacesStamp(&s.placesModified, &s.placesSize);
    return true;
}

// Sets the level's place (none: where its exits put it), kept in the places
// file: false after saying why, the world as it was.
bool SetPlace(const std::string& name, const std::optional<WorldPlace>& to, std::string* aside)
{
    WorldState& s = W();
    const WorldPlaces before = s.world.places;
    const auto held = s.held;
    if (to)
        s.world.places.places[name] = *to;
    else
        s.world.places.places.erase(name);
    if (!SavePlaces(name, aside)) {
        s.world.places = before;
        s.held = held;
        return false;
    }
    s.world.LayOut();
    s.dirty = true;
    return true;
}

// The place set by hand for the level, if any.
std::optional<WorldPlace> PlaceSetOf(const std::string& name)
{
    const auto at = W().world.places.places.find(name);
    return at == W().world.places.places.end() ? std::nullopt : std::optional<WorldPlace>(at->second);
}

// Moves the level to the world cell (x, y), kept in the places file as a
// step of the world's history; `aside` as SavePlaces leaves it.
bool PlaceLevel(SInt32 i, WorldPlace to, std::string* aside)
{
    WorldState& s = W();
    if (i < 0 || size_t(i) >= s.world.levels.size()) return false;
    const std::string name = s.world.levels[size_t(i)].name;
    WorldStep step;
    step.level = name;
    step.to = to;
    const auto had = s.world.places.places.find(name);
    step.hadPlace = had != s.world.places.places.end();
    if (step.hadPlace) step.place = had->second;
    if (!SetPlace(name, to, aside)) return false;
    RecordWorldStep(step);
    s.selected = s.world.Find(name);
    return true;
}

void MoveByKeys(int side, bool room)
{
    WorldState& s = W();
    if (s.selected < 0) return;
    const SInt32 dx = side == kWorldLeft ? -1 : side == kWorldRight ? 1 : 0;
    const SInt32 dy = side == kWorldTop ? -1 : side == kWorldBottom ? 1 : 0;
    WorldPlace to = s.world.at[size_t(s.selected)];
    to.x += dx * (room ? kRoomColumns : 1);
    to.y += dy * (room ? kRoomRows : 1);
    std::string aside;
    if (PlaceLevel(s.selected, to, &aside)) {
        ScrollToLevel(s.selected);
        SetStatus(MacRomanToUTF8(s.world.levels[size_t(s.selected)].name) + " moved to " +
                  std::to_string(to.x) + ", " + std::to_string(to.y) + "." + aside);
    }
}

void ZoomAboutPixel(bool in, SInt32 h, SInt32 v)
{
    WorldState& s = W();
    const double cp = s.view.cellPixels;
    const double next = in ? std::min(cp * 2, 64.0) : std::max(cp / 2, 1.0 / 64);
    if (next == cp) return;
    const double wx = s.view.left + h / cp, wy = s.view.top + v / cp;
    s.view.cellPixels = next;
    s.view.left = wx - h / next;
    s.view.top = wy - v / next;
    s.dirty = true;
}

void ScrollPixels(SInt32 dh, SInt32 dv)
{
    WorldState& s = W();
    s.view.left += dh / s.view.cellPixels;
    s.view.top += dv / s.view.cellPixels;
    s.dirty = true;
}

void MakeWindow()
{
    WorldState& s = W();
    const NQPDevice* device = NQP_MainDevice();
    const SInt32 screenW = device ? device->bounds.right - device->bounds.left : 1024;
    const SInt32 screenH = device ? device->bounds.bottom - device->bounds.top : 768;
    s.width = std::clamp<SInt32>(screenW * 2 / 3, 320, 1200);
    const SInt32 height = std::clamp<SInt32>(screenH * 2 / 3, 240, 800);
    s.mapHeight = height - kListHeight;
    s.window =
        NQP_NewWindow(int16_t(std::max<SInt32>(0, screenW - s.width - 24)), 48, int16_t(s.width),
                      int16_t(height), 32, kNQPWindowFloating | kNQPWindowHasCloseBox | kNQPWindowTakesFocus);
    if (s.window) NQP_SetWindowTitle(s.window, "World");
}

// Whether the Edit menu's Undo and Redo name the world's steps.
bool undoShownForWorld = false;
// Whether File > Close could be chosen before the world took the keyboard.
bool closeWasEnabled = false;

// The menus are the level window's again (or none's): Undo and Redo name its
// steps, and Close is as it was before the world took the keyboard.
void GiveMenusBack()
{
    if (!undoShownForWorld) return;
    undoShownForWorld = false;
    UpdateUndoItems(levelEDIT);
    if (!closeWasEnabled && !levelEDIT) SetRuleItems(kFileMenuID, MenuRule::kCloseable, false);
}

// The item of the Edit menu reads `words`, and can be chosen where `can`.
void ShowEditItem(MenuRef menu, MenuCommand command, MenuRule rule, const std::string& words, bool can)
{
    Str255 now;
    GetMenuItemText(menu, ItemOf(command), now);
    if (PStrToUTF8(now) != words) SetMenuItemText(menu, ItemOf(command), PStr(words.c_str()));
    if (IsMenuItemEnabled(menu, ItemOf(command)) != can) SetRuleItems(kEditMenuID, rule, can);
}

// The world asked for the keyboard: it asks again at each pass for a couple
// of seconds until it has held it five passes, since a window manager may
// hand it back to the level window the world's key was typed in (fluxbox
// does, now and then, just after it activated the world).
void OweKeyboard()
{
    W().keyboardOwed = 120;
    W().keptPasses = 0;
    W().levelsWhenOwed = OpenLevels().size();
}

// Edit > Undo and Redo name the world's steps while the world holds the
// keyboard (whatever else wrote them meanwhile), and the level window's
// again once it gives the keyboard back.
void ShowWorldUndo()
{
    if (!WorldHoldsKeyboard()) {
        GiveMenusBack();
        return;
    }
    // File > Close hides the world that holds the keyboard, with no level window open too.
    if (!undoShownForWorld) {
        MenuRef file = GetMenuHandle(kFileMenuID);
        closeWasEnabled = file && IsMenuItemEnabled(file, ItemOf(MenuCommand::kClose));
        SetRuleItems(kFileMenuID, MenuRule::kCloseable, true);
    }
    undoShownForWorld = true;
    MenuRef menu = GetMenuHandle(kEditMenuID);
    if (!menu) return;
    ShowEditItem(menu, MenuCommand::kUndo, MenuRule::kCanUndo, WorldUndoWords(),
                 WorldStepToUndo() != nullptr);
    ShowEditItem(menu, MenuCommand::kRedo, MenuRule::kCanRedo, WorldRedoWords(),
                 WorldStepToRedo() != nullptr);
}

} // namespace

void Menu_World()
{
    WorldState& s = W();
    // The world's key hides the world only where it holds the keyboard; a
    // world shown under other windows, or without the keyboard, comes to the
    // front and takes it, its history with it.
    if (WorldHoldsKeyboard()) {
        CloseWorld();
        return;
    }
    if (WorldShown() && s.folder == levelsFILE) {
        NQP_SelectWindow(s.window);
        NQP_SetWindowTakesKeyboard(s.window, true);
        OweKeyboard();
        s.dirty = true;
        return;
    }
    if (levelsFILE.empty()) return;
    if (!s.window) MakeWindow();
    if (!s.window) return;
    ReadTheWorld();
    ShowWholeWorld();
    DrawWorldWindow();
    NQP_ShowWindow(s.window);
    NQP_SetWindowTakesKeyboard(s.window, true);
    OweKeyboard();
    ShowWorldCheck();
}

bool WorldShown()
{
    return W().window && NQP_IsWindowVisible(W().window);
}

bool IsWorldWindow(WindowRef window)
{
    return window && W().window && PlatformWindow(window) == W().window;
}

bool WorldHoldsKeyboard()
{
    return W().window && NQP_IsWindowVisible(W().window) && NQP_WindowHoldsKeyboard(W().window);
}

void CloseWorld()
{
    WorldState& s = W();
    if (s.window) {
        if (NQP_WindowHoldsKeyboard(s.window)) NQP_SetWindowTakesKeyboard(s.window, false);
        NQP_HideWindow(s.window);
    }
    // The menus are the level window's again, and name the world's step once it shows again.
    GiveMenusBack();
    s.askingSide = false;
    ShowWorldCheck();
}

namespace {

// Follows the world's files (the folder, the places file and every level's
// file) by the system's notices from now on; nothing while the world is hidden.
void WatchWorldFiles()
{
    WorldState& s = W();
    std::vector<std::string> paths;
    if (WorldShown()) {
        paths.push_back(s.folder);
        std::string path;
        // A places file not yet written is found by the folder's notice.
        struct stat st
        {
        };
        if (JoinPathName(s.folder, kWorldPlacesFileName, &path) && stat(path.c_str(), &st) == 0)
            paths.push_back(path);
        for (const WorldLevel& l : s.world.levels)
            if (JoinPathName(s.folder, (l.name + ".plist").c_str(), &path)) paths.push_back(path);
    }
    if (!s.watch && !paths.empty()) s.watch = NQP_NewFileWatch();
    s.watched = NQP_SetWatchedPaths(s.watch, paths) && s.watch;
    s.watchedFolder = paths.empty() ? std::string() : s.folder;
    s.watchedLevels = s.world.levels.size();
}

} // namespace

bool WorldLooksEveryTick()
{
    const WorldState& s = W();
    return WorldShown() && !s.watched;
}

void WorldPass()
{
    WorldState& s = W();
    // Another levels file opened while the world is hidden: its history is not the world's.
    if (!WorldShown() && levelsFILE != s.folder) FollowWorldHistory(levelsFILE);
    if (!WorldShown()) {
        if (!s.watchedFolder.empty()) WatchWorldFiles();
        return;
    }
    if (levelsFILE != s.folder) {
        if (levelsFILE.empty()) {
            CloseWorld();
            return;
        }
        ReadTheWorld();
        ShowWholeWorld();
    }
    // Another program's save: the files are looked at when the system tells
    // of a change to them, or about once a second where it cannot.
    static UInt32 lookedAt = 0;
    const UInt32 now = TickCount();
    const bool noticed = NQP_TakeFileNotice(s.watch);
    const bool files = noticed || (!s.watched && now - lookedAt >= 60);
    if (files) lookedAt = now;
    if (files && FollowListing()) s.dirty = true;
    if (files && FollowPlaces()) s.dirty = true;
    // A level's picture or marks changed: its place is drawn again; its exits: the whole map.
    FollowLevels(files);
    if (s.keyboardOwed > 0 && OpenLevels().size() > s.levelsWhenOwed) s.keyboardOwed = 0;
    if (s.keyboardOwed > 0) {
        --s.keyboardOwed;
        if (NQP_WindowHoldsKeyboard(s.window)) {
            if (++s.keptPasses >= 5) s.keyboardOwed = 0;
        } else {
            s.keptPasses = 0;
            NQP_SetWindowTakesKeyboard(s.window, true);
        }
    }
    if (files || s.watchedFolder != s.folder || s.watchedLevels != s.world.levels.size()) WatchWorldFiles();
    ShowWorldUndo();
    // Another level window current: the places of the one framed as current
    // before and of the new one.
    if (s.drawnCurrent != levelEDIT) {
        s.placesChanged.push_back(s.drawnCurrentLevel);
        for (size_t i = 0; i < s.world.levels.size(); ++i) {
            L_WindowData* data = levelEDIT ? LevelWindowDataOf(s.world.levels[i].name) : nullptr;
            if (data && &data->windEditor == levelEDIT) s.placesChanged.push_back(SInt32(i));
        }
    }
    // The changed places alone, unless the whole map must be drawn (or they find it must).
    if (!s.dirty && !s.placesChanged.empty()) DrawChangedPlaces();
    if (s.dirty) DrawWorldWindow();
}

void WorldKeys()
{
    WorldState& s = W();
    if (!s.window || !NQP_IsWindowVisible(s.window)) return;
    if (theEVENT.what != keyDown && theEVENT.what != autoKey) return;
    if (PlatformWindow(KeyEventWindow()) != s.window) return;
    const UInt8 key = UInt8((theEVENT.message >> 8) & 0xFF);
    const UInt16 modifiers = theEVENT.modifiers & (cmdKey | shiftKey | optionKey | controlKey);
    if (modifiers & (cmdKey | controlKey)) return;
    const bool shift = (modifiers & shiftKey) != 0, option = (modifiers & optionKey) != 0;
    const int side = key == kLeftKey    ? kWorldLeft
                     : key == kRightKey ? kWorldRight
                     : key == kUpKey    ? kWorldTop
                     : key == kDownKey  ? kWorldBottom
                                        : -1;
    // A letter or a sign by what the key types, as the menus' keys are: W
    // where the layout puts it (French at the US Z), "+" and "-" wherever
    // they stand (German). A key that types no ASCII (Cyrillic) stands for
    // the letter or sign of its US place.
    const char typed = char(theEVENT.message & 0xFF);
    auto types = [&](char sign, UInt8 place) { return typed ? typed == sign : key == place; };
    const bool wholeKey = types('w', kWKey) || typed == 'W', newKey = types('n', kNKey) || typed == 'N';
    const bool zoomIn = key == kKeypadPlus || types('=', kEqualKey) || typed == '+';
    const bool zoomOut = key == kKeypadMinus || types('-', kMinusKey);
    bool taken = true;
    if (s.askingSide) {
        s.askingSide = false;
        // Shown at once: the name of the new level is asked before the next draw.
        SetStatus("");
        DrawWorldWindow();
        if (side >= 0 && s.selected >= 0 && theEVENT.what == keyDown) {
            theEVENT.what = nullEvent;
            NewLevelBeside(s.world.levels[size_t(s.selected)].name, side);
            return;
        }
        if (key == kEscapeKey) {
            theEVENT.what = nullEvent;
            return;
        }
    }
    if ((key == kEscapeKey || key == kF6Key) && modifiers == 0) {
        if (theEVENT.what == keyDown) NQP_SetWindowTakesKeyboard(s.window, false);
    } else if (side >= 0 && s.listFocus && !shift && !option) {
        const SInt32 count = SInt32(s.world.faults.size());
        if (side == kWorldTop) s.entry = std::max<SInt32>(0, s.entry - 1);
        if (side == kWorldBottom) s.entry = std::min<SInt32>(count - 1, s.entry + 1);
        KeepListEntryShown();
        s.dirty = true;
    } else if (side >= 0 && option) {
        MoveByKeys(side, shift);
    } else if (side >= 0 && shift) {
        const SInt32 dh = side == kWorldLeft ? -s.width / 4 : side == kWorldRight ? s.width / 4 : 0;
        const SInt32 dv = side == kWorldTop ? -s.mapHeight / 4 : side == kWorldBottom ? s.mapHeight / 4 : 0;
        ScrollPixels(dh, dv);
    } else if (side >= 0) {
        const SInt32 to = LevelOnSide(s.selected, side);
        if (to >= 0) Select(to);
    } else if ((key == kReturnKey || key == kEnterKey) && modifiers == 0) {
        if (theEVENT.what == keyDown) {
            theEVENT.what = nullEvent;
            if (s.listFocus)
                OpenEntry(s.entry);
            else
                OpenWorldLevel(s.selected, -1, -1);
            return;
        }
    } else if (key == kTabKey && !option) {
        s.listFocus = !s.listFocus && !s.world.faults.empty();
        KeepListEntryShown();
        s.dirty = true;
    } else if (newKey && modifiers == 0) {
        if (s.selected >= 0) {
            s.askingSide = true;
            SetStatus("A new level beside " + MacRomanToUTF8(s.world.levels[size_t(s.selected)].name) +
                      ": an arrow chooses its side, Escape makes none.");
        }
    } else if (wholeKey && modifiers == 0) {
        ShowWholeWorld();
    } else if (zoomIn && !option) {
        ZoomAboutPixel(true, s.width / 2, s.mapHeight / 2);
    } else if (zoomOut && !option) {
        ZoomAboutPixel(false, s.width / 2, s.mapHeight / 2);
    } else {
        taken = false;
    }
    if (taken) theEVENT.what = nullEvent;
    if (s.dirty) DrawWorldWindow();
}

void WorldClick(SInt16 h, SInt16 v)
{
    WorldState& s = W();
    if (!s.window) return;
    if (!NQP_WindowHoldsKeyboard(s.window)) NQP_SetWindowTakesKeyboard(s.window, true);
    if (v >= s.mapHeight) {
        const SInt32 row = (v - s.mapHeight - 2) / kLineHeight;
        const SInt32 k = s.listTop + row - 1;
        if (row >= 1 && k < SInt32(s.world.faults.size())) {
            s.listFocus = true;
            s.entry = k;
            DrawWorldWindow();
            OpenEntry(k);
        }
        return;
    }
    const double cp = s.view.cellPixels;
    const SInt32 i = s.world.LevelAt(s.view.left + h / cp, s.view.top + v / cp);
    const UInt32 now = TickCount();
    if (i >= 0 && i == s.lastClickLevel && now - s.lastClickTick <= 30) {
        s.lastClickLevel = -1;
        OpenWorldLevel(i, -1, -1);
        return;
    }
    s.lastClickLevel = i;
    s.lastClickTick = now;
    if (i >= 0) {
        Choose(i);
        s.listFocus = false;
    }
    s.dirty = true;
    DrawWorldWindow();
    // Followed until the release: a level dragged to another place, the empty map scrolled.
    const WorldPlace start = i >= 0 ? s.world.at[size_t(i)] : WorldPlace{};
    Point last{v, h};
    bool moved = false;
    WorldPlace to = start;
    while (NQP_Button()) {
        const Point m = WindowMouse(EngineWindow(s.window));
        if (m.h != last.h || m.v != last.v) {
            if (i >= 0) {
                to.x = start.x + SInt32(std::lround((m.h - h) / cp));
                to.y = start.y + SInt32(std::lround((m.v - v) / cp));
                if (to != s.world.at[size_t(i)]) {
                    s.world.at[size_t(i)] = to;
                    moved = true;
                    DrawWorldWindow();
                }
            } else {
                ScrollPixels(last.h - m.h, last.v - m.v);
                DrawWorldWindow();
            }
            last = m;
        }
        SystemIdle();
        NQP_IdleUntilNextTick();
    }
    if (i >= 0 && moved && to != start) {
        s.world.at[size_t(i)] = start;
        s.lastClickLevel = -1;
        std::string aside;
        if (PlaceLevel(i, to, &aside))
            SetStatus(MacRomanToUTF8(s.world.levels[size_t(i)].name) + " moved to " + std::to_string(to.x) +
                      ", " + std::to_string(to.y) + "." + aside);
        else
            s.world.LayOut();
        DrawWorldWindow();
    }
}

void WorldWheel(SInt32 steps, bool zoom, bool across, SInt16 h, SInt16 v)
{
    WorldState& s = W();
    if (!s.window || steps == 0) return;
    if (zoom)
        ZoomAboutPixel(steps > 0, h, v);
    else if (across)
        ScrollPixels(-steps * 32, 0);
    else
        ScrollPixels(0, -steps * 32);
    DrawWorldWindow();
}

void WorldZoom(WorldZoomStep step)
{
    WorldState& s = W();
    if (!s.window) return;
    switch (step) {
    case WorldZoomStep::kIn:
    case WorldZoomStep::kOut:
        ZoomAboutPixel(step == WorldZoomStep::kIn, s.width / 2, s.mapHeight / 2);
        break;
    case WorldZoomStep::kActualSize: {
        const double wx = s.view.left + s.width / 2.0 / s.view.cellPixels,
                     wy = s.view.top + s.mapHeight / 2.0 / s.view.cellPixels;
        s.view.cellPixels = 1;
        s.view.left = wx - s.width / 2.0;
        s.view.top = wy - s.mapHeight / 2.0;
        s.dirty = true;
        break;
    }
    case WorldZoomStep::kWholeWorld:
        ShowWholeWorld();
        break;
    }
    DrawWorldWindow();
}

namespace {

// A step of the world's history taken back (`back`) or put back: a question
// or an alert on the way leaves the keyboard with the world, where the next
// Ctrl+Z is the world's again, never the level window's.
bool StepOfWorld(bool back)
{
    WorldState& s = W();
    const bool held = WorldHoldsKeyboard();
    const size_t windows = OpenLevels().size();
    const bool done = back ? TakeBackStep() : PutBackStep();
    if (held && WorldShown()) {
        NQP_SelectWindow(s.window);
        NQP_SetWindowTakesKeyboard(s.window, true);
        if (OpenLevels().size() < windows) OweKeyboard();
    }
    return done;
}

} // namespace

bool WorldUndo()
{
    return StepOfWorld(true);
}

bool WorldRedo()
{
    return StepOfWorld(false);
}

namespace {

bool TakeBackStep()
{
    WorldState& s = W();
    const WorldStep* last = WorldStepToUndo();
    if (!last) {
        Beep();
        return false;
    }
    WorldStep step = *last;
    if (step.newLevel) {
        if (!TakeBackNewLevel(&step)) return false;
        // A level whose file was gone leaves nothing for a Redo to put back.
        if (step.removed.empty())
            DropWorldStepToUndo();
        else
            WorldStepTakenBack(step);
        ReadLevelsAgain({step.level, step.neighbour});
        s.selected = s.world.Find(step.neighbour);
        SetStatus("The level " + QuotedLevelName(step.level) + " made beside " +
                  QuotedLevelName(step.neighbour) + " was taken back." +
                  (step.removed.empty() ? "" : " Redo puts it back."));
    } else {
        if (!MoveStillAsLeft(step, PlaceSetOf(step.level), true)) return false;
        if (!SetPlace(step.level, step.hadPlace ? std::optional<WorldPlace>(step.place) : std::nullopt,
                      nullptr))
            return false;
        WorldStepTakenBack(step);
        SetStatus("The move of " + QuotedLevelName(step.level) + " was taken back.");
    }
    DrawWorldWindow();
    return true;
}

bool PutBackStep()
{
    WorldState& s = W();
    const WorldStep* next = WorldStepToRedo();
    if (!next) {
        Beep();
        return false;
    }
    const WorldStep step = *next;
    if (step.newLevel) {
        if (!PutBackNewLevel(step)) return false;
        WorldStepPutBack();
        ReadLevelsAgain({step.level, step.neighbour});
        Select(s.world.Find(step.level));
        SetStatus("The level " + QuotedLevelName(step.level) + " beside " + QuotedLevelName(step.neighbour) +
                  " was put back.");
    } else {
        if (!MoveStillAsLeft(step, PlaceSetOf(step.level), false)) return false;
        if (!SetPlace(step.level, step.to, nullptr)) return false;
        WorldStepPutBack();
        s.selected = s.world.Find(step.level);
        SetStatus("The move of " + QuotedLevelName(step.level) + " was put back.");
    }
    DrawWorldWindow();
    return true;
}

void ReadLevelsAgain(const std::vector<std::string>& names)
{
    WorldState& s = W();
    for (const std::string& name : names) {
        s.kept.erase(name);
        const SInt32 i = s.world.Find(name);
        WorldLevel now;
        if (FileExistsInDirectory((name + ".plist").c_str(), s.folder)) {
            ReadWorldLevel(s.folder, name, filePREFS.cryptKey, &now);
            if (i >= 0)
                s.world.levels[size_t(i)] = now;
            else
                s.world.levels.push_back(now);
        } else if (i >= 0) {
            s.world.levels.erase(s.world.levels.begin() + i);
        }
    }
    std::sort(s.world.levels.begin(), s.world.levels.end(),
              [](const WorldLevel& a, const WorldLevel& b) { return a.name < b.name; });
    s.world.LayOut();
    FollowLevels(true);
    s.dirty = true;
}

const char* SideWords(int side)
{
    return side == kWorldLeft ? "left" : side == kWorldRight ? "right" : side == kWorldTop ? "top" : "bottom";
}

} // namespace

bool NewLevelBeside(const std::string& levelName, int side)
{
    WorldState& s = W();
    // A copy: the world's levels are read again below.
    const std::string name = levelName;
    const SInt32 i = s.world.Find(name);
    if (i < 0 || side < 0 || side > 3) return false;
    const WorldLevel& beside = s.world.levels[size_t(i)];
    const int slot = side;
    if (IsMainLevelsFile(levelsFILE)) {
        AlertDialogUTF8(
            "No level can be made in the game's own levels file.",
            "Its levels are read only. Open a custom levels file, or make one with New Levels File.", "OK");
        return false;
    }
    if (!beside.readFault.empty()) {
        AlertDialogUTF8("No level can be made beside " + QuotedLevelName(name) + ".",
                        "Its file cannot be read: " + beside.readFault + " Mend or delete the level first.",
                        "OK");
        return false;
    }
    if (!beside.sideExits[size_t(slot)].empty()) {
        AlertDialogUTF8(
            "The " + std::string(SideWords(side)) + " side of " + QuotedLevelName(name) +
                " already leads to " + QuotedLevelName(beside.sideExits[size_t(slot)]) + ".",
            "A new level goes beside a side whose first exit leads nowhere. Choose another side, or "
            "clear that exit with Configure Exits.",
            "OK");
        return false;
    }
    if (RefusedByUnsaved(name, "New Level Beside")) return false;
    Str255 newName;
    CopyCString("Untitled", newName);
    const std::string prompt =
        "New level to the " + std::string(SideWords(side)) + " of " + QuotedLevelName(name) + ":";
    Str255 promptText;
    std::string promptMac;
    if (!UTF8ToMacRoman(prompt, promptMac)) promptMac = "New level beside it:";
    CopyCString255(promptMac.c_str(), promptText);
    for (;;) {
        dlogPARAMS.shortInput = 1;
        if (InputDialog(promptText, newName) != FourCC("ok  ")) return false;
        if (NewLevelNameRefused(newName, nullptr)) continue;
        break;
    }
    if (levelNameCheckedHOOK) levelNameCheckedHOOK(newName);
    const std::string made = MacName(newName).substr(0, 31);

    Level neighbour;
    const SInt16 read = ReadPlainLevel(name, &neighbour);
    if (read != 0) {
        const std::string fault = LevelsFileFault(read);
        neighbour.Dispose();
        AlertDialogUTF8(
            "No level can be made beside " + QuotedLevelName(name) + ".",
            "Its file cannot be read" + (fault.empty() ? "." : ": " + fault) + " Nothing was made.", "OK");
        return false;
    }
    bool done = false;
    {
        LevelsTransaction change("New Level Beside");
        Level scratch;
        CopyCString(made.c_str(), scratch.name);
        scratch.Init(neighbour.sizeX, neighbour.sizeY, std::max<SInt16>(neighbour.NumLayers(), 9), 0);
        for (SInt16 k = 0; k < neighbour.NumPieceSets(); ++k) {
            const std::string set = MacName(neighbour.psetName[UInt32(k)]);
            if (!set.empty()) scratch.AddPieceSet(set.c_str());
        }
        scratch.SetCryptKey(filePREFS.cryptKey);
        scratch.compressed = 0;
        SetExit(scratch, int(OppositeSide(WorldSide(side))), name);
        done = scratch.Save(levelsFILE) == 0;
        scratch.Dispose();
        if (done) {
            SetExit(neighbour, slot, made);
            done = neighbour.Save(levelsFILE) == 0;
        }
        change.Finish(done);
    }
    neighbour.Dispose();
    if (!done) return false;
    ReadWindowAgain(name);
    BuildLevelMenu_App();
    WorldStep step;
    step.newLevel = true;
    step.level = made;
    step.neighbour = name;
    step.slot = slot;
    StampLevelFile(made, &step.madeSize, &step.madeHash);
    RecordWorldStep(step);
    ReadLevelsAgain({made, name});
    const SInt32 at = s.world.Find(made);
    Select(at);
    SetStatus("The level " + QuotedLevelName(made) + " was made to the " + SideWords(side) + " of " +
              QuotedLevelName(name) + "; Undo takes it back.");
    DrawWorldWindow();
    OpenWorldLevel(at, -1, -1);
    return true;
}

bool ExportWorldImage(std::string path)
{
    WorldState& s = W();
    if (s.folder != levelsFILE || !WorldShown()) {
        // The world read for the picture alone, when the window does not show it.
        ReadTheWorld();
        ShowWholeWorld();
    }
    if (path.size() < 4 || path.compare(path.size() - 4, 4, ".png") != 0) path += ".png";
    // The whole world, a cell's margin round it, at the scale the window
    // shows it (a pixel a cell at least), halved while it would pass 16,384
    // pixels a side: at Whole World the window's own pixels.
    SInt32 left = 0, top = 0, right = 0, bottom = 0;
    s.world.Bounds(&left, &top, &right, &bottom);
    WorldView view;
    view.cellPixels = std::max(1.0, s.view.cellPixels);
    view.left = left - 1;
    view.top = top - 1;
    const double across = right - left + 2, down = bottom - top + 2;
    while (view.cellPixels > 1 && std::max(across, down) * view.cellPixels > 16384)
        view.cellPixels = std::max(1.0, std::floor(view.cellPixels / 2));
    const SInt32 width = SInt32(std::ceil(across * view.cellPixels)),
                 height = SInt32(std::ceil(down * view.cellPixels));
    if (width > 16384 || height > 16384) {
        AlertDialogUTF8("The world cannot be exported as a picture.",
                        "At a pixel a cell it would be " + std::to_string(width) + " by " +
                            std::to_string(height) +
                            " pixels, more than a picture of 16,384 pixels a side holds.",
                        "OK");
        return false;
    }
    std::string why;
    if (!WriteWorldImage(s.world, view, PictureOf, width, height, path, &why,
                         [&](UInt32* pixels, SInt32 w, SInt32 h) { WriteLevelNames(view, pixels, w, h); })) {
        AlertDialogUTF8("The world cannot be exported as the picture \"" + path + "\".",
                        why + " Choose another folder, or free some room.", "OK");
        return false;
    }
    return true;
}

void Menu_ExportWorldImage()
{
    if (levelsFILE.empty()) return;
    std::string path;
    if (!NQP_SaveFileDialog("Export the world as a PNG picture",
                            ("World of " + FileStemWords() + ".png").c_str(), &path))
        return;
    ExportWorldImage(path);
}
