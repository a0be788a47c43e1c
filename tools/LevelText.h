// A level file as line-oriented text, for git's diff: its size, piece sets,
// sky map and exits, then each layer's pieces as runs along a row and the
// Stamps cells' parameters, a line each, so that one changed cell changes
// one line or a short run. Read through the engine's reader; no toolkit.
#pragma once

#include "NQ_Types.h"

#include <cstdio>
#include <string>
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

// The text of a level read by ReadLevelText.
std::string LevelText(Level& level);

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
