#include "SampleTestEnv.h"

#include "CheckLevels.h"
#include "HostileFiles.h"

#include "NQ_PLISTs.h"
#include "NQ_Terrains.h"
#include "NQ_World.h"

#include <zlib.h>

#include <cstdio>
#include <functional>
#include <set>
#include <sys/wait.h>
#include <unistd.h>

namespace {

std::map<std::string, CheckedFile> Check(const std::string& folder, const std::string& password, int* failed,
                                         const std::string& builtInLevels = "")
{
    std::vector<CheckedFile> files;
    *failed = CheckLevelsFile(folder, password, SampleEnvironment::keys.options, &files, builtInLevels);
    std::map<std::string, CheckedFile> byName;
    for (const CheckedFile& f : files)
        byName[f.name] = f;
    return byName;
}

// `environment`: assignments the checker's command starts with.
int RunChecker(const std::string& folder, const std::string& password, std::string* output,
               const std::string& environment = "")
{
    // Tests run side by side: each run writes its own file.
    static int runs = 0;
    const std::string out =
        SampleOut() + "/checker-" + std::to_string(::getpid()) + "-" + std::to_string(++runs) + ".txt";
    const std::string command = environment + " " + Quote(TARN_CHECK_LEVELS) + " " + Quote(folder) +
                                (password.empty() ? "" : " " + Quote(password)) + " > " + Quote(out);
    const int status = std::system(command.c_str());
    *output = ReadBytes(out);
    std::remove(out.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A fresh copy of the sample's plain custom file in its own custom folder
// under `scratch`, beside no built-in levels file.
std::string CopyOfPlainFile(const std::string& scratch)
{
    const std::string copy =
        SampleOut() + "/" + scratch + "/" + kSampleCustomFolderName + "/" + kSamplePlainFileName;
    std::error_code ignored;
    fs::remove_all(SampleOut() + "/" + scratch, ignored);
    fs::create_directories(copy);
    fs::copy(CustomLevels(kSamplePlainFileName), copy, fs::copy_options::recursive);
    return copy;
}

// 57 bytes: a PNG header naming 100000 x 100000 pixels, an empty data chunk and the end.
std::string HugeHeaderPNG()
{
    auto chunk = [](const char* type, const std::string& data) {
        auto be32 = [](uLong v) { return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; };
        const std::string body = std::string(type, 4) + data;
        return be32(data.size()) + body +
               be32(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size())));
    };
    const std::string ihdr{0, 1, char(0x86), char(0xA0), 0, 1, char(0x86), char(0xA0), 8, 2, 0, 0, 0};
    return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", ihdr) + chunk("IDAT", "") + chunk("IEND", "");
}

void SetBasePiece(const std::string& path, const unsigned char* key, long base)
{
    PlistTag tree;
    FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(tree.LoadEncryptedFile(f, key), 0);
    std::fclose(f);
    tree.SetNumber("Base Piece", base);
    f = std::fopen(path.c_str(), "wb");
    ASSERT_EQ(tree.SaveEncryptedFile(f, key), 0);
    std::fclose(f);
    tree.DeleteChildren();
}

// Changes a level of the plain custom file `copy` with `change`, saved as
// the editor saves it.
template <typename Change> void ChangeLevel(const std::string& copy, const char* name, Change change)
{
    Level level;
    ASSERT_EQ(level.SetupFolders(BuiltInLevels(), copy), 0);
    level.SetCryptKey(PStr(""));
    FILE* f = std::fopen((copy + "/" + name + ".plist").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(level.Load(f, false, true), 0);
    std::fclose(f);
    change(level);
    CopyCString(name, level.name);
    ASSERT_EQ(level.Save(copy), 0);
    level.Dispose();
}

// Puts `piece` in the first cell of the first layer of a level of `copy`.
void PutFirstPiece(const std::string& copy, const char* name, UInt16 piece)
{
    ChangeLevel(copy, name, [piece](Level& level) { level.piece[0][0] = piece; });
}

// Every exit of a level of `copy` that leads somewhere leads to `to` (Mac Roman).
void LeadExitsTo(const std::string& copy, const char* name, const char* to)
{
    ChangeLevel(copy, name, [to](Level& level) {
        for (Array<Str31>* exits : {&level.sideExit, &level.doorExit})
            for (UInt32 i = 0; i < exits->Size(); i++)
                if (IsExitLink((*exits)[i])) CopyCString(to, (*exits)[i]);
    });
}

} // namespace

TEST(CheckLevels, ReportsEveryFileOfTheBuiltInLevels)
{
    int failed = 0;
    auto files = Check(BuiltInLevels(), "", &failed);
    EXPECT_EQ(failed, 0);
    for (const auto& [name, f] : files)
        EXPECT_FALSE(f.failed) << name << ": " << f.text;
    ASSERT_TRUE(files.count("Castle Gate.plist"));
    EXPECT_NE(
        files["Castle Gate.plist"].text.find("level 40 x 14, 9 layers, sets [Basic Stamps, Basic Stuff"),
        std::string::npos)
        << files["Castle Gate.plist"].text;
    EXPECT_NE(files["Piece Sets/Basic Stuff.plist"].text.find("32 x 32 pieces, grid 20 x 15, base 20"),
              std::string::npos);
    EXPECT_NE(files["Sky Maps/Valley.plist"].text.find("day 640 x 480, sunset 640 x 480, night 640 x 480"),
              std::string::npos);
    EXPECT_TRUE(files.count("Piece Masks (indexed).png"));

    // The CRC is that of the pieces as the engine loads them.
    Level level;
    ASSERT_EQ(level.SetupFolders(BuiltInLevels(), ""), 0);
    FILE* f = std::fopen((BuiltInLevels() + "/Castle Gate.plist").c_str(), "rb");
    ASSERT_EQ(level.Load(f, false, true), 0);
    std::fclose(f);
    char crc[16];
    std::snprintf(crc, sizeof crc, "%08lx", PiecesCRC(level));
    EXPECT_NE(files["Castle Gate.plist"].text.find(crc), std::string::npos);
    level.Dispose();
}

TEST(CheckLevels, ReportsBothCustomFilesAndAWrongPassword)
{
    int failed = 0;
    auto plain = Check(CustomLevels(kSamplePlainFileName), "", &failed);
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(plain.size(), 5u) << "options, two levels, one set, one sky map";
    // The file to paint terrain in: two sets, each with its marks.
    auto terrains = Check(CustomLevels(kSampleTerrainFileName), "", &failed);
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(terrains.size(), 7u) << "options, a level, two sets, their marks, a sky map";
    EXPECT_EQ(terrains["Piece Sets/Garden Ground.terrains"].text, "terrains 1, pieces marked 16");
    EXPECT_EQ(terrains["Piece Sets/Cave Walls.terrains"].text, "terrains 1, pieces marked 47");
    EXPECT_NE(plain["Options.txt"].text.find("no password"), std::string::npos);

    auto locked = Check(CustomLevels(kSampleProtectedFileName), kSamplePassword, &failed);
    EXPECT_EQ(failed, 0);
    for (const auto& [name, f] : locked)
        EXPECT_FALSE(f.failed) << name << ": " << f.text;

    auto wrong = Check(CustomLevels(kSampleProtectedFileName), "Guess", &failed);
    EXPECT_EQ(failed, 5) << "every file refuses the wrong password";
}

TEST(CheckLevels, TheProgramExitsByTheResult)
{
    std::string output;
    EXPECT_EQ(RunChecker(BuiltInLevels(), "", &output), 0);
    EXPECT_NE(output.find("Tower Top.plist: level"), std::string::npos) << output;
    EXPECT_EQ(RunChecker(CustomLevels(kSampleProtectedFileName), kSamplePassword, &output), 0) << output;
    EXPECT_EQ(RunChecker(CustomLevels(kSampleProtectedFileName), "", &output), 1) << output;
}

// The password may come from the environment, out of the list of running
// programs; one on the command line still wins, and an empty variable gives none.
TEST(CheckLevels, TakesTheProtectedFilesPasswordFromTheEnvironment)
{
    const std::string file = CustomLevels(kSampleProtectedFileName);
    struct Case
    {
        std::string environment, argument;
        int exit;
    } cases[] = {
        {"TARN_LEVEL_PASSWORD=" + Quote(kSamplePassword), "", 0},
        {"TARN_LEVEL_PASSWORD=Guess", kSamplePassword, 0},
        {"TARN_LEVEL_PASSWORD=Guess", "", 1},
        {"TARN_LEVEL_PASSWORD=", "", 1},
    };
    for (const Case& c : cases) {
        std::string output;
        EXPECT_EQ(RunChecker(file, c.argument, &output, c.environment), c.exit)
            << c.environment << " [" << c.argument << "]\n"
            << output;
    }
}

TEST(CheckLevels, ReportsEachFileOfADamagedCopyWithoutCrashing)
{
    const std::string copy = SampleOut() + "/damaged/" + kBuiltInLevelsName;
    std::error_code ignored;
    fs::remove_all(SampleOut() + "/damaged", ignored);
    fs::create_directories(copy);
    fs::copy(BuiltInLevels(), copy, fs::copy_options::recursive);

    // Truncated, enciphered under another key, garbage, and a set without its picture.
    const std::string truncated = copy + "/Castle Gate.plist";
    const std::string bytes = ReadBytes(truncated);
    WriteBytes(truncated, bytes.substr(0, bytes.size() / 2));
    {
        PlistTag tree;
        FILE* f = std::fopen((copy + "/Tower Top.plist").c_str(), "rb");
        ASSERT_EQ(tree.LoadEncryptedFile(f, builtInCryptKEY), 0);
        std::fclose(f);
        f = std::fopen((copy + "/Tower Top.plist").c_str(), "wb");
        ASSERT_EQ(tree.SaveEncryptedFile(f, PStr("OtherKey1")), 0);
        std::fclose(f);
        tree.DeleteChildren();
    }
    std::string garbage(5000, '\0');
    for (size_t i = 0; i < garbage.size(); i++)
        garbage[i] = char((i * 7919 + 13) % 251);
    WriteBytes(copy + "/Piece Sets/Water.plist", garbage);
    WriteBytes(copy + "/Sky Maps/Dusk Hills.plist", "");
    fs::remove(copy + "/Piece Sets/Items.png");
    WriteBytes(copy + "/Sky Maps/Valley (night).png", garbage);
    WriteBytes(copy + "/Piece Masks (indexed).png", garbage);
    // A set that a level names is gone; a picture's header names more than it holds.
    fs::remove(copy + "/Piece Sets/Dungeon Items.plist");
    fs::remove(copy + "/Piece Sets/Dungeon Items.png");
    WriteBytes(copy + "/Sky Maps/Valley (sunset).png", HugeHeaderPNG());
    // A set whose piece numbers would run past 65535, and a valid set under a
    // name that is not plain ASCII ("Café").
    SetBasePiece(copy + "/Piece Sets/Skill Markers.plist", builtInCryptKEY, 65535);
    fs::copy_file(copy + "/Piece Sets/Basic Assembly.plist", copy + "/Piece Sets/Caf\xC3\xA9.plist");
    fs::copy_file(copy + "/Piece Sets/Basic Assembly.png", copy + "/Piece Sets/Caf\xC3\xA9.png");

    int failed = 0;
    auto files = Check(copy, "", &failed);
    const std::set<std::string> broken = {"Castle Gate.plist",         "Tower Top.plist",
                                          "Deep Cellar.plist",         "Piece Sets/Water.plist",
                                          "Piece Sets/Items.plist",    "Piece Sets/Skill Markers.plist",
                                          "Piece Masks (indexed).png", "Sky Maps/Valley.plist"};
    for (const auto& [name, f] : files)
        EXPECT_EQ(f.failed, broken.count(name) == 1) << name << ": " << f.text;
    EXPECT_EQ(failed, int(broken.size()));
    EXPECT_NE(files["Castle Gate.plist"].text.find("error"), std::string::npos);
    // Each set the level cannot have, by name.
    const std::string& cellar = files["Deep Cellar.plist"].text;
    EXPECT_NE(cellar.find("set \"Dungeon Items\": error: not found"), std::string::npos) << cellar;
    EXPECT_NE(cellar.find("set \"Water\": error"), std::string::npos) << cellar;
    EXPECT_EQ(cellar.find("set \"Torches\""), std::string::npos) << cellar;
    EXPECT_NE(files["Sky Maps/Valley.plist"].text.find("sunset missing or unreadable"), std::string::npos)
        << files["Sky Maps/Valley.plist"].text;
    EXPECT_NE(files["Piece Sets/Skill Markers.plist"].text.find("past 65535"), std::string::npos)
        << files["Piece Sets/Skill Markers.plist"].text;
    ASSERT_TRUE(files.count("Piece Sets/Caf\xC3\xA9.plist"));
    EXPECT_NE(files["Piece Sets/Caf\xC3\xA9.plist"].text.find("piece set 32 x 32"), std::string::npos)
        << files["Piece Sets/Caf\xC3\xA9.plist"].text;

    std::string output;
    EXPECT_EQ(RunChecker(copy, "", &output), 1);
    EXPECT_NE(output.find("Piece Sets/Water.plist: error"), std::string::npos) << output;
}

TEST(CheckLevels, ACustomFileWhosePieceSetsFolderIsAFileFailsEveryLevel)
{
    const std::string copy = CopyOfPlainFile("damaged-custom");
    fs::remove_all(copy + "/Piece Sets");
    WriteBytes(copy + "/Piece Sets", "not a folder");

    // The built-in sets come from the built-in levels file given; the file's own set is missing.
    int failed = 0;
    auto files = Check(copy, "", &failed, BuiltInLevels());
    EXPECT_EQ(failed, 2);
    for (const char* level : {"Garden Path.plist", "Garden Shed.plist"}) {
        EXPECT_TRUE(files[level].failed);
        EXPECT_NE(files[level].text.find("set \"Garden Bricks\": error: not found"), std::string::npos)
            << files[level].text;
        EXPECT_EQ(files[level].text.find("Basic Stamps\": error"), std::string::npos) << files[level].text;
    }
    // Beside the original custom files stands the built-in one: it is found without being named.
    EXPECT_EQ(Check(CustomLevels(kSamplePlainFileName), "", &failed).size(), 5u);
    EXPECT_EQ(failed, 0);
    // Without it, the built-in sets cannot be found either.
    files = Check(copy, "", &failed);
    EXPECT_NE(files["Garden Path.plist"].text.find("set \"Basic Stamps\": error: not found"),
              std::string::npos)
        << files["Garden Path.plist"].text;

    std::string output;
    EXPECT_EQ(RunChecker(copy, "", &output), 1) << output;
}

// Without --built-in the game's own levels file is found wherever a game
// keeps it next to a custom file, and a custom file named by a relative path
// or with a trailing slash finds it too.
TEST(CheckLevels, TheGamesOwnLevelsFileIsFoundWithoutBeingNamed)
{
    const std::string scratch = SampleOut() + "/beside";
    const std::string app = std::string(kSampleAppName) + "/Contents/Resources/";
    struct Case
    {
        const char* what;
        std::string builtIn, custom; // under the scratch folder
        bool relative;               // named from the working folder
    } cases[] = {
        {"beside it", kBuiltInLevelsName, kSamplePlainFileName, false},
        {"beside its folder", kBuiltInLevelsName, std::string("Custom/") + kSamplePlainFileName, false},
        {"in the game beside it", app + kBuiltInLevelsName, kSamplePlainFileName, false},
        {"in the game beside its folder", app + kBuiltInLevelsName,
         std::string("Custom/") + kSamplePlainFileName, false},
        {"relative", kBuiltInLevelsName, kSamplePlainFileName, true},
        {"trailing slash", kBuiltInLevelsName, std::string(kSamplePlainFileName) + "/", false},
    };
    const fs::path home = fs::current_path();
    for (const Case& c : cases) {
        std::error_code ignored;
        fs::remove_all(scratch, ignored);
        fs::create_directories(scratch + "/" + c.builtIn);
        fs::copy(BuiltInLevels(), scratch + "/" + c.builtIn, fs::copy_options::recursive);
        fs::create_directories(scratch + "/" + c.custom);
        fs::copy(CustomLevels(kSamplePlainFileName), scratch + "/" + c.custom, fs::copy_options::recursive);
        if (c.relative) fs::current_path(scratch);
        int failed = -1;
        const auto files = Check(c.relative ? c.custom : scratch + "/" + c.custom, "", &failed);
        fs::current_path(home);
        EXPECT_EQ(failed, 0) << c.what;
        ASSERT_TRUE(files.count("Garden Path.plist")) << c.what;
        EXPECT_EQ(files.at("Garden Path.plist").text.find("error"), std::string::npos)
            << c.what << ": " << files.at("Garden Path.plist").text;
    }
    // The checker run as a designer runs it, from the custom file's folder.
    std::string output;
    EXPECT_EQ(RunChecker(scratch + "/" + kSamplePlainFileName, "", &output), 0) << output;
    std::error_code ignored;
    fs::remove_all(scratch, ignored);
}

// Pipes, sockets and links planted as levels, sets, sky maps and options: the
// checker answers (run as a child, killed if it outlives its bound) and
// reports each as a file that cannot be read.
TEST(CheckLevels, PipesSocketsAndLinksAreReportedWithoutWaiting)
{
    const std::string copy = CopyOfPlainFile("hostile-custom");
    // Links to the files of the original, which read when followed.
    const std::string other = CustomLevels(kSamplePlainFileName);
    const std::vector<std::string> pipes = {copy + "/Pipe.plist", copy + "/Piece Sets/Pipe Set.plist",
                                            copy + "/Sky Maps/Pipe Sky.plist", copy + "/Options.txt"};
    fs::remove(copy + "/Options.txt");
    for (const std::string& pipe : pipes)
        ASSERT_TRUE(hostile::MakePipe(pipe)) << pipe;
    ASSERT_TRUE(hostile::MakeSocketFile(copy + "/Socket.plist"));
    fs::create_symlink(other + "/Garden Path.plist", copy + "/Linked.plist");
    fs::create_symlink(other + "/Piece Sets/Garden Bricks.plist", copy + "/Piece Sets/Linked Set.plist");
    fs::create_symlink(other + "/Sky Maps/Garden Sky.plist", copy + "/Sky Maps/Linked Sky.plist");
    const auto before = hostile::Snapshot(SampleA());

    hostile::PipeWatch watch(pipes);
    const hostile::ChildRun run =
        hostile::RunBounded(TARN_CHECK_LEVELS, {copy, "--built-in", BuiltInLevels()},
                            SampleOut() + "/hostile-checker.txt", std::chrono::seconds(60));
    int failed = 0;
    auto files = Check(copy, "", &failed, BuiltInLevels());
    watch.Stop();
    EXPECT_FALSE(watch.Waited()) << "a read waited on a pipe";
    ASSERT_TRUE(run.finished) << run.output;
    EXPECT_EQ(run.status, 1) << run.output;
    for (const char* name :
         {"Options.txt", "Pipe.plist", "Socket.plist", "Linked.plist", "Piece Sets/Pipe Set.plist",
          "Piece Sets/Linked Set.plist", "Sky Maps/Pipe Sky.plist", "Sky Maps/Linked Sky.plist"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(files.count(name));
        EXPECT_TRUE(files[name].failed);
        EXPECT_NE(files[name].text.find("error"), std::string::npos) << files[name].text;
        EXPECT_NE(run.output.find(std::string(name) + ": "), std::string::npos) << run.output;
    }
    EXPECT_EQ(failed, 8) << "the sample's own files still read";
    EXPECT_EQ(hostile::Snapshot(SampleA()), before) << "reading changed nothing";
}

// What the editor needs of a custom file and the game relies on: a start
// level that is one of the file's levels, and pieces that lie in the ranges
// of the sets their level names. Either fault fails the check and the exit.
TEST(CheckLevels, AStartLevelThatIsNoLevelAndPiecesOutsideTheirSetsFail)
{
    const std::string copy = CopyOfPlainFile("start-and-ranges");
    const std::string options = copy + "/Options.txt";
    const std::string key = SampleEnvironment::keys.options;
    auto setStart = [&](const char* start) {
        PlistTag tree;
        FILE* f = std::fopen(options.c_str(), "rb");
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(tree.LoadEncryptedFile(f, PStr(key.c_str())), 0);
        std::fclose(f);
        tree.SetString("Start Level", PStr(start));
        f = std::fopen(options.c_str(), "wb");
        ASSERT_EQ(tree.SaveEncryptedFile(f, PStr(key.c_str())), 0);
        std::fclose(f);
        tree.DeleteChildren();
    };
    auto exitStatus = [&] {
        const hostile::ChildRun run =
            hostile::RunBounded(TARN_CHECK_LEVELS, {copy, "--built-in", BuiltInLevels()},
                                SampleOut() + "/start-and-ranges.txt", std::chrono::seconds(60));
        EXPECT_TRUE(run.finished) << run.output;
        return run.status;
    };
    int failed = -1;
    Check(copy, "", &failed, BuiltInLevels());
    ASSERT_EQ(failed, 0) << "as the sample made it";

    setStart("Gone Level");
    auto files = Check(copy, "", &failed, BuiltInLevels());
    EXPECT_EQ(failed, 1);
    EXPECT_TRUE(files["Options.txt"].failed);
    EXPECT_NE(
        files["Options.txt"].text.find("error: the start level \"Gone Level\" is not a level of the file"),
        std::string::npos)
        << files["Options.txt"].text;
    EXPECT_EQ(exitStatus(), 1);
    // No start level at all is a new file's, which the editor fills in.
    setStart("");
    Check(copy, "", &failed, BuiltInLevels());
    EXPECT_EQ(failed, 0);
    setStart("Garden Shed");
    Check(copy, "", &failed, BuiltInLevels());
    EXPECT_EQ(failed, 0);

    // A piece no set of the level holds, put in its first cell.
    PutFirstPiece(copy, "Garden Path", 65535);
    files = Check(copy, "", &failed, BuiltInLevels());
    EXPECT_EQ(failed, 1);
    EXPECT_TRUE(files["Garden Path.plist"].failed);
    EXPECT_NE(files["Garden Path.plist"].text.find("error: 1 piece lies outside the ranges of its piece sets "
                                                   "(the first: piece 65535 in layer 1 at 0, 0)"),
              std::string::npos)
        << files["Garden Path.plist"].text;
    EXPECT_FALSE(files["Garden Shed.plist"].failed) << files["Garden Shed.plist"].text;
    EXPECT_EQ(exitStatus(), 1);
}

// An exit leads to a level by its exact name; the names of no link lead nowhere.
TEST(CheckLevels, AnExitToNoLevelOfTheFileFails)
{
    const std::string copy = CopyOfPlainFile("exits");
    const struct
    {
        const char* name;
        bool refused;
    } cases[] = {{"Garden Path", false}, {"    -", false},      {"0", false},          {"", false},
                 {"Gone Level", true},   {"garden path", true}, {"Garden Path ", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.name + "\"");
        ChangeLevel(copy, "Garden Shed", [&c](Level& level) { CopyCString(c.name, level.doorExit[2]); });
        int failed = -1;
        auto files = Check(copy, "", &failed, BuiltInLevels());
        EXPECT_EQ(files["Garden Shed.plist"].failed, c.refused) << files["Garden Shed.plist"].text;
        EXPECT_EQ(failed, c.refused ? 1 : 0);
        if (c.refused) {
            EXPECT_NE(files["Garden Shed.plist"].text.find(std::string("error: its door exit 2 leads to \"") +
                                                           c.name + "\", which is not a level of the file"),
                      std::string::npos)
                << files["Garden Shed.plist"].text;
        }
    }
    // A side exit too, and the program says so by its status.
    ChangeLevel(copy, "Garden Shed", [](Level& level) { CopyCString("Gone Level", level.sideExit[7]); });
    const hostile::ChildRun run =
        hostile::RunBounded(TARN_CHECK_LEVELS, {copy, "--built-in", BuiltInLevels()},
                            SampleOut() + "/exits.txt", std::chrono::seconds(60));
    ASSERT_TRUE(run.finished) << run.output;
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("its side exit 7 leads to \"Gone Level\""), std::string::npos) << run.output;
}

// The ends of a set's range: "Garden Bricks" holds 10 x 3 pieces from 30720,
// numbered base + row x 256 + column. Its first and last pieces pass; the
// piece just past its last column, just past its last row (the number its
// 31st piece would have) and just before its first are refused.
TEST(CheckLevels, APieceJustPastItsSetsRangeIsRefusedAndItsLastIsNot)
{
    const std::string copy = CopyOfPlainFile("range-ends");
    const struct
    {
        UInt16 piece;
        bool refused;
    } cases[] = {{30720, false}, {31241, false}, {31242, true}, {31488, true}, {30719, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.piece);
        PutFirstPiece(copy, "Garden Path", c.piece);
        int failed = -1;
        auto files = Check(copy, "", &failed, BuiltInLevels());
        EXPECT_EQ(files["Garden Path.plist"].failed, c.refused) << files["Garden Path.plist"].text;
        EXPECT_EQ(failed, c.refused ? 1 : 0);
        if (c.refused) {
            EXPECT_NE(files["Garden Path.plist"].text.find("(the first: piece " + std::to_string(c.piece) +
                                                           " in layer 1 at 0, 0)"),
                      std::string::npos)
                << files["Garden Path.plist"].text;
        }
    }
}

// What the editor's password change leaves: levels, sets and options under
// the new key, the custom sky map plain. The game reads it; so does the checker.
TEST(CheckLevels, APlainSkyMapInAFileWithAPasswordReads)
{
    const std::string copy = CopyOfPlainFile("plain-sky");
    const std::string key = SampleEnvironment::keys.options, password = "Moss&Lantern3";
    auto rekey = [&](const std::string& path, const std::string& from, const std::string& to) {
        PlistTag tree;
        FILE* f = std::fopen(path.c_str(), "rb");
        ASSERT_NE(f, nullptr) << path;
        ASSERT_EQ(tree.LoadEncryptedFile(f, PStr(from.c_str())), 0) << path;
        std::fclose(f);
        if (path.size() > 11 && path.compare(path.size() - 11, 11, "Options.txt") == 0)
            tree.SetString("Crypt Key", PStr(password.c_str()));
        f = std::fopen(path.c_str(), "wb");
        ASSERT_EQ(tree.SaveEncryptedFile(f, PStr(to.c_str())), 0) << path;
        std::fclose(f);
        tree.DeleteChildren();
    };
    rekey(copy + "/Options.txt", key, key);
    for (const char* file : {"/Garden Path.plist", "/Garden Shed.plist", "/Piece Sets/Garden Bricks.plist"})
        rekey(copy + file, "", password);
    int failed = -1;
    auto files = Check(copy, password, &failed, BuiltInLevels());
    EXPECT_EQ(failed, 0);
    ASSERT_TRUE(files.count("Sky Maps/Garden Sky.plist"));
    EXPECT_FALSE(files["Sky Maps/Garden Sky.plist"].failed) << files["Sky Maps/Garden Sky.plist"].text;
    // Under the wrong key it still reads plain; everything else refuses the key.
    files = Check(copy, "Guess", &failed, BuiltInLevels());
    EXPECT_FALSE(files["Sky Maps/Garden Sky.plist"].failed) << files["Sky Maps/Garden Sky.plist"].text;
}

// A start level whose name is not plain ASCII is printed as the terminal
// shows it (UTF-8), as the file names are.
TEST(CheckLevels, NamesArePrintedInUTF8)
{
    const std::string copy = CopyOfPlainFile("utf8-names");
    const std::string options = copy + "/Options.txt", key = SampleEnvironment::keys.options;
    fs::rename(copy + "/Garden Shed.plist", copy + "/Gr\xC3\xBC\xC3\x9F"
                                                   "e Stra\xC3\x9F"
                                                   "e.plist");
    LeadExitsTo(copy, "Garden Path",
                "Gr\x9F\xA7"
                "e Stra\xA7"
                "e");
    PlistTag tree;
    FILE* f = std::fopen(options.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(tree.LoadEncryptedFile(f, PStr(key.c_str())), 0);
    std::fclose(f);
    tree.SetString("Start Level", PStr("Gr\x9F\xA7"
                                       "e Stra\xA7"
                                       "e")); // as the file keeps it: Mac Roman
    f = std::fopen(options.c_str(), "wb");
    ASSERT_EQ(tree.SaveEncryptedFile(f, PStr(key.c_str())), 0);
    std::fclose(f);
    tree.DeleteChildren();

    const hostile::ChildRun run =
        hostile::RunBounded(TARN_CHECK_LEVELS, {copy, "--built-in", BuiltInLevels()},
                            SampleOut() + "/utf8-names.txt", std::chrono::seconds(60));
    ASSERT_TRUE(run.finished) << run.output;
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("start level \"Gr\xC3\xBC\xC3\x9F"
                              "e Stra\xC3\x9F"
                              "e\""),
              std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("\nGr\xC3\xBC\xC3\x9F"
                              "e Stra\xC3\x9F"
                              "e.plist: level"),
              std::string::npos)
        << run.output;
}

TEST(CheckLevels, TerrainMarksThatDoNotMatchTheirSetAreNamed)
{
    const std::string copy = CopyOfPlainFile("terrain-marks");
    const std::string sets = copy + "/Piece Sets/";
    TerrainSet marks;
    marks.terrains.push_back({"moss", 30, 160, 40});
    PieceMarks m;
    m.at[kSpotTop] = 1;
    marks.marks[4] = m;
    ASSERT_EQ(SaveTerrains(copy + "/Piece Sets", "Garden Bricks", marks), 0);
    int failed = 0;
    auto files = Check(copy, "", &failed, BuiltInLevels());
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(files["Piece Sets/Garden Bricks.terrains"].text, "terrains 1, pieces marked 1");

    m.at[kSpotLeft] = 2;
    marks.marks[60000] = m;
    ASSERT_EQ(SaveTerrains(copy + "/Piece Sets", "Garden Bricks", marks), 0);
    WriteBytes(sets + "Gone.terrains", TerrainsText(marks));
    WriteBytes(sets + "Torn.terrains", TerrainsText(marks).substr(0, 80));
    files = Check(copy, "", &failed, BuiltInLevels());
    EXPECT_EQ(failed, 3);
    const std::string& bricks = files["Piece Sets/Garden Bricks.terrains"].text;
    EXPECT_TRUE(files["Piece Sets/Garden Bricks.terrains"].failed);
    EXPECT_NE(bricks.find("error: piece 60000 is marked but the set has "), std::string::npos) << bricks;
    EXPECT_EQ(bricks.find("piece 4 "), std::string::npos) << bricks;
    EXPECT_NE(files["Piece Sets/Gone.terrains"].text.find("its piece set \"Gone\" does not read"),
              std::string::npos)
        << files["Piece Sets/Gone.terrains"].text;
    EXPECT_EQ(files["Piece Sets/Torn.terrains"].text, "error: it ends before its last value");
    marks.marks.erase(60000);
    marks.marks[5] = m;
    ASSERT_EQ(SaveTerrains(copy + "/Piece Sets", "Garden Bricks", marks), 0);
    files = Check(copy, "", &failed, BuiltInLevels());
    EXPECT_NE(files["Piece Sets/Garden Bricks.terrains"].text.find(
                  "error: piece 5 marks its left with terrain 2, which the set does not name"),
              std::string::npos)
        << files["Piece Sets/Garden Bricks.terrains"].text;

    // A name too long for a terrain is said as such, not as no name; a name
    // twice is named, the file read.
    TerrainSet named = marks;
    named.terrains[0].name = std::string(300, 'm');
    WriteBytes(sets + "Gone.terrains", TerrainsText(named));
    named.terrains[0].name = "moss";
    named.terrains.push_back({"moss", 1, 2, 3});
    ASSERT_EQ(SaveTerrains(copy + "/Piece Sets", "Garden Bricks", named), 0);
    files = Check(copy, "", &failed, BuiltInLevels());
    EXPECT_EQ(files["Piece Sets/Gone.terrains"].text,
              "error: the name of its terrain 1 is longer than the 31 characters a terrain's name holds");
    EXPECT_EQ(files["Piece Sets/Garden Bricks.terrains"].text,
              "terrains 2, pieces marked 2; error: terrains 1 and 2 are both named \"moss\"");

    std::string output;
    EXPECT_EQ(RunChecker(copy, "", &output), 1) << output;
    EXPECT_NE(output.find("Torn.terrains"), std::string::npos) << output;
}

// The world: with --world the checker lays the levels out and names each
// fault of their exits in its own words, and fails on it; a one-way exit
// marked as meant is listed and passes. Sample Adventure is sound.
TEST(CheckLevels, TheWorldsFaultsAreSaidInWordsAndFailButAOneWayExitMeant)
{
    // Garden Shed's left exit no longer leads back to Garden Path.
    auto oneWay = [](const std::string& copy) {
        ChangeLevel(copy, "Garden Shed", [](Level& level) { CopyCString("    -", level.sideExit[0]); });
    };
    // A third level, a copy of Garden Shed under another name.
    auto copyOfShed = [](const std::string& copy, const char* name) {
        fs::copy_file(copy + "/Garden Shed.plist", copy + "/" + name + ".plist");
    };
    struct Case
    {
        const char* what;
        std::function<void(const std::string& copy)> change;
        int status;
        std::vector<std::string> lines; // each printed, in this order
    };
    const Case cases[] = {
        {"the sample as it is",
         [](const std::string&) {},
         0,
         {"world: 2 levels laid out by 4 links, from \"Garden Path\""}},
        {"a one-way exit",
         oneWay,
         1,
         {"world: error: The first right exit of \"Garden Path\" leads to \"Garden Shed\", whose left exits "
          "do "
          "not lead back."}},
        {"a one-way exit marked as meant",
         [&](const std::string& copy) {
             oneWay(copy);
             WorldPlaces places;
             places.oneWayMeant.insert({"Garden Path", 1});
             ASSERT_EQ(SaveWorldPlaces(copy, places), 0);
         },
         0,
         {"World.places: places 0, one-way exits meant 1",
          "world: The first right exit of \"Garden Path\" leads one way to \"Garden Shed\", as meant."}},
        {"two levels on one spot",
         [&](const std::string& copy) {
             // Hut, led to from Garden Path's second right exit (its middle, row 7), enters by its first
             // left (row 12) and lands over Garden Shed.
             copyOfShed(copy, "Hut");
             ChangeLevel(copy, "Garden Path", [](Level& level) { CopyCString("Hut", level.sideExit[5]); });
         },
         1,
         {"world: error: The levels \"Garden Shed\" and \"Hut\" are laid out on one spot: their exits "
          "disagree."}},
        {"two levels on one spot with a third between them from the left",
         [&](const std::string& copy) {
             // Hut and Orchard lead nowhere, placed by hand: Orchard over Garden Path, Hut's left
             // edge between theirs but clear below.
             for (const char* name : {"Hut", "Orchard"}) {
                 copyOfShed(copy, name);
                 ChangeLevel(copy, name, [](Level& level) {
                     for (Array<Str31>* exits : {&level.sideExit, &level.doorExit})
                         for (UInt32 i = 0; i < exits->Size(); i++)
                             CopyCString("    -", (*exits)[i]);
                 });
             }
             WorldPlaces places;
             places.places["Hut"] = {5, 40};
             places.places["Orchard"] = {10, 3};
             ASSERT_EQ(SaveWorldPlaces(copy, places), 0);
         },
         1,
         {"world: error: The levels \"Garden Path\" and \"Orchard\" are laid out on one spot: their exits "
          "disagree."}},
        {"a level nothing leads to",
         [&](const std::string& copy) {
             copyOfShed(copy, "Orchard");
             ChangeLevel(copy, "Orchard", [](Level& level) {
                 for (Array<Str31>* exits : {&level.sideExit, &level.doorExit})
                     for (UInt32 i = 0; i < exits->Size(); i++)
                         CopyCString("    -", (*exits)[i]);
             });
         },
         1,
         {"world: error: No chain of exits leads to \"Orchard\" from the start level \"Garden Path\"."}},
        {"a place of a level not in the file",
         [](const std::string& copy) {
             WorldPlaces places;
             places.places["Old Barn"] = {5, 60};
             ASSERT_EQ(SaveWorldPlaces(copy, places), 0);
         },
         1,
         {"World.places: places 1, one-way exits meant 0",
          "world: error: The places file places \"Old Barn\", which is not a level of the file."}},
        {"a damaged places file",
         [](const std::string& copy) { WriteBytes(copy + "/World.places", "<plist><dict><key>Places"); },
         1,
         {"World.places: error: it ends before its last value"}},
        {"a places file a merge left its conflict markers in",
         [](const std::string& copy) {
             WorldPlaces places;
             places.places["Garden Shed"] = {20, 0};
             ASSERT_EQ(SaveWorldPlaces(copy, places), 0);
             const std::string text = ReadBytes(copy + "/World.places");
             const size_t at = text.find("<key>One Way</key>");
             WriteBytes(copy + "/World.places",
                        text.substr(0, at) + "<<<<<<< ours\n=======\n>>>>>>> theirs\n" + text.substr(at));
         },
         1,
         {"World.places: places 1, one-way exits meant 0: error: it holds a merge's conflict markers"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string copy = CopyOfPlainFile("world");
        c.change(copy);
        const hostile::ChildRun run =
            hostile::RunBounded(TARN_CHECK_LEVELS, {copy, "--built-in", BuiltInLevels(), "--world"},
                                SampleOut() + "/world.txt", std::chrono::seconds(60));
        ASSERT_TRUE(run.finished) << run.output;
        EXPECT_EQ(run.status, c.status) << run.output;
        size_t from = 0;
        for (const std::string& line : c.lines) {
            const size_t at = run.output.find("\n" + line + "\n", from);
            EXPECT_NE(at, std::string::npos) << "wanted: " << line << "\nin:\n" << run.output;
            if (at != std::string::npos) from = at + 1;
        }
        // Without --world the world is not checked, but its places file is.
        const hostile::ChildRun plain =
            hostile::RunBounded(TARN_CHECK_LEVELS, {copy, "--built-in", BuiltInLevels()},
                                SampleOut() + "/world.txt", std::chrono::seconds(60));
        EXPECT_EQ(plain.output.find("\nworld: "), std::string::npos) << plain.output;
        const size_t places = plain.output.find("World.places: ");
        const bool placesFail =
            places != std::string::npos &&
            plain.output.substr(places, plain.output.find('\n', places) - places).find("error") !=
                std::string::npos;
        EXPECT_EQ(plain.status, placesFail ? 1 : 0) << plain.output;
    }
    // The game's own levels file is sound too: a row of three.
    const hostile::ChildRun builtIn =
        hostile::RunBounded(TARN_CHECK_LEVELS, {BuiltInLevels(), "--world"}, SampleOut() + "/world.txt",
                            std::chrono::seconds(60));
    EXPECT_EQ(builtIn.status, 0) << builtIn.output;
    EXPECT_NE(builtIn.output.find("\nworld: 3 levels laid out by 7 links, no start level\n"),
              std::string::npos)
        << builtIn.output;
}
