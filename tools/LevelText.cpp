#include "LevelText.h"

#include "NQ_DataUtils.h"
#include "NQ_LevelConflicts.h"
#include "NQ_Levels.h"
#include "NQ_MacRoman.h"
#include "NQ_PLISTs.h"
#include "NQ_Paths.h"
#include "NQ_StringUtils.h"

#include <algorithm>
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

extern char** environ;

const char kLevelPasswordVariable[] = "TARN_LEVEL_PASSWORD";
const char kLevelPasswordKey[] = "tarn.levelPassword";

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

// Whether a file that reads under no key looks enciphered rather than
// damaged: the cipher's bytes are not text, where a property list's are (a
// run of 64 text characters from the cipher is as good as impossible).
bool LooksEnciphered(FILE* file)
{
    unsigned char head[64];
    std::rewind(file);
    const size_t n = std::fread(head, 1, sizeof head, file);
    for (size_t i = 0; i < n; i++)
        if ((head[i] < 0x20 || head[i] > 0x7E) && head[i] != '\t' && head[i] != '\r' && head[i] != '\n')
            return true;
    return false;
}

} // namespace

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

int ReadLevelText(const std::string& path, const std::string& password, Level* level, LevelCipher* cipher,
                  std::string* error)
{
    FILE* file = OpenFile(path.c_str(), "rb");
    if (!file) {
        *error = "It cannot be opened: " + FileErrorText(errno) + ".";
        return kLevelTextUnreadable;
    }
    Str31 key;
    static const unsigned char kNoKey[1] = {0};
    const std::pair<const unsigned char*, LevelCipher> tries[] = {
        {kNoKey, LevelCipher::kPlain},
        {builtInCryptKEY, LevelCipher::kBuiltIn},
        {nullptr, LevelCipher::kPassword},
    };
    SInt16 result = kLevelsUnreadableErr;
    for (const auto& [tried, kind] : tries) {
        if (!tried) {
            if (password.empty() || password.size() > 31) break;
            CopyCString(password.c_str(), key);
        } else {
            if (kind == LevelCipher::kBuiltIn && EmptyString(builtInCryptKEY)) continue;
            CopyString(tried, key);
        }
        result = LoadLevelUnder(file, key, level);
        *cipher = kind;
        // Only a text that does not parse tells of another key.
        if (result != kLevelsUnreadableErr) break;
    }
    SecureZero(key, sizeof key);
    const bool enciphered = LooksEnciphered(file);
    CloseFile(&file);
    if (result == kLevelsUnreadableErr) {
        if (password.empty() && enciphered) {
            *error = "It is protected by its levels file's password.";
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

std::string ProtectedLevelText()
{
    return std::string("level protected by its levels file's password: no cell is shown without it (set ") +
           kLevelPasswordVariable + " or git config " + kLevelPasswordKey + ")\n";
}

std::string LevelText(Level& level)
{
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

    // Runs of one piece along a row, a line each, each naming its cells.
    for (SInt16 l = 0; l < level.numLayers; l++) {
        const UInt16* cells = level.piece[UInt32(l)].data;
        const std::string layer = LevelLayerName(l) + " at ";
        for (long y = 0; y < h; y++) {
            const UInt16* row = cells + y * w;
            for (long x = 0; x < w;) {
                const UInt16 n = row[x];
                long end = x + 1;
                while (end < w && row[end] == n)
                    end++;
                if (n != 0) {
                    out += layer;
                    AppendNumber(&out, x);
                    out += ',';
                    AppendNumber(&out, y);
                    if (end - x > 1) {
                        out += " to ";
                        AppendNumber(&out, end - 1);
                        out += ',';
                        AppendNumber(&out, y);
                    }
                    out += ": ";
                    AppendNumber(&out, n);
                    out += '\n';
                }
                x = end;
            }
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

std::string LevelPassword()
{
    if (const char* password = std::getenv(kLevelPasswordVariable)) return password;
    // git config --get prints the entry and a line break, or nothing (status 1).
    std::string out;
    if (RunGit({"config", "--get", kLevelPasswordKey}, &out) != 0) out.clear();
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}
