// Cipher, packing and base64 of stored byte blocks.
#include "NQ_DataUtils.h"

#include "NQ_Report.h"
#include "NQ_StringUtils.h"

#include <algorithm>
#include <cstring>
#include <new>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

// ---- cipher ---------------------------------------------------------------

// Length byte 31 and the mask's characters once loaded; length 0 before.
static unsigned char keyMASK[32];

static bool MaskChar(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

short SetKeyMask(const unsigned char* mask)
{
    if (!mask || mask[0] != 31) return -1;
    for (int i = 1; i <= 31; i++)
        if (!MaskChar(mask[i])) return -1;
    std::memcpy(keyMASK, mask, 32);
    return 0;
}

Boolean KeyMaskLoaded()
{
    return keyMASK[0] == 31;
}

void SecureZero(void* bytes, size_t size)
{
    volatile unsigned char* p = static_cast<unsigned char*>(bytes);
    for (size_t i = 0; i < size; i++)
        p[i] = 0;
}

void ClearKeyMask()
{
    SecureZero(keyMASK, sizeof keyMASK);
}

void Crypt(char* data, long length, const unsigned char* key)
{
    if (length <= 31) {
        ErrorDialog("Can't encrypt less than 32 bytes of data.", "Crypt", 0, 1);
        return;
    }
    int n = key ? key[0] : 0;
    if (n == 0) return;

    unsigned char S[256];
    for (int i = 0; i < 256; i++)
        S[i] = (unsigned char)i;
    unsigned char j = 0;
    for (int i = 0; i < 256; i++) {
        j = (unsigned char)(j + S[i] + key[(i % n) + 1]);
        unsigned char t = S[i];
        S[i] = S[j];
        S[j] = t;
    }

    unsigned char i = 0;
    j = 0;
    unsigned char* p = (unsigned char*)data;
    for (long k = 0; k < length; k++) {
        i = (unsigned char)(i + 1);
        j = (unsigned char)(j + S[i]);
        unsigned char t = S[i];
        S[i] = S[j];
        S[j] = t;
        p[k] ^= S[(unsigned char)(S[i] + S[j])];
    }
}

void CryptData(char* data, long length, const unsigned char* password)
{
    unsigned char key[32] = {0};
    int n = password ? password[0] : 0;
    if (n > 31) n = 31;
    if (n > 0 && !KeyMaskLoaded()) ErrorDialog("The key mask has not been loaded.", "CryptData()", 0, 1);
    key[0] = (unsigned char)n;
    for (int k = 1; k <= n; k++)
        key[k] = password[k] ^ keyMASK[k];
    Crypt(data, length, key);
    std::memset(key, 0, sizeof key);
}

SaltedCipher::SaltedCipher(const unsigned char* password, const void* salt, size_t saltSize, UInt64 place)
{
    unsigned char key[256];
    size_t n = password ? std::min<size_t>(password[0], 31) : 0;
    if (n > 0 && !KeyMaskLoaded()) ErrorDialog("The key mask has not been loaded.", "SaltedCipher", 0, 1);
    for (size_t k = 0; k < n; k++)
        key[k] = password[k + 1] ^ keyMASK[k + 1];
    saltSize = std::min(saltSize, sizeof key - n - 8);
    std::memcpy(key + n, salt, saltSize);
    n += saltSize;
    for (int b = 0; b < 8; b++)
        key[n++] = (unsigned char)(place >> (8 * b));
    for (int k = 0; k < 256; k++)
        state[k] = (unsigned char)k;
    unsigned char m = 0;
    for (int k = 0; k < 256; k++) {
        m = (unsigned char)(m + state[k] + key[size_t(k) % n]);
        std::swap(state[k], state[m]);
    }
    SecureZero(key, sizeof key);
    char dropped[512];
    for (int k = 0; k < 6; k++)
        Apply(dropped, sizeof dropped);
    SecureZero(dropped, sizeof dropped);
}

SaltedCipher::~SaltedCipher()
{
    SecureZero(state, sizeof state);
    i = j = 0;
}

void SaltedCipher::Apply(char* data, size_t length)
{
    unsigned char* p = (unsigned char*)data;
    for (size_t k = 0; k < length; k++) {
        i = (unsigned char)(i + 1);
        j = (unsigned char)(j + state[i]);
        std::swap(state[i], state[j]);
        p[k] ^= state[(unsigned char)(state[i] + state[j])];
    }
}

// ---- packing --------------------------------------------------------------

static const long kChunk = 127;

// PackBits of one chunk (at most 127 bytes) into out; gives the packed size
// (at most 128). Runs of three or more equal bytes are repeats; the rest are
// literals. Where equal bytes stand is found for the whole chunk first, a
// bit for each place, so that a literal is passed over at once.
static long PackChunk(const unsigned char* src, long n, unsigned char* out)
{
    using Bits = unsigned __int128;
    // same: bit k when byte k equals byte k + 1; three: when k + 2 does too.
    UInt64 same16[8] = {}; // 16 places each
    long k = 0;
#if defined(__SSE2__)
    for (; k + 17 <= n; k += 16) {
        const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + k));
        const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + k + 1));
        same16[k / 16] = UInt64(_mm_movemask_epi8(_mm_cmpeq_epi8(here, next)));
    }
#endif
    for (; k + 1 < n; k++)
        same16[k / 16] |= UInt64(src[k] == src[k + 1]) << (k % 16);
    const UInt64 sameLow = same16[0] | same16[1] << 16 | same16[2] << 32 | same16[3] << 48;
    const UInt64 sameHigh = same16[4] | same16[5] << 16 | same16[6] << 32 | same16[7] << 48;
    const Bits same = Bits(sameHigh) << 64 | sameLow;
    const Bits three = same & (same >> 1);
    long o = 0, i = 0;
    while (i < n) {
        if ((three >> i) & 1) {
            // The run: the equal neighbours from i on.
            const Bits rest = ~(same >> i);
            const UInt64 low = UInt64(rest);
            const long run = 1 + (low ? __builtin_ctzll(low) : 64 + __builtin_ctzll(UInt64(rest >> 64)));
            out[o++] = (unsigned char)(1 - run); // -(run - 1)
            out[o++] = src[i];
            i += run;
            continue;
        }
        // Literals up to the next run of three.
        const Bits ahead = three >> i;
        const UInt64 low = UInt64(ahead), high = UInt64(ahead >> 64);
        const long next = low ? __builtin_ctzll(low) : high ? 64 + __builtin_ctzll(high) : n - i;
        out[o++] = (unsigned char)(next - 1);
        std::memcpy(out + o, src + i, size_t(next));
        o += next;
        i += next;
    }
    return o;
}

long PackedSizeMost(long length)
{
    // Worst case: every chunk grows by its header byte.
    if (length < 0) length = 0;
    return 4 + length + (length + kChunk - 1) / kChunk;
}

long CompressDataInto(const void* src, long length, unsigned char* out)
{
    if (length < 0) length = 0;
    unsigned long L = (unsigned long)length;
    out[0] = (unsigned char)(L >> 24);
    out[1] = (unsigned char)(L >> 16);
    out[2] = (unsigned char)(L >> 8);
    out[3] = (unsigned char)L;
    long o = 4;
    const unsigned char* s = (const unsigned char*)src;
    for (long done = 0; done < length; done += kChunk) {
        long n = length - done < kChunk ? length - done : kChunk;
        o += PackChunk(s + done, n, out + o);
    }
    return o;
}

Ptr CompressData(const void* src, long length, long* packedSize)
{
    const long room = PackedSizeMost(length);
    unsigned char* out = new (std::nothrow) unsigned char[room];
    if (!out) return nullptr;
    const long o = CompressDataInto(src, length, out);
    if (o == room) {
        *packedSize = o;
        return (Ptr)out;
    }
    // Hand back a block of the exact size.
    unsigned char* exact = new (std::nothrow) unsigned char[o];
    if (!exact) {
        delete[] out;
        return nullptr;
    }
    std::memcpy(exact, out, o);
    delete[] out;
    *packedSize = o;
    return (Ptr)exact;
}

// The stated length of a packed block, or false when the block cannot hold
// it: two packed bytes give at most 128 bytes, so a larger stated length
// cannot be produced and is refused before anything is allocated for it.
static bool StatedLength(const unsigned char* p, long packedSize, unsigned long* length)
{
    if (!p || packedSize < 4) return false;
    const unsigned long L = ((unsigned long)p[0] << 24) | ((unsigned long)p[1] << 16) |
                            ((unsigned long)p[2] << 8) | (unsigned long)p[3];
    if (L > (unsigned long)(packedSize - 4) * 64) return false;
    *length = L;
    return true;
}

// Unpacks the runs after the stated length L: copy(from, at, count) for
// literal bytes and fill(value, at, count) for repeats, `at` being the offset
// in the output. Gives how many bytes came, short of L when the data ends early
// or a run would pass L.
// `ahead(in, o)` may take the next run itself first (true), moving both on.
template <class Copy, class Fill, class Ahead>
static unsigned long ExpandRuns(const unsigned char* p, long packedSize, unsigned long L, Copy copy,
                                Fill fill, Ahead ahead)
{
    long in = 4;
    unsigned long o = 0;
    while (o < L) {
        if (ahead(in, o)) continue;
        if (in >= packedSize) break;
        signed char h = (signed char)p[in++];
        if (h >= 0) {
            unsigned long count = (unsigned long)h + 1;
            if (count > L - o || in + (long)count > packedSize) break;
            copy(p + in, o, count);
            in += count;
            o += count;
        } else if (h != -128) {
            unsigned long count = (unsigned long)(1 - h);
            if (count > L - o || in >= packedSize) break;
            fill(p[in++], o, count);
            o += count;
        }
    }
    return o;
}

Ptr ExpandData(const void* packed, long packedSize, long* length, short* error)
{
    const unsigned char* p = (const unsigned char*)packed;
    unsigned long L = 0;
    if (!StatedLength(p, packedSize, &L)) {
        *error = kExpandMalformed;
        return nullptr;
    }
    unsigned char* out = new (std::nothrow) unsigned char[L ? L : 1];
    if (!out) {
        *error = kExpandNoMemory;
        return nullptr;
    }
    const unsigned long o = ExpandRuns(
        p, packedSize, L,
        [out](const unsigned char* from, unsigned long at, unsigned long count) {
            std::memcpy(out + at, from, count);
        },
        [out](unsigned char value, unsigned long at, unsigned long count) {
            std::memset(out + at, value, count);
        },
        [](long&, unsigned long&) { return false; });
    if (o < L) {
        delete[] out;
        *error = kExpandMalformed;
        return nullptr;
    }
    *length = (long)L;
    return (Ptr)out;
}

long ExpandDataInto(const void* packed, long packedSize, unsigned char* const* parts, unsigned long partSize,
                    int partCount, bool zeroed, short* error)
{
    const unsigned char* p = (const unsigned char*)packed;
    unsigned long L = 0;
    const unsigned long kept = partCount > 0 ? partSize * (unsigned long)partCount : 0;
    if (!StatedLength(p, packedSize, &L) || L < kept) {
        *error = kExpandMalformed;
        return -1;
    }
    // Runs come in order: the block being written and the place in it. A run
    // may cross from one block into the next; what lies past the blocks is not kept.
    int part = 0;
    unsigned long offset = 0;
    auto each = [&](unsigned long, unsigned long count, auto put) {
        while (count > 0 && part < partCount) {
            const unsigned long n = std::min(count, partSize - offset);
            put(parts[part] + offset, n);
            count -= n;
            offset += n;
            if (offset == partSize) {
                ++part;
                offset = 0;
            }
        }
    };
    // Where every byte is written, a run with room for the longest run after it
    // in its block (and in the packed bytes) is written as a longest run, in a
    // few wide moves instead of a call: the runs after it write over the rest.
    constexpr unsigned long kLongestRun = 128;
    const unsigned char* const packedEnd = p + packedSize;
    auto whole = [&](unsigned long count) {
        return !zeroed && part < partCount && offset + kLongestRun < partSize && count <= kLongestRun;
    };
    const unsigned long o = ExpandRuns(
        p, packedSize, L,
        [&](const unsigned char* from, unsigned long at, unsigned long count) {
            if (whole(count) && packedEnd - from >= long(kLongestRun)) {
                std::memcpy(parts[part] + offset, from, kLongestRun);
                offset += count;
                return;
            }
            each(at, count, [&](unsigned char* to, unsigned long n) {
                std::memcpy(to, from, n);
                from += n;
            });
        },
        [&](unsigned char value, unsigned long at, unsigned long count) {
            if (whole(count)) {
                std::memset(parts[part] + offset, value, kLongestRun);
                offset += count;
                return;
            }
            each(at, count, [&](unsigned char* to, unsigned long n) {
                if (value || !zeroed) std::memset(to, value, n);
            });
        },
        [&](long& in, unsigned long& at) {
            // Most runs, where the longest run fits in the block, the packed
            // bytes and the stated length: a short one (a level's pieces
            // are mostly short runs) in one move, literal or repeat alike.
            if (zeroed || part >= partCount || offset + kLongestRun > partSize ||
                in + 1 + long(kLongestRun) > packedSize || L - at < kLongestRun)
                return false;
            const unsigned header = p[in];
            if (header == 128) {
                in++;
                return true;
            }
            const bool literal = header < 128;
            const unsigned long count = literal ? header + 1 : 257 - header;
            unsigned char* to = parts[part] + offset;
            bool moved = false;
#if defined(__SSE2__)
            if (count <= 16) {
                const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + in + 1));
                const __m128i repeated = _mm_set1_epi8(char(p[in + 1]));
                const __m128i pick = _mm_set1_epi8(literal ? char(-1) : char(0));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(to),
                                 _mm_or_si128(_mm_and_si128(pick, bytes), _mm_andnot_si128(pick, repeated)));
                moved = true;
            }
#endif
            if (!moved && literal) std::memcpy(to, p + in + 1, kLongestRun);
            if (!moved && !literal) std::memset(to, p[in + 1], kLongestRun);
            in += literal ? long(count) + 1 : 2;
            at += count;
            offset += count;
            if (offset == partSize) {
                ++part;
                offset = 0;
            }
            return true;
        });
    if (o < L) {
        *error = kExpandMalformed;
        return -1;
    }
    return (long)L;
}

// ---- base64 ---------------------------------------------------------------

static const int kBase64NoLimit = 134217727;

// Each character's six bits; 0x80 for every character that ends the text
// ('=', white space and anything else outside the alphabet).
static constexpr auto kBase64Values = [] {
    struct Table
    {
        unsigned char v[256];
    } t{};
    for (int c = 0; c < 256; c++)
        t.v[c] = 0x80;
    for (int c = 'A'; c <= 'Z'; c++)
        t.v[c] = (unsigned char)(c - 'A');
    for (int c = 'a'; c <= 'z'; c++)
        t.v[c] = (unsigned char)(c - 'a' + 26);
    for (int c = '0'; c <= '9'; c++)
        t.v[c] = (unsigned char)(c - '0' + 52);
    t.v['+'] = 62;
    t.v['/'] = 63;
    return t;
}();

// Each character's six bits at their place in a group of four (the first
// character's highest), so that a group is its four values or'd together;
// bit 24 for a character outside the alphabet.
static constexpr auto kBase64Placed = [] {
    struct Table
    {
        unsigned int v[4][256];
    } t{};
    for (int k = 0; k < 4; k++)
        for (int c = 0; c < 256; c++) {
            const unsigned value = kBase64Values.v[c];
            t.v[k][c] = value < 64 ? value << (18 - 6 * k) : 1u << 24;
        }
    return t;
}();

bool is_base64(unsigned char c)
{
    return kBase64Values.v[c] < 64;
}

unsigned int base64_encodeSizeNeeded(unsigned int n)
{
    if (n == 0) return 0;
    return (unsigned int)((unsigned long long)n * 4 / 3 + 5);
}

unsigned int base64_decodeSizeNeeded(unsigned int n)
{
    if (n == 0) return 0;
    return (unsigned int)(((unsigned long long)n * 3 + 12) / 4);
}

#if defined(__x86_64__) || defined(__i386__)
// Whole blocks of 12 bytes, 16 characters each, while a block's 16 bytes can
// be read and its characters fit: each group of three bytes spread into four
// of six bits, each of those then moved to its character by the range it
// lies in. Gives how many bytes were read; the characters written are four
// for each three of them.
[[gnu::target("ssse3")]] static int EncodeBlocksSSSE3(const unsigned char* s, char* d, int length, int maxOut)
{
    const __m128i spread = _mm_setr_epi8(1, 0, 2, 1, 4, 3, 5, 4, 7, 6, 8, 7, 10, 9, 11, 10);
    const __m128i highMask = _mm_set1_epi32(0x0FC0FC00), highShift = _mm_set1_epi32(0x04000040);
    const __m128i lowMask = _mm_set1_epi32(0x003F03F0), lowShift = _mm_set1_epi32(0x01000010);
    const __m128i offsets =
        _mm_setr_epi8('a' - 26, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52,
                      '0' - 52, '0' - 52, '0' - 52, '+' - 62, '/' - 63, 'A', 0, 0);
    int i = 0, o = 0;
    while (i + 16 <= length && o + 16 <= maxOut) {
        const __m128i in = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i)), spread);
        const __m128i sixes = _mm_or_si128(_mm_mulhi_epu16(_mm_and_si128(in, highMask), highShift),
                                           _mm_mullo_epi16(_mm_and_si128(in, lowMask), lowShift));
        // 0 for 26 to 51, 1 to 10 for the digits, 11 and 12 for '+' and '/', 13 for 0 to 25.
        __m128i range = _mm_subs_epu8(sixes, _mm_set1_epi8(51));
        range =
            _mm_or_si128(range, _mm_and_si128(_mm_cmpgt_epi8(_mm_set1_epi8(26), sixes), _mm_set1_epi8(13)));
        const __m128i chars = _mm_add_epi8(sixes, _mm_shuffle_epi8(offsets, range));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + o), chars);
        i += 12;
        o += 16;
    }
    return i;
}
#endif

int base64_encode(const void* src, char* dst, int length, int maxOut)
{
    const unsigned char* s = (const unsigned char*)src;
    if (length < 0) length = (int)std::strlen((const char*)src);
    if (maxOut < 0) maxOut = kBase64NoLimit;
    int o = 0, i = 0;
    auto put = [&](char c) {
        if (o >= maxOut) return false;
        dst[o++] = c;
        return true;
    };
    // Whole groups of three while their four characters fit; the rest, and
    // an output too small, character by character below.
    const char* alphabet = base64_chars.data();
#if defined(__x86_64__) || defined(__i386__)
    static const bool ssse3 = __builtin_cpu_supports("ssse3");
    if (ssse3) {
        i = EncodeBlocksSSSE3(s, dst, length, maxOut);
        o = i / 3 * 4;
    }
#endif
    for (; i + 3 <= length && o + 4 <= maxOut; i += 3, o += 4) {
        const unsigned long group = (unsigned long)s[i] << 16 | (unsigned long)s[i + 1] << 8 | s[i + 2];
        dst[o] = alphabet[group >> 18];
        dst[o + 1] = alphabet[(group >> 12) & 0x3F];
        dst[o + 2] = alphabet[(group >> 6) & 0x3F];
        dst[o + 3] = alphabet[group & 0x3F];
    }
    for (; i < length; i += 3) {
        int left = length - i;
        unsigned long group = (unsigned long)s[i] << 16;
        if (left > 1) group |= (unsigned long)s[i + 1] << 8;
        if (left > 2) group |= s[i + 2];
        int chars = left >= 3 ? 4 : left + 1;
        for (int k = 0; k < 4; k++) {
            char c = k < chars ? base64_chars[(group >> (18 - 6 * k)) & 0x3F] : '=';
            if (!put(c)) {
                dst[0] = 0;
                return -1;
            }
        }
    }
    dst[o] = 0;
    return o;
}

#if defined(__x86_64__) || defined(__i386__)
// Whole blocks of 16 characters, 12 bytes each, while they are all in the
// alphabet and their bytes fit: 16 characters at a time, each character's
// six bits found by the upper half of its byte (and '/' on its own), the
// alphabet checked by both halves. Gives how many characters were read; the
// bytes written are three for each four of them, and none past them. A text
// decoded where it lies is never written ahead of what is still to read.
[[gnu::target("ssse3")]] static int DecodeBlocksSSSE3(const unsigned char* s, unsigned char* d, int length,
                                                      int maxOut)
{
    const __m128i lowBits = _mm_setr_epi8(0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x13,
                                          0x1A, 0x1B, 0x1B, 0x1B, 0x1A);
    const __m128i highBits = _mm_setr_epi8(0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08, 0x10, 0x10, 0x10,
                                           0x10, 0x10, 0x10, 0x10, 0x10);
    const __m128i shifts = _mm_setr_epi8(0, 16, 19, 4, -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0);
    const __m128i nibble = _mm_set1_epi8(0x0F), slash = _mm_set1_epi8('/');
    const __m128i pairs = _mm_set1_epi32(0x01400140), quads = _mm_set1_epi32(0x00011000);
    const __m128i order = _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
    int i = 0, o = 0;
    while (i + 16 <= length && o + 12 <= maxOut) {
        const __m128i in = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        const __m128i high = _mm_and_si128(_mm_srli_epi32(in, 4), nibble);
        const __m128i low = _mm_and_si128(in, nibble);
        const __m128i outside =
            _mm_and_si128(_mm_shuffle_epi8(lowBits, low), _mm_shuffle_epi8(highBits, high));
        if (_mm_movemask_epi8(_mm_cmpgt_epi8(outside, _mm_setzero_si128())) != 0) break;
        const __m128i shift = _mm_shuffle_epi8(shifts, _mm_add_epi8(_mm_cmpeq_epi8(in, slash), high));
        const __m128i values = _mm_add_epi8(in, shift);
        const __m128i merged = _mm_madd_epi16(_mm_maddubs_epi16(values, pairs), quads);
        const __m128i bytes = _mm_shuffle_epi8(merged, order);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(d + o), bytes);
        const int last = _mm_cvtsi128_si32(_mm_srli_si128(bytes, 8));
        std::memcpy(d + o + 8, &last, 4);
        i += 16;
        o += 12;
    }
    return i;
}
#endif

int base64_decode(const char* src, void* dst, int length, int maxOut)
{
    const unsigned char* s = (const unsigned char*)src;
    unsigned char* d = (unsigned char*)dst;
    if (length < 0) length = (int)std::strlen(src);
    if (maxOut < 0) maxOut = kBase64NoLimit;
    const unsigned char* v = kBase64Values.v;
    int o = 0, i = 0;
    // Whole groups of four while they are all in the alphabet and their three
    // bytes fit; the rest character by character below, so that the text ends
    // and an output too small show exactly where they do.
    const auto& placed = kBase64Placed.v;
#if defined(__x86_64__) || defined(__i386__)
    static const bool ssse3 = __builtin_cpu_supports("ssse3");
    if (ssse3) {
        i = DecodeBlocksSSSE3(s, d, length, maxOut);
        o = i / 4 * 3;
    }
#endif
    while (i + 4 <= length && o + 3 <= maxOut) {
        const unsigned group =
            placed[0][s[i]] | placed[1][s[i + 1]] | placed[2][s[i + 2]] | placed[3][s[i + 3]];
        if (group >> 24) break;
        d[o] = (unsigned char)(group >> 16);
        d[o + 1] = (unsigned char)(group >> 8);
        d[o + 2] = (unsigned char)group;
        o += 3;
        i += 4;
    }
    int k = 0;
    unsigned long group = 0;
    for (; i < length && v[s[i]] < 64; i++) {
        group = (group << 6) | v[s[i]];
        if (++k == 4) {
            for (int b = 0; b < 3; b++) {
                if (o >= maxOut) return -1;
                d[o++] = (unsigned char)(group >> (16 - 8 * b));
            }
            k = 0;
            group = 0;
        }
    }
    // A final group of k characters gives k - 1 bytes.
    if (k > 1) {
        group <<= 6 * (4 - k);
        for (int b = 0; b < k - 1; b++) {
            if (o >= maxOut) return -1;
            d[o++] = (unsigned char)(group >> (16 - 8 * b));
        }
    }
    return o;
}

// ---- bit and byte tools ---------------------------------------------------

long CalcChecksum(char* data, long length)
{
    if (!data) return -1;
    const unsigned char* p = (const unsigned char*)data;
    UInt32 sum = 0;
    long i = 0;
    for (; i + 4 <= length; i += 4)
        sum += ((UInt32)p[i] << 24) | ((UInt32)p[i + 1] << 16) | ((UInt32)p[i + 2] << 8) | p[i + 3];
    for (; i < length; i++)
        sum += (UInt32)(SInt32)(signed char)p[i];
    return (long)(SInt32)sum;
}

Boolean TestBit(void* block, long n)
{
    return (((unsigned char*)block)[n / 8] & (0x80 >> (n % 8))) != 0;
}

void SetBit(void* block, long n)
{
    ((unsigned char*)block)[n / 8] |= (unsigned char)(0x80 >> (n % 8));
}

void ClearBit(void* block, long n)
{
    ((unsigned char*)block)[n / 8] &= (unsigned char)~(0x80 >> (n % 8));
}

unsigned long ReadBits(void* block, long first, unsigned long count)
{
    if (count > 32) count = 32;
    unsigned long v = 0;
    for (unsigned long i = 0; i < count; i++)
        if (TestBit(block, first + (long)i)) v |= 1UL << i;
    return v;
}

unsigned long SetBits(void* block, long first, unsigned long count, unsigned long value)
{
    if (count > 32) count = 32;
    for (unsigned long i = 0; i < count; i++) {
        if (value & (1UL << i))
            SetBit(block, first + (long)i);
        else
            ClearBit(block, first + (long)i);
    }
    return count;
}

void SwapShortBytes(void* block, long size)
{
    unsigned char* p = (unsigned char*)block;
    if (size > 2) size &= ~1L;
    for (long lo = 1, hi = size - 2; lo < hi; lo += 2, hi -= 2) {
        unsigned char t = p[lo];
        p[lo] = p[hi];
        p[hi] = t;
    }
}
