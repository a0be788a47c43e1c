// TarnSampleGame <folder> [--settings <Settings.plist>]: writes the sample
// game into the folder. TarnSampleGame --install [--settings ...]: installs
// it for the user, in "$XDG_DATA_HOME/Tarnhollow Sample" with a desktop
// entry. TarnSampleGame --resources <folder>: writes the editor's own
// resources there. --help prints the usage.
#include "SampleGame.h"
#include "SampleInstall.h"
#include "SampleResources.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "NQ_FileClass.h"

namespace {

const char kUsage[] = "usage: TarnSampleGame <folder> [--settings <Settings.plist>]\n"
                      "       TarnSampleGame --install [--settings <Settings.plist>]\n"
                      "       TarnSampleGame --resources <folder>\n"
                      "Writes a sample game (the game program, its built-in and custom levels and its\n"
                      "graphics) into <folder>, installs it for the user (--install), or writes the\n"
                      "editor's own resources into the --resources folder.\n";

int Usage(const char* problem)
{
    std::fprintf(stderr, "TarnSampleGame: %s\n%s", problem, kUsage);
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    std::string folder, resources, settings = TARN_SETTINGS_FILE;
    bool install = false;
    for (int i = 1; i < argc; i++) {
        const char* arg = argv[i];
        if (std::strcmp(arg, "--help") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (std::strcmp(arg, "--settings") == 0 || std::strcmp(arg, "--resources") == 0) {
            if (i + 1 >= argc) return Usage((std::string(arg) + " needs a path").c_str());
            (arg[2] == 's' ? settings : resources) = argv[++i];
        } else if (std::strcmp(arg, "--install") == 0) {
            install = true;
        } else if (arg[0] == '-') {
            return Usage((std::string("unknown option ") + arg).c_str());
        } else if (folder.empty()) {
            folder = arg;
        } else {
            return Usage("more than one folder");
        }
    }
    if (!resources.empty()) {
        if (!folder.empty() || install) return Usage("--resources takes no other folder");
        return WriteEditorResources(resources) == 0 ? 0 : 1;
    }
    if (install && !folder.empty()) return Usage("--install takes no folder");
    if (!install && folder.empty()) return Usage("no folder");
    // The stand-in game program is built beside this one.
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    const std::string game =
        (error ? std::filesystem::path(argv[0]) : self).parent_path() / "TarnStandInGame";

    SampleKeys keys;
    if (!LoadSampleKeys(settings, &keys)) return 1;
    if (install) return InstallSampleGame(GetUserDataPath(), keys, game) == 0 ? 0 : 1;
    return WriteSampleGame(folder, keys, game) == 0 ? 0 : 1;
}
