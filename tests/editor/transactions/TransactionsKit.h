// Commands that rewrite many files of a levels file, killed midway: a copy of
// the sample's plain levels file whose "Test Set" is named by several levels,
// the commands as a designer gives them (their dialogs answered by the
// scripted responder), and the next open that repairs what a kill left.
#pragma once

#include "MenuTable.h"
#include "LevelsFileLock.h"

#include <functional>
#include <list>
#include <map>
#include <string>
#include <vector>

#include "CheckLevels.h"
#include "Commands.h"
#include "FileOptions.h"
#include "LevelCommands.h"
#include "HostileFiles.h"
#include "LevelsTransaction.h"
#include "PieceCommands.h"
#include "SkyMaps.h"
#include "editor/KillKit.h"
#include "editor/psetwindows/PsetWindowsKit.h"

namespace txntest {

using namespace psetwindowstest;

constexpr UInt16 kHeroStart = 3603; // a Basic Stamps piece: every level's save needs one
constexpr SInt16 kEditMenu = 130, kResizeItem = 3;
constexpr const char kRepaired[] = "was repaired: the interrupted command";

inline std::string LevelName(int i)
{
    return std::string("Txn ") + char('A' + i / 26) + char('a' + i % 26);
}

inline NQPResponse Ok()
{
    return PressCommand(FourCC("ok  "));
}

// The piece-set chooser answered with the set, then OK.
inline void ChooseSet(const std::string& name)
{
    NQPResponse r;
    r.kind = kNQPRespondPopup;
    r.text = "Piece Set";
    r.item = SetChooserItem(name);
    NQP_ResponderQueue(r);
    NQP_ResponderQueue(Ok());
}

// The sky-map chooser answered with the map, then OK.
inline void ChooseMap(const std::string& name)
{
    Array<std::string> names;
    CountFilesInDirectory(levelsFILE + "/Sky Maps", "plist", &names, 0);
    NQPResponse r;
    r.kind = kNQPRespondPopup;
    r.signature = kSkyMapPopupSignature;
    r.id = kSkyMapPopupControlID;
    for (UInt32 i = 0; i < names.Size(); ++i)
        if (names[i] == name) r.item = int(i) + 1;
    NQP_ResponderQueue(r);
    NQP_ResponderQueue(Ok());
}

inline void TypeName(const std::string& name)
{
    NQPResponse r;
    r.kind = kNQPRespondSetText;
    r.command = FourCC("inpu");
    r.text = name;
    NQP_ResponderQueue(r);
    NQP_ResponderQueue(Ok());
}

class Transactions : public PsetWindows
{
  protected:
    void SetUp() override
    {
        PsetWindows::SetUp();
        pristine = copy + ".pristine";
    }
    void TearDown() override
    {
        levelsTransactionHOOK = nullptr;
        ClosePieceSetWindow();
        PsetWindows::TearDown();
        std::error_code ignored;
        fs::remove_all(pristine, ignored);
    }

    // `count` levels naming the test set (and the sample's "Garden Sky"), each
    // placing some of its pieces, the first the start level; kept as the
    // state every run starts from.
    void MakeUsers(int count)
    {
        for (int i = 0; i < count; ++i)
            MakeLevel(LevelName(i), {"Basic Stamps", kTestSet},
                      {{8, 0, kHeroStart},
                       {7, UInt32(10 + i), Global(i % 10, i % 4)},
                       {7, 50, Global(9, 3)},
                       {7, 51, Global(1, 0)}});
        CopyCString(LevelName(0).c_str(), filePREFS.startLevel);
        ASSERT_EQ(SaveFileOptions(), 0);
        std::error_code ignored;
        fs::remove_all(pristine, ignored);
        fs::copy(copy, pristine, fs::copy_options::recursive);
    }

    // The levels file as MakeUsers left it, open, no window, no pending answer.
    void Reset() { OpenCopyOf(pristine); }

    // The levels file made a copy of `source` and opened, no window, no
    // pending answer.
    void OpenCopyOf(const std::string& source)
    {
        CloseWhatAStopLeft();
        levelsFILE.clear();
        std::error_code ignored;
        fs::remove_all(copy, ignored);
        fs::copy(source, copy, fs::copy_options::recursive);
        ASSERT_TRUE(Menu_OpenLevelsFile(stem.c_str()));
        InitPieceSetsLayout(1);
        NQP_ResponderClear();
    }

    // Opens the levels file again as the next start does: the number of
    // repair alerts it gave (each answered), the last one's text in `said`.
    int Reopen(std::string* said = nullptr)
    {
        CloseWhatAStopLeft();
        levelsFILE.clear();
        NQP_ResponderClear();
        NQP_ResponderQueue(Ok());
        EXPECT_TRUE(Menu_OpenLevelsFile(stem.c_str()));
        const int alerts = DialogsSaying(kRepaired);
        if (said)
            for (const NQPDialogRecord& r : NQP_ResponderRecords())
                for (const std::string& t : r.texts)
                    if (t.find(kRepaired) != std::string::npos) *said = t;
        // The answer no repair asked for goes.
        NQP_ResponderClear();
        return alerts;
    }

    // The windows a command ended by StoppedRun left open, its unused answers,
    // and the piece sets it left in memory (changed, and held by scratch
    // levels the exception never released): a killed program keeps none.
    static void CloseWhatAStopLeft()
    {
        NQP_ResponderClear();
        CloseProgressDialog();
        if (psetRESIZE.window) DisposeWindow(psetRESIZE.window);
        psetRESIZE = PsetResize();
        CloseAllLevelWindows();
        // Their pictures may have gone with the windows' pools: they are
        // set aside, not disposed, as the killed program's memory would be,
        // and stay reachable until the test program ends.
        static auto* setAside = new std::list<PieceSet*>;
        setAside->splice(setAside->end(), psetLIST);
    }

    // The file's contents; the lock of the editor that has it open is no part of them.
    std::map<std::string, std::string> Files() const
    {
        std::map<std::string, std::string> files = hostile::Snapshot(copy);
        files.erase(kLevelsFileLockName);
        return files;
    }

    // The palette block of w x h test-set pieces from (column, row), chosen
    // as a click in the palette chooses it.
    void Select(int column, int row, int w, int h)
    {
        PieceSet* set = level->pset[UInt32(editor->curPset)];
        editor->SelectLayer(set->Layer(UInt16(row * set->piecesH + column)));
        Rect sel = {SInt16(row * smallEditSIZE), SInt16(column * smallEditSIZE),
                    SInt16((row + h) * smallEditSIZE), SInt16((column + w) * smallEditSIZE)};
        editor->chosenRect = sel;
        editor->FillBuffer(&sel);
    }
    // The level's window with `set` its current set.
    void OpenOn(int level, const std::string& set = kTestSet)
    {
        ASSERT_NE(Open(LevelName(level)), nullptr);
        for (SInt16 i = 0; i < this->level->NumPieceSets(); ++i)
            if (std::string(Str(this->level->psetName[UInt32(i)])) == set)
                editor->ChoosePieceSet(SInt8(i), 1);
        ASSERT_EQ(std::string(Str(this->level->psetName[UInt32(editor->curPset)])), set);
    }
    // The same with the piece-set palette open.
    void OpenPalette(int level, const std::string& set = kTestSet)
    {
        OpenOn(level, set);
        OpenPieceSetWindow();
        ASSERT_NE(psetWIND, nullptr);
        Passes(2);
    }

    // A command as a designer gives it: what is set up (windows, answers)
    // before, and the command itself.
    struct Command
    {
        const char* name;
        std::function<void()> prepare;
        std::function<void()> run;
    };

    // Every command that rewrites several files of the levels file.
    std::vector<Command> MultiFileCommands()
    {
        return {
            {"Rename Piece Set",
             [] {
                 ChooseSet(kTestSet);
                 TypeName("Moss Set");
             },
             [] { RenamePieceSetDialog(); }},
            {"Delete Piece Set",
             [] {
                 ChooseSet(kTestSet);
                 NQPResponse all;
                 all.kind = kNQPRespondToggle;
                 all.text = "Remove from all";
                 NQP_ResponderQueue(all);
                 NQP_ResponderQueue(Ok()); // the first level's warning, for every level
                 NQP_ResponderQueue(Ok()); // the deletion
             },
             [] { DeletePieceSetDialog(); }},
            {"\"X\" Pieces", [this] { OpenOn(0); },
             [] { levelEDIT->XPieces(SInt8(levelEDIT->curPset), 0, 2, 2, 1); }},
            {"Resize Piece Set",
             [this] {
                 OpenOn(0);
                 DragThumb(10, 4, 8, 3);
                 NQP_ResponderQueue(Ok());
                 NQP_ResponderQueue(Ok()); // the shrink question
             },
             [] { HandleMenu(kPieceSetsMenuID, kResizeItem); }},
            {"Paste Pieces",
             [this] {
                 OpenPalette(0);
                 Select(0, 0, 2, 1);
                 HandleMenu(kEditMenu, ItemOf(MenuCommand::kCopy));
                 Select(5, 2, 2, 1);
             },
             [] { HandleMenu(kEditMenu, ItemOf(MenuCommand::kPaste)); }},
            {"Set Layer",
             [this] {
                 OpenPalette(0);
                 Select(0, 0, 3, 2);
             },
             [] { Menu_SetPieceLayer(3, 0); }},
            {"Rename Sky Map",
             [] {
                 ChooseMap("Garden Sky");
                 TypeName("Meadow Sky");
             },
             [] { RenameSkyMapDialog(); }},
            {"Delete Sky Map",
             [] {
                 ChooseMap("Garden Sky");
                 NQP_ResponderQueue(Ok());
             },
             [] { DeleteSkyMapDialog(); }},
            // The start level's file and the options.
            {"Rename Level",
             [this] {
                 OpenOn(0);
                 TypeName("Txn Renamed");
             },
             [] { Menu_RenameLevel(); }},
            {"Delete Level",
             [this] {
                 OpenOn(0);
                 NQP_ResponderQueue(Ok());
             },
             [] { Menu_DeleteLevel(); }},
        };
    }

    // Every level of the levels file read with its sets, as a window reads
    // it: each reads, names only sets that are there and places only pieces
    // its sets hold; the start level is one of them; nothing hidden is left.
    void ExpectEveryLevelWhole(int levels)
    {
        Array<std::string> files;
        ASSERT_GE(CountFilesInDirectory(levelsFILE, "plist", &files, 1), levels);
        for (UInt32 i = 0; i < files.Size(); ++i) {
            SCOPED_TRACE(files[i]);
            Level level;
            level.loadGraphics = 0;
            level.loadSkyMap = 0;
            level.SetCryptKey(filePREFS.cryptKey);
            ASSERT_EQ(level.SetupFolders(mainLevelsFILE, levelsFILE), 0);
            level.SetFileName(files[i].c_str());
            FILE* file = OpenFileInDirectory(files[i].c_str(), levelsFILE, "rb");
            ASSERT_NE(file, nullptr);
            EXPECT_EQ(level.Load(file, true, true), 0) << "it reads";
            CloseFile(&file);
            for (SInt16 s = 0; s < level.numPieceSets; ++s)
                EXPECT_NE(level.pset[UInt32(s)], nullptr)
                    << "the set it names is there: " << Str(level.psetName[UInt32(s)]);
            EXPECT_EQ(level.CheckPieceRanges(0), 0) << "every piece it places is in one of its sets";
            level.Dispose();
        }
        if (filePREFS.startLevel[0]) {
            EXPECT_TRUE(fs::exists(levelsFILE + "/" + std::string(Str(filePREFS.startLevel)) + ".plist"))
                << "the start level is there: " << Str(filePREFS.startLevel);
        }
        for (const auto& [name, kind] : Files())
            EXPECT_NE(fs::path(name).filename().string()[0], '.') << name << " is left from the kill";
    }

    // The levels checker, as the game would read the levels file at `folder`:
    // nothing fails.
    static void ExpectLevelsCheckPasses(const std::string& folder)
    {
        std::vector<CheckedFile> checked;
        const std::string optionsKey(reinterpret_cast<const char*>(optionsCryptKEY + 1), optionsCryptKEY[0]);
        EXPECT_EQ(CheckLevelsFile(folder, std::string(Str(filePREFS.cryptKey)), optionsKey, &checked,
                                  mainLevelsFILE),
                  0)
            << [&] {
                   std::string failed;
                   for (const CheckedFile& f : checked)
                       if (f.failed) failed += f.name + ": " + f.text + "\n";
                   return failed;
               }();
    }

    std::string pristine;
    // The name of the levels file in `copy`.
    std::string stem = "Psets Copy";
};

} // namespace txntest
