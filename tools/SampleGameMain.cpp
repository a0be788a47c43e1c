// TarnSampleGame <folder> [--settings <Settings.plist>]: writes the sample
// game into the folder. TarnSampleGame --resources <folder>: writes the
// editor's own resources there.
#include "SampleGame.h"
#include "SampleResources.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

int main(int argc, char** argv)
{
    std::string folder, settings = TARN_SETTINGS_FILE;
    if (argc == 3 && std::strcmp(argv[1], "--resources") == 0)
        return WriteEditorResources(argv[2]) == 0 ? 0 : 1;
    for (int i = 1; i < argc; i++) {
        if (std::strcmp(argv[i], "--settings") == 0 && i + 1 < argc)
            settings = argv[++i];
        else if (folder.empty())
            folder = argv[i];
        else
            folder.clear(), i = argc;
    }
    if (folder.empty()) {
        std::fprintf(stderr,
                     "usage: TarnSampleGame <folder> [--settings <Settings.plist>] | --resources <folder>\n");
        return 2;
    }
    // The stand-in game program is built beside this one.
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    const std::string game =
        (error ? std::filesystem::path(argv[0]) : self).parent_path() / "TarnStandInGame";

    SampleKeys keys;
    if (!LoadSampleKeys(settings, &keys)) return 1;
    return WriteSampleGame(folder, keys, game) == 0 ? 0 : 1;
}
