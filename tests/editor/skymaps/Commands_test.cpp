/*
 * Runs the sky-map commands against real level windows and checks the outcome in the window's
 * record, the pixels of its sky, the menu's check marks and the files on disk. A typical test
 * writes a map's files, rebuilds the menu so that it lists them, opens a level and chooses the map
 * by its menu text. Answers to dialogs are queued before the call that shows them, because that
 * call does not return until the dialog is closed. The window keeps its sky in scenePmap, which
 * windows with the same sky share, so several tests compare that handle as well as the pixels.
 */
#include <QApplication>
#include <QKeyEvent>

#include <algorithm>

#include "NQP_Alert.h"
#include "SkyScenes.h"
#include "editor/skymaps/SkyMapsKit.h"
#include "Commands.h"
#include "LevelFiles.h"
#include "MenuIDs.h"

namespace editortest {
namespace {

// The game's default sky as the window's background holds it.
PixMapHandle DefaultSky()
{
    const Rect all{0, 0, 480, 640};
    // The picture is read into a 32-bit map and then brought to the depth the program draws in,
    // the form in which it can be compared with a window's sky.
    PixMapHandle day32 = nullptr, day = nullptr;
    CreatePixMap2(32, &day32, all, 1, 0, 1);
    CreatePixMap2(SInt8(APPL.depth), &day, all, 1, 0, 1);
    PlacePNG_Point((mainGrafxFILE + "/Sky/Day Sky.png").c_str(), day32, 0, 0, nullptr);
    // Dithered before the copy to the lower depth. Differences allows no rounding, so the
    // reference has to be reduced in the same way as the window's sky.
    DitherRect32To16(day32, &all, nullptr);
    CopyBits(day32, day, &all, &all, srcCopy, nullptr);
    DestroyPixMap(&day32);
    // The caller owns this map and must destroy it.
    return day;
}

// Pixels of the two maps that differ, on a grid over what both hold of
// 640 x 480 (a window's sky is as large as its picture and its view); maps
// of two sizes differ by one more.
int Differences(PixMapHandle a, PixMapHandle b)
{
    const Rect ra = GetPixBounds(a), rb = GetPixBounds(b);
    const int height = std::min({480, int(ra.bottom), int(rb.bottom)});
    const int width = std::min({640, int(ra.right), int(rb.right)});
    // Starts at 1 when the sizes differ, so a result of 0 means equal sizes as well as equal
    // samples.
    int n = ra.bottom != rb.bottom || ra.right != rb.right;
    // Every seventh pixel each way: a full 640 x 480 gives 69 rows of 92 samples, 6348
    // comparisons.
    for (int v = 0; v < height; v += 7)
        for (int h = 0; h < width; h += 7)
            n += MapPixel(a, h, v) != MapPixel(b, h, v);
    return n;
}

} // namespace

TEST_F(SkyMaps, DefaultShowsTheGamesDaySky)
{
    WindowRef w = OpenLevelWindow("Garden Path");
    ASSERT_NE(w, nullptr);
    L_WindowData* data = RecordOfWindow(w);
    // A reference into the window's record, so the checks after each menu choice see the level as
    // it is then.
    Level& level = data->windLevel;
    ASSERT_EQ(Text(level.skyMap.name), "Garden Sky");
    EXPECT_EQ(level.skyMap.pictRect.right, 480) << "the sample's custom map, 480 x 360";
    EXPECT_TRUE(SkyMenuChecked("Garden Sky"));
    PixMapHandle day = DefaultSky();
    // Shows that the two skies can be told apart; without it the 0 expected after choosing Default
    // would prove little.
    EXPECT_GT(Differences(data->scenePmap, day), 0) << "the custom sky is shown";

    ChooseFromMenu("Default");
    // The name is a Pascal string whose first byte is its length. A length of 0 is how a level
    // says that it uses the default sky.
    EXPECT_EQ(level.skyMap.name[0], 0);
    EXPECT_EQ(Differences(data->scenePmap, day), 0);
    const Rect r = level.skyMap.pictRect;
    EXPECT_EQ(r.right - r.left, 640);
    EXPECT_EQ(r.bottom - r.top, 480);
    EXPECT_EQ(level.skyMap.skyWidth, 640);
    EXPECT_TRUE(data->windEditor.changed);
    EXPECT_TRUE(SkyMenuChecked("Default"));
    EXPECT_FALSE(SkyMenuChecked("Garden Sky"));

    // And back to a map, chosen by its menu item.
    ChooseFromMenu("Dusk Hills");
    EXPECT_EQ(Text(level.skyMap.name), "Dusk Hills");
    EXPECT_EQ(level.skyMap.pictRect.bottom, 400) << "the built-in map, 640 x 400";
    EXPECT_GT(Differences(data->scenePmap, day), 0);
    EXPECT_TRUE(SkyMenuChecked("Dusk Hills"));
    EXPECT_FALSE(SkyMenuChecked("Default"));
    // Kept until here because the check after Dusk Hills compares with it once more.
    DestroyPixMap(&day);

    // Nothing is asserted on the picture; it is written for a person to look at.
    SaveScreenshot(NQP_GetWindowPort(PlatformWindow(w))->pixMap,
                   LevelWindowEnvironment::BuildDir() + "/skymaps-dusk-hills.png");
}

// Windows that show one sky draw it from one picture, which goes with the
// last of them; a window that changes its sky leaves the others' as it was.
TEST_F(SkyMaps, WindowsShowingOneSkyShareItsPicture)
{
    CloseAllLevelWindows();
    // The counts below are relative to this one, so scenes held elsewhere do not matter. The level
    // windows are closed first so that none of theirs is in it.
    const size_t scenes = SkySceneCount();
    WindowRef first = OpenLevelWindow("Garden Path");
    WindowRef second = OpenLevelWindow("Garden Shed");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    L_WindowData* a = RecordOfWindow(first);
    L_WindowData* b = RecordOfWindow(second);
    ASSERT_EQ(Text(b->windLevel.skyMap.name), "Garden Sky");
    // The handles themselves are equal: one map serves both windows, not two maps with the same
    // pixels.
    EXPECT_EQ(a->scenePmap, b->scenePmap);
    EXPECT_EQ(SkySceneCount(), scenes + 1);
    for (L_WindowData* data : {a, b})
        for (int t = 0; t < 4; t++)
            EXPECT_EQ(data->windLevel.skyMap.pmap[t], nullptr) << "no picture map is kept";
    const Rect bounds = GetPixBounds(a->scenePmap);
    EXPECT_EQ(bounds.right, 640) << "the 480 x 360 picture in a scene as large as the view";
    EXPECT_EQ(bounds.bottom, 448);
    // Remembered to show below that the first window's sky is not painted over when the second
    // changes its own.
    const UInt16 pixel = MapPixel(a->scenePmap, 100, 100);

    // Acts on the second window, which was opened last and is in front.
    ChooseFromMenu("Dusk Hills");
    EXPECT_NE(b->scenePmap, a->scenePmap);
    EXPECT_GT(Differences(a->scenePmap, b->scenePmap), 0);
    EXPECT_EQ(MapPixel(a->scenePmap, 100, 100), pixel) << "the other window's sky is left alone";
    // The garden sky for the first window and the dusk sky for the second.
    EXPECT_EQ(SkySceneCount(), scenes + 2);
    // The first window follows: the garden sky has no window left.
    PixMapHandle garden = a->scenePmap;
    // The menu works on the front window, so the first has to come forward before its sky can be
    // changed.
    SelectLevelWindow(first);
    ChooseFromMenu("Dusk Hills");
    EXPECT_EQ(a->scenePmap, b->scenePmap);
    EXPECT_EQ(SkySceneCount(), scenes + 1);
    // The handle serves only as a key here; the map it named is gone and must not be read.
    EXPECT_FALSE(pixmapMAP.count(garden));
    a->windEditor.changed = 0; // no question about saving
    const UInt16 dusk = MapPixel(b->scenePmap, 100, 100);

    PixMapHandle shared = b->scenePmap;
    ASSERT_EQ(CloseLevelWindow(first), 1);
    // An ASSERT, since the next line reads through the handle. The second window still shows this
    // sky, so closing the first must not destroy it.
    ASSERT_TRUE(pixmapMAP.count(shared));
    EXPECT_EQ(MapPixel(shared, 100, 100), dusk);
    b->windEditor.changed = 0;
    ASSERT_EQ(CloseLevelWindow(second), 1);
    // Closing the last window that shows the sky releases it, which brings the count back to where
    // it began.
    EXPECT_EQ(SkySceneCount(), scenes);
}

// Levels that share a sky reuse its decoded picture, but a picture another
// program has painted over shows in the next window that opens.
TEST_F(SkyMaps, ASkyPictureChangedOnDiskShowsInTheNextWindow)
{
    CloseAllLevelWindows();
    const std::string png = SkyFolder() + "/Garden Sky.png";
    ASSERT_TRUE(fs::exists(png));
    WindowRef w = OpenLevelWindow("Garden Path");
    ASSERT_NE(w, nullptr);
    const UInt16 garden = MapPixel(RecordOfWindow(w)->scenePmap, 100, 100);
    // Closed before the next level opens, so the sky is not simply shared with a window that still
    // shows it.
    ASSERT_EQ(CloseLevelWindow(w), 1);
    w = OpenLevelWindow("Garden Shed");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(MapPixel(RecordOfWindow(w)->scenePmap, 100, 100), garden) << "the same sky again";
    ASSERT_EQ(CloseLevelWindow(w), 1);

    // As large as the picture it replaces, 480 x 360, so the change cannot be noticed by the
    // dimensions.
    std::vector<UInt8> rgba(480 * 360 * 4);
    for (size_t i = 0; i < rgba.size(); i += 4) {
        rgba[i] = 0x20;
        rgba[i + 1] = 0x90;
        rgba[i + 2] = 0xE0;
        rgba[i + 3] = 255;
    }
    ASSERT_EQ(SavePNG(png.c_str(), rgba.data(), 480, 360, 0, nullptr, 0), 1);
    // The mask drops the top bit, which 15-bit colour does not use. The three channels are
    // multiples of 8 (0x20, 0x90, 0xE0), so cutting them to five bits loses nothing and the sky
    // stays one flat colour.
    const UInt16 painted = Convert32To16(0x2090E0) & 0x7FFF;
    // If the old sky had this colour at the sampled point, the check after reopening could not
    // tell the two pictures apart.
    ASSERT_NE(painted, garden);
    w = OpenLevelWindow("Garden Path");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(MapPixel(RecordOfWindow(w)->scenePmap, 100, 100), painted);
    ASSERT_EQ(CloseLevelWindow(w), 1);
}

TEST_F(SkyMaps, ABuiltInMapWinsOverACustomOneOfItsName)
{
    // The custom map scrolls at 9 and the built-in one at 0.5, so the value found in the level
    // tells which of the two was loaded.
    WriteSkyMap("Valley", 9, false, "", {".png"});
    UpdateMenu_SkyMap();
    WindowRef w = OpenLevelWindow("Garden Path");
    ASSERT_NE(w, nullptr);
    SkyMap& sky = RecordOfWindow(w)->windLevel.skyMap;
    ChooseFromMenu("Valley");
    EXPECT_EQ(Text(sky.name), "Valley");
    EXPECT_DOUBLE_EQ(sky.scrollH, 0.5) << "the built-in map's settings";
    EXPECT_EQ(sky.transitions, 1);
    EXPECT_EQ(sky.pictRect.right, 640);
    EXPECT_TRUE(EqualStr(sky.cryptKey, builtInCryptKEY));
}

// A map that cannot be located leaves the level as it was, with an alert.
TEST_F(SkyMaps, AMapThatCannotBeReadIsRefused)
{
    // Two ways to fail: a property list that has vanished since the menu was built, and one
    // written with another key.
    struct Case
    {
        const char* map;
        const char* key; // null: its property list is removed after listing
    } cases[] = {{"Gone Sky", nullptr}, {"Stranger Sky", "Third Key"}};
    for (const Case& c : cases) {
        WriteSkyMap(c.map, 3, false, c.key, {".png"});
        UpdateMenu_SkyMap();
        WindowRef w = OpenLevelWindow("Garden Path");
        ASSERT_NE(w, nullptr);
        UpdateMenu_SkyMap();
        L_WindowData* data = RecordOfWindow(w);
        SkyMap& sky = data->windLevel.skyMap;
        // The state before the failed choice, for comparison. The changed flag has to stay clear
        // too, or closing the window would ask about saving.
        const double scroll = sky.scrollH;
        const UInt16 pixel = MapPixel(data->scenePmap, 100, 100);
        // Removed only after the menu was rebuilt, so the item is still there to be chosen
        // although its file is gone.
        if (!c.key) fs::remove(SkyFolder() + "/" + c.map + ".plist");

        Press("ok  ");
        ChooseFromMenu(c.map);
        EXPECT_EQ(DialogsSaying("Can't locate Sky Map."), 1) << c.map;
        EXPECT_EQ(Text(sky.name), "Garden Sky") << c.map;
        EXPECT_DOUBLE_EQ(sky.scrollH, scroll);
        EXPECT_EQ(sky.pictRect.right, 480);
        EXPECT_EQ(MapPixel(data->scenePmap, 100, 100), pixel);
        EXPECT_FALSE(data->windEditor.changed);
        EXPECT_TRUE(SkyMenuChecked("Garden Sky"));
        EXPECT_FALSE(SkyMenuChecked(c.map));
        EXPECT_EQ(applQUIT, 0) << "the editor goes on";
        // The next case then opens the level afresh instead of finding this window.
        CloseAllLevelWindows();
    }
}

TEST_F(SkyMaps, TheChooserWithNoLevelsFileOpen)
{
    // With no levels file there is no folder of custom maps to list, so the chooser gives an alert
    // and returns false, leaving the name empty.
    levelsFILE.clear();
    Str31 verb, name = {0};
    CopyCString("Edit", verb);
    Press("ok  ");
    EXPECT_FALSE(ChooseSkyMapDialog(verb, name, 0, 0));
    EXPECT_EQ(DialogsSaying("There are no sky maps available to choose from."), 1);
    EXPECT_EQ(name[0], 0);
}

// Names are menu text as they are: "(Dusk" is listed, and chosen by its text.
TEST_F(SkyMaps, TheChooserGivesTheItemsTextEvenOnCancel)
{
    // In the Menu Manager's item strings an opening parenthesis disables the item instead of being
    // shown, so this name reveals whether the text is taken literally.
    WriteSkyMap("(Dusk", 2, false, "", {".png"});
    Str31 verb, name;
    CopyCString("Edit", verb);
    CopyCString("Garden Sky", name);

    ChooseSkyMap("(Dusk", "not!");
    // False for Cancel, yet the name has already been replaced by the chosen item's text. A caller
    // must look at the result before it uses the name.
    EXPECT_FALSE(ChooseSkyMapDialog(verb, name, 0, 0));
    EXPECT_EQ(Text(name), "(Dusk");
    ASSERT_FALSE(NQP_ResponderRecords().empty());
    // The title is the verb passed in followed by the kind of thing chosen.
    EXPECT_EQ(NQP_ResponderRecords().back().title, "Edit Sky Map");

    CopyCString("Garden Sky", name);
    ChooseSkyMap("(Dusk");
    EXPECT_TRUE(ChooseSkyMapDialog(verb, name, 0, 0));
    EXPECT_EQ(Text(name), "(Dusk");
    EXPECT_EQ(skyMapDLOG, nullptr);

    // The pop-up starts on the name passed in.
    NQPResponse ok = PressCommand(FourCC("ok  "));
    // Only OK is pressed and nothing is picked, so the name that comes back can only be the item
    // the pop-up started on.
    NQP_ResponderQueue(ok);
    CopyCString("Garden Sky", name);
    EXPECT_TRUE(ChooseSkyMapDialog(verb, name, 0, 0));
    EXPECT_EQ(Text(name), "Garden Sky");

    WindowRef w = OpenLevelWindow("Garden Path");
    ASSERT_NE(w, nullptr);
    UpdateMenu_SkyMap();
    ChooseFromMenu("(Dusk");
    EXPECT_EQ(Text(RecordOfWindow(w)->windLevel.skyMap.name), "(Dusk");
    EXPECT_DOUBLE_EQ(RecordOfWindow(w)->windLevel.skyMap.scrollH, 2);
    EXPECT_TRUE(SkyMenuChecked("(Dusk"));
}

TEST_F(SkyMaps, DeleteRemovesThreeFilesAndRevertsTheLevelsUsingIt)
{
    // All the pictures are written, for every time of day, so that the test can tell which ones
    // the command removes and which it leaves.
    WriteSkyMap("Fading", 1, true, "", AllPictures());
    UpdateMenu_SkyMap();
    WindowRef w = OpenLevelWindow("Garden Path");
    ASSERT_NE(w, nullptr);
    UpdateMenu_SkyMap();
    ChooseFromMenu("Fading");
    // Saved so that the level file on disk names the map; the next line makes sure of it, as the
    // later search for the name would otherwise pass for nothing.
    ASSERT_EQ(Menu_SaveLevel(false, false), FourCC("ok  "));
    ASSERT_NE(ReadFile(LevelPath("Garden Path")).find("Fading"), std::string::npos);

    // The chooser's answer is queued before the confirmation's, in the order the two dialogs
    // appear.
    ChooseSkyMap("Fading");
    Press("ok  "); // the confirmation
    // Delete is the fourth item of the menu, after New, Edit and Rename.
    DoMenuCommand(kSkyMapMenuID, 4);
    EXPECT_EQ(DialogsSaying("Are you sure you want to delete the sky map \"Fading?\""), 1);
    for (const char* gone : {"Fading.plist", "Fading.png", "Fading (alpha).png"})
        EXPECT_FALSE(SkyFileExists(gone)) << gone;
    for (const char* kept :
         {"Fading (sunset).png", "Fading (sunset) (alpha).png", "Fading (night).png",
          "Fading (night) (alpha).png", "Fading (sunrise).png", "Fading (sunrise) (alpha).png"})
        EXPECT_TRUE(SkyFileExists(kept)) << kept;
    // The test does not save again after the deletion, so the command itself has written the level
    // without the map's name.
    EXPECT_EQ(ReadFile(LevelPath("Garden Path")).find("Fading"), std::string::npos) << "saved without it";
    L_WindowData* data = RecordOfWindow(w);
    EXPECT_EQ(data->windLevel.skyMap.name[0], 0);
    PixMapHandle day = DefaultSky();
    EXPECT_EQ(Differences(data->scenePmap, day), 0) << "the default sky";
    DestroyPixMap(&day);
    EXPECT_EQ(SkyMenuItem("Fading"), 0) << "gone from the menu";
}

TEST_F(SkyMaps, DeleteLeavesAnotherMapsFiles)
{
    // Both maps lay claim to the file "Forest (alpha).png": it is the alpha of "Forest" and the
    // day picture of "Forest (alpha)". Deleting the first must leave it for the second.
    WriteSkyMap("Forest", 1, false, "", {".png", " (alpha).png"});
    WriteSkyMap("Forest (alpha)", 1, false, "", {".png"});
    ChooseSkyMap("Forest");
    Press("ok  ");
    DeleteSkyMapDialog();
    EXPECT_FALSE(SkyFileExists("Forest.plist"));
    EXPECT_FALSE(SkyFileExists("Forest.png"));
    EXPECT_TRUE(SkyFileExists("Forest (alpha).png")) << "the day picture of \"Forest (alpha)\"";
    EXPECT_TRUE(SkyFileExists("Forest (alpha).plist"));

    // A cancelled confirmation deletes nothing.
    ChooseSkyMap("Forest (alpha)");
    // The chooser is answered with OK and the question after it with Cancel.
    Press("not!");
    DeleteSkyMapDialog();
    EXPECT_TRUE(SkyFileExists("Forest (alpha).plist"));
}

TEST_F(SkyMaps, TheOtherMapFileCheck)
{
    // Property lists alone, without pictures: the check has to answer from the names and from
    // which maps exist.
    WriteSkyMap("Forest", 1, false, "", {});
    WriteSkyMap("Forest (alpha)", 1, false, "", {});
    WriteSkyMap("Lake (night)", 1, false, "", {});
    // The answer is true when the file can belong to a map other than the one given. "Lake (night)
    // (alpha).png" is the alpha of the existing map "Lake (night)", hence true for "Lake"; "Lake
    // (sunset).png" is false because no map is called "Lake (sunset)".
    struct Case
    {
        const char* file;
        const char* map;
        bool other;
    } cases[] = {
        {"Forest (alpha).png", "Forest", true},
        {"Forest (alpha).png", "Forest (alpha)", true},
        {"Forest.png", "Forest", false},
        {"Forest (alpha) (night).png", "Forest", true},
        {"Lake (night).png", "Lake", true},
        {"Lake (night) (alpha).png", "Lake", true},
        {"Lake (sunset).png", "Lake", false},
        {"Forest (night) (alpha).png", "Forest", false},
        {"Lake (night) (sunrise).png", "Lake", true},
        {"Forest.plist", "Other", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsAnotherSkyMapFile(c.file, c.map, SkyFolder()), c.other) << c.file << " of " << c.map;
}

TEST_F(SkyMaps, UsableNames)
{
    // Names of 31 characters fit a Str31 and 32 do not. A name may not end like a picture's
    // suffix, since its files would be confused with another map's; "Forest (night) x" is allowed
    // because the suffix is not at its end.
    struct Case
    {
        // A std::string built with its length, so that the zero byte in the middle of "a\0b"
        // reaches the check instead of ending the name.
        std::string name;
        bool usable;
    } cases[] = {
        {"Forest", true},
        {"(Dusk", true},
        {std::string(31, 'a'), true},
        {std::string(32, 'a'), false},
        {"", false},
        {"a/b", false},
        {".", false},
        {"..", false},
        {std::string("a\0b", 3), false},
        {"Forest (alpha)", false},
        {"Forest (sunset)", false},
        {"Forest (night)", false},
        {"Forest (sunrise)", false},
        {"Forest (night) x", true},
        {"a<b", false},
        {"a\tb", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsUsableSkyMapName(c.name), c.usable) << c.name;
}

TEST_F(SkyMaps, TheDropperCursorIsFoundByName)
{
    Str255 name;
    CopyCString("Dropper", name);
    CCrsrHandle dropper = GetCCursorName(name);
    EXPECT_NE(dropper, nullptr);
    // The handle belongs to the caller, so the test disposes of it.
    DisposeCCursor(dropper);
    // The second name ends in that of a cursor that exists, but a name with a path in it must find
    // nothing.
    for (const char* missing : {"No Such Cursor", "../Dropper", ""}) {
        CopyCString(missing, name);
        EXPECT_EQ(GetCCursorName(name), nullptr) << missing;
    }
}

} // namespace editortest

namespace editortest {
namespace {

std::vector<std::string> SkyMenuTexts()
{
    std::vector<std::string> texts;
    MenuRef sky = GetMenuHandle(kSkyMapMenuID);
    // Menu items count from 1. Testing the handle first gives an empty list when the menu is not
    // there.
    for (SInt16 i = 1; sky && i <= SInt16(CountMenuItems(sky)); ++i) {
        Str255 text;
        GetMenuItemText(sky, i, text);
        texts.push_back(Text(text));
    }
    return texts;
}

} // namespace

// The commands, the default sky, the levels file's own maps and the game's;
// U reads the folders again.
TEST_F(SkyMaps, TheMenuListsTheFilesMapsThenTheGamesAndUReadsThemAgain)
{
    WindowRef w = OpenLevelWindow("Garden Path");
    ASSERT_NE(w, nullptr);
    // The byte 0xC9 is the ellipsis in Mac Roman, the encoding of the menu's text.
    const std::vector<std::string> commands = {
        "New Sky Map\xC9", "Edit Sky Map\xC9", "Rename Sky Map\xC9", "Delete Sky Map\xC9", "-", "Default"};
    // Builds the whole expected menu: the commands, a separator, the custom maps given, another
    // separator and the two built-in maps. Comparing full lists also catches wrong order and stray
    // items.
    auto listing = [&](std::vector<std::string> custom) {
        std::vector<std::string> all = commands;
        all.push_back("-");
        all.insert(all.end(), custom.begin(), custom.end());
        for (const char* text : {"-", "Dusk Hills", "Valley"})
            all.push_back(text);
        return all;
    };
    EXPECT_EQ(SkyMenuTexts(), listing({"Garden Sky"}));
    EXPECT_TRUE(SkyMenuChecked("Garden Sky"));

    WriteSkyMap("Autumn Sky", 0, false, "", {".png"});
    EXPECT_EQ(SkyMenuTexts(), listing({"Garden Sky"})) << "read again only when asked";
    const int beeps = NQP_BeepCount();
    // In front first: coming forward drops the keys queued before it.
    NQP_TestSetApplicationActive(true);
    PassesUntilTaken(kNQPOSEvt);
    // The press and the release are each taken by the event loop before the test goes on, so the
    // menu has been read again by the time it is checked.
    for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
        QKeyEvent e(type, Qt::Key_U, Qt::NoModifier, "u");
        QApplication::sendEvent(NQP_WindowContentWidget(PlatformWindow(w)), &e);
        PassesUntilTaken(type == QEvent::KeyPress ? kNQPKeyDownEvt : kNQPKeyUpEvt);
    }
    // The new map comes before the older one: the list is in alphabetical order, not in the order
    // the files were written.
    EXPECT_EQ(SkyMenuTexts(), listing({"Autumn Sky", "Garden Sky"}));
    EXPECT_TRUE(SkyMenuChecked("Garden Sky"));
    // Reading the folders again is confirmed by exactly one beep.
    EXPECT_EQ(NQP_BeepCount(), beeps + 1);

    // Without a level window only the commands and Default are left.
    CloseAllLevelWindows();
    // The separator before the maps has gone as well, so the menu ends with Default.
    EXPECT_EQ(SkyMenuTexts(), commands);
}

} // namespace editortest
