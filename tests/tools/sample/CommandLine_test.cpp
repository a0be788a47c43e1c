// The two tools on good and bad command lines: --help answers with the usage,
// an unknown option is refused with status 2, a path that cannot be a folder
// gives a message and status 1, and nothing ever ends on an uncaught error.
#include "SampleTestEnv.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

namespace {

struct ToolRun
{
    int status; // the exit status, or -1 when the program did not exit by itself
    std::string output;
};

// Runs the program with the arguments in the folder `in`, stdout and stderr together.
ToolRun RunIn(const std::string& in, const std::string& program, const std::vector<std::string>& args)
{
    static int runs = 0;
    const std::string out =
        SampleOut() + "/command-" + std::to_string(::getpid()) + "-" + std::to_string(++runs) + ".txt";
    std::string command = "cd " + Quote(in) + " && " + Quote(program);
    for (const std::string& a : args)
        command += " " + Quote(a);
    command += " > " + Quote(out) + " 2>&1";
    const int status = std::system(command.c_str());
    ToolRun run{WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadBytes(out)};
    std::remove(out.c_str());
    return run;
}

} // namespace

TEST(ToolCommandLines, HelpUnknownOptionsAndBadPaths)
{
    const std::string work = SampleOut() + "/command-lines";
    std::error_code ignored;
    fs::remove_all(work, ignored);
    fs::create_directories(work);
    const std::string aFile = work + "/a file";
    WriteBytes(aFile, "not a folder");

    struct Case
    {
        const char* program;
        std::vector<std::string> args;
        int status;
        const char* says;
    } cases[] = {
        {TARN_SAMPLE_GAME, {"--help"}, 0, "usage: TarnSampleGame"},
        {TARN_SAMPLE_GAME, {"--bogus"}, 2, "unknown option --bogus"},
        {TARN_SAMPLE_GAME, {"-x", "out"}, 2, "unknown option -x"},
        {TARN_SAMPLE_GAME, {}, 2, "usage: TarnSampleGame"},
        {TARN_SAMPLE_GAME, {"one", "two"}, 2, "more than one folder"},
        {TARN_SAMPLE_GAME, {"out", "--settings"}, 2, "--settings needs a path"},
        {TARN_SAMPLE_GAME, {"--resources", aFile}, 1, "Cannot make the folder"},
        {TARN_SAMPLE_GAME, {aFile}, 1, "Cannot make the folder"},
        {TARN_SAMPLE_GAME, {aFile + "/inside"}, 1, "Cannot make the folder"},
        {TARN_CHECK_LEVELS, {"--help"}, 0, "usage: TarnCheckLevels"},
        {TARN_CHECK_LEVELS, {"--bogus", "x"}, 2, "unknown option --bogus"},
        {TARN_CHECK_LEVELS, {}, 2, "no levels file"},
        {TARN_CHECK_LEVELS, {"a", "b", "c"}, 2, "more than a levels file"},
        {TARN_CHECK_LEVELS, {aFile}, 1, "not a levels file folder"},
    };
    for (const Case& c : cases) {
        std::string line = fs::path(c.program).filename().string();
        for (const std::string& a : c.args)
            line += " " + a;
        const ToolRun run = RunIn(work, c.program, c.args);
        EXPECT_EQ(run.status, c.status) << line << "\n" << run.output;
        EXPECT_NE(run.output.find(c.says), std::string::npos) << line << "\n" << run.output;
    }
    // A damaged settings file is named, its keys are not shown.
    const std::string damaged = work + "/damaged settings.plist";
    WriteBytes(damaged, "<dict><key>Built-in Key</key><string>q7Secret9</string><key>Options Key</key>"
                        "<string>w3Hidden8</string><key>Key Mask</key><string>NOTAVALIDMASK</string></dict>");
    for (const char* program : {TARN_SAMPLE_GAME, TARN_CHECK_LEVELS}) {
        const ToolRun run = RunIn(work, program, {"out", "--settings", damaged});
        EXPECT_NE(run.status, 0) << program;
        EXPECT_NE(run.output.find("damaged settings.plist"), std::string::npos) << run.output;
        for (const char* value : {"q7Secret9", "w3Hidden8", "NOTAVALIDMASK"})
            EXPECT_EQ(run.output.find(value), std::string::npos) << program << " showed " << value;
    }
    fs::remove(damaged);

    // Nothing was written by a command line that was refused or only asked for help.
    std::vector<std::string> made;
    for (const auto& e : fs::directory_iterator(work))
        made.push_back(e.path().filename().string());
    EXPECT_EQ(made, std::vector<std::string>{"a file"});
}
