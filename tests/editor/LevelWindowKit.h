// Level windows for the editor's tests: the editor started once per test
// program on the installed sample game, the custom levels file "Sample
// Adventure" open, and level windows opened by name as the open-level
// command opens them.
//
// A test program includes this header, registers LevelWindowEnvironment in
// its main (after the toolkit and the responder are up), and closes its
// windows with CloseAllLevelWindows when a test ends.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "EventHandler.h"
#include "FileOptions.h"
#include "Globals.h"
#include "LevelEditor.h"
#include "LevelCommands.h"
#include "LevelEditorApp.h"
#include "MainProgram.h"
#include "Menus.h"
#include "NQ_Dialogs.h"
#include "NQ_Engine.h"
#include "NQ_Globals.h"
#include "NQ_ImageUtilsOLD.h"
#include "NQ_Levels.h"
#include "NQ_Menus.h"
#include "NQ_Paths.h"
#include "NQ_PixMaps.h"
#include "NQ_StringUtils.h"
#include "NQP_Dialog.h"
#include "NQP_Events.h"
#include "NQP_Window.h"
#include "PieceParams.h"
#include "SkyMaps.h"
#include "editor/EditorTestEnv.h"

namespace editortest {

constexpr const char* kSampleLevelsFile = "Sample Adventure.tnhlevels";

// The editor started once: the preference names the game, so start-up asks nothing.
class LevelWindowEnvironment : public ::testing::Environment
{
  public:
    static EditorHome& Home()
    {
        static EditorHome home;
        return home;
    }

    // The build tree, where screenshots go (start-up changes the working folder).
    static std::string& BuildDir()
    {
        static std::string dir;
        return dir;
    }

    void SetUp() override
    {
        BuildDir() = std::filesystem::current_path().string();
        Home().SetUp();
        Home().WritePrefsNamingGame();
        StartEditor();
        StartMainProgram();
        OpenSampleLevelsFile();
    }
    void TearDown() override { Home().TearDown(); }

    // The custom levels file as opening it leaves the editor, with the menus
    // the level windows enable and check.
    static void OpenSampleLevelsFile()
    {
        levelsFILE = levelsFOLD + "/" + kSampleLevelsFile;
        filePREFS.cryptKey[0] = 0;
        MakeMenu(129, "File", {"New", "Close", "-", "Open", "Save", "Revert"}, {});
        MakeMenu(202, "Pset Tools", {"Resize"}, {});
        const std::vector<std::string> commands = {"Rename", "Delete", "Jump", "Resize", "-"};
        firstLevelITEM = SInt8(commands.size() + 1);
        Array<std::string> names;
        CountFilesInDirectory(levelsFILE, "plist", &names, 0);
        std::vector<std::string> levels;
        for (UInt32 i = 0; i < names.Size(); ++i)
            levels.push_back(names[i]);
        MakeMenu(132, "Level", commands, levels);
    }

    // Fixed items as inserted (metacharacters and all), then names set literally.
    static void MakeMenu(SInt16 id, const char* title, const std::vector<std::string>& items,
                         const std::vector<std::string>& names)
    {
        DeleteMenu(id);
        MenuRef menu = NewMenu(id, PStr(title));
        for (const std::string& item : items)
            AppendMenuItem(menu, PStr(item.c_str()));
        for (const std::string& name : names)
            SetMenuItemText(menu, AppendMenuItem(menu, PStr("x")), PStr(name.c_str()));
        InsertMenu(menu, 0);
    }
};

// One pass of the main loop, n times.
inline void Passes(int n)
{
    for (int i = 0; i < n; ++i)
        MainLoopPass();
}

// A level file of the open levels file, as the editor writes it.
inline std::string LevelPath(const std::string& name)
{
    return levelsFILE + "/" + name + ".plist";
}

inline L_WindowData* RecordOfWindow(WindowRef window)
{
    return window ? static_cast<L_WindowData*>(NQP_GetWindowRefCon(PlatformWindow(window))) : nullptr;
}

// Opens the level `name` of the open levels file in a new level window, as
// the open-level command does; null (after its alert) when it does not load.
inline WindowRef OpenLevelWindow(const std::string& name)
{
    return OpenLevelByName(PStr(name.c_str()));
}

// Closes every level window without asking, and the palette and preview windows.
inline void CloseAllLevelWindows()
{
    NQP_ResponderClear();
    for (int guard = 0; guard < 20; ++guard) {
        NQPWindow* found = nullptr;
        for (NQPWindow* w = NQP_FrontWindow(); w && !found; w = NQP_NextWindow(w))
            if (NQP_GetWindowRefCon(w)) found = w;
        if (!found) break;
        static_cast<L_WindowData*>(NQP_GetWindowRefCon(found))->windEditor.changed = 0;
        CloseLevelWindow(EngineWindow(found));
    }
    ClosePieceSetWindow();
    if (previewWIND) {
        DisposeWindow(previewWIND);
        previewWIND = nullptr;
    }
    levelEDIT = nullptr;
    applQUIT = 0;
}

// The window's pixel at (h, v), as a 16-bit colour.
inline UInt16 WindowPixel(WindowRef window, int h, int v)
{
    const NQPPixMap& map = NQP_GetWindowPort(PlatformWindow(window))->pixMap;
    return reinterpret_cast<const UInt16*>(static_cast<const UInt8*>(map.baseAddr) + v * map.rowBytes)[h];
}

inline UInt16 MapPixel(PixMapHandle map, int h, int v)
{
    const UInt8* base = reinterpret_cast<const UInt8*>(GetPixBaseAddr(map));
    return reinterpret_cast<const UInt16*>(base + v * GetPixRowBytes(map))[h] & 0x7FFF;
}

// Writes a 16-bit map as a PNG for a person to look at.
inline bool SaveScreenshot(const NQPPixMap& map, const std::string& path)
{
    const int w = map.bounds.right - map.bounds.left, h = map.bounds.bottom - map.bounds.top;
    std::vector<UInt8> rgba(size_t(w) * size_t(h) * 4);
    for (int v = 0; v < h; ++v)
        for (int x = 0; x < w; ++x) {
            const UInt16 p = reinterpret_cast<const UInt16*>(static_cast<const UInt8*>(map.baseAddr) +
                                                             v * map.rowBytes)[x];
            UInt8* o = &rgba[(size_t(v) * size_t(w) + size_t(x)) * 4];
            o[0] = UInt8(((p >> 10) & 31) * 255 / 31);
            o[1] = UInt8(((p >> 5) & 31) * 255 / 31);
            o[2] = UInt8((p & 31) * 255 / 31);
            o[3] = 255;
        }
    return SavePNG(path.c_str(), rgba.data(), w, h, 0, nullptr, 0) == 1;
}

inline NQPResponse PressCommand(OSType command)
{
    NQPResponse r;
    r.kind = kNQPRespondPress;
    r.command = command;
    return r;
}

// The records of dialogs that say `text`.
inline int DialogsSaying(const std::string& text)
{
    int n = 0;
    for (const NQPDialogRecord& r : NQP_ResponderRecords())
        for (const std::string& t : r.texts)
            if (t.find(text) != std::string::npos) {
                ++n;
                break;
            }
    return n;
}

// A test on the sample level "Garden Path" in its window: the level file is
// put back as it was when the test ends, whatever the test saved.
class GardenPathWindow : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        NQP_ResponderClear();
        saved = ReadFile(LevelPath("Garden Path"));
        w = OpenLevelWindow("Garden Path");
        ASSERT_NE(w, nullptr);
        editor = &RecordOfWindow(w)->windEditor;
        level = editor->level;
    }
    void TearDown() override
    {
        CloseAllLevelWindows();
        std::error_code ignored;
        std::filesystem::remove_all(LevelPath("Garden Path"), ignored);
        WriteFile(LevelPath("Garden Path"), saved);
    }
    std::string saved;
    WindowRef w = nullptr;
    LevelEditor* editor = nullptr;
    Level* level = nullptr;
};

} // namespace editortest
