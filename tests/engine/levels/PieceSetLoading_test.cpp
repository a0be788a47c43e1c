/*
 * Loads the piece sets a level names and checks how they are shared, refused or removed. Prepare
 * builds a level and fills its slots in the order of the names; LoadPieceSets then takes a set
 * from memory if psetLIST already has it and reads its file otherwise. Questions to the user are
 * answered from confirmSCRIPT, which also records what was asked, and alerts are read from
 * captured stderr. psetLIST outlives a single level, so the tests dispose of their levels before
 * they end; a set left in the list would be shared with later ones.
 */
#include "LevelsTestEnv.h"
#include "NQ_PixMaps.h"

#include <functional>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

class LoadingTest : public LevelsTest
{
  protected:
    // A custom level (key "Pass") naming the given sets, with pool maps on demand.
    void Prepare(Level& level, std::initializer_list<const char*> names, const char* levelName = "Quarry")
    {
        SetupCustomLevel(level, "Pass");
        level.pmapsOnDemand = 1;
        level.Init(4, 4, 2, 0);
        CopyCString(levelName, level.name);
        for (const char* n : names)
            level.AddPieceSet(n);
    }

    static std::string Question(const char* set, const char* level)
    {
        return std::string("The piece set \"") + set +
               "\" could not be found.  Would you like to remove it from the level \"" + level + "?\"";
    }
};

TEST_F(LoadingTest, SetsAreSharedAndReadOnce)
{
    WriteSet(custom, "Rocks", 4, 2, 256, "Pass");
    WriteSet(custom, "Trees", 2, 2, 1024, "Pass");
    const size_t maps = pixmapMAP.size();
    Level a, b;
    Prepare(a, {"Rocks", "Trees"});
    ASSERT_EQ(a.LoadPieceSets(), 0);
    ASSERT_NE(a.pset[0], nullptr);
    EXPECT_EQ(a.pset[0]->Count(), 1);
    EXPECT_EQ(psetLIST.size(), 2u);
    // The tables are indexed by piece number, base + row * 256 + column. Number 259 is column 3 of
    // Rocks' first row, in slot 0; 1281 is row 1, column 1 of Trees, in slot 1.
    EXPECT_EQ(a.psetTable[256 + 3], 0);
    EXPECT_EQ(a.psetTable[1024 + 257], 1);
    EXPECT_EQ(a.maskTable[256 + 1], 101);
    // Number 513 is row 1, column 1 of Rocks; with four columns that is piece 1 * 4 + 1 = 5, whose
    // prop value is 5.
    EXPECT_EQ(a.propTable[256 + 256 + 1], 5);
    EXPECT_EQ(a.propTable[0], 0);
    EXPECT_EQ(a.pmapPool.size(), 2u);

    // The files are gone: the second level must take the sets from memory.
    fs::remove(custom + "/Piece Sets/Rocks.plist");
    fs::remove(custom + "/Piece Sets/Trees.plist");
    Prepare(b, {"Trees"});
    ASSERT_EQ(b.LoadPieceSets(), 0);
    EXPECT_EQ(b.pset[0], a.pset[1]);
    EXPECT_EQ(a.pset[1]->Count(), 2);
    EXPECT_TRUE(confirmSCRIPT.asked.empty());

    // Taken now because the level gives up its slots in Dispose. Rocks had one holder and leaves
    // the list; Trees goes from two to one and stays.
    PieceSet* trees = a.pset[1];
    a.Dispose();
    EXPECT_EQ(psetLIST.size(), 1u);
    EXPECT_EQ(psetLIST.front(), trees);
    EXPECT_EQ(trees->Count(), 1);
    // The map of the shared set went with it, though the level that loaded it went first.
    EXPECT_EQ(b.pmapPool.size(), 1u);
    b.Dispose();
    EXPECT_TRUE(b.pmapPool.empty());
    EXPECT_EQ(pixmapMAP.size(), maps);
}

TEST_F(LoadingTest, MissingSetRemovedOnRequest)
{
    WriteSet(custom, "Rocks", 2, 2, 256, "Pass");
    Level level;
    // The missing set comes first, so removing it must move Rocks from slot 1 to slot 0, name and
    // set together.
    Prepare(level, {"Gone", "Rocks"});
    level.SetPiece(0, 0, 768); // a piece of nothing loaded
    level.SetPiece(0, 1, 257);
    confirmSCRIPT.answers = {FourCC("ok  ")};
    testing::internal::CaptureStderr();
    ASSERT_EQ(level.LoadPieceSets(), 0);
    std::string alerts = testing::internal::GetCapturedStderr();
    ASSERT_EQ(confirmSCRIPT.asked.size(), 1u);
    EXPECT_EQ(confirmSCRIPT.asked[0], Question("Gone", "Quarry"));
    EXPECT_NE(alerts.find("Some pieces were removed because their parent piece sets are not available."),
              std::string::npos);
    EXPECT_EQ(level.numPieceSets, 1);
    EXPECT_EQ(Text(level.psetName[0]), "Rocks");
    ASSERT_NE(level.pset[0], nullptr);
    EXPECT_EQ(level.pset[1], nullptr);
    EXPECT_EQ(level.pset.Size(), 11u);
    // The removal marks the level as changed; SetPiece alone does not, as the test of unusable
    // sets below finds 0 after the same calls.
    EXPECT_EQ(level.changed, 1);
    EXPECT_EQ(level.GetPiece(0, 0), 0);
    EXPECT_EQ(level.GetPiece(0, 1), 257);
    EXPECT_EQ(psetLIST.size(), 1u) << "the failed set is not kept";
    level.Dispose();
}

TEST_F(LoadingTest, DecliningTheRemovalGivesTheLevelUp)
{
    WriteSet(custom, "Rocks", 2, 2, 256, "Pass");
    Level level;
    // Two names have no file, but one scripted answer is enough: declining the first question ends
    // the load before Rocks or Gone is tried.
    Prepare(level, {"Lost", "Rocks", "Gone"});
    confirmSCRIPT.answers = {FourCC("not!")};
    EXPECT_EQ(level.LoadPieceSets(), kLevelsNotFoundErr);
    EXPECT_EQ(confirmSCRIPT.asked.size(), 1u) << "no further question";
    EXPECT_EQ(level.pset[0], nullptr);
    EXPECT_EQ(level.pset[1], nullptr) << "the later sets are not loaded";
    EXPECT_TRUE(psetLIST.empty()) << "a set no slot holds leaves the list";
    EXPECT_TRUE(level.pmapPool.empty());
    level.Dispose();
}

TEST_F(LoadingTest, PrivateSetsNeedAnAssemblyName)
{
    WriteSet(custom, "Basic Assembly", 2, 2, 120, "Pass", true);
    WriteSet(base, "Castle Kit", 2, 2, 300, BuiltInKey().c_str(), true);
    {
        Level level;
        Prepare(level, {"Basic Assembly"});
        // The set is there: it is refused with its own alert, never offered for removal.
        testing::internal::CaptureStderr();
        EXPECT_EQ(level.LoadPieceSets(), kLevelsRefusedErr);
        std::string alerts = testing::internal::GetCapturedStderr();
        EXPECT_NE(alerts.find("\" is private: the level"), std::string::npos);
        EXPECT_EQ(alerts.find("cannot be used"), std::string::npos) << "one alert says why";
        EXPECT_TRUE(confirmSCRIPT.asked.empty());
        EXPECT_EQ(level.numPieceSets, 1);
        EXPECT_TRUE(psetLIST.empty());
        level.Dispose();
    }
    {
        Level preview;
        Prepare(preview, {});
        // Registering the name as an assembly set lets the private check pass; AddPieceSet is
        // still needed to give it a slot.
        preview.AddAssemblyPieceSet("Basic Assembly");
        preview.AddPieceSet("Basic Assembly");
        EXPECT_EQ(preview.LoadPieceSets(), 0);
        ASSERT_NE(preview.pset[0], nullptr);
        EXPECT_EQ(preview.pset[0]->assemblySet, 1);

        // Already in memory: shared without the check.
        Level other;
        // This must happen while preview still holds the set; once the list has lost it, the
        // private check would run again and refuse.
        Prepare(other, {"Basic Assembly"});
        EXPECT_EQ(other.LoadPieceSets(), 0);
        EXPECT_EQ(other.pset[0], preview.pset[0]);
        other.Dispose();
        preview.Dispose();
    }
    {
        Level builtInLevel;
        ASSERT_EQ(builtInLevel.SetupFolders(base, ""), 0);
        builtInLevel.CheckBuiltIn();
        builtInLevel.pmapsOnDemand = 1;
        builtInLevel.Init(2, 2, 1, 0);
        builtInLevel.AddPieceSet("Castle Kit");
        EXPECT_EQ(builtInLevel.LoadPieceSets(), 0);
        ASSERT_NE(builtInLevel.pset[0], nullptr);
        EXPECT_EQ(builtInLevel.pset[0]->builtIn, 1);
        builtInLevel.Dispose();
    }
}

// A set whose file is there but cannot be used is named in an alert that says
// why, and the level is given up untouched: no question, no set removed, no
// piece stripped. Once the file reads again, the level takes the set.
TEST_F(LoadingTest, ASetThatIsThereButCannotBeUsedKeepsTheLevelAsItWas)
{
    const std::string torn = custom + "/Piece Sets/Torn.plist";
    struct Case
    {
        const char* what;
        // These lambdas capture the paths, which a plain function pointer could not hold. The
        // asserts inside return from the lambda only, so the loop goes on to the load.
        std::function<void()> arrange;
        const char* why;
    } cases[] = {
        {"damaged", [&] { WriteBytes(torn, std::string(100, 'x')); },
         "Its file cannot be read: it is damaged, or enciphered with another password."},
        {"another password", [&] { WriteSet(custom, "Torn", 2, 2, 768, "Other"); },
         "Its file cannot be read: it is damaged, or enciphered with another password."},
        {"out of range", [&] { WriteSet(custom, "Torn", 0, 2, 768, "Pass"); },
         "Its file is damaged: a size or table in it is out of range."},
        {"another piece size", [&] { WriteSet(custom, "Torn", 4, 4, 768, "Pass", false, 16); },
         "Its pieces are 16 x 16 pixels; this level's are 32 x 32."},
        {"not a file that opens",
         [&] {
             // A socket is there by name but no open reads it.
             const int s = socket(AF_UNIX, SOCK_STREAM, 0);
             sockaddr_un addr{};
             addr.sun_family = AF_UNIX;
             // sun_path is a fixed array, so the length is checked before strcpy copies the path
             // and its closing zero.
             ASSERT_LT(torn.size(), sizeof addr.sun_path);
             std::strcpy(addr.sun_path, torn.c_str());
             ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
             close(s);
         },
         "Its file cannot be opened: it is not a plain file."},
        {"a link",
         [&] {
             fs::create_directories(root + "/Piece Sets");
             // The target is a sound set with the right key, so being a link is the sole reason
             // for refusing it.
             WriteSet(root, "Elsewhere", 2, 2, 768, "Pass");
             fs::create_symlink(root + "/Piece Sets/Elsewhere.plist", torn);
         },
         "Its file cannot be opened: it is a link, not a file of this levels file."},
    };
    // Rocks is sound and loads into slot 0 first, so the refusal comes with one set already held,
    // and the list must be empty again after Dispose.
    WriteSet(custom, "Rocks", 2, 2, 256, "Pass");
    for (const Case& c : cases) {
        // Clears what the former case left under this name. On a link, remove takes the link and
        // not its target, and in the first round a missing file is no error.
        fs::remove(torn);
        c.arrange();
        Level level;
        Prepare(level, {"Rocks", "Torn"});
        level.pieceWidth = level.pieceHeight = 32;
        level.SetPiece(0, 0, 768); // a piece of Torn
        level.SetPiece(0, 1, 257);
        testing::internal::CaptureStderr();
        EXPECT_NE(level.LoadPieceSets(), 0) << c.what;
        const std::string alerts = testing::internal::GetCapturedStderr();
        EXPECT_NE(alerts.find("The piece set \"Torn\" cannot be used in the level \"Quarry.\""),
                  std::string::npos)
            << c.what << ": " << alerts;
        EXPECT_NE(alerts.find(c.why), std::string::npos) << c.what << ": " << alerts;
        EXPECT_TRUE(confirmSCRIPT.asked.empty()) << c.what << ": no removal is offered";
        EXPECT_EQ(level.numPieceSets, 2) << c.what;
        EXPECT_EQ(level.pset[1], nullptr) << c.what;
        EXPECT_EQ(level.GetPiece(0, 0), 768) << c.what << ": no piece stripped";
        EXPECT_EQ(level.changed, 0) << c.what;
        level.Dispose();
        EXPECT_TRUE(psetLIST.empty()) << c.what << ": the refused set is not kept for a later level";
    }

    // The file reads again: the next load takes it, pieces and all.
    fs::remove(torn);
    WriteSet(custom, "Torn", 2, 2, 768, "Pass");
    Level level;
    Prepare(level, {"Rocks", "Torn"});
    level.SetPiece(0, 0, 768);
    ASSERT_EQ(level.LoadPieceSets(), 0);
    ASSERT_NE(level.pset[1], nullptr);
    EXPECT_EQ(level.GetPiece(0, 0), 768);
    EXPECT_TRUE(confirmSCRIPT.asked.empty());
    level.Dispose();
}

TEST_F(LoadingTest, SetsOfAnotherPieceSizeAreRefused)
{
    WriteSet(custom, "Tiny", 4, 4, 256, "Pass", false, 16);
    Level level;
    Prepare(level, {"Tiny"});
    testing::internal::CaptureStderr();
    EXPECT_EQ(level.LoadPieceSets(), kLevelsRefusedErr);
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(confirmSCRIPT.asked.empty());
    EXPECT_TRUE(psetLIST.empty());
    level.Dispose();

    // Loaded alone, as the palette does, the set is accepted.
    PieceSet set;
    CopyCString("Pass", set.cryptKey);
    Level holder;
    Prepare(holder, {});
    // The holder was prepared like the level above, so the comparison of piece sizes belongs to
    // LoadPieceSets and not to Load itself.
    EXPECT_EQ(set.Load(P("Tiny"), nullptr, &holder, 1), 0);
    EXPECT_EQ(set.pieceWidth, 16);
    // The set is a local object, so it is disposed of but not released, and before the holder
    // whose pool has its map.
    set.Dispose(&holder);
    holder.Dispose();
}

TEST_F(LoadingTest, UnnamedSetIsReportedAndSkipped)
{
    WriteSet(custom, "Rocks", 2, 2, 256, "Pass");
    Level level;
    Prepare(level, {"Rocks"});
    level.AddPieceSet("");
    testing::internal::CaptureStderr();
    EXPECT_EQ(level.LoadPieceSets(), 0);
    EXPECT_NE(
        testing::internal::GetCapturedStderr().find("The level \"Quarry\" lists a piece set without a name."),
        std::string::npos);
    EXPECT_NE(level.pset[0], nullptr);
    EXPECT_EQ(level.pset[1], nullptr);
    // A zero result does not mean that the slots are all filled; code that needs the sets has to
    // ask PieceSetsReady.
    EXPECT_EQ(level.PieceSetsReady(), 0);
    level.Dispose();
}

TEST_F(LoadingTest, RefusedNamesNeverReachAPath)
{
    fs::create_directories(root + "/Piece Sets");
    // The file is sound and its key fits, so a load that followed the name up to it would succeed.
    // The not-found error and the usual question show that the name was treated as a missing set.
    WriteSet(root, "Escape", 2, 2, 256, "Pass");
    Level level;
    Prepare(level, {"../../Piece Sets/Escape"});
    confirmSCRIPT.answers = {FourCC("not!")};
    EXPECT_EQ(level.LoadPieceSets(), kLevelsNotFoundErr);
    EXPECT_EQ(confirmSCRIPT.asked.size(), 1u);
    EXPECT_TRUE(psetLIST.empty());
    level.Dispose();
}

TEST_F(LoadingTest, MoreNamesThanSlotsIsAnError)
{
    Level level;
    Prepare(level, {});
    // Twelve names for the eleven slots of pset; the load fails as a whole instead of filling the
    // first eleven.
    for (int i = 0; i < 12; i++)
        level.AddPieceSet(Str("Set %d", i));
    EXPECT_EQ(level.LoadPieceSets(), kLevelsDamagedErr);
    EXPECT_TRUE(psetLIST.empty());
    level.Dispose();
}

TEST_F(LoadingTest, LevelLoadBringsItsSets)
{
    WriteSet(custom, "Rocks", 2, 2, 256, "Pass");
    Level saved;
    // LoadPieceSets is not called on this level, so Gone is still listed in the file it saves.
    Prepare(saved, {"Rocks", "Gone"});
    saved.SetPiece(1, 3, 257);
    ASSERT_EQ(saved.Save(custom), 0);

    // Both rounds read the same file: the removal in the first changes the level in memory alone,
    // so the second meets the missing set again.
    for (OSType answer : {FourCC("ok  "), FourCC("not!")}) {
        Level level;
        // Init and AddPieceSet are left out, since the grid and the set names come from the file.
        SetupCustomLevel(level, "Pass");
        level.pmapsOnDemand = 1;
        CopyCString("Quarry", level.name);
        confirmSCRIPT.answers = {answer};
        FILE* f = std::fopen((custom + "/Quarry.plist").c_str(), "rb");
        testing::internal::CaptureStderr();
        SInt16 result = level.Load(f, true, true);
        testing::internal::GetCapturedStderr();
        std::fclose(f);
        if (answer == FourCC("ok  ")) {
            EXPECT_EQ(result, 0);
            EXPECT_EQ(level.numPieceSets, 1);
            EXPECT_EQ(level.GetPiece(1, 3), 257);
            EXPECT_EQ(level.changed, 1);
        } else {
            EXPECT_EQ(result, kLevelsNotFoundErr);
            EXPECT_EQ(level.numLayers, 0) << "the level is given up";
            EXPECT_TRUE(psetLIST.empty());
        }
        level.Dispose();
    }
    saved.Dispose();
}
