#include "SampleTestEnv.h"

#include "CheckLevels.h"

#include "NQ_PLISTs.h"

#include <cstdio>
#include <set>
#include <sys/wait.h>
#include <unistd.h>

namespace {

std::map<std::string, CheckedFile> Check(const std::string& folder, const std::string& password, int* failed)
{
    std::vector<CheckedFile> files;
    *failed = CheckLevelsFile(folder, password, SampleEnvironment::keys.options, &files);
    std::map<std::string, CheckedFile> byName;
    for (const CheckedFile& f : files)
        byName[f.name] = f;
    return byName;
}

int RunChecker(const std::string& folder, const std::string& password, std::string* output)
{
    // Tests run side by side: each run writes its own file.
    static int runs = 0;
    const std::string out =
        SampleOut() + "/checker-" + std::to_string(::getpid()) + "-" + std::to_string(++runs) + ".txt";
    const std::string command = Quote(TARN_CHECK_LEVELS) + " " + Quote(folder) +
                                (password.empty() ? "" : " " + Quote(password)) + " > " + Quote(out);
    const int status = std::system(command.c_str());
    *output = ReadBytes(out);
    std::remove(out.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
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

    int failed = 0;
    auto files = Check(copy, "", &failed);
    const std::set<std::string> broken = {"Castle Gate.plist",         "Tower Top.plist",
                                          "Piece Sets/Water.plist",    "Piece Sets/Items.plist",
                                          "Piece Masks (indexed).png", "Sky Maps/Valley.plist"};
    for (const auto& [name, f] : files)
        EXPECT_EQ(f.failed, broken.count(name) == 1) << name << ": " << f.text;
    EXPECT_EQ(failed, int(broken.size()));
    EXPECT_FALSE(files["Deep Cellar.plist"].failed);
    EXPECT_NE(files["Castle Gate.plist"].text.find("error"), std::string::npos);

    std::string output;
    EXPECT_EQ(RunChecker(copy, "", &output), 1);
    EXPECT_NE(output.find("Piece Sets/Water.plist: error"), std::string::npos) << output;
}
