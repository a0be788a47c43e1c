// A fixture for the level commands: the sample levels file as the Level menu
// lists it, put back as it was (every file, and its options) when a test ends.
#pragma once

#include "LevelsFileLock.h"
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "LaunchScreen.h"
#include "LevelCommands.h"
#include "NQP_Menus.h"
#include "Requirements.h"
#include "ResponderActions.h"
#include "editor/LevelWindowKit.h"
#include "LevelFiles.h"

namespace levelcmdstest {
using namespace editortest;
namespace fs = std::filesystem;

inline std::string Text(const unsigned char* p)
{
    return std::string(reinterpret_cast<const char*>(p + 1), p[0]);
}

// The item of a level in the Level menu, 0 when it is not listed.
inline SInt16 LevelItem(const std::string& name)
{
    MenuRef menu = GetMenuHandle(132);
    const SInt16 item = menu ? FindMenuItemByText(menu, PStr(name.c_str()), firstLevelITEM) : SInt16(0);
    return item > 0 ? item : SInt16(0);
}

inline NQPResponse SetText(OSType command, const std::string& text)
{
    NQPResponse r;
    r.kind = kNQPRespondSetText;
    r.command = command;
    r.text = text;
    return r;
}

using act::Call;

// A Jump To button, found by its (signature, id).
inline NQPResponse PressAnchor(int anchor)
{
    NQPResponse r;
    r.kind = kNQPRespondPress;
    r.signature = FourCC("jump");
    r.id = anchor;
    return r;
}

// A control of the dialog by command, searched through every level.
inline NQPControl* FindByCommand(NQPControl* parent, uint32_t command)
{
    const int n = NQP_CountSubControls(parent);
    for (int i = 1; i <= n; ++i) {
        NQPControl* c = NQP_IndexedSubControl(parent, i);
        if (NQP_ControlCommand(c) == command) return c;
        if (NQPControl* inner = FindByCommand(c, command)) return inner;
    }
    return nullptr;
}

// Writes a level of that size in cells into the open levels file.
inline void WriteLevel(const std::string& name, SInt16 cellsH, SInt16 cellsV)
{
    Level level;
    CopyCString(name.c_str(), level.name);
    level.Init(cellsH, cellsV, 9, 0);
    level.AddPieceSet("Basic Stamps");
    level.AddPieceSet("Basic Stuff");
    ASSERT_EQ(level.Save(levelsFILE), 0);
    level.Dispose();
}

inline std::string StartLevelOnDisk()
{
    LoadFileOptions();
    return Text(filePREFS.startLevel);
}

class LevelCmds : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        NQP_ResponderClear();
        // The lock is the editor's own while the file is open.
        for (const auto& entry : fs::directory_iterator(levelsFILE))
            if (entry.is_regular_file() && entry.path().filename() != kLevelsFileLockName)
                files[entry.path().string()] = ReadFile(entry.path().string());
        prefs = filePREFS;
        BuildLevelMenu();
        if (!launchWINDOW.IsVisible()) launchWINDOW.Show();
    }
    void TearDown() override
    {
        CloseAllLevelWindows();
        levelRequirementsTEST = nullptr;
        levelNameCheckedHOOK = nullptr;
        openLevelLoadHOOK = nullptr;
        std::error_code ignored;
        // Files and level-named folders the test made go; the file's own folders stay.
        for (const auto& entry : fs::directory_iterator(levelsFILE))
            if (!files.count(entry.path().string()) &&
                (entry.is_regular_file() || entry.path().extension() == ".plist"))
                fs::remove_all(entry.path(), ignored);
        for (const auto& [path, bytes] : files) {
            fs::remove_all(path, ignored);
            WriteFile(path, bytes);
            // Put back by the test, not changed by another program.
            ForgetFileState(path);
        }
        // The program's note of what "Options.txt" holds follows the file put
        // back: otherwise the next case's save of options the program thinks
        // the file already holds would write nothing.
        LoadFileOptions();
        filePREFS = prefs;
        BuildLevelMenu();
    }

    // Chooses a Level-menu item as a person does, and lets the pass run it.
    // A pass may find other work first: passes run until the choice was dispatched.
    static void Choose(SInt16 menu, SInt16 item) { ChooseAndDispatch(menu, item); }
    static WindowRef OpenFromMenu(const std::string& name)
    {
        const SInt16 item = LevelItem(name);
        EXPECT_GT(item, 0) << name;
        Choose(132, item);
        return levelEDIT ? levelEDIT->window : nullptr;
    }

    std::map<std::string, std::string> files;
    FilePrefs prefs{};
};

} // namespace levelcmdstest
