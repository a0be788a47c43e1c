#include "editor/skymaps/SkyMapsKit.h"
#include "LevelFiles.h"

namespace editortest {

// In the protected custom file the sample map is enciphered under the
// password; a plain map (as the sky-map editor writes it) is read too.
TEST_F(SkyMaps, TheProtectedFileReadsItsMapsUnderThePasswordOrPlain)
{
    OpenLockedKeep();
    WindowRef w = OpenLevelWindow("Keep Hall");
    ASSERT_NE(w, nullptr);
    SkyMap& sky = RecordOfWindow(w)->windLevel.skyMap;
    EXPECT_EQ(Text(sky.name), "Keep Sky");
    EXPECT_DOUBLE_EQ(sky.scrollH, 0.5) << "its settings read";
    EXPECT_EQ(sky.pictRect.right, 480);
    EXPECT_TRUE(EqualStr(sky.cryptKey, filePREFS.cryptKey)) << "read under the password";

    WriteSkyMap("Plain Sky", 2, false, "", {".png"});
    UpdateMenu_SkyMap();
    ChooseFromMenu("Plain Sky");
    EXPECT_EQ(Text(sky.name), "Plain Sky");
    EXPECT_DOUBLE_EQ(sky.scrollH, 2);
    EXPECT_EQ(sky.pictRect.right, 64);
    EXPECT_EQ(sky.cryptKey[0], 0) << "read plain";

    ChooseFromMenu("Keep Sky");
    EXPECT_DOUBLE_EQ(sky.scrollH, 0.5);
    EXPECT_TRUE(SkyMenuChecked("Keep Sky"));
}

// A map that reads under neither key keeps its name in the level, which shows
// the default sky and saves the name again; a map found nowhere is forgotten.
TEST_F(SkyMaps, AMapThatDoesNotReadKeepsItsNameButAMissingOneDoesNot)
{
    OpenLockedKeep();
    WriteSkyMap("Stranger Sky", 4, false, "Third Key", {".png"});
    struct Case
    {
        const char* map;
        const char* kept;
    } cases[] = {{"Stranger Sky", "Stranger Sky"}, {"Nowhere Sky", ""}};
    for (const Case& c : cases) {
        WindowRef w = OpenLevelWindow("Keep Vault");
        ASSERT_NE(w, nullptr);
        CopyCString(c.map, RecordOfWindow(w)->windLevel.skyMap.name);
        ASSERT_EQ(Menu_SaveLevel(false, false), FourCC("ok  "));
        CloseAllLevelWindows();

        w = OpenLevelWindow("Keep Vault");
        ASSERT_NE(w, nullptr);
        L_WindowData* data = RecordOfWindow(w);
        SkyMap& sky = data->windLevel.skyMap;
        EXPECT_EQ(Text(sky.name), c.kept) << c.map;
        EXPECT_DOUBLE_EQ(sky.scrollH, 0) << c.map;
        const Rect r = sky.pictRect;
        EXPECT_EQ(r.right - r.left, 640) << "the default sky's rectangle";
        EXPECT_EQ(r.bottom - r.top, 480);

        data->windEditor.LevelChanged();
        ASSERT_EQ(Menu_SaveLevel(false, false), FourCC("ok  "));
        CloseAllLevelWindows();
        w = OpenLevelWindow("Keep Vault");
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(Text(RecordOfWindow(w)->windLevel.skyMap.name), c.kept) << "after a save: " << c.map;
        CloseAllLevelWindows();
    }
}

} // namespace editortest
