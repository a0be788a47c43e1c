// Random multi-file commands over a small levels file, each killed for real
// (a child process SIGKILLed) at a random file operation, or left to finish:
// after every repair each file is byte for byte as before the command or as
// after it (the same command run whole in another child), each level reads,
// names only sets that exist and places only pieces its sets hold. A fixed
// list of seeds; TARN_TXN_FUZZ_ROUNDS sets how many commands each seed gives
// (a longer run by hand).
#include "MenuTable.h"
#include "editor/transactions/TransactionsKit.h"

#include <cstdlib>
#include <random>

namespace {
using namespace txntest;

constexpr int kLevels = 12;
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
};

TEST_F(Fuzz, RandomCommandsKilledAnywhereLeaveEveryFileAsBeforeOrAsAfter)
{
    MakeUsers(kLevels);
    const std::string saved = copy + ".round";
    const char* asked = std::getenv("TARN_TXN_FUZZ_ROUNDS");
    const int rounds = asked ? std::max(1, std::atoi(asked)) : 6;
    for (const unsigned seed : {1u, 2u, 3u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        auto below = [&](int n) { return int(random() % unsigned(n)); };
        Reset();
        Shape shape;
        for (int round = 0; round < rounds; ++round) {
            SCOPED_TRACE("round " + std::to_string(round) + " on " + shape.set + " " +
                         std::to_string(shape.columns) + "x" + std::to_string(shape.rows));
            const int kind = below(6);
            const std::string newSet = "Set " + std::to_string(seed) + "-" + std::to_string(round);
            const std::string newSky = "Sky " + std::to_string(seed) + "-" + std::to_string(round);
            const int level = below(kLevels);
            // Drawn once: the command is given twice, whole and killed.
            const int w = 1 + below(2), column = below(shape.columns - 1), row = below(shape.rows);
            const int column2 = below(shape.columns - 1), row2 = below(shape.rows);
            const int columns = 4 + below(9), rows = 2 + below(5);
            const SInt8 layer = SInt8(below(8));
            std::function<void()> prepare, run;
            std::string what;
            switch (kind) {
            case 0:
                what = "Rename Piece Set";
                prepare = [&] {
                    ChooseSet(shape.set);
                    TypeName(newSet);
                };
                run = [] { RenamePieceSetDialog(); };
                break;
            case 1:
                what = "\"X\" Pieces";
                prepare = [&] { OpenOn(level, shape.set); };
                run = [first = UInt16(row * shape.columns + column), w] {
                    levelEDIT->XPieces(SInt8(levelEDIT->curPset), first, UInt8(w), 1, 1);
                };
                break;
            case 2:
                what = "Resize Piece Set to " + std::to_string(columns) + "x" + std::to_string(rows);
                prepare = [&] {
                    OpenOn(level, shape.set);
                    DragThumb(shape.columns, shape.rows, columns, rows);
                    NQP_ResponderQueue(Ok());
                    if (columns < shape.columns || rows < shape.rows) NQP_ResponderQueue(Ok()); // shrink?
                };
                run = [] { HandleMenu(kPieceSetsMenuID, kResizeItem); };
                break;
            case 3:
                what = "Set Layer";
                prepare = [&] {
                    OpenPalette(level, shape.set);
                    Select(column, row, 2, 1);
                };
                run = [layer] { Menu_SetPieceLayer(layer, 0); };
                break;
            case 4:
                what = "Paste Pieces";
                prepare = [&] {
                    OpenPalette(level, shape.set);
                    Select(column, row, 2, 1);
                    HandleMenu(kEditMenu, ItemOf(MenuCommand::kCopy));
                    Select(column2, row2, 2, 1);
                };
                run = [] { HandleMenu(kEditMenu, ItemOf(MenuCommand::kPaste)); };
                break;
            default:
                what = "Rename Sky Map";
                prepare = [&] {
                    ChooseMap(shape.sky);
                    TypeName(newSky);
                };
                run = [] { RenameSkyMapDialog(); };
                break;
            }
            const int at = 1 + below(3 * kLevels + 20);
            SCOPED_TRACE(what + ", killed at file operation " + std::to_string(at));

            // The files before, and after the command run whole.
            std::error_code ignored;
            fs::remove_all(saved, ignored);
            fs::copy(copy, saved, fs::copy_options::recursive);
            const auto before = Files();
            prepare();
            killkit::KilledRun(run, killkit::KillAt::kOperation, 1 << 30);
            const auto after = Files();
            // The levels file as it was, open again from the copy taken before the command.
            OpenCopyOf(saved);
            if (HasFatalFailure()) return;

            prepare();
            killkit::Watched() = copy;
            const bool killed = killkit::KilledRun(run, killkit::KillAt::kFileOperation, at);
            killkit::Watched().clear();
            Reopen();
            const auto now = Files();
            if (killed)
                EXPECT_TRUE(now == before || now == after) << "neither as before the command nor as after it";
            else
                EXPECT_EQ(now, after);
            Follow(&shape, newSet, newSky);
            ExpectEveryLevelWhole(kLevels - 1);
            if (HasFatalFailure()) return;
        }
    }
    std::error_code ignored;
    fs::remove_all(saved, ignored);
}

} // namespace
