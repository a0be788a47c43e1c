#include "LevelsSweep.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <map>
#include <set>

#include "FaultSeams.h"
#include "FileOptions.h"
#include "Globals.h"
#include "LevelsTransaction.h"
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

// What the sweeps of the standing SweptLevels listed, and each level's file
// as they last read or wrote it, by path.
struct SweepRecord
{
    bool listed = false;
    std::set<std::string> names;
    std::map<std::string, FileSeen> seen;
};
SweepRecord* sweptRECORD = nullptr;

// A sentence: why a level could not be read, from the system's errno, or
// (error 0) from what its load gave.
std::string UnreadReason(int error, SInt16 load)
{
    if (error != 0) return ReadErrorSentence(error);
    switch (load) {
    case kLevelsCutShortErr:
        return "It ends before its last value: it may still be being written.";
    case kLevelsNoFolderErr:
    case kLevelsNotFoundErr:
    case kLevelsRefusedErr:
        return "One of its piece sets could not be loaded.";
    default:
        return EmptyString(filePREFS.cryptKey) ? "It is damaged."
                                               : "It is damaged, or saved under another password.";
    }
}

void EndChanged(SweepOutcome* outcome, const std::string& stem, const char* reason)
{
    outcome->end = SweepEnd::kChanged;
    outcome->failedLevel = stem;
    outcome->error = 0;
    outcome->reason = reason;
}

// The level file names of the levels file now; false when it cannot be listed.
bool ListLevels(Array<std::string>* files, SInt64* count)
{
    *count = levelsFILE.empty() ? SInt64(-1) : CountFilesInDirectory(levelsFILE, "plist", files, 1);
    return *count >= 0;
}

// Whether the listing is the one recorded (its first, when nothing was):
// otherwise the outcome names the first level that came or went.
bool SameListing(SweepRecord& record, const Array<std::string>& files, SweepOutcome* outcome)
{
    std::set<std::string> names;
    for (UInt32 i = 0; i < files.Size(); i++)
        names.insert(files[i]);
    if (!record.listed) {
        record.listed = true;
        record.names = names;
        return true;
    }
    for (const std::string& name : names)
        if (!record.names.count(name)) {
            EndChanged(outcome, LevelStem(name), "It was added to the levels file.");
            return false;
        }
    for (const std::string& name : record.names)
        if (!names.count(name)) {
            EndChanged(outcome, LevelStem(name), "It was removed from the levels file.");
            return false;
        }
    return true;
}

} // namespace

std::string ReadErrorSentence(int error)
{
    switch (error) {
    case EACCES:
    case EPERM:
        return "You do not have permission to read it.";
    case ENOENT:
        return "It is no longer there.";
    case EIO:
        return "The disk could not be read.";
    default: {
        std::string text = FileErrorText(error);
        if (!text.empty()) text[0] = char(std::toupper(static_cast<unsigned char>(text[0])));
        return text + ".";
    }
    }
}

SweptLevels::SweptLevels()
{
    if (sweptRECORD) return;
    sweptRECORD = new SweepRecord;
    outermost = true;
}

SweptLevels::~SweptLevels()
{
    if (!outermost) return;
    delete sweptRECORD;
    sweptRECORD = nullptr;
}

bool SweptLevels::Unchanged(SweepOutcome* outcome) const
{
    if (!sweptRECORD || !sweptRECORD->listed) return true;
    Array<std::string> files;
    SInt64 count = 0;
    if (!ListLevels(&files, &count)) {
        outcome->end = SweepEnd::kUnlisted;
        return false;
    }
    if (!SameListing(*sweptRECORD, files, outcome)) return false;
    for (const auto& [path, seen] : sweptRECORD->seen)
        if (!StillAsSeen(path, seen)) {
            EndChanged(outcome, LastPathItem(path.c_str(), 0),
                       EntryKind(path) == '-' ? "It was removed from the levels file." : "It was rewritten.");
            return false;
        }
    return true;
}

SweepOutcome SweepLevelsFile(const SweepOptions& options,
                             const std::function<SweepStep(Level& level, const std::string& name)>& step)
{
    SweepOutcome outcome;
    // What the pass reads and saves is its own: an open window's memory of
    // its file stays as its own read and save left it, so that its next save
    // still sees another program's change made meanwhile.
    SeparateFileStates ownStates;
    // Without a command's record, the pass keeps its own.
    SweepRecord ownRecord;
    SweepRecord& record = sweptRECORD && !options.passOverUnread ? *sweptRECORD : ownRecord;
    Array<std::string> files;
    SInt64 count = 0;
    if (!ListLevels(&files, &count)) {
        outcome.end = SweepEnd::kUnlisted;
        return outcome;
    }
    outcome.levels = count > INT32_MAX ? INT32_MAX : SInt32(count);
    // A level that came or went since an earlier sweep of the command listed them.
    if (!SameListing(record, files, &outcome)) return outcome;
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
        std::string path;
        if (!JoinPathName(levelsFILE, files[i].c_str(), &path)) path = levelsFILE + "/" + files[i];
        errno = 0;
        int error = ReadFaultAt(path, true);
        FILE* file = error ? nullptr : OpenFileInDirectory(files[i].c_str(), levelsFILE, "rb");
        const bool opened = file != nullptr;
        if (!opened && !error) error = errno ? errno : EIO;
        // What was there as the read began, and whether it stayed so while it was read.
        FileSeen atOpen;
        bool steady = opened && SeeOpenFile(fileno(file), &atOpen);
        if (opened) error = ReadFaultAt(path, false);
        SInt16 read = kLevelsUnreadableErr;
        if (opened && !error) {
            // Named first, so that a question about one of its sets names it.
            level.SetFileName(files[i].c_str());
            errno = 0;
            read = level.Load(file, true, true);
            if (read != 0 && std::ferror(file)) error = errno ? errno : EIO;
            FileSeen afterRead;
            steady = steady && SeeOpenFile(fileno(file), &afterRead) && SameFileSeen(atOpen, afterRead);
        }
        if (opened) CloseFile(&file);
        if (options.passOverUnread) {
            if (read != 0 || error != 0) {
                outcome.passedOver.push_back(stem);
                level.Dispose();
                SystemIdle();
                continue;
            }
        } else {
            // A level the command cannot read, or that another program
            // wrote while it was read, ends the command: it must not stand
            // with a level it could not follow.
            const auto earlier = record.seen.find(path);
            if (!opened || error != 0 || (steady && read != 0)) {
                outcome.end = SweepEnd::kUnreadable;
                outcome.failedLevel = stem;
                outcome.error = error;
                // A link, a pipe or a device in a level's place is no level
                // file of the levels file's own, whatever the open said.
                outcome.reason = !opened && EntryKind(path) == '?'
                                     ? "It is not a file of its own: a link, a pipe or a device has its name."
                                     : UnreadReason(error, read);
            } else if (!steady) {
                EndChanged(&outcome, stem, "It was being written while it was read.");
            } else if (earlier != record.seen.end() && !SameFileSeen(earlier->second, atOpen)) {
                // An earlier sweep of the command read or wrote it otherwise.
                EndChanged(&outcome, stem, "It was rewritten.");
            } else {
                record.seen[path] = atOpen;
            }
            if (outcome.end != SweepEnd::kDone) {
                level.Dispose();
                break;
            }
        }
        if (faultSEAMS.levelReadHOOK) faultSEAMS.levelReadHOOK(path);

        const SweepStep what = step(level, stem);
        if (what == SweepStep::kStop) {
            level.Dispose();
            outcome.end = SweepEnd::kStopped;
            break;
        }
        if (what == SweepStep::kSave) {
            // A level another program changed or removed since it was read
            // is not written over, nor made again.
            if (!options.passOverUnread && !StillAsSeen(path, atOpen)) {
                level.Dispose();
                EndChanged(&outcome, stem,
                           EntryKind(path) == '-' ? "It was removed from the levels file."
                                                  : "It was rewritten.");
                break;
            }
            // A level is saved under its name, which holds 31 characters: a
            // file named longer cannot be written again under its own name.
            if (stem.size() > 31) {
                level.Dispose();
                outcome.end = SweepEnd::kNameTooLong;
                outcome.failedLevel = stem;
                outcome.reason = "Its file name is longer than the 31 characters a level's name can have.  "
                                 "Give the file a shorter name, then try again.";
                break;
            }
            level.SetFileName(files[i].c_str());
            // Level::Save reports its own failure; the pass stops there so no
            // later write assumes this level follows the change.
            if (level.Save(levelsFILE) != 0) {
                level.Dispose();
                outcome.end = SweepEnd::kSaveFailed;
                outcome.failedLevel = stem;
                break;
            }
            // What the save wrote is what the command's last look expects.
            FileSeen written;
            if (LastSeenOf(path, &written))
                record.seen[path] = written;
            else
                record.seen.erase(path);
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
    if (outcome.end == SweepEnd::kUnreadable || outcome.end == SweepEnd::kChanged ||
        outcome.end == SweepEnd::kNameTooLong) {
        Str255 name;
        CopyCString255(outcome.failedLevel.c_str(), name);
        ParamText_(name, nullptr, nullptr, nullptr);
        AlertDialog(outcome.end == SweepEnd::kUnreadable
                        ? "The level \"^0\" could not be read, so the command was stopped."
                    : outcome.end == SweepEnd::kChanged
                        ? "The level \"^0\" was changed by another program while the command ran, so the "
                          "command was stopped."
                        : "The level \"^0\" could not be changed, so the command was stopped.",
                    outcome.reason.c_str(), "OK");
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

std::string NamedLevels(const std::vector<std::string>& levels)
{
    // At most three named, to keep the question short.
    std::string which = levels.size() == 1 ? "the level " : "the levels ";
    const size_t named = levels.size() > 3 ? 2 : levels.size();
    for (size_t i = 0; i < named; ++i) {
        if (i > 0) which += i + 1 == named && named == levels.size() ? " and " : ", ";
        which += "\"" + levels[i] + "\"";
    }
    if (named < levels.size()) which += " and " + std::to_string(levels.size() - named) + " others";
    return which;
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
