#include "RecoveryJournal.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "LevelHistory.h"
#include "NQ_DataUtils.h"
#include "NQ_Levels.h"
#include "NQ_Paths.h"

namespace {

constexpr char kStepsMagic[] = "Tarn Level Editor recovery steps 1\n";
constexpr char kStepsExtension[] = ".steps";
// What every record's plain text begins with: a record that does not, read
// under a key, was enciphered under another.
constexpr char kRecordTag[] = "Tarn level steps";
constexpr size_t kTagBytes = sizeof kRecordTag - 1;
// "step", the stored length, the time, the check.
constexpr size_t kHeadBytes = 24;
// The cipher takes no fewer bytes than this.
constexpr size_t kLeastPayload = 32;
constexpr size_t kMostPayload = size_t(1) << 30;

void PutLE(unsigned char* at, UInt64 value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        at[i] = static_cast<unsigned char>(value >> (8 * i));
}

UInt64 GetLE(const unsigned char* at, int bytes)
{
    UInt64 value = 0;
    for (int i = bytes; i-- > 0;)
        value = (value << 8) | at[i];
    return value;
}

void PutBE(std::string* out, UInt32 value, int bytes)
{
    for (int i = bytes; i-- > 0;)
        *out += static_cast<char>(value >> (8 * i));
}

UInt32 GetBE(const unsigned char* at, int bytes)
{
    UInt32 value = 0;
    for (int i = 0; i < bytes; ++i)
        value = (value << 8) | at[i];
    return value;
}

// The check of a record: its head's first 16 bytes (eight-byte words) and its
// stored payload, chained from the one before.
UInt64 RecordCheck(UInt64 previous, const unsigned char* head, const char* payload, size_t size)
{
    return HashBytes(HashBytes(previous ^ 0x54617273746570ULL, head, 16), payload, size);
}

int WriteAll(int fd, const char* bytes, size_t size)
{
    for (size_t done = 0; done < size;) {
        const ssize_t n = write(fd, bytes + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return n < 0 ? errno : EIO;
        done += size_t(n);
    }
    return 0;
}

bool EndsWith(const std::string& s, const std::string& tail)
{
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

} // namespace

std::string StepsPathOf(const std::string& copyPath)
{
    return copyPath + kStepsExtension;
}

bool CopyCheckOf(const std::string& copyBytes, UInt64* check)
{
    // "end " and sixteen hexadecimal digits, then the line's end.
    if (copyBytes.size() < 21 || copyBytes.compare(copyBytes.size() - 21, 4, "end ") != 0 ||
        copyBytes.back() != '\n')
        return false;
    UInt64 value = 0;
    for (size_t i = copyBytes.size() - 17; i < copyBytes.size() - 1; ++i) {
        const char c = copyBytes[i];
        const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        if (digit < 0) return false;
        value = (value << 4) | UInt64(digit);
    }
    *check = value;
    return true;
}

size_t StepsRecordBytes(size_t cells)
{
    return kHeadBytes + std::max(kLeastPayload, kTagBytes + 4 + cells * 6);
}

std::string StepsRecord(Level* level, const std::vector<UInt32>& cells, time_t when, const unsigned char* key,
                        UInt64 previous, UInt64* check)
{
    std::string payload(kRecordTag, kTagBytes);
    payload.reserve(StepsRecordBytes(cells.size()) - kHeadBytes);
    PutBE(&payload, UInt32(cells.size()), 4);
    for (UInt32 packed : cells) {
        const SInt8 layer = PackedLayer(packed);
        const SInt32 cell = PackedIndex(packed);
        const UInt16 piece = layer < level->numLayers && cell < level->numPieces
                                 ? level->piece[UInt32(layer)][UInt32(cell)]
                                 : UInt16(0);
        PutBE(&payload, packed, 4);
        PutBE(&payload, piece, 2);
    }
    if (payload.size() < kLeastPayload) payload.resize(kLeastPayload, '\0');
    if (key && key[0] != 0) CryptData(payload.data(), long(payload.size()), key);

    unsigned char head[kHeadBytes];
    std::memcpy(head, "step", 4);
    PutLE(head + 4, payload.size(), 4);
    PutLE(head + 8, UInt64(when), 8);
    *check = RecordCheck(previous, head, payload.data(), payload.size());
    PutLE(head + 16, *check, 8);
    std::string record(reinterpret_cast<const char*>(head), kHeadBytes);
    return record + payload;
}

std::string StepsFollowing(const std::string& journal, UInt64 seed, time_t* when)
{
    const size_t magic = sizeof kStepsMagic - 1;
    if (journal.compare(0, magic, kStepsMagic) != 0) return std::string();
    size_t at = magic;
    UInt64 previous = seed;
    while (journal.size() - at >= kHeadBytes) {
        const auto* head = reinterpret_cast<const unsigned char*>(journal.data() + at);
        const size_t size = size_t(GetLE(head + 4, 4));
        if (std::memcmp(head, "step", 4) != 0 || size < kLeastPayload || size > kMostPayload ||
            size > journal.size() - at - kHeadBytes)
            break;
        const UInt64 check = RecordCheck(previous, head, journal.data() + at + kHeadBytes, size);
        if (check != GetLE(head + 16, 8)) break;
        *when = time_t(GetLE(head + 8, 8));
        previous = check;
        at += kHeadBytes + size;
    }
    return journal.substr(magic, at - magic);
}

bool StepsCells(const std::string& records, const unsigned char* key, std::vector<StepsCell>* cells)
{
    cells->clear();
    for (size_t at = 0; records.size() - at >= kHeadBytes;) {
        const auto* head = reinterpret_cast<const unsigned char*>(records.data() + at);
        const size_t size = size_t(GetLE(head + 4, 4));
        if (size < kLeastPayload || size > records.size() - at - kHeadBytes) return false;
        std::string payload = records.substr(at + kHeadBytes, size);
        if (key && key[0] != 0) CryptData(payload.data(), long(payload.size()), key);
        const auto* p = reinterpret_cast<const unsigned char*>(payload.data());
        if (payload.compare(0, kTagBytes, kRecordTag) != 0) return false;
        const size_t count = GetBE(p + kTagBytes, 4);
        if (count > (size - kTagBytes - 4) / 6) return false;
        for (size_t i = 0; i < count; ++i) {
            const unsigned char* entry = p + kTagBytes + 4 + 6 * i;
            cells->push_back(StepsCell{GetBE(entry, 4), UInt16(GetBE(entry + 4, 2))});
        }
        at += kHeadBytes + size;
    }
    return true;
}

void PutStepsCells(Level* level, const std::vector<StepsCell>& cells)
{
    for (const StepsCell& c : cells) {
        const SInt8 layer = PackedLayer(c.packed);
        const SInt32 cell = PackedIndex(c.packed);
        if (layer < level->numLayers && cell < level->numPieces)
            level->piece[UInt32(layer)][UInt32(cell)] = c.piece;
    }
}

int WriteCopyFile(const std::string& path, const std::string& bytes)
{
    const size_t slash = path.rfind('/');
    std::string temp = path.substr(0, slash) + "/." + path.substr(slash + 1) + kSaveTempMarker + "XXXXXX";
    const int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return errno;
    flock(fd, LOCK_EX | LOCK_NB);
    int error = fchmod(fd, 0600) == 0 ? 0 : errno;
    if (error == 0) error = WriteAll(fd, bytes.data(), bytes.size());
    if (error == 0 && fsync(fd) != 0 && errno != EINVAL && errno != ENOTSUP) error = errno;
    if (error == 0 && rename(temp.c_str(), path.c_str()) != 0) error = errno;
    if (error != 0) unlink(temp.c_str());
    close(fd);
    if (error == 0) SyncFolderOf(path);
    return error;
}

int AppendSteps(const std::string& path, off_t* length, const std::string& record)
{
    if (*length == 0) {
        const int error = WriteCopyFile(path, kStepsMagic + record);
        if (error == 0) *length = off_t(sizeof kStepsMagic - 1 + record.size());
        return error;
    }
    const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return errno == ENOENT ? ESTALE : errno;
    struct stat st;
    int error = fstat(fd, &st) != 0 ? errno : !S_ISREG(st.st_mode) || st.st_size != *length ? ESTALE : 0;
    if (error == 0) error = WriteAll(fd, record.data(), record.size());
    if (error == 0 && fdatasync(fd) != 0 && errno != EINVAL && errno != ENOTSUP) error = errno;
    // What a failed write left is no record; the next one goes where it began.
    if (error != 0 && error != ESTALE && ftruncate(fd, *length) == 0) fdatasync(fd);
    close(fd);
    if (error == 0) *length += off_t(record.size());
    return error;
}

void RemoveOrphanSteps(const std::string& folder, const std::string& id)
{
    DIR* dir = opendir(folder.c_str());
    if (!dir) return;
    std::vector<std::string> orphans;
    while (struct dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.compare(0, id.size() + 1, id + ".") != 0 || !EndsWith(name, kStepsExtension)) continue;
        const std::string copy = folder + "/" + name.substr(0, name.size() - std::strlen(kStepsExtension));
        struct stat st;
        if (lstat(copy.c_str(), &st) != 0 && errno == ENOENT) orphans.push_back(folder + "/" + name);
    }
    closedir(dir);
    for (const std::string& path : orphans)
        unlink(path.c_str());
    if (!orphans.empty()) SyncFolderOf(orphans.front());
}
