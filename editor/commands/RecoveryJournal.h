// The steps of a recovery copy: the cells a level changed since its copy was
// written whole, appended a record at a time to a journal beside the copy's
// file ("<copy>.steps"), so that a copy of a large level writes what changed,
// not the level. A record carries its length, its time and a check chained
// from the whole copy's own check through every record before it: a record a
// kill cut short (and anything after it), or the journal of an earlier whole
// copy, is left out when the copy is read, which then holds the state of its
// last complete record.
#pragma once

#include <sys/types.h>

#include <ctime>
#include <string>
#include <vector>

#include "NQ_Types.h"

class Level;

// The journal beside a copy's file.
std::string StepsPathOf(const std::string& copyPath);

// The check a whole copy's bytes end with, which its journal's first record
// follows; false for bytes that do not end as a copy does.
bool CopyCheckOf(const std::string& copyBytes, UInt64* check);

// The bytes a record takes for `cells` cells.
size_t StepsRecordBytes(size_t cells);

// A record of the cells (packed as LevelHistory's, each once) with the pieces
// the level holds there now, taken at `when`, following the record or whole
// copy checked `previous`; enciphered under `key` (a Pascal string; empty:
// none) as the level's file is. Its check in *check.
std::string StepsRecord(Level* level, const std::vector<UInt32>& cells, time_t when, const unsigned char* key,
                        UInt64 previous, UInt64* check);

// The complete records of a journal's bytes that follow the whole copy checked
// `seed`, as they are stored; *when the last one's time (untouched when none).
std::string StepsFollowing(const std::string& journal, UInt64 seed, time_t* when);

struct StepsCell
{
    UInt32 packed; // the layer above the cell's index
    UInt16 piece;
};

// The cells the records set, in order: false when a record does not decipher
// under `key` (another key, or none where one was used).
bool StepsCells(const std::string& records, const unsigned char* key, std::vector<StepsCell>* cells);
// Sets the cells in the level, each one that lies in it.
void PutStepsCells(Level* level, const std::vector<StepsCell>& cells);

// Writes the bytes as the save path writes a file: a locked temporary beside
// it (named as a save's, so that one a kill left is cleared as a killed
// save's), every write checked, synced, then renamed over it and the folder
// synced. 0, or the reason it failed; the old file stays then.
int WriteCopyFile(const std::string& path, const std::string& bytes);

// Appends the record to the journal at `path`, `*length` bytes long so far (0:
// a new journal, which replaces whatever stands there once it is written and
// synced), and syncs it. 0 with the new length in *length, or the reason it
// failed (ESTALE: the journal is not as long as it was left), the journal cut
// back to what it was.
int AppendSteps(const std::string& path, off_t* length, const std::string& record);

// Removes, in `folder`, the journals of the editor `id` whose copy is gone.
void RemoveOrphanSteps(const std::string& folder, const std::string& id);
