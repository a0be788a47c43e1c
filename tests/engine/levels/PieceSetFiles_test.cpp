/*
 * Loads and saves single piece sets as plist files and checks the result codes, the fields and the
 * bytes written. A test writes a set file into the custom or base folder, sometimes after altering
 * its tag tree, then calls Load with a level that supplies the folders and holds the picture maps.
 * Sets made by LoadSet go back through Release while that level is still alive, so the level is
 * disposed of last.
 */
#include "LevelsTestEnv.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

class PieceSetFileTest : public LevelsTest
{
  protected:
    Level level;

    void SetUp() override
    {
        LevelsTest::SetUp();
        SetupCustomLevel(level, "Pass");
        level.Init(4, 4, 1, 0);
        level.pmapsOnDemand = 1;
    }
    void TearDown() override
    {
        level.Dispose();
        LevelsTest::TearDown();
    }

    std::string SetPath(const std::string& folder, const char* name)
    {
        return folder + "/Piece Sets/" + name + ".plist";
    }

    // Loads a set as the level loader does; the caller releases it.
    PieceSet* LoadSet(const char* name, SInt16* result, const char* key = "Pass", UInt8 loadHidden = 1)
    {
        // The set is returned even when Load fails, so the caller releases it on both outcomes and
        // looks at the result for success.
        PieceSet* set = new PieceSet;
        // The key has to be in place before Load, which deciphers a file from the custom folder
        // with it.
        CopyCString(key, set->cryptKey);
        *result = set->Load(P(name), nullptr, &level, loadHidden);
        return set;
    }

    void Release(PieceSet* set)
    {
        // Dispose needs the level because the set's picture map is in the level's pool. Release
        // then gives up the reference made by new, and the pointer must not be used again.
        set->Dispose(&level);
        set->Release();
    }
};

TEST_F(PieceSetFileTest, BasicStampsRoundTripsWithItsNames)
{
    WriteSet(custom, "Basic Stamps", 4, 4, 40000, "Pass");
    SInt16 result;
    PieceSet* set = LoadSet("Basic Stamps", &result);
    ASSERT_EQ(result, 0);
    EXPECT_EQ(set->builtIn, 0);
    // The file stores this number as a signed 16-bit value: 40000 - 65536 = -25536. Load has to
    // take it back as unsigned, or piece numbers from 32768 up would turn negative.
    EXPECT_EQ(set->basePiece, 40000) << "written as -25536";
    EXPECT_EQ(set->numPieces, 16);
    // The piece table has a fixed 300 records whatever the grid, while the rectangles are made for
    // the 4 x 4 = 16 pieces in use.
    EXPECT_EQ(set->piece.Size(), 300u);
    EXPECT_EQ(set->rect.Size(), 16u);
    EXPECT_EQ(set->piece[5].mask, 105);
    EXPECT_EQ(set->piece[5].anim, 15);
    EXPECT_EQ(set->piece[7].animDelay, 2);
    EXPECT_EQ(set->piece[7].animCount, 2);
    EXPECT_EQ(set->piece[16].mask, 0) << "records past the grid stay zero";

    CopyCString("Stamp Zero", set->piece[0].name);
    CopyCString("Stamp Eleven", set->piece[11].name);
    ASSERT_EQ(set->Save(custom), 0);
    std::string first = ReadBytes(SetPath(custom, "Basic Stamps"));

    Tree t;
    ASSERT_EQ(ReadTree(t.root, SetPath(custom, "Basic Stamps"), P("Pass")), 0);
    // The vectors are compared in order, so a change in the order in which Save writes its tags
    // fails here too.
    EXPECT_EQ(Keys(t.root),
              (std::vector<std::string>{"Piece Width", "Piece Height", "Pieces H", "Pieces V", "Base Piece",
                                        "Hidden", "Private", "Mask Table", "Prop Table", "Layer Table",
                                        "Anim Table", "Anim Delay", "Name Table"}));
    short b = 0;
    t.root.GetShort("Base Piece", &b, 0);
    EXPECT_EQ(b, -25536);
    Array<short> masks;
    t.root.LoadArray("Mask Table", &masks, 1, nullptr);
    EXPECT_EQ(masks.Size(), 16u) << "one entry per piece";
    EXPECT_EQ(Keys(*t.root.FindDictionary("Name Table", 0)), (std::vector<std::string>{"0", "11"}));
    Release(set);

    // What was read is written again the same way, enciphered as it was.
    PieceSet* again = LoadSet("Basic Stamps", &result);
    ASSERT_EQ(result, 0);
    EXPECT_EQ(Text(again->piece[11].name), "Stamp Eleven");
    ASSERT_EQ(again->Save(custom), 0);
    // Equal bytes after a second load and save show that Load keeps whatever Save wrote, the names
    // included.
    EXPECT_EQ(ReadBytes(SetPath(custom, "Basic Stamps")), first);
    Release(again);
}

TEST_F(PieceSetFileTest, PlainSetsReadBackByteForByte)
{
    SetupCustomLevel(level, "");
    WriteSet(custom, "Rocks", 5, 2, 2580, "");
    SInt16 result;
    PieceSet* set = LoadSet("Rocks", &result, "");
    ASSERT_EQ(result, 0);
    CopyCString("Boulder", set->piece[1].name);
    ASSERT_EQ(set->Save(custom), 0);
    std::string first = ReadBytes(SetPath(custom, "Rocks"));
    EXPECT_NE(first.find("<key>Pieces H</key>"), std::string::npos) << "plain text";
    Release(set);

    PieceSet* again = LoadSet("Rocks", &result, "");
    ASSERT_EQ(result, 0);
    EXPECT_EQ(Text(again->piece[1].name), "") << "names are read only for Basic Stamps";
    // Load left the name blank, so it is set once more; without it the second file would lack the
    // entry and differ from the first.
    CopyCString("Boulder", again->piece[1].name);
    ASSERT_EQ(again->Save(custom), 0);
    EXPECT_EQ(ReadBytes(SetPath(custom, "Rocks")), first);
    Release(again);
}

TEST_F(PieceSetFileTest, BaseFolderWinsAndUsesTheBuiltInKey)
{
    WriteSet(base, "Doors", 2, 2, 60, BuiltInKey().c_str());
    // The two files differ in grid and base piece, so the 60 found below can only have come from
    // the base folder.
    WriteSet(custom, "Doors", 3, 3, 900, "Pass");
    SInt16 result;
    PieceSet* set = LoadSet("Doors", &result);
    ASSERT_EQ(result, 0);
    EXPECT_EQ(set->builtIn, 1);
    EXPECT_EQ(set->basePiece, 60);
    EXPECT_EQ(Text(set->cryptKey), BuiltInKey());
    Release(set);

    Level bare;
    EXPECT_EQ(PieceSet().Load(P("Doors"), nullptr, nullptr, 0), kLevelsNoFolderErr);
    EXPECT_EQ(PieceSet().Load(P("Doors"), nullptr, &bare, 0), kLevelsNoFolderErr);
}

TEST_F(PieceSetFileTest, HiddenSetWithoutPictures)
{
    Tree t;
    MakeSetTree(t.root, 32, 32, 4, 4, 512, false, true);
    WriteTree(t.root, SetPath(custom, "Secret"), "Pass");
    SInt16 result;
    // With loadHidden at 0 a hidden set still loads with result 0: the grid and rectangles are
    // filled and just the picture map is left null.
    PieceSet* set = LoadSet("Secret", &result, "Pass", 0);
    ASSERT_EQ(result, 0);
    EXPECT_EQ(set->pmap, nullptr);
    EXPECT_EQ(set->numPieces, 16);
    EXPECT_EQ(set->rect.Size(), 16u);
    Release(set);
}

TEST_F(PieceSetFileTest, ShortAndAbsentTablesLeaveZeros)
{
    Tree t;
    MakeSetTree(t.root, 32, 32, 4, 1, 256);
    // Two mask entries for four pieces: pieces 0 and 1 take 9 and 8, pieces 2 and 3 stay at zero.
    // A short table is not an error, unlike one that is too long.
    Array<short> two(2);
    two[0] = 9;
    two[1] = 8;
    t.root.SaveArray("Mask Table", two, 1, nullptr);
    t.root.DeleteTag("Anim Table");
    WriteTree(t.root, SetPath(custom, "Short"), "Pass");
    SInt16 result;
    PieceSet* set = LoadSet("Short", &result);
    ASSERT_EQ(result, 0);
    EXPECT_EQ(set->piece[1].mask, 8);
    EXPECT_EQ(set->piece[2].mask, 0);
    EXPECT_EQ(set->piece[3].anim, 0);
    EXPECT_EQ(set->piece[3].prop, 3);
    Release(set);
}

TEST_F(PieceSetFileTest, DamagedSetsAreErrorsThatChangeNothing)
{
    struct Case
    {
        const char* what;
        void (*damage)(PlistTag& root);
        SInt16 result;
    } cases[] = {
        {"grid over 300 pieces", [](PlistTag& r) { r.SetShort("Pieces H", 31); }, kLevelsDamagedErr},
        {"no columns", [](PlistTag& r) { r.SetShort("Pieces H", 0); }, kLevelsDamagedErr},
        {"negative rows", [](PlistTag& r) { r.SetShort("Pieces V", -1); }, kLevelsDamagedErr},
        {"piece width 0", [](PlistTag& r) { r.SetShort("Piece Width", 0); }, kLevelsDamagedErr},
        {"no piece height", [](PlistTag& r) { r.DeleteTag("Piece Height"); }, kLevelsDamagedErr},
        {"32,768 pixels across",
         [](PlistTag& r) {
             // Ten columns of 3277 make 32,770 pixels, past the 16-bit limit of 32,767, where 3276
             // would give 32,760. One row keeps the area at 32,770 x 32 = 1,048,640 pixels, so the
             // limit on area is not what refuses it.
             r.SetShort("Piece Width", 3277);
             r.SetShort("Pieces V", 1);
         },
         kLevelsDamagedErr},
        {"32,768 pixels down", [](PlistTag& r) { r.SetShort("Piece Height", 3277); }, kLevelsDamagedErr},
        {"301 mask entries",
         [](PlistTag& r) {
             // One entry more than the 300 piece records, so copying it unchecked would write past
             // them.
             Array<short> a(301);
             r.SaveArray("Mask Table", a, 1, nullptr);
         },
         kLevelsDamagedErr},
        {"301 layer entries",
         [](PlistTag& r) {
             Array<char> a(301);
             r.SaveArray("Layer Table", a, 1, nullptr);
         },
         kLevelsDamagedErr},
        {"anim table that does not unpack",
         [](PlistTag& r) {
             UInt8 b[2] = {0x7F, 0x01};
             r.SetData("Anim Table", b, 2, 0, nullptr);
         },
         kLevelsDamagedErr},
        {"a picture of over 4 Mpixels",
         [](PlistTag& r) {
             // Ten by ten pieces of 205 give 2,050 x 2,050 = 4,202,500 pixels, just over 2,048 x
             // 2,048 = 4,194,304, with both sides far below the 32,767 limit.
             r.SetShort("Piece Width", 205);
             r.SetShort("Piece Height", 205);
         },
         kLevelsDamagedErr},
        {"300 pieces are fine",
         [](PlistTag& r) {
             r.SetShort("Pieces H", 20);
             r.SetShort("Pieces V", 15);
         },
         0},
    };
    for (const Case& c : cases) {
        Tree t;
        MakeSetTree(t.root, 32, 32, 10, 10, 256);
        c.damage(t.root);
        WriteTree(t.root, SetPath(custom, "Broken"), "Pass");
        PieceSet* set = new PieceSet;
        CopyCString("Pass", set->cryptKey);
        // Markers that differ from what the file would give ("Broken", 256); finding them after an
        // error shows that Load fills the set only once its checks have passed.
        CopyCString("Before", set->name);
        set->basePiece = 7;
        EXPECT_EQ(set->Load(P("Broken"), nullptr, &level, 1), c.result) << c.what;
        if (c.result != 0) {
            EXPECT_EQ(Text(set->name), "Before") << c.what;
            EXPECT_EQ(set->basePiece, 7) << c.what;
            EXPECT_EQ(set->pmap, nullptr) << c.what;
        }
        Release(set);
    }
}

// An enciphered set file cut short reads as far as it goes; taken as whole it
// would be a set with empty tables, which the next save would write back.
TEST_F(PieceSetFileTest, AFileCutShortIsCalledCutShort)
{
    WriteSet(custom, "Whole", 4, 4, 256, "Pass");
    const std::string whole = ReadBytes(SetPath(custom, "Whole"));
    // The lengths below are unsigned, so subtracting 12 from a tiny file's size would wrap round
    // to a huge number.
    ASSERT_GT(whole.size(), 64u);
    for (size_t keep : {whole.size() / 2, whole.size() - 12, whole.size() - 3}) {
        WriteBytes(SetPath(custom, "Cut"), whole.substr(0, keep));
        PieceSet* set = new PieceSet;
        CopyCString("Pass", set->cryptKey);
        CopyCString("Before", set->name);
        EXPECT_EQ(set->Load(P("Cut"), nullptr, &level, 1), kLevelsCutShortErr) << keep;
        EXPECT_EQ(Text(set->name), "Before") << keep;
        Release(set);
    }
    SInt16 result;
    PieceSet* set = LoadSet("Whole", &result);
    EXPECT_EQ(result, 0) << "the whole file still reads";
    Release(set);
}

TEST_F(PieceSetFileTest, MissingWronglyKeyedAndRefusedNamesAreErrors)
{
    SInt16 result;
    PieceSet* set = LoadSet("Nowhere", &result);
    EXPECT_EQ(result, kLevelsNotFoundErr);
    Release(set);

    WriteSet(custom, "Keyed", 2, 2, 256, "Pass");
    set = LoadSet("Keyed", &result, "Wrong");
    EXPECT_EQ(result, kLevelsUnreadableErr);
    Release(set);

    WriteBytes(SetPath(custom, "Empty"), "");
    set = LoadSet("Empty", &result);
    EXPECT_EQ(result, kLevelsDamagedErr) << "an empty file holds no grid";
    Release(set);

    // These names get the same error as an absent file, so a caller cannot tell the two apart by
    // the code.
    for (const char* name : {"..", ".", "a/b"}) {
        set = LoadSet(name, &result);
        EXPECT_EQ(result, kLevelsNotFoundErr) << name;
        Release(set);
    }
}

TEST_F(PieceSetFileTest, SaveIntoAFolderThatCannotBeHad)
{
    WriteSet(custom, "Rocks", 2, 2, 256, "Pass");
    SInt16 result;
    PieceSet* set = LoadSet("Rocks", &result);
    ASSERT_EQ(result, 0);
    std::string before = ReadBytes(SetPath(custom, "Rocks"));
    testing::internal::CaptureStderr();
    EXPECT_EQ(set->Save(root + "/Missing/Deeper"), kLevelsNoFolderErr);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("could not be saved"), std::string::npos);
    EXPECT_EQ(set->SavePict(root + "/Missing/Deeper"), kLevelsWriteErr);
    EXPECT_EQ(ReadBytes(SetPath(custom, "Rocks")), before);
    Release(set);
}

// A set of a few kilobytes whose header claims a picture of 8,160 x 32,760
// pixels (about 770 MB with its alpha map) is refused before the map is
// made. Measured in a child, so that the peak is the load's alone.
TEST_F(PieceSetFileTest, AHugePictureClaimIsRefusedBeforeAnyMemoryIsSpent)
{
    Tree t;
    // 8,160 and 32,760 both stay under 32,768, so the limits on the sides let this through and the
    // area, 267,321,600 pixels, has to be what refuses it.
    MakeSetTree(t.root, 816, 3276, 10, 10, 256);
    WriteTree(t.root, SetPath(custom, "Hostile"), "Pass");
    ASSERT_LT(fs::file_size(SetPath(custom, "Hostile")), 4096u);

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        struct rusage before, after;
        getrusage(RUSAGE_SELF, &before);
        PieceSet* set = new PieceSet;
        CopyCString("Pass", set->cryptKey);
        const SInt16 result = set->Load(P("Hostile"), nullptr, &level, 1);
        getrusage(RUSAGE_SELF, &after);
        const long grownKB = after.ru_maxrss - before.ru_maxrss;
        // A test assertion in the child would not reach the parent, so the outcome travels in the
        // exit status. _exit also skips the exit handlers and buffered output inherited from the
        // parent.
        _exit(result != kLevelsDamagedErr ? 1 : set->pmap ? 2 : grownKB >= 50 * 1024 ? 3 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // The exit status has a meaning only if the child ended by itself; one killed by a signal
    // stops the test here.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: not refused, 2: a map was made, 3: 50 MB or more spent";
}
