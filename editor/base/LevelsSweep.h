// The pass over every level of the open levels file that the piece-set and
// sky-map commands make: one scratch level read, changed, saved and released
// per level file, under the caller's progress window.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "NQ_Types.h"

class Level;

// How a sweep ended.
enum class SweepEnd : UInt8 {
    kDone,       // every listed level was visited
    kUnlisted,   // the levels file could not be listed: no level was visited
    kSaveFailed, // a level's save failed (its own error was shown); nothing after it was written
    kStopped,    // the command's step ended it
    kUnreadable, // a level could not be opened, read or loaded: nothing after it was visited
    kChanged,    // a level came, went or changed since the command listed or read it
    kNameTooLong // a level to be changed has a file name longer than a level's name can be
};

struct SweepOutcome
{
    SweepEnd end = SweepEnd::kDone;
    // The level whose save failed, that could not be read, that changed, or
    // whose file name is too long.
    std::string failedLevel;
    // kUnreadable: the system's reason (errno), 0 when the file read but is
    // damaged; kChanged: 0.
    int error = 0;
    // kUnreadable, kChanged and kNameTooLong: why, in the designer's words (a sentence).
    std::string reason;
    // Only in a sweep that passes over what it cannot read: the levels
    // whose file could not be read.
    std::vector<std::string> passedOver;
    SInt32 levels = 0; // level files listed

    bool Done() const { return end == SweepEnd::kDone; }
};

// What a command's step makes of one level that read.
enum class SweepStep : UInt8 {
    kKeep, // unchanged: not written
    kSave, // changed: saved under its file's name
    kStop  // end the sweep here (nothing of this level is written)
};

struct SweepOptions
{
    // Progress text for each level, ^0 its name (e.g. "Stripping pieces from
    // level:\r\"^0\""); the bar runs from 0 to the number of level files.
    std::string levelText;
    // Load the levels' piece-set pictures (off for sweeps that only read
    // names and cells).
    bool loadGraphics = true;
    // For a sweep that changes nothing: a level that cannot be read is
    // passed over and named at the end. Any other sweep stops there, as its
    // command must not stand with a level it could not change.
    bool passOverUnread = false;
};

// What the sweeps of one command read and wrote of the levels, from its first
// sweep to its last look before the commit. While one stands every sweep
// records into it (an inner one, as in a command that "X"s pieces as one of
// its steps, joins the outermost), and stops at a listing or a level that is
// no longer what an earlier sweep of the command saw or left.
class SweptLevels
{
  public:
    SweptLevels();
    ~SweptLevels();
    SweptLevels(const SweptLevels&) = delete;
    SweptLevels& operator=(const SweptLevels&) = delete;
    // The last look before the command commits: whether the levels file
    // still lists the levels its sweeps listed, each still as they read or
    // wrote it. Otherwise `outcome` ends kChanged (kUnlisted when the levels
    // cannot be listed), naming the level, and false.
    bool Unchanged(SweepOutcome* outcome) const;

  private:
    bool outermost = false;
};

// Calls step for every level file of levelsFILE, in list order, with one
// scratch level (no sky map loaded, the levels file's key set before every
// read). The progress window must be open. The first failed save ends the
// sweep, as does the first level that cannot be opened, read or loaded, or
// that changes while it is read. What the sweep reads and saves leaves what
// the rest of the program remembers of those files untouched
// (SeparateFileStates).
SweepOutcome SweepLevelsFile(const SweepOptions& options,
                             const std::function<SweepStep(Level& level, const std::string& name)>& step);
// The sweep's own alerts for an outcome: the levels file could not be
// listed, a level could not be read or changed meanwhile (which and why),
// and the levels passed over because they could not be read.
void ReportSweepOutcome(const SweepOutcome& outcome);
// Levels named for a question, at most three by name: "the level \"A\"",
// "the levels \"A\", \"B\" and \"C\"", "the levels \"A\", \"B\" and 5 others".
std::string NamedLevels(const std::vector<std::string>& levels);

// Why a file could not be opened or read, from the system's errno, as a
// sentence for the designer ("You do not have permission to read it.").
std::string ReadErrorSentence(int error);

// A write of a piece set that failed and that the engine did not report
// itself: the non-fatal error "Failed to save the piece set:" naming the set
// (a Str31).
void ReportPieceSetWriteFailure(const unsigned char* setName);
// The result of a write of a set's property list, picture or alpha image,
// with the failure the engine left unreported shown: the result unchanged.
SInt16 CheckPieceSetWrite(SInt16 result, const unsigned char* setName);
