// A recovery copy's file: a few lines that name the level and its levels
// file, the level's file whole (sealed: enciphered under the levels file's
// password with the copy's own salt), and a check of it all. The copy's
// steps after it are in its journal (RecoveryJournal.h).
#pragma once

#include <ctime>
#include <string>

#include "NQ_Paths.h"
#include "NQ_Types.h"
#include "RecoveryJournal.h"

class LevelFileImage;

// What a copy holds.
struct RecoveryCopy
{
    std::string levelsFile; // the path of the levels file the level is in
    std::string level;      // the level's name, Mac Roman
    time_t when = 0;        // when the copy was taken
    // What the level's file on disk was when the editor last read or saved
    // it: a file that is not that any more was saved since the copy.
    bool seenKnown = false;
    FileSeen seen;
    bool sealed = false; // the level is enciphered under its levels file's password
    // The copy's own salt: sealed, its data and the records after it are
    // enciphered under the password with it, each thing at its own place, so
    // that none shares a stream with another or with the level's file. Empty
    // in a copy an older editor wrote, whose data and records all took the
    // password's own stream, as the level's file does.
    std::string salt;
    std::string data;  // the level file's bytes (sealed: enciphered as above)
    std::string steps; // the complete records appended since (RecoveryJournal.h)
};

// The bytes of a copy's file, and back: false for bytes that are not one
// whole copy (damaged, cut short, another kind of file).
std::string RecoveryCopyBytes(const RecoveryCopy& copy);
bool ReadRecoveryCopy(const std::string& bytes, RecoveryCopy* copy);

// A whole copy's file made as it is written: the lines of `copy` (all but
// its data), then the level's file from `image` a piece at a time (under a
// levels file's password, enciphered with the copy's salt, not as the
// level's file is), then its check, all through `put`. 0, or the reason it
// failed; the check the copy ends with and its length in *check and *bytes.
int WriteWholeRecoveryCopy(const RecoveryCopy& copy, const LevelFileImage& image, const CopyPut& put,
                           UInt64* check, size_t* bytes);
// A whole copy's salt: never the same twice.
std::string NewRecoveryCopySalt();
// What the copy says of the level's file on disk, as its line holds it
// (empty when not known).
std::string RecoveryCopySeenText(const RecoveryCopy& copy);
// The level's file in its levels file; empty when the name cannot be one.
std::string RecoveryLevelFilePath(const std::string& levelsFile, const std::string& level);

// A copy's level data as the level's file would hold it under `key`: a
// copy's own salt taken off.
std::string RecoveryCopyDataUnder(const RecoveryCopy& copy, const unsigned char* key);
// Level data read under `key`, enciphered as the level's file is now (under
// `fileKey`): the level and its sets then load as the file's own.
std::string RecoveryDataUnderFileKey(std::string bytes, const unsigned char* key,
                                     const unsigned char* fileKey);
// Whether level data reads under `key` (empty: none); nothing changes.
bool RecoveryDataReadsWithKey(const std::string& bytes, const unsigned char* key);
