// Opening levels from the Level menu, saving them, reverting and the layer.
#include "LevelCmdsKit.h"
#include "LevelEditor.h"
#include "LevelFiles.h"
#include "NQ_PLISTs.h"
#include "NQ_Windows.h"

#include <sys/resource.h>

#include <fstream>

namespace {
using namespace levelcmdstest;

TEST_F(LevelCmds, OpeningALevelMakesItsWindowCurrent)
{
    WindowRef w = OpenFromMenu("Garden Path");
    ASSERT_NE(w, nullptr);
    ASSERT_NE(levelEDIT, nullptr);
    const NQPRect content = NQP_GetWindowContentBounds(PlatformWindow(w));
    EXPECT_EQ(content.right - content.left, 640);
    EXPECT_EQ(content.bottom - content.top, 448);
    EXPECT_EQ(NQP_WindowTitle(PlatformWindow(w)), "Garden Path");
    // Layers count from 0, so this is the last one: a level opens there and not on layer 0.
    EXPECT_EQ(levelEDIT->layer, levelEDIT->level->NumLayers() - 1) << "the Stamps layer";
    EXPECT_FALSE(levelEDIT->changed);
    EXPECT_TRUE(NQP_IsMenuItemChecked(NQP_GetMenuHandle(132), LevelItem("Garden Path")));
    // Item 0 stands for the menu as a whole, not for one of its items.
    EXPECT_TRUE(IsMenuItemEnabled(GetMenuHandle(134), 0)) << "the level menus are on";
    EXPECT_FALSE(launchWINDOW.IsVisible());

    // A second level cascades on the first; choosing the first again opens
    // nothing more and brings its window forward, current.
    WindowRef second = OpenFromMenu("Garden Shed");
    ASSERT_NE(second, w);
    const NQPRect other = NQP_GetWindowContentBounds(PlatformWindow(second));
    EXPECT_GT(other.left, content.left);
    EXPECT_GT(other.top, content.top);
    // Taken with both levels open: a second window for Garden Path would raise it by one.
    const UInt16 open = CountLevelWindows();
    Choose(132, LevelItem("Garden Path"));
    EXPECT_EQ(CountLevelWindows(), open);
    EXPECT_EQ(levelEDIT->window, w) << "not brought forward";
    EXPECT_TRUE(NQP_ResponderRecords().empty());
}

// Two levels opened in turn, each time closing the older one, cascade
// further each time: they start again at the top left before leaving the screen.
TEST_F(LevelCmds, CascadedWindowsStayOnTheScreen)
{
    const NQPRect screen = NQP_MainDevice()->bounds;
    WindowRef older = OpenFromMenu("Garden Path");
    ASSERT_NE(older, nullptr);
    bool wrapped = false;
    // Each round opens the level that is not open and closes the older one, so one window is left
    // to place the next against. Round 0 opens Garden Shed beside Garden Path, round 1 opens
    // Garden Path again beside Garden Shed. Thirty rounds have to be enough for the cascade to
    // reach the edge and start over.
    for (int round = 0; round < 30; ++round) {
        const char* name = round % 2 ? "Garden Path" : "Garden Shed";
        const NQPRect before = NQP_GetWindowContentBounds(PlatformWindow(older));
        WindowRef newer = OpenFromMenu(name);
        ASSERT_NE(newer, older);
        const NQPRect r = NQP_GetWindowContentBounds(PlatformWindow(newer));
        EXPECT_GE(r.left, screen.left) << "round " << round;
        EXPECT_GE(r.top, screen.top) << "round " << round;
        EXPECT_LE(r.right, screen.right) << "round " << round;
        EXPECT_LE(r.bottom, screen.bottom) << "round " << round;
        // A cascade step moves right, so a window further left than the one before it shows that
        // the cascade has started over. Without this the bounds checks could pass on a cascade
        // that never came near the edge.
        wrapped = wrapped || r.left < before.left;
        // Close works on the current level, which is the newer one just opened, so the older one
        // has to be selected first.
        SelectLevelWindow(older);
        Choose(129, 2);
        ASSERT_EQ(CountLevelWindows(), 1);
        older = newer;
    }
    EXPECT_TRUE(wrapped) << "the screen is " << screen.right << " x " << screen.bottom;
}

TEST_F(LevelCmds, LevelsThatCannotOpen)
{
    WriteFile(levelsFILE + "/Broken.plist", "this is no property list");
    WriteLevel("Tiny", 10, 7);
    WriteLevel("Ghost", 20, 14);
    BuildLevelMenu();
    // Removed after the menu was built, so the menu still has an item for a level whose file is
    // gone.
    std::filesystem::remove(LevelPath("Ghost"));
    // The count before any attempt. A refused level may have loaded some of its maps by then, and
    // the count has to come back to this.
    const size_t maps = pixmapMAP.size();

    // A missing file stops without a word.
    Choose(132, LevelItem("Ghost"));
    EXPECT_EQ(CountLevelWindows(), 0);
    EXPECT_TRUE(NQP_ResponderRecords().empty());

    // Each says why.
    for (const auto& [name, why] :
         {std::pair{"Broken", "Its file is damaged"},
          std::pair{"Tiny", "It is smaller than a level window's view of 640 x 448 pixels."}}) {
        NQP_ResponderClear();
        NQP_ResponderQueue(PressCommand(FourCC("ok  ")));
        Choose(132, LevelItem(name));
        EXPECT_EQ(CountLevelWindows(), 0) << name;
        EXPECT_EQ(DialogsSayingBoth(std::string("Error opening level \"") + name + ".\"", why), 1) << name;
        EXPECT_EQ(pixmapMAP.size(), maps) << name << ": every map of the record freed";
        EXPECT_TRUE(launchWINDOW.IsVisible()) << name;
        EXPECT_EQ(levelEDIT, nullptr) << name;
    }

    // Items beyond the menu, and the first level item of a file with no level.
    NQP_ResponderClear();
    // One past the last item, then 0, which is no item: both have to be turned away before they
    // are used to look up a name.
    Menu_OpenLevel(SInt16(CountMenuItems(GetMenuHandle(132)) + 1));
    Menu_OpenLevel(0);
    EXPECT_EQ(CountLevelWindows(), 0);
    EXPECT_TRUE(NQP_ResponderRecords().empty());
}

// While one lives, the program may map only `more` bytes beyond what it maps
// now (sanitizer shadows included), as on a small machine or under ulimit -v.
struct AddressSpaceLimit
{
    explicit AddressSpaceLimit(rlim_t more)
    {
        // The first number in statm is the size of the program's address space, in pages.
        std::ifstream statm("/proc/self/statm");
        unsigned long long pages = 0;
        statm >> pages;
        EXPECT_GT(pages, 0u);
        EXPECT_EQ(getrlimit(RLIMIT_AS, &old), 0);
        rlimit r = old;
        // The limit counts what is already mapped, so the present size is added in: with 500 MB
        // mapped and 1 GB more allowed, it is set at 1.5 GB. `more` alone could lie below the
        // present size, and every new mapping would then fail.
        r.rlim_cur = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + more;
        // `r` is a copy of the old limits with the soft one changed. The hard limit stays as it
        // was, which lets the destructor raise the soft limit again without privileges.
        set = pages > 0 && setrlimit(RLIMIT_AS, &r) == 0;
        EXPECT_TRUE(set) << "the limit could not be set";
    }
    ~AddressSpaceLimit() { setrlimit(RLIMIT_AS, &old); }
    rlimit old{};
    bool set = false;
};

// A 1 KB level that claims a grid of 32767 x 32767 one-pixel cells in 127
// layers, whose pieces fill 64 bytes, is refused with its reason where memory
// is limited, and the stroke another window has not saved is saved after it.
TEST_F(LevelCmds, ALevelClaimingAHugeGridIsRefusedAndAnotherWindowsStrokeIsSaved)
{
    {
        // Written tag by tag, since a Level would need the whole grid in memory to save it: 32767
        // * 32767 * 127 is over 136 billion cells.
        PlistTag root;
        root.NewBoolean("Compressed", 0);
        root.NewShort("Piece Width", 1);
        root.NewShort("Piece Height", 1);
        root.NewShort("Size X", 32767);
        root.NewShort("Size Y", 32767);
        root.NewShort("Layers", 127);
        std::vector<UInt8> packed = {0xFF, 0xFF, 0xFF, 0xFF};
        // Four bytes and then pairs: 4 + 30 * 2 = 64, so the loop ends on exactly 64.
        while (packed.size() < 64)
            packed.insert(packed.end(), {0x81, 0x00});
        root.SetData("Pieces", packed.data(), long(packed.size()), 1, nullptr);
        root.NewDictionary("Piece Sets")->NewString("Basic Stamps", "");
        root.NewString("Sky Map", "");
        root.NewDictionary("Door Exits");
        root.NewDictionary("Side Exits");
        FILE* file = std::fopen(LevelPath("Huge Claim").c_str(), "wb");
        ASSERT_NE(file, nullptr);
        // Written the way the levels file keeps its levels, enciphered if it has a password.
        // Otherwise the load could fail on the password and never come to the sizes.
        const bool plain = EmptyString(filePREFS.cryptKey);
        ASSERT_EQ(plain ? root.SaveFile(file) : root.SaveEncryptedFile(file, filePREFS.cryptKey), 0);
        std::fclose(file);
        root.DeleteChildren();
    }
    // The claim has to be out of all proportion to the file, so the file must stay small whichever
    // way it was written.
    ASSERT_LT(fs::file_size(LevelPath("Huge Claim")), 2000u);
    BuildLevelMenu();

    const std::string before = ReadFile(LevelPath("Garden Path"));
    WindowRef garden = OpenFromMenu("Garden Path");
    ASSERT_NE(garden, nullptr);
    // A piece put into layer 0, as a stamp leaves it, not yet saved.
    ASSERT_NE(levelEDIT, nullptr);
    // One more than what is there, so the cell is sure to differ from the file, even where 65535
    // wraps to 0.
    const UInt16 piece = UInt16(levelEDIT->level->piece[0][7] + 1);
    levelEDIT->level->piece[0][7] = piece;
    // The array is written to directly, which marks nothing, so the flag is set by hand.
    levelEDIT->changed = 1;

    {
        // 1 << 30 bytes is 1 GB, far less than the claimed grid needs. The limit lasts to the end
        // of this block, so the checks and the save below run with the old one back, also if the
        // ASSERT leaves the test early.
        const AddressSpaceLimit limit(rlim_t(1) << 30);
        ASSERT_TRUE(limit.set);
        NQP_ResponderQueue(PressCommand(FourCC("ok  ")));
        Choose(132, LevelItem("Huge Claim"));
    }
    EXPECT_EQ(
        DialogsSayingBoth("Error opening level \"Huge Claim.\"",
                          "Its file is damaged: a size it needs is missing or out of range, or its pieces do "
                          "not fill its grid."),
        1);
    EXPECT_EQ(CountLevelWindows(), 1);
    ASSERT_NE(levelEDIT, nullptr);
    ASSERT_EQ(levelEDIT->window, garden);
    EXPECT_TRUE(levelEDIT->changed);
    // With the second argument false the save asks nothing, so no answer is queued for it.
    EXPECT_EQ(Menu_SaveLevel(false, false), FourCC("ok  "));
    EXPECT_FALSE(levelEDIT->changed);
    EXPECT_NE(ReadFile(LevelPath("Garden Path")), before) << "the stroke was not saved";
    // Read back through a Level of its own: the bytes having changed does not show that the new
    // piece is among them.
    Level saved;
    ASSERT_EQ(saved.SetupFolders(mainLevelsFILE, levelsFILE), 0);
    saved.SetCryptKey(filePREFS.cryptKey);
    saved.loadGraphics = 0;
    FILE* file = std::fopen(LevelPath("Garden Path").c_str(), "rb");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(saved.Load(file, false, true), 0);
    std::fclose(file);
    EXPECT_EQ(saved.GetPiece(0, 7), piece);
    saved.Dispose();
}

TEST_F(LevelCmds, ALevelWhoseLoadDroppedPiecesOpensChanged)
{
    {
        Level level;
        CopyCString("Stray", level.name);
        level.Init(20, 14, 9, 0);
        level.AddPieceSet("Basic Stamps");
        level.SetPiece(0, 5, 60000); // a piece of no set the level loads
        ASSERT_EQ(level.Save(levelsFILE), 0);
        level.Dispose();
    }
    BuildLevelMenu();
    NQP_ResponderQueue(PressCommand(FourCC("ok  "))); // the pieces-removed alert
    ASSERT_NE(OpenFromMenu("Stray"), nullptr);
    // The stray piece reads as 0, an empty cell. The level now differs from its file, so it has to
    // count as changed although nobody has edited it.
    EXPECT_EQ(levelEDIT->level->GetPiece(0, 5), 0);
    EXPECT_TRUE(levelEDIT->changed);
}

// A level naming a set of the levels file whose file is damaged, missing, or
// back again, opened from the Level menu.
TEST_F(LevelCmds, ASetThatCannotBeUsedIsNamedAndOnlyAMissingOneIsOfferedForRemoval)
{
    const std::string setFile = levelsFILE + "/Piece Sets/Garden Bricks.plist";
    // Kept whole, as the steps below damage, shorten and remove the file, and the last one needs
    // the set as it was.
    const std::string goodSet = ReadFile(setFile);
    constexpr UInt16 kBrick = 30721; // a piece of Garden Bricks
    {
        Level level;
        CopyCString("Walled Garden", level.name);
        level.Init(20, 14, 9, 0);
        level.AddPieceSet("Basic Stamps");
        level.AddPieceSet("Garden Bricks");
        level.SetPiece(0, 5, kBrick);
        ASSERT_EQ(level.Save(levelsFILE), 0);
        level.Dispose();
    }
    BuildLevelMenu();
    const std::string levelBytes = ReadFile(LevelPath("Walled Garden"));
    const size_t maps = pixmapMAP.size(), sets = psetLIST.size();
    // What holds after every refusal: no window, one alert for the level, its file byte for byte
    // the same, and no map or set left behind. The count of alerts is right only if the records
    // were cleared since the refusal before.
    auto expectClosedAndUntouched = [&](const char* what) {
        EXPECT_EQ(CountLevelWindows(), 0) << what;
        EXPECT_EQ(levelEDIT, nullptr) << what;
        EXPECT_EQ(DialogsSaying("Error opening level \"Walled Garden.\""), 1) << what;
        EXPECT_EQ(ReadFile(LevelPath("Walled Garden")), levelBytes) << what;
        EXPECT_EQ(pixmapMAP.size(), maps) << what;
        EXPECT_EQ(psetLIST.size(), sets) << what;
    };

    // Damaged: named, with why, and never offered for removal.
    WriteFile(setFile, "<dict><key>Piece Width</key>");
    // Two alerts to dismiss: the one about the set, then the one saying the level could not be
    // opened.
    NQP_ResponderQueue(PressCommand(FourCC("ok  ")));
    NQP_ResponderQueue(PressCommand(FourCC("ok  ")));
    Choose(132, LevelItem("Walled Garden"));
    EXPECT_EQ(DialogsSaying("The piece set \"Garden Bricks\" cannot be used in the level \"Walled Garden.\""),
              1);
    EXPECT_EQ(DialogsSaying("Its file cannot be read: it is damaged, or enciphered with another password."),
              1);
    EXPECT_EQ(DialogsSaying("could not be found"), 0);
    expectClosedAndUntouched("damaged");
    EXPECT_EQ(ReadFile(setFile), "<dict><key>Piece Width</key>") << "the set file as it was";

    // Cut short: called so, not a value out of range.
    const std::string half = goodSet.substr(0, goodSet.size() / 2);
    WriteFile(setFile, half);
    NQP_ResponderClear();
    NQP_ResponderQueue(PressCommand(FourCC("ok  ")));
    NQP_ResponderQueue(PressCommand(FourCC("ok  ")));
    Choose(132, LevelItem("Walled Garden"));
    EXPECT_EQ(DialogsSaying("The piece set \"Garden Bricks\" cannot be used in the level \"Walled Garden.\""),
              1);
    EXPECT_EQ(DialogsSaying("Its file is cut short"), 1);
    EXPECT_EQ(DialogsSaying("out of range"), 0);
    expectClosedAndUntouched("cut short");
    EXPECT_EQ(ReadFile(setFile), half) << "the set file as it was";

    // Missing: the question names the level; Cancel keeps it closed.
    std::filesystem::remove(setFile);
    NQP_ResponderClear();
    // The first answer declines the removal, the second dismisses the alert that the level could
    // not be opened, which follows a Cancel too.
    NQP_ResponderQueue(PressCommand(FourCC("not!")));
    NQP_ResponderQueue(PressCommand(FourCC("ok  ")));
    Choose(132, LevelItem("Walled Garden"));
    EXPECT_EQ(
        DialogsSaying("The piece set \"Garden Bricks\" could not be found.  Would you like to remove it "
                      "from the level \"Walled Garden?\""),
        1);
    expectClosedAndUntouched("missing, kept");

    // Remove opens it without the set and its pieces, changed in memory only.
    NQP_ResponderClear();
    NQP_ResponderQueue(PressCommand(FourCC("ok  ")));
    NQP_ResponderQueue(PressCommand(FourCC("ok  "))); // the pieces-removed alert
    ASSERT_NE(OpenFromMenu("Walled Garden"), nullptr);
    EXPECT_EQ(levelEDIT->level->numPieceSets, 1);
    EXPECT_EQ(levelEDIT->level->GetPiece(0, 5), 0);
    EXPECT_TRUE(levelEDIT->changed);
    // The removal must not reach the file by itself: the last step needs the level there with both
    // sets and its brick.
    EXPECT_EQ(ReadFile(LevelPath("Walled Garden")), levelBytes);
    CloseAllLevelWindows();

    // Readable again: the level opens with its pieces, and nothing is asked.
    WriteFile(setFile, goodSet);
    NQP_ResponderClear();
    // No answer is queued, as no dialog is expected; the empty records below confirm that none
    // came.
    ASSERT_NE(OpenFromMenu("Walled Garden"), nullptr);
    EXPECT_EQ(levelEDIT->level->numPieceSets, 2);
    EXPECT_EQ(levelEDIT->level->GetPiece(0, 5), kBrick);
    EXPECT_FALSE(levelEDIT->changed);
    EXPECT_TRUE(NQP_ResponderRecords().empty());
}

TEST_F(LevelCmds, AnOverlongItemTextIsNoLevelName)
{
    // Forty letters against the 31 that a level name can hold.
    const std::string longName(40, 'a');
    WriteFile(levelsFILE + "/" + longName + ".plist", ReadFile(LevelPath("Garden Path")));
    BuildLevelMenu();
    // Its file is not listed: the name cannot be opened.
    NQP_ResponderQueue(PressCommand(FourCC("ok  ")));
    TellUnlistedNames();
    EXPECT_EQ(DialogsSaying("(its name is longer than 31 characters)"), 1);
    NQP_ResponderClear();
    MenuRef menu = GetMenuHandle(132);
    // Counted before the append, so one more than the count is the number the new item gets. The
    // long name is then put into the menu by hand, since building the menu leaves it out.
    const SInt16 item = SInt16(CountMenuItems(menu) + 1);
    SetMenuItemText(menu, AppendMenuItem(menu, PStr("x")), PStr(longName.c_str()));
    Menu_OpenLevel(item);
    EXPECT_EQ(CountLevelWindows(), 0);
    EXPECT_TRUE(NQP_ResponderRecords().empty());
}

TEST_F(LevelCmds, EditSaveAndTheStartLevel)
{
    // The start level is emptied on disk as well, because a save fills it in only where there is
    // none; see Garden Shed at the end, whose save leaves it alone.
    ClearString(filePREFS.startLevel);
    ASSERT_EQ(SaveFileOptions(), 0);

    ASSERT_NE(OpenFromMenu("Garden Path"), nullptr);
    Level* level = levelEDIT->level;
    // Layer > the first layer, then Clear Layer, as a person does.
    Choose(134, 5);
    EXPECT_EQ(levelEDIT->layer, 0);
    // Looks for the first cell in use. Clearing a layer that was empty already would prove
    // nothing, hence the ASSERT that one was found.
    SInt32 used = -1;
    for (SInt32 i = 0; i < level->NumPieces() && used < 0; ++i)
        if (level->GetPiece(0, i)) used = i;
    ASSERT_GE(used, 0) << "the sample level has pieces in its first layer";
    NQP_ResponderQueue(PressCommand(FourCC("ok  ")));
    Choose(134, 3);
    EXPECT_EQ(level->GetPiece(0, used), 0);
    EXPECT_TRUE(levelEDIT->changed);

    // File > Save asks as a sheet, without Don't Save.
    NQP_ResponderClear();
    NQP_ResponderQueue(PressCommand(FourCC("ok  ")));
    Choose(129, 5);
    ASSERT_EQ(NQP_ResponderRecords().size(), 1u);
    EXPECT_TRUE(NQP_ResponderRecords()[0].sheet);
    EXPECT_EQ(DialogsSaying("Save changes to level \"Garden Path\" in file \"Sample Adventure?\""), 1);
    EXPECT_EQ(DialogsSaying("Don't Save"), 0);
    EXPECT_FALSE(levelEDIT->changed);

    Level onDisk;
    onDisk.SetupFolders(mainLevelsFILE, levelsFILE);
    FILE* file = OpenFileInDirectory("Garden Path.plist", levelsFILE, "rb");
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(onDisk.Load(file, false, true), 0);
    CloseFile(&file);
    EXPECT_EQ(onDisk.GetPiece(0, used), 0);
    // The same cell one layer up is unchanged, so Clear Layer emptied the chosen layer and not the
    // ones above it.
    EXPECT_EQ(onDisk.GetPiece(1, used), level->GetPiece(1, used));
    EXPECT_EQ(StartLevelOnDisk(), "Garden Path") << "the first level saved";

    // A second level saved leaves the start level.
    ASSERT_NE(OpenFromMenu("Garden Shed"), nullptr);
    // Marks the level as changed without an edit, so that there is something to save.
    levelEDIT->LevelChanged();
    EXPECT_EQ(Menu_SaveLevel(false, false), FourCC("ok  "));
    EXPECT_EQ(StartLevelOnDisk(), "Garden Path");
}

// The order of the cases matters: the second puts a folder in place of the level's file, after
// which no save in this test could succeed, so it comes last.
TEST_F(LevelCmds, ASaveThatFailsGivesNotAndSetsNoStartLevel)
{
    ClearString(filePREFS.startLevel);
    ASSERT_EQ(SaveFileOptions(), 0);
    ASSERT_NE(OpenFromMenu("Garden Path"), nullptr);
    struct Case
    {
        const char* what;
        void (*arrange)();
    } cases[] = {
        {"refused", [] { levelRequirementsTEST = [](Level*) { return false; }; }},
        {"write fails",
         [] {
             // A folder under the file's name cannot be replaced by the finished file. The write
             // then fails with an alert, which the queued OK dismisses; the refusal in the first
             // case needs no answer.
             std::filesystem::remove(LevelPath("Garden Path"));
             std::filesystem::create_directory(LevelPath("Garden Path"));
             NQP_ResponderQueue(PressCommand(FourCC("ok  ")));
         }},
    };
    for (const Case& c : cases) {
        levelEDIT->LevelChanged();
        c.arrange();
        EXPECT_EQ(Menu_SaveLevel(false, false), FourCC("not!")) << c.what;
        EXPECT_TRUE(levelEDIT->changed) << c.what;
        EXPECT_EQ(StartLevelOnDisk(), "") << c.what;
        // Taken away after each case, as otherwise the second save would be refused before it came
        // to the write.
        levelRequirementsTEST = nullptr;
    }
}

TEST_F(LevelCmds, TheSaveQuestion)
{
    ASSERT_NE(OpenFromMenu("Garden Path"), nullptr);
    levelEDIT->LevelChanged();
    struct Case
    {
        bool offerDont;
        OSType press, result;
        int dontShown;
    } cases[] = {
        {true, FourCC("dont"), FourCC("dont"), 1},
        {true, FourCC("not!"), FourCC("not!"), 1},
        {false, FourCC("not!"), FourCC("not!"), 0},
    };
    // Static because the function given to Call captures nothing and has no other way to hand its
    // result back.
    static int dontShown;
    for (const Case& c : cases) {
        NQP_ResponderClear();
        dontShown = 0;
        NQP_ResponderQueue(Call([](NQPWindow* w) {
            NQPControl* dont = FindByCommand(NQP_RootControl(w), FourCC("dont"));
            // A button that is missing and one that is there but hidden both count as not shown.
            dontShown = dont && NQP_IsControlShown(dont) ? 1 : 0;
        }));
        NQP_ResponderQueue(PressCommand(c.press));
        // The first argument offers Don't Save, the second asks the question at all. The answer
        // comes back as the command pressed, and as no case presses Save, the level stays changed
        // throughout.
        EXPECT_EQ(Menu_SaveLevel(c.offerDont, true), c.result);
        EXPECT_EQ(dontShown, c.dontShown) << c.offerDont;
        EXPECT_TRUE(levelEDIT->changed);
    }
}

TEST_F(LevelCmds, RevertAsksThenRestoresTheFileAndTheFirstSet)
{
    ASSERT_NE(OpenFromMenu("Garden Path"), nullptr);
    Level* level = levelEDIT->level;
    const UInt16 before = level->GetPiece(0, 0);
    level->SetPiece(0, 0, UInt16(before + 1));
    levelEDIT->LevelChanged();
    // Moves off the first set, so that finding set 0 chosen at the end is the work of the revert.
    levelEDIT->ChoosePieceSet(1, 1);

    NQP_ResponderQueue(PressCommand(FourCC("not!")));
    Choose(129, 6);
    EXPECT_EQ(level->GetPiece(0, 0), before + 1) << "Cancel keeps the change";

    NQP_ResponderClear();
    NQP_ResponderQueue(PressCommand(FourCC("ok  ")));
    Choose(129, 6);
    EXPECT_EQ(DialogsSaying("Discard changes to level \"Garden Path\" in file \"Sample Adventure?\""), 1);
    // `level` was fetched before the revert and is read again here: the revert has to refill the
    // same Level, not put a new one in its place.
    EXPECT_EQ(level->GetPiece(0, 0), before);
    EXPECT_FALSE(levelEDIT->changed);
    EXPECT_EQ(levelEDIT->curPset, 0);
}

TEST_F(LevelCmds, SelectLayerMovesTheOneCheckMark)
{
    ASSERT_NE(OpenFromMenu("Garden Path"), nullptr);
    OpenPieceSetWindow();
    ASSERT_NE(psetWIND, nullptr);
    NQPMenu* layers = NQP_GetMenuHandle(134);
    // A mask has one bit for each kind of event, and 6 is the number of the update event.
    const uint16_t kUpdateMask = 1 << 6;
    for (SInt8 layer : {SInt8(0), SInt8(4), SInt8(8)}) {
        // An update still waiting from before would pass for the one that the choice of a layer
        // has to cause.
        Passes(2); // pending updates drawn
        Menu_SelectLayer(layer, false);
        EXPECT_EQ(levelEDIT->layer, layer);
        // Layer n has item n + 5, so the nine layers take items 5 to 13. For layer 4, item 9 must
        // be checked and the other eight not, which also catches a mark left on the layer before.
        for (SInt16 item = 5; item <= 13; ++item) {
            EXPECT_EQ(NQP_IsMenuItemChecked(layers, item), item == layer + 5) << int(layer) << "/" << item;
        }
        EXPECT_TRUE(NQP_EventKindQueued(kUpdateMask)) << int(layer) << ": the palette redrawn";
    }
}

} // namespace

namespace {
using namespace levelcmdstest;

TEST_F(LevelCmds, SaveDialogGivesTheButtonPressed)
{
    for (OSType press : {FourCC("ok  "), FourCC("not!"), FourCC("dont")}) {
        // Clears the records of the turn before, so that the one record expected below belongs to
        // this press.
        NQP_ResponderClear();
        NQP_ResponderQueue(PressCommand(press));
        EXPECT_EQ(SaveDialog(PStr("Save the level first?")), press);
        ASSERT_EQ(NQP_ResponderRecords().size(), 1u);
        EXPECT_EQ(NQP_ResponderRecords()[0].width, 384);
        EXPECT_EQ(NQP_ResponderRecords()[0].height, 104);
        EXPECT_EQ(DialogsSaying("Save the level first?"), 1);
    }
}

} // namespace
