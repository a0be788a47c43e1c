// Levels kept in real git repositories, the diff and the merge driver set up
// as the README says, with a home folder of the test's own: the sample's
// Garden Path changed on two branches and merged, diffed, and its protected
// neighbour merged with and without the password.
#include "tools/sample/SampleTestEnv.h"

#include "CheckLevels.h"
#include "NQ_Terrains.h"
#include "NQ_World.h"
#include "LevelMerge.h"
#include "LevelText.h"
#include "ResizeLevel.h"

#include "NQ_DataUtils.h"
#include "NQ_Paths.h"
#include "NQ_PLISTs.h"
#include "NQ_TextUtils.h"

#include <cstdlib>
#include <functional>
#include <sys/wait.h>
#include <unistd.h>

::testing::Environment* const sampleENV = ::testing::AddGlobalTestEnvironment(new SampleEnvironment);

namespace level_git {

// Both folder names are relative to Repo::work and hold a space. Git() hands its arguments to the
// shell as they stand, so a git command that names a file in either folder has to carry its own
// quotes.
const char kLevelsFolder[] = "levels/Sample Adventure.tnhlevels";
const char kLockedFolder[] = "levels/Locked Keep.tnhlevels";

// The layers the cases change, by their place in the level.
constexpr int kScenery = 0, kMidground = 3, kStamps = 8;

// A cell's place in a layer of the 20 x 14 sample level.
constexpr UInt32 Cell(int x, int y)
{
    // Rows follow one another, so Cell(7, 5) is 5 * 20 + 7 = 107 and Cell(19, 13) is 279, the last
    // of the 280 cells. The width is fixed at 20: the cases that resize a level work out y * width
    // + x themselves.
    return UInt32(y * 20 + x);
}

// A throwaway repository holding both sample levels files in one commit on main, removed again
// with its folder by the destructor. The constructor changes the environment of the whole process,
// HOME and PATH among it, so a case keeps one Repo alive at a time: a second would take HOME away
// from the first.
struct Repo
{
    // `work` is the repository and lies inside `root`; the home folder, git's captured output and
    // the scratch files sit beside it in `root`. Were they in `work`, a case's `add -A` would
    // commit them and `status` would list them.
    fs::path root, work;

    // The checks here are EXPECT because an ASSERT returns from its function in a way a
    // constructor does not allow. A git command that fails during the set-up is therefore
    // reported, and the case still runs on.
    Repo()
    {
        static int made = 0;
        // The process id keeps apart test programs running at the same time, and the counter keeps
        // apart the repositories made one after another in this one.
        root = fs::path(SampleOut()) / ("git-" + std::to_string(::getpid()) + "-" + std::to_string(++made));
        std::error_code ignored;
        // A killed run may have left a folder under the same process id. The form with an error
        // code makes a folder that is not there no failure, where the other form could throw.
        fs::remove_all(root, ignored);
        work = root / "repo";
        fs::create_directories(root / "home");
        fs::create_directories(work / "levels");
        // Nothing of the machine's git set-up or of an earlier case reaches the repository.
        setenv("HOME", (root / "home").c_str(), 1);
        // HOME hides the user's settings, this hides those of the whole machine. GIT_DIR has to go
        // as well: while it is set, git works on the repository it names and not on the one the
        // command changes into.
        setenv("GIT_CONFIG_NOSYSTEM", "1", 1);
        unsetenv("GIT_DIR");
        // A case that sets the variable and then ends early at an ASSERT leaves it behind in the
        // environment. Taking it out here lets each case start with no password given.
        unsetenv(kLevelPasswordVariable);
        const std::string tools = fs::path(TARN_LEVEL_TEXT).parent_path().string();
        // Being static, this is read once, before the first setenv below, and so keeps the PATH
        // the process started with. Read afresh for each Repo, it would already hold the tools
        // folder, and PATH would grow by one entry a case.
        static const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
        setenv("PATH", (tools + ":" + path).c_str(), 1);
        fs::copy(CustomLevels(kSamplePlainFileName), work / kLevelsFolder, fs::copy_options::recursive);
        fs::copy(CustomLevels(kSampleProtectedFileName), work / kLockedFolder, fs::copy_options::recursive);
        // The game's own levels file, whose sets the custom files' levels use.
        fs::copy(BuiltInLevels(), work / "levels" / kBuiltInLevelsName, fs::copy_options::recursive);
        EXPECT_EQ(Git("init -q -b main"), 0);
        // git refuses to commit without a name and an address, and the new home folder has none to
        // offer.
        EXPECT_EQ(Git("config user.name Designer"), 0);
        EXPECT_EQ(Git("config user.email designer@example.com"), 0);
        // As the README sets them up.
        WriteBytes((work / ".gitattributes").string(),
                   "**/*.tnhlevels/*.plist diff=tarnlevel merge=tarnlevel\n"
                   "**/*.tnhlevels/Piece?Sets/*.plist diff=tarnset merge=tarnlevel\n"
                   "**/*.tnhlevels/Piece?Sets/*.terrains diff=tarnterrains merge=tarnlevel\n"
                   "**/*.tnhlevels/Sky?Maps/*.plist diff=tarnsky merge=tarnlevel\n"
                   "**/*.tnhlevels/Options.txt diff=tarnoptions merge=tarnlevel\n"
                   "**/*.tnhlevels/World.places diff=tarnplaces merge=tarnlevel\n");
        // The names after diff= and merge= in the attributes above pick these sections. Of several
        // matching attribute lines the last one wins, so the narrower patterns stand after the
        // first, and `?` stands for the space in a folder's name. git finds TarnLevelText through
        // the PATH set above and adds the file's path after the words given here.
        EXPECT_EQ(Git("config diff.tarnlevel.textconv TarnLevelText"), 0);
        // For a word diff, a word is a run of characters other than space, dot and semicolon, or a
        // run of dots. So 73..71 is three words, and adding a gap and a piece after 73 leaves 73
        // itself unmarked.
        EXPECT_EQ(Git("config diff.tarnlevel.wordRegex '[^ .;]+|[.]+'"), 0);
        EXPECT_EQ(Git("config diff.tarnset.textconv 'TarnLevelText set'"), 0);
        EXPECT_EQ(Git("config diff.tarnterrains.textconv 'TarnLevelText terrains'"), 0);
        EXPECT_EQ(Git("config diff.tarnsky.textconv 'TarnLevelText sky'"), 0);
        EXPECT_EQ(Git("config diff.tarnoptions.textconv 'TarnLevelText options'"), 0);
        EXPECT_EQ(Git("config diff.tarnplaces.textconv 'TarnLevelText places'"), 0);
        EXPECT_EQ(Git("config merge.tarnlevel.name 'Tarn level merge'"), 0);
        // git fills in the base's, ours' and theirs' temporary files and then the path in the
        // repository. The driver leaves its result in the second of them; exit status 0 means
        // merged, another one leaves the path in conflict.
        EXPECT_EQ(Git("config merge.tarnlevel.driver 'TarnLevelText merge %O %A %B %P'"), 0);
        // This commit is the common ancestor that the branches of the cases start from, and it
        // holds .gitattributes too, so a checkout of either branch keeps the diff and merge set-up
        // in force.
        EXPECT_EQ(Git("add -A"), 0);
        EXPECT_EQ(Git("commit -q -m base"), 0);
    }
    ~Repo()
    {
        // A destructor must not let an exception out, so a folder that cannot be removed is passed
        // over without a word.
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }

    // Runs git in the repository; its output and errors in *out.
    int Git(const std::string& args, std::string* out = nullptr) const
    {
        // The shell opens the log anew for each command, so it holds the output of the latest one
        // alone. A caller that wants the text has to ask for it in the same call, through `out`.
        const std::string log = (root / "git-output.txt").string();
        const std::string command =
            "cd " + Quote(work.string()) + " && git " + args + " > " + Quote(log) + " 2>&1";
        const int status = std::system(command.c_str());
        if (out) *out = ReadBytes(log);
        // A git that was ended by a signal has no exit status of its own; -1 lies outside the 0 to
        // 255 a process can return, so it can never pass for success.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    fs::path Level(const char* folder, const char* name) const
    {
        return work / folder / (std::string(name) + ".plist");
    }
};

// Reads a level as the tool does, changes it and saves it as the editor saves it.
template <typename Change> void EditLevel(const fs::path& file, const std::string& password, Change change)
{
    // The ASSERTs in here leave this function alone, not the case that called it. CommitBranches
    // is called under ASSERT_NO_FATAL_FAILURE for that reason: without it a case would go on with
    // branches that were never made.
    Level level;
    LevelCipher cipher;
    std::string error;
    ASSERT_EQ(ReadLevelText(file.string(), password, &level, &cipher, &error), kLevelTextRead) << error;
    change(level);
    // Save is handed the folder and no file name, so the level's name has to be that of the file.
    // It matters for a level copied to a new name, as the Cellar case does: the copy still carries
    // the name of the level it came from.
    CopyCString(file.stem().c_str(), level.name);
    ASSERT_EQ(level.Save(file.parent_path().string()), 0);
    level.Dispose();
}

// The branch "theirs" made from main with theirs' change to a level, and
// main given ours'; the repository is left on main.
template <typename Theirs, typename Ours>
void CommitBranches(const Repo& repo, const fs::path& file, const std::string& password, Theirs theirs,
                    Ours ours)
{
    // The branch is made before main moves on, so the commit main stands at now is the merge base
    // of the two. Both changes start from that same level: the checkout of main below puts its
    // file back before `ours` is applied.
    ASSERT_EQ(repo.Git("checkout -q -b theirs"), 0);
    EditLevel(file, password, theirs);
    // `-a` takes in changes to files git already tracks and no new ones. That is enough here, as
    // one committed level is edited; the cases that add a file use `add -A` first.
    ASSERT_EQ(repo.Git("commit -q -am theirs"), 0);
    ASSERT_EQ(repo.Git("checkout -q main"), 0);
    EditLevel(file, password, ours);
    ASSERT_EQ(repo.Git("commit -q -am ours"), 0);
}

// A level read from disk for comparing, held in memory until the end of the scope. It is a
// snapshot: read before the branches are made, it keeps the base's cells while checkouts and
// merges rewrite the file. The destructor disposes of the level, so pass it by reference; a copy
// would dispose of the same level twice.
struct ReadBack
{
    Level level;
    explicit ReadBack(const fs::path& file, const std::string& password = "")
    {
        LevelCipher cipher;
        std::string error;
        EXPECT_EQ(ReadLevelText(file.string(), password, &level, &cipher, &error), kLevelTextRead) << error;
    }
    ~ReadBack() { level.Dispose(); }
    // The cell is an index into the layer's rows laid end to end, so a number made by Cell()
    // points at the right place only while the level is 20 cells wide.
    UInt16 At(int layer, UInt32 cell) { return level.piece[UInt32(layer)][cell]; }
    std::string Params(UInt32 cell)
    {
        // The parameters are kept in dictionaries named by the cell's index in decimal, so Cell(3,
        // 11) is looked up as "223". A level without parameters and a cell without an entry both
        // read as "none", which an entry's text is told apart from.
        PlistTag* tag =
            level.pieceParams ? level.pieceParams->FindDictionary(std::to_string(cell).c_str(), 0) : nullptr;
        return tag ? CellParamsText(tag, "") : "none";
    }
};

// The last argument of FindDictionary is 1 here and 0 in ReadBack::Params: this call has to bring
// back a dictionary even for a cell that had none, since the note is written into it straight
// away. The level must already have its pieceParams.
void SetNote(Level& level, UInt32 cell, const char* note)
{
    PlistTag* params = level.pieceParams->FindDictionary(std::to_string(cell).c_str(), 1);
    params->SetString("Note", note);
}

// The levels checker's verdict on a levels file of the repository, as a designer runs it.
void ExpectChecks(const fs::path& folder, const std::string& password = "")
{
    // The checker's words for each file are gathered whether it failed or not, so that a failure
    // shows the whole verdict and not just a count that is not 0.
    std::vector<CheckedFile> files;
    const int failed = CheckLevelsFile(folder.string(), password, SampleEnvironment::keys.options, &files);
    std::string all;
    for (const CheckedFile& f : files)
        all += f.name + ": " + f.text + "\n";
    EXPECT_EQ(failed, 0) << all;
}

// The lines of a diff that it adds or removes.
std::vector<std::string> ChangedLines(const std::string& diff)
{
    std::vector<std::string> lines;
    std::istringstream in(diff);
    // An empty line is no trouble for line[0], which then reads as the null that ends the string.
    // The two file headers of a diff begin with the same signs as changed lines and are left out
    // by their three signs; the sign stays on the lines kept.
    for (std::string line; std::getline(in, line);)
        if ((line[0] == '+' || line[0] == '-') && line.rfind("+++", 0) != 0 && line.rfind("---", 0) != 0)
            lines.push_back(line);
    return lines;
}

// A set of the levels file's own, "Moss Bricks": the file's bricks with
// pieces of their own numbers, 31744 on.
void AddMossBricks(const fs::path& folder)
{
    std::string set = ReadBytes((folder / "Piece Sets" / "Garden Bricks.plist").string());
    // 30720 is where the numbers of Garden Bricks begin. Moving it to 31744 puts the new set 1024
    // further on, so the two do not claim the same pieces: 30721 is piece 1 of Garden Bricks and
    // 31745 piece 1 of Moss Bricks.
    const size_t at = set.find("<integer>30720</integer>");
    ASSERT_NE(at, std::string::npos);
    // 24 is the length of the text searched for: 9 characters of opening tag, 5 digits and 10 of
    // closing tag. The new text is just as long, and the first place it is found is the one
    // changed.
    set.replace(at, 24, "<integer>31744</integer>");
    WriteBytes((folder / "Piece Sets" / "Moss Bricks.plist").string(), set);
    fs::copy_file(folder / "Piece Sets" / "Garden Bricks.png", folder / "Piece Sets" / "Moss Bricks.png");
}

} // namespace level_git

using namespace level_git;

// Neither branch touches a cell, a note or a field the other one does, so the merge must end with
// no conflict. The case then looks for both kinds of mistake: a listed change that was lost, and
// any other cell that moved away from the base.
TEST(LevelGit, BranchesChangingDifferentRoomsMergeCellByCell)
{
    Repo repo;
    const fs::path garden = repo.Level(kLevelsFolder, "Garden Path");
    // Read now, while the file still is the base's; after CommitBranches the work tree holds ours.
    ReadBack base(garden);
    ASSERT_NO_FATAL_FAILURE(CommitBranches(
        repo, garden, "",
        // Theirs: the first room's floor and a note on a Stamps cell, and a door exit.
        [](Level& level) {
            level.piece[kMidground][Cell(1, 13)] = 286;
            level.piece[kMidground][Cell(2, 13)] = 798;
            level.piece[kStamps][Cell(3, 11)] = 2816;
            SetNote(level, Cell(3, 11), "left");
            CopyCString("Garden Shed", level.doorExit[3]);
        },
        // Ours: the far end's floor, a background piece taken away, and the sky.
        [](Level& level) {
            level.piece[kMidground][Cell(18, 13)] = 799;
            level.piece[kScenery][Cell(11, 11)] = 0;
            level.piece[kStamps][Cell(17, 2)] = 18;
            SetNote(level, Cell(17, 2), "right");
            CopyCString("", level.skyMap.name);
        }));

    std::string out;
    ASSERT_EQ(repo.Git("merge -q --no-edit theirs", &out), 0) << out;
    // The list of conflicts is written beside the level, so its absence shows that the tool itself
    // found none, apart from what git's exit status says.
    EXPECT_FALSE(fs::exists(garden.string() + kConflictListSuffix));
    ReadBack merged(garden);
    struct
    {
        int layer;
        UInt32 cell;
        UInt16 piece;
    } changed[] = {{kMidground, Cell(1, 13), 286}, {kMidground, Cell(2, 13), 798},
                   {kStamps, Cell(3, 11), 2816},   {kMidground, Cell(18, 13), 799},
                   {kScenery, Cell(11, 11), 0},    {kStamps, Cell(17, 2), 18}};
    for (const auto& c : changed)
        EXPECT_EQ(merged.At(c.layer, c.cell), c.piece) << LevelLayerName(c.layer) << " cell " << c.cell;
    // Every other cell is the base's.
    long others = 0;
    for (int l = 0; l < 9; l++)
        for (UInt32 c = 0; c < 280; c++) {
            // The cells the two branches changed were checked against their new pieces above;
            // comparing them with the base here would count them as strays. The sweep covers all 9
            // layers of 280 cells.
            bool listed = false;
            for (const auto& ch : changed)
                listed = listed || (ch.layer == l && ch.cell == c);
            if (!listed && merged.At(l, c) != base.At(l, c)) others++;
        }
    EXPECT_EQ(others, 0);
    EXPECT_EQ(merged.Params(Cell(3, 11)), "Note = left (string)\n");
    EXPECT_EQ(merged.Params(Cell(17, 2)), "Note = right (string)\n");
    EXPECT_EQ(Text(merged.level.doorExit[3]), "Garden Shed");
    EXPECT_EQ(Text(merged.level.skyMap.name), "");
    ExpectChecks(repo.work / kLevelsFolder);
}

// Three places are changed by both sides: cell 5,3, the note at 4,4 and the sky map. Cell 15,3 is
// changed by theirs alone. The merge must stop as a conflict for the first three, still take the
// fourth, and leave a file the levels checker accepts, with no markers written into it.
TEST(LevelGit, APlaceChangedTwoWaysIsAConflictListedBesideAValidLevel)
{
    Repo repo;
    const fs::path garden = repo.Level(kLevelsFolder, "Garden Path");
    ASSERT_NO_FATAL_FAILURE(CommitBranches(
        repo, garden, "",
        [](Level& level) {
            level.piece[kMidground][Cell(5, 3)] = 799;
            level.piece[kMidground][Cell(15, 3)] = 800;
            SetNote(level, Cell(4, 4), "theirs");
            CopyCString("Dusk Hills", level.skyMap.name);
        },
        [](Level& level) {
            level.piece[kMidground][Cell(5, 3)] = 798;
            SetNote(level, Cell(4, 4), "ours");
            CopyCString("Valley", level.skyMap.name);
        }));

    std::string out;
    EXPECT_NE(repo.Git("merge -q --no-edit theirs", &out), 0) << out;
    EXPECT_NE(out.find("Garden Path.plist.conflicts"), std::string::npos) << out;
    std::string status;
    repo.Git("status --porcelain", &status);
    // UU is git's short status for a path both sides modified and nobody has resolved. git puts
    // the path in quotes because it holds spaces.
    EXPECT_NE(status.find("UU \"levels/Sample Adventure.tnhlevels/Garden Path.plist\""), std::string::npos)
        << status;
    // In a line of the list the numbers in brackets are the base's, ours' and theirs' pieces, in
    // that order: 0, 798, 799 is an empty cell that ours made piece 70 and theirs piece 71 of
    // Basic Stuff.
    const std::string list = ReadBytes(garden.string() + kConflictListSuffix);
    // Each side's piece as the editor names it, its number for the editor to read back.
    for (const char* line :
         {"Midground at 5,3: base empty, ours piece 70 of the set \"Basic Stuff\", theirs piece 71 "
          "of the set \"Basic Stuff\" (pieces 0, 798, 799)\n",
          "params at 4,4: base none, ours {Note = ours (string)}, theirs {Note = theirs "
          "(string)}\n",
          "sky map: base \"Garden Sky\", ours \"Valley\", theirs \"Dusk Hills\"\n"})
        EXPECT_NE(list.find(line), std::string::npos) << line << "in:\n" << list;
    // rfind with position 0 can match at the very start only, so this says that the list begins
    // with the marker, not merely that it holds it.
    EXPECT_EQ(list.rfind(kConflictListMarker, 0), 0u) << list;
    // The editor reads the cells of the list back.
    std::vector<ConflictCell> cells;
    ASSERT_TRUE(ReadConflictCells(list, &cells));
    // One cell comes back although the list names three places: the note and the sky map are
    // conflicts too, but not of a piece in a layer.
    EXPECT_EQ(cells, (std::vector<ConflictCell>{{kMidground, 5, 3}}));
    // Ours in the conflicting places, theirs' other change taken.
    ReadBack merged(garden);
    EXPECT_EQ(merged.At(kMidground, Cell(5, 3)), 798);
    EXPECT_EQ(merged.At(kMidground, Cell(15, 3)), 800);
    EXPECT_EQ(merged.Params(Cell(4, 4)), "Note = ours (string)\n");
    EXPECT_EQ(Text(merged.level.skyMap.name), "Valley");
    ExpectChecks(repo.work / kLevelsFolder);
}

// Each stroke paints one cell of the committed level and looks at what `git diff` then shows. A
// cell that stands alone adds one line; a cell within or close to a stretch of pieces changes that
// stretch's line, which appears as one line removed and one added.
TEST(LevelGit, TheDiffOfAOneCellStrokeIsOneLineNamingTheCell)
{
    Repo repo;
    const fs::path garden = repo.Level(kLevelsFolder, "Garden Path");
    struct
    {
        const char* what;
        int layer;
        UInt32 cell;
        UInt16 piece;
        // What the diff must show, signs included and in order. Equal pieces are counted and empty
        // cells are dots: "10x piece 10; 30 9x10", with the set's name left out here, is 10 + 1 +
        // 9 = 20 cells, a whole row. The stroke at 19,12 is cell 259 and the next row begins at
        // cell 260 with the same piece, yet the two must not join into one run.
        std::vector<std::string> lines;
    } strokes[] = {
        {"on an empty cell",
         kMidground,
         Cell(7, 5),
         798,
         {"+Midground at 7,5: piece 70 of the set \"Basic Stuff\""}},
        {"a piece its set names", kStamps, Cell(5, 5), 2816, {"+Stamps at 5,5: Ladder"}},
        {"over a piece among others",
         kScenery,
         Cell(7, 4),
         3110,
         {"-Scenery at 6,4 to 11,4: piece 254 of the set \"Basic Stuff\"; 255 250 251 252 253",
          "+Scenery at 6,4 to 11,4: piece 254 of the set \"Basic Stuff\"; 258 250 251 252 253"}},
        {"among others, a piece its set names",
         kScenery,
         Cell(8, 4),
         2816,
         {"-Scenery at 6,4 to 11,4: piece 254 of the set \"Basic Stuff\"; 255 250 251 252 253",
          "+Scenery at 6,4 to 11,4: piece 254 of the set \"Basic Stuff\"; 255; Ladder; 251 252 253"}},
        {"in a run as wide as a room",
         kMidground,
         Cell(10, 13),
         286,
         {"-Midground at 0,13 to 19,13: piece 10 of the set \"Basic Stuff\"",
          "+Midground at 0,13 to 19,13: 10x piece 10 of the set \"Basic Stuff\"; 30 9x10"}},
        {"beyond a gap of two after pieces of its set",
         kMidground,
         Cell(14, 9),
         799,
         {"-Midground at 5,9 to 11,9: piece 71 of the set \"Basic Stuff\"; 72 73 70 71 72 73",
          "+Midground at 5,9 to 14,9: piece 71 of the set \"Basic Stuff\"; 72 73 70 71 72 73..71"}},
        {"in a gap, a piece of another set",
         kStamps,
         Cell(14, 8),
         798,
         {"-Stamps at 12,8 to 18,8: Ladder; 5x. Stairs",
          "+Stamps at 12,8 to 18,8: Ladder; . piece 70 of the set \"Basic Stuff\"; ... Stairs"}},
        {"at a row's end, before a row beginning alike",
         kMidground,
         Cell(19, 12),
         30,
         {"+Midground at 19,12: piece 10 of the set \"Basic Stuff\""}},
    };
    for (const auto& stroke : strokes) {
        // The edit starts from the committed level each time, because the checkout at the end of
        // the loop has taken the stroke before it away.
        EditLevel(garden, "", [&](Level& level) { level.piece[stroke.layer][stroke.cell] = stroke.piece; });
        std::string diff;
        ASSERT_EQ(repo.Git("diff", &diff), 0) << diff;
        EXPECT_EQ(ChangedLines(diff), stroke.lines) << stroke.what << ":\n" << diff;
        // A word of its own for each piece and each run of dots.
        if (stroke.cell == Cell(14, 9)) {
            // The added cell lies at 14,9, after pieces up to 11,9 and two empty cells. The word
            // diff must mark the two dots and the 71 and leave the 73 before them as it was, which
            // rests on the wordRegex of the set-up.
            ASSERT_EQ(repo.Git("diff --word-diff=plain", &diff), 0) << diff;
            EXPECT_NE(diff.find("; 72 73 70 71 72 73{+..71+}\n"), std::string::npos) << diff;
        }
        ASSERT_EQ(repo.Git("checkout -q -- ."), 0);
    }
}

namespace level_git {

// A row of a level's layer from x on, 0 for empty.
struct Row
{
    // The row comes before the column, so {2, 97, ...} starts in row 2 at column 97. The cells
    // must end within the 125 columns: the copy below does not stop at the row's end.
    int y, x;
    std::vector<UInt16> cells;
};

// The Midground lines of the text of Garden Path made 125 cells wide, its
// Midground holding `rows` alone, committed: the text as git shows it.
std::vector<std::string> WideMidgroundLines(const Repo& repo, const std::vector<Row>& rows)
{
    // 125 columns are six rooms of 20 and 5 more, so a row is longer than the 100 columns one line
    // of the text covers. The layer is emptied first, which leaves the rows handed in as the sole
    // source of its lines.
    const fs::path garden = repo.Level(kLevelsFolder, "Garden Path");
    EditLevel(garden, "", [&](Level& level) {
        Resize(level, 0, 0, 125, 14);
        // After the resize the layer holds 125 * 14 = 1750 cells, and Cell() no longer fits:
        // column 97 of row 2 is 2 * 125 + 97 = 347.
        UInt16* cells = level.piece[kMidground].data;
        std::fill(cells, cells + 125 * 14, UInt16(0));
        for (const Row& row : rows)
            std::copy(row.cells.begin(), row.cells.end(), cells + row.y * 125 + row.x);
    });
    EXPECT_EQ(repo.Git("commit -q -am wide"), 0);
    std::string text;
    // This reads the committed file and not the one in the work tree, with the text form applied
    // by git itself. The single quotes keep the spaces of the path within one argument.
    EXPECT_EQ(
        repo.Git("cat-file --textconv 'HEAD:" + std::string(kLevelsFolder) + "/Garden Path.plist'", &text), 0)
        << text;
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("Midground at ", 0) == 0) lines.push_back(line);
    return lines;
}

// Runs of one piece, `count` cells each.
std::vector<UInt16> Runs(std::initializer_list<std::pair<int, UInt16>> runs)
{
    // {2, 0} stands for two empty cells, so gaps are written the same way as pieces and the counts
    // add up to the width of the row.
    std::vector<UInt16> cells;
    for (const auto& [count, piece] : runs)
        cells.insert(cells.end(), size_t(count), piece);
    return cells;
}

} // namespace level_git

// Row 1 shows that gaps do not end a line, not even one of 25 cells: its counts add up to 37,
// columns 0 to 36. Row 2 is cut at column 100 although its pieces go on to 102. In row 3 the 21
// equal cells get a line to themselves, which cuts the row into three. Row 4 shows four dots
// written as 4x. where three are written out.
TEST(LevelGit, ALineOfTheTextIsAFiveRoomBlockOfARowWhateverItsGaps)
{
    Repo repo;
    const std::vector<std::string> lines = WideMidgroundLines(
        repo,
        {// Gaps of one, two, three and 25 cells, a piece its set names among them.
         {1, 0, Runs({{1, 798}, {1, 0}, {2, 799}, {2, 0}, {1, 2816}, {3, 0}, {1, 800}, {25, 0}, {1, 801}})},
         // Gaps across column 100.
         {2, 97, Runs({{1, 799}, {1, 0}, {1, 798}, {2, 0}, {1, 799}})},
         // A run as wide as a room between gaps; a piece of another set between those of one.
         {3, 0, Runs({{1, 799}, {2, 0}, {21, 798}, {1, 0}, {1, 799}, {1, 30721}, {1, 0}, {1, 800}})},
         // Gaps of one, three and four cells between pieces that go by their number.
         {4, 0, Runs({{1, 798}, {1, 0}, {1, 799}, {3, 0}, {1, 800}, {4, 0}, {1, 801}, {1, 0}, {1, 798}})}});
    EXPECT_EQ(
        lines,
        (std::vector<std::string>{
            "Midground at 0,1 to 36,1: piece 70 of the set \"Basic Stuff\"; .2x71; .. Ladder; ...72 25x.73",
            "Midground at 97,2 to 99,2: piece 71 of the set \"Basic Stuff\"; .70",
            "Midground at 102,2: piece 71 of the set \"Basic Stuff\"",
            "Midground at 0,3: piece 71 of the set \"Basic Stuff\"",
            "Midground at 3,3 to 23,3: piece 70 of the set \"Basic Stuff\"",
            "Midground at 25,3 to 28,3: piece 71 of the set \"Basic Stuff\"; piece 1 of the set "
            "\"Garden Bricks\"; . piece 72 of the set \"Basic Stuff\"",
            "Midground at 0,4 to 13,4: piece 70 of the set \"Basic Stuff\"; .71...72 4x.73.70"}));
}

// The busy row is 5 * 19 + 2 + 2 + 2 + 3 = 104 cells long. Column 100 falls between the two cells
// of the last pair of 799, so the first line ends with one 71 and the second begins with one,
// followed by 3x70. Rows 3 and 5 must be cut alike, though an empty row comes before the one and a
// run of 25 before the other.
TEST(LevelGit, ABusyRowAfterAnEmptyOneOrARunAsWideAsARoomIsCutAtColumn100)
{
    Repo repo;
    const std::vector<UInt16> busy =
        Runs({{19, 798}, {19, 799}, {19, 798}, {19, 799}, {19, 798}, {2, 799}, {2, 798}, {2, 799}, {3, 798}});
    const std::vector<std::string> lines =
        WideMidgroundLines(repo, {{3, 0, busy}, {4, 100, Runs({{25, 800}})}, {5, 0, busy}}); // row 2 empty
    const std::string first =
                          ": 19x piece 70 of the set \"Basic Stuff\"; 19x71 19x70 19x71 19x70 2x71 2x70 71",
                      second = ": piece 71 of the set \"Basic Stuff\"; 3x70";
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "Midground at 0,3 to 99,3" + first, "Midground at 100,3 to 103,3" + second,
                         "Midground at 100,4 to 124,4: piece 72 of the set \"Basic Stuff\"",
                         "Midground at 0,5 to 99,5" + first, "Midground at 100,5 to 103,5" + second}));
}

// Four commits are made up: the base, the painted level, a stray copy of it and the removal of
// Garden Bricks. The text form then has to name the pieces of old commits while the set is gone
// from the work tree, and to fall back on bare numbers for the stray level without making git
// fail.
TEST(LevelGit, HistoryNamesPiecesFromTheSetsOfTheLevelsFileTheLevelIsIn)
{
    Repo repo;
    const fs::path folder = repo.work / kLevelsFolder, garden = repo.Level(kLevelsFolder, "Garden Path");
    // A piece of the file's own set, and one of the game's levels file's.
    EditLevel(garden, "", [](Level& level) {
        // 30721 belongs to Garden Bricks, which lies in this levels file, and 798 to Basic Stuff,
        // which comes with the game's own levels file. The two names are found in different
        // places.
        level.piece[kMidground][Cell(9, 7)] = 30721;
        level.piece[kMidground][Cell(7, 5)] = 798;
    });
    ASSERT_EQ(repo.Git("commit -q -am paint"), 0);
    // A copy of the level in a levels file whose sets are nowhere to be found.
    const fs::path stray = repo.work / "elsewhere" / "Loose.tnhlevels" / "Stray.plist";
    // The stray folder's name ends in .tnhlevels, so the attributes still send its level through
    // the text form; what it lacks is the sets to name the pieces from.
    fs::create_directories(stray.parent_path());
    fs::copy_file(garden, stray);
    ASSERT_EQ(repo.Git("add -A"), 0);
    ASSERT_EQ(repo.Git("commit -q -m stray"), 0);
    // The file's own set taken out since: its pieces are still named from the commits that hold it.
    ASSERT_EQ(repo.Git("rm -q \"" + std::string(kLevelsFolder) + "/Piece Sets/Garden Bricks.plist\""), 0);
    ASSERT_EQ(repo.Git("commit -q -m unset"), 0);
    ASSERT_FALSE(fs::exists(folder / "Piece Sets" / "Garden Bricks.plist"));

    // git log hands the text form copies of the commits' files, named as the level but in no levels file.
    std::string log;
    ASSERT_EQ(repo.Git("log -p", &log), 0) << log;
    for (const char* line : {"+Midground at 7,5: piece 70 of the set \"Basic Stuff\"\n",
                             "+Midground at 9,7: piece 1 of the set \"Garden Bricks\"\n",
                             // Numbers where no set is found, and git goes on.
                             "+Midground at 9,7: piece 30721\n", "+Midground at 7,5: piece 798\n",
                             "+Stamps at 12,8 to 18,8: piece 2816; 5x. piece 3073\n"})
        EXPECT_NE(log.find(line), std::string::npos) << line << "in:\n" << log;
    // The work tree's file, as git diff hands it over, and a commit's, as git show does.
    EditLevel(garden, "", [](Level& level) { level.piece[kMidground][Cell(7, 5)] = 2816; });
    std::string diff;
    ASSERT_EQ(repo.Git("diff", &diff), 0) << diff;
    EXPECT_EQ(ChangedLines(diff),
              (std::vector<std::string>{"-Midground at 7,5: piece 70 of the set \"Basic Stuff\"",
                                        "+Midground at 7,5: Ladder"}))
        << diff;
    std::string shown;
    // HEAD is the commit that removed the set and HEAD~1 the stray one, so HEAD~2 is the painting,
    // where Garden Bricks still was in its place.
    ASSERT_EQ(repo.Git("show HEAD~2", &shown), 0) << shown;
    EXPECT_NE(shown.find("+Midground at 9,7: piece 1 of the set \"Garden Bricks\"\n"), std::string::npos)
        << shown;
}

// Theirs paints with a set it adds in the same branch. While git runs the driver on main, that
// set's file may not have been put into the work tree, and the list must name its piece as piece 1
// of Moss Bricks all the same, not as the number 31745.
TEST(LevelGit, AConflictListNamesEachSidesPiecesThoughTheOtherSidesSetIsNotInTheWorkTreeYet)
{
    Repo repo;
    const fs::path folder = repo.work / kLevelsFolder, garden = repo.Level(kLevelsFolder, "Garden Path");
    ASSERT_EQ(repo.Git("checkout -q -b theirs"), 0);
    ASSERT_NO_FATAL_FAILURE(AddMossBricks(folder));
    EditLevel(garden, "", [](Level& level) {
        // The set is added to the level before its piece is painted: 31745 lies in the range of
        // none of the sets the level had, and the levels checker counts a piece outside those
        // ranges as an error.
        level.AddPieceSet("Moss Bricks");
        level.piece[kMidground][Cell(5, 3)] = 31745;
        level.piece[kStamps][Cell(6, 3)] = 2816;
    });
    // The set's files are new to git, which `commit -a` alone would pass over.
    ASSERT_EQ(repo.Git("add -A"), 0);
    ASSERT_EQ(repo.Git("commit -q -m theirs"), 0);
    ASSERT_EQ(repo.Git("checkout -q main"), 0);
    EditLevel(garden, "", [](Level& level) {
        level.piece[kMidground][Cell(5, 3)] = 798;
        level.piece[kStamps][Cell(6, 3)] = 2820;
    });
    ASSERT_EQ(repo.Git("commit -q -am ours"), 0);

    std::string out;
    EXPECT_NE(repo.Git("merge -q --no-edit theirs", &out), 0) << out;
    const std::string list = ReadBytes(garden.string() + kConflictListSuffix);
    for (const char* line :
         {"Midground at 5,3: base empty, ours piece 70 of the set \"Basic Stuff\", theirs piece 1 of the set "
          "\"Moss Bricks\" (pieces 0, 798, 31745)\n",
          "Stamps at 6,3: base empty, ours piece 224 of the set \"Basic Stamps\", theirs Ladder (pieces 0, "
          "2820, "
          "2816)\n"})
        EXPECT_NE(list.find(line), std::string::npos) << line << "in:\n" << list;
    // The editor reads the cells and ours' pieces back.
    std::vector<ConflictCell> cells;
    ASSERT_TRUE(ReadConflictCells(list, &cells));
    EXPECT_EQ(cells, (std::vector<ConflictCell>{{kMidground, 5, 3}, {kStamps, 6, 3}}));
    // Ours' pieces come back in the order of the cells above: 798 for Midground 5,3 and 2820 for
    // Stamps 6,3, the middle numbers of the two lines' brackets.
    EXPECT_EQ(ReadConflictOurs(list), (std::vector<long>{798, 2820}));
}

// The same two changes are merged twice. Without a password the tool must refuse and leave ours
// byte for byte; with one, it must merge and write the result enciphered. Along the way the
// password is given in three ways: for all files in git's configuration, in the environment, and
// for one levels file by its name.
TEST(LevelGit, AProtectedLevelMergesUnderThePasswordAndIsRefusedWithout)
{
    Repo repo;
    const fs::path hall = repo.Level(kLockedFolder, "Keep Hall");
    ASSERT_NO_FATAL_FAILURE(CommitBranches(
        repo, hall, kSamplePassword, [](Level& level) { level.piece[kMidground][Cell(15, 3)] = 800; },
        [](Level& level) { level.piece[kMidground][Cell(5, 3)] = 798; }));
    // Kept as raw enciphered bytes, so that the comparison after the refused merge finds even a
    // rewrite that deciphers to the same level.
    const std::string ours = ReadBytes(hall.string());

    // Without the password: git's conflict, in words, and ours untouched.
    std::string out;
    EXPECT_NE(repo.Git("merge -q --no-edit theirs", &out), 0) << out;
    EXPECT_NE(out.find("is protected by a password that was not given"), std::string::npos) << out;
    EXPECT_NE(out.find(kLevelPasswordVariable), std::string::npos) << out;
    EXPECT_EQ(ReadBytes(hall.string()), ours);
    EXPECT_FALSE(fs::exists(hall.string() + kConflictListSuffix));
    // git can abort only a merge that is under way, so this also shows that the refusal left an
    // ordinary conflict behind. It puts main back for the second merge.
    ASSERT_EQ(repo.Git("merge --abort"), 0);
    // The diff says the level is protected, shows no cell, and a line that changed with its bytes.
    std::string diff;
    ASSERT_EQ(repo.Git("diff main theirs", &diff), 0) << diff;
    const std::vector<std::string> lines = ChangedLines(diff);
    // One line removed and one added: the lines that carry the enciphered bytes. They are what
    // makes the diff of two protected levels show a change at all, since no cell is given.
    ASSERT_EQ(lines.size(), 2u) << diff;
    EXPECT_EQ(lines[0].rfind("-enciphered: ", 0), 0u) << diff;
    EXPECT_EQ(lines[1].rfind("+enciphered: ", 0), 0u) << diff;
    // The sign is cut off first; with it the two lines would differ even if they stood for the
    // same bytes.
    EXPECT_NE(lines[0].substr(1), lines[1].substr(1));
    EXPECT_NE(diff.find(" level protected by its levels file's password"), std::string::npos) << diff;
    EXPECT_EQ(diff.find(" at "), std::string::npos) << diff;

    // With it in git's configuration: merged, and still enciphered.
    ASSERT_EQ(repo.Git(std::string("config ") + kLevelPasswordKey + " " + Quote(kSamplePassword)), 0);
    ASSERT_EQ(repo.Git("merge -q --no-edit theirs", &out), 0) << out;
    const std::string merged = ReadBytes(hall.string());
    // A level in plain text holds this tag, so finding it would mean that the merged file was
    // written without being enciphered.
    EXPECT_EQ(merged.find("<dict>"), std::string::npos) << "written in the clear";
    EXPECT_EQ(merged.find(kSamplePassword), std::string::npos);
    ReadBack back(hall, kSamplePassword);
    EXPECT_EQ(back.At(kMidground, Cell(5, 3)), 798);
    EXPECT_EQ(back.At(kMidground, Cell(15, 3)), 800);
    ExpectChecks(repo.work / kLockedFolder, kSamplePassword);
    // The diff shows the cells under the password from the environment.
    setenv(kLevelPasswordVariable, kSamplePassword, 1);
    // With the entry gone from git's configuration, the environment is the one place left that
    // gives the password, and the next diff depends on it. HEAD~1 is main as it was before the
    // merge, so theirs' piece at 15,3 is what the diff adds: 5,3, then the nine empty cells 6 to
    // 14, then 15,3.
    repo.Git("config --unset " + std::string(kLevelPasswordKey));
    repo.Git("diff HEAD~1", &diff);
    EXPECT_NE(diff.find("+Midground at 5,3 to 15,3: piece 70 of the set \"Basic Stuff\"; 9x.72\n"),
              std::string::npos)
        << diff;
    // An empty variable hides no password: the one in git's configuration reads it.
    setenv(kLevelPasswordVariable, "", 1);
    // The configuration entry that names a levels file is read here with the variable set but
    // empty, so an empty value must count as no password given and not as the password itself.
    ASSERT_EQ(repo.Git(std::string("config ") + kLevelPasswordSection +
                       ".\"Locked Keep.tnhlevels\".password " + Quote(kSamplePassword)),
              0);
    repo.Git("diff HEAD~1", &diff);
    EXPECT_NE(diff.find("+Midground at 5,3 to 15,3: piece 70 of the set \"Basic Stuff\"; 9x.72\n"),
              std::string::npos)
        << diff;
    unsetenv(kLevelPasswordVariable);
}

// Each branch is sound taken alone, and no cell or field is changed by both, so a merge that
// looked at nothing but conflicts would go through. Its result would hold piece 30721 in a level
// that no longer uses Garden Bricks. The tool must run the checker on the merged level and refuse
// it.
TEST(LevelGit, AMergeTheLevelsCheckerWouldFailIsRefused)
{
    Repo repo;
    const fs::path garden = repo.Level(kLevelsFolder, "Garden Path");
    ASSERT_NO_FATAL_FAILURE(CommitBranches(
        repo, garden, "",
        // Theirs draws a brick of the file's own set...
        [](Level& level) { level.piece[kMidground][Cell(9, 2)] = 30721; },
        // ... which ours takes out of the level, with its pieces.
        [](Level& level) {
            // Ours has to pass the checker by itself, so the pieces from 30720 up go out of all 9
            // layers together with the set they belong to.
            for (UInt32 l = 0; l < 9; l++)
                for (UInt32 c = 0; c < 280; c++)
                    if (level.piece[l][c] >= 30720) level.piece[l][c] = 0;
            // Cutting the count to 2 drops the set at index 2, the last one. If the sample's sets
            // stood in another order, this would take away a different one, so the name is checked
            // first.
            ASSERT_EQ(Text(level.psetName[2]), "Garden Bricks");
            level.numPieceSets = 2;
        }));
    const std::string ours = ReadBytes(garden.string());
    ExpectChecks(repo.work / kLevelsFolder);

    std::string out;
    EXPECT_NE(repo.Git("merge -q --no-edit theirs", &out), 0) << out;
    // The checker's message counts layers from 1, so layer 4 is kMidground, which is 3 here.
    EXPECT_NE(
        out.find("the levels checker finds error: 1 piece lies outside the ranges of its piece sets (the "
                 "first: piece 30721 in layer 4 at 9, 2)"),
        std::string::npos)
        << out;
    EXPECT_EQ(ReadBytes(garden.string()), ours);
}

// The tool is started directly, not through git, on five texts that are no level. Each is given to
// it as the file to show, then as theirs and as ours of a merge.
TEST(LevelGit, ALevelThatDoesNotReadIsRefusedInWordsAndChangesNothing)
{
    Repo repo;
    const std::string garden = repo.Level(kLevelsFolder, "Garden Path").string();
    const std::string bytes = ReadBytes(garden);
    const fs::path scratch = repo.root / "scratch";
    fs::create_directories(scratch);
    const struct
    {
        const char* what;
        std::string text;
        const char* says;
    } files[] = {
        {"cut short", bytes.substr(0, bytes.size() / 2), "cut short"},
        {"no level", "<dict></dict>", "damaged"},
        {"not a property list", std::string(200, 'x'), "cannot be read"},
        {"empty", "", "damaged"},
        {"bytes that are not text", std::string(150, '\0') + bytes.substr(0, 300) + std::string(150, '\x7f'),
         "cut short"},
    };
    for (const auto& f : files) {
        SCOPED_TRACE(f.what);
        const std::string bad = (scratch / "bad.plist").string(), ours = (scratch / "ours.plist").string();
        // Both files are written anew for each text, as the merge runs below are given them to
        // work on and the comparisons need to know exactly what they held.
        WriteBytes(bad, f.text);
        WriteBytes(ours, bytes);
        const std::string out = (scratch / "out.txt").string();
        auto run = [&](const std::string& args) {
            const int status =
                std::system((Quote(TARN_LEVEL_TEXT) + " " + args + " > " + Quote(out) + " 2>&1").c_str());
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        };
        // The text form says so and lets git go on.
        EXPECT_EQ(run(Quote(bad)), 0);
        EXPECT_EQ(ReadBytes(out).rfind("level damaged (" + std::to_string(f.text.size()) + " bytes): ", 0),
                  0u)
            << ReadBytes(out);
        EXPECT_NE(ReadBytes(out).find(f.says), std::string::npos) << ReadBytes(out);
        // Text that does not read must be called damaged and not taken for an enciphered level, or
        // a designer would be sent looking for a password.
        EXPECT_EQ(ReadBytes(out).find("protected"), std::string::npos) << ReadBytes(out);
        // As theirs, and as ours, of a merge: refused, the file git gave as ours as it was.
        EXPECT_EQ(
            run("merge " + Quote(garden) + " " + Quote(ours) + " " + Quote(bad) + " 'Garden Path.plist'"), 1);
        EXPECT_NE(ReadBytes(out).find("was not merged: theirs cannot be read"), std::string::npos)
            << ReadBytes(out);
        // The second file of the command is where a merge leaves its result, so it is the one that
        // must be unchanged after a refusal: the good level here, and the bad text when the two
        // change places below.
        EXPECT_EQ(ReadBytes(ours), bytes);
        EXPECT_EQ(
            run("merge " + Quote(garden) + " " + Quote(bad) + " " + Quote(ours) + " 'Garden Path.plist'"), 1);
        EXPECT_NE(ReadBytes(out).find("was not merged: ours cannot be read"), std::string::npos)
            << ReadBytes(out);
        EXPECT_EQ(ReadBytes(bad), f.text);
    }
}

namespace level_git {

// Merges the branch "theirs" into main, and main into theirs, each from the
// branches as committed; `check` sees the merge's exit status, its words and
// which way it went, then the merge is undone.
template <typename Check> void MergeBothWays(const Repo& repo, Check check)
{
    // Once from each branch's side, because ours and theirs change places: a rule that favours one
    // side, or a file one side has and the other lacks, may show in one direction alone.
    for (const auto& [on, other] :
         {std::pair<const char*, const char*>{"main", "theirs"}, {"theirs", "main"}}) {
        SCOPED_TRACE(std::string("merging ") + other + " into " + on);
        ASSERT_EQ(repo.Git(std::string("checkout -q ") + on), 0);
        std::string before;
        ASSERT_EQ(repo.Git("rev-parse HEAD", &before), 0);
        // git prints the commit as 40 hexadecimal digits and a line end. Cutting the text to 40
        // drops the line end, which would otherwise split the reset command below in two.
        before.resize(40);
        std::string out;
        const int status = repo.Git(std::string("merge -q --no-edit ") + other, &out);
        // `check` runs while the merge's result is still in the work tree. An ASSERT that fails
        // inside it leaves `check` alone, so the merge is still undone afterwards.
        check(status, out, std::string(on) == "main");
        // The status is not looked at, since a merge that went through leaves nothing to abort;
        // the reset after it takes that merge's commit back. `clean` then removes files git does
        // not track, such as a list of conflicts, which a reset leaves lying.
        repo.Git("merge --abort");
        ASSERT_EQ(repo.Git("reset -q --hard " + before), 0);
        repo.Git("clean -fdq");
    }
    ASSERT_EQ(repo.Git("checkout -q main"), 0);
}

// Every cell of the merged level the base's, moved `dx` columns, but those listed.
struct Painted
{
    // A painted cell is given by its place in the merged level, after any move, and not by its
    // place in the base.
    int layer;
    int x, y;
    UInt16 piece;
};
void ExpectCells(ReadBack& merged, ReadBack& base, int dx, const std::vector<Painted>& painted)
{
    for (int l = 0; l < 9; l++)
        for (int y = 0; y < merged.level.sizeY; y++)
            for (int x = 0; x < merged.level.sizeX; x++) {
                // A cell of the merged level is traced back to the base: with dx 20, column 27
                // came from column 7. Columns that lead outside 0 to 19 belong to the room that
                // was added and must be empty. The rows are not moved, so the merged level must be
                // no higher than the base's 14.
                UInt16 want = x - dx >= 0 && x - dx < 20 ? base.At(l, Cell(x - dx, y)) : 0;
                for (const Painted& p : painted)
                    if (p.layer == l && p.x == x && p.y == y) want = p.piece;
                EXPECT_EQ(merged.level.piece[UInt32(l)][UInt32(y * merged.level.sizeX + x)], want)
                    << LevelLayerName(l) << " at " << x << "," << y;
            }
}

} // namespace level_git

// Theirs widens the level by a room while ours paints by the old columns. With the room added at
// the left, ours' piece at 7,5 has to land at 27,5; added at the right, it stays. The merge must
// do so whichever branch is the resized one.
TEST(LevelGit, OneBranchResizesTheOtherPaintsAndTheCellsMoveWithTheResize)
{
    const struct
    {
        const char* what;
        SInt16 left;
        int dx;
    } rooms[] = {{"a room added at the left", -20, 20}, {"a room added at the right", 0, 0}};
    for (const auto& room : rooms) {
        SCOPED_TRACE(room.what);
        Repo repo;
        const fs::path garden = repo.Level(kLevelsFolder, "Garden Path");
        ReadBack base(garden);
        // The corners are given in the old level's columns: left -20 makes the right edge 20 and
        // left 0 makes it 40, so both levels end up 40 wide.
        ASSERT_NO_FATAL_FAILURE(CommitBranches(
            repo, garden, "", [&](Level& level) { Resize(level, room.left, 0, SInt16(room.left + 40), 14); },
            [](Level& level) {
                level.piece[kMidground][Cell(7, 5)] = 798;
                level.piece[kScenery][Cell(6, 2)] = 3110;
            }));
        MergeBothWays(repo, [&](int status, const std::string& out, bool) {
            EXPECT_EQ(status, 0) << out;
            EXPECT_FALSE(fs::exists(garden.string() + kConflictListSuffix));
            ReadBack merged(garden);
            ASSERT_EQ(merged.level.sizeX, 40);
            ASSERT_EQ(merged.level.sizeY, 14);
            ExpectCells(merged, base, room.dx,
                        {{kMidground, 7 + room.dx, 5, 798}, {kScenery, 6 + room.dx, 2, 3110}});
            ExpectChecks(repo.work / kLevelsFolder);
        });
    }
}

// The width and height alone do not tell what a resize did: from -20 to 20 a level 40 wide stays
// 40 wide while its cells move 20 columns right. The merge has to find the move from the cells,
// and the garden's copy in the room below makes two rooms look alike.
TEST(LevelGit, AResizeThatAddsRoomsAtOneSideAndCutsThemAtAnotherMovesTheOtherBranchsCells)
{
    // The garden in the top-left room of four, its copy in the room below it;
    // theirs moves the grid (rooms left, x = their column less `left`), ours paints.
    const struct
    {
        const char* what;
        SInt16 left, top, right, bottom;
    } resizes[] = {
        {"a room added at the left, the room at the right cut: the size kept", -20, 0, 20, 28},
        {"a room added at the left and at the right, the rooms below cut", -20, 0, 60, 14},
        {"a room added above, the rooms at the right cut", 0, -14, 20, 28},
    };
    for (const auto& r : resizes) {
        SCOPED_TRACE(r.what);
        Repo repo;
        const fs::path garden = repo.Level(kLevelsFolder, "Garden Path");
        // Resizing to 40 by 28 keeps the garden in the top-left room. Its rows 0 to 13 are then
        // copied to rows 14 to 27 in all layers; source and target share no row, so the order of
        // copying does not matter. The two rooms at the right are not written to.
        EditLevel(garden, "", [](Level& level) {
            Resize(level, 0, 0, 40, 28);
            for (SInt16 l = 0; l < level.numLayers; l++)
                for (int y = 0; y < 14; y++)
                    for (int x = 0; x < 20; x++)
                        level.piece[UInt32(l)][UInt32((y + 14) * 40 + x)] =
                            level.piece[UInt32(l)][UInt32(y * 40 + x)];
        });
        ASSERT_EQ(repo.Git("commit -q -am 'four rooms'"), 0);
        ReadBack base(garden);
        ASSERT_NO_FATAL_FAILURE(CommitBranches(
            repo, garden, "", [&](Level& level) { Resize(level, r.left, r.top, r.right, r.bottom); },
            [](Level& level) {
                // Both paints lie in the top-left room, which each of the three resizes keeps, so
                // none of them is cut off and no conflict is due.
                level.piece[kMidground][UInt32(5 * 40 + 7)] = 798;
                level.piece[kScenery][UInt32(2 * 40 + 6)] = 3110;
            }));
        const int width = r.right - r.left, height = r.bottom - r.top;
        MergeBothWays(repo, [&](int status, const std::string& out, bool) {
            EXPECT_EQ(status, 0) << out;
            EXPECT_FALSE(fs::exists(garden.string() + kConflictListSuffix));
            ReadBack merged(garden);
            ASSERT_EQ(merged.level.sizeX, width);
            ASSERT_EQ(merged.level.sizeY, height);
            int wrong = 0;
            for (int l = 0; l < 9; l++)
                for (int y = 0; y < height; y++)
                    for (int x = 0; x < width; x++) {
                        // This goes from the merged cell back to the base: with left -20, column
                        // 27 gives base column 7. With top -14, row 19 gives base row 5. A place
                        // outside the base's 40 by 28 was added by the resize and must be empty.
                        const int bx = x + r.left, by = y + r.top;
                        UInt16 want = bx >= 0 && by >= 0 && bx < 40 && by < 28
                                          ? base.level.piece[UInt32(l)][UInt32(by * 40 + bx)]
                                          : 0;
                        if (l == kMidground && bx == 7 && by == 5) want = 798;
                        if (l == kScenery && bx == 6 && by == 2) want = 3110;
                        const UInt16 got = merged.level.piece[UInt32(l)][UInt32(y * width + x)];
                        // A move that went wrong would make hundreds of cells differ. The count
                        // goes on for all of them, while just the first five are written out.
                        if (got != want && ++wrong <= 5)
                            ADD_FAILURE() << LevelLayerName(l) << " at " << x << "," << y << ": " << got
                                          << ", not " << want;
                    }
            EXPECT_EQ(wrong, 0) << "cells other than the resize's and ours' paints";
            ExpectChecks(repo.work / kLevelsFolder);
        });
    }
}

// Both sides make the same resize, which must count as one agreed change and not as a conflict of
// sizes. One paint lies in the added room, at column 30 of row 5, or cell 5 * 40 + 30 = 230, and
// the other in the old one.
TEST(LevelGit, BothBranchesResizingAlikeMergeTheirCells)
{
    Repo repo;
    const fs::path garden = repo.Level(kLevelsFolder, "Garden Path");
    ReadBack base(garden);
    ASSERT_NO_FATAL_FAILURE(CommitBranches(
        repo, garden, "",
        [](Level& level) {
            Resize(level, 0, 0, 40, 14);
            level.piece[kMidground][5 * 40 + 30] = 799;
        },
        [](Level& level) {
            Resize(level, 0, 0, 40, 14);
            level.piece[kMidground][3 * 40 + 2] = 798;
        }));
    MergeBothWays(repo, [&](int status, const std::string& out, bool) {
        EXPECT_EQ(status, 0) << out;
        EXPECT_FALSE(fs::exists(garden.string() + kConflictListSuffix));
        ReadBack merged(garden);
        ASSERT_EQ(merged.level.sizeX, 40);
        ExpectCells(merged, base, 0, {{kMidground, 30, 5, 799}, {kMidground, 2, 3, 798}});
        ExpectChecks(repo.work / kLevelsFolder);
    });
}

// Theirs brings both a new set and a piece drawn with it, so the merged level is correct only
// together with a file that git handles separately. The checker must find that set whether or not
// git has put it into the work tree when the driver runs.
TEST(LevelGit, APieceSetTheOtherBranchAddedIsFoundWhereGitPutsIt)
{
    Repo repo;
    const fs::path folder = repo.work / kLevelsFolder, garden = repo.Level(kLevelsFolder, "Garden Path");
    ReadBack base(garden);
    ASSERT_EQ(repo.Git("checkout -q -b theirs"), 0);
    // Theirs: a set of its own, painted.
    ASSERT_NO_FATAL_FAILURE(AddMossBricks(folder));
    EditLevel(garden, "", [](Level& level) {
        level.AddPieceSet("Moss Bricks");
        level.piece[kMidground][Cell(4, 6)] = 31745;
    });
    ASSERT_EQ(repo.Git("add -A"), 0);
    ASSERT_EQ(repo.Git("commit -q -m theirs"), 0);
    ExpectChecks(folder);
    ASSERT_EQ(repo.Git("checkout -q main"), 0);
    EditLevel(garden, "", [](Level& level) { level.piece[kMidground][Cell(15, 3)] = 800; });
    ASSERT_EQ(repo.Git("commit -q -am ours"), 0);

    MergeBothWays(repo, [&](int status, const std::string& out, bool) {
        EXPECT_EQ(status, 0) << out;
        ReadBack merged(garden);
        // The level had three sets. This stops the check before psetName[3] is read if the fourth
        // did not come through.
        ASSERT_EQ(merged.level.numPieceSets, 4);
        EXPECT_EQ(Text(merged.level.psetName[3]), "Moss Bricks");
        ExpectCells(merged, base, 0, {{kMidground, 4, 6, 31745}, {kMidground, 15, 3, 800}});
        ExpectChecks(folder);
    });
    // A cherry-pick names no commit of theirs: the check is left to the designer, in words.
    std::string out;
    // main is checked out again after MergeBothWays. The pick succeeds with a warning instead of a
    // refusal, since the tool cannot reach the new set yet; once git is done the file is there,
    // and the check at the end passes.
    ASSERT_EQ(repo.Git("cherry-pick theirs", &out), 0) << out;
    EXPECT_NE(
        out.find("\"Piece Sets/Moss Bricks.plist\", which is not in the work tree yet: once the merge is "
                 "done, check the levels file with TarnCheckLevels"),
        std::string::npos)
        << out;
    ReadBack picked(garden);
    ExpectCells(picked, base, 0, {{kMidground, 4, 6, 31745}, {kMidground, 15, 3, 800}});
    ExpectChecks(folder);
}

// The level exists on both branches and not in the base, so there is no earlier cell to tell which
// side changed what. Where the two differ each place is a conflict; where they agree, as at 1,1,
// it is simply taken.
TEST(LevelGit, BothBranchesAddingALevelOfOneNameMergeTwoWays)
{
    Repo repo;
    const fs::path garden = repo.Level(kLevelsFolder, "Garden Path"),
                   cellar = repo.Level(kLevelsFolder, "Cellar");
    ReadBack base(garden);
    // Cellar is a copy of Garden Path in which one cell is painted alike on both branches and one
    // is not. copy_file refuses to overwrite, so the checkout must come first: it takes away the
    // Cellar of the branch that was left.
    auto add = [&](const char* branch, int x, UInt16 piece) {
        ASSERT_EQ(repo.Git(std::string("checkout -q ") + branch), 0);
        fs::copy_file(garden, cellar);
        EditLevel(cellar, "", [&](Level& level) {
            level.piece[kMidground][Cell(1, 1)] = 286;
            level.piece[kMidground][Cell(x, 2)] = piece;
        });
        ASSERT_EQ(repo.Git("add -A"), 0);
        ASSERT_EQ(repo.Git("commit -q -m cellar"), 0);
    };
    // The branch is made here without being entered, since `add` checks out the one it is given,
    // and main has to be without a Cellar when theirs starts.
    ASSERT_EQ(repo.Git("branch theirs"), 0);
    ASSERT_NO_FATAL_FAILURE(add("theirs", 8, 799));
    ASSERT_NO_FATAL_FAILURE(add("main", 12, 798));

    MergeBothWays(repo, [&](int status, const std::string& out, bool onMain) {
        EXPECT_NE(status, 0) << out;
        // With no common ancestor git hands the driver an empty file as the base. That must be
        // read as no level at all, though the same empty file is damaged when it stands for one of
        // the sides.
        EXPECT_EQ(out.find("damaged"), std::string::npos) << out;
        const std::string list = ReadBytes(cellar.string() + kConflictListSuffix);
        // The numbers are the base's, ours' and theirs': none, as there is no base, then 0 for an
        // empty cell and 799. From the other branch the last two change places.
        const std::string at8 =
            onMain ? "ours empty, theirs piece 71 of the set \"Basic Stuff\" (pieces none, 0, 799)"
                   : "ours piece 71 of the set \"Basic Stuff\", theirs empty (pieces none, 799, 0)";
        const std::string at12 =
            onMain ? "ours piece 70 of the set \"Basic Stuff\", theirs empty (pieces none, 798, 0)"
                   : "ours empty, theirs piece 70 of the set \"Basic Stuff\" (pieces none, 0, 798)";
        for (const std::string& line :
             {"Midground at 8,2: base none, " + at8 + "\n", "Midground at 12,2: base none, " + at12 + "\n"})
            EXPECT_NE(list.find(line), std::string::npos) << line << "in:\n" << list;
        // Both sides hold 286 at 1,1, so it must not be listed. The piece is still expected in the
        // merged level below, along with the paint of whichever branch is ours.
        EXPECT_EQ(list.find("1,1"), std::string::npos) << list;
        ReadBack merged(cellar);
        ExpectCells(merged, base, 0,
                    {{kMidground, 1, 1, 286},
                     onMain ? Painted{kMidground, 12, 2, 798} : Painted{kMidground, 8, 2, 799}});
        ExpectChecks(repo.work / kLevelsFolder);
    });
}

// The list of conflicts is a plain text file beside an enciphered level, so it may say where the
// sides differ but not what they hold there. It gives a git command instead, which shows a side to
// someone who has the password.
TEST(LevelGit, AProtectedLevelsConflictsAreListedWithoutWhatTheSidesHold)
{
    Repo repo;
    const fs::path hall = repo.Level(kLockedFolder, "Keep Hall");
    ASSERT_NO_FATAL_FAILURE(CommitBranches(
        repo, hall, kSamplePassword,
        [](Level& level) {
            level.piece[kMidground][Cell(5, 3)] = 799;
            SetNote(level, Cell(4, 4), "the vault code is 4711");
        },
        [](Level& level) {
            level.piece[kMidground][Cell(5, 3)] = 798;
            SetNote(level, Cell(4, 4), "the vault code is 1147");
        }));
    ASSERT_EQ(repo.Git(std::string("config ") + kLevelPasswordSection +
                       ".\"Locked Keep.tnhlevels\".password " + Quote(kSamplePassword)),
              0);
    std::string out;
    EXPECT_NE(repo.Git("merge -q --no-edit theirs", &out), 0) << out;
    const std::string list = ReadBytes(hall.string() + kConflictListSuffix);
    for (const char* line : {"Midground at 5,3: base, ours and theirs withheld\n",
                             "params at 4,4: base, ours and theirs withheld\n",
                             "git cat-file --textconv :1:\"levels/Locked Keep.tnhlevels/Keep Hall.plist\""})
        EXPECT_NE(list.find(line), std::string::npos) << line << " in:\n" << list;
    // Both notes, both piece numbers and the password itself are looked for. The numbers in
    // brackets that other levels' lines carry have to be left out as well.
    for (const char* secret : {"4711", "1147", "798", "799", kSamplePassword})
        EXPECT_EQ(list.find(secret), std::string::npos) << secret << " in:\n" << list;
    std::vector<ConflictCell> cells;
    ASSERT_TRUE(ReadConflictCells(list, &cells));
    // The line without its pieces must still be read back as a cell, so the place can be found in
    // a protected level too.
    EXPECT_EQ(cells, (std::vector<ConflictCell>{{kMidground, 5, 3}}));
    // Where the list says, under the password: theirs' side.
    std::string theirs;
    // During a conflict git keeps the three versions of a file in its index: 1 is the base, 2 ours
    // and 3 theirs. Asked for by path, the version goes through the text form, which deciphers it
    // with the password configured above.
    ASSERT_EQ(repo.Git("cat-file --textconv \":3:levels/Locked Keep.tnhlevels/Keep Hall.plist\"", &theirs),
              0);
    EXPECT_NE(theirs.find("Midground at 5,3: piece 71 of the set \"Basic Stuff\""), std::string::npos)
        << theirs;
    ReadBack merged(hall, kSamplePassword);
    EXPECT_EQ(merged.At(kMidground, Cell(5, 3)), 798);
}

// git stops a log when a text form ends with an error. The tool must therefore describe a level it
// cannot read and end well, so that the commits before and after the broken one are still shown.
TEST(LevelGit, ALevelThatCannotBeReadInHistoryDoesNotStopTheLog)
{
    Repo repo;
    const fs::path garden = repo.Level(kLevelsFolder, "Garden Path");
    const std::string bytes = ReadBytes(garden.string());
    WriteBytes(garden.string(), bytes.substr(0, bytes.size() / 2));
    ASSERT_EQ(repo.Git("commit -q -am cut"), 0);
    // The whole level is put back before the edit, since EditLevel has to read the file it changes
    // and half of it would not do.
    WriteBytes(garden.string(), bytes);
    EditLevel(garden, "", [](Level& level) { level.piece[kMidground][Cell(7, 5)] = 798; });
    ASSERT_EQ(repo.Git("commit -q -am mended"), 0);
    std::string log;
    ASSERT_EQ(repo.Git("log -p", &log), 0) << log;
    EXPECT_NE(log.find("+level damaged (" + std::to_string(bytes.size() / 2) + " bytes): "),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("+Midground at 7,5: piece 70 of the set \"Basic Stuff\""), std::string::npos) << log;
}

namespace level_git {

// A levels file's every level, set, sky map and options given another
// password, as File > Password leaves them.
void ChangePassword(const fs::path& folder, const char* from, const char* to)
{
    // Piece sets and sky maps lie in folders of their own, so the walk goes down into them. Files
    // that are not .plist are passed over; the options are dealt with below because they are
    // enciphered differently.
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.path().extension() != ".plist") continue;
        std::string bytes = ReadBytes(entry.path().string());
        // The same call enciphers and deciphers: run with the old password it gives the plain
        // text, and run again with the new one it enciphers that. Skipping the first would leave
        // the file under both passwords at once.
        CryptData(bytes.data(), long(bytes.size()), PStr(from));
        CryptData(bytes.data(), long(bytes.size()), PStr(to));
        WriteBytes(entry.path().string(), bytes);
    }
    const std::string options = (folder / "Options.txt").string();
    FILE* file = OpenFile(options.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    PlistTag root;
    const std::string key = SampleEnvironment::keys.options;
    // The options are not enciphered under the levels' password but under a key of their own,
    // which stays the same. They hold the password as the value of "Crypt Key", so that value has
    // to change together with the files, or the checker would try the old password on them.
    ASSERT_EQ(root.LoadEncryptedFile(file, PStr(key.c_str())), 0);
    CloseFile(&file);
    root.SetString("Crypt Key", to);
    TextBuffer text;
    root.SaveBuffer(&text);
    text.CryptData(PStr(key.c_str()));
    WriteBytes(options, std::string(reinterpret_cast<const char*>(text.Start()), size_t(text.DataSize())));
    root.DeleteChildren();
}

} // namespace level_git

// One branch rewrites every property list under the new password while the other edits a level
// under the old one. The merge has to read each side with the password that fits and write the
// result under the new one, from whichever branch it is started, or the file would be left with
// levels under two passwords.
TEST(LevelGit, APasswordChangedOnOneBranchLeavesTheLevelsFileUnderTheNewOne)
{
    const char kNewPassword[] = "Fern&Gate9";
    Repo repo;
    const fs::path locked = repo.work / kLockedFolder, hall = repo.Level(kLockedFolder, "Keep Hall");
    ReadBack base(hall, kSamplePassword);
    ASSERT_EQ(repo.Git("checkout -q -b theirs"), 0);
    ASSERT_NO_FATAL_FAILURE(ChangePassword(locked, kSamplePassword, kNewPassword));
    ExpectChecks(locked, kNewPassword);
    ASSERT_EQ(repo.Git("commit -q -am password"), 0);
    ASSERT_EQ(repo.Git("checkout -q main"), 0);
    EditLevel(hall, kSamplePassword, [](Level& level) { level.piece[kMidground][Cell(5, 3)] = 798; });
    ASSERT_EQ(repo.Git("commit -q -am ours"), 0);
    // The old password for every file, the new one for the levels file's own entry.
    ASSERT_EQ(repo.Git(std::string("config ") + kLevelPasswordKey + " " + Quote(kSamplePassword)), 0);
    // Both passwords are within the tool's reach now. The entry that names the levels file gives
    // the new one, and the general entry above it the old one, which the versions from before the
    // change still need.
    ASSERT_EQ(repo.Git(std::string("config ") + kLevelPasswordSection +
                       ".\"Locked Keep.tnhlevels\".password " + Quote(kNewPassword)),
              0);
    MergeBothWays(repo, [&](int status, const std::string& out, bool) {
        EXPECT_EQ(status, 0) << out;
        ReadBack merged(hall, kNewPassword);
        ExpectCells(merged, base, 0, {{kMidground, 5, 3, 798}});
        ExpectChecks(locked, kNewPassword);
    });
}

// A property list can be read by taking its dictionary and passing over the rest, which would let
// a file with git's conflict markers go unseen. The checker must refuse words around or inside the
// dictionary, and still accept an XML prologue, a plist element and white space.
TEST(LevelGit, TheCheckerRefusesAPropertyListWithTextAroundItsDictionary)
{
    Repo repo;
    const fs::path folder = repo.work / kLevelsFolder, set = folder / "Piece Sets" / "Garden Bricks.plist";
    const std::string bytes = ReadBytes(set.string());
    const struct
    {
        const char* what;
        std::string text;
        // A null pointer means that the file must pass, which is also how the expected verdict is
        // worked out below.
        const char* says; // nothing: passes
    } cases[] = {
        {"git's conflict markers around two copies",
         "<<<<<<< HEAD\n" + bytes + "\n=======\n" + bytes + "\n>>>>>>> theirs\n",
         "text before its dictionary"},
        {"a second copy after it", bytes + "\n" + bytes, "text after its dictionary"},
        {"conflict markers inside it",
         bytes.substr(0, bytes.find("\t<key>Hidden")) + "<<<<<<< HEAD\r=======\r>>>>>>> theirs\r" +
             bytes.substr(bytes.find("\t<key>Hidden")),
         "it holds a merge's conflict markers"},
        {"a line of words before it", "kept ours\n" + bytes, "text before its dictionary"},
        {"an XML prologue and a plist element",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE plist>\n<plist version=\"1.0\">\n" + bytes +
             "\n</plist>\n",
         nullptr},
        {"white space around it", "\n\t " + bytes + "\r\n\n", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteBytes(set.string(), c.text);
        std::vector<CheckedFile> files;
        // The count returned is not used: the case is about the one set it rewrote, so its verdict
        // is looked up by name. `found` guards against a checker that never reports the file, when
        // the loop would check nothing.
        CheckLevelsFile(folder.string(), "", SampleEnvironment::keys.options, &files);
        bool found = false;
        for (const CheckedFile& f : files)
            if (f.name == "Piece Sets/Garden Bricks.plist") {
                found = true;
                EXPECT_EQ(f.failed, c.says != nullptr) << f.text;
                if (c.says) {
                    EXPECT_NE(f.text.find(std::string("error: ") + c.says), std::string::npos) << f.text;
                }
            }
        EXPECT_TRUE(found);
    }
    // The original bytes go back, and the whole levels file must then pass, so the refusals above
    // came from the texts tried and from nothing else in the folder.
    WriteBytes(set.string(), bytes);
    ExpectChecks(folder);
}

namespace level_git {

// Changes the text of a property list file of a levels file: plain, or
// enciphered under `key`.
void ChangeText(const fs::path& file, const std::string& key, const std::string& from, const std::string& to)
{
    // An empty key means a plain file. Otherwise the whole text is deciphered, changed and
    // enciphered again with the same call and key. The replacement may be longer or shorter than
    // what it replaces, and the first match alone is changed.
    std::string bytes = ReadBytes(file.string());
    if (!key.empty()) CryptData(bytes.data(), long(bytes.size()), PStr(key.c_str()));
    const size_t at = bytes.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    bytes.replace(at, from.size(), to);
    if (!key.empty()) CryptData(bytes.data(), long(bytes.size()), PStr(key.c_str()));
    WriteBytes(file.string(), bytes);
}

} // namespace level_git

// The two branches change keys that stand next to each other, where a merge by lines would report
// a conflict. Read as keys, nothing is changed twice: Private and Hidden in the set, two parts of
// the sky's colours, and in the options the value of Start Level against a key added right after
// it.
TEST(LevelGit, PieceSetsSkyMapsAndOptionsMergeKeyByKeyAndShowAsText)
{
    Repo repo;
    const fs::path folder = repo.work / kLevelsFolder, set = folder / "Piece Sets" / "Garden Bricks.plist",
                   sky = folder / "Sky Maps" / "Garden Sky.plist",
                   options = repo.work / kLockedFolder / "Options.txt";
    const std::string optionsKey = SampleEnvironment::keys.options;
    ASSERT_EQ(repo.Git("checkout -q -b theirs"), 0);
    // Keys on neighbouring lines, and a key of a dictionary inside.
    ChangeText(set, "", "<key>Private</key>\r\t<false/>", "<key>Private</key>\r\t<true/>");
    ChangeText(sky, "", "<integer>32639</integer>", "<integer>1000</integer>");
    ChangeText(options, optionsKey, "<string>Keep Hall</string>", "<string>Keep Vault</string>");
    ASSERT_EQ(repo.Git("commit -q -am theirs"), 0);
    ASSERT_EQ(repo.Git("checkout -q main"), 0);
    ChangeText(set, "", "<key>Hidden</key>\r\t<false/>", "<key>Hidden</key>\r\t<true/>");
    ChangeText(sky, "", "<integer>19532</integer>", "<integer>2000</integer>");
    ChangeText(options, optionsKey, "<string>Keep Hall</string>",
               "<string>Keep Hall</string>\r\t<key>Extra</key>\r\t<integer>1</integer>");
    ASSERT_EQ(repo.Git("commit -q -am ours"), 0);

    // The diff names each key with its value; the options' password never shows.
    std::string diff;
    // The diff goes from main to theirs, so what ours added shows with a minus and what theirs
    // added with a plus. The line for the password is the same on both sides and begins with a
    // space.
    ASSERT_EQ(repo.Git("diff main theirs", &diff), 0) << diff;
    for (const char* line :
         {"-Hidden: <true/>", "+Private: <true/>", "+Sky Color / Green: <integer>1000</integer>",
          "+Start Level: <string>Keep Vault</string>", " Crypt Key: (a password is set)"})
        EXPECT_NE(diff.find(std::string("\n") + line + "\n"), std::string::npos) << line << " in:\n" << diff;
    EXPECT_EQ(diff.find(kSamplePassword), std::string::npos) << diff;

    MergeBothWays(repo, [&](int status, const std::string& out, bool) {
        EXPECT_EQ(status, 0) << out;
        const std::string setText = ReadBytes(set.string()), skyText = ReadBytes(sky.string());
        for (const char* part : {"<key>Hidden</key>\r\t<true/>", "<key>Private</key>\r\t<true/>"})
            EXPECT_NE(setText.find(part), std::string::npos) << part;
        EXPECT_EQ(setText.find("<<<<<<<"), std::string::npos);
        for (const char* part : {"<integer>1000</integer>", "<integer>2000</integer>"})
            EXPECT_NE(skyText.find(part), std::string::npos) << part;
        ExpectChecks(folder);
        ExpectChecks(repo.work / kLockedFolder, kSamplePassword);
        std::string text;
        // The merged options are enciphered in the repository, so they are read through the text
        // form, from the commit the merge made. Both sides' work must be there: theirs' new value,
        // followed by ours' added key.
        ASSERT_EQ(repo.Git("cat-file --textconv \"HEAD:levels/Locked Keep.tnhlevels/Options.txt\"", &text),
                  0);
        EXPECT_NE(text.find("Start Level: <string>Keep Vault</string>\nExtra: <integer>1</integer>\n"),
                  std::string::npos)
            << text;
    });
}

// The marks of a set's pieces merge by key like the other property lists. Theirs adds a terrain
// and marks piece 2 with it; ours adds to piece 1's marks and marks piece 3. No piece is marked by
// both, so the result must be the sum of the two.
TEST(LevelGit, ASetsTerrainMarksMergePieceByPieceAndShowAsText)
{
    Repo repo;
    const fs::path folder = repo.work / kLevelsFolder, sets = folder / "Piece Sets";
    const fs::path marksFile = sets / "Garden Bricks.terrains";
    TerrainSet marks;
    marks.terrains.push_back({"moss", 40, 160, 60});
    PieceMarks m;
    // A mark holds the number of a terrain in the set's list, counted from 1: moss is 1 here, and
    // the water that theirs adds below is 2.
    m.at[kSpotTopLeft] = 1;
    marks.marks[1] = m;
    ASSERT_EQ(SaveTerrains(sets.string(), "Garden Bricks", marks), 0);
    ASSERT_EQ(repo.Git("add -A"), 0);
    ASSERT_EQ(repo.Git("commit -q -m marks"), 0);
    ASSERT_EQ(repo.Git("checkout -q -b theirs"), 0);
    // Theirs: a second terrain, and piece 2's middle of it.
    TerrainSet theirs = marks;
    theirs.terrains.push_back({"water", 20, 60, 200});
    PieceMarks water;
    water.at[kSpotMiddle] = 2;
    theirs.marks[2] = water;
    ASSERT_EQ(SaveTerrains(sets.string(), "Garden Bricks", theirs), 0);
    ASSERT_EQ(repo.Git("commit -q -am theirs"), 0);
    ASSERT_EQ(repo.Git("checkout -q main"), 0);
    // Ours: piece 1's top too, and piece 3's top.
    TerrainSet ours = marks;
    ours.marks[1].at[kSpotTop] = 1;
    PieceMarks top;
    top.at[kSpotTop] = 1;
    ours.marks[3] = top;
    ASSERT_EQ(SaveTerrains(sets.string(), "Garden Bricks", ours), 0);
    ASSERT_EQ(repo.Git("commit -q -am ours"), 0);

    std::string diff;
    ASSERT_EQ(repo.Git("diff main theirs", &diff), 0) << diff;
    // A piece's marks are shown as one line of nine places with a dash where there is none. The
    // middle is the last place, so piece 2's water stands at its end.
    for (const char* line : {"+Terrains / 2 / Name: <string>water</string>",
                             "+Pieces / 2 / Marks: <string>- - - - - - - - 2</string>"})
        EXPECT_NE(diff.find(std::string("\n") + line + "\n"), std::string::npos) << line << " in:\n" << diff;

    MergeBothWays(repo, [&](int status, const std::string& out, bool) {
        EXPECT_EQ(status, 0) << out;
        // What is expected is built from ours, which already has pieces 1 and 3, with theirs' list
        // of terrains and theirs' piece 2 put in. It is the same for both directions.
        TerrainSet merged, want = ours;
        want.terrains = theirs.terrains;
        want.marks[2] = water;
        std::string fault;
        ASSERT_EQ(LoadTerrains(sets.string(), "Garden Bricks", &merged, &fault), 0) << fault;
        EXPECT_TRUE(merged == want) << ReadBytes(marksFile.string());
        ExpectChecks(folder);
    });
}

// Marks whose keys merge one by one may still not be marks: a terrain
// renamed on one branch to the name of one the other added (two terrains of
// one name), or a terrain taken out on one branch (the ones after it
// renumbered) while the other marks a piece with the last of them (a mark of
// a terrain the list no longer holds). Such a merge is refused in words,
// git's conflict standing and the file holding the branch's own marks.
TEST(LevelGit, TerrainMarksThatWouldMergeIntoNoMarksAreRefused)
{
    // Marks point at a terrain by its place in the list and not by its name. That is why taking
    // out moss turns water from 2 into 1, and why a 2 added on the other branch would then point
    // past the end of the list.
    PieceMarks mossCorner, waterMiddle;
    mossCorner.at[kSpotTopLeft] = 1;
    waterMiddle.at[kSpotMiddle] = 2;
    struct Case
    {
        const char* name;
        // The second case needs water in the base, as the terrain that moves up when moss is taken
        // out; the first needs it absent, so that theirs can add it and ours can rename moss to
        // it.
        bool waterInBase;
        // Each function changes a copy of the base's marks to make its branch. One of them refers
        // to waterMiddle by reference, which holds because the cases do not outlive this test's
        // locals.
        std::function<void(TerrainSet*)> ours, theirs;
        const char* said;
    };
    const std::vector<Case> cases = {
        {"a terrain renamed as the other branch's new one", false,
         [](TerrainSet* t) { t->terrains[0].name = "water"; },
         [](TerrainSet* t) {
             t->terrains.push_back({"water", 20, 60, 200});
         },
         "terrains 1 and 2 are both named \"water\""},
        {"a terrain taken out while the other branch marks with the one after it", true,
         [](TerrainSet* t) { t->DeleteTerrain(1); }, [&](TerrainSet* t) { t->marks[5] = waterMiddle; },
         "piece 5 marks its middle with terrain 2, which the set does not name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Repo repo;
        const fs::path folder = repo.work / kLevelsFolder, sets = folder / "Piece Sets";
        const fs::path marksFile = sets / "Garden Bricks.terrains";
        TerrainSet base;
        base.terrains.push_back({"moss", 40, 160, 60});
        base.marks[1] = mossCorner;
        if (c.waterInBase) {
            base.terrains.push_back({"water", 20, 60, 200});
            base.marks[3] = waterMiddle;
        }
        ASSERT_EQ(SaveTerrains(sets.string(), "Garden Bricks", base), 0);
        ASSERT_EQ(repo.Git("add -A"), 0);
        ASSERT_EQ(repo.Git("commit -q -m marks"), 0);
        ASSERT_EQ(repo.Git("checkout -q -b theirs"), 0);
        TerrainSet theirs = base, ours = base;
        c.theirs(&theirs);
        ASSERT_EQ(SaveTerrains(sets.string(), "Garden Bricks", theirs), 0);
        ASSERT_EQ(repo.Git("commit -q -am theirs"), 0);
        ASSERT_EQ(repo.Git("checkout -q main"), 0);
        c.ours(&ours);
        ASSERT_EQ(SaveTerrains(sets.string(), "Garden Bricks", ours), 0);
        ASSERT_EQ(repo.Git("commit -q -am ours"), 0);

        // Both branches must be refused with the same words, and the file must then read as the
        // marks of the branch that was merging: ours on main, theirs the other way.
        MergeBothWays(repo, [&](int status, const std::string& out, bool onMain) {
            EXPECT_NE(status, 0) << "the merge went through:\n" << ReadBytes(marksFile.string());
            EXPECT_NE(out.find("Garden Bricks.terrains\" was not merged: the merged marks would not read: " +
                               std::string(c.said)),
                      std::string::npos)
                << out;
            TerrainSet kept;
            std::string fault;
            ASSERT_EQ(LoadTerrains(sets.string(), "Garden Bricks", &kept, &fault), 0) << fault;
            EXPECT_TRUE(kept == (onMain ? ours : theirs)) << ReadBytes(marksFile.string());
        });
    }
}

// The world's places: two designers who each set a level's place, the file
// made on both branches, both keep their places and marks; one level placed
// two ways is named and keeps ours.
TEST(LevelGit, TwoDesignersMovesOfDifferentLevelsOfTheWorldBothStay)
{
    Repo repo;
    const std::string folder = (repo.work / kLevelsFolder).string();
    // The sample has no such file, so both branches create it and the merge has no base for it.
    // Were it there, the case would test something else.
    ASSERT_FALSE(fs::exists(folder + "/World.places"));
    // With an empty name the commit goes to the branch that is checked out; otherwise a new branch
    // is made first. `add -A` is needed because the file is new to git on each of them.
    auto commit = [&](const char* branch, const WorldPlaces& places) {
        if (*branch) {
            ASSERT_EQ(repo.Git(std::string("checkout -q -b ") + branch), 0);
        }
        ASSERT_EQ(SaveWorldPlaces(folder, places), 0);
        ASSERT_EQ(repo.Git("add -A"), 0);
        ASSERT_EQ(repo.Git("commit -q -m moved"), 0);
    };
    WorldPlaces theirs, ours;
    theirs.places["Garden Shed"] = {30, 2};
    ours.places["Garden Path"] = {0, -20};
    // A mark is a level's name and a number for one of its ways out; number 5 of Garden Path is
    // written "right 2" in the text form, as the diff below shows.
    ours.oneWayMeant.insert({"Garden Path", 5});
    commit("theirs", theirs);
    ASSERT_EQ(repo.Git("checkout -q main"), 0);
    commit("", ours);

    std::string diff;
    ASSERT_EQ(repo.Git("diff main theirs", &diff), 0) << diff;
    for (const char* line :
         {"+Places / Garden Shed / X: <integer>30</integer>",
          "-Places / Garden Path / Y: <integer>-20</integer>", "-One Way / Garden Path / right 2: <true/>"})
        EXPECT_NE(diff.find(std::string("\n") + line + "\n"), std::string::npos) << line << " in:\n" << diff;

    MergeBothWays(repo, [&](int status, const std::string& out, bool) {
        EXPECT_EQ(status, 0) << out;
        WorldPlaces merged;
        std::string fault;
        ASSERT_EQ(LoadWorldPlaces(folder, &merged, &fault), 0) << fault;
        EXPECT_EQ(merged.places,
                  (std::map<std::string, WorldPlace>{{"Garden Path", {0, -20}}, {"Garden Shed", {30, 2}}}));
        EXPECT_EQ(merged.oneWayMeant, ours.oneWayMeant);
        ExpectChecks(folder);
    });

    // Garden Path placed on both branches, each its own way.
    ASSERT_EQ(repo.Git("checkout -q theirs"), 0);
    // The merges above were undone, so theirs still holds Garden Shed alone. Giving it a place for
    // Garden Path as well makes the two branches disagree on one level, 0,-30 against ours' 0,-20,
    // while Garden Shed remains theirs' own.
    theirs.places["Garden Path"] = {0, -30};
    ASSERT_EQ(SaveWorldPlaces(folder, theirs), 0);
    ASSERT_EQ(repo.Git("commit -q -am again"), 0);
    ASSERT_EQ(repo.Git("checkout -q main"), 0);
    std::string out;
    // Exactly 1 is asked for, not just a failure: git ends with 1 when a merge stops at conflicts
    // and with other numbers when it could not run at all.
    EXPECT_EQ(repo.Git("merge -q --no-edit theirs", &out), 1) << out;
    EXPECT_NE(out.find("World.places\" merged with 1 field both sides changed each its own way "
                       "(\"Places / Garden Path\")"),
              std::string::npos)
        << out;
    WorldPlaces kept;
    ASSERT_EQ(LoadWorldPlaces(folder, &kept, nullptr), 0);
    EXPECT_EQ(kept.places["Garden Path"], (WorldPlace{0, -20}));
    EXPECT_EQ(kept.places["Garden Shed"], (WorldPlace{30, 2}));
    repo.Git("merge --abort");
}

// A level's place is one value: one side moving it across, the other down,
// is a conflict that names the level and keeps ours whole, whichever side
// merges the other; never the X of one and the Y of the other.
TEST(LevelGit, ALevelMovedAcrossOnOneBranchAndDownOnTheOtherKeepsOursAndIsNamed)
{
    Repo repo;
    const std::string folder = (repo.work / kLevelsFolder).string();
    WorldPlaces base;
    base.places["Ring E"] = {200, 100};
    base.places["Garden Shed"] = {30, 2};
    ASSERT_EQ(SaveWorldPlaces(folder, base), 0);
    ASSERT_EQ(repo.Git("add -A"), 0);
    ASSERT_EQ(repo.Git("commit -q -m placed"), 0);
    // Each side starts from the base's places and moves Ring E alone, so Garden Shed must come
    // through unchanged in both directions.
    auto commit = [&](const char* branch, WorldPlace ring) {
        if (*branch) {
            ASSERT_EQ(repo.Git(std::string("checkout -q -b ") + branch), 0);
        }
        WorldPlaces places = base;
        places.places["Ring E"] = ring;
        ASSERT_EQ(SaveWorldPlaces(folder, places), 0);
        ASSERT_EQ(repo.Git("commit -q -am moved"), 0);
    };
    // Theirs moves the level from 200,100 down to 200,120 and ours across to 250,100. Merged
    // number by number there would be no conflict, and the level would land at 250,120, where
    // neither designer put it.
    commit("theirs", {200, 120});
    ASSERT_EQ(repo.Git("checkout -q main"), 0);
    commit("", {250, 100});
    MergeBothWays(repo, [&](int status, const std::string& out, bool onMain) {
        EXPECT_EQ(status, 1) << out;
        EXPECT_NE(out.find("World.places\" merged with 1 field both sides changed each its own way "
                           "(\"Places / Ring E\"); the file holds ours there."),
                  std::string::npos)
            << out;
        WorldPlaces kept;
        std::string fault;
        ASSERT_EQ(LoadWorldPlaces(folder, &kept, &fault), 0) << fault;
        EXPECT_EQ(kept.places["Ring E"], onMain ? (WorldPlace{250, 100}) : (WorldPlace{200, 120}));
        EXPECT_EQ(kept.places["Garden Shed"], (WorldPlace{30, 2}));
        std::string unmerged;
        // This filter lists the paths that are still unresolved in git's index, so the conflict
        // stands for git too and is not merely mentioned in the output.
        ASSERT_EQ(repo.Git("diff --name-only --diff-filter=U", &unmerged), 0) << unmerged;
        EXPECT_NE(unmerged.find("World.places"), std::string::npos)
            << "git's conflict was not left: " << unmerged;
    });
}

// Both sides give Start Level a new value in the enciphered options. The merge may name the key
// but must not print the values, as the same file holds the password of the levels.
TEST(LevelGit, AKeyBothBranchesChangedIsNamedAndKeepsOursNeverShowingThePassword)
{
    Repo repo;
    const fs::path options = repo.work / kLockedFolder / "Options.txt";
    const std::string optionsKey = SampleEnvironment::keys.options;
    ASSERT_EQ(repo.Git("checkout -q -b theirs"), 0);
    ChangeText(options, optionsKey, "<string>Keep Hall</string>", "<string>Keep Vault</string>");
    ASSERT_EQ(repo.Git("commit -q -am theirs"), 0);
    ASSERT_EQ(repo.Git("checkout -q main"), 0);
    ChangeText(options, optionsKey, "<string>Keep Hall</string>", "<string>Keep Gate</string>");
    ASSERT_EQ(repo.Git("commit -q -am ours"), 0);
    const std::string ours = ReadBytes(options.string());
    std::string out;
    EXPECT_NE(repo.Git("merge -q --no-edit theirs", &out), 0) << out;
    EXPECT_NE(out.find("merged with 1 field both sides changed each its own way (\"Start Level\")"),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find(kSamplePassword), std::string::npos) << out;
    EXPECT_EQ(out.find("Keep Vault"), std::string::npos) << out;
    // The comparison is of enciphered bytes. With no other key changed, keeping ours must give
    // back the very file that ours committed.
    EXPECT_EQ(ReadBytes(options.string()), ours);
}

namespace level_git {

// The lines the manual's git page gives for `.gitignore`: the indented block after the
// paragraph that names the file; empty when there is none.
std::string ReadmeIgnoreLines()
{
    const std::string readme = ReadBytes(TARN_README);
    size_t at = readme.find("`.gitignore`:\n\n");
    if (at == std::string::npos) return "";
    // The search first lands on the paragraph that names the file; stepping past the blank line
    // after it brings `at` to the first character of the block.
    at = readme.find("\n\n", at) + 2;
    std::string lines;
    // The block ends at the first line that does not begin with four spaces, and a blank line is
    // such a line. The four spaces are cut from each line kept, since git would take them as part
    // of the pattern.
    while (readme.compare(at, 4, "    ") == 0) {
        const size_t end = readme.find('\n', at);
        lines += readme.substr(at + 4, end - at - 4) + "\n";
        at = end + 1;
    }
    return lines;
}

} // namespace level_git

// The lines are taken from the manual itself, so a change to it that lets one of the editor's
// files through fails here. Both levels files are filled with such files, and a commit of
// everything must take in nothing but a level the designer added.
TEST(LevelGit, TheReadmesIgnoreLinesKeepTheEditorsOwnFilesOutOfCommits)
{
    Repo repo;
    const std::string ignore = ReadmeIgnoreLines();
    ASSERT_NE(ignore, "") << "the README gives no lines for .gitignore";
    WriteBytes((repo.work / ".gitignore").string(), ignore);
    ASSERT_EQ(repo.Git("add .gitignore"), 0);
    ASSERT_EQ(repo.Git("commit -q -m ignore"), 0);
    // What an editor leaves in a levels file while it has it open, a command
    // killed half way, an undo that set another program's version aside, and
    // a merge's list: a designer's `git add -A` takes none of them.
    const char* editorsOwn[] = {
        ".Editor Lock",
        ".Unfinished Change/Journal.txt",
        ".Unfinished Change/old/Piece Sets/Garden Bricks.plist",
        ".Finished Change/Journal.txt",
        ".Password Change/new/Garden Path.plist",
        "Kept Versions/Piece Sets/Garden Bricks.plist",
        "Garden Path.plist.conflicts",
    };
    for (const char* folder : {kLevelsFolder, kLockedFolder})
        for (const char* name : editorsOwn) {
            const fs::path file = repo.work / folder / name;
            // Several of the names lie in folders that do not exist in the sample, and writing the
            // file does not depend on them being there once this has made them.
            fs::create_directories(file.parent_path());
            WriteBytes(file.string(), "held by the editor\n");
        }
    // A level the designer added is still taken.
    fs::copy_file(repo.Level(kLevelsFolder, "Garden Path"), repo.Level(kLevelsFolder, "Garden Walk"));
    std::string status;
    ASSERT_EQ(repo.Git("add -A", &status), 0) << status;
    // Without this option git names an untracked folder once and not the files in it. The
    // comparison is with the whole output, so a file that was staged or left untracked by a
    // missing pattern would show as a further line.
    ASSERT_EQ(repo.Git("status --porcelain --untracked-files=all", &status), 0) << status;
    EXPECT_EQ(status, "A  \"levels/Sample Adventure.tnhlevels/Garden Walk.plist\"\n");
}
