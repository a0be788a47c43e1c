#include "LevelText.h"

#include "NQ_DataUtils.h"
#include "NQ_LevelConflicts.h"
#include "NQ_Levels.h"
#include "NQ_MacRoman.h"
#include "NQ_PLISTs.h"
#include "NQ_Paths.h"
#include "NQ_StringUtils.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>
#include <zlib.h>

extern char** environ;

namespace fs = std::filesystem;

const char kLevelPasswordVariable[] = "TARN_LEVEL_PASSWORD";
const char kLevelPasswordKey[] = "tarn.levelPassword";
const char kLevelPasswordSection[] = "tarn";

namespace {

std::string Shown(const unsigned char* pascal)
{
    return MacRomanToUTF8(pascal + 1, pascal[0]);
}

void AppendNumber(std::string* out, long n)
{
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
    out->append(digits, size_t(end - digits));
}

std::string Quoted(const unsigned char* pascal)
{
    return "\"" + Shown(pascal) + "\"";
}

// A parameter's value and every value under it, a line each, their keys
// joined by " / " from the cell's dictionary down.
void AppendParams(PlistTag* tag, const std::string& prefix, const std::string& path, std::string* out)
{
    const std::string key = Shown(tag->name);
    const std::string here = path.empty() ? key : path + " / " + key;
    if (tag->NumChildren() > 0) {
        for (unsigned short i = 0; i < tag->NumChildren(); i++)
            AppendParams(tag->GetChild(i), prefix, here, out);
        return;
    }
    *out += prefix + here + " = ";
    if (tag->data)
        out->append(reinterpret_cast<const char*>(tag->data), size_t(std::max(0L, tag->dataSize)));
    else
        *out += Shown(tag->value);
    *out += " (" + Shown(tag->type) + ")\n";
}

// The parameters' cell dictionaries in the order of their cells; a key that
// names no cell of the level follows them, as the file has it.
std::vector<std::pair<long, PlistTag*>> ParamsByCell(Level& level)
{
    std::vector<std::pair<long, PlistTag*>> cells;
    if (!level.pieceParams) return cells;
    const long count = long(level.numPieces);
    for (unsigned short i = 0; i < level.pieceParams->NumChildren(); i++) {
        PlistTag* cell = level.pieceParams->GetChild(i);
        const std::string key = cell->GetName();
        long index = -1;
        const auto parsed = std::from_chars(key.data(), key.data() + key.size(), index);
        if (parsed.ec != std::errc() || parsed.ptr != key.data() + key.size() || index < 0 || index >= count)
            index = count + i;
        cells.emplace_back(index, cell);
    }
    std::stable_sort(cells.begin(), cells.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    return cells;
}

} // namespace

// Whether a file that reads under no key looks enciphered rather than
// damaged: the cipher's bytes are as good as random, every byte value about
// as frequent as the next, where text, a file cut to zeros or a stray
// block of other bytes is not.
bool LooksEnciphered(const std::string& bytes)
{
    const size_t n = std::min<size_t>(bytes.size(), 1 << 16);
    if (n < 64) return false;
    long counts[256] = {};
    for (size_t i = 0; i < n; i++)
        counts[static_cast<unsigned char>(bytes[i])]++;
    double entropy = 0;
    for (long count : counts)
        if (count) {
            const double p = double(count) / double(n);
            entropy -= p * std::log2(p);
        }
    return entropy >= std::min(7.2, 0.8 * std::log2(double(n)));
}

std::string FileBytes(const std::string& path)
{
    std::string bytes;
    FILE* file = OpenFile(path.c_str(), "rb");
    if (!file) return bytes;
    char block[65536];
    for (size_t n; (n = std::fread(block, 1, sizeof block, file)) > 0;)
        bytes.append(block, n);
    CloseFile(&file);
    return bytes;
}

std::string CellParamsText(PlistTag* cell, const std::string& prefix)
{
    if (cell->NumChildren() == 0) return prefix + "(none)\n";
    std::string out;
    for (unsigned short i = 0; i < cell->NumChildren(); i++)
        AppendParams(cell->GetChild(i), prefix, "", &out);
    return out;
}

std::string CellName(long index, long sizeX)
{
    if (sizeX <= 0) sizeX = 1;
    std::string out;
    AppendNumber(&out, index % sizeX);
    out += ',';
    AppendNumber(&out, index / sizeX);
    return out;
}

SInt16 LoadLevelUnder(FILE* file, const unsigned char* key, Level* level)
{
    // A folder that is not the built-in levels file's: the key is the one
    // given, never the built-in one Load would otherwise take.
    level->customFolder = ".";
    level->loadGraphics = 0;
    level->loadSkyMap = 0;
    level->pmapsOnDemand = 1;
    std::rewind(file);
    level->SetCryptKey(key);
    return level->Load(file, false, true);
}

int ReadLevelText(const std::string& path, const std::vector<std::string>& passwords, Level* level,
                  LevelCipher* cipher, std::string* password, std::string* error)
{
    FILE* file = OpenFile(path.c_str(), "rb");
    if (!file) {
        *error = "It cannot be opened: " + FileErrorText(errno) + ".";
        return kLevelTextUnreadable;
    }
    Str31 key;
    static const unsigned char kNoKey[1] = {0};
    std::vector<std::pair<const unsigned char*, LevelCipher>> tries = {
        {kNoKey, LevelCipher::kPlain},
        {builtInCryptKEY, LevelCipher::kBuiltIn},
    };
    for (size_t i = 0; i < passwords.size(); i++)
        tries.push_back({nullptr, LevelCipher::kPassword});
    SInt16 result = kLevelsUnreadableErr;
    size_t passwordTried = 0;
    password->clear();
    for (const auto& [tried, kind] : tries) {
        if (!tried) {
            const std::string& given = passwords[passwordTried++];
            if (given.empty() || given.size() > 31) continue;
            CopyCString(given.c_str(), key);
            *password = given;
        } else {
            if (kind == LevelCipher::kBuiltIn && EmptyString(builtInCryptKEY)) continue;
            CopyString(tried, key);
        }
        result = LoadLevelUnder(file, key, level);
        *cipher = kind;
        // Only a text that does not parse tells of another key.
        if (result != kLevelsUnreadableErr) break;
        password->clear();
    }
    SecureZero(key, sizeof key);
    CloseFile(&file);
    if (result == kLevelsUnreadableErr) {
        std::string bytes = FileBytes(path);
        const bool enciphered = LooksEnciphered(bytes);
        SecureZero(bytes.data(), bytes.size());
        if (enciphered) {
            *error = "It is protected by its levels file's password, which was not given.";
            return kLevelTextProtected;
        }
        *error = LevelsFileFault(kLevelsUnreadableErr);
        return kLevelTextUnreadable;
    }
    if (result == 0 && level->numLayers <= 0) result = kLevelsDamagedErr;
    if (result != 0) {
        const std::string fault = LevelsFileFault(result);
        *error = fault.empty() ? "It cannot be read (error " + std::to_string(result) + ")." : fault;
        level->Dispose();
        return kLevelTextUnreadable;
    }
    return kLevelTextRead;
}

int ReadLevelText(const std::string& path, const std::string& password, Level* level, LevelCipher* cipher,
                  std::string* error)
{
    std::string used;
    return ReadLevelText(path, std::vector<std::string>{password}, level, cipher, &used, error);
}

std::string FileDigestText(const std::string& path)
{
    const std::string bytes = FileBytes(path);
    char crc[16];
    std::snprintf(
        crc, sizeof crc, "%08lx",
        crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(bytes.data()), uInt(bytes.size())));
    return std::to_string(bytes.size()) + " bytes, CRC-32 " + crc;
}

std::string ProtectedLevelText(const std::string& path)
{
    return std::string("level protected by its levels file's password: no cell is shown without it (set ") +
           kLevelPasswordVariable + " or git config " + kLevelPasswordKey +
           ")\nenciphered: " + FileDigestText(path) + "\n";
}

std::string DamagedLevelText(const std::string& path, const std::string& why)
{
    std::error_code error;
    const auto size = fs::file_size(path, error);
    return "level damaged (" + std::to_string(error ? 0 : size) + " bytes): " + why +
           "\ndamaged: " + FileDigestText(path) + "\n";
}

std::string LevelText(Level& level)
{
    // The columns of a room, the width of a line of short runs.
    constexpr long kRoomColumns = 20;
    std::string out;
    const long w = level.sizeX, h = level.sizeY;
    out += "size " + std::to_string(w) + " x " + std::to_string(h) + ", " + std::to_string(level.numLayers) +
           " layers, pieces of " + std::to_string(level.pieceWidth) + " x " +
           std::to_string(level.pieceHeight) + " pixels\n";
    out += std::string("compressed ") + (level.compressed ? "yes" : "no") + "\n";
    for (SInt16 i = 0; i < level.numPieceSets; i++)
        out += "piece set " + std::to_string(i + 1) + ": " + Quoted(level.psetName[UInt32(i)]) + "\n";
    out += "sky map: " + Quoted(level.skyMap.name) + "\n";
    for (UInt32 i = 0; i < level.sideExit.Size(); i++)
        out += "side exit " + std::to_string(i) + ": " + Quoted(level.sideExit[i]) + "\n";
    for (UInt32 i = 0; i < level.doorExit.Size(); i++)
        out += "door exit " + std::to_string(i) + ": " + Quoted(level.doorExit[i]) + "\n";

    // A row's pieces: a run of one piece as long as a room is wide, or
    // longer, a line of its own; the cells between such runs and two empty
    // cells or more a line for each room's width of the row, their runs in
    // order ("30*10 286 30*9"). A line never reaches past its row.
    std::vector<std::pair<UInt16, long>> runs; // of the line being gathered
    // About as many characters as a varied level's cells take: no copy as it grows.
    out.reserve(out.size() +
                size_t(std::max(0L, w * h)) * size_t(std::max<SInt16>(level.numLayers, 0)) * 4 / 3);
    for (SInt16 l = 0; l < level.numLayers; l++) {
        const UInt16* cells = level.piece[UInt32(l)].data;
        const std::string layer = LevelLayerName(l) + " at ";
        for (long y = 0; y < h; y++) {
            const UInt16* row = cells + y * w;
            long start = 0;
            auto flush = [&]() {
                // The empty cells at either end are no part of it.
                while (!runs.empty() && runs.front().first == 0) {
                    start += runs.front().second;
                    runs.erase(runs.begin());
                }
                while (!runs.empty() && runs.back().first == 0)
                    runs.pop_back();
                if (runs.empty()) return;
                long end = start;
                for (const auto& run : runs)
                    end += run.second;
                out += layer;
                AppendNumber(&out, start);
                out += ',';
                AppendNumber(&out, y);
                if (end - start > 1) {
                    out += " to ";
                    AppendNumber(&out, end - 1);
                    out += ',';
                    AppendNumber(&out, y);
                }
                out += ':';
                for (const auto& [piece, count] : runs) {
                    out += ' ';
                    AppendNumber(&out, piece);
                    if (count > 1 && runs.size() > 1) {
                        out += '*';
                        AppendNumber(&out, count);
                    }
                }
                out += '\n';
                runs.clear();
            };
            for (long x = 0; x < w;) {
                const UInt16 n = row[x];
                long end = x + 1;
                while (end < w && row[end] == n)
                    end++;
                if (n == 0 && end - x > 1) {
                    // Two empty cells or more part the pieces on either side.
                    flush();
                    x = end;
                    start = x;
                    continue;
                }
                if (end - x >= kRoomColumns) {
                    flush();
                    start = x;
                    runs.emplace_back(n, end - x);
                    flush();
                    start = x = end;
                    continue;
                }
                // Short: gathered, the line ending where a room's width does.
                if (runs.empty()) start = x;
                const long stop = std::min(end, (x / kRoomColumns + 1) * kRoomColumns);
                runs.emplace_back(n, stop - x);
                x = stop;
                if (x % kRoomColumns == 0) flush();
            }
            flush();
        }
    }
    for (const auto& [index, cell] : ParamsByCell(level)) {
        const std::string where = index < long(level.numPieces) ? CellName(index, w) : Quoted(cell->name);
        out += CellParamsText(cell, "params at " + where + ": ");
    }
    return out;
}

int RunGit(const std::vector<std::string>& args, std::string* out)
{
    out->clear();
    int pipeEnds[2];
    if (pipe2(pipeEnds, O_CLOEXEC) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> words = args;
    words.insert(words.begin(), "git");
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t child = -1;
    const int spawned = posix_spawnp(&child, "git", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeEnds[1]);
    int result = -1;
    if (spawned == 0) {
        char block[4096];
        ssize_t n;
        while ((n = read(pipeEnds[0], block, sizeof block)) > 0 || (n < 0 && errno == EINTR))
            if (n > 0) out->append(block, size_t(n));
        SecureZero(block, sizeof block);
        int status = 0;
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        result = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    close(pipeEnds[0]);
    return result;
}

std::vector<std::string> LevelPasswords(const std::string& levelsFile)
{
    std::vector<std::string> out;
    auto add = [&](std::string password) {
        while (!password.empty() && (password.back() == '\n' || password.back() == '\r'))
            password.pop_back();
        if (!password.empty() && std::find(out.begin(), out.end(), password) == out.end())
            out.push_back(password);
        SecureZero(password.data(), password.size());
    };
    // An empty variable is no password: it never hides the configured ones.
    if (const char* password = std::getenv(kLevelPasswordVariable)) add(password);
    std::string entry;
    if (!levelsFile.empty() &&
        RunGit({"config", "--get", std::string(kLevelPasswordSection) + "." + levelsFile + ".password"},
               &entry) == 0)
        add(entry);
    // Every levels file's: git hands the text form a copy that stands in no folder.
    std::string all;
    if (RunGit({"config", "--get-regexp", "^tarn\\..*\\.password$"}, &all) == 0) {
        for (size_t start = 0; start < all.size();) {
            size_t end = all.find('\n', start);
            if (end == std::string::npos) end = all.size();
            const std::string line = all.substr(start, end - start);
            // "tarn.<levels file>.password <password>": the name may hold spaces, the key ends in ".password
            // ".
            const size_t at = line.find(".password ");
            if (at != std::string::npos) add(line.substr(at + 10));
            start = end + 1;
        }
        SecureZero(all.data(), all.size());
    }
    if (RunGit({"config", "--get", kLevelPasswordKey}, &entry) == 0) add(entry);
    SecureZero(entry.data(), entry.size());
    return out;
}
