// A level's name kept whole from its file to every list and every file that
// names it: the start level in the options and the exits of other levels.
#include "NQ_World.h"
#include "FileCommands.h"
#include "LevelCmdsKit.h"
#include "MenuIDs.h"
#include "MenuTable.h"
#include "NQP_Testing.h"

namespace {
using namespace levelcmdstest;

// "Café Niño" as the disk names its file (UTF-8) and as the levels file's
// own files name the level (Mac Roman).
const char kAccentedDisk[] = "Caf\xC3\xA9 Ni\xC3\xB1o";
const char kAccented[] = "Caf\x8E Ni\x96o";

NQPResponse PopupItem(OSType command, int item)
{
    NQPResponse r = act::Press(command);
    r.kind = kNQPRespondPopup;
    r.item = item;
    return r;
}

// The side exits, then the door exits, of a level as its file holds them.
std::vector<std::string> ExitsOnDisk(const std::string& name)
{
    Level level;
    level.loadSkyMap = 0;
    level.SetCryptKey(filePREFS.cryptKey);
    EXPECT_EQ(level.SetupFolders(mainLevelsFILE, levelsFILE), 0);
    level.SetFileName((name + ".plist").c_str());
    std::vector<std::string> exits;
    FILE* file = OpenFileInDirectory((name + ".plist").c_str(), levelsFILE, "rb");
    EXPECT_NE(file, nullptr) << name;
    if (!file) return exits;
    EXPECT_EQ(level.Load(file, false, true), 0) << name;
    CloseFile(&file);
    for (const Array<Str31>* list : {&level.sideExit, &level.doorExit})
        for (UInt32 i = 0; i < list->Size(); ++i)
            exits.push_back(Text((*list)[i]));
    level.Dispose();
    return exits;
}

// The start level the File Options pop-up showed when it came up.
std::string& StartLevelShown()
{
    static std::string shown;
    return shown;
}

// A level renamed to an accented name through Rename Level is offered by
// that name in File > Options... and in the exits' pop-up, and both write it
// as the level's file is named: the levels file then passes the checker.
TEST_F(LevelCmds, AnAccentedNameIsWrittenAsItsFileIsNamed)
{
    // A level no exit leads to yet, the file's start level.
    WriteLevel("Lone Cave", 20, 14);
    CopyCString("Lone Cave", filePREFS.startLevel);
    ASSERT_EQ(SaveFileOptions(), 0);
    BuildLevelMenu();
    ASSERT_NE(OpenFromMenu("Lone Cave"), nullptr);
    NQP_ResponderQueue(SetText(FourCC("inpu"), kAccentedDisk));
    NQP_ResponderQueue(PressCommand(FourCC("ok  ")));
    Choose(MenuOf(MenuCommand::kRenameLevel), ItemOf(MenuCommand::kRenameLevel));
    ASSERT_TRUE(fs::is_regular_file(levelsFILE + "/" + kAccentedDisk + ".plist"));
    ASSERT_EQ(Text(filePREFS.startLevel), kAccented) << "the start level follows the rename";
    CloseAllLevelWindows();

    // Level > Tools > Configure Exits: the top exit of Garden Path to it, by its name as shown.
    ASSERT_NE(OpenFromMenu("Garden Path"), nullptr);
    NQP_ResponderClear();
    NQP_ResponderQueue(act::Call([](NQPWindow* w) {
        NQPControl* link = PlatformControl(GetControlByCommand(EngineWindow(w), FourCC("link")));
        int item = 0;
        for (int i = 1; i <= NQP_CountControlItems(link) && !item; ++i)
            if (NQP_ControlItem(link, i) == kAccentedDisk) item = i;
        EXPECT_GT(item, 2) << "the pop-up lists the level by its name";
        NQP_ResponderQueue(item > 2 ? PopupItem(FourCC("link"), item) : PressCommand(FourCC("not!")));
        NQP_ResponderQueue(PressCommand(FourCC("ok  ")));
    }));
    Choose(MenuOf(MenuCommand::kConfigureExits), ItemOf(MenuCommand::kConfigureExits));
    ASSERT_EQ(Text(levelEDIT->level->sideExit[2]), kAccented);
    NQP_ResponderQueue(PressCommand(FourCC("ok  "))); // File > Save asks first
    Choose(MenuOf(MenuCommand::kSave), ItemOf(MenuCommand::kSave));
    EXPECT_FALSE(levelEDIT->changed) << "saved";
    EXPECT_EQ(ExitsOnDisk("Garden Path").at(2), kAccented);

    // File > Options...: the start level is shown by its name and Save keeps it.
    NQP_ResponderClear();
    NQP_ResponderQueue(act::Call([](NQPWindow* w) {
        ControlRef popup =
            GetControlBySignature(EngineWindow(w), kStartLevelPopupSignature, kStartLevelPopupControlID);
        Str255 text;
        GetMenuItemText(GetMenuHandle(kStartLevelPopupID), GetControlValue(popup), text);
        StartLevelShown() = Text(text);
    }));
    NQP_ResponderQueue(PressCommand(FourCC("ok  ")));
    Choose(MenuOf(MenuCommand::kOptions), ItemOf(MenuCommand::kOptions));
    EXPECT_EQ(StartLevelShown(), kAccented);
    EXPECT_EQ(StartLevelOnDisk(), kAccented);

    EXPECT_EQ(RunLevelsChecker(levelsFILE, Text(filePREFS.cryptKey), mainLevelsFILE), 0);
}

// Rename Level names the levels whose exits lead to the old name and asks
// whether they follow: Cancel renames nothing, Leave renames the level alone
// (the checker then finds exits to no level), Follow leads them to the new
// name with the rename, as one change.
TEST_F(LevelCmds, RenameLevelOffersToLeadOtherLevelsExitsToTheNewName)
{
    const std::vector<std::string> pathExits = ExitsOnDisk("Garden Path");
    ASSERT_EQ(pathExits.at(1), "Garden Shed") << "its first right exit";
    ASSERT_EQ(pathExits.at(8), "Garden Shed") << "its first door";
    const std::string question =
        "The exits of the level \"Garden Path\" lead to \"Garden Shed.\"  Should they lead to \"Moss Hut\" "
        "from now on?";
    auto rename = [&](const char* from, const char* to, OSType answer) {
        NQP_ResponderClear();
        if (!levelEDIT || Text(levelEDIT->level->name) != from) {
            ASSERT_NE(OpenFromMenu(from), nullptr);
        }
        NQP_ResponderQueue(SetText(FourCC("inpu"), to));
        NQP_ResponderQueue(PressCommand(FourCC("ok  ")));
        if (answer) NQP_ResponderQueue(PressCommand(answer));
        Choose(MenuOf(MenuCommand::kRenameLevel), ItemOf(MenuCommand::kRenameLevel));
        EXPECT_EQ(NQP_ResponderPending(), 0);
    };

    rename("Garden Shed", "Moss Hut", FourCC("not!"));
    EXPECT_EQ(DialogsSaying(question), 1);
    EXPECT_TRUE(fs::exists(LevelPath("Garden Shed"))) << "Cancel renames nothing";
    EXPECT_FALSE(fs::exists(LevelPath("Moss Hut")));
    EXPECT_EQ(ExitsOnDisk("Garden Path"), pathExits);

    rename("Garden Shed", "Moss Hut", FourCC("dont"));
    EXPECT_EQ(DialogsSaying(question), 1);
    EXPECT_TRUE(fs::exists(LevelPath("Moss Hut")));
    EXPECT_EQ(ExitsOnDisk("Garden Path"), pathExits) << "Leave leaves them";
    EXPECT_EQ(RunLevelsChecker(levelsFILE, Text(filePREFS.cryptKey), mainLevelsFILE), 1)
        << "the checker finds exits to no level";

    // Back, with no question: no exit leads to "Moss Hut".
    rename("Moss Hut", "Garden Shed", 0);
    ASSERT_TRUE(fs::exists(LevelPath("Garden Shed")));
    EXPECT_EQ(NQP_ResponderRecords().size(), 1u);

    CloseAllLevelWindows();
    ASSERT_NE(OpenFromMenu("Garden Path"), nullptr) << "a level that follows, open in a window";
    // Its place in the world and its one-way marks follow it too.
    WorldPlaces places;
    places.places["Garden Shed"] = {30, 2};
    places.places["Garden Path"] = {0, 0};
    places.oneWayMeant.insert({"Garden Shed", 0});
    ASSERT_EQ(SaveWorldPlaces(levelsFILE, places), 0);
    rename("Garden Shed", "Moss Hut", FourCC("ok  "));
    WorldPlaces followedPlaces;
    ASSERT_EQ(LoadWorldPlaces(levelsFILE, &followedPlaces, nullptr), 0);
    EXPECT_EQ(followedPlaces.places,
              (std::map<std::string, WorldPlace>{{"Garden Path", {0, 0}}, {"Moss Hut", {30, 2}}}));
    EXPECT_EQ(followedPlaces.oneWayMeant, (std::set<std::pair<std::string, int>>{{"Moss Hut", 0}}));
    EXPECT_EQ(DialogsSaying(question), 1);
    std::vector<std::string> followed = pathExits;
    for (std::string& name : followed)
        if (name == "Garden Shed") name = "Moss Hut";
    EXPECT_EQ(ExitsOnDisk("Garden Path"), followed);
    EXPECT_FALSE(fs::exists(LevelPath("Garden Shed")));
    EXPECT_EQ(Text(levelEDIT->level->name), "Moss Hut");
    EXPECT_EQ(RunLevelsChecker(levelsFILE, Text(filePREFS.cryptKey), mainLevelsFILE), 0);
    // The window of the level that followed shows its exits as its file now holds them.
    L_WindowData* path = nullptr;
    for (NQPWindow* w = NQP_FrontWindow(); w; w = NQP_NextWindow(w))
        if (L_WindowData* data = LevelWindowRecord(EngineWindow(w)))
            if (Text(data->windLevel.name) == "Garden Path") path = data;
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(Text(path->windLevel.sideExit[1]), "Moss Hut");
}

} // namespace
