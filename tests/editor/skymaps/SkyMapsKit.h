// The sky-map tests: the editor started once on the installed sample game;
// before every test the levels folder is put back as the sample installed it
// and "Sample Adventure" is open with no level window.
#pragma once

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Commands.h"
#include "FileOptions.h"
#include "NQP_Alert.h"
#include "NQP_Menus.h"
#include "NQ_PLISTs.h"
#include "editor/levelsfiles/LevelsFilesKit.h"
#include "LevelsFileCommands.h"
#include "MenuIDs.h"

namespace editortest {

namespace fs = std::filesystem;

class SkyMapsEnvironment : public LevelWindowEnvironment
{
  public:
    static std::string Pristine() { return Home().root + "/pristine-levels"; }

    void SetUp() override
    {
        LevelWindowEnvironment::SetUp();
        fs::copy(levelsFOLD, Pristine(), fs::copy_options::recursive);
    }
};

inline std::string SkyFolder()
{
    return levelsFILE + "/Sky Maps";
}

inline bool SkyFileExists(const std::string& name)
{
    return fs::exists(SkyFolder() + "/" + name);
}

inline ino_t Inode(const std::string& path)
{
    struct stat s = {};
    return stat(path.c_str(), &s) == 0 ? s.st_ino : 0;
}

// Writes a sky map into the open levels file: its property list (plain, or
// enciphered under `key`) and, for each file suffix given, a small picture.
inline void WriteSkyMap(const std::string& name, double scrollH, bool transitions, const char* key,
                        const std::vector<std::string>& pictures)
{
    PlistTag root;
    root.NewChar("Version", 1);
    root.NewRealNumber("Scroll H", scrollH, 2);
    root.NewRealNumber("Scroll V", 0, 2);
    root.NewBoolean("Transitions", transitions);
    root.NewBoolean("Sky Objects", 1);
    fs::create_directories(SkyFolder());
    FILE* file = std::fopen((SkyFolder() + "/" + name + ".plist").c_str(), "wb");
    ASSERT_NE(file, nullptr);
    if (key && *key) {
        Str31 k;
        CopyCString(key, k);
        root.SaveEncryptedFile(file, k);
    } else {
        root.SaveFile(file);
    }
    std::fclose(file);
    root.DeleteChildren();
    std::vector<UInt8> rgba(64 * 48 * 4, 180);
    for (const std::string& suffix : pictures)
        ASSERT_EQ(SavePNG((SkyFolder() + "/" + name + suffix).c_str(), rgba.data(), 64, 48, 0, nullptr, 0),
                  1);
}

// The picture suffixes of a map that fades, with every alpha.
inline std::vector<std::string> AllPictures()
{
    return {".png",         " (alpha).png",         " (sunset).png",  " (sunset) (alpha).png",
            " (night).png", " (night) (alpha).png", " (sunrise).png", " (sunrise) (alpha).png"};
}

// The chooser's item of a map: custom maps are listed in folder order.
inline int ChooserItem(const std::string& map)
{
    Array<std::string> names;
    CountFilesInDirectory(SkyFolder(), "plist", &names, 0);
    for (UInt32 i = 0; i < names.Size(); ++i)
        if (names[i] == map) return int(i) + 1;
    return 0;
}
// Picks the map in the chooser, then presses the button.
inline void ChooseSkyMap(const std::string& map, const char (&button)[5] = "ok  ")
{
    NQPResponse r;
    r.kind = kNQPRespondPopup;
    r.signature = kSkyMapPopupSignature;
    r.id = kSkyMapPopupControlID;
    r.item = ChooserItem(map);
    ASSERT_GT(r.item, 0) << map;
    NQP_ResponderQueue(r);
    Press(button);
}

// The Sky Map menu's item of a text, from "Default" on; 0 when missing.
inline SInt16 SkyMenuItem(const std::string& text)
{
    const SInt16 item = FindMenuItemByText(GetMenuHandle(kSkyMapMenuID), PStr(text.c_str()), 6);
    return item > 0 ? item : 0;
}
inline bool SkyMenuChecked(const std::string& text)
{
    const SInt16 item = SkyMenuItem(text);
    return item > 0 && NQP_IsMenuItemChecked(GetMenuHandle(kSkyMapMenuID), item);
}
// Chooses a map from the Sky Map menu for the front level.
inline void ChooseFromMenu(const std::string& text)
{
    const SInt16 item = SkyMenuItem(text);
    ASSERT_GT(item, 0) << text;
    DoMenuCommand(kSkyMapMenuID, item);
}

class SkyMaps : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        CloseAllLevelWindows();
        NQP_ResponderClear();
        levelsFILE.clear();
        std::error_code ignored;
        for (const auto& e : fs::directory_iterator(levelsFOLD))
            fs::remove_all(e.path(), ignored);
        for (const auto& e : fs::directory_iterator(SkyMapsEnvironment::Pristine()))
            fs::copy(e.path(), levelsFOLD + "/" + e.path().filename().string(), fs::copy_options::recursive);
        LevelWindowEnvironment::OpenSampleLevelsFile();
        UpdateMenu_SkyMap();
    }
    void TearDown() override
    {
        EXPECT_EQ(NQP_ResponderPending(), 0) << "scripted answers left over";
        EXPECT_EQ(skyMapDLOG, nullptr);
        CloseAllLevelWindows();
    }

    // Opens the protected custom file, answering its password.
    void OpenLockedKeep()
    {
        levelsFILE.clear();
        Queue(kNQPRespondType, kLockedKeepPassword);
        Press("ok  ");
        ASSERT_TRUE(Menu_OpenLevelsFile("Locked Keep"));
        NQP_ResponderClear();
    }
};

} // namespace editortest
