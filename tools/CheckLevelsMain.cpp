// TarnCheckLevels <levels file folder> [password] [--settings <Settings.plist>]
// [--built-in <built-in levels file>]: one line per file of the levels file;
// exits 1 when any file failed, 2 for a wrong command line. --help prints the
// usage.
#include "CheckLevels.h"
#include "SampleGame.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

const char kUsage[] =
    "usage: TarnCheckLevels <levels file> [password] [--settings <Settings.plist>]\n"
    "                       [--built-in <built-in levels file>]\n"
    "Reads every level, piece set, sky map and options file of a levels file as the editor\n"
    "reads them, one line each; exits 1 when any of them failed. A custom file's levels take\n"
    "their built-in sets from --built-in, else from the built-in levels file beside the\n"
    "folder that holds the custom file.\n";

int Usage(const char* problem)
{
    std::fprintf(stderr, "TarnCheckLevels: %s\n%s", problem, kUsage);
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    std::string settings = TARN_SETTINGS_FILE, builtIn;
    std::vector<std::string> args;
    for (int i = 1; i < argc; i++) {
        const char* arg = argv[i];
        if (std::strcmp(arg, "--help") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (std::strcmp(arg, "--settings") == 0 || std::strcmp(arg, "--built-in") == 0) {
            if (i + 1 >= argc) return Usage((std::string(arg) + " needs a path").c_str());
            (arg[2] == 's' ? settings : builtIn) = argv[++i];
        } else if (arg[0] == '-') {
            return Usage((std::string("unknown option ") + arg).c_str());
        } else {
            args.push_back(arg);
        }
    }
    if (args.empty()) return Usage("no levels file");
    if (args.size() > 2) return Usage("more than a levels file and a password");
    SampleKeys keys;
    if (!LoadSampleKeys(settings, &keys)) return 2;
    std::vector<CheckedFile> files;
    const int failed =
        CheckLevelsFile(args[0], args.size() > 1 ? args[1] : "", keys.options, &files, builtIn);
    for (const CheckedFile& f : files)
        std::printf("%s: %s\n", f.name.c_str(), f.text.c_str());
    return failed ? 1 : 0;
}
