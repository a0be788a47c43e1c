/*
 * Checks how a sky map's settings and pictures are read from disk, both straight through
 * SkyMap::Load and through a Level that names its sky. The tests build a property list with
 * MakeSkyTree, write it under a key into a "Sky Maps" folder of the custom or base directory, then
 * load it into a fresh record and compare fields. Reading depends on the record being set up
 * first: the key has to be in place before Load, and the tests that look at pictures also create
 * the pixel maps beforehand and destroy them afterwards. The last test follows one picture through
 * a series of changes on disk and compares the pixels that each new load places.
 */
#include "LevelsTestEnv.h"

#include "NQ_ImageUtilsOLD.h"
#include "NQ_Paths.h"
#include "NQ_PixMaps.h"

#include <fcntl.h>
#include <zlib.h>
#include <sys/stat.h>

#include <functional>

class SkyMapTest : public LevelsTest
{
  protected:
    // A sky map's property list as the sky-map editor writes it.
    static void MakeSkyTree(PlistTag& t, bool transitions, bool skyObjects)
    {
        // The values are picked to show up in a comparison: qualities 700 and 512 differ from each
        // other and from a new record's 1024, so a swapped or skipped field is noticed.
        t.NewChar("Version", 1);
        t.NewRealNumber("Scroll H", 0.5, 2);
        t.NewRealNumber("Scroll V", 0.25, 2);
        t.NewRealNumber("Drift H", 1.75, 2);
        t.NewRealNumber("Drift V", -2, 2);
        t.NewBoolean("Transitions", transitions);
        t.NewBoolean("Sky Objects", skyObjects);
        RGBColor white = {65535, 65535, 65535};
        t.NewRGBColor("Sky Color", white);
        t.NewBoolean("Pict Compressed", 1);
        t.NewShort("Pict Quality", 700);
        t.NewBoolean("Alpha Compressed", 0);
        t.NewShort("Alpha Quality", 512);
        // Without transitions the dictionary is left out altogether, so a load has nothing to take
        // the later times' settings from.
        if (!transitions) return;
        PlistTag* d = t.NewDictionary("Transitions");
        // Starts at 1 because time 0 is described by the top-level keys above. Each colour channel
        // differs by time: for i = 2 the colour is 2000, 4000, 40002.
        for (int i = 1; i < 4; i++) {
            RGBColor c = {UInt16(i * 1000), UInt16(i * 2000), UInt16(40000 + i)};
            d->NewRGBColor(Str("Sky Color %d", i), c);
            d->NewBoolean(Str("Pict Compressed %d", i), 1);
            // The two quality keys have two spaces before the number, where the colour and
            // compression keys have one.
            d->NewShort(Str("Pict Quality  %d", i), SInt16(i));
            d->NewBoolean(Str("Alpha Compressed %d", i), 1);
            d->NewShort(Str("Alpha Quality  %d", i), SInt16(i));
        }
    }
};

// Also pins down what Dispose resets and what it leaves alone.
TEST_F(SkyMapTest, NewRecordHasItsDefaults)
{
    SkyMap sky;
    EXPECT_EQ(sky.version, 1);
    EXPECT_EQ(sky.skyObjects, 1);
    EXPECT_EQ(sky.transitions, 0);
    for (int t = 0; t < 4; t++) {
        EXPECT_EQ(sky.skyColor[t].red, 65535);
        EXPECT_EQ(sky.skyColor[t].blue, 65535);
        EXPECT_EQ(sky.quality[t][0], 1024);
        EXPECT_EQ(sky.quality[t][1], 1024);
        EXPECT_EQ(sky.compression[t][1], 0);
        EXPECT_EQ(sky.pict[t], nullptr);
        EXPECT_EQ(sky.pmap[t], nullptr);
        EXPECT_EQ(sky.hasAlpha[t], 0);
    }
    EXPECT_EQ(Text(sky.name), "");
    EXPECT_EQ(Text(sky.cryptKey), "");

    // Gives Dispose something to clear and something to keep. Calling it twice shows that a second
    // call on an already disposed record changes nothing further in the fields checked.
    sky.transitions = 1;
    sky.skyWidth = 640;
    sky.driftingH = 1;
    sky.Dispose();
    sky.Dispose();
    EXPECT_EQ(sky.transitions, 0);
    EXPECT_EQ(sky.skyWidth, 640) << "the owner's sizes stay";
    EXPECT_EQ(sky.driftingH, 1);
}

TEST_F(SkyMapTest, SettingsAreReadBack)
{
    // The two settings are given opposite values in both passes, so a load that mixed them up
    // would fail.
    for (bool transitions : {false, true}) {
        Tree t;
        MakeSkyTree(t.root, transitions, !transitions);
        WriteTree(t.root, custom + "/Sky Maps/Dawn.plist", "Pass");
        SkyMap sky;
        // The file was written under this key, so the record has to hold it before Load is called.
        CopyCString("Pass", sky.cryptKey);
        // A marker that neither the defaults (1024) nor the file (2 for this time) would produce.
        // Finding 77 after the load shows the field was not written.
        sky.quality[2][0] = 77;
        ASSERT_EQ(sky.Load("Dawn", custom + "/Sky Maps", nullptr), 0);
        EXPECT_EQ(Text(sky.name), "Dawn");
        EXPECT_DOUBLE_EQ(sky.scrollH, 0.5);
        EXPECT_DOUBLE_EQ(sky.driftV, -2);
        EXPECT_EQ(sky.transitions, transitions);
        EXPECT_EQ(sky.skyObjects, !transitions) << "the two settings are independent";
        EXPECT_EQ(sky.skyColor[0].red, 65535) << "white is written as -1";
        EXPECT_EQ(sky.compression[0][0], 1);
        EXPECT_EQ(sky.quality[0][0], 700);
        EXPECT_EQ(sky.quality[0][1], 512);
        // No picture is written here, and hasAlpha agrees with the "Alpha Compressed" settings: 0
        // for time 0, 1 for times 1 to 3.
        EXPECT_EQ(sky.hasAlpha[0], 0);
        if (transitions) {
            EXPECT_EQ(sky.skyColor[2].green, 4000);
            EXPECT_EQ(sky.skyColor[3].blue, 40003);
            EXPECT_EQ(sky.quality[2][0], 77) << "the later times' qualities are not read back";
            for (int i = 1; i < 4; i++)
                EXPECT_EQ(sky.hasAlpha[i], 1);
        } else {
            // With no "Transitions" dictionary the later colours keep the record's default of
            // 65535.
            EXPECT_EQ(sky.skyColor[2].green, 65535);
        }
    }
}

// The record is given recognisable contents first, so that a failed load which wrote part of its
// result would be seen. The last part is a load that succeeds but does not take over the name.
TEST_F(SkyMapTest, UnreadableSkyMapsChangeNothing)
{
    Tree t;
    MakeSkyTree(t.root, true, true);
    WriteTree(t.root, custom + "/Sky Maps/Dawn.plist", "Pass");
    SkyMap sky;
    sky.hasAlpha[1] = 1;
    CopyCString("Before", sky.name);
    CopyCString("Wrong", sky.cryptKey);
    // The file exists but the key is wrong, which gives a different error from a file that cannot
    // be found. A name that climbs out of the folder and an empty folder both count as not found.
    EXPECT_EQ(sky.Load("Dawn", custom + "/Sky Maps", nullptr), kLevelsUnreadableErr);
    EXPECT_EQ(sky.Load("Nowhere", custom + "/Sky Maps", nullptr), kLevelsNotFoundErr);
    EXPECT_EQ(sky.Load("../Dawn", custom + "/Sky Maps", nullptr), kLevelsNotFoundErr);
    EXPECT_EQ(sky.Load("Dawn", "", nullptr), kLevelsNotFoundErr);
    EXPECT_EQ(sky.transitions, 0);
    EXPECT_EQ(sky.hasAlpha[1], 1);
    EXPECT_EQ(Text(sky.name), "Before");

    // This name has 34 characters. The file is written under "Wrong" because that is the key the
    // record still holds, so this load succeeds where the first one failed.
    std::string longName = "A sky map name well over the limit";
    WriteTree(t.root, custom + "/Sky Maps/" + longName + ".plist", "Wrong");
    EXPECT_EQ(sky.Load(longName.c_str(), custom + "/Sky Maps", nullptr), 0);
    EXPECT_EQ(sky.transitions, 1);
    EXPECT_EQ(Text(sky.name), "Before") << "a name over 31 characters is not kept";
}

// Each sky has its own "Scroll H", 3 in the base folder and 4 in the custom one, so the value
// loaded tells which file was read. The level file stores the sky's name, and a name found in
// neither folder comes back empty with a scroll of 0.
TEST_F(SkyMapTest, LevelFindsItsSkyMapInEitherFolder)
{
    Tree builtInSky, customSky;
    MakeSkyTree(builtInSky.root, false, true);
    builtInSky.root.SetRealNumber("Scroll H", 3, 2);
    WriteTree(builtInSky.root, base + "/Sky Maps/Day.plist", BuiltInKey().c_str());
    MakeSkyTree(customSky.root, false, true);
    customSky.root.SetRealNumber("Scroll H", 4, 2);
    WriteTree(customSky.root, custom + "/Sky Maps/Night.plist", "Pass");

    struct Case
    {
        const char* sky;
        const char* expectName;
        double scrollH;
    } cases[] = {{"Day", "Day", 3}, {"Night", "Night", 4}, {"Nowhere", "", 0}};
    for (const Case& c : cases) {
        Level saved;
        SetupCustomLevel(saved, "Pass");
        saved.Init(2, 2, 1, 0);
        CopyCString("Sky Test", saved.name);
        CopyCString(c.sky, saved.skyMap.name);
        ASSERT_EQ(saved.Save(custom), 0);

        Level level;
        SetupCustomLevel(level, "Pass");
        // Save names the file after the level, and every case uses the same name, so each pass
        // reads the file it has just written.
        FILE* f = std::fopen((custom + "/Sky Test.plist").c_str(), "rb");
        ASSERT_EQ(level.Load(f, true, true), 0) << c.sky;
        std::fclose(f);
        EXPECT_EQ(Text(level.skyMap.name), c.expectName);
        EXPECT_DOUBLE_EQ(level.skyMap.scrollH, c.scrollH);
        saved.Dispose();
        level.Dispose();
    }
}

// Custom maps are read plain, as the editor writes them, or under the levels
// file's password; a map that reads under neither keeps its name but shows
// no picture, and only a map found nowhere is forgotten.
TEST_F(SkyMapTest, CustomMapsReadPlainOrUnderThePassword)
{
    // The picture is 64 by 48 with four bytes a pixel; its width of 64 is what the cases look for
    // in pictRect.
    std::vector<UInt8> rgba(64 * 48 * 4, 200);
    auto writeMap = [&](const std::string& folder, const char* name, double scrollH, const char* key) {
        Tree t;
        MakeSkyTree(t.root, false, true);
        t.root.SetRealNumber("Scroll H", scrollH, 2);
        WriteTree(t.root, folder + "/Sky Maps/" + name + ".plist", key);
        // An ASSERT inside a lambda leaves only the lambda, so the test itself would carry on
        // after a failure here.
        ASSERT_EQ(
            SavePNG((folder + "/Sky Maps/" + name + ".png").c_str(), rgba.data(), 64, 48, 0, nullptr, 0), 1);
    };
    writeMap(custom, "Plain", 1, "");
    writeMap(custom, "Locked", 2, "Pass");
    writeMap(custom, "Stranger", 3, "Other");
    writeMap(custom, "Both", 4, "");
    // The same name in both folders: the base copy scrolls by 5 and the custom one by 4, and the
    // case below expects 5, so the built-in map wins.
    writeMap(base, "Both", 5, BuiltInKey().c_str());

    struct Case
    {
        const char* sky;
        const char* expectName;
        double scrollH;
        SInt16 width;
        // The key the sky map should hold after the load: empty for a plain map or one that could
        // not be read, null to stand for the built-in key.
        const char* expectKey;
    } cases[] = {
        {"Plain", "Plain", 1, 64, ""},      {"Locked", "Locked", 2, 64, "Pass"},
        {"Stranger", "Stranger", 0, 0, ""}, {"Nowhere", "", 0, 0, ""},
        {"Both", "Both", 5, 64, nullptr},
    };
    for (const Case& c : cases) {
        Level saved;
        SetupCustomLevel(saved, "Pass");
        saved.Init(2, 2, 1, 0);
        CopyCString("Sky Test", saved.name);
        CopyCString(c.sky, saved.skyMap.name);
        ASSERT_EQ(saved.Save(custom), 0);

        Level level;
        SetupCustomLevel(level, "Pass");
        // The maps are made before the load so that the picture has somewhere to go. Rect lists
        // top, left, bottom, right, so each is 640 wide and 480 high.
        for (int t = 0; t < 4; t++)
            CreatePixMap2(16, &level.skyMap.pmap[t], Rect{0, 0, 480, 640}, 1, 0, 1);
        FILE* f = std::fopen((custom + "/Sky Test.plist").c_str(), "rb");
        ASSERT_EQ(level.Load(f, true, true), 0) << c.sky;
        std::fclose(f);
        EXPECT_EQ(Text(level.skyMap.name), c.expectName) << c.sky;
        EXPECT_DOUBLE_EQ(level.skyMap.scrollH, c.scrollH) << c.sky;
        EXPECT_EQ(level.skyMap.pictRect.right, c.width) << c.sky;
        // Compared, never printed: the built-in key is a secret.
        EXPECT_TRUE(Text(level.skyMap.cryptKey) == (c.expectKey ? c.expectKey : BuiltInKey())) << c.sky;

        // A save keeps what the load kept.
        CopyCString("Sky Test", level.name);
        // This replaces the file saved above, so the next load sees what the first load kept:
        // "Stranger" must still be named although it could not be read, while "Nowhere" stays
        // empty.
        ASSERT_EQ(level.Save(custom), 0);
        Level again;
        SetupCustomLevel(again, "Pass");
        // Only the name is compared from here on, so this level is given no pixel maps.
        again.loadGraphics = 0;
        f = std::fopen((custom + "/Sky Test.plist").c_str(), "rb");
        ASSERT_EQ(again.Load(f, false, true), 0) << c.sky;
        std::fclose(f);
        EXPECT_EQ(Text(again.skyMap.name), c.expectName) << c.sky;

        for (int t = 0; t < 4; t++)
            DestroyPixMap(&level.skyMap.pmap[t]);
        saved.Dispose();
        level.Dispose();
        again.Dispose();
    }
}

// Opening levels that share a sky reuses its decoded picture, but a picture
// changed on disk in any way is read again: saved over, rewritten in place
// with its times put back, grown, or taken away.
TEST_F(SkyMapTest, ChangedPicturesAreReadAgain)
{
    const std::string folder = custom + "/Sky Maps";
    const std::string png = folder + "/Dusk.png";
    Tree t;
    MakeSkyTree(t.root, false, true);
    WriteTree(t.root, folder + "/Dusk.plist", "");
    auto savePicture = [&](const std::string& path, UInt8 red, int width) {
        // Starts with every byte 0; the loop then sets red and full alpha in each pixel, which
        // leaves green and blue at 0.
        std::vector<UInt8> rgba(size_t(width) * 48 * 4, 0);
        for (size_t i = 0; i < rgba.size(); i += 4) {
            rgba[i] = red;
            rgba[i + 3] = 255;
        }
        ASSERT_EQ(SavePNG(path.c_str(), rgba.data(), width, 48, 0, nullptr, 0), 1);
    };
    // The sky read into a new map of `depth` bits: its picture's width and the map's pixels.
    struct Placed
    {
        SInt16 width;
        std::vector<UInt8> pixels;
    };
    auto place = [&](SInt16 depth) {
        // The record is new on each call, so whatever is reused between calls cannot come from the
        // record itself.
        SkyMap sky;
        CreatePixMap2(depth, &sky.pmap[0], Rect{0, 0, 480, 640}, 1, 0, 1);
        EXPECT_EQ(sky.Load("Dusk", folder, nullptr), 0);
        const UInt8* base = reinterpret_cast<const UInt8*>(GetPixBaseAddr(sky.pmap[0]));
        // The pixels are copied out, 480 rows of them, because the map is destroyed before
        // returning.
        Placed p{SInt16(sky.pictRect.right - sky.pictRect.left),
                 std::vector<UInt8>(base, base + size_t(GetPixRowBytes(sky.pmap[0])) * 480)};
        DestroyPixMap(&sky.pmap[0]);
        return p;
    };
    auto firstPixel32 = [](const Placed& p) {
        // Meant for a 32-bit map; in a 16-bit one these four bytes would span two pixels. The mask
        // drops the top byte, so a red of 0x40 reads as 0x400000.
        UInt32 v;
        std::memcpy(&v, p.pixels.data(), sizeof v);
        return v & 0xFFFFFF;
    };

    savePicture(png, 0x40, 64);
    const Placed first = place(16);
    ASSERT_EQ(first.width, 64);
    EXPECT_TRUE(place(16).pixels == first.pixels) << "read again, the same picture places the same pixels";
    EXPECT_EQ(firstPixel32(place(32)), 0x400000u) << "a map of another depth gets its own pixels";

    struct Case
    {
        const char* change;
        std::function<void()> apply;
        SInt16 width;
        UInt32 pixel32;
    } cases[] = {
        {"saved over", [&] { savePicture(png, 0xC0, 64); }, 64, 0xC00000},
        // The same file, the same size (made up with bytes past the picture's end) and the same times.
        {"rewritten in place, its times put back",
         [&] {
             // Taken before the rewrite, since the old size and times are what the new contents
             // must be given.
             struct stat before;
             ASSERT_EQ(stat(png.c_str(), &before), 0);
             savePicture(folder + "/Other.png", 0x80, 64);
             std::ifstream in(folder + "/Other.png", std::ios::binary);
             std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
             ASSERT_LE(bytes.size(), size_t(before.st_size));
             bytes.resize(size_t(before.st_size), '\0');
             // The temporary stream is closed at the end of this statement. The bytes must be
             // written out before the times are set, or a later flush would move the modification
             // time again.
             std::ofstream(png, std::ios::binary | std::ios::trunc) << bytes;
             const timespec times[2] = {before.st_atim, before.st_mtim};
             // This restores the access and modification times, but the system's change time moves
             // on regardless. When the hook below makes that look the same too, the times tell
             // nothing.
             ASSERT_EQ(utimensat(AT_FDCWD, png.c_str(), times, 0), 0);
         },
         64, 0x800000},
        {"grown", [&] { savePicture(png, 0xC0, 96); }, 96, 0xC00000},
        {"taken away", [&] { fs::remove(png); }, 0, 0xFFFFFF},
    };
    // Each change again where every look at a file sees the same times, as a
    // file system that keeps whole seconds shows a rewrite within one second.
    struct TimesSeen
    {
        explicit TimesSeen(bool frozen)
        {
            // The plus turns the lambda into a plain function pointer, which the conditional needs
            // to share a type with nullptr.
            fileTimesHOOK = frozen
                                ? +[](timespec* modified,
                                      timespec* changed) { *modified = *changed = timespec{1700000000, 0}; }
                                : nullptr;
        }
        // The hook is global, so it is cleared on every way out of the scope, and the checks after
        // the loop see real times again.
        ~TimesSeen() { fileTimesHOOK = nullptr; }
    };
    for (bool frozen : {false, true}) {
        // Has to be a named object: an unnamed one would be destroyed at once and take the hook
        // with it.
        const TimesSeen times(frozen);
        // Puts the starting picture back, since the last case of the previous pass removes it.
        savePicture(png, 0x40, 64);
        // The order matters, as each case starts from the file the one before it left: red goes
        // from 0x40 to 0xC0, 0x80 and 0xC0, then the file is gone. Each step thus differs from the
        // last in colour.
        for (const Case& c : cases) {
            const std::string what = std::string(c.change) + (frozen ? ", times the same" : "");
            // Loads at both depths before the change, so that pixels of either depth could be
            // wrongly reused after it.
            const Placed was = place(16);
            place(32);
            c.apply();
            const Placed p16 = place(16);
            EXPECT_EQ(p16.width, c.width) << what;
            EXPECT_FALSE(p16.pixels == was.pixels) << what;
            const Placed p32 = place(32);
            EXPECT_EQ(p32.width, c.width) << what;
            EXPECT_EQ(firstPixel32(p32), c.pixel32) << what;
        }
    }

    // A picture whose first 4 KB are the same whatever its colour: a private
    // chunk of 5,000 bytes stands before its pixels. Rewritten in place in
    // another colour, at the same size and times, it is read again.
    auto padded = [&](UInt8 red) {
        savePicture(folder + "/Other.png", red, 64);
        std::ifstream in(folder + "/Other.png", std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::string body = "prVt" + std::string(5000, 'p');
        auto be32 = [](uLong v) { return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; };
        const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()));
        // The offset is 8 bytes of signature plus 25 of header chunk (length 4, type 4, data 13,
        // checksum 4). The length field counts the data alone, 5,000, while the checksum covers
        // the type as well. The added chunk takes 5,012 bytes, from 33 to 5,045, and so reaches
        // past 4,096.
        bytes.insert(8 + 25, be32(body.size() - 4) + body + be32(crc)); // after the signature and the header
        return bytes;
    };
    std::string before = padded(0x40), after = padded(0x30);
    // The two files may compress to different lengths, so the shorter is filled with zero bytes
    // after the picture's end to make the sizes equal.
    const size_t size = std::max(before.size(), after.size());
    before.resize(size, '\0');
    after.resize(size, '\0');
    ASSERT_EQ(before.compare(0, 4096, after, 0, 4096), 0) << "the first 4 KB are the same";
    // Guards the check itself: if the files were identical, the rewrite would change nothing.
    ASSERT_NE(before, after);
    std::ofstream(png, std::ios::binary | std::ios::trunc) << before;
    const Placed was = place(32);
    ASSERT_EQ(firstPixel32(was), 0x400000u);
    struct stat seen;
    ASSERT_EQ(stat(png.c_str(), &seen), 0);
    std::ofstream(png, std::ios::binary | std::ios::trunc) << after;
    const timespec times[2] = {seen.st_atim, seen.st_mtim};
    ASSERT_EQ(utimensat(AT_FDCWD, png.c_str(), times, 0), 0);
    EXPECT_EQ(firstPixel32(place(32)), 0x300000u) << "changed past its first 4 KB, it is read again";
}
