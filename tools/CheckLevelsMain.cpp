// TarnCheckLevels <levels file folder> [password] [--settings <Settings.plist>]
// [--built-in <built-in levels file>] [--world]: one line per file of the
// levels file, and with --world the faults of its world; exits 1 when any
// failed, 2 for a wrong command line. --help prints the usage.
#include "CheckLevels.h"
#include "SampleGame.h"
#include "ToolArgs.h"

#include <cerrno>
#include <cstdio>
#include <string>

#include "NQ_FileClass.h"
#include "NQ_Paths.h"

namespace {

const char kTool[] = "TarnCheckLevels";
const char kUsage[] =
    "usage: TarnCheckLevels <levels file> [password] [--settings <Settings.plist>]\n"
    "                       [--built-in <built-in levels file>] [--world]\n"
    "Reads every level, piece set, sky map and options file of a levels file as the editor\n"
    "reads them, one line each; exits 1 when any of them failed. A custom file's levels take\n"
    "their built-in sets from --built-in, else from the game's own levels file found beside\n"
    "the custom file, beside the folder that holds it, or in the Contents/Resources of the\n"
    "game's Tarnhollow.app standing in either place. A protected file's password may\n"
    "come from TARN_LEVEL_PASSWORD instead of the command line, where others can read it.\n"
    "With --world the world its levels make is checked too: a line for each side exit whose\n"
    "level does not lead back (one way), each two levels their exits lay out on one spot and\n"
    "each level no chain of exits reaches from the start level; a one-way exit marked as\n"
    "meant in the world's places file is listed but does not fail.\n";

} // namespace

int main(int argc, char** argv)
{
    IgnoreFileSizeSignal();
    ToolArgs a;
    const int status = ReadToolArgs(argc, argv, kTool, kUsage, {"--settings", "--built-in"}, {"--world"}, &a);
    if (status >= 0) return status;
    const std::vector<std::string>& args = a.plain;
    const std::string settings =
        a.paths.count("--settings") ? a.paths["--settings"] : GetResourcesPath() + "/Settings.plist";
    const std::string builtIn = a.paths.count("--built-in") ? a.paths["--built-in"] : "";
    if (args.empty()) return ToolUsage(kTool, kUsage, "no levels file");
    if (args.size() > 2) return ToolUsage(kTool, kUsage, "more than a levels file and a password");
    SampleKeys keys;
    if (!LoadSampleKeys(settings, &keys)) return 2;
    std::vector<CheckedFile> files;
    const int failed = CheckLevelsFile(args[0], ToolPassword(args.size() > 1 ? args[1] : ""), keys.options,
                                       &files, builtIn, a.flags.count("--world") > 0);
    for (const CheckedFile& f : files)
        std::printf("%s: %s\n", f.name.c_str(), f.text.c_str());
    // A report cut short (its file full, or past a file-size limit) is no report.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "%s: the report could not be written whole: %s\n", kTool,
                     WriteFailureText(errno).c_str());
        return 1;
    }
    return failed ? 1 : 0;
}
