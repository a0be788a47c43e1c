// Random multi-file commands over a levels file of 30 levels, each stopped as
// a kill stops it at a random operation or save (or left to finish): after
// every repair each level reads, names only sets that exist and places only
// pieces its sets hold. A fixed list of seeds; TARN_TXN_FUZZ_ROUNDS sets how
// many commands each seed gives (a longer run by hand).
#include "editor/transactions/TransactionsKit.h"

#include <cstdlib>
#include <random>

namespace {
using namespace txntest;

constexpr int kLevels = 30;
// The commands drawn from. Resize Piece Set (2), Set Layer (3) and Paste
// Pieces (4) are left to the kill at every point of ACommandKilledAnywhere...:
// after an exception stands for a kill inside them, what stays in this
// program's memory (the level window's shared sets) cannot be closed safely,
// and rounds go on in the same program.
constexpr int kKinds[] = {0, 1, 5};

// What the levels file holds now, as the commands left it.
struct Shape
{
    std::string set = kTestSet;
    int columns = 10, rows = 4;
    std::string sky = "Garden Sky";
};

class Fuzz : public Transactions
{
  protected:
    // The set's and the sky map's present names and the set's size, from disk.
    void Follow(Shape* shape, const std::string& newSet, const std::string& newSky)
    {
        const std::string sets = levelsFILE + "/Piece Sets/", skies = levelsFILE + "/Sky Maps/";
        if (fs::exists(sets + newSet + ".plist")) shape->set = newSet;
        if (fs::exists(skies + newSky + ".plist")) shape->sky = newSky;
        ASSERT_TRUE(fs::exists(sets + shape->set + ".plist")) << "the set is under one of its names";
        ASSERT_TRUE(fs::exists(skies + shape->sky + ".plist")) << "the sky map is under one of its names";
        Level scratch;
        scratch.loadGraphics = 0;
        scratch.SetupFolders(mainLevelsFILE, levelsFILE);
        auto* set = new PieceSet;
        CopyString(filePREFS.cryptKey, set->cryptKey);
        ASSERT_EQ(set->Load(PStr(shape->set.c_str()), nullptr, &scratch, 1), 0) << shape->set;
        shape->columns = set->PiecesH();
        shape->rows = set->PiecesV();
        set->Dispose(&scratch);
        set->Release();
    }

    // Every level of the levels file read with its sets, as a window reads it.
    void ExpectEveryLevelWhole()
    {
        Array<std::string> files;
        ASSERT_GE(CountFilesInDirectory(levelsFILE, "plist", &files, 1), kLevels);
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
        for (const auto& [name, kind] : Files())
            EXPECT_NE(fs::path(name).filename().string()[0], '.') << name << " is left from the kill";
    }
};

TEST_F(Fuzz, RandomCommandsKilledAnywhereLeaveEveryLevelWhole)
{
    MakeUsers(kLevels);
    const char* asked = std::getenv("TARN_TXN_FUZZ_ROUNDS");
    const int rounds = asked ? std::max(1, std::atoi(asked)) : 10;
    for (const unsigned seed : {1u, 2u, 3u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        auto below = [&](int n) { return int(random() % unsigned(n)); };
        Reset();
        Shape shape;
        for (int round = 0; round < rounds; ++round) {
            SCOPED_TRACE("round " + std::to_string(round) + " on " + shape.set + " " +
                         std::to_string(shape.columns) + "x" + std::to_string(shape.rows));
            const int kind = kKinds[below(int(std::size(kKinds)))];
            SCOPED_TRACE("command " + std::to_string(kind));
            const std::string newSet = "Set " + std::to_string(seed) + "-" + std::to_string(round);
            const std::string newSky = "Sky " + std::to_string(seed) + "-" + std::to_string(round);
            const int level = below(kLevels);
            std::function<void()> run;
            std::string what;
            switch (kind) {
            case 0:
                what = "Rename Piece Set";
                ChooseSet(shape.set);
                TypeName(newSet);
                run = [] { RenamePieceSetDialog(); };
                break;
            case 1: {
                what = "\"X\" Pieces";
                OpenOn(level, shape.set);
                const int w = 1 + below(2), column = below(shape.columns - w + 1), row = below(shape.rows);
                run = [first = UInt16(row * shape.columns + column), w] {
                    levelEDIT->XPieces(SInt8(levelEDIT->curPset), first, UInt8(w), 1, 1);
                };
                break;
            }
            case 2: {
                what = "Resize Piece Set";
                OpenOn(level, shape.set);
                const int columns = 4 + below(9), rows = 2 + below(5);
                SCOPED_TRACE("to " + std::to_string(columns) + "x" + std::to_string(rows));
                DragThumb(shape.columns, shape.rows, columns, rows);
                NQP_ResponderQueue(Ok());
                if (columns < shape.columns || rows < shape.rows) NQP_ResponderQueue(Ok()); // shrink?
                run = [] { HandleMenu(kPieceSetsMenuID, kResizeItem); };
                break;
            }
            case 3:
                what = "Set Layer";
                OpenPalette(level, shape.set);
                Select(below(shape.columns - 1), below(shape.rows), 2, 1);
                run = [layer = SInt8(below(8))] { Menu_SetPieceLayer(layer, 0); };
                break;
            case 4:
                what = "Paste Pieces";
                OpenPalette(level, shape.set);
                Select(below(shape.columns - 1), below(shape.rows), 2, 1);
                HandleMenu(kEditMenu, 4);
                Select(below(shape.columns - 1), below(shape.rows), 2, 1);
                run = [] { HandleMenu(kEditMenu, 5); };
                break;
            default:
                what = "Rename Sky Map";
                ChooseMap(shape.sky);
                TypeName(newSky);
                run = [] { RenameSkyMapDialog(); };
                break;
            }
            const auto where = below(2) ? killkit::KillAt::kOperation : killkit::KillAt::kSave;
            const int at = 1 + below(kLevels + 12);
            SCOPED_TRACE(what + (where == killkit::KillAt::kSave ? ", save " : ", operation ") +
                         std::to_string(at));
            killkit::StoppedRun(run, where, at);
            Reopen();
            Follow(&shape, newSet, newSky);
            ExpectEveryLevelWhole();
            if (HasFatalFailure()) return;
        }
    }
}

} // namespace
