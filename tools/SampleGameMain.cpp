// TarnSampleGame <folder> [--settings <Settings.plist>]: writes the sample
// game into the folder. TarnSampleGame --install [--settings ...]: installs
// it for the user, in "$XDG_DATA_HOME/Tarnhollow Sample" with a desktop
// entry. TarnSampleGame --resources <folder>: writes the editor's own
// resources there. --help prints the usage.
#include "SampleGame.h"
#include "SampleInstall.h"
#include "SampleResources.h"
#include "ToolArgs.h"

#include <cstdio>
#include <filesystem>
#include <string>

#include "NQ_FileClass.h"
#include "NQ_Paths.h"

namespace {

const char kTool[] = "TarnSampleGame";
const char kUsage[] = "usage: TarnSampleGame <folder> [--settings <Settings.plist>]\n"
                      "       TarnSampleGame --install [--settings <Settings.plist>]\n"
                      "       TarnSampleGame --resources <folder>\n"
                      "Writes a sample game (the game program, its built-in and custom levels and its\n"
                      "graphics) into <folder>, installs it for the user (--install), or writes the\n"
                      "editor's own resources into the --resources folder.\n";

} // namespace

int main(int argc, char** argv)
{
    IgnoreFileSizeSignal();
    ToolArgs a;
    const int status =
        ReadToolArgs(argc, argv, kTool, kUsage, {"--settings", "--resources"}, {"--install"}, &a);
    if (status >= 0) return status;
    if (a.plain.size() > 1) return ToolUsage(kTool, kUsage, "more than one folder");
    const std::string folder = a.plain.empty() ? "" : a.plain[0];
    const std::string resources = a.paths.count("--resources") ? a.paths["--resources"] : "";
    const std::string settings =
        a.paths.count("--settings") ? a.paths["--settings"] : GetResourcesPath() + "/Settings.plist";
    const bool install = a.flags.count("--install") > 0;
    if (!resources.empty()) {
        if (!folder.empty() || install) return ToolUsage(kTool, kUsage, "--resources takes no other folder");
        return WriteEditorResources(resources) == 0 ? 0 : 1;
    }
    if (install && !folder.empty()) return ToolUsage(kTool, kUsage, "--install takes no folder");
    if (!install && folder.empty()) return ToolUsage(kTool, kUsage, "no folder");
    // The stand-in game program is built beside this one.
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    const std::filesystem::path own = (error ? std::filesystem::path(argv[0]) : self).parent_path();
    // Installed, it lies with the editor's other private programs.
    std::string game = own / "TarnStandInGame";
    if (!std::filesystem::exists(game, error)) game = own / TARN_BIN_TO_LIB / "TarnStandInGame";

    SampleKeys keys;
    if (!LoadSampleKeys(settings, &keys)) return 1;
    if (install) {
        std::string done;
        if (InstallSampleGame(GetUserDataPath(), keys, game, &done) != 0) return 1;
        if (!done.empty()) std::printf("%s\n", done.c_str());
        return 0;
    }
    return WriteSampleGame(folder, keys, game) == 0 ? 0 : 1;
}
