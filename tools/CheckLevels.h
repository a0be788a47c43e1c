// The levels checker: loads every level, piece set, sky map and options file
// of a levels file through the engine and describes each in one line, or the
// error the engine gave. Reading never changes the files.
#pragma once

#include <string>
#include <vector>

struct CheckedFile
{
    std::string name; // the file's name, as in its folder ("Piece Sets/Water.plist")
    std::string text; // what was found, or the error
    bool failed;
};

// Checks the levels file `folder`: the built-in one (named "TNH Levels.tnhlevels",
// read with the built-in key) or a custom one, read with `password` (empty for
// a file without one). Every level's piece sets are looked for as loading the
// level looks for them: in the built-in levels file first (for a custom file,
// `builtInLevels`, or when that is empty the game's own levels file found
// beside it, beside the folder that holds it, or in the Contents/Resources of
// the game's application folder in either place), then in the levels file itself. A level fails when a
// set cannot be used, a piece lies outside every set's range or an exit leads
// to no level of the file; the options fail when their start level is not a
// level of the file. The keys must have
// been loaded. The places file of the world, when there is one, must read.
// With `world`, the world of the levels file is checked too: lines named
// "world", the levels laid out and each fault of its exits (a one-way side
// exit, levels laid out on one spot, a level no chain of exits reaches from
// the start level, a place of no level), which fails but for a one-way exit
// marked as meant. Gives the number of lines that failed.
int CheckLevelsFile(const std::string& folder, const std::string& password, const std::string& optionsKey,
                    std::vector<CheckedFile>* files, const std::string& builtInLevels = "",
                    bool world = false);

// The start level the options file of the custom levels file `folder` names
// (Mac Roman), read under `optionsKey`; empty when it names none or does not
// read (its line from CheckLevelsFile says why).
std::string StartLevelOf(const std::string& folder, const std::string& password,
                         const std::string& optionsKey);

// What the checker finds wrong with a level that read, taken as a level of
// the levels file `folder` (its password, empty for none): its piece sets,
// looked for as CheckLevelsFile looks for them, and its exits; each error
// after "; ", or nothing. The level's folders and key are set to the file's.
// A file of `coming` (Mac Roman names without ".plist", from the folder:
// "Piece Sets/Moss", "Cellar") that is not in the folder is no fault: it is
// on its way (a merge's other side brings it). The pieces of a level with
// such a set are then not checked against the sets' ranges.
std::string LevelFaultsInFile(class Level& level, const std::string& folder, const std::string& password,
                              const std::vector<std::string>& coming = {});

// The game's own levels file for a custom one at `customFile`: beside it,
// beside the folder that holds it, or inside the game's application folder
// standing in either place; empty when there is none.
std::string BuiltInLevelsBeside(const std::string& customFile);

// Sets a level's folders and key as a level of the levels file `folder` (its
// password, empty for none), its built-in piece sets and sky maps found as
// CheckLevelsFile finds them: for loading the level with its sets.
void SetLevelsFileFolders(class Level& level, const std::string& folder, const std::string& password);

// A level as the checker describes one that reads: "level 20 x 14, 9
// layers, sets [Basic Stamps, ...], pieces CRC-32 1a2b3c4d".
std::string LevelDescription(const class Level& level);

// The CRC-32 (as zip and PNG use it) of a level's pieces as the file stores
// them: every layer in turn, each piece big-endian.
unsigned long PiecesCRC(const class Level& level);
