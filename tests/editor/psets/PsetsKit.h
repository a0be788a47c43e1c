// Piece-set tests work on a copy of the sample's plain custom levels file,
// with small levels and extra piece sets the tests write into it.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "NQP_Alert.h"
#include "NQP_Menus.h"
#include "PieceSetsLayout.h"
#include "ResponderActions.h"
#include "editor/LevelWindowKit.h"
#include "LevelsFileCommands.h"
#include "PieceSetDialogs.h"

namespace psetstest {

using namespace editortest;
namespace fs = std::filesystem;

constexpr const char* kCopyName = "Psets Copy.tnhlevels";
constexpr SInt16 kPieceSetsMenuID = 133;

inline std::string PieceSetsFolder()
{
    return levelsFILE + "/Piece Sets";
}

inline NQPResponse Respond(NQPResponseKind kind, OSType command, int32_t id = 0)
{
    NQPResponse r;
    r.kind = kind;
    r.command = command;
    r.id = id;
    return r;
}

using act::Call;

// The rows of the list box with `command` in a dialog.
inline std::vector<std::string> ListRows(NQPWindow* dialog, OSType command)
{
    std::vector<std::string> rows;
    ControlRef c = GetControlByCommand(EngineWindow(dialog), command);
    for (int i = 1; i <= NQP_CountControlItems(PlatformControl(c)); ++i)
        rows.push_back(NQP_ControlItem(PlatformControl(c), i));
    return rows;
}

// The items of a menu as their texts, "-" for a separator.
inline std::vector<std::string> MenuTexts(MenuRef menu)
{
    std::vector<std::string> texts;
    for (SInt16 i = 1; i <= SInt16(CountMenuItems(menu)); ++i) {
        if (NQP_IsMenuItemSeparator(menu, i)) {
            texts.push_back("-");
            continue;
        }
        Str255 t;
        GetMenuItemText(menu, i, t);
        texts.push_back(std::string(reinterpret_cast<const char*>(t + 1), t[0]));
    }
    return texts;
}

// The item of a custom set in the piece-set chooser's pop-up.
inline int SetChooserItem(const std::string& name)
{
    MenuRef menu = NewMenu(999, PStr(""));
    BuildPieceSetsPopup(menu, 0);
    const std::vector<std::string> texts = MenuTexts(menu);
    DisposeMenu(menu);
    for (size_t i = 0; i < texts.size(); ++i)
        if (texts[i] == name) return int(i) + 1;
    return 0;
}

inline std::vector<std::string> LevelSetNames(Level* level)
{
    std::vector<std::string> names;
    for (SInt16 i = 0; i < level->numPieceSets; ++i)
        names.push_back(std::string(Str(level->psetName[UInt32(i)])));
    return names;
}

// A set of the copy written from "Garden Bricks" under another name and base;
// with its picture unless told otherwise.
inline void WriteSet(const std::string& name, UInt16 base, bool hidden = false, bool picture = true)
{
    Level scratch;
    scratch.loadGraphics = 0;
    scratch.basePieceSetsFolder = mainLevelsFILE + "/Piece Sets";
    scratch.customPieceSetsFolder = PieceSetsFolder();
    auto* set = new PieceSet;
    ASSERT_EQ(set->Load(PStr("Garden Bricks"), nullptr, &scratch, 1), 0);
    CopyCString(name.c_str(), set->name);
    set->basePiece = base;
    set->hidden = hidden ? 1 : 0;
    EXPECT_EQ(set->Save(levelsFILE), 0);
    set->Dispose(&scratch);
    set->Release();
    if (picture)
        fs::copy_file(PieceSetsFolder() + "/Garden Bricks.png", PieceSetsFolder() + "/" + name + ".png",
                      fs::copy_options::overwrite_existing);
}

// A set file that no reader takes.
inline void WriteBrokenSet(const std::string& name)
{
    WriteFile(PieceSetsFolder() + "/" + name + ".plist", "this is not a property list\n");
}

// A level of 40 x 28 cells and `layers` layers naming `sets`, with the
// pieces given as (layer, cell, piece), written into the open levels file.
struct Placed
{
    SInt8 layer;
    UInt32 cell;
    UInt16 piece;
};

inline void MakeLevel(const std::string& name, const std::vector<std::string>& sets,
                      const std::vector<Placed>& pieces, SInt16 layers = 9)
{
    Level level;
    level.Init(40, 28, layers, 0);
    for (const std::string& s : sets)
        level.AddPieceSet(s.c_str());
    CopyCString(name.c_str(), level.name);
    level.SetCryptKey(filePREFS.cryptKey);
    level.compressed = 0;
    CopyCString("Garden Sky", level.skyMap.name);
    level.sideExit.ManualInit(8);
    level.doorExit.ManualInit(8);
    for (UInt32 i = 0; i < 8; i++) {
        ClearString(level.sideExit[i]);
        ClearString(level.doorExit[i]);
    }
    for (const Placed& p : pieces)
        level.piece[UInt32(p.layer)][p.cell] = p.piece;
    ASSERT_EQ(level.Save(levelsFILE), 0);
}

// Every test on its own fresh copy of the sample levels file, made the open one.
class PsetsFile : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        NQP_ResponderClear();
        copy = levelsFOLD + "/" + kCopyName;
        std::error_code ignored;
        fs::remove_all(copy, ignored);
        fs::copy(levelsFOLD + "/" + kSampleLevelsFile, copy, fs::copy_options::recursive);
        // Opened as the program opens a levels file.
        ASSERT_TRUE(Menu_OpenLevelsFile("Psets Copy"));
    }
    void TearDown() override
    {
        CloseAllLevelWindows();
        LevelWindowEnvironment::OpenSampleLevelsFile();
        std::error_code ignored;
        fs::remove_all(copy, ignored);
    }

    // Opens a level made by MakeLevel in its window.
    LevelEditor* Open(const std::string& name)
    {
        window = OpenLevelWindow(name);
        if (!window) return nullptr;
        editor = &RecordOfWindow(window)->windEditor;
        level = editor->level;
        BuildPieceSetsMenu();
        return editor;
    }

    std::string copy;
    WindowRef window = nullptr;
    LevelEditor* editor = nullptr;
    Level* level = nullptr;
};

} // namespace psetstest
