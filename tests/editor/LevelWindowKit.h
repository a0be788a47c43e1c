// Level windows for the editor's tests: the editor started once per test
// program on the installed sample game, the custom levels file "Sample
// Adventure" open, and level windows opened as the open-level command opens
// them (its steps from the new record to the level marked changed).
//
// A test program includes this header, registers LevelWindowEnvironment in
// its main (after the toolkit and the responder are up), and closes its
// windows with CloseAllLevelWindows when a test ends.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMouseEvent>
#include <QWidget>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "EventHandler.h"
#include "FileOptions.h"
#include "Globals.h"
#include "LevelEditor.h"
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
#include "NQP_Testing.h"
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
        StartOnSampleGame(Home());
        OpenSampleLevelsFile();
    }
    void TearDown() override { Home().TearDown(); }

    // The editor started in a new home with the sample game installed and
    // named by the preferences, as a designer who has used it before starts it.
    static void StartOnSampleGame(EditorHome& home)
    {
        home.SetUp();
        home.WritePrefsNamingGame();
        ClickThroughSplash();
        StartEditor();
        NQP_TestScriptClear();
        StartMainProgram();
    }

    // A click on the splash, as a designer clicks it away: it closes at
    // once instead of after its two seconds.
    static void ClickThroughSplash()
    {
        NQP_TestScriptStep([] {
            NQPWindow* splash = NQP_FrontWindow();
            QWidget* content = splash ? NQP_WindowContentWidget(splash) : nullptr;
            if (!content) return;
            const QPointF at(10, 10), global = content->mapToGlobal(at);
            QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton,
                              Qt::NoModifier);
            QCoreApplication::sendEvent(content, &press);
            QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton,
                                Qt::NoModifier);
            QCoreApplication::sendEvent(content, &release);
        });
    }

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
// Unlike the command it also opens a level smaller than its view, for the
// drawing tests, and leaves the launch palette and window placement alone.
inline WindowRef OpenLevelWindow(const std::string& name)
{
    FILE* file = OpenFileInDirectory((name + ".plist").c_str(), levelsFILE, "rb");
    if (!file) return nullptr;
    auto* data = new L_WindowData;
    Level& level = data->windLevel;
    for (int t = 0; t < 4; ++t)
        CreatePixMap2(16, &level.skyMap.pmap[t], Rect{0, 0, 480, 640}, 1, 0, 1);
    level.pmapsOnDemand = 1;
    level.SetCryptKey(filePREFS.cryptKey);
    level.SetupFolders(mainLevelsFILE, levelsFILE);
    level.loadHidden = 1;
    const SInt16 err = level.Load(file, true, true);
    CloseFile(&file);
    CopyCString(name.c_str(), level.name);
    if (err != 0) {
        ParamText_(level.name, nullptr, nullptr, nullptr);
        AlertDialog("Error opening level \"^0.\"", "", "OK");
        for (int t = 0; t < 4; ++t)
            DestroyPixMap(&level.skyMap.pmap[t]);
        delete data;
        return nullptr;
    }
    level.CheckPieceRanges(1);
    TNH_CheckPieceSets(&level, &data->windExtra);

    viewRECT = Rect{0, 0, 448, 640};
    CreatePixMap(SInt8(APPL.depth), &data->buildPmap, Rect{0, 0, 480, 640}, 1, 0, 1);
    SetPixMapName(data->buildPmap, PStr("windData->buildPmap"));
    CreatePixMap2(SInt8(APPL.depth), &data->scenePmap, Rect{0, 0, 480, 640}, 1, 0, 1);
    SetPixMapName(data->scenePmap, PStr("windData->scenePmap"));
    LoadSkyMapImages(data);

    NQPWindow* w =
        NQP_NewWindow(58, 58, 640, 448, SInt16(APPL.depth), kNQPWindowHasMenuBar | kNQPWindowHasCloseBox);
    WindowRef window = EngineWindow(w);
    SetWTitle(window, level.name);
    NQP_SetWindowRefCon(w, data);

    level.SetDestRect(&viewRECT);
    level.SetDestPmap(data->buildPmap);
    level.SetInfoPmap(0, masksPMAP);
    level.SetBackPmap(data->scenePmap);
    level.SetXY(0, 0);
    level.cacheLayer = 4;
    level.shadowTable = shadTABLE;
    level.PrepareTempPmap(1);
    level.SetActionHV(64, 64);

    InstallLevelWindowHandler(window);
    LevelEditor& editor = data->windEditor;
    levelEDIT = &editor;
    editor.SetWindow(window);
    editor.level = &level;
    editor.levelExtra = &data->windExtra;

    NQP_SelectWindow(w);
    SetPort_Window(window);
    EnableLevelMenus();

    editor.hasParams.ManualInit(UInt32(level.NumPieces()));
    editor.hasParams.SetName("levelEDIT->hasParams", -1);
    editor.stampChanged.ManualInit(UInt32(level.NumPieces()));
    editor.stampChanged.SetName("levelEDIT->stampChanged", -1);
    CheckPlistTags();

    // Cascaded on the windows already open (this one is not shown yet).
    if (const int open = CountLevelWindows(); open >= 1)
        NQP_MoveWindow(w, SInt16(58 + 22 * open), SInt16(58 + 22 * open));
    NQP_ShowWindow(w);
    editor.SelectLayer(SInt8(level.NumLayers() - 1));
    if (level.changed) editor.LevelChanged();
    if (MenuRef levels = GetMenuHandle(132)) CheckMenuItemByText(levels, level.name, 1, firstLevelITEM);
    return window;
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
