// The world of a levels file: levels laid out by their side exits, the
// links and faults found, the places file kept, and the world drawn.
#include "../LevelsTestEnv.h"

#include "NQ_World.h"
#include "HostileFiles.h"

#include <algorithm>
#include <csignal>
#include <map>
#include <set>
#include <sys/resource.h>

namespace {

// A level to write: its size, its exits by slot and the markers on its Stamps layer.
struct Plan
{
    std::string name;
    SInt16 w, h;
    std::map<int, std::string> sides, doors;
    std::vector<std::array<SInt16, 3>> marks; // x, y, piece
    Plan(std::string n, SInt16 width, SInt16 height, std::map<int, std::string> s = {},
         std::map<int, std::string> d = {}, std::vector<std::array<SInt16, 3>> m = {})
        : name(std::move(n)), w(width), h(height), sides(std::move(s)), doors(std::move(d)),
          marks(std::move(m))
    {
    }
};

constexpr int L1 = 0, R1 = 1, T1 = 2, B1 = 3, L2 = 4, R2 = 5, T2 = 6, B2 = 7;
constexpr UInt16 kSideMark = 2048;

std::string Place(const World& world, const std::string& name)
{
    const SInt32 i = world.Find(name);
    if (i < 0) return "none";
    return std::to_string(world.at[size_t(i)].x) + "," + std::to_string(world.at[size_t(i)].y);
}

std::vector<std::string> Words(const World& world)
{
    std::vector<std::string> out;
    for (const WorldFault& f : world.faults)
        out.push_back(f.words);
    return out;
}

class Worlds : public LevelsTest
{
  protected:
    void Write(const Plan& p, const char* key = "")
    {
        Level level;
        level.Init(p.w, p.h, 9, 0);
        CopyCString(p.name.c_str(), level.name);
        level.SetCryptKey(P(key));
        level.sideExit.ManualInit(8);
        level.doorExit.ManualInit(8);
        for (UInt32 i = 0; i < 8; i++) {
            CopyCString("    -", level.sideExit[i]);
            CopyCString("    -", level.doorExit[i]);
        }
        for (const auto& [slot, name] : p.sides)
            CopyCString(name.c_str(), level.sideExit[UInt32(slot)]);
        for (const auto& [slot, name] : p.doors)
            CopyCString(name.c_str(), level.doorExit[UInt32(slot)]);
        for (const auto& m : p.marks)
            level.piece[8][UInt32(m[1] * p.w + m[0])] = UInt16(m[2]);
        ASSERT_EQ(level.Save(custom), 0) << p.name;
        level.Dispose();
    }
    void WriteAll(const std::vector<Plan>& plans)
    {
        for (const Plan& p : plans)
            Write(p);
    }
    World Read(const std::string& start, const char* key = "")
    {
        World world;
        EXPECT_EQ(ReadWorld(custom, P(key), start, &world), 0);
        return world;
    }
};

// ---- laid out as the exits say ---------------------------------------------------------------

// The order the folder lists the levels in: by their names as the plans give
// them, or the other way round. A level is placed from the first exit found
// that joins it to one placed already, found in the folder's order: a side's
// exit laid out wrong shows only where the level with that exit comes first.
enum class FolderOrder {
    AsNamed,
    Reversed,
};

void PrintTo(FolderOrder order, std::ostream* os)
{
    *os << (order == FolderOrder::AsNamed ? "the names' order" : "the names' order reversed");
}

class WorldsInEitherOrder : public Worlds, public ::testing::WithParamInterface<FolderOrder>
{
  protected:
    // The name the level of the plans named `name` is written under: itself,
    // or, reversed, led by a letter that puts the names in the other order.
    std::string N(const std::string& name) const
    {
        if (GetParam() == FolderOrder::AsNamed) return name;
        const auto it = std::find(names.begin(), names.end(), name);
        if (it == names.end()) return name;
        return std::string(1, char('Z' - (it - names.begin()))) + " " + name;
    }
    void WriteAll(std::vector<Plan> plans, const char* key = "")
    {
        for (const Plan& p : plans)
            names.push_back(p.name);
        std::sort(names.begin(), names.end());
        for (Plan& p : plans) {
            p.name = N(p.name);
            for (auto* exits : {&p.sides, &p.doors})
                for (auto& [slot, name] : *exits)
                    name = N(name);
            Write(p, key);
        }
    }
    World Read(const std::string& start, const char* key = "") { return Worlds::Read(N(start), key); }
    std::string At(const World& world, const std::string& name) const { return Place(world, N(name)); }
    const WorldLevel& LevelNamed(const World& world, const std::string& name) const
    {
        return world.levels[size_t(world.Find(N(name)))];
    }
    // Words about the plans' levels, each quoted name as it was written.
    std::vector<std::string> Said(std::vector<std::string> words) const
    {
        for (std::string& w : words)
            for (const std::string& name : names) {
                const std::string quoted = "\"" + name + "\"";
                for (size_t at = w.find(quoted); at != std::string::npos; at = w.find(quoted, at + 1))
                    w.replace(at, quoted.size(), "\"" + N(name) + "\"");
            }
        return words;
    }
    std::vector<std::string> names; // the plans' names in order
};

TEST_P(WorldsInEitherOrder, AGridOfLevelsStandsAsTheirSideExitsSay)
{
    // Three by two levels of a room each, every neighbour joined both ways.
    WriteAll({{"Aa", 20, 14, {{R1, "Ab"}, {B1, "Ba"}}},
              {"Ab", 20, 14, {{L1, "Aa"}, {R1, "Ac"}, {B1, "Bb"}}},
              {"Ac", 20, 14, {{L1, "Ab"}, {B1, "Bc"}}},
              {"Ba", 20, 14, {{T1, "Aa"}, {R1, "Bb"}}},
              {"Bb", 20, 14, {{T1, "Ab"}, {L1, "Ba"}, {R1, "Bc"}}},
              {"Bc", 20, 14, {{T1, "Ac"}, {L1, "Bb"}}}});
    const World world = Read("Bb");
    EXPECT_EQ(At(world, "Bb"), "0,0");
    EXPECT_EQ(At(world, "Aa"), "-20,-14");
    EXPECT_EQ(At(world, "Ab"), "0,-14");
    EXPECT_EQ(At(world, "Ac"), "20,-14");
    EXPECT_EQ(At(world, "Ba"), "-20,0");
    EXPECT_EQ(At(world, "Bc"), "20,0");
    EXPECT_TRUE(world.faults.empty()) << ::testing::PrintToString(Words(world));
    // Each side exit a link from its cell at the edge to the cell it enters.
    ASSERT_EQ(world.links.size(), 14u);
    const WorldLink* k = nullptr; // Aa's first right exit
    for (const WorldLink& link : world.links)
        if (!link.door && world.levels[size_t(link.from)].name == N("Aa") &&
            world.levels[size_t(link.to)].name == N("Ab"))
            k = &link;
    ASSERT_NE(k, nullptr) << "no link from Aa to Ab";
    EXPECT_EQ(std::vector<double>({k->x0, k->y0, k->x1, k->y1}),
              std::vector<double>({-0.5, -6.5, 0.5, -6.5}));
    EXPECT_FALSE(k->fault);
}

TEST_P(WorldsInEitherOrder, ARingOfLevelsCloses)
{
    // Four levels of different sizes round a square, their exits at their middles.
    WriteAll({{"North", 30, 10, {{R1, "East"}, {B1, "West"}}},
              {"East", 20, 16, {{L1, "North"}, {B1, "South"}}},
              {"South", 20, 14, {{T1, "East"}, {L1, "West"}}},
              {"West", 30, 20, {{R1, "South"}, {T1, "North"}}}});
    const World world = Read("North");
    EXPECT_EQ(At(world, "North"), "0,0");
    EXPECT_EQ(At(world, "East"), "30,-3");  // its middle row 8 beside North's 5
    EXPECT_EQ(At(world, "South"), "30,13"); // below East, middle under middle
    EXPECT_EQ(At(world, "West"), "0,10");   // below North, and its middle row 10 beside South's 7
    EXPECT_TRUE(world.faults.empty()) << ::testing::PrintToString(Words(world));
}

TEST_P(WorldsInEitherOrder, AChainOfLevelsStandsAtItsMarkersFirstAndSecondExitsApart)
{
    // Gate's right side: its first exit at row 3 to Hall, its second at row 8 to Vault.
    WriteAll({{"Gate", 30, 10, {{R1, "Hall"}, {R2, "Vault"}}, {}, {{29, 3, kSideMark}, {29, 8, kSideMark}}},
              // Hall's first left exit at row 5.
              {"Hall", 20, 6, {{L1, "Gate"}}, {}, {{0, 5, kSideMark}}},
              // Vault's second left exit (row 3) leads back; its bottom exit at column 4 to Cellar.
              {"Vault",
               20,
               14,
               {{L1, "Hall"}, {L2, "Gate"}, {B1, "Cellar"}},
               {},
               {{0, 1, kSideMark}, {0, 3, kSideMark}, {4, 13, kSideMark}}},
              // Cellar's top exit at column 7.
              {"Cellar", 10, 5, {{T1, "Vault"}}, {}, {{7, 0, kSideMark}}}});
    World world = Read("Gate");
    EXPECT_EQ(At(world, "Gate"), "0,0");
    EXPECT_EQ(At(world, "Hall"), "30,-2");
    EXPECT_EQ(At(world, "Vault"), "30,5");
    EXPECT_EQ(At(world, "Cellar"), "27,19");
    // Vault's first left exit leads to Hall, whose right exits do not lead back.
    EXPECT_EQ(Words(world), Said({"The first left exit of \"Vault\" leads to \"Hall\", whose "
                                  "right exits do not lead back."}));
    // The levels read as the world reads them.
    const WorldLevel& vault = LevelNamed(world, "Vault");
    EXPECT_EQ(vault.exitAt[size_t(L1)], 1);
    EXPECT_EQ(vault.exitAt[size_t(L2)], 3);
    EXPECT_EQ(vault.exitAt[size_t(B1)], 4);
    EXPECT_TRUE(vault.exitMarked[size_t(B1)]);
    EXPECT_EQ(vault.exitAt[size_t(R1)], 7); // the middle of a side without a marker
    EXPECT_FALSE(vault.exitMarked[size_t(R1)]);
    // The cells the exits are at, for the level opened at an exit's marker.
    SInt16 x = -1, y = -1;
    EXPECT_TRUE(ExitCell(vault, false, B1, &x, &y));
    EXPECT_EQ(std::make_pair(x, y), std::make_pair(SInt16(4), SInt16(13)));
    EXPECT_TRUE(ExitCell(vault, false, L2, &x, &y));
    EXPECT_EQ(std::make_pair(x, y), std::make_pair(SInt16(0), SInt16(3)));
    EXPECT_FALSE(ExitCell(vault, false, R1, &x, &y));
    EXPECT_EQ(std::make_pair(x, y), std::make_pair(SInt16(19), SInt16(7)));
}

TEST_F(Worlds, LevelsJoinedByDoorsOrNothingStandApartInARowOfTheirOwn)
{
    WriteAll({{"Home", 20, 14, {{R1, "Yard"}}, {{2, "Attic"}}, {{6, 4, 1794}}},
              {"Yard", 30, 20, {{L1, "Home"}}},
              {"Attic", 10, 5, {{R1, "Loft"}}},
              {"Loft", 10, 5, {{L1, "Attic"}}},
              {"Well", 8, 8}});
    const World world = Read("Home");
    EXPECT_EQ(Place(world, "Home"), "0,0");
    EXPECT_EQ(Place(world, "Yard"), "20,-3");
    // Below the lowest (Yard's bottom at 17) and a gap of four, from the left, in the folder's order.
    EXPECT_EQ(Place(world, "Attic"), "0,21");
    EXPECT_EQ(Place(world, "Loft"), "10,21");
    EXPECT_EQ(Place(world, "Well"), "24,21");
    // Home's door 3 from its marker's cell to Attic's middle.
    const WorldLink* door = nullptr;
    for (const WorldLink& k : world.links)
        if (k.door) door = &k;
    ASSERT_NE(door, nullptr);
    SInt16 x = -1, y = -1;
    EXPECT_TRUE(ExitCell(world.levels[size_t(world.Find("Home"))], true, 2, &x, &y));
    EXPECT_EQ(std::make_pair(x, y), std::make_pair(SInt16(6), SInt16(4)));
    EXPECT_EQ(std::vector<double>({door->x0, door->y0, door->x1, door->y1}),
              std::vector<double>({6.5, 4.5, 5, 23.5}));
    EXPECT_EQ(Words(world),
              std::vector<std::string>{"No chain of exits leads to \"Well\" from the start level \"Home\"."});
}

TEST_F(Worlds, APlaceSetByHandHoldsItsLevelAndTheLevelsJoinedToIt)
{
    WriteAll({{"Aa", 20, 14, {{R1, "Ab"}}}, {"Ab", 20, 14, {{L1, "Aa"}}}, {"Lone", 10, 10}});
    WorldPlaces places;
    places.places["Ab"] = {100, 50};
    places.places["Lone"] = {-40, 7};
    ASSERT_EQ(SaveWorldPlaces(custom, places), 0);
    const World world = Read("Aa");
    EXPECT_EQ(Place(world, "Ab"), "100,50");
    EXPECT_EQ(Place(world, "Aa"), "80,50");
    EXPECT_EQ(Place(world, "Lone"), "-40,7");
    EXPECT_EQ(world.handSet, (std::vector<bool>{false, true, true}));
}

// The groups no side exit joins to the start level's stand in a row below
// it; one of them placed by hand moves alone: the others keep their places
// in the row, wherever the hand puts it.
TEST_F(Worlds, AGroupOfTheRowPlacedByHandMovesNoOtherGroup)
{
    WriteAll({{"Aa", 20, 14},
              {"Ba", 20, 14, {{R1, "Bb"}}},
              {"Bb", 20, 14, {{L1, "Ba"}}},
              {"Ca", 10, 10, {{B1, "Cb"}}},
              {"Cb", 10, 10, {{T1, "Ca"}}},
              {"Da", 8, 8}});
    World world = Read("Aa");
    ASSERT_EQ(Place(world, "Ba"), "0,18");
    ASSERT_EQ(Place(world, "Ca"), "44,18");
    ASSERT_EQ(Place(world, "Cb"), "44,28");
    ASSERT_EQ(Place(world, "Da"), "58,18");
    struct Case
    {
        const char* what;
        const char* level;
        WorldPlace to;
        const char* bb; // where the level's neighbour stands then
    };
    const Case cases[] = {
        {"along the row, past the next group", "Bb", {70, 18}, "70,18"},
        {"down, below the row", "Ba", {0, 40}, "20,40"},
        {"up, above the start level", "Ba", {-5, -30}, "15,-30"},
    };
    for (const Case& c : cases) {
        world.places = WorldPlaces();
        world.places.places[c.level] = c.to;
        world.LayOut();
        EXPECT_EQ(Place(world, "Bb"), c.bb) << c.what;
        EXPECT_EQ(Place(world, "Aa"), "0,0") << c.what;
        EXPECT_EQ(Place(world, "Ca"), "44,18") << c.what;
        EXPECT_EQ(Place(world, "Cb"), "44,28") << c.what;
        EXPECT_EQ(Place(world, "Da"), "58,18") << c.what;
    }
}

// ---- the faults -------------------------------------------------------------------------------

TEST_F(Worlds, EachFaultIsFoundAndSaidOnAWorldMadeToHoldIt)
{
    struct Case
    {
        const char* what;
        std::vector<Plan> plans;
        std::string start;
        std::vector<std::string> words;
        WorldFaultKind kind;
    };
    const Case cases[] = {
        {"an exit to no level",
         {{"Aa", 20, 14, {}, {{0, "Nowhere"}}}},
         "Aa",
         {"Door 1 of \"Aa\" leads to \"Nowhere\", which is not a level of the file."},
         WorldFaultKind::kNoSuchLevel},
        {"a side exit that does not lead back",
         {{"Aa", 20, 14, {{B2, "Ab"}}}, {"Ab", 20, 14, {{R1, "Ac"}}}, {"Ac", 5, 5, {{L1, "Ab"}}}},
         "Aa",
         {"The second bottom exit of \"Aa\" leads to \"Ab\", whose top exits do not lead back."},
         WorldFaultKind::kOneWay},
        {"two levels on one spot",
         {{"Aa", 20, 14, {{R1, "Ab"}, {R2, "Ac"}}},
          {"Ab", 20, 14, {{L1, "Aa"}}},
          {"Ac", 20, 14, {{L1, "Aa"}}}},
         "Aa",
         {"The levels \"Ab\" and \"Ac\" are laid out on one spot: their exits disagree."},
         WorldFaultKind::kSamePlace},
        {"a level no exit reaches",
         {{"Aa", 20, 14, {{R1, "Ab"}}}, {"Ab", 20, 14, {{L1, "Aa"}}}, {"Ba", 20, 14, {{T1, "Aa"}}}},
         "Aa",
         {"The first top exit of \"Ba\" leads to \"Aa\", whose bottom exits do not lead back.",
          "No chain of exits leads to \"Ba\" from the start level \"Aa\"."},
         WorldFaultKind::kUnreached},
        {"a start level not in the file",
         {{"Aa", 20, 14}},
         "Gone",
         {"The start level \"Gone\" is not a level of the file."},
         WorldFaultKind::kNoStartLevel},
    };
    for (const Case& c : cases) {
        for (const auto& entry : fs::directory_iterator(custom))
            if (entry.path().extension() == ".plist") fs::remove(entry.path());
        WriteAll(c.plans);
        const World world = Read(c.start);
        EXPECT_EQ(Words(world), c.words) << c.what;
        ASSERT_FALSE(world.faults.empty()) << c.what;
        EXPECT_EQ(world.faults.back().kind, c.kind) << c.what;
        EXPECT_EQ(world.FaultCount(), SInt32(c.words.size())) << c.what;
    }
}

// Levels over one another are found however the levels between them in
// left-to-right order lie: the search over each level's width passes those
// that do not overlap it.
TEST_F(Worlds, LevelsOnOneSpotAreNamedWithOthersBetweenThemFromTheLeft)
{
    struct Case
    {
        const char* what;
        std::map<std::string, WorldPlace> places; // each level 20 x 14
        std::vector<std::string> words;
    };
    const Case cases[] = {
        {"a third between them, clear below",
         {{"Aa", {0, 0}}, {"Bb", {5, 100}}, {"Cc", {10, 5}}},
         {"The levels \"Aa\" and \"Cc\" are laid out on one spot: their exits disagree."}},
        {"two between them, clear above and below",
         {{"Aa", {0, 0}}, {"Bb", {3, -50}}, {"Cc", {6, 50}}, {"Dd", {19, 13}}},
         {"The levels \"Aa\" and \"Dd\" are laid out on one spot: their exits disagree."}},
        {"one over two",
         {{"Aa", {0, 0}}, {"Bb", {4, 30}}, {"Cc", {8, 0}}, {"Dd", {12, 20}}},
         {"The levels \"Aa\" and \"Cc\" are laid out on one spot: their exits disagree.",
          "The levels \"Bb\" and \"Dd\" are laid out on one spot: their exits disagree."}},
    };
    for (const Case& c : cases) {
        World world;
        for (const auto& [name, at] : c.places) {
            WorldLevel l;
            l.name = name;
            l.sizeX = 20;
            l.sizeY = 14;
            world.levels.push_back(l);
            world.places.places[name] = at;
        }
        world.LayOut();
        EXPECT_EQ(Words(world), c.words) << c.what;
    }
}

TEST_F(Worlds, AOneWayExitMarkedAsMeantIsListedAsMeantAndNoFault)
{
    WriteAll({{"Aa", 20, 14, {{R1, "Ab"}}}, {"Ab", 20, 14}});
    WorldPlaces places;
    places.oneWayMeant.insert({"Aa", R1});
    ASSERT_EQ(SaveWorldPlaces(custom, places), 0);
    const World world = Read("Aa");
    ASSERT_EQ(world.faults.size(), 1u);
    EXPECT_TRUE(world.faults[0].meant);
    EXPECT_EQ(world.faults[0].words, "The first right exit of \"Aa\" leads one way to \"Ab\", as meant.");
    EXPECT_EQ(world.FaultCount(), 0);
    ASSERT_EQ(world.links.size(), 1u);
    EXPECT_FALSE(world.links[0].fault);
}

TEST_F(Worlds, ALevelThatDoesNotReadStandsAsABlankWithItsFault)
{
    // Ab's right exit leads to Locked, whose exits cannot be read: not said to be one way.
    WriteAll({{"Aa", 20, 14, {{R1, "Ab"}}}, {"Ab", 20, 14, {{L1, "Aa"}, {R1, "Locked"}}}});
    WriteBytes(custom + "/Broken.plist", "<plist><dict><key>Size X</key>");
    // A level enciphered under another key than the file's does not read either.
    Write(Plan{"Locked", 20, 14, {{L1, "Ab"}}}, "other");
    const World world = Read("Aa");
    EXPECT_EQ(Words(world),
              (std::vector<std::string>{
                  "The level \"Broken\" cannot be read. Its file is cut short: it ends before its "
                  "last value, as a copy that stopped half-way does.",
                  "The level \"Locked\" cannot be read. Its file cannot be read: it is "
                  "damaged, or enciphered with another password.",
                  "No chain of exits leads to \"Broken\" from the start level \"Aa\"."}));
    const WorldLevel& broken = world.levels[size_t(world.Find("Broken"))];
    EXPECT_EQ(broken.Width(), kWorldBlankW);
    EXPECT_EQ(broken.Height(), kWorldBlankH);
    // A level whose file went after the folder was listed: the file is gone,
    // not its folder.
    WorldLevel gone;
    EXPECT_NE(ReadWorldLevel(custom, "Gone", P(""), &gone), 0);
    EXPECT_EQ(gone.readFault, "Its file is no longer there.");
}

TEST_P(WorldsInEitherOrder, ASoundWorldHasNoFaultAndAProtectedOneReadsUnderItsKey)
{
    WriteAll({{"Keep", 20, 14, {{T1, "Tower"}}, {{7, "Tower"}}},
              {"Tower", 10, 30, {{B2, "Keep"}}, {}, {{1, 29, kSideMark}, {4, 29, kSideMark}}}},
             "s3cret");
    const World world = Read("Keep", "s3cret");
    EXPECT_TRUE(world.faults.empty()) << ::testing::PrintToString(Words(world));
    // Tower's second bottom exit at column 4 over Keep's top middle (column 10).
    EXPECT_EQ(At(world, "Keep"), "0,0");
    EXPECT_EQ(At(world, "Tower"), "6,-30");
}

INSTANTIATE_TEST_SUITE_P(Folder, WorldsInEitherOrder,
                         ::testing::Values(FolderOrder::AsNamed, FolderOrder::Reversed),
                         [](const auto& info) -> std::string {
                             return info.param == FolderOrder::AsNamed ? "InTheNamesOrder"
                                                                       : "InTheReverseOrder";
                         });

// ---- the places file --------------------------------------------------------------------------

TEST_F(Worlds, PlacesGoRoundTheFileAndNoneRemoveIt)
{
    WorldPlaces places;
    places.places["Garden Path"] = {-12, 340};
    places.places["Caf\x8E & Bar"] = {0, -7};
    places.oneWayMeant.insert({"Garden Path", R2});
    places.oneWayMeant.insert({"Garden Path", T1});
    ASSERT_EQ(SaveWorldPlaces(custom, places), 0);
    const std::string path = custom + "/World.places";
    ASSERT_TRUE(fs::exists(path));
    const std::string text = ReadBytes(path);
    EXPECT_NE(text.find("<key>right 2</key>"), std::string::npos) << text;
    WorldPlaces read;
    std::string fault;
    ASSERT_EQ(LoadWorldPlaces(custom, &read, &fault), 0) << fault;
    EXPECT_TRUE(read == places);
    EXPECT_EQ(read.places["Garden Path"], (WorldPlace{-12, 340}));
    ASSERT_EQ(SaveWorldPlaces(custom, WorldPlaces()), 0);
    EXPECT_FALSE(fs::exists(path));
    ASSERT_EQ(LoadWorldPlaces(custom, &read, &fault), 0);
    EXPECT_TRUE(read.Empty());
}

TEST_F(Worlds, APlacesFileThatCannotBeReadWholeIsRefusedInWordsAndTheWorldLaidOutFromItsExits)
{
    WorldPlaces places;
    places.places["Ab"] = {40, 2};
    places.oneWayMeant.insert({"Ab", L1});
    const std::string good = WorldPlacesText(places);
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string text = good;
        const size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos) text.replace(at, from.size(), to);
        return text;
    };
    struct Case
    {
        std::string text;
        const char* words;
    };
    const Case cases[] = {
        {"", "not a property list"},
        {good.substr(0, good.size() / 2), "ends before its last value"},
        {replaced("<integer>1</integer>", "<integer>7</integer>"), "version"},
    };
    for (const Case& c : cases) {
        WorldPlaces read = places;
        std::string fault;
        bool partial = true;
        EXPECT_NE(ReadWorldPlaces(c.text, &read, &fault, &partial), 0) << c.words;
        EXPECT_NE(fault.find(c.words), std::string::npos) << "said: " << fault;
        EXPECT_TRUE(read.Empty()) << c.words;
        EXPECT_FALSE(partial) << c.words;
    }
    // Read with its world: refused, and the levels stand where their exits put them.
    WriteAll({{"Aa", 20, 14, {{R1, "Ab"}}}, {"Ab", 20, 14, {{L1, "Aa"}}}});
    WriteBytes(custom + "/World.places", replaced("<integer>1</integer>", "<integer>7</integer>"));
    const World world = Read("Aa");
    EXPECT_EQ(world.placesFault,
              "The places file \"World.places\" cannot be used: its version is not one this editor reads. "
              "The world is laid out from its exits alone; before a place set by hand writes the file "
              "anew, it is kept as \"World.places.damaged\".");
    EXPECT_EQ(world.placesAside, "World.places.damaged");
    EXPECT_EQ(Place(world, "Ab"), "20,0");
    EXPECT_TRUE(world.faults.empty());
}

// One bad entry among good ones: every entry that reads is used, each that
// does not is named, and the file is kept aside before it is written over.
TEST_F(Worlds, APlacesFileWithEntriesThatCannotBeReadKeepsEveryOtherPlace)
{
    const std::string text = "<plist><dict>"
                             "<key>Version</key><integer>1</integer>"
                             "<key>Places</key><dict>"
                             "<key>Aa</key><dict><key>X</key><integer>-30</integer>"
                             "<key>Y</key><integer>5</integer></dict>"
                             "<key>Ab</key><dict><key>X</key><integer>40</integer>"
                             "<key>Y</key><integer>99999999</integer></dict>"
                             "<key>Lone</key><dict><key>X</key><integer>7</integer>"
                             "<key>Y</key><integer>70</integer></dict>"
                             "<key>Gate</key><dict><key>Z</key><integer>1</integer></dict>"
                             "</dict>"
                             "<key>One Way</key><dict>"
                             "<key>Aa</key><dict><key>middle 3</key><true/><key>right 1</key><true/></dict>"
                             "</dict></dict></plist>";
    WorldPlaces read;
    std::string fault;
    bool partial = false;
    EXPECT_EQ(ReadWorldPlaces(text, &read, &fault, &partial), kLevelsDamagedErr);
    EXPECT_TRUE(partial);
    EXPECT_EQ(read.places, (std::map<std::string, WorldPlace>{{"Aa", {-30, 5}}, {"Lone", {7, 70}}}));
    EXPECT_EQ(read.oneWayMeant, (std::set<std::pair<std::string, int>>{{"Aa", R1}}));
    EXPECT_EQ(fault,
              "the place of \"Ab\" is not an X and a Y within 1000000 cells; the place of \"Gate\" is "
              "not an X and a Y within 1000000 cells; the one-way exit \"middle 3\" of \"Aa\" is not a "
              "side exit (\"left 1\" to \"bottom 2\") marked true");

    // The world stands the places that read; the words name the bad ones and the copy to come.
    WriteAll({{"Aa", 20, 14, {{R1, "Ab"}}}, {"Ab", 20, 14, {{L1, "Aa"}}}, {"Lone", 10, 10}});
    WriteBytes(custom + "/World.places", text);
    WriteBytes(custom + "/World.places.damaged", "an older copy kept by hand");
    World world = Read("Aa");
    EXPECT_EQ(Place(world, "Aa"), "-30,5");
    EXPECT_EQ(Place(world, "Ab"), "-10,5");
    EXPECT_EQ(Place(world, "Lone"), "7,70");
    EXPECT_EQ(world.placesFault,
              "The places file \"World.places\" has entries that cannot be used: " + fault +
                  ". Its other places are used; before a place set by hand writes the "
                  "file anew, it is kept as \"World.places.damaged 2\".");

    // Kept aside whole, an older copy left as it was; then written with every place that read.
    ASSERT_EQ(KeepPlacesAside(custom, &world), 0);
    EXPECT_EQ(world.placesAside, "");
    EXPECT_EQ(ReadBytes(custom + "/World.places.damaged 2"), text);
    EXPECT_EQ(ReadBytes(custom + "/World.places.damaged"), "an older copy kept by hand");
    world.places.places["Lone"] = {8, 70};
    ASSERT_EQ(SaveWorldPlaces(custom, world.places), 0);
    WorldPlaces kept;
    ASSERT_EQ(LoadWorldPlaces(custom, &kept, &fault), 0) << fault;
    EXPECT_EQ(kept.places, (std::map<std::string, WorldPlace>{{"Aa", {-30, 5}}, {"Lone", {8, 70}}}));
    EXPECT_EQ(kept.oneWayMeant, (std::set<std::pair<std::string, int>>{{"Aa", R1}}));
    // Read whole now: nothing more to keep aside.
    world = Read("Aa");
    EXPECT_EQ(world.placesFault, "");
    EXPECT_EQ(world.placesAside, "");
}

// A places file whose write fails at its end (the flush of its last bytes,
// past a file-size limit) is said failed, and the file before it stays.
TEST_F(Worlds, APlacesWriteThatFailsAtItsEndIsSaidAndTheOldFileStays)
{
    WorldPlaces before;
    before.places["Aa"] = {1, 2};
    ASSERT_EQ(SaveWorldPlaces(custom, before), 0);
    const std::string old = ReadBytes(custom + "/World.places");
    WorldPlaces after = before;
    for (int i = 0; i < 12; ++i)
        after.places["Level " + std::to_string(i)] = {i, -i};
    // Under the stream's buffer, so that every byte reaches the file at the close's flush alone.
    ASSERT_LT(WorldPlacesText(after).size(), size_t(BUFSIZ));
    ASSERT_GT(WorldPlacesText(after).size(), old.size() + 64);
    hostile::FileSizeLimit limit(old.size() + 16);
    ASSERT_TRUE(limit.Set());
    errno = 0;
    const SInt16 wrote = SaveWorldPlaces(custom, after);
    const int why = errno;
    limit.Lift();
    EXPECT_EQ(wrote, kLevelsWriteErr) << "a write past the limit was called done";
    EXPECT_EQ(why, EFBIG);
    EXPECT_EQ(ReadBytes(custom + "/World.places"), old);
    for (const auto& entry : fs::directory_iterator(custom))
        EXPECT_EQ(entry.path().filename().string().find("World.places."), std::string::npos)
            << entry.path() << " left beside the places file";
}

// A places file this user may not read (mode 0200) holds places nothing
// here knows of: the world says it cannot be read and how to mend it, and
// neither a write nor an empty write (which removes the file) touches it.
TEST_F(Worlds, APlacesFileThatCannotBeReadIsNeverWrittenOverNorRemoved)
{
    WriteAll({{"Aa", 20, 14, {{R1, "Ab"}}}, {"Ab", 20, 14, {{L1, "Aa"}}}});
    WorldPlaces theirs;
    theirs.places["Ab"] = {40, 2};
    ASSERT_EQ(SaveWorldPlaces(custom, theirs), 0);
    const std::string text = ReadBytes(custom + "/World.places");
    hostile::ModesHold modes;
    ASSERT_TRUE(hostile::ModesHold::Holds(custom)) << "a file of mode 0200 could still be read";
    ASSERT_EQ(chmod((custom + "/World.places").c_str(), 0200), 0);
    const World world = Read("Aa");
    EXPECT_TRUE(world.placesUnreadable);
    EXPECT_EQ(world.placesAside, "");
    EXPECT_EQ(world.placesFault,
              "The places file \"World.places\" cannot be read: it could not be opened: Permission denied. "
              "The world is laid out from its exits alone, and places set by hand are kept here, not "
              "written, until it can be read: give it read permission (chmod u+r), or take it away.");
    EXPECT_EQ(Place(world, "Ab"), "20,0");
    WorldPlaces mine;
    mine.places["Aa"] = {0, 3};
    for (const WorldPlaces& places : {mine, WorldPlaces()}) {
        errno = 0;
        EXPECT_EQ(SaveWorldPlaces(custom, places), kLevelsWriteErr) << places.places.size() << " places";
        EXPECT_EQ(errno, EACCES);
    }
    ASSERT_EQ(chmod((custom + "/World.places").c_str(), 0644), 0);
    EXPECT_EQ(ReadBytes(custom + "/World.places"), text) << "the places file was written over";
}

// The damaged file's copy is made as a new file: one another program put at
// the copy's name after the read (even one this user cannot read) stays as
// it was, and the copy takes the next free name.
TEST_F(Worlds, TheDamagedFilesCopyNeverWritesOverAFilePutAtItsNameSinceTheRead)
{
    WriteAll({{"Aa", 20, 14, {{R1, "Ab"}}}, {"Ab", 20, 14, {{L1, "Aa"}}}});
    const std::string damaged = "<plist><dict><key>Version</key><integer>7</integer></dict></plist>";
    struct Case
    {
        const char* put;
        mode_t mode;
    };
    for (const Case c : {Case{"theirs, readable", 0644}, Case{"theirs, mode 0200", 0200}}) {
        SCOPED_TRACE(c.put);
        fs::remove(custom + "/World.places.damaged");
        fs::remove(custom + "/World.places.damaged 2");
        WriteBytes(custom + "/World.places", damaged);
        World world = Read("Aa");
        ASSERT_EQ(world.placesAside, "World.places.damaged");
        // Another program's file at that name, after the read.
        WriteBytes(custom + "/World.places.damaged", c.put);
        ASSERT_EQ(chmod((custom + "/World.places.damaged").c_str(), c.mode), 0);
        {
            hostile::ModesHold modes;
            ASSERT_TRUE(hostile::ModesHold::Holds(custom)) << "a file of mode 0200 could still be read";
            ASSERT_EQ(KeepPlacesAside(custom, &world), 0);
        }
        EXPECT_EQ(world.placesAside, "");
        ASSERT_EQ(chmod((custom + "/World.places.damaged").c_str(), 0644), 0);
        EXPECT_EQ(ReadBytes(custom + "/World.places.damaged"), c.put)
            << "the other program's file was written over";
        EXPECT_EQ(ReadBytes(custom + "/World.places.damaged 2"), damaged)
            << "the copy was not kept beside it";
    }
}

// A copy cut short as its last bytes go out at its close (a size limit) is
// said failed, and no part of it is left as though it were kept.
TEST_F(Worlds, ACopyCutShortAtItsCloseIsNotSaidKept)
{
    WriteAll({{"Aa", 20, 14, {{R1, "Ab"}}}, {"Ab", 20, 14, {{L1, "Aa"}}}});
    std::string damaged = "<plist><dict><key>Version</key><integer>7</integer><key>Places</key><dict>";
    while (damaged.size() < 600)
        damaged += "<key>Level</key><dict><key>X</key><integer>1</integer></dict>";
    damaged += "</dict></dict></plist>";
    // Under the stream's buffer, so that every byte reaches the copy at its close alone.
    ASSERT_LT(damaged.size(), size_t(BUFSIZ));
    WriteBytes(custom + "/World.places", damaged);
    World world = Read("Aa");
    ASSERT_EQ(world.placesAside, "World.places.damaged");
    hostile::FileSizeLimit limit(100);
    ASSERT_TRUE(limit.Set());
    errno = 0;
    const SInt16 kept = KeepPlacesAside(custom, &world);
    const int why = errno;
    limit.Lift();
    EXPECT_EQ(kept, kLevelsWriteErr) << "a copy cut short was called kept";
    EXPECT_EQ(why, EFBIG);
    EXPECT_EQ(world.placesAside, "World.places.damaged") << "the copy is still to be made";
    EXPECT_FALSE(fs::exists(custom + "/World.places.damaged")) << "a part of the copy was left";
    EXPECT_EQ(ReadBytes(custom + "/World.places"), damaged);
}

// A world of 2,000 places, some 70 KB: every place read back.
TEST_F(Worlds, TwoThousandPlacesAreReadBackWhole)
{
    WorldPlaces places;
    for (int i = 0; i < 2000; ++i)
        places.places["Level " + std::to_string(i)] = {i * 20, -i};
    ASSERT_EQ(SaveWorldPlaces(custom, places), 0);
    ASSERT_GT(fs::file_size(custom + "/World.places"), 65536u);
    WorldPlaces read;
    std::string fault;
    ASSERT_EQ(LoadWorldPlaces(custom, &read, &fault), 0) << fault;
    EXPECT_EQ(read.places.size(), 2000u);
    EXPECT_EQ(read.places["Level 1999"], (WorldPlace{39980, -1999}));
    EXPECT_TRUE(read == places);
}

TEST_F(Worlds, ALevelRenamedOrDeletedTakesItsPlaceAndMarksWithIt)
{
    WorldPlaces places;
    places.places["Garden Path"] = {3, 4};
    places.places["Garden Shed"] = {23, 4};
    places.oneWayMeant.insert({"Garden Path", R2});
    places.oneWayMeant.insert({"Garden Path", B1});
    EXPECT_TRUE(RenameLevelInPlaces(&places, "Garden Path", "Moss Walk"));
    EXPECT_EQ(places.places,
              (std::map<std::string, WorldPlace>{{"Garden Shed", {23, 4}}, {"Moss Walk", {3, 4}}}));
    EXPECT_EQ(places.oneWayMeant,
              (std::set<std::pair<std::string, int>>{{"Moss Walk", B1}, {"Moss Walk", R2}}));
    EXPECT_TRUE(RenameLevelInPlaces(&places, "Moss Walk", ""));
    EXPECT_EQ(places.places, (std::map<std::string, WorldPlace>{{"Garden Shed", {23, 4}}}));
    EXPECT_TRUE(places.oneWayMeant.empty());
    EXPECT_FALSE(RenameLevelInPlaces(&places, "Cellar", "Vault"));
}

TEST_F(Worlds, PlacesOfLevelsNotInTheFileAreSaid)
{
    WriteAll({{"Aa", 20, 14}});
    WorldPlaces places;
    places.places["Renamed"] = {3, 4};
    places.oneWayMeant.insert({"Deleted", B1});
    ASSERT_EQ(SaveWorldPlaces(custom, places), 0);
    const World world = Read("Aa");
    EXPECT_EQ(
        Words(world),
        (std::vector<std::string>{
            "The places file places \"Renamed\", which is not a level of the file.",
            "The places file marks exits of \"Deleted\" as meant to lead one way, and it is not a level of "
            "the file."}));
}

// ---- the world drawn --------------------------------------------------------------------------

TEST_F(Worlds, TheWorldIsDrawnWithEachLevelsPictureAndItsLinks)
{
    // Aa and Ab side by side both ways; Ab's second right exit one way to Ac; Lone unreached.
    WriteAll({{"Aa", 20, 14, {{R1, "Ab"}}},
              {"Ab", 20, 14, {{L1, "Aa"}, {R2, "Ac"}}, {}, {{19, 2, kSideMark}, {19, 10, kSideMark}}},
              {"Ac", 20, 14},
              {"Lone", 10, 10}});
    const World world = Read("Aa");
    ASSERT_EQ(Place(world, "Ac"), "40,3");
    ASSERT_EQ(Place(world, "Lone"), "0,21");
    // Each level's picture a cell a pixel: one colour, its top-left cell another.
    std::vector<WorldLevelPicture> pictures(world.levels.size());
    const UInt32 colours[] = {0xFF204060, 0xFF608020, 0xFF806040, 0xFF406080};
    for (size_t i = 0; i < pictures.size(); ++i) {
        pictures[i].width = world.levels[i].sizeX;
        pictures[i].height = world.levels[i].sizeY;
        pictures[i].pixels.assign(size_t(pictures[i].width * pictures[i].height), colours[i]);
        pictures[i].pixels[0] = 0xFFFFFFFF;
    }
    SInt32 width = 0, height = 0;
    const WorldView view = WholeWorldView(world, 300, 300, &width, &height);
    // 62 x 33 cells with a margin: 4 pixels a cell.
    EXPECT_EQ(view.cellPixels, 4);
    EXPECT_EQ(width, 248);
    EXPECT_EQ(height, 132);
    std::vector<UInt32> pixels(size_t(width * height));
    DrawWorld(
        world, view, [&](SInt32 i) { return &pictures[size_t(i)]; }, pixels.data(), width, height);
    auto at = [&](SInt32 x, SInt32 y) { return pixels[size_t(y * width + x)]; };
    // Aa from (4, 4): its top-left cell white inside its frame, its middle its colour.
    EXPECT_EQ(at(4, 4), kWorldFrameColour);
    EXPECT_EQ(at(6, 6), 0xFFFFFFFFu);
    EXPECT_EQ(at(40, 30), 0xFF204060u);
    EXPECT_EQ(at(1, 1), kWorldBackColour);
    // The link from Aa's right exit (row 7) to Ab's first left: across the edge at x = 84.
    EXPECT_EQ(at(84, 34), kWorldLinkColour);
    // Ab's second right exit (row 10) leads one way to Ac: red across the edge at x = 164.
    EXPECT_EQ(at(164, 46), kWorldFaultColour);
    // Lone is unreached: shaded red, half its colour.
    EXPECT_EQ(at(10 + 4, 88 + 8), 0xFF904050u);
}

// Pictures kept in a store, many to a block, draw as pictures of their own
// blocks do: each its own pixels, none written over by the next one taken,
// nor by one too large for a block, which has a block of its own.
TEST_F(Worlds, PicturesKeptInAStoreDrawAsPicturesOfTheirOwn)
{
    WriteAll({{"Aa", 20, 14, {{R1, "Ab"}}}, {"Ab", 20, 14, {{L1, "Aa"}}}, {"Ac", 30, 9}, {"Lone", 10, 10}});
    const World world = Read("Aa");
    const UInt32 colours[] = {0xFF204060, 0xFF608020, 0xFF806040, 0xFF406080};
    std::vector<WorldLevelPicture> own(world.levels.size()), stored(world.levels.size());
    WorldPictureStore store;
    for (size_t i = 0; i < own.size(); ++i) {
        own[i].width = stored[i].width = world.levels[i].sizeX;
        own[i].height = stored[i].height = world.levels[i].sizeY;
        const size_t count = size_t(own[i].width * own[i].height);
        own[i].pixels.assign(count, colours[i]);
        own[i].pixels[count - 1] = 0xFFFFFFFF;
        stored[i].stored = store.Take(count);
        ASSERT_NE(stored[i].stored, nullptr);
        std::copy(own[i].pixels.begin(), own[i].pixels.end(), stored[i].stored);
        // A block larger than the store's blocks taken between them, filled.
        if (i == 1) {
            UInt32* large = store.Take(size_t(3) << 20);
            ASSERT_NE(large, nullptr);
            std::fill(large, large + (size_t(3) << 20), 0xFFFF00FF);
        }
    }
    SInt32 width = 0, height = 0;
    const WorldView view = WholeWorldView(world, 300, 300, &width, &height);
    std::vector<UInt32> drawnOwn(size_t(width * height)), drawnStored(size_t(width * height));
    DrawWorld(
        world, view, [&](SInt32 i) { return &own[size_t(i)]; }, drawnOwn.data(), width, height);
    DrawWorld(
        world, view, [&](SInt32 i) { return &stored[size_t(i)]; }, drawnStored.data(), width, height);
    // Aa's middle in its colour, its bottom-right cell white, from the store as from its own.
    const SInt32 cp = SInt32(view.cellPixels);
    SInt32 x0, y0, x1, y1;
    WorldLevelPixels(world, view, 0, &x0, &y0, &x1, &y1);
    EXPECT_EQ(drawnStored[size_t((y0 + y1) / 2 * width + (x0 + x1) / 2)], 0xFF204060u);
    EXPECT_EQ(drawnStored[size_t((y1 - 1 - cp / 2) * width + x1 - 1 - cp / 2)], 0xFFFFFFFFu);
    EXPECT_TRUE(drawnStored == drawnOwn);
}

// A door's link ends in an arrowhead at the level it leads to: two strokes
// back from its end, one each side of the link.
TEST_F(Worlds, ADoorsLinkEndsInAnArrowheadAtTheLevelItLeadsTo)
{
    // Home's door 1 at cell (10, 2) leads to Room, laid out apart below with
    // its middle at (10.5, 25): the link runs straight down.
    WriteAll({{"Home", 20, 14, {}, {{0, "Room"}}, {{10, 2, 1792}}}, {"Room", 21, 14}});
    const World world = Read("Home");
    ASSERT_EQ(Place(world, "Room"), "0,18");
    WorldView view;
    view.cellPixels = 4;
    view.left = view.top = -1;
    const SInt32 width = 100, height = 140;
    std::vector<UInt32> pixels(size_t(width * height));
    DrawWorld(world, view, nullptr, pixels.data(), width, height);
    auto at = [&](SInt32 x, SInt32 y) { return pixels[size_t(y * width + x)]; };
    // The link down the column x = 46 to its end at y = 104.
    EXPECT_EQ(at(46, 60), kWorldDoorColour);
    EXPECT_EQ(at(46, 104), kWorldDoorColour);
    // The head's strokes, four pixels back, two either side; Room's blank between them and the link.
    EXPECT_EQ(at(44, 100), kWorldDoorColour) << "no arrowhead left of the link";
    EXPECT_EQ(at(48, 100), kWorldDoorColour) << "no arrowhead right of the link";
    EXPECT_EQ(at(45, 102), kWorldDoorColour);
    EXPECT_EQ(at(47, 101), kWorldDoorColour);
    EXPECT_EQ(at(43, 100), kWorldBlankColour);
    EXPECT_EQ(at(49, 100), kWorldBlankColour);
    EXPECT_EQ(at(46, 110), kWorldBlankColour) << "the link runs past the middle of its level";
}

} // namespace
