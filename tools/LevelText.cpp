#include "LevelText.h"

#include "CheckLevels.h"

#include "NQ_DataUtils.h"
#include "NQP_Executable.h"
#include "NQ_LevelConflicts.h"
#include "NQ_Levels.h"
#include "NQ_MacRoman.h"
#include "NQ_PLISTs.h"
#include "NQ_Paths.h"
#include "NQ_PieceNames.h"
#include "NQ_StringUtils.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <unistd.h>
#include <utility>
#include <vector>
#include <zlib.h>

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

PieceNames::PieceNames() : holder_(new Level)
{
    // Only the sets read here fill the holder's slots and table.
    holder_->pset.ManualInit(0);
    std::memset(holder_->psetTable.data, 0xFF, holder_->psetTable.Size());
}

PieceNames::~PieceNames()
{
    holder_->numPieceSets = SInt16(holder_->pset.Size());
    holder_->Dispose();
    delete holder_;
}

namespace {

std::string Trimmed(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}

// A path from the repository's top, for git's pathspecs: never a pattern.
std::string Literal(const std::string& inRepo)
{
    return ":(top,literal)" + inRepo;
}

// The bytes of a file of the repository as the newest commit of any branch
// that holds it has them: a set the work tree no longer holds, or does not
// hold yet (the other branch's, during a merge).
bool FromHistory(const std::string& inRepo, std::string* bytes)
{
    std::string commits;
    if (RunGit({"log", "--all", "--format=%H", "-n", "20", "--", Literal(inRepo)}, &commits) != 0)
        return false;
    for (size_t start = 0; start < commits.size();) {
        size_t end = commits.find('\n', start);
        if (end == std::string::npos) end = commits.size();
        const std::string commit = commits.substr(start, end - start);
        if (!commit.empty() && RunGit({"cat-file", "blob", commit + ":" + inRepo}, bytes) == 0) return true;
        start = end + 1;
    }
    return false;
}

} // namespace

bool PieceNames::LoadSet(const unsigned char* name, const std::string& folder, const std::string& inRepo)
{
    Level& holder = *holder_;
    PieceSet* set = new PieceSet;
    CopyString(holder.cryptKey, set->cryptKey);
    SInt16 result = folder.empty() ? SInt16(kLevelsNotFoundErr) : set->Load(name, nullptr, &holder, 1);
    std::string bytes;
    const std::string file = MacRomanToUTF8(name + 1, name[0]) + ".plist";
    if (result != 0 && !inRepo.empty() && FromHistory(inRepo + "/Piece Sets/" + file, &bytes)) {
        // Read as the engine reads a set, from a folder of its own that no one else can reach.
        std::error_code error;
        std::string made = (fs::temp_directory_path(error) / "tarn-set-XXXXXX").string();
        if (error || !mkdtemp(made.data())) made.clear();
        const fs::path temporary = made;
        const std::string saved[2] = {holder.basePieceSetsFolder, holder.customPieceSetsFolder};
        holder.basePieceSetsFolder = (temporary / "\x01none").string();
        holder.customPieceSetsFolder = temporary.string();
        FILE* out = made.empty() ? nullptr : OpenFile((temporary / file).c_str(), "wb");
        if (out) {
            const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
            CloseFile(&out);
            if (written) result = set->Load(name, nullptr, &holder, 1);
        }
        holder.basePieceSetsFolder = saved[0];
        holder.customPieceSetsFolder = saved[1];
        if (!made.empty()) fs::remove_all(temporary, error);
        SecureZero(bytes.data(), bytes.size());
    }
    if (result != 0) {
        set->Dispose(&holder);
        set->Release();
        return false;
    }
    const UInt32 slot = holder.pset.Size();
    holder.pset.Resize(slot + 1, 0);
    holder.pset[slot] = set;
    holder.numPieceSets = SInt16(slot + 1);
    for (SInt16 j = 0; j < set->NumPieces(); j++)
        holder.psetTable[set->GlobalPiece(UInt16(j))] = SInt8(slot);
    return true;
}

int PieceNames::AddSetsOf(Level& level, const std::string& folder, const std::string& inRepo,
                          const std::string& password)
{
    Level& holder = *holder_;
    holder.loadGraphics = 0;
    holder.pmapsOnDemand = 1;
    if (!folder.empty())
        SetLevelsFileFolders(holder, folder, password);
    else
        CopyCString(password.c_str(), holder.cryptKey);
    int found = 0;
    for (SInt16 i = 0; i < level.numPieceSets && UInt32(i) < level.psetName.Size(); i++) {
        const unsigned char* name = level.psetName[UInt32(i)];
        const std::string key(reinterpret_cast<const char*>(name + 1), name[0]);
        bool read = false;
        for (UInt32 s = 0; s < holder.pset.Size() && !read; s++)
            read = EqualStr(holder.pset[s]->name, name);
        if (!read && std::find(tried_.begin(), tried_.end(), key) == tried_.end()) {
            tried_.push_back(key);
            read = LoadSet(name, folder, inRepo);
        }
        found += read ? 1 : 0;
    }
    // Names given before these sets were read are given again.
    names_.clear();
    return found;
}

const std::string& PieceNames::Name(UInt16 piece)
{
    return Named(piece).name;
}

const PieceNames::Words& PieceNames::Named(UInt16 piece)
{
    const auto [at, fresh] = names_.try_emplace(piece);
    Words& words = at->second;
    if (!fresh) return words;
    // The layer a line of the text names is the one the piece lies on.
    words.name = piece == 0 ? "empty" : PieceName(*holder_, piece, false);
    PieceSet* set = piece == 0 ? nullptr : PieceSetOf(*holder_, piece);
    const size_t part = words.name.rfind(" of the set \"");
    if (set && KeptPieceName(set, set->LocalPiece(piece)).empty() && part != std::string::npos)
        words.setPart = UInt16(words.name.size() - part);
    return words;
}

std::string_view PieceNames::SetPart(UInt16 piece)
{
    const Words& words = Named(piece);
    return std::string_view(words.name).substr(words.name.size() - words.setPart);
}

namespace {

// Whether every set a level names lies in a levels file's folder or the game's own beside it.
bool HoldsSets(const fs::path& folder, Level& level)
{
    const std::string beside = BuiltInLevelsBeside(folder.string());
    std::error_code error;
    for (SInt16 i = 0; i < level.numPieceSets && UInt32(i) < level.psetName.Size(); i++) {
        const unsigned char* name = level.psetName[UInt32(i)];
        const std::string file = MacRomanToUTF8(name + 1, name[0]) + ".plist";
        if (!fs::exists(folder / "Piece Sets" / file, error) &&
            (beside.empty() || !fs::exists(fs::path(beside) / "Piece Sets" / file, error)))
            return false;
    }
    return true;
}

// The top of the work tree the program runs in. Git runs a textconv and a
// merge driver from there and says so by setting GIT_PREFIX (the folder it was
// started from, under the top): where that is set and a .git lies here, no
// git is started to ask, which in `git log -p` would be one for each version.
bool WorkTreeTop(std::string* top)
{
    std::error_code error;
    const fs::path here = fs::current_path(error);
    if (std::getenv("GIT_PREFIX") && !error && fs::exists(here / ".git", error)) {
        *top = here.string();
        return true;
    }
    const bool inGit = RunGit({"rev-parse", "--show-toplevel"}, top) == 0;
    *top = Trimmed(*top);
    return inGit;
}

} // namespace

bool FindLevelsFolder(const std::string& path, Level& level, std::string* folder, std::string* inRepo)
{
    folder->clear();
    inRepo->clear();
    std::string top;
    const bool inGit = WorkTreeTop(&top);
    std::error_code error;
    const fs::path given = fs::absolute(fs::path(path), error).lexically_normal();
    const fs::path parent = given.parent_path();
    if (parent.extension() == ".tnhlevels" && fs::is_directory(parent, error)) {
        *folder = parent.string();
        if (inGit) {
            const fs::path relative = parent.lexically_relative(fs::path(top));
            if (!relative.empty() && *relative.begin() != "..") *inRepo = relative.generic_string();
        }
        return true;
    }
    std::string listed;
    if (!inGit ||
        RunGit({"-C", top, "ls-files", "-z", "--full-name", "--", ":(top,glob)**/*.tnhlevels/*.plist"},
               &listed) != 0)
        return false;
    // The levels files of the work tree, and whether each holds a level of the copy's name.
    std::vector<std::pair<std::string, bool>> files;
    const std::string name = given.filename().string();
    for (size_t start = 0; start < listed.size();) {
        size_t end = listed.find('\0', start);
        if (end == std::string::npos) end = listed.size();
        const fs::path file(listed.substr(start, end - start));
        start = end + 1;
        const std::string dir = file.parent_path().generic_string();
        auto at = std::find_if(files.begin(), files.end(), [&](const auto& f) { return f.first == dir; });
        if (at == files.end()) at = files.insert(files.end(), {dir, false});
        if (file.filename() == name) at->second = true;
    }
    // A levels file holding a level of that name and its sets; else one
    // holding a level of that name; else, for a level renamed or removed
    // since, one that holds its sets.
    const std::pair<std::string, bool>* chosen = nullptr;
    for (int pass = 0; pass < 3 && !chosen; pass++)
        for (const auto& f : files)
            if ((pass == 2 || f.second) && (pass == 1 || HoldsSets(fs::path(top) / f.first, level))) {
                chosen = &f;
                break;
            }
    if (!chosen) return false;
    *folder = (fs::path(top) / chosen->first).string();
    *inRepo = chosen->first;
    return true;
}

namespace {

// The columns of a room: a run of one piece as wide is a line of its own.
constexpr long kRoomColumns = 20;
// The columns a line of shorter runs covers at most, five rooms' width: few
// enough to read a changed line, and many enough that the largest level's
// text is tens of thousands of lines, which git reads its history of fast.
constexpr long kLineColumns = 5 * kRoomColumns;

// A number's digits at `p`; the end.
char* PutNumber(char* p, unsigned long n)
{
    char digits[24];
    int count = 0;
    do {
        digits[count++] = char('0' + n % 10);
        n /= 10;
    } while (n);
    while (count)
        *p++ = digits[--count];
    return p;
}

// A piece's words in a line of runs: the whole name, and for a piece its set
// names by number only, that number and which set it is of, so that a line
// says each set once for the runs that follow of it. Each text has 16 bytes
// to spare behind it, so that a short one is copied as one block.
struct RunWords
{
    std::string name, number;
    int set = -1; // -1: a name of its own, said whole every time
    // The number's digits where they are read with the rest, and how many.
    char digits[8] = {};
    UInt8 digitCount = 0;
};

class RunWordsTable
{
  public:
    explicit RunWordsTable(PieceNames* names) : names_(names), at_(65536, nullptr) {}
    const RunWords& operator[](UInt16 piece)
    {
        const RunWords* words = at_[piece];
        return words ? *words : Fill(piece);
    }
    static constexpr size_t kSpare = 16;

  private:
    const RunWords& Fill(UInt16 piece)
    {
        RunWords w;
        const std::string& name = names_->Name(piece);
        const std::string_view part = names_->SetPart(piece);
        w.name = name;
        static constexpr std::string_view kPiece = "piece ";
        if (!part.empty() && name.compare(0, kPiece.size(), kPiece) == 0) {
            w.number = name.substr(kPiece.size(), name.size() - part.size() - kPiece.size());
            auto at = std::find(sets_.begin(), sets_.end(), part);
            if (at == sets_.end()) at = sets_.insert(sets_.end(), std::string(part));
            w.set = int(at - sets_.begin());
        }
        if (w.number.size() <= sizeof w.digits) {
            std::memcpy(w.digits, w.number.data(), w.number.size());
            w.digitCount = UInt8(w.number.size());
        }
        for (std::string* text : {&w.name, &w.number}) {
            const size_t size = text->size();
            text->resize(size + kSpare, '\0');
            text->resize(size);
        }
        words_.push_back(std::make_unique<RunWords>(std::move(w)));
        at_[piece] = words_.back().get();
        return *at_[piece];
    }
    PieceNames* names_;
    std::vector<const RunWords*> at_;
    std::vector<std::unique_ptr<RunWords>> words_;
    std::vector<std::string> sets_;
};

// Copies a piece's words: a short one as one block (both the words and the
// line's room have that much to spare).
inline char* PutWords(char* p, const std::string& words)
{
    if (words.size() <= RunWordsTable::kSpare)
        std::memcpy(p, words.data(), RunWordsTable::kSpare);
    else
        std::memcpy(p, words.data(), words.size());
    return p + words.size();
}

// A run's count as a line of several runs writes it: "3x" before a number
// its set was named for, "3x " before words; nothing for one cell. A line's
// runs of pieces are under a room's width, its runs of empty cells within
// its five rooms' width ("25x.").
struct RunCount
{
    char text[8];
    UInt8 beforeNumber, beforeWords;
};
const std::array<RunCount, kLineColumns + 1> kRunCounts = [] {
    std::array<RunCount, kLineColumns + 1> counts{};
    for (size_t n = 2; n < counts.size(); n++) {
        const int digits = std::snprintf(counts[n].text, sizeof counts[n].text, "%zux ", n);
        counts[n].beforeNumber = UInt8(digits - 1);
        counts[n].beforeWords = UInt8(digits);
    }
    return counts;
}();

// The most empty cells written as a dot each; a longer run of them is its
// count and one dot ("25x.").
constexpr UInt32 kMostDots = 3;

// What stands between two runs of pieces by number, after the empty cells
// between them: a space, or a dot for each empty cell.
constexpr char kBetweenNumbers[kMostDots + 1][4] = {{' '}, {'.'}, {'.', '.'}, {'.', '.', '.'}};

// The runs of a line after its place and colon, each piece in its words or,
// once its set is named on the line, its number alone: the set stays named
// past empty cells and pieces of names of their own, up to a piece of
// another set. Runs by number are parted by a space, and a run in words, and
// any run after words, by a semicolon and a space. Empty cells are a dot
// each, in the place of the space before the run of pieces that follows
// them ("254.255..250"), a longer run of them its count and a dot after that
// space ("72 25x.73"): a level full of gaps is said in the fewest bytes that
// still read, for git reads and compares every byte of the text at each
// version ("piece 254 of the set "Basic Stuff"; 255 2x250.251; Ladder;
// ..252; . Stairs"), words parted from the dots before them by a space. A line's
// empty cells lie between its runs of pieces. A line of one run says no count:
// its place does.
class LineOfRuns
{
  public:
    // Begins a line at column `start`.
    void Open(long start)
    {
        start_ = start;
        end_ = start;
        lineEnd_ = (start / kLineColumns + 1) * kLineColumns;
        runs_ = 0;
        used_ = 0;
        set_ = -1;
        afterWords_ = false;
    }
    // The column where the line's five rooms' width ends; a run that
    // begins there or further is another line's.
    long LineEnd() const { return lineEnd_; }
    bool Empty() const { return runs_ == 0; }
    // A run of `said` over columns start to end (not included), after the
    // line's runs so far.
    void Add(const RunWords& said, long start, long end)
    {
        const UInt32 gap = UInt32(start - end_), count = UInt32(end - start);
        end_ = end;
        // The most a run takes: separators, the dots' count, the run's count and spare bytes.
        if (capacity_ - used_ < said.name.size() + 48) Grow(said.name.size() + 48);
        if (said.set == set_ && set_ >= 0 && !afterWords_ && gap <= kMostDots && said.digitCount > 0) {
            // The most of them: a number of the set named before it.
            char* p = text_.get() + used_;
            std::memcpy(p, kBetweenNumbers[gap], 4);
            p += gap == 0 ? 1 : gap;
            const RunCount& n = kRunCounts[count];
            std::memcpy(p, n.text, sizeof n.text);
            p += n.beforeNumber;
            std::memcpy(p, said.digits, sizeof said.digits);
            used_ = size_t(p + said.digitCount - text_.get());
            runs_++;
        } else
            AddOther(said, gap, count);
    }
    // Writes the line whole where `room` gives room for as many characters
    // as asked: "<layer> at 3,4 to 7,4: <runs>" and its end of line. Gives
    // how many characters it wrote; the line is empty after.
    template <class Room> size_t Put(const std::string& layer, long y, Room room)
    {
        const std::string& alone = first_->name;
        const size_t size = runs_ > 1 ? used_ : alone.size() + 1;
        char* const begin = room(layer.size() + 4 * 24 + 8 + size + RunWordsTable::kSpare);
        char* p = begin;
        std::memcpy(p, layer.data(), layer.size());
        p += layer.size();
        p = PutNumber(p, start_);
        *p++ = ',';
        p = PutNumber(p, y);
        if (end_ - start_ > 1) {
            std::memcpy(p, " to ", 4);
            p = PutNumber(p + 4, end_ - 1);
            *p++ = ',';
            p = PutNumber(p, y);
        }
        *p++ = ':';
        if (runs_ > 1) {
            std::memcpy(p, text_.get(), used_);
            p += used_;
        } else {
            *p++ = ' ';
            p = PutWords(p, alone);
        }
        *p++ = '\n';
        runs_ = 0;
        used_ = 0;
        return size_t(p - begin);
    }

  private:
    void AddOther(const RunWords& said, UInt32 gap, UInt32 count)
    {
        if (runs_++ == 0) first_ = &said;
        char* p = text_.get() + used_;
        const bool numbered = said.set >= 0 && said.set == set_;
        if (runs_ > 1 && (!numbered || afterWords_)) *p++ = ';';
        if (runs_ == 1 || !numbered || afterWords_ || gap == 0 || gap > kMostDots) *p++ = ' ';
        if (gap > kMostDots) {
            p = PutNumber(p, gap);
            *p++ = 'x';
            *p++ = '.';
        } else {
            for (UInt32 dot = 0; dot < gap; dot++)
                *p++ = '.';
        }
        if (!numbered && p[-1] == '.') *p++ = ' ';
        // A run as wide as a room is a line's only run, whose count is not said.
        const RunCount& n = kRunCounts[std::min<UInt32>(count, kLineColumns)];
        std::memcpy(p, n.text, sizeof n.text);
        p += numbered ? n.beforeNumber : n.beforeWords;
        p = PutWords(p, numbered ? said.number : said.name);
        if (said.set >= 0) set_ = said.set;
        afterWords_ = !numbered;
        used_ = size_t(p - text_.get());
    }
    void Grow(size_t more)
    {
        const size_t capacity = 2 * capacity_ + more;
        std::unique_ptr<char[]> text(new char[capacity]);
        std::memcpy(text.get(), text_.get(), used_);
        text_ = std::move(text);
        capacity_ = capacity;
    }
    std::unique_ptr<char[]> text_ = std::make_unique<char[]>(4096);
    size_t capacity_ = 4096, used_ = 0;
    long start_ = 0, end_ = 0, lineEnd_ = 0;
    int runs_ = 0;
    const RunWords* first_ = nullptr;
    int set_ = -1;            // the set the last numbered piece was of
    bool afterWords_ = false; // how the run before was said
};

} // namespace

bool WriteLevelText(Level& level, PieceNames* names, FILE* file, std::string* text)
{
    // Names of no sets only when none were given: they hold a level of their own.
    std::optional<PieceNames> numbers;
    if (!names) names = &numbers.emplace();
    RunWordsTable words(names);
    // The text is written a block at a time, the lines straight into it:
    // the largest level's text is far larger than its file.
    constexpr size_t kBlock = size_t(1) << 20;
    std::vector<char> block(kBlock);
    size_t used = 0;
    bool written = true;
    auto send = [&]() {
        if (file)
            written = std::fwrite(block.data(), 1, used, file) == used && written;
        else
            text->append(block.data(), used);
        used = 0;
    };
    // Room for `n` more characters; a block is never smaller than a line.
    auto room = [&](size_t n) {
        if (used + n > block.size()) send();
        if (n > block.size()) block.resize(n);
        return block.data() + used;
    };
    auto put = [&](const std::string& line) {
        std::memcpy(room(line.size()), line.data(), line.size());
        used += line.size();
    };
    const long w = level.sizeX, h = level.sizeY;
    put("size " + std::to_string(w) + " x " + std::to_string(h) + ", " + std::to_string(level.numLayers) +
        " layers, pieces of " + std::to_string(level.pieceWidth) + " x " + std::to_string(level.pieceHeight) +
        " pixels\n");
    put(std::string("compressed ") + (level.compressed ? "yes" : "no") + "\n");
    for (SInt16 i = 0; i < level.numPieceSets; i++)
        put("piece set " + std::to_string(i + 1) + ": " + Quoted(level.psetName[UInt32(i)]) + "\n");
    put("sky map: " + Quoted(level.skyMap.name) + "\n");
    for (UInt32 i = 0; i < level.sideExit.Size(); i++)
        put("side exit " + std::to_string(i) + ": " + Quoted(level.sideExit[i]) + "\n");
    for (UInt32 i = 0; i < level.doorExit.Size(); i++)
        put("door exit " + std::to_string(i) + ": " + Quoted(level.doorExit[i]) + "\n");

    // A row's pieces: a run of one piece as long as a room is wide, or
    // longer, a line of its own; the cells between such runs a line for each
    // five rooms' width of the row (columns 0 to 99, 100 to 199, ...), their
    // runs in order, empty cells among them as dots ("10x piece 30 of the
    // set "Basic Stuff"; 286 9x30..31"), a set said once for the runs
    // after it of that set; the empty cells at a line's ends are no part of
    // it. A line never reaches past its row.
    // Where each run of one piece along the row ends, found without a branch per cell.
    std::vector<UInt32> ends(size_t(std::max(w, 1L)) + 1);
    LineOfRuns line;
    for (SInt16 l = 0; l < level.numLayers; l++) {
        const UInt16* cells = level.piece[UInt32(l)].data;
        const std::string layer = LevelLayerName(l) + " at ";
        for (long y = 0; y < h; y++) {
            const UInt16* row = cells + y * w;
            size_t runCount = 0;
            for (long x = 1; x < w; x++) {
                ends[runCount] = UInt32(x);
                runCount += row[x] != row[x - 1] ? 1 : 0;
            }
            ends[runCount++] = UInt32(w);
            auto flush = [&]() {
                if (!line.Empty()) used += line.Put(layer, y, room);
            };
            long start = 0;
            for (size_t i = 0; i < runCount; start = long(ends[i++])) {
                const long end = long(ends[i]);
                const UInt16 n = row[start];
                if (n == 0) continue;
                const RunWords& said = words[n];
                if (end - start >= kRoomColumns) {
                    flush();
                    line.Open(start);
                    line.Add(said, start, end);
                    flush();
                    continue;
                }
                // Short: the line ending where its five rooms' width does.
                // Empty cells begin no line.
                if (!line.Empty() && start >= line.LineEnd()) flush();
                if (line.Empty()) line.Open(start);
                if (end <= line.LineEnd()) {
                    line.Add(said, start, end);
                    continue;
                }
                const long split = line.LineEnd();
                line.Add(said, start, split);
                flush();
                line.Open(split);
                line.Add(said, split, end);
            }
            flush();
        }
    }
    for (const auto& [index, cell] : ParamsByCell(level)) {
        const std::string where = index < long(level.numPieces) ? CellName(index, w) : Quoted(cell->name);
        put(CellParamsText(cell, "params at " + where + ": "));
    }
    send();
    return written;
}

std::string LevelText(Level& level, PieceNames* names)
{
    std::string text;
    WriteLevelText(level, names, nullptr, &text);
    return text;
}

int RunGit(const std::vector<std::string>& args, std::string* out)
{
    std::vector<std::string> words = args;
    words.insert(words.begin(), "git");
    return NQP_RunProgram(words, out);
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
