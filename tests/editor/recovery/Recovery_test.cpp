// Recovery copies of changed levels, through the real program: editors
// killed with SIGKILL and started again on the same home.
#include <signal.h>

#include <chrono>
#include <regex>
#include <sstream>
#include <thread>

#include "LevelHistory.h"
#include "NQ_DataUtils.h"
#include "RecoveryJournal.h"
#include "editor/recovery/RecoveryKit.h"

namespace editortest {
namespace {

const std::string kStrokes = "open;level Garden Path;strokes 3;layers stroked;copied;signal ready;idle";

bool Says(const std::string& dialogs, const std::string& text)
{
    return dialogs.find(text) != std::string::npos;
}

int Count(const std::string& dialogs, const std::string& text)
{
    int n = 0;
    for (size_t at = dialogs.find(text); at != std::string::npos; at = dialogs.find(text, at + 1))
        ++n;
    return n;
}

// ---- the copy's file ------------------------------------------------------------------------------

RecoveryCopy SampleCopy()
{
    RecoveryCopy copy;
    copy.levelsFile = "/home/d/Levels/Sample Adventure.tnhlevels";
    copy.level = "Garden \xA5 Path"; // Mac Roman, as names are kept
    copy.when = 1765800000;
    copy.seenKnown = true;
    copy.seen.device = 2049;
    copy.seen.inode = 77;
    copy.seen.size = 1234;
    copy.seen.modified = {1765790000, 5};
    copy.seen.hashed = true;
    copy.seen.hash = 0xFEDCBA9876543210ULL;
    copy.sealed = true;
    copy.salt = std::string("\x01\0salt\nof\xFFsixteen", 16);
    copy.data = std::string("<plist>\n\0\n end 12\n", 19); // any bytes at all
    return copy;
}

// A copy as an older editor wrote it: no salt, its length in its data's line
// and in its check's seed.
std::string OlderCopyBytes(const RecoveryCopy& copy, const std::string& when = "")
{
    std::string bytes = "Tarn Level Editor recovery copy 1\n";
    auto field = [&bytes](const char* tag, const std::string& value) {
        bytes += std::string(tag) + " " + std::to_string(value.size()) + "\n" + value + "\n";
    };
    field("levels", copy.levelsFile);
    field("level", copy.level);
    field("when", when.empty() ? std::to_string(copy.when) : when);
    field("seen", "");
    field("sealed", copy.sealed ? "1" : "0");
    field("data", copy.data);
    char end[32];
    std::snprintf(end, sizeof end, "end %016llx\n",
                  static_cast<unsigned long long>(
                      HashBytes(1469598103934665603ULL ^ bytes.size(), bytes.data(), bytes.size())));
    return bytes + end;
}

TEST(RecoveryCopyFile, ReadsBackWhatWasWritten)
{
    const RecoveryCopy copy = SampleCopy();
    RecoveryCopy read;
    ASSERT_TRUE(ReadRecoveryCopy(RecoveryCopyBytes(copy), &read));
    EXPECT_EQ(read.levelsFile, copy.levelsFile);
    EXPECT_EQ(read.level, copy.level);
    EXPECT_EQ(read.when, copy.when);
    EXPECT_TRUE(read.seenKnown);
    EXPECT_TRUE(SameFileSeen(read.seen, copy.seen));
    EXPECT_EQ(read.seen.inode, copy.seen.inode);
    EXPECT_TRUE(read.sealed);
    EXPECT_EQ(read.salt, copy.salt);
    EXPECT_EQ(read.data, copy.data);

    // An older editor's copy still reads, its data under no salt of its own.
    ASSERT_TRUE(ReadRecoveryCopy(OlderCopyBytes(copy), &read));
    EXPECT_EQ(read.level, copy.level);
    EXPECT_EQ(read.when, copy.when);
    EXPECT_TRUE(read.sealed);
    EXPECT_EQ(read.salt, "");
    EXPECT_EQ(read.data, copy.data);
}

// A copy cut short anywhere, one byte changed, or another file is no copy.
TEST(RecoveryCopyFile, RefusesWhatIsNotOneWholeCopy)
{
    const std::string whole = RecoveryCopyBytes(SampleCopy());
    std::string older = OlderCopyBytes(SampleCopy());
    older[older.size() / 2] ^= 0x20;
    std::vector<std::pair<std::string, std::string>> cases = {
        {"an older editor's copy with a byte changed", older},
        {"empty", ""},
        {"a level file", "<?xml version=\"1.0\"?>\n<plist><dict/></plist>\n"},
        {"the first line only", whole.substr(0, whole.find('\n') + 1)},
        {"without its last byte", whole.substr(0, whole.size() - 1)},
        {"with a byte more", whole + "x"},
        {"a time past any clock's", OlderCopyBytes(SampleCopy(), "99999999999999999999")},
    };
    for (size_t cut : {whole.size() / 4, whole.size() / 2, whole.size() - 22})
        cases.push_back({"cut at " + std::to_string(cut), whole.substr(0, cut)});
    for (size_t at : {size_t(40), whole.size() / 2, whole.size() - 3}) {
        std::string changed = whole;
        changed[at] = char(changed[at] ^ 0x20);
        cases.push_back({"byte " + std::to_string(at) + " changed", changed});
    }
    for (const auto& [what, bytes] : cases) {
        RecoveryCopy read;
        EXPECT_FALSE(ReadRecoveryCopy(bytes, &read)) << what;
    }
}

// ---- the steps after a whole copy ------------------------------------------------------------------

// A level of two layers of four cells, each cell's piece its own number.
struct SmallLevel
{
    Level level;
    SmallLevel()
    {
        level.numLayers = 2;
        level.numPieces = 4;
        level.piece.ManualInit(2);
        for (UInt32 l = 0; l < 2; ++l) {
            level.piece[l].ManualInit(4);
            for (UInt32 c = 0; c < 4; ++c)
                level.piece[l][c] = UInt16(100 * l + c + 1);
        }
    }
};

// A journal of three records after the whole copy checked `seed`: its bytes,
// and the length at the end of each record.
std::string ThreeRecords(UInt64 seed, const unsigned char* key, const std::string& salt,
                         std::vector<size_t>* ends)
{
    SmallLevel small;
    std::string journal;
    UInt64 check = seed;
    const std::vector<std::vector<UInt32>> records = {
        {PackedCell(0, 1)}, {PackedCell(1, 3), PackedCell(0, 2)}, {}};
    time_t when = 1765800000;
    for (const auto& cells : records) {
        journal += StepsRecord(&small.level, cells, when++, key, salt, off_t(journal.size()), check, &check);
        ends->push_back(journal.size());
    }
    return journal;
}

// The records read are the complete ones that follow their whole copy: a
// journal cut anywhere in a record reads to the record before, as a kill's
// mark; one byte changed stops it there and is told as damage; another
// copy's journal reads as none, and is no damage.
TEST(RecoveryCopySteps, OnlyCompleteRecordsOfTheirOwnCopyAreRead)
{
    std::vector<size_t> ends;
    const std::string journal = ThreeRecords(0x1234, nullptr, "", &ends);
    const size_t header = ends.front() - StepsRecordBytes(1);
    StepsRead read;
    EXPECT_EQ(StepsFollowing(journal, 0x1234, &read), journal.substr(header));
    EXPECT_EQ(read.when, 1765800002);
    EXPECT_EQ(read.count, 3u);
    EXPECT_FALSE(read.damaged);
    for (size_t cut = header; cut < journal.size(); ++cut) {
        size_t whole = header;
        for (size_t end : ends)
            if (end <= cut) whole = end;
        StepsRead cutRead;
        EXPECT_EQ(StepsFollowing(journal.substr(0, cut), 0x1234, &cutRead),
                  journal.substr(header, whole - header))
            << "cut at " << cut;
        EXPECT_FALSE(cutRead.damaged) << "cut at " << cut;
    }
    for (size_t at : {ends[0] + 2, ends[0] + 10, ends[1] - 3}) {
        std::string changed = journal;
        changed[at] ^= 0x01;
        StepsRead changedRead;
        EXPECT_EQ(StepsFollowing(changed, 0x1234, &changedRead), journal.substr(header, ends[0] - header))
            << at;
        EXPECT_TRUE(changedRead.damaged) << "byte " << at << " changed";
        EXPECT_EQ(changedRead.count, 1u);
        EXPECT_EQ(changedRead.readBytes, ends[0]);
        EXPECT_EQ(changedRead.when, 1765800000);
    }
    StepsRead other;
    EXPECT_EQ(StepsFollowing(journal, 0x1235, &other), "") << "the journal of another copy";
    EXPECT_FALSE(other.damaged) << "the journal of another copy";
    StepsRead none;
    EXPECT_EQ(StepsFollowing("not a journal", 0x1234, &none), "");
    EXPECT_FALSE(none.damaged);
    // An older editor's journal names no copy: its records still read.
    const std::string older = "Tarn Level Editor recovery steps 1\n" + journal.substr(header);
    StepsRead olderRead;
    EXPECT_EQ(StepsFollowing(older, 0x1234, &olderRead), journal.substr(header));
    EXPECT_EQ(olderRead.count, 3u);
}

// Records give back their cells in order; put in a level they set what the
// level held, and under a key they read only with it and their copy's salt.
// No two records of a journal share a stream: their payloads XORed together
// are no XOR of two plain texts (whose first bytes, the records' tag, cancel).
TEST(RecoveryCopySteps, RecordsSetTheirCellsAndReadOnlyUnderTheirKey)
{
    // A mask of the tests' own: this program starts no editor, which reads the settings'.
    ASSERT_EQ(SetKeyMask(reinterpret_cast<const unsigned char*>("\x1f"
                                                                "abcdefghijklmnopqrstuvwxyz01234")),
              0);
    const unsigned char key[] = "\x08Lantern9";
    const std::string salt = "0123456789abcdef";
    struct Case
    {
        const char* name;
        const unsigned char* key;
        std::string salt;
    };
    for (const Case& c : {Case{"plain", nullptr, ""}, Case{"enciphered", key, salt},
                          Case{"enciphered by an older editor", key, ""}}) {
        SCOPED_TRACE(c.name);
        std::vector<size_t> ends;
        const std::string journal = ThreeRecords(7, c.key, c.salt, &ends);
        StepsRead read;
        const std::string records = StepsFollowing(journal, 7, &read);
        std::vector<StepsCell> cells;
        ASSERT_TRUE(StepsCells(records, c.key, c.salt, &cells));
        ASSERT_EQ(cells.size(), 3u);
        EXPECT_EQ(cells[0].packed, PackedCell(0, 1));
        EXPECT_EQ(cells[0].piece, 2);
        EXPECT_EQ(cells[2].packed, PackedCell(0, 2));
        EXPECT_EQ(cells[2].piece, 3);
        SmallLevel other;
        for (UInt32 l = 0; l < 2; ++l)
            for (UInt32 c = 0; c < 4; ++c)
                other.level.piece[l][c] = 0;
        PutStepsCells(&other.level, cells);
        EXPECT_EQ(other.level.piece[1][3], 104);
        EXPECT_EQ(other.level.piece[0][0], 0) << "a cell no record names";
        const unsigned char wrong[] = "\x08Lantern8";
        EXPECT_FALSE(StepsCells(records, c.key ? wrong : key, c.salt, &cells)) << "read under another key";
        if (!c.key) continue;
        EXPECT_EQ(records.find(std::string("Tarn level steps")), std::string::npos);
        if (!c.salt.empty()) {
            EXPECT_FALSE(StepsCells(records, c.key, "0123456789abcdeF", &cells)) << "read with another salt";
        }
        // The payloads, each 24 bytes after its record's start.
        std::vector<std::string> payloads;
        for (size_t i = 0; i < ends.size(); ++i) {
            const size_t start = (i == 0 ? ends[0] - StepsRecordBytes(1) : ends[i - 1]) + 24;
            payloads.push_back(journal.substr(start, 16));
        }
        bool shared = false;
        for (size_t i = 0; i < payloads.size(); ++i)
            for (size_t j = i + 1; j < payloads.size(); ++j)
                shared = shared || payloads[i] == payloads[j];
        EXPECT_EQ(shared, c.salt.empty()) << "records sharing a stream begin alike (their tag)";
    }
}

// Cells that run on in one piece (a layer cleared or filled) are kept as
// runs, smaller than the cells one by one, and set back whole; a run longer
// than its layer stops at the layer's end.
TEST(RecoveryCopySteps, CellsThatRunOnInOnePieceAreKeptAsRuns)
{
    ASSERT_EQ(SetKeyMask(reinterpret_cast<const unsigned char*>("\x1f"
                                                                "abcdefghijklmnopqrstuvwxyz01234")),
              0);
    const unsigned char key[] = "\x08Lantern9";
    // Layer 0 holds 1, 1, 1, 2; layer 1 holds 7 throughout.
    SmallLevel small;
    const UInt16 pieces[2][4] = {{1, 1, 1, 2}, {7, 7, 7, 7}};
    std::vector<UInt32> cells;
    for (UInt32 l = 0; l < 2; ++l)
        for (UInt32 c = 0; c < 4; ++c) {
            small.level.piece[l][c] = pieces[l][c];
            cells.push_back(PackedCell(SInt8(l), SInt32(c)));
        }
    UInt64 check = 0;
    const std::string journal = StepsRecord(&small.level, cells, 1765800000, key, "salt", 0, 9, &check);
    StepsRead read;
    const std::string records = StepsFollowing(journal, 9, &read);
    ASSERT_EQ(read.count, 1u);
    EXPECT_LT(records.size(), StepsRecordBytes(cells.size())) << "no smaller than the cells one by one";
    std::vector<StepsCell> runs;
    ASSERT_TRUE(StepsCells(records, key, "salt", &runs));
    EXPECT_EQ(runs.size(), 3u);
    SmallLevel other;
    for (UInt32 l = 0; l < 2; ++l)
        for (UInt32 c = 0; c < 4; ++c)
            other.level.piece[l][c] = 0;
    PutStepsCells(&other.level, runs);
    for (UInt32 l = 0; l < 2; ++l)
        for (UInt32 c = 0; c < 4; ++c)
            EXPECT_EQ(other.level.piece[l][c], pieces[l][c]) << "layer " << l << ", cell " << c;
    PutStepsCells(&other.level, {StepsCell{PackedCell(0, 2), 9, 1000000}});
    EXPECT_EQ(other.level.piece[0][1], 1);
    EXPECT_EQ(other.level.piece[0][3], 9);
    EXPECT_EQ(other.level.piece[1][0], 7) << "a run went on past its layer";
    // A record naming a layer past the 127th (its byte read as a negative
    // layer) changes nothing.
    PutStepsCells(&other.level, {StepsCell{0xFF000000u | 1u, 5, 1}, StepsCell{0x80000000u, 5, 2}});
    for (UInt32 l = 0; l < 2; ++l)
        for (UInt32 c = 0; c < 4; ++c)
            EXPECT_NE(other.level.piece[l][c], 5) << "layer " << l << ", cell " << c;
}

// ---- through the program --------------------------------------------------------------------------

// A copy whose building is held up on its thread: the strokes after it are
// taken at once, not after it, and the next copy holds them.
TEST_F(Recovery, StrokesGoOnWhileACopyIsBuilt)
{
    Editor first;
    first.Start("", "hold;open;level Garden Path;strokes 1;held;strokes 3;during;layers stroked;release;"
                    "copied;signal ready;idle");
    ASSERT_TRUE(first.WaitFor("ready")) << first.Dialogs();
    EXPECT_EQ(first.Results(), "started\nstrokes while the copy was built: yes\n");
    first.Kill();
    const std::string stroked = first.Layers("stroked");
    ASSERT_FALSE(stroked.empty());

    Editor next;
    next.Start("restore", "layers restored;quit");
    EXPECT_EQ(next.Finish(), 0) << next.Dialogs();
    EXPECT_EQ(next.Layers("restored"), stroked) << "the copy after the held one holds every stroke";
}

// A copy holds the level as it was when the copy was taken, whatever the
// strokes made while its thread built it: killed as its file lands (before
// the journal it replaces goes), the next start restores that level.
TEST_F(Recovery, ACopyHoldsTheLevelAsItWasWhenTaken)
{
    Editor first;
    first.Start("", "hold;open;level Garden Path;strokes 1;held;layers taken;strokes 3;layers after;killat u;"
                    "release;pass 30000;signal survived;idle");
    EXPECT_FALSE(first.WaitFor("survived")) << "the held copy's last file operation never came";
    first.Kill();
    const std::string taken = first.Layers("taken");
    ASSERT_FALSE(taken.empty()) << first.Dialogs();
    ASSERT_NE(first.Layers("after"), taken) << "the strokes during the copy changed nothing";

    Editor next;
    next.Start("restore", "layers restored;quit");
    EXPECT_EQ(next.Finish(), 0) << next.Dialogs();
    EXPECT_TRUE(next.Layers("restored") == taken) << "the copy does not hold the level as it was taken";
    EXPECT_TRUE(next.Layers("restored") != first.Layers("after")) << "the copy holds strokes made after it";
}

// A layer cleared after a copy is a record after it, not the level whole
// again: the copy's file stays the one it was; the next start restores the
// layer cleared, and the strokes after.
TEST_F(Recovery, ALayerClearedAfterACopyIsARecordOfIt)
{
    Editor first;
    first.Start(
        "", "open;level Garden Path;strokes 3;copied;inode;layers before;clear;copied;inode;layers cleared;"
            "strokes 2;copied;inode;layers stroked;signal ready;idle");
    ASSERT_TRUE(first.WaitFor("ready")) << first.Dialogs();
    first.Kill();
    std::stringstream lines(first.Results());
    std::vector<std::string> copies;
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("copy ", 0) == 0) copies.push_back(line);
    ASSERT_EQ(copies.size(), 3u) << first.Results();
    ASSERT_NE(first.Layers("cleared"), first.Layers("before")) << "the clear cleared nothing";
    EXPECT_EQ(copies[1], copies[0]) << "the clear was copied whole";
    EXPECT_EQ(copies[2], copies[0]);

    Editor next;
    next.Start("restore", "layers restored;quit");
    EXPECT_EQ(next.Finish(), 0) << next.Dialogs();
    EXPECT_TRUE(next.Layers("restored") == first.Layers("stroked"));
}

// Strokes, three seconds, a kill: the next start names the level, Restore
// shows it changed with the strokes, and its save writes just those layers.
TEST_F(Recovery, RestoreBringsBackTheStrokesOfAKilledEditor)
{
    std::string stroked;
    ASSERT_TRUE(KilledWhenReady(kStrokes, &stroked));
    EXPECT_EQ(CopiesIn(RecoveryEnvironment::Copies()), 1);

    Editor next;
    next.Start("restore", "changed;layers restored;save;changed;copies;close;level Garden Path;layers "
                          "saved;quit");
    EXPECT_EQ(next.Finish(), 0) << next.Dialogs();
    const std::string dialogs = next.Dialogs();
    EXPECT_TRUE(Says(dialogs, "\"Garden Path\" in \"Sample Adventure\"")) << dialogs;
    // The copy's day and time stay on one line (a no-break space between them).
    EXPECT_TRUE(std::regex_search(
        dialogs, std::regex("copied [0-9]{4}-[0-9]{2}-[0-9]{2}\xC2\xA0[0-9]{2}:[0-9]{2}:[0-9]{2}")))
        << dialogs;
    // One copy is spoken of as one.
    EXPECT_TRUE(
        Says(dialogs, "Restore opens it with its changes, for you to save. Discard deletes the copy."))
        << dialogs;
    EXPECT_EQ(next.Results(), "started\nchanged 1\nchanged 0\ncopies 0\ndone\n");
    EXPECT_EQ(next.Layers("restored"), stroked) << "the window shows the strokes";
    EXPECT_EQ(next.Layers("saved"), stroked) << "the save wrote just the strokes' layers";
    EXPECT_EQ(NamesIn(RecoveryEnvironment::Copies()), std::vector<std::string>{});
    // Nothing but the level's own file changed in the levels file.
    const auto now = FilesIn(RecoveryEnvironment::Adventure());
    ASSERT_EQ(now.size(), pristine.size());
    for (size_t i = 0; i < now.size(); ++i) {
        EXPECT_EQ(now[i].first, pristine[i].first);
        if (now[i].first != "Garden Path.plist" && now[i].first != "Options.txt") {
            EXPECT_EQ(now[i].second, pristine[i].second) << now[i].first;
        }
    }
}

// A flick whose move and release came before the editor's next pass: the
// copy holds the four cells the window holds, and Restore brings them back.
TEST_F(Recovery, RestoreBringsBackAQuickFlickAsTheWindowHeldIt)
{
    Editor first;
    first.Start("", "open;level Garden Path;flick;layers stroked;copy-noted;signal ready;idle");
    ASSERT_TRUE(first.WaitFor("ready")) << first.Dialogs();
    first.Kill();
    EXPECT_TRUE(Says(first.Results(), "flick set columns 1 2 3 4\n")) << first.Results();
    const std::string stroked = first.Layers("stroked");
    ASSERT_FALSE(stroked.empty()) << "the editor wrote no stroked layers";

    Editor next;
    next.Start("restore", "layers restored;quit");
    EXPECT_EQ(next.Finish(), 0) << next.Dialogs();
    EXPECT_TRUE(next.Layers("restored") == stroked) << "the restored level is not the flicked window's";
}

// Discard leaves the levels file as it was and no copy; Later keeps the copy,
// offered again at the levels file's open and at the next start, also chosen
// with the keyboard: Tab to Later, then Return, is Later (it was the default
// button, Restore).
TEST_F(Recovery, DiscardRemovesTheCopyAndLaterKeepsIt)
{
    ASSERT_TRUE(KilledWhenReady(kStrokes));

    for (const std::string answer : {"later", "tab-later-return"}) {
        Editor later;
        later.Start(answer, "answer " + answer + ";open;level Garden Path;changed;quit");
        EXPECT_EQ(later.Finish(), 0) << answer << later.Dialogs();
        EXPECT_EQ(Count(later.Dialogs(), "\"Garden Path\" in \"Sample Adventure\""), 2)
            << answer << ": offered at the start and at the open" << later.Dialogs();
        EXPECT_EQ(CopiesIn(RecoveryEnvironment::Copies()), 1) << answer << ": Later keeps the copy";
        EXPECT_EQ(later.Results(), "started\nchanged 0\ndone\n") << answer << ": the level was restored";
        EXPECT_EQ(FilesIn(RecoveryEnvironment::Adventure()), pristine) << answer;
    }

    Editor discard;
    discard.Start("discard", "quit");
    EXPECT_EQ(discard.Finish(), 0) << discard.Dialogs();
    EXPECT_TRUE(Says(discard.Dialogs(), "Garden Path")) << discard.Dialogs();
    EXPECT_EQ(NamesIn(RecoveryEnvironment::Copies()), std::vector<std::string>{});
    EXPECT_EQ(FilesIn(RecoveryEnvironment::Adventure()), pristine);

    Editor after;
    after.Start("", "quit");
    EXPECT_EQ(after.Finish(), 0) << after.Dialogs();
    EXPECT_EQ(after.Dialogs(), "") << "nothing is offered twice";
}

std::string CheckerOfLevels()
{
    return fs::path(SampleGameProgram()).parent_path().string() + "/TarnCheckLevels";
}

// A whole copy and two copies of the steps after it, each synced before it
// counts (nothing renamed into place unsynced, nothing left owed): restored
// and saved, the level's file is byte for byte what the killed editor would
// have saved; with the last record cut short, the copy restores the state of
// the record before.
TEST_F(Recovery, StepsAfterAWholeCopyAreSyncedAndRestoreTheLevelByteForByte)
{
    Editor first;
    first.Start(
        "", "open;level Garden Path;ledger;strokes 3;copy-noted;owed;strokes 3;copy-noted;owed;layers one;"
            "strokes 3;copy-noted;owed;layers two;export two;signal ready;idle");
    ASSERT_TRUE(first.WaitFor("ready")) << first.Dialogs();
    first.Kill();
    EXPECT_EQ(first.Results(), "started\ncopied\nowed: \ncopied\nowed: \ncopied\nowed: \n");
    const std::vector<std::string> copies = CopyNames(RecoveryEnvironment::Copies());
    ASSERT_EQ(copies.size(), 1u);
    const std::string copy = RecoveryEnvironment::Copies() + "/" + copies[0];
    const std::string journal = ReadFile(StepsPathOf(copy));
    ASSERT_FALSE(journal.empty()) << "the copies after the first were steps beside it";
    const auto left = FilesIn(RecoveryEnvironment::Copies());

    Editor next;
    next.Start("restore", "layers restored;save;quit");
    EXPECT_EQ(next.Finish(), 0) << next.Dialogs();
    EXPECT_EQ(next.Layers("restored"), first.Layers("two"));
    const std::string saved = ReadFile(RecoveryEnvironment::Adventure() + "/Garden Path.plist");
    EXPECT_TRUE(saved == ReadFile(first.Folder() + "/two.level")) << "the saved level is not the one copied";
    EXPECT_EQ(editortest::Run({CheckerOfLevels(), RecoveryEnvironment::Adventure()}), 0);

    // The copies as the kill left them, the journal's last record cut short.
    for (const auto& [name, bytes] : left)
        WriteFile(RecoveryEnvironment::Copies() + "/" + name,
                  name == copies[0] + ".steps" ? bytes.substr(0, bytes.size() - 5) : bytes);
    Editor torn;
    torn.Start("restore", "layers restored;quit");
    EXPECT_EQ(torn.Finish(), 0) << torn.Dialogs();
    EXPECT_FALSE(Says(torn.Dialogs(), "damaged")) << torn.Dialogs();
    EXPECT_EQ(torn.Layers("restored"), first.Layers("one"));
}

// Undo after copies, back past them, then a new branch after a copy: the
// copies after each hold what the level holds, cells undone included.
TEST_F(Recovery, CopiesAfterAnUndoHoldTheLevelAsUndone)
{
    std::string undone;
    ASSERT_TRUE(KilledWhenReady("open;level Garden Path;strokes 2;copied;strokes 2;copied;strokes 1;copied;"
                                "undo;undo;copied;layers stroked;signal ready;idle",
                                &undone));
    Editor branch;
    branch.Start("restore", "layers restored;strokes 2;copied;undo;strokes 1;copied;layers stroked;signal "
                            "ready;idle");
    ASSERT_TRUE(branch.WaitFor("ready")) << branch.Dialogs();
    branch.Kill();
    EXPECT_EQ(branch.Layers("restored"), undone);
    const std::string branched = branch.Layers("stroked");
    ASSERT_TRUE(branched != undone) << "the strokes after the undo changed nothing";

    Editor last;
    last.Start("restore", "layers restored;quit");
    EXPECT_EQ(last.Finish(), 0) << last.Dialogs();
    EXPECT_EQ(last.Layers("restored"), branched);
}

// No whole copy is started while the mouse button is down (a press may be a
// stroke's beginning, which waits for no copy of the level); the first copy
// of a stroke that is the level's first change comes after the release.
TEST_F(Recovery, NoCopyStartsWhileTheButtonIsDown)
{
    Editor editor;
    editor.Start("", "open;level Garden Path;drag 2500;copy-noted;quit");
    EXPECT_EQ(editor.Finish(), 0) << editor.Dialogs();
    EXPECT_EQ(editor.Results(), "started\ncopies started with the button down: 0\ncopied\ndone\n");
}

// Waits up to 30 s, while the editor runs, for what `ready` looks at.
template <class Ready>
::testing::AssertionResult Within30s(const Editor& editor, Ready ready, const std::string& what)
{
    for (int i = 0; i < 3000 && !ready(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (ready()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "waited 30 s for " << what << "; its dialogs: " << editor.Dialogs();
}

// Whether a record of steps stands beside a copy.
bool AJournalIsWritten()
{
    for (const std::string& name : NamesIn(RecoveryEnvironment::Copies()))
        if (name.size() > 6 && name.compare(name.size() - 6, 6, ".steps") == 0) return true;
    return false;
}

// A stroke finished just before a press is copied while the button stays
// down, whether the press waits in its first cell, moves on, or drags a
// selection (a press that opens no step): the first stroke's copy is held
// up until the press, then the second stroke is appended with the button
// down. Killed then, the editor leaves both strokes and nothing of the
// press, which stamps another piece over the second stroke's cell.
TEST_F(Recovery, AStepFinishedBeforeAPressIsCopiedWhileTheButtonIsDown)
{
    struct Case
    {
        const char* what;
        const char* how; // the press verb's second word
        const char* changed;
    } cases[] = {{"a press held in its first cell", "", "yes"},
                 {"a press that moves between cells", " moving", "yes"},
                 {"a selection's drag", " selecting", "no"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        Editor first;
        first.Start(
            "", std::string("hold;open;level Garden Path;strokes 1;held;strokes 1;layers stroked;pass 100;"
                            "press let-go") +
                    c.how + ";signal ready;idle");
        ASSERT_TRUE(first.WaitFor("pressing")) << first.Dialogs();
        // Each press is tried whatever the other did.
        const ::testing::AssertionResult copied =
            Within30s(first, AJournalIsWritten, "the second stroke's record, the button held");
        EXPECT_TRUE(copied);
        first.Kill();
        EXPECT_EQ(first.Results(), std::string("started\nthe press changed the level: ") + c.changed + "\n");
        if (!copied) continue;

        Editor next;
        next.Start("restore", "layers restored;quit");
        EXPECT_EQ(next.Finish(), 0) << next.Dialogs();
        EXPECT_TRUE(next.Layers("restored") == first.Layers("stroked"))
            << "both strokes, nothing of the press";
    }
}

// A level's first change (after its opening, or after a save, whose copy
// went with the save) followed at once by a press held down: the copy of
// the change, whole, is written while the button stays down, whether the
// press waits in its first cell or moves on, and whether the change and the
// press each stamp a cell's parameters (a drop delay carried by the brush,
// the press's own stamped over the change's). Killed then, the editor leaves
// the change, its parameters with it, and nothing of the press, which
// stamps another piece over it.
TEST_F(Recovery, AFirstChangeIsCopiedWhileAPressAfterItIsHeld)
{
    struct Case
    {
        const char* what;
        const char* before; // the script's steps before the change
        const char* press;  // the script's steps between the change and the press
        const char* how;    // the press verb's second word
        const char* delay;  // the change's drop delay as the level's file says it; empty: none
    } cases[] = {
        {"the first change after the opening, a press held in its cell", "", "", "", ""},
        {"the first change after a save, a press that moves between cells", "strokes 2;copied;save;copies 0;",
         "", " moving", ""},
        {"a first change with parameters, a press held over it with others", "layer 8;carry 42;", "carry 7;",
         "", "<key>Delay</key>\r\t\t\t<integer>42</integer>"},
        {"a first change with parameters after a save, a press with others that moves",
         "layer 8;strokes 2;copied;save;copies 0;carry 4200;", "carry 17;", " moving",
         "<key>Delay</key>\r\t\t\t<integer>4200</integer>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        Editor first;
        first.Start("", std::string("open;level Garden Path;") + c.before +
                            "strokes 1;layers stroked;export stroked;pass 100;" + c.press + "press let-go" +
                            c.how + ";signal ready;idle");
        ASSERT_TRUE(first.WaitFor("pressing")) << first.Dialogs();
        const ::testing::AssertionResult copied = Within30s(
            first, [] { return CopiesIn(RecoveryEnvironment::Copies()) == 1; },
            "the change's copy, the button held");
        EXPECT_TRUE(copied);
        first.Kill();
        EXPECT_TRUE(Says(first.Results(), "the press changed the level: yes\n")) << first.Results();
        const std::string stroked = ReadFile(first.Folder() + "/stroked.level");
        EXPECT_TRUE(Says(stroked, c.delay)) << "the change stamped no drop delay: " << stroked;
        if (!copied) continue;

        Editor next;
        next.Start("restore", "layers restored;export restored;quit");
        EXPECT_EQ(next.Finish(), 0) << next.Dialogs();
        EXPECT_TRUE(next.Layers("restored") == first.Layers("stroked")) << "the change, nothing of the press";
        EXPECT_TRUE(ReadFile(next.Folder() + "/restored.level") == stroked)
            << "the restored level's file is not the change's, parameters and all: "
            << ReadFile(next.Folder() + "/restored.level");
    }
}

// A change whose alert follows it in the same command (Replace Piece's "Replace
// Piece changed N cells.") is copied while the alert is up: killed then,
// the next start offers the copy, and Restore brings the replace back.
TEST_F(Recovery, AChangeIsCopiedWhileTheAlertAfterItIsUp)
{
    Editor first;
    first.Start("", "open;level Garden Path;layers before;replace replaced;signal ready;idle");
    ASSERT_TRUE(first.WaitFor("alerting")) << first.Dialogs();
    ASSERT_TRUE(Within30s(
        first, [] { return CopiesIn(RecoveryEnvironment::Copies()) == 1; },
        "a copy of the replace, its alert up"));
    first.Kill();
    EXPECT_FALSE(fs::exists(first.Folder() + "/ready")) << "the alert was answered before the kill";
    ASSERT_TRUE(first.Layers("replaced") != first.Layers("before")) << "the replace changed nothing";

    Editor next;
    next.Start("restore", "layers restored;quit");
    EXPECT_EQ(next.Finish(), 0) << next.Dialogs();
    EXPECT_TRUE(Says(next.Dialogs(), "\"Garden Path\" in \"Sample Adventure\"")) << next.Dialogs();
    EXPECT_TRUE(next.Layers("restored") == first.Layers("replaced")) << "the replace is restored";
}

// A quit signal, SIGHUP (a closed terminal, a logout) as SIGTERM, ends the
// editor by its quit, whose question about the unsaved level stays up; the
// latest stroke, made just before the signal, is copied meanwhile, so a
// kill at the question leaves it to be restored.
TEST_F(Recovery, AQuitSignalLeavesACopyOfTheLatestChange)
{
    for (const int quitSignal : {SIGHUP, SIGTERM}) {
        SCOPED_TRACE(quitSignal == SIGHUP ? "SIGHUP" : "SIGTERM");
        SetUp();
        Editor first;
        first.Start("", "open;level Garden Path;strokes 1;copied;held-question;strokes 1;layers stroked;"
                        "signal ready;run");
        ASSERT_TRUE(first.WaitFor("ready")) << first.Dialogs();
        kill(first.Pid(), quitSignal);
        // Each signal is tried whatever the other did.
        const bool asked = first.WaitFor("asking");
        EXPECT_TRUE(asked) << "the quit's question never came: " << first.Dialogs();
        const ::testing::AssertionResult copied =
            asked ? Within30s(first, AJournalIsWritten, "the latest stroke's record, the question up")
                  : ::testing::AssertionFailure();
        if (asked) {
            EXPECT_TRUE(copied);
        }
        first.Kill();
        if (!copied) continue;

        Editor next;
        next.Start("restore", "layers restored;quit");
        EXPECT_EQ(next.Finish(), 0) << next.Dialogs();
        EXPECT_TRUE(next.Layers("restored") == first.Layers("stroked")) << "the latest stroke is restored";
    }
}

// Started under nohup, which leaves the hang-up ignored, the editor outlives
// its terminal: a SIGHUP asks nothing, and the quit a SIGTERM then makes asks
// about the unsaved level as ever.
TEST_F(Recovery, UnderNohupAHangUpLeavesTheEditorRunning)
{
    struct sigaction ignore
    {
    };
    struct sigaction was
    {
    };
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGHUP, &ignore, &was);
    Editor first;
    first.Start("", "open;level Garden Path;strokes 1;held-question;signal ready;run");
    sigaction(SIGHUP, &was, nullptr);
    ASSERT_TRUE(first.WaitFor("ready")) << first.Dialogs();
    kill(first.Pid(), SIGHUP);
    // Nothing comes of an ignored signal: three seconds show that nothing did.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (std::chrono::steady_clock::now() < until && !std::filesystem::exists(first.Folder() + "/asking"))
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(std::filesystem::exists(first.Folder() + "/asking")) << "the hang-up quit the editor";
    kill(first.Pid(), SIGTERM);
    EXPECT_TRUE(first.WaitFor("asking")) << "the quit's question never came: " << first.Dialogs();
    first.Kill();
}

// An editor killed at each file operation of its copies in turn (a whole
// copy, the journal begun, a record appended): the next start restores the
// state of the copy before the one killed or of that one, never a damaged
// copy. Each start restores the copy the kill before left.
TEST_F(Recovery, AKillAtAnyStepOfACopyLeavesTheCopyBeforeOrTheNew)
{
    ASSERT_TRUE(KilledWhenReady(kStrokes));
    std::vector<std::string> expected; // the states the last killed editor's restore may give
    std::vector<std::string> previous;
    std::string killedResults;
    bool survived = false;
    for (int k = 1; !survived && k <= 12; ++k) {
        SCOPED_TRACE("killed at file operation " + std::to_string(k));
        Editor editor;
        // One click between copies: each copy holds one of s1, s2, s3, in turn.
        editor.Start("restore",
                     "layers s0;strokes 1;layers s1;arm " + std::to_string(k) +
                         ";copy-noted;strokes 1;layers s2;copy-noted;strokes 1;layers s3;copy-noted;"
                         "signal survived;idle");
        survived = editor.WaitFor("survived");
        editor.Kill();
        EXPECT_FALSE(Says(editor.Dialogs(), "damaged")) << editor.Dialogs();
        ASSERT_FALSE(editor.Layers("s0").empty()) << "nothing was restored: " << editor.Dialogs();
        if (!expected.empty()) {
            EXPECT_TRUE(editor.Layers("s0") == expected[0] || editor.Layers("s0") == expected[1])
                << "the restored level is neither the copy before the kill nor the one killed: it is "
                << (editor.Layers("s0") == previous[0]   ? "s0"
                    : editor.Layers("s0") == previous[1] ? "s1"
                    : editor.Layers("s0") == previous[2] ? "s2"
                    : editor.Layers("s0") == previous[3] ? "s3"
                                                         : "none")
                << " of the killed editor, whose results were " << killedResults;
        }
        // The copies done before the kill: it came in the next one.
        const std::string results = editor.Results();
        size_t done = 0;
        for (size_t at = results.find("copied"); at != std::string::npos; at = results.find("copied", at + 1))
            ++done;
        ASSERT_LE(done, 3u);
        const std::string s = "s" + std::to_string(done);
        previous = {editor.Layers("s0"), editor.Layers("s1"), editor.Layers("s2"), editor.Layers("s3")};
        killedResults = results;
        expected = {editor.Layers(s),
                    done < 3 ? editor.Layers("s" + std::to_string(done + 1)) : editor.Layers(s)};
    }
    EXPECT_TRUE(survived) << "a copy still had file operations after the twelfth";
    Editor last;
    last.Start("restore", "layers restored;quit");
    EXPECT_EQ(last.Finish(), 0) << last.Dialogs();
    EXPECT_EQ(last.Layers("restored"), expected[0]);
}

// A copy lives as long as the changes it holds: a save, a revert, a close
// without saving and a quit each leave Recovery/ without a copy, and without
// the journal of steps beside it.
TEST_F(Recovery, EveryEndOfTheChangesRemovesTheCopy)
{
    // A whole copy, then a record of steps beside it.
    const std::string copied = "strokes 2;copied;strokes 2;copied;files;";
    Editor editor;
    editor.Start("", "open;level Garden Path;" + copied + "save;copies 0;files;" + copied +
                         "revert;copies 0;files;" + copied + "close dont;copies 0;files;level Garden Path;" +
                         copied + "quit");
    EXPECT_EQ(editor.Finish(), 0) << editor.Dialogs();
    const std::string held = "files .copy .copy.steps\n";
    const std::string gone = "copies 0\nfiles\n";
    EXPECT_EQ(editor.Results(), "started\n" + held + gone + held + gone + held + gone + held + "done\n");
    EXPECT_EQ(NamesIn(RecoveryEnvironment::Copies()), std::vector<std::string>{}) << "after the quit";
    std::vector<std::string> names, before;
    for (const auto& [name, bytes] : FilesIn(RecoveryEnvironment::Adventure()))
        names.push_back(name);
    for (const auto& [name, bytes] : pristine)
        before.push_back(name);
    EXPECT_EQ(names, before) << "no file of the copies in the levels file";
}

// A quit closes each changed window after its question: the copy of one
// given up goes before the next window's question, so that a kill then
// offers nothing the designer chose to throw away.
TEST_F(Recovery, AWindowClosedUnsavedLosesItsCopyAtOnce)
{
    Editor editor;
    editor.Start("", "open;level Garden Path;strokes 2;level Garden Shed;strokes 2;copied;copies;"
                     "shut dont;copies;quit");
    EXPECT_EQ(editor.Finish(), 0) << editor.Dialogs();
    EXPECT_EQ(editor.Results(), "started\ncopies 2\ncopies 1\ndone\n");
    EXPECT_EQ(NamesIn(RecoveryEnvironment::Copies()), std::vector<std::string>{}) << "after the quit";
}

// A level saved on disk since its copy is said so in the offer, and the
// restored level's save asks before it replaces what is on disk now. The
// window's look at its file (every two seconds) says it no more.
TEST_F(Recovery, ALevelSavedSinceTheCopyIsNotReplacedUnasked)
{
    ASSERT_TRUE(KilledWhenReady(kStrokes));
    const std::string levels = RecoveryEnvironment::Adventure();
    const std::string other = ReadFile(levels + "/Garden Shed.plist");
    ASSERT_FALSE(other.empty());
    WriteFile(levels + "/Garden Path.plist", other);

    Editor next;
    next.Start("restore", "changed;pass 2500;save keep;changed;quit");
    EXPECT_EQ(next.Finish(), 0) << next.Dialogs();
    EXPECT_TRUE(Says(next.Dialogs(), "saved on disk since the copy")) << next.Dialogs();
    EXPECT_FALSE(Says(next.Dialogs(), "was changed on disk by another program")) << next.Dialogs();
    EXPECT_TRUE(Says(next.Dialogs(), "was changed on disk since you opened it")) << next.Dialogs();
    EXPECT_EQ(next.Results(), "started\nchanged 1\nchanged 1\ndone\n");
    EXPECT_EQ(ReadFile(levels + "/Garden Path.plist"), other);
}

// A second editor on the home of one that still runs offers nothing, and
// leaves the first one's copy where it is.
TEST_F(Recovery, ASecondEditorLeavesTheCopiesOfOneThatRuns)
{
    Editor first;
    first.Start("", kStrokes);
    ASSERT_TRUE(first.WaitFor("ready")) << first.Dialogs();
    const std::vector<std::string> copies = NamesIn(RecoveryEnvironment::Copies());
    ASSERT_EQ(CopiesIn(RecoveryEnvironment::Copies()), 1) << "the running editor's copy";

    Editor second;
    second.Start("", "quit");
    EXPECT_EQ(second.Finish(), 0) << second.Dialogs();
    EXPECT_EQ(second.Dialogs(), "");
    EXPECT_EQ(NamesIn(RecoveryEnvironment::Copies()), copies);
    first.Kill();
}

// The copy of a level of a levels file with a password holds none of the
// level's text; it still names the level for the offer.
TEST_F(Recovery, AProtectedLevelsCopyHoldsNoPlaintext)
{
    ASSERT_TRUE(
        KilledWhenReady("open;password Lantern9;level Garden Path;strokes 3;copied;signal ready;idle"));
    std::string bytes;
    for (const std::string& name : CopyNames(RecoveryEnvironment::Copies()))
        bytes = ReadFile(RecoveryEnvironment::Copies() + "/" + name);
    ASSERT_FALSE(bytes.empty());
    RecoveryCopy copy;
    ASSERT_TRUE(ReadRecoveryCopy(bytes, &copy));
    EXPECT_TRUE(copy.sealed);
    EXPECT_EQ(copy.level, "Garden Path");
    for (const char* text :
         {"<key>", "plist", "Pieces", "Piece Sets", "Sky Map", "Door Exits", "Basic Stamps"})
        EXPECT_EQ(bytes.find(text), std::string::npos) << text;
}

// The payloads of a journal's records, as they are stored.
std::vector<std::string> RecordPayloads(const std::string& journal)
{
    std::vector<std::string> payloads;
    size_t at = journal.find('\n');
    if (at == std::string::npos) return payloads;
    for (++at; journal.size() - at >= 24;) {
        size_t size = 0;
        for (int i = 3; i >= 0; --i)
            size = size * 256 + static_cast<unsigned char>(journal[at + 4 + size_t(i)]);
        if (journal.compare(at, 4, "step") != 0 || size > journal.size() - at - 24) break;
        payloads.push_back(journal.substr(at + 24, size));
        at += 24 + size;
    }
    return payloads;
}

std::string Xor(const std::string& a, const std::string& b)
{
    std::string x(std::min(a.size(), b.size()), '\0');
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = char(a[i] ^ b[i]);
    return x;
}

// A protected level's copy and the records after it share no key stream with
// each other nor with the level's file: read with a known level's bytes
// (the level as installed, which the copy begins as), none gives its text.
TEST_F(Recovery, AProtectedLevelsCopyAndStepsGiveNothingToAKnownLevel)
{
    ASSERT_TRUE(KilledWhenReady("open;password Lantern9;level Garden Path;strokes 3;copied;strokes 2;copied;"
                                "strokes 2;copied;signal ready;idle"));
    const std::vector<std::string> names = CopyNames(RecoveryEnvironment::Copies());
    ASSERT_EQ(names.size(), 1u);
    const std::string path = RecoveryEnvironment::Copies() + "/" + names[0];
    RecoveryCopy copy;
    ASSERT_TRUE(ReadRecoveryCopy(ReadFile(path), &copy));
    const std::vector<std::string> payloads = RecordPayloads(ReadFile(StepsPathOf(path)));
    ASSERT_GE(payloads.size(), 2u) << "the copies after the first were no records";
    const std::string known = ReadFile(RecoveryEnvironment::Pristine() + "/Garden Path.plist");
    const std::string onDisk = ReadFile(RecoveryEnvironment::Adventure() + "/Garden Path.plist");
    ASSERT_NE(known.find("<key>Pieces</key>"), std::string::npos) << "the level as installed is plain";
    ASSERT_EQ(onDisk.find("<key>"), std::string::npos) << "the level's file is enciphered";
    const std::string tag = "Tarn level steps";

    // The copy's stream, were it the level file's: what the known level's bytes give.
    const std::string stream = Xor(copy.data, known);
    EXPECT_NE(Xor(copy.data, onDisk).substr(0, 64), std::string(64, '\0'))
        << "the copy is enciphered as the level's file is";
    for (size_t i = 0; i < payloads.size(); ++i) {
        SCOPED_TRACE("record " + std::to_string(i + 1));
        EXPECT_EQ(Xor(payloads[i], stream).find(tag), std::string::npos) << "read with the copy's stream";
        EXPECT_EQ(Xor(payloads[i], Xor(onDisk, known)).find(tag), std::string::npos)
            << "read with the level file's stream";
        for (size_t j = i + 1; j < payloads.size(); ++j)
            EXPECT_NE(Xor(payloads[i], payloads[j]).substr(0, tag.size()), std::string(tag.size(), '\0'))
                << "records " << i + 1 << " and " << j + 1 << " share a stream";
    }
}

// Every whole copy of a protected level has a stream of its own: a journal
// that outgrows its copy is ended by a whole copy, whose data XOR the one
// before it is not that of the two plain levels (whose first bytes are alike).
TEST_F(Recovery, EachWholeCopyOfAProtectedLevelHasAStreamOfItsOwn)
{
    std::string script = "open;password Lantern9;level Garden Path;strokes 3;copied;snapshot s0;";
    constexpr int kRounds = 12;
    for (int i = 1; i <= kRounds; ++i)
        script += "strokes 40;copied;snapshot s" + std::to_string(i) + ";";
    Editor first;
    first.Start("", script + "signal ready;idle");
    ASSERT_TRUE(first.WaitFor("ready")) << first.Dialogs();
    first.Kill();
    std::vector<RecoveryCopy> wholes;
    for (int i = 0; i <= kRounds; ++i) {
        const std::string folder = first.Folder() + "/s" + std::to_string(i);
        for (const std::string& name : CopyNames(folder)) {
            RecoveryCopy copy;
            ASSERT_TRUE(ReadRecoveryCopy(ReadFile(folder + "/" + name), &copy)) << folder << "/" << name;
            if (wholes.empty() || copy.data != wholes.back().data) wholes.push_back(copy);
        }
    }
    ASSERT_GE(wholes.size(), 2u) << "the journal never grew into a second whole copy";
    for (size_t i = 1; i < wholes.size(); ++i)
        EXPECT_NE(Xor(wholes[i - 1].data, wholes[i].data).substr(0, 64), std::string(64, '\0'))
            << "whole copies " << i << " and " << i + 1 << " share a stream";
}

// The payloads of the records of every journal in a folder (those set aside too).
std::vector<std::pair<std::string, std::string>> JournalPayloads(const std::string& folder)
{
    std::vector<std::pair<std::string, std::string>> payloads;
    for (const std::string& name : NamesIn(folder))
        if (name.find(".steps") != std::string::npos)
            for (const std::string& payload : RecordPayloads(ReadFile(folder + "/" + name)))
                payloads.emplace_back(name, payload);
    return payloads;
}

// A protected level's journal whose last record's head is damaged is cut
// there and set aside; the restored copy's records after it (restored at
// once, or put off with Later and restored at the next start) never take a
// stream a record of the journal set aside took: no two records of the
// folder, whatever file they are in, XOR to their plain texts' difference.
TEST_F(Recovery, ARestoredCopyNeverTakesAStreamAgain)
{
    struct Case
    {
        const char* what;
        const char* first; // the start after the damage
        bool later;        // a start after that restores
    } cases[] = {{"restored at once", "restore password:Lantern9", false},
                 {"put off, then restored at the next start", "password:Lantern9 later", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        ASSERT_TRUE(
            KilledWhenReady("open;password Lantern9;level Garden Path;strokes 3;copied;strokes 2;copied;"
                            "strokes 2;copied;signal ready;idle"));
        const std::vector<std::string> names = CopyNames(RecoveryEnvironment::Copies());
        ASSERT_EQ(names.size(), 1u);
        const std::string steps = StepsPathOf(RecoveryEnvironment::Copies() + "/" + names[0]);
        std::string journal = ReadFile(steps);
        const std::vector<std::string> before = RecordPayloads(journal);
        ASSERT_EQ(before.size(), 2u) << "the copies after the first were no records";
        // The last record's check, in its head: a damaged record, not one cut short.
        journal[journal.size() - before.back().size() - 8] ^= 0x40;
        WriteFile(steps, journal);

        const std::string after =
            "strokes 2;copied;strokes 1;copied;strokes 1;copied;snapshot after;signal ready;idle";
        Editor next;
        next.Start(c.first, c.later ? "quit" : after);
        Editor* restoring = &next;
        Editor last;
        if (c.later) {
            EXPECT_EQ(next.Finish(), 0) << next.Dialogs();
            last.Start("restore password:Lantern9", after);
            restoring = &last;
        }
        ASSERT_TRUE(restoring->WaitFor("ready")) << restoring->Dialogs();
        restoring->Kill();
        EXPECT_TRUE(Says(next.Dialogs(), "was set aside as \"" + names[0] + ".steps.damaged\""))
            << next.Dialogs();
        const auto payloads = JournalPayloads(restoring->Folder() + "/after");
        ASSERT_GE(payloads.size(), 3u) << "no records after the restore, or none set aside";
        const std::string tag = "Tarn level steps";
        for (size_t i = 0; i < payloads.size(); ++i)
            for (size_t j = i + 1; j < payloads.size(); ++j)
                // The records that read are in the journal and in the part set aside, as they were.
                if (payloads[i].second != payloads[j].second) {
                    EXPECT_NE(Xor(payloads[i].second, payloads[j].second).substr(0, tag.size()),
                              std::string(tag.size(), '\0'))
                        << "a record of " << payloads[i].first << " and one of " << payloads[j].first
                        << " share a stream";
                }
    }
}

// A copy an older editor left (its data under the levels file's password
// as the level's file is, no salt of its own) is still offered and restored,
// plain or protected.
TEST_F(Recovery, ACopyAnOlderEditorLeftIsStillRestored)
{
    for (const bool sealed : {false, true}) {
        SCOPED_TRACE(sealed ? "protected" : "plain");
        SetUp();
        Editor setup;
        setup.Start("", std::string("open;") + (sealed ? "password Lantern9;" : "") +
                            "level Garden Path;layers disk;quit");
        ASSERT_EQ(setup.Finish(), 0) << setup.Dialogs();
        RecoveryCopy copy;
        copy.levelsFile = RecoveryEnvironment::Adventure();
        copy.level = "Garden Path";
        copy.when = time(nullptr);
        copy.sealed = sealed;
        copy.data = ReadFile(RecoveryEnvironment::Adventure() + "/Garden Path.plist");
        ASSERT_EQ(copy.data.find("<key>") == std::string::npos, sealed);
        WriteFile(RecoveryEnvironment::Copies() + "/1-0000abcd.1.copy", OlderCopyBytes(copy));

        Editor next;
        next.Start(sealed ? "restore password:Lantern9" : "restore", "changed;layers restored;quit");
        EXPECT_EQ(next.Finish(), 0) << next.Dialogs();
        EXPECT_TRUE(Says(next.Dialogs(), "\"Garden Path\" in \"Sample Adventure\"")) << next.Dialogs();
        EXPECT_FALSE(Says(next.Dialogs(), "does not read")) << next.Dialogs();
        EXPECT_EQ(next.Results(), "started\nchanged 1\ndone\n");
        EXPECT_TRUE(next.Layers("restored") == setup.Layers("disk"));
        EXPECT_EQ(CopiesIn(RecoveryEnvironment::Copies()), 0);
    }
}

// A journal one of whose records is damaged (not cut short by a kill): the
// offer says that part of the copy could not be read and how much was,
// Restore brings back what was read, and the journal as it was is set aside
// beside the copy under a name of its own, never deleted.
TEST_F(Recovery, ADamagedJournalIsSaidAndKept)
{
    Editor first;
    first.Start("", "open;level Garden Path;strokes 3;copied;strokes 2;copied;layers one;strokes 2;copied;"
                    "layers two;signal ready;idle");
    ASSERT_TRUE(first.WaitFor("ready")) << first.Dialogs();
    first.Kill();
    const std::vector<std::string> names = CopyNames(RecoveryEnvironment::Copies());
    ASSERT_EQ(names.size(), 1u);
    const std::string steps = StepsPathOf(RecoveryEnvironment::Copies() + "/" + names[0]);
    std::string journal = ReadFile(steps);
    ASSERT_EQ(RecordPayloads(journal).size(), 2u) << "the copies after the first were no records";
    journal[journal.size() - 3] ^= 0x40; // in the last record's cells
    WriteFile(steps, journal);

    Editor next;
    next.Start("restore", "changed;layers restored;quit");
    EXPECT_EQ(next.Finish(), 0) << next.Dialogs();
    const std::string dialogs = next.Dialogs();
    EXPECT_TRUE(
        Says(dialogs, "part of the copy could not be read: 1 later change was read, the last copied "))
        << dialogs;
    const std::string aside = names[0] + ".steps.damaged";
    EXPECT_TRUE(Says(dialogs, "The part that could not be read was set aside as \"" + aside + "\""))
        << dialogs;
    EXPECT_EQ(next.Results(), "started\nchanged 1\ndone\n");
    EXPECT_TRUE(next.Layers("restored") == first.Layers("one")) << "what was read is restored";
    EXPECT_EQ(ReadFile(RecoveryEnvironment::Copies() + "/" + aside), journal)
        << "the journal set aside as it was";
    EXPECT_EQ(CopiesIn(RecoveryEnvironment::Copies()), 0);
}

// A protected level's copy is restored once its levels file's password is
// given, and its save writes the strokes enciphered as before.
TEST_F(Recovery, AProtectedLevelIsRestoredAfterItsPassword)
{
    std::string stroked;
    ASSERT_TRUE(KilledWhenReady(
        "open;password Lantern9;level Garden Path;strokes 3;layers stroked;copied;signal ready;idle",
        &stroked));

    Editor next;
    next.Start("restore password:Lantern9", "changed;layers restored;save;close;level Garden Path;layers "
                                            "saved;quit");
    EXPECT_EQ(next.Finish(), 0) << next.Dialogs();
    EXPECT_TRUE(Says(next.Dialogs(), "is encrypted with a password")) << next.Dialogs();
    EXPECT_EQ(next.Results(), "started\nchanged 1\ndone\n");
    EXPECT_EQ(next.Layers("restored"), stroked) << "the window shows the strokes";
    EXPECT_EQ(next.Layers("saved"), stroked) << "read back, the saved level holds the strokes";
    EXPECT_EQ(NamesIn(RecoveryEnvironment::Copies()), std::vector<std::string>{});
    const std::string onDisk = ReadFile(RecoveryEnvironment::Adventure() + "/Garden Path.plist");
    ASSERT_FALSE(onDisk.empty());
    for (const char* text : {"<key>", "Pieces", "Basic Stamps"})
        EXPECT_EQ(onDisk.find(text), std::string::npos) << "the saved level is enciphered: " << text;
}

// A copy cut short is named, set aside under another name (never deleted),
// and the editor starts as it does without it.
TEST_F(Recovery, ACopyCutShortIsSaidAndSetAside)
{
    ASSERT_TRUE(KilledWhenReady(kStrokes));
    std::string name;
    for (const std::string& n : CopyNames(RecoveryEnvironment::Copies()))
        name = n;
    ASSERT_FALSE(name.empty());
    const std::string path = RecoveryEnvironment::Copies() + "/" + name;
    const std::string whole = ReadFile(path);
    WriteFile(path, whole.substr(0, whole.size() / 2));

    Editor next;
    next.Start("ok", "open;level Garden Path;changed;quit");
    EXPECT_EQ(next.Finish(), 0) << next.Dialogs();
    EXPECT_TRUE(Says(next.Dialogs(), "damaged")) << next.Dialogs();
    EXPECT_TRUE(Says(next.Dialogs(), name)) << next.Dialogs();
    EXPECT_EQ(next.Results(), "started\nchanged 0\ndone\n");
    EXPECT_EQ(ReadFile(path + ".damaged"), whole.substr(0, whole.size() / 2));
    EXPECT_EQ(CopiesIn(RecoveryEnvironment::Copies()), 0);
    EXPECT_EQ(FilesIn(RecoveryEnvironment::Adventure()), pristine);
}

// Copies that cannot be written are said once, with the reason the system
// gave for them, never one an earlier call left: here something that is not
// a folder has the copies' folder's name. The level window goes on as before.
TEST_F(Recovery, CopiesThatCannotBeWrittenAreSaidOnceWithTheirReason)
{
    WriteFile(RecoveryEnvironment::Copies(), "not a folder");
    Editor editor;
    editor.Start(
        "",
        "open;level Garden Path;strokes 2;answer ok;attempts 1;strokes 2;attempts 2;changed;close dont;quit");
    EXPECT_EQ(editor.Finish(), 0) << editor.Dialogs();
    const std::string dialogs = editor.Dialogs();
    EXPECT_TRUE(Says(dialogs, "Recovery copies of changed levels cannot be written: \"" +
                                  RecoveryEnvironment::Copies() + "\" is not a folder."))
        << dialogs;
    EXPECT_EQ(dialogs.find("cannot be written"), dialogs.rfind("cannot be written"))
        << "said once: " << dialogs;
    EXPECT_EQ(editor.Results(), "started\nchanged 1\ndone\n");
    EXPECT_EQ(ReadFile(RecoveryEnvironment::Copies()), "not a folder");
    EXPECT_EQ(FilesIn(RecoveryEnvironment::Adventure()), pristine);
}

// An editor started from a shell under a file-size limit (`ulimit -f`), its
// SIGXFSZ at the default a shell leaves: a copy and a save larger than the
// limit fail with their reasons in words instead of ending it, the level file
// and the rest of the levels file as they were, no temporary left beside
// them, and the editor goes on to its quit.
TEST_F(Recovery, WritesPastAFileSizeLimitAreSaidAndTheEditorGoesOn)
{
    constexpr int kLimit = 1024;
    ASSERT_GT(fs::file_size(RecoveryEnvironment::Adventure() + "/Garden Path.plist"), uintmax_t(kLimit))
        << "a level larger than the limit";
    Editor editor;
    editor.Start("",
                 "open;level Garden Path;limit " + std::to_string(kLimit) +
                     ";strokes 2;answer ok;attempts 1;pass 500;files;answer ok;save;changed;close dont;quit");
    EXPECT_EQ(editor.Finish(), 0) << editor.Dialogs();
    const std::string dialogs = editor.Dialogs();
    EXPECT_TRUE(Says(dialogs, "Recovery copies of changed levels cannot be written: it is too large for the "
                              "limits set on this program or its disk."))
        << dialogs;
    EXPECT_TRUE(Says(dialogs, "The level file \"Garden Path.plist\" could not be saved: it is too large for "
                              "the limits set on this program or its disk."))
        << dialogs;
    // No copy, nor a part of one, in the copies' folder.
    EXPECT_EQ(editor.Results(), "started\nfiles\nchanged 1\ndone\n");
    EXPECT_EQ(FilesIn(RecoveryEnvironment::Adventure()), pristine);
}

// Two copies of one level (the first put off with Later, the level edited
// again in another editor, which is killed too) are offered one at a time,
// the first when the levels file is opened as well as at the start; a copy
// that holds the very same as another is offered with it as one. Restore
// brings back the first and keeps the second, which the next start offers;
// no copy goes that was not restored or discarded.
TEST_F(Recovery, TwoCopiesOfOneLevelAreOfferedOneAtATime)
{
    const std::string copies = RecoveryEnvironment::Copies();
    std::string first;
    ASSERT_TRUE(KilledWhenReady(kStrokes, &first));
    ASSERT_EQ(CopyNames(copies).size(), 1u);
    // Named before the twin is written: the twin's name sorts first.
    const std::string original = copies + "/" + CopyNames(copies)[0];
    WriteFile(copies + "/1-0000abcd.1.copy", ReadFile(original));
    // A twin holds the same steps after it too.
    if (access(StepsPathOf(original).c_str(), F_OK) == 0)
        WriteFile(StepsPathOf(copies + "/1-0000abcd.1.copy"), ReadFile(StepsPathOf(original)));

    Editor again;
    again.Start("later",
                "answer later;open;level Garden Path;strokes 5;layers stroked;copied;signal ready;idle");
    ASSERT_TRUE(again.WaitFor("ready")) << again.Dialogs();
    again.Kill();
    const std::string second = again.Layers("stroked");
    ASSERT_NE(second, first);
    EXPECT_EQ(Count(again.Dialogs(), "The editor stopped before these changes were saved."), 2)
        << "offered at the start and when its levels file opened: " << again.Dialogs();
    EXPECT_TRUE(Says(again.Dialogs(), "Restore opens it with its changes")) << "one copy of the twins";
    ASSERT_EQ(CopiesIn(copies), 3);

    Editor restore;
    restore.Start("restore ok", "layers restored;save;quit");
    EXPECT_EQ(restore.Finish(), 0) << restore.Dialogs();
    const std::string dialogs = restore.Dialogs();
    EXPECT_TRUE(Says(dialogs, "Another copy of the same level was kept as well")) << dialogs;
    EXPECT_TRUE(Says(dialogs, "another copy of the level is open now; it is offered again")) << dialogs;
    EXPECT_TRUE(restore.Layers("restored") == first) << "the oldest copy first";
    EXPECT_EQ(CopiesIn(copies), 1) << "the restored copy and its twin went; the other waits";
    EXPECT_TRUE(LevelsCheck());

    Editor next;
    next.Start("restore", "layers restored;close dont;quit");
    EXPECT_EQ(next.Finish(), 0) << next.Dialogs();
    EXPECT_TRUE(Says(next.Dialogs(), "saved on disk since the copy")) << next.Dialogs();
    EXPECT_TRUE(next.Layers("restored") == second) << "the second copy in its turn";
    EXPECT_EQ(CopiesIn(copies), 0);
    EXPECT_TRUE(LevelsCheck());
}

// ---- a copy under another password ------------------------------------------------------------------

// A copy is restored whatever its levels file's password is now: a plain
// copy into a file given a password since (saved enciphered), a sealed copy
// into a file whose password was taken off or changed (its own password
// asked). A copy whose data is no level is said as that, not as a password.
TEST_F(Recovery, ACopyIsRestoredWhateverItsFilesPasswordIsNow)
{
    struct Case
    {
        const char* name;
        const char* copied; // the killed editor's password ("": none)
        const char* change; // the script that changes the file's password
        const char* start;  // the answers of the start that restores (a wrong password first, in the last)
        const char* now;    // the file's password after
    };
    const Case cases[] = {
        {"a password given since a plain copy", "", "answer later;open;password Lantern9;quit",
         "restore password:Lantern9", "Lantern9"},
        {"the password taken off since a sealed copy", "Lantern9",
         "answer password:Lantern9 later;open;password ;quit", "restore password:Lantern9", ""},
        {"the password changed since a sealed copy", "Lantern9",
         "answer password:Lantern9 later;open;password Moss7;quit",
         "restore password:Moss7 password:Moss7 ok password:Lantern9", "Moss7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        const std::string password = *c.copied ? std::string("password ") + c.copied + ";" : "";
        std::string stroked;
        ASSERT_TRUE(KilledWhenReady("open;" + password +
                                        "level Garden Path;strokes 3;layers stroked;copied;signal ready;idle",
                                    &stroked));
        Editor change;
        change.Start("later", c.change);
        ASSERT_EQ(change.Finish(), 0) << change.Dialogs();

        Editor next;
        next.Start(c.start, "changed;layers restored;save replace;close;level Garden Path;layers saved;quit");
        EXPECT_EQ(next.Finish(), 0) << next.Dialogs();
        EXPECT_EQ(next.Results(), "started\nchanged 1\ndone\n");
        EXPECT_EQ(Says(next.Dialogs(), "enciphered with a password its levels file had before"),
                  *c.copied && std::string(c.copied) != c.now)
            << next.Dialogs();
        EXPECT_EQ(Says(next.Dialogs(), "The password is not correct."),
                  std::string(c.start).find(" ok ") != std::string::npos)
            << next.Dialogs();
        EXPECT_TRUE(next.Layers("restored") == stroked) << "the strokes restored";
        EXPECT_TRUE(next.Layers("saved") == stroked) << "the strokes saved";
        EXPECT_EQ(CopiesIn(RecoveryEnvironment::Copies()), 0);
        const std::string onDisk = ReadFile(RecoveryEnvironment::Adventure() + "/Garden Path.plist");
        EXPECT_EQ(onDisk.find("<key>") == std::string::npos, *c.now != 0) << "enciphered as the file is now";
        EXPECT_TRUE(LevelsCheck(c.now));
    }

    SetUp();
    RecoveryCopy copy;
    copy.levelsFile = RecoveryEnvironment::Adventure();
    copy.level = "Garden Path";
    copy.when = time(nullptr);
    copy.data = "not a level at all";
    WriteFile(RecoveryEnvironment::Copies() + "/1-0000abcd.1.copy", RecoveryCopyBytes(copy));
    Editor next;
    next.Start("restore ok", "changed;quit");
    EXPECT_EQ(next.Finish(), 0) << next.Dialogs();
    const std::string dialogs = next.Dialogs();
    EXPECT_TRUE(Says(dialogs,
                     "\"Garden Path\": its copy does not read. Its data is damaged: it is not a level "
                     "the editor can read."))
        << dialogs;
    EXPECT_FALSE(Says(dialogs, "password")) << dialogs;
    EXPECT_EQ(next.Results(), "started\nchanged 0\ndone\n");
    EXPECT_EQ(CopiesIn(RecoveryEnvironment::Copies()), 1) << "kept, to be offered again";
    EXPECT_EQ(FilesIn(RecoveryEnvironment::Adventure()), pristine);
}

// ---- quits nobody answered ------------------------------------------------------------------------

// A quit that nobody answered, each way it comes: a signal at Ctrl+Q's
// question, a second signal at the question of a signal's quit, Ctrl+C twice
// in a terminal. The editor ends without saving and keeps the copy of every
// unsaved level up to its last stroke (the strokes come just before the quit,
// so the copy is written at the end); the next start offers them, and Restore
// brings the strokes back.
TEST_F(Recovery, AQuitNobodyAnsweredKeepsTheCopiesForTheNextStart)
{
    struct Way
    {
        const char* name;
        bool controlQ;     // the quit is Ctrl+Q's, else the first signal's
        int first, second; // the signals, in order (0: none)
        bool twoLevels;    // a second unsaved level, which closes unasked
    };
    const Way ways[] = {
        {"a signal at Ctrl+Q's question", true, SIGTERM, 0, false},
        {"a second signal at the question of a signal's quit", false, SIGTERM, SIGTERM, true},
        {"Ctrl+C twice", false, SIGINT, SIGINT, false},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        SetUp();
        std::string script = "open;level Garden Path;strokes 3;layers stroked;";
        if (way.twoLevels) script += "level Garden Shed;strokes 2;layers shed;";
        script += std::string("unanswered;signal ready;") + (way.controlQ ? "ctrlq" : "run");
        Editor first;
        first.Start("", script);
        ASSERT_TRUE(first.WaitFor("ready")) << first.Dialogs();
        if (!way.controlQ) kill(first.Pid(), way.first);
        ASSERT_TRUE(first.WaitFor("asking")) << first.Dialogs();
        kill(first.Pid(), way.second ? way.second : way.first);
        EXPECT_EQ(first.Finish(), 0) << first.Dialogs();
        EXPECT_TRUE(Says(first.Results(), "done")) << first.Results();
        EXPECT_EQ(ReadFile(RecoveryEnvironment::Adventure() + "/Garden Path.plist"),
                  ReadFile(RecoveryEnvironment::Pristine() + "/Garden Path.plist"))
            << "nothing saved that nobody confirmed";
        EXPECT_EQ(CopiesIn(RecoveryEnvironment::Copies()), way.twoLevels ? 2 : 1);

        Editor next;
        next.Start("restore", std::string("level Garden Path;layers restored;save;") +
                                  (way.twoLevels ? "level Garden Shed;layers shed-restored;save;" : "") +
                                  "quit");
        EXPECT_EQ(next.Finish(), 0) << next.Dialogs();
        EXPECT_TRUE(Says(next.Dialogs(), "\"Garden Path\" in \"Sample Adventure\"")) << next.Dialogs();
        EXPECT_TRUE(next.Layers("restored") == first.Layers("stroked")) << "the strokes up to the last";
        if (way.twoLevels) {
            EXPECT_TRUE(next.Layers("shed-restored") == first.Layers("shed")) << "the other level's strokes";
        }
        EXPECT_EQ(NamesIn(RecoveryEnvironment::Copies()), std::vector<std::string>{});
        EXPECT_TRUE(LevelsCheck());
    }
}

// ---- the copies' folder -----------------------------------------------------------------------------

// The copies' folder made a link to a folder elsewhere is refused at both
// ends, and said at both: the start reads nothing where it leads (and makes
// no lock there), and a changed level's copy is not written there.
TEST_F(Recovery, ALinkedCopiesFolderIsRefusedAndSaidAtBothEnds)
{
    const std::string elsewhere = RecoveryEnvironment::Home().root + "/elsewhere";
    fs::remove_all(elsewhere);
    RecoveryCopy copy;
    copy.levelsFile = RecoveryEnvironment::Adventure();
    copy.level = "Garden Path";
    copy.when = time(nullptr);
    copy.data = ReadFile(RecoveryEnvironment::Adventure() + "/Garden Path.plist");
    const std::string planted = RecoveryCopyBytes(copy);
    WriteFile(elsewhere + "/1-0badf00d.1.copy", planted);
    fs::create_directories(fs::path(RecoveryEnvironment::Copies()).parent_path());
    fs::create_directory_symlink(elsewhere, RecoveryEnvironment::Copies());

    Editor editor;
    editor.Start("ok", "open;level Garden Path;strokes 2;answer ok;attempts 1;changed;close dont;quit");
    EXPECT_EQ(editor.Finish(), 0) << editor.Dialogs();
    const std::string dialogs = editor.Dialogs();
    const std::string link = "\"" + RecoveryEnvironment::Copies() + "\" is a link, not a folder.";
    EXPECT_TRUE(Says(dialogs, "Recovery copies of changed levels cannot be read: " + link)) << dialogs;
    EXPECT_TRUE(Says(dialogs, "Recovery copies of changed levels cannot be written: " + link)) << dialogs;
    EXPECT_EQ(editor.Results(), "started\nchanged 1\ndone\n");
    EXPECT_TRUE(fs::is_symlink(RecoveryEnvironment::Copies()));
    EXPECT_EQ(NamesIn(elsewhere), std::vector<std::string>{"1-0badf00d.1.copy"}) << "no lock, no copy there";
    EXPECT_EQ(ReadFile(elsewhere + "/1-0badf00d.1.copy"), planted);
    EXPECT_EQ(FilesIn(RecoveryEnvironment::Adventure()), pristine);
    fs::remove(RecoveryEnvironment::Copies());
}

} // namespace
} // namespace editortest

namespace editortest {
namespace {

// Twenty kills at random moments of a run of strokes, each followed by a
// start that restores: never more than the last 2 s of strokes lost, nothing
// else lost, and the levels file whole after each. Minutes long: run by hand,
//   test_editor_recovery --gtest_also_run_disabled_tests --gtest_filter='*Soak*'
TEST_F(Recovery, DISABLED_SoakOfKillsDuringStrokes)
{
    const std::string checker = fs::path(SampleGameProgram()).parent_path().string() + "/TarnCheckLevels";
    ASSERT_TRUE(fs::exists(checker)) << checker;
    std::srand(unsigned(time(nullptr)));
    std::vector<std::pair<std::string, long long>> snaps; // the killed run's layers, with their moments
    long long killedAt = 0;
    long long worst = 0;
    for (int round = 0; round <= 20; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        Editor editor;
        const bool last = round == 20;
        editor.Start(round == 0 ? "" : "restore",
                     last ? "layers restored;save;quit" : "open;level Garden Path;soak");
        if (last) {
            ASSERT_EQ(editor.Finish(), 0) << editor.Dialogs();
        } else {
            ASSERT_TRUE(editor.WaitFor("soaking")) << editor.Dialogs();
        }
        if (round > 0) {
            // What the start restored is what the killed editor had at some stroke.
            const std::string restored = editor.Layers(last ? "restored" : "snap-0");
            size_t kept = snaps.size();
            for (size_t i = snaps.size(); i-- > 0 && kept == snaps.size();)
                if (snaps[i].first == restored) kept = i;
            ASSERT_LT(kept, snaps.size()) << "the restored level is none the killed editor had";
            // The first stroke lost came at most 2 s before the kill.
            if (kept + 1 < snaps.size()) {
                const long long lost = killedAt - snaps[kept + 1].second;
                worst = std::max(worst, lost);
                EXPECT_LE(lost, 2000) << "strokes of the last " << lost << " ms before the kill were lost";
            }
        }
        if (last) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1000 + std::rand() % 5000));
        killedAt = SteadyMs();
        editor.Kill();
        EXPECT_EQ(editortest::Run({checker, RecoveryEnvironment::Adventure()}), 0)
            << "the levels file after the kill";
        snaps.clear();
        std::stringstream lines(editor.Results());
        for (std::string line; std::getline(lines, line);) {
            std::stringstream words(line);
            std::string word;
            long long n = 0, at = 0;
            if (words >> word >> n >> at && word == "snap")
                snaps.emplace_back(editor.Layers("snap-" + std::to_string(n)), at);
        }
        ASSERT_FALSE(snaps.empty());
    }
    std::printf("most strokes lost at a kill: %lld ms before it\n", worst);
    EXPECT_EQ(CopiesIn(RecoveryEnvironment::Copies()), 0);
    EXPECT_EQ(editortest::Run({checker, RecoveryEnvironment::Adventure()}), 0);
}

} // namespace
} // namespace editortest
