// TarnLevelText <level file>: the level as text, for git's diff (a textconv).
// TarnLevelText merge <base> <ours> <theirs> <path>: git's merge driver for
// level files (%O %A %B %P): writes the merged level over <ours>; exits 1 when
// it found conflicts (listed beside the level, <path>.conflicts) or could not
// merge (the words on standard error, <ours> left as it was), 2 for a wrong
// command line.
#include "CheckLevels.h"
#include "LevelMerge.h"
#include "LevelText.h"
#include "PlistMerge.h"
#include "SampleGame.h"
#include "ToolArgs.h"

#include "NQ_DataUtils.h"
#include "NQ_FileClass.h"
#include "NQ_MacRoman.h"
#include "NQ_Levels.h"
#include "NQ_Paths.h"
#include "NQ_StringUtils.h"
#include "NQ_TextUtils.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <filesystem>
#include <malloc.h>
#include <string>

namespace fs = std::filesystem;

extern char** environ;

namespace {

const char kTool[] = "TarnLevelText";
const char kUsage[] =
    "usage: TarnLevelText <level file> [--settings <Settings.plist>]\n"
    "       TarnLevelText set|sky|options|terrains|places <file> [--settings <Settings.plist>]\n"
    "       TarnLevelText merge <base> <ours> <theirs> <path> [--settings <Settings.plist>]\n"
    "The first prints a level as text, its pieces in runs along each row, for git's diff;\n"
    "the second a piece set, its terrain marks, a sky map, a levels file's Options.txt or its\n"
    "World.places, a line for each key and value (never the password). The third is git's\n"
    "merge driver (%O %A %B %P): the changes of both sides since the base, a level cell by\n"
    "cell, another file key by key, written over <ours>; where both changed one place each\n"
    "its own way, <ours> keeps its own, a level's places are listed in \"<path>.conflicts\"\n"
    "and the exit status is 1. A protected file is read with the passwords in\n"
    "TARN_LEVEL_PASSWORD, git config tarn.<levels file>.password and git config\n"
    "tarn.levelPassword.\n";

// The levels of a merge or a diff, read with the passwords only when one needs them.
struct Reader
{
    std::string levelsFile; // the levels file's folder name, when known
    std::vector<std::string> passwords;
    bool asked = false;

    int Read(const std::string& path, Level* level, LevelCipher* cipher, std::string* password,
             std::string* error)
    {
        int result = ReadLevelText(path, {}, level, cipher, password, error);
        if (result == kLevelTextProtected) {
            if (!asked) passwords = LevelPasswords(levelsFile);
            asked = true;
            if (!passwords.empty()) result = ReadLevelText(path, passwords, level, cipher, password, error);
        }
        return result;
    }
    ~Reader()
    {
        for (std::string& p : passwords)
            SecureZero(p.data(), p.size());
    }
};

// Standard output did not take the whole text (a full disk, a file-size
// limit, a closed pipe): said, and the status 1.
int TextNotWritten(int error)
{
    std::fprintf(stderr, "%s: the text could not be written: %s\n", kTool, WriteFailureText(error).c_str());
    return 1;
}

// Standard output, when it is a pipe (git reading the text), given room
// for a megabyte: a large level's text then passes in a few writes, not one
// for each 64 KB, each of which would wait for git to read the one before.
void WideOutputPipe()
{
#ifdef F_SETPIPE_SZ
    struct stat out;
    if (fstat(STDOUT_FILENO, &out) == 0 && S_ISFIFO(out.st_mode)) fcntl(STDOUT_FILENO, F_SETPIPE_SZ, 1 << 20);
#endif
}

int Text(const std::string& path)
{
    Reader reader;
    Level level;
    std::string error, password;
    LevelCipher cipher;
    const int read = reader.Read(path, &level, &cipher, &password, &error);
    // Neither stops git: a diff or a log goes on past a level it cannot show.
    if (read == kLevelTextProtected) {
        std::fputs(ProtectedLevelText(path).c_str(), stdout);
        return 0;
    }
    if (read != kLevelTextRead) {
        std::fputs(DamagedLevelText(path, error).c_str(), stdout);
        return 0;
    }
    // The pieces named from the sets of the level's levels file; a level
    // whose sets are nowhere to be found shows its pieces' numbers.
    PieceNames names;
    std::string folder, inRepo;
    if (FindLevelsFolder(path, level, &folder, &inRepo))
        names.AddSetsOf(level, folder, inRepo, cipher == LevelCipher::kPassword ? password : "");
    SecureZero(password.data(), password.size());
    WideOutputPipe();
    const bool written = WriteLevelText(level, &names, stdout, nullptr);
    level.Dispose();
    return written && std::fflush(stdout) == 0 ? 0 : TextNotWritten(errno);
}

// Writes bytes through the one safe save: a temporary file renamed over the
// old. 0, or the errno of what failed.
int Save(const std::string& path, TextBuffer& buffer)
{
    FILE* file = OpenFile(path.c_str(), "wb");
    if (!file) return errno ? errno : EIO;
    const short written = buffer.SaveFile(file);
    const int writeError = written != 0 ? (errno ? errno : EIO) : 0;
    if (CloseFile(&file) != 0 && written == 0) return errno ? errno : EIO;
    return writeError;
}

// A length-prefixed text's bytes.
std::string Bytes(const unsigned char* pascal)
{
    return std::string(reinterpret_cast<const char*>(pascal + 1), pascal[0]);
}

// Whether two levels hold the same: their sizes, piece sets and every cell.
bool SameLevel(const Level& a, const Level& b)
{
    if (a.sizeX != b.sizeX || a.sizeY != b.sizeY || a.numLayers != b.numLayers ||
        a.numPieceSets != b.numPieceSets || a.piece.Size() != b.piece.Size())
        return false;
    for (SInt16 i = 0; i < a.numPieceSets; i++)
        if (Bytes(a.psetName[UInt32(i)]) != Bytes(b.psetName[UInt32(i)])) return false;
    for (UInt32 l = 0; l < a.piece.Size(); l++)
        if (a.piece[l].Size() != b.piece[l].Size() ||
            std::memcmp(a.piece[l].data, b.piece[l].data, a.piece[l].Size() * sizeof(UInt16)) != 0)
            return false;
    return true;
}

// The merged level's bytes read back as the levels checker reads a level:
// they must give the level that was merged. In a levels folder (`folder`,
// else empty) the checker's faults must be none that ours did not have
// (`oursFaults`): a set one side removed and the other drew from.
bool ReadsBack(TextBuffer& buffer, Level& merged, const std::string& folder, const std::string& password,
               const std::string& oursFaults, const std::vector<std::string>& coming, std::string* error)
{
    FILE* file = fmemopen(buffer.Start(), size_t(buffer.DataSize()), "rb");
    if (!file) {
        *error = FileErrorText(errno);
        return false;
    }
    Level back;
    const SInt16 result = LoadLevelUnder(file, merged.cryptKey, &back);
    std::fclose(file);
    bool same = result == 0 && SameLevel(back, merged);
    if (!same) *error = result != 0 ? LevelsFileFault(result) : "it reads back as another level.";
    if (same && !folder.empty()) {
        const std::string faults = LevelFaultsInFile(back, folder, password, coming);
        if (!faults.empty() && oursFaults.empty()) {
            same = false;
            *error = "the levels checker finds" + faults.substr(1) + ".";
        }
    }
    back.Dispose();
    return same;
}

// The levels checker's faults of a level read, before anything changes it:
// the checker sets the level's folders and key to the levels file's, which
// are put back, so that the level is written as it was read. A level is not
// read twice: the largest is a good part of a merge's time.
std::string FaultsOfAsRead(Level& level, const std::string& folder, const std::string& password)
{
    const std::string folders[] = {
        level.baseFolder,   level.basePieceSetsFolder,   level.baseSkyMapsFolder,
        level.customFolder, level.customPieceSetsFolder, level.customSkyMapsFolder};
    const UInt8 onDemand = level.pmapsOnDemand;
    Str31 key;
    CopyString(level.cryptKey, key);
    const std::string faults = LevelFaultsInFile(level, folder, password);
    level.baseFolder = folders[0];
    level.basePieceSetsFolder = folders[1];
    level.baseSkyMapsFolder = folders[2];
    level.customFolder = folders[3];
    level.customPieceSetsFolder = folders[4];
    level.customSkyMapsFolder = folders[5];
    level.pmapsOnDemand = onDemand;
    level.SetCryptKey(key);
    SecureZero(key, sizeof key);
    return faults;
}

// The commit git merges as theirs, when git names it: `git merge` gives each
// side's commit to the merge in GITHEAD_<commit> variables, theirs the one
// that is not HEAD. Empty when there is none (a cherry-pick, a rebase).
std::string TheirsCommit()
{
    std::string head;
    if (RunGit({"rev-parse", "-q", "--verify", "HEAD"}, &head) != 0) head.clear();
    while (!head.empty() && head.back() == '\n')
        head.pop_back();
    static const char kPrefix[] = "GITHEAD_";
    for (char** e = environ; *e; e++) {
        const std::string entry = *e;
        if (entry.rfind(kPrefix, 0) != 0) continue;
        const std::string commit = entry.substr(sizeof kPrefix - 1, entry.find('=') - (sizeof kPrefix - 1));
        if (commit != head) return commit;
    }
    return std::string();
}

// The files of the levels file that theirs' level needs and ours' did not,
// missing from the work tree but on their way: git writes theirs' new files
// after the merges of the files it merges. With theirs' commit known, a file
// theirs added since the common commit; without it, every such file, and
// the designer is told to check the levels file once the merge is done.
std::vector<std::string> ComingFiles(Level& ours, Level& theirs, const std::string& folder,
                                     const std::string& path)
{
    std::vector<std::string> wanted;
    auto names = [](Array<Str31>& list, SInt16 count) {
        std::vector<std::string> out;
        for (UInt32 i = 0; i < list.Size() && (count < 0 || SInt32(i) < count); i++)
            out.push_back(Bytes(list[i]));
        return out;
    };
    const auto ourSets = names(ours.psetName, ours.numPieceSets);
    for (const std::string& set : names(theirs.psetName, theirs.numPieceSets))
        if (std::find(ourSets.begin(), ourSets.end(), set) == ourSets.end())
            wanted.push_back("Piece Sets/" + set);
    std::vector<std::string> ourExits = names(ours.sideExit, -1), doors = names(ours.doorExit, -1);
    ourExits.insert(ourExits.end(), doors.begin(), doors.end());
    for (Array<Str31>* exits : {&theirs.sideExit, &theirs.doorExit})
        for (UInt32 i = 0; i < exits->Size(); i++)
            if (IsExitLink((*exits)[i]) &&
                std::find(ourExits.begin(), ourExits.end(), Bytes((*exits)[i])) == ourExits.end())
                wanted.push_back(Bytes((*exits)[i]));
    std::vector<std::string> coming;
    std::string commit, common, out;
    bool asked = false;
    const std::string inRepo = fs::path(path).parent_path().generic_string();
    for (const std::string& name : wanted) {
        const std::string file = MacRomanToUTF8(name) + ".plist";
        if (fs::exists(fs::path(folder) / file)) continue;
        if (!asked) {
            asked = true;
            commit = TheirsCommit();
            if (!commit.empty() && RunGit({"merge-base", "HEAD", commit}, &common) == 0)
                common.resize(common.find('\n') == std::string::npos ? common.size() : common.find('\n'));
            else
                common.clear();
        }
        if (commit.empty()) {
            std::fprintf(
                stderr,
                "%s: the level \"%s\" of theirs uses \"%s\", which is not in the work tree yet: once "
                "the merge is done, check the levels file with TarnCheckLevels.\n",
                kTool, path.c_str(), file.c_str());
            coming.push_back(name);
            continue;
        }
        const std::string inTree = inRepo + "/" + file;
        if (RunGit({"cat-file", "-e", commit + ":" + inTree}, &out) == 0 &&
            (common.empty() || RunGit({"cat-file", "-e", common + ":" + inTree}, &out) != 0))
            coming.push_back(name);
    }
    return coming;
}

int Merge(const std::string& basePath, const std::string& oursPath, const std::string& theirsPath,
          const std::string& path)
{
    // The three levels, the merged one and the one read back take their
    // memory in small pages: while git holds its own copies of the levels,
    // the system would first move others' memory about to find whole large
    // pages for them, which takes longer than the small pages' faults.
#ifdef PR_SET_THP_DISABLE
    prctl(PR_SET_THP_DISABLE, 1, 0, 0, 0);
#endif
    const std::string listPath = path + kConflictListSuffix;
    auto refuse = [&](const std::string& why) {
        std::fprintf(
            stderr, "%s: the level \"%s\" was not merged: %s Git's conflict stands, the file holding ours.\n",
            kTool, path.c_str(), why.c_str());
        return 1;
    };
    Reader reader;
    reader.levelsFile = fs::path(path).parent_path().filename().string();
    Level base, ours, theirs;
    // Both sides added the level: git's common version is an empty file.
    std::error_code sizeError;
    const bool haveBase = fs::file_size(basePath, sizeError) != 0 || sizeError;
    const std::pair<const std::string*, Level*> sides[] = {
        {&basePath, &base}, {&oursPath, &ours}, {&theirsPath, &theirs}};
    const char* names[] = {"the common version", "ours", "theirs"};
    // Each side under the password its own levels file had.
    LevelCipher ciphers[3] = {LevelCipher::kPlain, LevelCipher::kPlain, LevelCipher::kPlain};
    std::string passwords[3];
    struct Wipe
    {
        std::string* p;
        ~Wipe()
        {
            for (int i = 0; i < 3; i++)
                SecureZero(p[i].data(), p[i].size());
        }
    } wipe{passwords};
    for (int i = haveBase ? 0 : 1; i < 3; i++) {
        std::string error;
        const int read = reader.Read(*sides[i].first, sides[i].second, &ciphers[i], &passwords[i], &error);
        if (read == kLevelTextProtected)
            return refuse(std::string(names[i]) + " is protected by a password that was not given. Set " +
                          std::string(kLevelPasswordVariable) + ", git config " + kLevelPasswordSection +
                          ".\"" + reader.levelsFile + "\".password or git config " + kLevelPasswordKey +
                          " to merge it.");
        if (read != kLevelTextRead) return refuse(std::string(names[i]) + " cannot be read. " + error);
    }
    // A password one side changed (the levels file given a new one): the
    // merged level is written under the side's that is not the base's.
    const bool theirsNewer = haveBase && (ciphers[2] != ciphers[0] || passwords[2] != passwords[0]) &&
                             ciphers[1] == ciphers[0] && passwords[1] == passwords[0];
    if (theirsNewer) {
        Str31 key;
        CopyCString(ciphers[2] == LevelCipher::kPassword ? passwords[2].c_str() : "", key);
        if (ciphers[2] == LevelCipher::kBuiltIn) CopyString(builtInCryptKEY, key);
        ours.SetCryptKey(key);
        SecureZero(key, sizeof key);
    }
    // In a levels folder, the checker's faults of ours as it was: its sets
    // in the work tree are still under ours' password.
    const std::string folder = fs::path(path).parent_path().string();
    const bool inLevelsFile = fs::path(folder).extension() == ".tnhlevels" && fs::is_directory(folder);
    const std::string password = ciphers[1] == LevelCipher::kPassword ? passwords[1] : "";
    const std::string oursFaults = inLevelsFile ? FaultsOfAsRead(ours, folder, password) : std::string();
    const std::vector<std::string> coming =
        inLevelsFile ? ComingFiles(ours, theirs, folder, path) : std::vector<std::string>();
    const std::vector<LevelConflict> conflicts = MergeLevels(haveBase ? &base : nullptr, ours, theirs);
    // The list names each side's pieces from the sets each side names.
    const bool enciphered = (theirsNewer ? ciphers[2] : ciphers[1]) == LevelCipher::kPassword;
    PieceNames pieceNames;
    if (!conflicts.empty() && !enciphered) {
        std::string namesFolder, namesInRepo;
        if (FindLevelsFolder(path, ours, &namesFolder, &namesInRepo))
            for (int i : {1, 2, 0})
                if (i > 0 || haveBase)
                    pieceNames.AddSetsOf(*sides[i].second, namesFolder, namesInRepo,
                                         ciphers[i] == LevelCipher::kPassword ? passwords[i] : "");
    }
    base.Dispose();
    theirs.Dispose();

    // Written under the key ours was read with: a protected level stays
    // enciphered. The buffer holds about ours' bytes from the start, so that
    // a large level is not copied again at each step it grows by.
    TextBuffer buffer;
    std::error_code oursSize;
    const std::uintmax_t oursBytes = fs::file_size(oursPath, oursSize);
    if (!oursSize) buffer.Init(long(std::min<std::uintmax_t>(oursBytes + oursBytes / 4 + 65536, 1u << 30)));
    ours.SaveToBuffer(&buffer);
    std::string error;
    if (!ReadsBack(buffer, ours, inLevelsFile ? folder : "", password, oursFaults, coming, &error))
        return refuse("the merged level does not pass: " + error);
    ours.Dispose();
    if (const int why = Save(oursPath, buffer))
        return refuse("the merged level could not be written: " + WriteFailureText(why));

    if (conflicts.empty()) {
        // A list an earlier merge of this level left goes; a file of another's stays.
        FILE* old = OpenFile(listPath.c_str(), "rb");
        if (old) {
            const std::string marker = kConflictListMarker;
            std::string first(marker.size(), '\0');
            const bool ours =
                std::fread(first.data(), 1, first.size(), old) == first.size() && first == marker;
            CloseFile(&old);
            if (ours) std::remove(listPath.c_str());
        }
        return 0;
    }
    TextBuffer list;
    const std::string text = ConflictListText(path, conflicts, enciphered, &pieceNames);
    list.WriteData(text.data(), long(text.size()));
    if (const int why = Save(listPath, list))
        std::fprintf(stderr, "%s: the list of conflicts \"%s\" could not be written: %s\n", kTool,
                     listPath.c_str(), WriteFailureText(why).c_str());
    std::fprintf(stderr,
                 "%s: the level \"%s\" merged with %zu %s both sides changed each its own way, listed in "
                 "\"%s\"; the level holds ours there.\n",
                 kTool, path.c_str(), conflicts.size(), conflicts.size() == 1 ? "place" : "places",
                 listPath.c_str());
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    IgnoreFileSizeSignal();
    // A level is read (and a merge reads three, writes one and reads it
    // back) in blocks of megabytes each: a freed one stays the process's for
    // the next, which then needs no fresh pages from the system, where a
    // page faulted in and cleared is most of the time of filling it.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 512 << 20);
    mallopt(M_TOP_PAD, 64 << 20);
    ToolArgs a;
    const int status = ReadToolArgs(argc, argv, kTool, kUsage, {"--settings"}, {}, &a);
    if (status >= 0) return status;
    const std::vector<std::string>& args = a.plain;
    const std::string settings =
        a.paths.count("--settings") ? a.paths["--settings"] : GetResourcesPath() + "/Settings.plist";
    const bool merge = !args.empty() && args[0] == "merge";
    PlistKind kind = PlistKind::kPieceSet;
    const bool other = !merge && args.size() == 2 && PlistKindOfWord(args[0], &kind);
    if (args.empty()) return ToolUsage(kTool, kUsage, "no level file");
    if (merge && args.size() != 5)
        return ToolUsage(kTool, kUsage, "merge takes the base, ours, theirs and the level's path");
    if (!merge && !other && args.size() > 1) return ToolUsage(kTool, kUsage, "more than a level file");
    SampleKeys keys;
    if (!LoadSampleKeys(settings, &keys)) return 2;
    // The file's kind: a level, or another property list of the levels file.
    if (merge && PlistKindOfPath(args[4], &kind))
        return MergePlistFiles(args[1], args[2], args[3], args[4], kind, keys.options);
    if (other) {
        const std::string text = PlistFileText(args[1], kind, keys.options, "");
        const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
        return written && std::fflush(stdout) == 0 ? 0 : TextNotWritten(errno);
    }
    return merge ? Merge(args[1], args[2], args[3], args[4]) : Text(args[0]);
}
