// TarnExportLevel <level file> <picture.png> [--scale 1/4] [--password <password>]
// [--settings <Settings.plist>]: writes a PNG picture of a level of a levels
// file, every layer shown, as the editor's File > Export Level as Image does;
// with --world <levels file> <picture.png>, the picture of the world its
// levels make, as File > Export World as Image does;
// exits 1 when the level cannot be read or the picture cannot be written, 2
// for a wrong command line. An interrupt (SIGINT, SIGTERM, SIGHUP) stops it
// with what was at the picture's path left there, and ends it by that signal.
// Links no toolkit: for a studio's build scripts.
#include "CheckLevels.h"
#include "ExportWorld.h"
#include "SampleGame.h"
#include "ToolArgs.h"

#include <cctype>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>

#include "NQ_FileClass.h"
#include "NQ_Globals.h"
#include "NQ_LevelImage.h"
#include "NQ_Levels.h"
#include "NQ_Paths.h"

namespace {

const char kTool[] = "TarnExportLevel";
const char kUsage[] =
    "usage: TarnExportLevel <level file> <picture.png> [--scale 1|1/2|1/4|1/8|1/16|1/32|whole]\n"
    "                       [--password <password>] [--settings <Settings.plist>]\n"
    "       TarnExportLevel --world <levels file> <picture.png> [--password <password>]\n"
    "                       [--settings <Settings.plist>]\n"
    "With --world, the picture of the whole world of a levels file: each level in its place\n"
    "as its exits lay it out, drawn as its Whole Level picture with its name at its corner,\n"
    "the exits' links over them (red where at fault), at most 4096 pixels a side.\n"
    "Writes a PNG picture of a level (a \"<level>.plist\" inside a levels file) with every\n"
    "layer, at 1:1 unless --scale says another; \"whole\" makes a cell a pixel. The\n"
    "picture is written whole or not at all, at a path ending in \".png\". Exits 1 when the\n"
    "level cannot be read or the picture cannot be written. An interrupt (Ctrl+C, SIGTERM)\n"
    "stops it, leaving what was at the picture's path. A protected level's password\n"
    "may come from TARN_LEVEL_PASSWORD instead of --password, where others can read it.\n";

// The interrupt that asked the export to stop, 0 for none.
volatile std::sig_atomic_t interrupted = 0;

void Interrupt(int signal)
{
    interrupted = signal;
}

// The export stops at its next band of rows on an interrupt, rather than
// dying with its temporary file left beside the picture.
void CatchInterrupts()
{
    struct sigaction a = {};
    a.sa_handler = Interrupt;
    sigemptyset(&a.sa_mask);
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        // A signal the caller ignores (nohup, a background job) stays ignored.
        struct sigaction old = {};
        if (sigaction(signal, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
        sigaction(signal, &a, nullptr);
    }
}

std::string InterruptName(int signal)
{
    return signal == SIGINT ? "an interrupt (SIGINT)" : signal == SIGTERM ? "SIGTERM" : "SIGHUP";
}

// Ends the program as the interrupt would have, so that the shell or build
// tool that sent it sees a program stopped by it.
[[noreturn]] void EndByInterrupt(int signal)
{
    std::fflush(stderr);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
    std::_Exit(128 + signal);
}

// The divisor a --scale names, 0 for none of them.
SInt32 DivisorOf(const std::string& scale, const Level& level)
{
    if (scale == "whole") return LevelImagePixelACell(level);
    for (SInt32 d : kLevelImageScales)
        if (scale == (d == 1 ? std::string("1") : "1/" + std::to_string(d)) || (d == 1 && scale == "1:1"))
            return d;
    return 0;
}

int Fail(const std::string& what)
{
    std::fprintf(stderr, "%s: %s\n", kTool, what.c_str());
    return 1;
}

int ExportWorld(const std::string& folder, const std::string& picture, ToolArgs& a, const SampleKeys& keys)
{
    std::string why, notes;
    const bool written =
        ExportWorldImage(folder, ToolPassword(a.paths.count("--password") ? a.paths["--password"] : ""), keys,
                         picture, 4096, &why, &notes);
    if (!notes.empty()) std::fprintf(stderr, "%s", notes.c_str());
    if (!written) return Fail("the picture \"" + picture + "\" of the world was not written. " + why);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    IgnoreFileSizeSignal();
    ToolArgs a;
    const int status =
        ReadToolArgs(argc, argv, kTool, kUsage, {"--settings", "--scale", "--password"}, {"--world"}, &a);
    if (status >= 0) return status;
    const std::vector<std::string>& args = a.plain;
    if (args.size() != 2) return ToolUsage(kTool, kUsage, "a level file and a picture's path are needed");
    // Only a picture is written over: a slip that names a level never replaces it.
    std::string ending = std::filesystem::path(args[1]).extension().string();
    for (char& c : ending)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    if (ending != ".png") return ToolUsage(kTool, kUsage, "the picture's path must end in \".png\"");
    const std::string settings =
        a.paths.count("--settings") ? a.paths["--settings"] : GetResourcesPath() + "/Settings.plist";
    const std::string scale = a.paths.count("--scale") ? a.paths["--scale"] : "1";
    SampleKeys keys;
    if (!LoadSampleKeys(settings, &keys)) return 2;
    if (a.flags.count("--world")) return ExportWorld(args[0], args[1], a, keys);

    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path levelPath = fs::absolute(fs::path(args[0]), error).lexically_normal();
    const std::string shown = "\"" + args[0] + "\"";
    if (error || !fs::is_regular_file(levelPath, error))
        return Fail("the level file " + shown + " is not there, or is no file");
    if (levelPath.extension() != ".plist") return Fail("the level file " + shown + " is no \".plist\" file");
    FILE* file = OpenFile(levelPath.string().c_str(), "rb");
    if (!file) return Fail("the level file " + shown + " cannot be opened");
    Level level;
    APPL.depth = 16; // pictures at the depth the editor draws them
    // The sky and the shadows, as a level window draws them: the level's sky
    // map is read with the level.
    LevelImageLooks looks(level);
    SetLevelsFileFolders(level, levelPath.parent_path().string(),
                         ToolPassword(a.paths.count("--password") ? a.paths["--password"] : ""));
    level.pmapsOnDemand = 1;
    level.loadHidden = 1; // the hidden sets' pieces show in the editor too
    const SInt16 result = level.Load(file, true, true);
    CloseFile(&file);
    if (result != 0 || level.numLayers <= 0) {
        const std::string fault = LevelsFileFault(result != 0 ? result : SInt16(kLevelsDamagedErr));
        level.Dispose();
        return Fail("the level " + shown + " cannot be read" + (fault.empty() ? "." : ": " + fault));
    }
    const SInt32 divisor = DivisorOf(scale, level);
    if (divisor == 0) {
        level.Dispose();
        return ToolUsage(kTool, kUsage, "no scale \"" + scale + "\"");
    }
    std::string why;
    // The game's graphics lie beside its built-in levels: the level's own
    // levels file when it is the game's, else the one beside it.
    const fs::path levelsFile = levelPath.parent_path();
    const std::string builtIn = levelsFile.filename() == kBuiltInLevelsName
                                    ? levelsFile.string()
                                    : BuiltInLevelsBeside(levelsFile.string());
    const std::string graphics =
        builtIn.empty() ? std::string() : (fs::path(builtIn).parent_path() / "TNH Graphics.tnhdata").string();
    if (!looks.Prepare(graphics, LevelImageView{}, &why))
        std::fprintf(stderr, "%s: %s The picture is drawn without them.\n", kTool, why.c_str());
    why.clear();
    CatchInterrupts();
    const LevelImageResult written = WriteLevelImage(
        level, args[1], divisor, 0, LevelImageView{}, [](SInt32, SInt32) { return interrupted == 0; }, &why);
    level.Dispose();
    if (written == LevelImageResult::kCancelled) {
        Fail("stopped by " + InterruptName(int(interrupted)) + ": the picture \"" + args[1] +
             "\" was not written; what was at its path is left as it was.");
        EndByInterrupt(int(interrupted));
    }
    if (written != LevelImageResult::kWritten)
        return Fail("the picture \"" + args[1] + "\" was not written. " + why);
    return 0;
}
