// TarnCheckLevels <levels file folder> [password] [--settings <Settings.plist>]
// [--built-in <built-in levels file>]: one line per file of the levels file;
// exits 1 when any file failed.
#include "CheckLevels.h"
#include "SampleGame.h"

#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char** argv)
{
    std::string settings = TARN_SETTINGS_FILE, builtIn;
    std::vector<std::string> args;
    for (int i = 1; i < argc; i++) {
        if (std::strcmp(argv[i], "--settings") == 0 && i + 1 < argc)
            settings = argv[++i];
        else if (std::strcmp(argv[i], "--built-in") == 0 && i + 1 < argc)
            builtIn = argv[++i];
        else
            args.push_back(argv[i]);
    }
    if (args.empty() || args.size() > 2) {
        std::fprintf(stderr, "usage: TarnCheckLevels <levels file> [password] [--settings <Settings.plist>] "
                             "[--built-in <built-in levels file>]\n");
        return 2;
    }
    SampleKeys keys;
    if (!LoadSampleKeys(settings, &keys)) return 2;
    std::vector<CheckedFile> files;
    const int failed =
        CheckLevelsFile(args[0], args.size() > 1 ? args[1] : "", keys.options, &files, builtIn);
    for (const CheckedFile& f : files)
        std::printf("%s: %s\n", f.name.c_str(), f.text.c_str());
    return failed ? 1 : 0;
}
