// A level file as line-oriented text, for git's diff: its size, piece sets,
// sky map and exits, then each layer's pieces as runs along a row and the
// Stamps cells' parameters, a line each, so that one changed cell changes
// one line or a short run. Read through the engine's reader; no toolkit.
#pragma once

#include "NQ_Types.h"

#include <cstdio>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class Level;
class PlistTag;

// How a level file is kept: plain (a custom levels file without a password),
// under the built-in key (the game's own levels file), or under the
// password of a protected levels file.
enum class LevelCipher { kPlain, kBuiltIn, kPassword };

// The results of ReadLevelText.
enum { kLevelTextRead = 0, kLevelTextProtected = 1, kLevelTextUnreadable = 2 };

// Level::Load of the whole file under `key` (empty: plain), the level's
// pieces, sets' names, sky map's name, exits and parameters only: its result.
SInt16 LoadLevelUnder(FILE* file, const unsigned char* key, Level* level);

// Reads the level file at `path` as the editor reads a level (no piece sets,
// no pictures, no sky map): plain, else under the built-in key (which must
// have been loaded), else under each of `passwords` in turn. The file's own
// bytes tell which: a copy git hands over stands in no levels file whose
// options could say. kLevelTextRead with the level, `cipher` and the
// password that read it (the level's key is the one that read it);
// kLevelTextProtected when it reads under none of the keys and its bytes
// look enciphered; else kLevelTextUnreadable. `error` gets the reason in
// words, never a key.
int ReadLevelText(const std::string& path, const std::vector<std::string>& passwords, Level* level,
                  LevelCipher* cipher, std::string* password, std::string* error);
// The same under one password (empty: none).
int ReadLevelText(const std::string& path, const std::string& password, Level* level, LevelCipher* cipher,
                  std::string* error);

// Whether bytes that read under no key look enciphered (as good as random)
// rather than damaged.
bool LooksEnciphered(const std::string& bytes);

// A file's bytes; empty when it cannot be read.
std::string FileBytes(const std::string& path);

// A line's worth that changes with a file's bytes: "4711 bytes, CRC-32 1a2b3c4d".
std::string FileDigestText(const std::string& path);

// The words for the pieces of levels, as the editor names them everywhere
// (NQ_PieceNames.h): the name the piece's set keeps for it, else "piece 12
// of the set "Garden Bricks"" (the words that name a place name its layer);
// "empty" for no piece. The sets are
// read from a levels file's folder (and the game's own levels file beside
// it), or where the work tree no longer (or not yet) holds one, from the
// newest commit of the repository that does; a piece of a set found nowhere
// is "piece N". Only the sets' names and tables are read, never a picture.
class PieceNames
{
  public:
    PieceNames();
    ~PieceNames();
    PieceNames(const PieceNames&) = delete;
    PieceNames& operator=(const PieceNames&) = delete;
    // Reads the sets `level` names that are not read yet, from the levels
    // file at `folder` (empty: none) under `password` (empty: none, or the
    // built-in key for the game's own levels file), or from the commits
    // that hold `inRepo` (the levels file's folder from the repository's
    // top, empty when unknown). Gives how many of the level's sets were found.
    int AddSetsOf(Level& level, const std::string& folder, const std::string& inRepo,
                  const std::string& password);
    // A piece's words.
    const std::string& Name(UInt16 piece);
    // The part of a piece's words that names its set (" of the set "Garden
    // Bricks""), which a line of runs says once for the runs that follow of
    // the same set; empty for a name the set keeps, "empty" and "piece N".
    std::string_view SetPart(UInt16 piece);

  private:
    bool LoadSet(const unsigned char* name, const std::string& folder, const std::string& inRepo);
    Level* holder_;
    // A piece's words, and the length of the part that names its set.
    struct Words
    {
        std::string name;
        UInt16 setPart = 0;
    };
    const Words& Named(UInt16 piece);
    std::unordered_map<UInt16, Words> names_; // the pieces named so far
    std::vector<std::string> tried_;
};

// The levels file a level that git hands over belongs to, from the path
// given: the folder it lies in when that is a levels file (a file of the
// work tree, a merge's path), else, for git's temporary copy (its name is
// the level's file name), the levels file of the repository's work tree
// that holds a level of that name and the sets the level names, else one
// that holds a level of that name, else one that holds those sets. `folder` gets the levels file's path, and
// `inRepo` its path from the repository's top (empty outside one); false
// when none is found.
bool FindLevelsFolder(const std::string& path, Level& level, std::string* folder, std::string* inRepo);

// The text of a level read by ReadLevelText, its pieces named by `names`
// (null: "piece N" for each). A line holds a run as wide as a room, or the
// other runs of five rooms' width of a row, an empty cell between them a
// dot ("25x." for a longer run); it says a set once for the runs after it of
// that set, which go by their number alone: "10x piece 30 of the set "Basic
// Stuff"; 286 9x30..31 25x.32".
std::string LevelText(Level& level, PieceNames* names = nullptr);
// The same written to `file` a block at a time (null: appended to `text`);
// false when a write failed.
bool WriteLevelText(Level& level, PieceNames* names, FILE* file, std::string* text);

// The text for a level that is protected and no password given reads: it
// shows no cell, and a line that changes with the file's bytes.
std::string ProtectedLevelText(const std::string& path);

// The text for a level that cannot be read: "level damaged (N bytes)", the
// reason, and a line that changes with its bytes.
std::string DamagedLevelText(const std::string& path, const std::string& why);

// A cell's parameters (its dictionary in the level's "Piece Params"), a
// line for each value, `prefix` before each: "Timing / Beginner / Delay =
// 2.50 (real)".
std::string CellParamsText(PlistTag* cell, const std::string& prefix);

// The cell of an index, as the text names it: "12,8".
std::string CellName(long index, long sizeX);

// The passwords a protected level may be under, each once, in this order:
// the environment's kLevelPasswordVariable (when not empty), git's entry
// "tarn.<levels file>.password" for the levels file named (its folder's
// name, "Locked Keep.tnhlevels"), every other such entry, then
// kLevelPasswordKey (git run with an argument vector).
extern const char kLevelPasswordVariable[]; // "TARN_LEVEL_PASSWORD"
extern const char kLevelPasswordKey[];      // "tarn.levelPassword"
extern const char kLevelPasswordSection[];  // "tarn"
std::vector<std::string> LevelPasswords(const std::string& levelsFile = "");

// Runs git with `args` (no shell), its standard output in `out`, its errors
// dropped: git's exit status, or -1 when it did not run.
int RunGit(const std::vector<std::string>& args, std::string* out);
