#include "LevelsSweep.h"

#include <cstdio>

#include "FileOptions.h"
#include "Globals.h"
#include "NQ_Dialogs.h"
#include "NQ_Engine.h"
#include "NQ_InterfaceBuilder.h"
#include "NQ_Levels.h"
#include "NQ_Paths.h"
#include "NQ_ProgramUtils.h"
#include "NQ_StringUtils.h"
#include "NQ_Windows.h"
#include "TNHLevelExtra.h"

namespace {

// The passed-over names fit the alert's detail line; the rest are counted.
constexpr size_t kDetailRoom = 200;

std::string LevelStem(const std::string& fileName)
{
    std::string stem = fileName;
    StripStringExtension(stem, '.');
    return stem;
}

} // namespace

SweepOutcome SweepLevelsFile(const SweepOptions& options,
                             const std::function<SweepStep(Level& level, const std::string& name)>& step)
{
    SweepOutcome outcome;
    // What the pass reads and saves is its own: an open window's memory of
    // its file stays as its own read and save left it, so that its next save
    // still sees another program's change made meanwhile.
    SeparateFileStates ownStates;
    Array<std::string> files;
    const SInt64 count = levelsFILE.empty() ? -1 : CountFilesInDirectory(levelsFILE, "plist", &files, 1);
    if (count < 0) {
        outcome.end = SweepEnd::kUnlisted;
        return outcome;
    }
    outcome.levels = count > INT32_MAX ? INT32_MAX : SInt32(count);
    // The bar counts to its own limit and stays full past it.
    if (progressDLOG) SetControlValues(progressBAR, 0, 0, count > INT16_MAX ? INT16_MAX : SInt16(count));

    // One scratch level for the whole pass. It never draws, so no pool is
    // made for it: set pictures, when wanted, go into maps made on demand.
    Level level;
    level.loadSkyMap = 0;
    level.loadGraphics = options.loadGraphics ? 1 : 0;
    level.pmapsOnDemand = 1;
    if (level.SetupFolders(mainLevelsFILE, levelsFILE) != 0) {
        // The folders' own error was shown; no level can be read.
        outcome.end = SweepEnd::kUnlisted;
        return outcome;
    }
    level.builtIn = IsMainLevelsFile(levelsFILE) ? 1 : 0;

    for (UInt32 i = 0; i < files.Size(); i++) {
        const std::string stem = LevelStem(files[i]);
        ParamText_(PStr(stem.c_str()), PStr(""), PStr(""), PStr(""));
        UpdateProgressDialog(options.levelText.c_str(), 1);
        SystemIdle();

        // The key goes in before every read: a level read may change it.
        level.SetCryptKey(filePREFS.cryptKey);
        FILE* file = OpenFileInDirectory(files[i].c_str(), levelsFILE, "rb");
        SInt16 read = kLevelsUnreadableErr;
        if (file) {
            // Named first, so that a question about one of its sets names it.
            level.SetFileName(files[i].c_str());
            read = level.Load(file, true, true);
            CloseFile(&file);
        }
        if (read != 0) {
            outcome.passedOver.push_back(stem);
            level.Dispose();
            SystemIdle();
            continue;
        }

        const SweepStep what = step(level, stem);
        if (what == SweepStep::kStop) {
            level.Dispose();
            outcome.end = SweepEnd::kStopped;
            break;
        }
        if (what == SweepStep::kSave) {
            level.SetFileName(files[i].c_str());
            // Level::Save reports its own failure; the pass stops there so no
            // later write assumes this level follows the change.
            if (level.Save(levelsFILE) != 0) {
                level.Dispose();
                outcome.end = SweepEnd::kSaveFailed;
                outcome.failedLevel = stem;
                break;
            }
        }
        level.Dispose();
        SystemIdle();
    }
    return outcome;
}

void ReportSweepOutcome(const SweepOutcome& outcome)
{
    if (outcome.end == SweepEnd::kUnlisted) {
        AlertDialog("The levels of the levels file could not be listed.", "No level was changed.", "OK");
        return;
    }
    if (outcome.passedOver.empty()) return;
    std::string detail;
    size_t shown = 0;
    for (const std::string& name : outcome.passedOver) {
        const std::string item = "\"" + name + "\"";
        if (shown && detail.size() + item.size() + 2 > kDetailRoom) break;
        detail += (shown ? ", " : "") + item;
        shown++;
    }
    if (shown < outcome.passedOver.size())
        detail += " and " + std::to_string(outcome.passedOver.size() - shown) + " more";
    AlertDialog(outcome.passedOver.size() == 1 ? "This level could not be read and was left unchanged:"
                                               : "These levels could not be read and were left unchanged:",
                detail.c_str(), "OK");
}

void ReportPieceSetWriteFailure(const unsigned char* setName)
{
    ErrorDialog(PStr("Failed to save the piece set:"), setName, 0, 0);
}

SInt16 CheckPieceSetWrite(SInt16 result, const unsigned char* setName)
{
    // A file that could not be opened has had its alert already.
    if (result != 0 && result != kLevelsNoFolderErr) ReportPieceSetWriteFailure(setName);
    return result;
}
