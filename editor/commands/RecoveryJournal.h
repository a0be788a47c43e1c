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
#include <functional>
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
// copy checked `previous`, for a journal `journal` bytes long so far (0: the
// first record, which comes after a first line naming the copy it follows).
// Enciphered under `key` (a Pascal string; empty: none) with the copy's
// `salt` and the record's place in the journal: no two records share a
// stream. Its check in *check; the bytes to append.
std::string StepsRecord(Level* level, const std::vector<UInt32>& cells, time_t when, const unsigned char* key,
                        const std::string& salt, off_t journal, UInt64 previous, UInt64* check);

// What a journal gave of itself.
struct StepsRead
{
    size_t count = 0;     // the complete records that follow their copy
    time_t when = 0;      // the last one's time (0: none)
    size_t readBytes = 0; // the journal's bytes up to the end of the last one
    UInt64 check = 0;     // the last one's check (none: the copy's own)
    bool damaged = false; // bytes after it that are neither a record a kill cut short nor another copy's
};

// The complete records of a journal's bytes that follow the whole copy checked
// `seed`, as they are stored.
std::string StepsFollowing(const std::string& journal, UInt64 seed, StepsRead* read);

struct StepsCell
{
    UInt32 packed; // the layer above the cell's index
    UInt16 piece;
    UInt32 count = 1; // the cells from it on that hold the piece
};

// The cells the records set, in order: false when a record does not decipher
// under `key` and `salt` (another key, or none where one was used).
bool StepsCells(const std::string& records, const unsigned char* key, const std::string& salt,
                std::vector<StepsCell>* cells);
// Sets the cells in the level, each one that lies in it.
void PutStepsCells(Level* level, const std::vector<StepsCell>& cells);

// Writes the bytes as the save path writes a file: a locked temporary beside
// it (named as a save's, so that one a kill left is cleared as a killed
// save's), every write checked, synced, then renamed over it and the folder
// synced. 0, or the reason it failed; the old file stays then.
int WriteCopyFile(const std::string& path, const std::string& bytes);
// The same, the bytes given a piece at a time by `write` through `put`; each
// gives 0, or the reason it failed.
using CopyPut = std::function<int(const char* bytes, size_t size)>;
int WriteCopyFile(const std::string& path, const std::function<int(const CopyPut& put)>& write);

// Appends the record to the journal at `path`, `*length` bytes long so far (0:
// a new journal, which replaces whatever stands there once it is written and
// synced; the record then holds the journal's first line), and syncs it. 0 with the new length in *length, or
// the reason it failed (ESTALE: the journal is not as long as it was left), the journal cut back to what it
// was.
int AppendSteps(const std::string& path, off_t* length, const std::string& record);

// Removes, in `folder`, the journals of the editor `id` whose copy is gone.
void RemoveOrphanSteps(const std::string& folder, const std::string& id);
