// TarnSampleGame <folder> [--settings <Settings.plist>]: writes the sample
// game into the folder. TarnSampleGame --install [--settings ...]: installs
// it for the user, in "$XDG_DATA_HOME/Tarnhollow Sample" with a desktop
// entry. TarnSampleGame --resources <folder>: writes the editor's own
// resources there.
#include "SampleGame.h"
#include "SampleInstall.h"
#include "SampleResources.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "NQ_FileClass.h"

int main(int argc, char** argv)
{
    std::string folder, settings = TARN_SETTINGS_FILE;
    bool install = false;
    if (argc == 3 && std::strcmp(argv[1], "--resources") == 0)
        return WriteEditorResources(argv[2]) == 0 ? 0 : 1;
    bool usage = false;
    for (int i = 1; i < argc; i++) {
        if (std::strcmp(argv[i], "--settings") == 0 && i + 1 < argc)
            settings = argv[++i];
        else if (std::strcmp(argv[i], "--install") == 0)
            install = true;
        else if (folder.empty())
            folder = argv[i];
        else
            usage = true;
    }
    if (usage || install == !folder.empty()) {
        std::fprintf(stderr, "usage: TarnSampleGame <folder> [--settings <Settings.plist>] | --install "
                             "[--settings <Settings.plist>] | --resources <folder>\n");
        return 2;
    }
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
