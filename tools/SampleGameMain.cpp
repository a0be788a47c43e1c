// TarnSampleGame <folder> [--settings <Settings.plist>]: writes the sample
// game into the folder. TarnSampleGame --resources <folder>: writes the
// editor's own resources there. --help prints the usage.
#include "SampleGame.h"
#include "SampleResources.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

const char kUsage[] = "usage: TarnSampleGame <folder> [--settings <Settings.plist>]\n"
                      "       TarnSampleGame --resources <folder>\n"
                      "Writes a sample game (the game program, its built-in and custom levels and its\n"
                      "graphics) into <folder>, or the editor's own resources into the --resources one.\n";

int Usage(const char* problem)
{
    std::fprintf(stderr, "TarnSampleGame: %s\n%s", problem, kUsage);
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    std::string folder, resources, settings = TARN_SETTINGS_FILE;
    for (int i = 1; i < argc; i++) {
        const char* arg = argv[i];
        if (std::strcmp(arg, "--help") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (std::strcmp(arg, "--settings") == 0 || std::strcmp(arg, "--resources") == 0) {
            if (i + 1 >= argc) return Usage((std::string(arg) + " needs a path").c_str());
            (arg[2] == 's' ? settings : resources) = argv[++i];
        } else if (arg[0] == '-') {
            return Usage((std::string("unknown option ") + arg).c_str());
        } else if (folder.empty()) {
            folder = arg;
        } else {
            return Usage("more than one folder");
        }
    }
    if (!resources.empty()) {
        if (!folder.empty()) return Usage("--resources takes no other folder");
        return WriteEditorResources(resources) == 0 ? 0 : 1;
    }
    if (folder.empty()) return Usage("no folder");
    // The stand-in game program is built beside this one.
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    const std::string game =
        (error ? std::filesystem::path(argv[0]) : self).parent_path() / "TarnPlaceholderGame";

    SampleKeys keys;
    if (!LoadSampleKeys(settings, &keys)) return 1;
    return WriteSampleGame(folder, keys, game) == 0 ? 0 : 1;
}
