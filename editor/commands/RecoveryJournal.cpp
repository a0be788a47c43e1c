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

// An older editor's journal begins with the first line; this one's with the
// second, followed by the check of the whole copy it follows: a journal of
// another copy is told from a damaged one.
constexpr char kStepsMagic[] = "Tarn Level Editor recovery steps 1\n";
constexpr char kStepsMagic2[] = "Tarn Level Editor recovery steps 2 ";
constexpr size_t kMagic2Bytes = sizeof kStepsMagic2 - 1 + 16 + 1;
constexpr char kStepsExtension[] = ".steps";
// What every record's plain text begins with: a record that does not, read
// under a key, was enciphered under another.
constexpr char kRecordTag[] = "Tarn level steps";
constexpr size_t kTagBytes = sizeof kRecordTag - 1;
// A record whose cells run on in one piece is kept as those runs, under its
// own tag: a whole layer cleared or filled is a few bytes, not a whole copy.
constexpr char kRunsTag[] = "Tarn level runs ";
static_assert(sizeof kRunsTag == sizeof kRecordTag);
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

// A record's payload, enciphered or deciphered in place: under the key
// alone for an older editor's copy (no salt), else under the copy's salt and
// the record's place in its journal.
void CryptRecord(std::string* payload, const unsigned char* key, const std::string& salt, UInt64 place)
{
    if (!key || key[0] == 0) return;
    if (salt.empty()) {
        CryptData(payload->data(), long(payload->size()), key);
        return;
    }
    SaltedCipher cipher(key, salt.data(), salt.size(), place);
    cipher.Apply(payload->data(), payload->size());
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
                        const std::string& salt, off_t journal, UInt64 previous, UInt64* check)
{
    auto pieceAt = [level](UInt32 packed) {
        const SInt8 layer = PackedLayer(packed);
        const SInt32 cell = PackedIndex(packed);
        return layer < level->numLayers && cell < level->numPieces ? level->piece[UInt32(layer)][UInt32(cell)]
                                                                   : UInt16(0);
    };
    // The cells come in order: a run is cells one after the other holding one piece.
    size_t runs = 0;
    for (size_t i = 0; i < cells.size(); ++i)
        if (i == 0 || cells[i] != cells[i - 1] + 1 || pieceAt(cells[i]) != pieceAt(cells[i - 1])) ++runs;
    const bool asRuns = runs * 10 < cells.size() * 6;
    std::string payload(asRuns ? kRunsTag : kRecordTag, kTagBytes);
    payload.reserve(kTagBytes + 4 + (asRuns ? runs * 10 : cells.size() * 6));
    PutBE(&payload, UInt32(asRuns ? runs : cells.size()), 4);
    for (size_t i = 0; i < cells.size();) {
        const UInt16 piece = pieceAt(cells[i]);
        size_t n = 1;
        while (asRuns && i + n < cells.size() && cells[i + n] == cells[i] + n &&
               pieceAt(cells[i + n]) == piece)
            ++n;
        PutBE(&payload, cells[i], 4);
        if (asRuns) PutBE(&payload, UInt32(n), 4);
        PutBE(&payload, piece, 2);
        i += n;
    }
    if (payload.size() < kLeastPayload) payload.resize(kLeastPayload, '\0');
    // The record's place: where it begins after the journal's first line.
    CryptRecord(&payload, key, salt, journal == 0 ? 0 : UInt64(journal) - kMagic2Bytes);

    unsigned char head[kHeadBytes];
    std::memcpy(head, "step", 4);
    PutLE(head + 4, payload.size(), 4);
    PutLE(head + 8, UInt64(when), 8);
    *check = RecordCheck(previous, head, payload.data(), payload.size());
    PutLE(head + 16, *check, 8);
    std::string record;
    if (journal == 0) {
        char first[kMagic2Bytes + 1];
        std::snprintf(first, sizeof first, "%s%016llx\n", kStepsMagic2,
                      static_cast<unsigned long long>(previous));
        record = first;
    }
    record.append(reinterpret_cast<const char*>(head), kHeadBytes);
    return record + payload;
}

std::string StepsFollowing(const std::string& journal, UInt64 seed, StepsRead* read)
{
    size_t magic = 0;
    bool named = false; // the journal names the copy it follows
    char first[kMagic2Bytes + 1];
    std::snprintf(first, sizeof first, "%s%016llx\n", kStepsMagic2, static_cast<unsigned long long>(seed));
    if (journal.compare(0, kMagic2Bytes, first) == 0) {
        magic = kMagic2Bytes;
        named = true;
    } else if (journal.compare(0, sizeof kStepsMagic - 1, kStepsMagic) == 0) {
        magic = sizeof kStepsMagic - 1;
    } else {
        return std::string();
    }
    size_t at = magic;
    UInt64 previous = seed;
    read->check = seed;
    while (journal.size() - at >= kHeadBytes) {
        const auto* head = reinterpret_cast<const unsigned char*>(journal.data() + at);
        const size_t size = size_t(GetLE(head + 4, 4));
        if (std::memcmp(head, "step", 4) != 0 || size < kLeastPayload || size > kMostPayload ||
            size > journal.size() - at - kHeadBytes)
            break;
        const UInt64 check = RecordCheck(previous, head, journal.data() + at + kHeadBytes, size);
        if (check != GetLE(head + 16, 8)) break;
        read->when = time_t(GetLE(head + 8, 8));
        read->check = check;
        ++read->count;
        previous = check;
        at += kHeadBytes + size;
    }
    // What is left is a kill's mark when it is the start of a record cut
    // short; anything else after a journal known to be this copy's is damage.
    const size_t left = journal.size() - at;
    const auto* head = reinterpret_cast<const unsigned char*>(journal.data() + at);
    const bool cutShort =
        left < kHeadBytes || (std::memcmp(head, "step", 4) == 0 && GetLE(head + 4, 4) >= kLeastPayload &&
                              GetLE(head + 4, 4) <= kMostPayload && GetLE(head + 4, 4) > left - kHeadBytes);
    read->damaged = !cutShort && (named || read->count > 0);
    read->readBytes = at;
    return journal.substr(magic, at - magic);
}

bool StepsCells(const std::string& records, const unsigned char* key, const std::string& salt,
                std::vector<StepsCell>* cells)
{
    cells->clear();
    for (size_t at = 0; records.size() - at >= kHeadBytes;) {
        const auto* head = reinterpret_cast<const unsigned char*>(records.data() + at);
        const size_t size = size_t(GetLE(head + 4, 4));
        if (size < kLeastPayload || size > records.size() - at - kHeadBytes) return false;
        std::string payload = records.substr(at + kHeadBytes, size);
        CryptRecord(&payload, key, salt, at);
        const auto* p = reinterpret_cast<const unsigned char*>(payload.data());
        const bool asRuns = payload.compare(0, kTagBytes, kRunsTag) == 0;
        if (!asRuns && payload.compare(0, kTagBytes, kRecordTag) != 0) return false;
        const size_t entryBytes = asRuns ? 10 : 6;
        const size_t count = GetBE(p + kTagBytes, 4);
        if (count > (size - kTagBytes - 4) / entryBytes) return false;
        for (size_t i = 0; i < count; ++i) {
            const unsigned char* entry = p + kTagBytes + 4 + entryBytes * i;
            cells->push_back(StepsCell{GetBE(entry, 4), UInt16(GetBE(entry + entryBytes - 2, 2)),
                                       asRuns ? GetBE(entry + 4, 4) : 1});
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
        if (layer < 0 || layer >= level->numLayers || cell < 0) continue;
        // A run stops at its layer's end, whatever count it gives.
        const UInt32 end = UInt32(std::min<SInt64>(SInt64(cell) + c.count, level->numPieces));
        for (UInt32 at = UInt32(cell); at < end; ++at)
            level->piece[UInt32(layer)][at] = c.piece;
    }
}

int WriteCopyFile(const std::string& path, const std::function<int(const CopyPut& put)>& write)
{
    const size_t slash = path.rfind('/');
    std::string temp = path.substr(0, slash) + "/." + path.substr(slash + 1) + kSaveTempMarker + "XXXXXX";
    const int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return errno;
    flock(fd, LOCK_EX | LOCK_NB);
    int error = fchmod(fd, 0600) == 0 ? 0 : errno;
    if (error == 0) error = write([fd](const char* bytes, size_t size) { return WriteAll(fd, bytes, size); });
    if (error == 0 && fsync(fd) != 0 && errno != EINVAL && errno != ENOTSUP) error = errno;
    if (error == 0 && rename(temp.c_str(), path.c_str()) != 0) error = errno;
    if (error != 0) unlink(temp.c_str());
    close(fd);
    if (error == 0) SyncFolderOf(path);
    return error;
}

int WriteCopyFile(const std::string& path, const std::string& bytes)
{
    return WriteCopyFile(path, [&bytes](const CopyPut& put) { return put(bytes.data(), bytes.size()); });
}

int AppendSteps(const std::string& path, off_t* length, const std::string& record)
{
    if (*length == 0) {
        const int error = WriteCopyFile(path, record);
        if (error == 0) *length = off_t(record.size());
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
