// Sky maps: the pictures behind a level for each time of day, their
// settings file, and the setup that installs a level's background callbacks.
#include "NQ_Levels.h"

#include "NQ_Engine.h"
#include "NQ_Report.h"
#include "NQ_FileClass.h"
#include "NQ_ImageUtilsOLD.h"
#include "NQ_PLISTs.h"
#include "NQ_Paths.h"
#include "NQ_PixMaps.h"
#include "NQ_StringUtils.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <list>
#include <string>
#include <vector>

// Indexed by time of day, with day first and no suffix of its own. For a sky "Forest" the third
// entry gives "Forest (night).png" and "Forest (night) (alpha).png", so Load and Save must go on
// sharing this table.
const char* const kSkyTimeSuffix[4] = {"", " (sunset)", " (night)", " (sunrise)"};

namespace {
struct PlistTree
{
    PlistTag root;
    // The destructor frees the tree, so each early return after a load or during a save leaves no
    // tags behind.
    ~PlistTree() { root.DeleteChildren(); }
};

const RGBColor kWhite = {65535, 65535, 65535};
} // namespace

// The handles are nulled here and not in Init, because Dispose calls Init while the pixel maps are
// still attached.
SkyMap::SkyMap()
{
    for (int t = 0; t < 4; t++) {
        pict[t] = alphaPict[t] = nullptr;
        pmap[t] = alphaPmap[t] = nullptr;
        hasAlpha[t] = 0;
    }
    pictRect = {0, 0, 0, 0};
    driftingH = driftingV = 0;
    skyWidth = skyHeight = 0;
    Init();
}

// Resets the settings alone. The picture and map handles, pictRect, the sky's size and the
// drifting switches stay as they are, so a caller that wants the pictures gone goes through
// Dispose.
void SkyMap::Init()
{
    version = 1;
    transitions = 0;
    skyObjects = 1;
    for (int t = 0; t < 4; t++) {
        skyColor[t] = kWhite;
        for (int k = 0; k < 2; k++) {
            compression[t][k] = 0;
            quality[t][k] = 1024;
        }
        hasAlpha[t] = 0;
    }
    scrollH = scrollV = driftH = driftV = 0.0;
    ClearString(name);
    ClearString(cryptKey);
    driftOffsetH = driftOffsetV = 0;
}

// Kills the pictures but leaves pmap and alphaPmap to whoever attached them. The handles are
// nulled after the kill, so a second call finds nothing to free.
void SkyMap::Dispose()
{
    for (int t = 0; t < 4; t++) {
        if (pict[t]) KillPicture(pict[t]);
        if (alphaPict[t]) KillPicture(alphaPict[t]);
        pict[t] = alphaPict[t] = nullptr;
    }
    Init();
}

namespace {

// A picture as it was placed into a map of one depth and bounds, and the file
// it came from as it was then. Levels that share a sky open without decoding
// its pictures again; a file whose bytes differ since is decoded again. Its
// bytes are compared, not its times: a file system that keeps whole seconds
// gives a rewrite within the same second every time it had.
struct PlacedPicture
{
    std::string path;
    FileSeen seen;
    SInt16 depth;
    Rect bounds;
    // The whole rectangle the decoder reported, in the map's coordinates. It may reach past
    // bounds, while pixels holds just the part inside.
    Rect placed;
    std::vector<UInt8> pixels; // the rows of placed within bounds, packed
};

// A sky with transitions places up to 4 times x 2 pictures = 8, so one such sky fits whole. At 640
// x 480 and 32 bits a single picture takes 1,228,800 bytes.
constexpr size_t kPlacedPicturesKept = 8;

// Kept in order of use, the latest at the front. PlaceSkyPicture relies on that order when it
// drops the last entry.
std::list<PlacedPicture>& PlacedPictures()
{
    static std::list<PlacedPicture> kept;
    return kept;
}

// What the regular file at `path` holds now, never through a link; false for
// anything else or a file that cannot be read.
bool SeePicture(const std::string& path, FileSeen* seen)
{
    // O_NONBLOCK keeps the open from hanging on a named pipe that has no writer. The type is then
    // checked on the open descriptor, so the file tested is the very one whose bytes are read.
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    const bool seeable = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && SeeOpenFile(fd, seen);
    close(fd);
    return seeable;
}

// The part of a picture at the top-left corner that lands in the map, relative to its bounds.
bool PlacedArea(const Rect& bounds, const Rect& placed, Rect* area)
{
    // False when the two rectangles share no area; the caller then has no rows to copy.
    if (!SectRect(&placed, &bounds, area)) return false;
    // Shifted so that the map's first pixel is 0, 0. With bounds starting at left 100, a picture
    // placed at 100 to 740 gives columns 0 to 640.
    OffsetRect(area, SInt16(-bounds.left), SInt16(-bounds.top));
    return true;
}

// Copies the placed area's rows between a map and a packed block.
void CopyPlacedRows(PixMapHandle pm, const Rect& area, SInt16 depth, UInt8* packed, bool intoMap)
{
    // Depth must be a multiple of 8, which PlaceSkyPicture's keepable test sees to. A 640 pixel
    // row at 16 bits is 1280 bytes; the map's stride may be longer, so the two sides step by
    // different amounts.
    const size_t bytes = size_t(area.right - area.left) * size_t(depth / 8);
    const size_t stride = size_t(GetPixRowBytes(pm));
    UInt8* row = reinterpret_cast<UInt8*>(GetPixBaseAddr(pm)) + size_t(area.top) * stride +
                 size_t(area.left) * size_t(depth / 8);
    for (SInt16 y = area.top; y < area.bottom; ++y, row += stride, packed += bytes)
        std::memcpy(intoMap ? row : packed, intoMap ? packed : row, bytes);
}

} // namespace

// Places one picture; a missing or unreadable file places nothing.
static Rect PlaceSkyPicture(const std::string& folder, const std::string& fileName, PixMapHandle pm)
{
    Rect none = {0, 0, 0, 0};
    std::string path;
    // Seen before it is decoded: a change meanwhile shows at the next look.
    FileSeen seen;
    if (!pm || !JoinPathName(folder, fileName.c_str(), &path) || !SeePicture(path, &seen)) return none;
    // A handle whose map is gone counts as depth 0. It is then not keepable and goes straight to
    // the decoder.
    const SInt16 depth = *pm ? GetPixDepth(pm) : 0;
    // Depths under a byte a pixel cannot be copied by CopyPlacedRows. A centred placement is
    // decoded each time, as centring is no part of what an entry is looked up by.
    const bool keepable = (depth == 8 || depth == 16 || depth == 32) && !imagePARAMS.centre;
    if (!keepable) return PlacePNG_Point(path.c_str(), pm, 0, 0, nullptr);
    const Rect bounds = GetPixBounds(pm);
    std::list<PlacedPicture>& kept = PlacedPictures();
    for (auto p = kept.begin(); p != kept.end(); ++p) {
        if (p->path != path || p->depth != depth || std::memcmp(&p->bounds, &bounds, sizeof bounds) != 0)
            continue;
        // Same path, depth and bounds but other bytes: the entry is stale. It is erased and the
        // loop left at once, since its iterator is no longer valid, and the picture is decoded
        // below.
        if (!SameFileSeen(p->seen, seen)) {
            kept.erase(p);
            break;
        }
        Rect area;
        if (PlacedArea(bounds, p->placed, &area)) CopyPlacedRows(pm, area, depth, p->pixels.data(), true);
        // A hit never reaches PlacePNG_Point, so the placement parameters are reset here and do
        // not carry over into the next picture.
        imagePARAMS.Reset();
        // Splicing moves the list node without copying its pixels, and puts the entry in front as
        // the last one used.
        kept.splice(kept.begin(), kept, p);
        return kept.front().placed;
    }
    const Rect placed = PlacePNG_Point(path.c_str(), pm, 0, 0, nullptr);
    // A placement that came to nothing is not kept, so the next call tries the file again.
    if (EmptyRect(&placed)) return placed;
    PlacedPicture p{path, seen, depth, bounds, placed, {}};
    Rect area;
    if (PlacedArea(bounds, placed, &area)) {
        p.pixels.resize(size_t(area.bottom - area.top) * size_t(area.right - area.left) * size_t(depth / 8));
        CopyPlacedRows(pm, area, depth, p.pixels.data(), false);
    }
    kept.push_front(std::move(p));
    // The back entry is the one unused for longest.
    if (kept.size() > kPlacedPicturesKept) kept.pop_back();
    return placed;
}

// With a 32-bit staging map the picture is decoded and dithered to 16 bits there, then copied to
// pm. `at` names the area to copy when it must differ from the picture's own. Without staging the
// picture goes straight into pm and `at` plays no part. The result is the picture's own rectangle
// in either case.
static Rect PlaceSkyColour(const std::string& folder, const std::string& fileName, PixMapHandle pm,
                           PixMapHandle staging, const Rect* at)
{
    if (!staging) return PlaceSkyPicture(folder, fileName, pm);
    Rect r = PlaceSkyPicture(folder, fileName, staging);
    const Rect* copy = at ? at : &r;
    DitherRect32To16(staging, copy, nullptr);
    if (pm) CopyBits(staging, pm, copy, copy, srcCopy, nullptr);
    return r;
}

// Alpha pictures are 0..255 in their files and 0..32 in memory.
static Rect PlaceSkyAlpha(const std::string& folder, const std::string& fileName, PixMapHandle pm)
{
    Rect r = PlaceSkyPicture(folder, fileName, pm);
    // The kept copy is taken inside PlaceSkyPicture, before this conversion, so it holds the
    // file's 0..255 values and a hit needs converting just as a fresh decode does. Only the placed
    // area is converted.
    if (!EmptyRect(&r)) Convert8BitTo5Bit(pm, &r);
    return r;
}

// Reads the settings file first, so a failed read changes no setting and no picture. The caller
// attaches the pmap entries beforehand; a null one has no picture placed in it. Missing picture
// files do not fail the load, whose result speaks for the settings file alone.
SInt16 SkyMap::Load(const char* mapName, const std::string& folder, PixMapHandle staging)
{
    if (!mapName) return kLevelsNotFoundErr;
    std::string stem = mapName;
    std::string path;
    if (!JoinPathName(folder, (stem + ".plist").c_str(), &path)) return kLevelsNotFoundErr;
    FILE* file = OpenOwnFile(path.c_str(), "rb");
    // A file that is there but will not open is reported as unreadable and not as missing.
    // LoadCustom tells the two apart.
    if (!file) return FileExists(path.c_str()) ? kLevelsUnreadableErr : kLevelsNotFoundErr;
    PlistTree tree;
    short read = tree.root.LoadEncryptedFile(file, cryptKey);
    CloseFile(&file);
    if (read != 0) return kLevelsUnreadableErr;

    for (int t = 0; t < 4; t++) {
        // The alpha maps belong to the colour maps, so they are looked up afresh before anything
        // is placed in them.
        if (pmap[t]) alphaPmap[t] = GetPixMapAlpha(pmap[t]);
        hasAlpha[t] = 0;
    }

    PlistTag& root = tree.root;
    // The property list holds the version as a char and the field is a UInt8, so it goes through a
    // char both ways. 200 may be stored as -56 and comes back as 200.
    char v = char(version);
    if (root.GetChar("Version", &v, 0)) version = UInt8(v);
    root.GetRealNumber("Scroll H", &scrollH, 0);
    root.GetRealNumber("Scroll V", &scrollV, 0);
    root.GetRealNumber("Drift H", &driftH, 0);
    root.GetRealNumber("Drift V", &driftV, 0);
    root.GetBoolean("Transitions", &transitions, 0);
    root.GetBoolean("Sky Objects", &skyObjects, 0);
    root.GetRGBColor("Sky Color", &skyColor[0]);
    root.GetBoolean("Pict Compressed", &compression[0][0], 0);
    root.GetShort("Pict Quality", &quality[0][0], 0);
    root.GetBoolean("Alpha Compressed", &compression[0][1], 0);
    root.GetShort("Alpha Quality", &quality[0][1], 0);

    // The day picture has to come first: its rectangle becomes the area copied for the other three
    // times.
    pictRect = PlaceSkyColour(folder, stem + ".png", pmap[0], staging, nullptr);
    Rect dayAlpha = PlaceSkyAlpha(folder, stem + " (alpha).png", alphaPmap[0]);
    if (!EmptyRect(&dayAlpha)) hasAlpha[0] = 1;

    if (transitions) {
        // The key "Transitions" stands twice in the file, once as a boolean and once as a
        // dictionary with the colours of times 1 to 3. FindDictionary asks for the second.
        if (PlistTag* dict = root.FindDictionary("Transitions", 0))
            for (int t = 1; t < 4; t++)
                dict->GetRGBColor(Str("Sky Color %d", t), &skyColor[t]);
        for (int t = 1; t < 4; t++) {
            std::string timeStem = stem + kSkyTimeSuffix[t];
            PlaceSkyColour(folder, timeStem + ".png", pmap[t], staging, &pictRect);
            PlaceSkyAlpha(folder, timeStem + " (alpha).png", alphaPmap[t]);
            hasAlpha[t] = 1;
        }
    }
    // A longer stem still loads, but leaves name as it was.
    if (stem.size() <= 31) CopyCString(mapName, name);
    return 0;
}

// Tries the file with the key cleared, and a second time with `key` only when the first try found
// it unreadable. After a success with the key it stays in cryptKey, so a later Save writes with
// it; after a failure it is cleared again.
SInt16 SkyMap::LoadCustom(const char* mapName, const std::string& folder, const unsigned char* key,
                          PixMapHandle staging)
{
    ClearString(cryptKey);
    SInt16 result = Load(mapName, folder, staging);
    if (result != kLevelsUnreadableErr || !key || EmptyString(key)) return result;
    CopyString(key, cryptKey);
    result = Load(mapName, folder, staging);
    if (result != 0) ClearString(cryptKey);
    return result;
}

// Writes the settings file and the PNG pictures of one or all four times. Each picture needed is
// checked before a file is opened, so a missing one leaves the folder untouched. Write failures
// return kLevelsWriteErr with the reason in errno.
SInt16 SkyMap::Save(const char* mapName, const std::string& folder)
{
    for (int t = 0; t < (transitions ? 4 : 1); t++)
        if (!pict[t]) {
            ErrorDialog(Str("The Sky Map's pict[%d] is nil.", t), "SkyMap::Save()", 0, 1);
            return -1;
        }
    if (!mapName) return -1;
    std::string stem = mapName;
    FILE* file = OpenFileInDirectory((stem + ".plist").c_str(), folder, "wb");
    if (!file) return -1;

    PixMapHandle scratch = nullptr;
    // Rect runs top, left, bottom, right, so this is 640 across and 480 down.
    Rect scratchRect = {0, 0, 480, 640};
    CreatePixMap2(32, &scratch, scratchRect, 1, 0, 1);
    PixMapHandle scratchAlpha = GetPixMapAlpha(scratch);
    FSRef ref = FSRefOfPath(folder.c_str());
    // The first failure's reason. A replace the designer declined ends the
    // save: nothing more is written over.
    int failure = 0;
    auto exportPicture = [&](const std::string& name, PixMapHandle pm, const Rect* r, UInt8 indexed,
                             UInt8 noPalette) {
        // Once a replace was declined no further picture is exported. Any other failure is just
        // remembered, and the pictures after it are still tried.
        if (failure == ECANCELED) return;
        // errno is cleared so that an old value is not taken for this export's reason. A failure
        // that sets none counts as EIO.
        errno = 0;
        if (ExportPixMapPNG(name.c_str(), pm, r, &ref, indexed, noPalette) != 1 && failure == 0)
            failure = errno ? errno : EIO;
    };

    // One picture and its alpha picture of one time of day.
    auto writePictures = [&](int t, const std::string& timeStem) {
        Rect r = PlacePicHandle_Point(pict[t], scratch, 0, 0, 0, nullptr, nullptr);
        exportPicture(timeStem + ".png", scratch, &r, 0, 0);
        if (hasAlpha[t] && alphaPict[t]) {
            Rect a = PlacePicHandle_Point(alphaPict[t], scratchAlpha, 0, 0, 0, nullptr, nullptr);
            // In memory alpha runs 0..32 and in the file 0..255. The shared scratch map is widened
            // for the export and narrowed again after it, ready for the next time of day.
            Convert5BitTo8Bit(scratchAlpha, nullptr);
            exportPicture(timeStem + " (alpha).png", scratchAlpha, &a, 1, 1);
            Convert8BitTo5Bit(scratchAlpha, nullptr);
        }
        if (levelsIDLE) levelsIDLE();
    };

    PlistTree tree;
    PlistTag& root = tree.root;
    root.NewChar("Version", char(version));
    root.NewRealNumber("Scroll H", scrollH, 2);
    root.NewRealNumber("Scroll V", scrollV, 2);
    root.NewRealNumber("Drift H", driftH, 2);
    root.NewRealNumber("Drift V", driftV, 2);
    root.NewBoolean("Transitions", transitions);
    root.NewBoolean("Sky Objects", skyObjects);
    // The pictures go out while the settings are still being gathered. The settings file is
    // written last, so a declined replace can still abandon it.
    writePictures(0, stem);
    root.NewRGBColor("Sky Color", skyColor[0]);
    root.NewBoolean("Pict Compressed", compression[0][0]);
    root.NewShort("Pict Quality", quality[0][0]);
    root.NewBoolean("Alpha Compressed", compression[0][1]);
    root.NewShort("Alpha Quality", quality[0][1]);
    if (transitions) {
        PlistTag* dict = root.NewDictionary("Transitions");
        for (int t = 1; t < 4; t++) {
            writePictures(t, stem + kSkyTimeSuffix[t]);
            dict->NewRGBColor(Str("Sky Color %d", t), skyColor[t]);
            dict->NewBoolean(Str("Pict Compressed %d", t), compression[t][0]);
            dict->NewShort(Str("Pict Quality  %d", t), quality[t][0]);
            dict->NewBoolean(Str("Alpha Compressed %d", t), compression[t][1]);
            dict->NewShort(Str("Alpha Quality  %d", t), quality[t][1]);
        }
    }
    if (failure == ECANCELED) {
        // The settings file is dropped without the new settings being written to it.
        AbandonFile(&file);
    } else {
        errno = 0;
        if (root.SaveEncryptedFile(file, cryptKey) != 0 && failure == 0) failure = errno ? errno : EIO;
        errno = 0;
        // Closing can fail too, when buffered data does not reach the disk, so its result counts
        // as part of the save.
        if (CloseFile(&file) != 0 && failure == 0) failure = errno ? errno : EIO;
    }
    DestroyPixMap(&scratch);
    if (failure == 0) return 0;
    // Set after the scratch map is destroyed, as that call may change errno.
    errno = failure;
    return kLevelsWriteErr;
}

// Draws each time's picture again from its handle into its map, derives the size at which the sky
// repeats and hands the level its two callbacks. Times lacking a picture or a map are passed over.
void SetupSkyMap(Level* level, BackProcPtr clipped, BackProcPtr unclipped)
{
    SkyMap& sky = level->skyMap;
    if (sky.pict[0]) {
        Rect bounds = QDGetPictureBounds(sky.pict[0]);
        // Moves the picture's frame to 0, 0: bounds of top 10 to bottom 490 give a height of 480.
        sky.pictRect = {0, 0, SInt16(bounds.bottom - bounds.top), SInt16(bounds.right - bounds.left)};
    }
    for (int t = 0; t < 4; t++) {
        if (!sky.pict[t] || !sky.pmap[t]) continue;
        PlacePicHandle_Rect(sky.pict[t], sky.pmap[t], sky.pictRect, nullptr, nullptr);
        PixMapHandle alpha = GetPixMapAlpha(sky.pmap[t]);
        if (alpha && sky.alphaPict[t])
            PlacePicHandle_Rect(sky.alphaPict[t], alpha, sky.pictRect, nullptr, nullptr);
        SetPixMapPictName(sky.pmap[t], kEmptyStr);
    }
    // With no picture rectangle the earlier sky size stays in force.
    if (sky.pictRect.right != 0) {
        sky.skyWidth = SInt16(sky.pictRect.right - sky.pictRect.left);
        sky.skyHeight = SInt16(sky.pictRect.bottom - sky.pictRect.top);
    }
    level->SetBackProc_Clip(clipped);
    level->SetBackProc_NoClip(unclipped);
    // An axis that does not drift goes back to its start, while a drifting one keeps its offset so
    // that the sky does not jump.
    if (!sky.driftingH) sky.driftOffsetH = 0;
    if (!sky.driftingV) sky.driftOffsetV = 0;
}
