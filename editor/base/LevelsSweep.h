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
    kStopped     // the command's step ended it
};

struct SweepOutcome
{
    SweepEnd end = SweepEnd::kDone;
    std::string failedLevel;             // the level whose save failed
    std::vector<std::string> passedOver; // levels whose file could not be read
    SInt32 levels = 0;                   // level files listed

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
};

// Calls step for every level file of levelsFILE that reads, in list order,
// with one scratch level (no sky map loaded, the levels file's key set before
// every read). The progress window must be open. The first failed save ends
// the sweep. What the sweep reads and saves leaves what the rest of the
// program remembers of those files untouched (SeparateFileStates).
SweepOutcome SweepLevelsFile(const SweepOptions& options,
                             const std::function<SweepStep(Level& level, const std::string& name)>& step);
// The sweep's own alerts for an outcome: the levels file could not be
// listed, and the levels passed over because they could not be read.
void ReportSweepOutcome(const SweepOutcome& outcome);

// A write of a piece set that failed and that the engine did not report
// itself: the non-fatal error "Failed to save the piece set:" naming the set
// (a Str31).
void ReportPieceSetWriteFailure(const unsigned char* setName);
// The result of a write of a set's property list, picture or alpha image,
// with the failure the engine left unreported shown: the result unchanged.
SInt16 CheckPieceSetWrite(SInt16 result, const unsigned char* setName);
