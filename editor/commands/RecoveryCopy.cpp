#include "RecoveryCopy.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "NQ_DataUtils.h"
#include "NQ_Levels.h"
#include "NQ_PLISTs.h"
#include "NQ_StringUtils.h"

namespace {

// An older editor's copies begin with the first line, this one's with the second.
constexpr char kMagic[] = "Tarn Level Editor recovery copy 1\n";
constexpr char kMagic2[] = "Tarn Level Editor recovery copy 2\n";
// The place in its salt's streams of a copy's data (its records take theirs
// from their journal, far below).
constexpr UInt64 kDataPlace = ~UInt64(0);
constexpr size_t kSaltBytes = 16;

// A check of the whole copy, eight bytes a step: a copy costs no more than a
// save. An older editor's seeded it with the copy's length; this one's is
// made as the copy is written, before its length is known.
UInt64 CopyHash(const char* p, size_t n)
{
    return HashBytes(1469598103934665603ULL ^ n, p, n);
}
constexpr UInt64 kCheckSeed = 0x5461726e436f7079ULL;

// A copy's bytes as they are made, handed on a block at a time and checked
// as they go: the whole is never in memory.
class CopyOutput
{
  public:
    explicit CopyOutput(const CopyPut& sink) : sink(sink) { block.reserve(kBlock); }
    int Put(const char* bytes, size_t size)
    {
        while (error == 0 && size > 0) {
            const size_t n = std::min(size, kBlock - block.size());
            block.append(bytes, n);
            bytes += n;
            size -= n;
            if (block.size() == kBlock) Flush();
        }
        return error;
    }
    int Put(const std::string& text) { return Put(text.data(), text.size()); }
    // The check's line after the rest: 0, or the reason a write failed.
    int End()
    {
        Flush();
        char end[32];
        std::snprintf(end, sizeof end, "end %016llx\n", static_cast<unsigned long long>(check));
        if (error == 0) error = sink(end, std::strlen(end));
        size += std::strlen(end);
        return error;
    }
    UInt64 Check() const { return check; }
    size_t Size() const { return size; }

  private:
    // A multiple of the check's eight-byte steps: its blocks check as the whole does.
    static constexpr size_t kBlock = 65536;
    void Flush()
    {
        if (error != 0 || block.empty()) return;
        check = HashBytes(check, block.data(), block.size());
        size += block.size();
        error = sink(block.data(), block.size());
        block.clear();
    }
    const CopyPut& sink;
    std::string block;
    UInt64 check = kCheckSeed;
    size_t size = 0;
    int error = 0;
};

// One field: its tag, its length and its bytes, so that any byte may stand in a value.
void PutField(std::string* out, const char* tag, const std::string& value)
{
    *out += tag;
    *out += ' ';
    *out += std::to_string(value.size());
    *out += '\n';
    *out += value;
    *out += '\n';
}

bool TakeField(const std::string& in, size_t* at, const char* tag, std::string* value)
{
    const size_t tagLength = std::strlen(tag);
    if (in.compare(*at, tagLength, tag) != 0 || *at + tagLength >= in.size() || in[*at + tagLength] != ' ')
        return false;
    size_t p = *at + tagLength + 1;
    size_t length = 0, digits = 0;
    while (p < in.size() && in[p] >= '0' && in[p] <= '9' && digits < 12) {
        length = length * 10 + size_t(in[p] - '0');
        ++p;
        ++digits;
    }
    if (digits == 0 || p >= in.size() || in[p] != '\n') return false;
    ++p;
    if (length > in.size() - p || p + length >= in.size() || in[p + length] != '\n') return false;
    value->assign(in, p, length);
    *at = p + length + 1;
    return true;
}

bool ReadSeen(const std::string& text, RecoveryCopy* copy)
{
    copy->seenKnown = !text.empty();
    if (text.empty()) return true;
    unsigned long long device = 0, inode = 0, hash = 0;
    long long size = 0, mSec = 0, cSec = 0;
    long mNsec = 0, cNsec = 0;
    int hashed = 0, racy = 0;
    if (std::sscanf(text.c_str(), "%llu %llu %lld %lld %ld %lld %ld %d %llu %d", &device, &inode, &size,
                    &mSec, &mNsec, &cSec, &cNsec, &hashed, &hash, &racy) != 10)
        return false;
    FileSeen& s = copy->seen;
    s.device = dev_t(device);
    s.inode = ino_t(inode);
    s.size = off_t(size);
    s.modified = {time_t(mSec), mNsec};
    s.changed = {time_t(cSec), cNsec};
    s.hashed = hashed != 0;
    s.hash = hash;
    s.racy = racy != 0;
    return true;
}

std::string HexOf(const std::string& bytes)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char c : bytes) {
        hex += kDigits[c >> 4];
        hex += kDigits[c & 15];
    }
    return hex;
}

bool FromHex(const std::string& hex, std::string* bytes)
{
    auto digit = [](char c) {
        return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    };
    if (hex.size() % 2 != 0) return false;
    bytes->clear();
    for (size_t i = 0; i < hex.size(); i += 2) {
        const int high = digit(hex[i]), low = digit(hex[i + 1]);
        if (high < 0 || low < 0) return false;
        *bytes += char(high * 16 + low);
    }
    return true;
}

// The copy's lines before its data, which runs from them to the check's line.
int PutCopyHead(CopyOutput* out, const RecoveryCopy& copy)
{
    std::string head = kMagic2;
    PutField(&head, "levels", copy.levelsFile);
    PutField(&head, "level", copy.level);
    PutField(&head, "when", std::to_string(static_cast<long long>(copy.when)));
    PutField(&head, "seen", RecoveryCopySeenText(copy));
    PutField(&head, "sealed", copy.sealed ? "1" : "0");
    PutField(&head, "salt", HexOf(copy.salt));
    head += "data\n";
    return out->Put(head);
}

} // namespace

std::string RecoveryCopySeenText(const RecoveryCopy& copy)
{
    if (!copy.seenKnown) return std::string();
    const FileSeen& s = copy.seen;
    char text[256];
    std::snprintf(text, sizeof text, "%llu %llu %lld %lld %ld %lld %ld %d %llu %d",
                  static_cast<unsigned long long>(s.device), static_cast<unsigned long long>(s.inode),
                  static_cast<long long>(s.size), static_cast<long long>(s.modified.tv_sec),
                  s.modified.tv_nsec, static_cast<long long>(s.changed.tv_sec), s.changed.tv_nsec,
                  s.hashed ? 1 : 0, static_cast<unsigned long long>(s.hash), s.racy ? 1 : 0);
    return text;
}

std::string RecoveryCopyBytes(const RecoveryCopy& copy)
{
    std::string bytes;
    const CopyPut put = [&bytes](const char* p, size_t n) {
        bytes.append(p, n);
        return 0;
    };
    CopyOutput out(put);
    PutCopyHead(&out, copy);
    out.Put(copy.data);
    out.Put("\n", 1);
    out.End();
    return bytes;
}

bool ReadRecoveryCopy(const std::string& bytes, RecoveryCopy* copy)
{
    const size_t magic = sizeof kMagic - 1;
    static_assert(sizeof kMagic == sizeof kMagic2);
    const bool older = bytes.compare(0, magic, kMagic) == 0;
    if (bytes.size() < magic + 21 || (!older && bytes.compare(0, magic, kMagic2) != 0)) return false;
    const size_t endAt = bytes.size() - 21;
    char end[32];
    std::snprintf(end, sizeof end, "end %016llx\n",
                  static_cast<unsigned long long>(older ? CopyHash(bytes.data(), endAt)
                                                        : HashBytes(kCheckSeed, bytes.data(), endAt)));
    if (bytes.compare(endAt, 21, end) != 0) return false;
    const std::string body = bytes.substr(0, endAt);
    size_t at = magic;
    std::string when, seen, sealed, salt;
    RecoveryCopy read;
    if (!TakeField(body, &at, "levels", &read.levelsFile) || !TakeField(body, &at, "level", &read.level) ||
        !TakeField(body, &at, "when", &when) || !TakeField(body, &at, "seen", &seen) ||
        !TakeField(body, &at, "sealed", &sealed))
        return false;
    if (older) {
        if (!TakeField(body, &at, "data", &read.data) || at != body.size()) return false;
    } else {
        // The data runs from its line to the line before the check.
        if (!TakeField(body, &at, "salt", &salt) || !FromHex(salt, &read.salt) ||
            body.compare(at, 5, "data\n") != 0 || body.size() < at + 6 || body.back() != '\n')
            return false;
        read.data = body.substr(at + 5, body.size() - 1 - (at + 5));
    }
    // A time of more digits than any clock gives is no copy's (and would not fit).
    if (read.level.empty() || read.level.size() > 31 || read.data.empty() || when.empty() ||
        when.size() > 18 || when.find_first_not_of("0123456789") != std::string::npos ||
        !ReadSeen(seen, &read))
        return false;
    read.when = time_t(std::stoll(when));
    read.sealed = sealed == "1";
    *copy = std::move(read);
    return true;
}

// The whole copy: its lines, then the level's file a piece at a time (under
// a levels file's password, enciphered with the copy's salt, not as the
// level's file is), then its check.
int WriteWholeRecoveryCopy(const RecoveryCopy& copy, const LevelFileImage& image, const CopyPut& put,
                           UInt64* check, size_t* bytes)
{
    CopyOutput out(put);
    int error = PutCopyHead(&out, copy);
    const unsigned char* key = image.Key();
    std::unique_ptr<SaltedCipher> cipher;
    if (!EmptyString(key))
        cipher = std::make_unique<SaltedCipher>(key, copy.salt.data(), copy.salt.size(), kDataPlace);
    std::vector<char> piece;
    const bool whole = error == 0 && image.WritePlain([&](const char* bytes, size_t size) {
        if (cipher) {
            piece.assign(bytes, bytes + size);
            cipher->Apply(piece.data(), size);
            bytes = piece.data();
        }
        error = out.Put(bytes, size);
        return error == 0;
    });
    if (!whole && error == 0) error = EIO;
    if (error == 0) error = out.Put("\n", 1);
    if (error == 0) error = out.End();
    *check = out.Check();
    *bytes = out.Size();
    return error;
}

// A whole copy's salt: never the same twice.
std::string NewRecoveryCopySalt()
{
    static std::random_device randomDevice;
    std::string salt;
    while (salt.size() < kSaltBytes) {
        const unsigned word = randomDevice();
        salt.append(reinterpret_cast<const char*>(&word), std::min(sizeof word, kSaltBytes - salt.size()));
    }
    return salt;
}

std::string RecoveryLevelFilePath(const std::string& levelsFile, const std::string& level)
{
    std::string path;
    const std::string file = level + ".plist";
    if (!JoinPathName(levelsFile, file.c_str(), &path)) return std::string();
    return path;
}

// A copy's level data, read under `key`, as the level's file is enciphered
// now (under `fileKey`): the level and its sets then load as the file's own.
std::string RecoveryDataUnderFileKey(std::string bytes, const unsigned char* key,
                                     const unsigned char* fileKey)
{
    if (EqualStr(key, fileKey)) return bytes;
    if (!EmptyString(key)) CryptData(bytes.data(), long(bytes.size()), key);
    if (!EmptyString(fileKey)) CryptData(bytes.data(), long(bytes.size()), fileKey);
    return bytes;
}

// A copy's level data as the level's file would hold it under `key`: a
// copy's own salt taken off.
std::string RecoveryCopyDataUnder(const RecoveryCopy& copy, const unsigned char* key)
{
    if (copy.salt.empty() || EmptyString(key)) return copy.data;
    std::string bytes = copy.data;
    SaltedCipher(key, copy.salt.data(), copy.salt.size(), kDataPlace).Apply(bytes.data(), bytes.size());
    CryptData(bytes.data(), long(bytes.size()), key);
    return bytes;
}

// Whether a copy's level data reads under `key` (empty: none); nothing changes.
bool RecoveryDataReadsWithKey(const std::string& bytes, const unsigned char* key)
{
    FILE* file = fmemopen(const_cast<char*>(bytes.data()), bytes.size(), "rb");
    if (!file) return false;
    PlistTag root;
    bool whole = false;
    const short read =
        EmptyString(key) ? root.LoadFile(file, &whole) : root.LoadEncryptedFile(file, key, &whole);
    root.DeleteChildren();
    std::fclose(file);
    return read == 0 && whole;
}
