// Cipher, packing and base64 of stored byte blocks.
#include "NQ_DataUtils.h"

#include "NQ_Report.h"
#include "NQ_StringUtils.h"

#include <cstring>
#include <new>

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

// ---- packing --------------------------------------------------------------

static const long kChunk = 127;

// PackBits of one chunk (at most 127 bytes) into out; gives the packed size
// (at most 128). Runs of three or more equal bytes are repeats; the rest are
// literals.
static long PackChunk(const unsigned char* src, long n, unsigned char* out)
{
    long o = 0, i = 0;
    while (i < n) {
        long run = 1;
        while (i + run < n && src[i + run] == src[i])
            run++;
        if (run >= 3) {
            out[o++] = (unsigned char)(1 - run); // -(run - 1)
            out[o++] = src[i];
            i += run;
            continue;
        }
        // Literals up to the next run of three.
        long start = i;
        while (i < n) {
            if (i + 2 < n && src[i] == src[i + 1] && src[i] == src[i + 2]) break;
            i++;
        }
        long count = i - start;
        out[o++] = (unsigned char)(count - 1);
        std::memcpy(out + o, src + start, count);
        o += count;
    }
    return o;
}

Ptr CompressData(const void* src, long length, long* packedSize)
{
    if (length < 0) length = 0;
    // Worst case: every chunk grows by its header byte.
    long chunks = (length + kChunk - 1) / kChunk;
    long room = 4 + length + chunks;
    unsigned char* out = new (std::nothrow) unsigned char[room];
    if (!out) return nullptr;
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

Ptr ExpandData(const void* packed, long packedSize, long* length, short* error)
{
    const unsigned char* p = (const unsigned char*)packed;
    if (!p || packedSize < 4) {
        *error = kExpandMalformed;
        return nullptr;
    }
    unsigned long L = ((unsigned long)p[0] << 24) | ((unsigned long)p[1] << 16) | ((unsigned long)p[2] << 8) |
                      (unsigned long)p[3];
    // Two packed bytes give at most 128 bytes: a larger stated length cannot
    // be produced, so it is refused before anything is allocated.
    if (L > (unsigned long)(packedSize - 4) * 64) {
        *error = kExpandMalformed;
        return nullptr;
    }
    unsigned char* out = new (std::nothrow) unsigned char[L ? L : 1];
    if (!out) {
        *error = kExpandNoMemory;
        return nullptr;
    }
    long in = 4;
    unsigned long o = 0;
    while (o < L) {
        if (in >= packedSize) break;
        signed char h = (signed char)p[in++];
        if (h >= 0) {
            unsigned long count = (unsigned long)h + 1;
            if (count > L - o || in + (long)count > packedSize) break;
            std::memcpy(out + o, p + in, count);
            in += count;
            o += count;
        } else if (h != -128) {
            unsigned long count = (unsigned long)(1 - h);
            if (count > L - o || in >= packedSize) break;
            std::memset(out + o, p[in++], count);
            o += count;
        }
    }
    if (o < L) {
        delete[] out;
        *error = kExpandMalformed;
        return nullptr;
    }
    *length = (long)L;
    return (Ptr)out;
}

// ---- base64 ---------------------------------------------------------------

static const int kBase64NoLimit = 134217727;

static int Base64Value(unsigned char c)
{
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    return 63; // '/'
}

bool is_base64(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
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

int base64_encode(const void* src, char* dst, int length, int maxOut)
{
    const unsigned char* s = (const unsigned char*)src;
    if (length < 0) length = (int)std::strlen((const char*)src);
    if (maxOut < 0) maxOut = kBase64NoLimit;
    int o = 0;
    auto put = [&](char c) {
        if (o >= maxOut) return false;
        dst[o++] = c;
        return true;
    };
    for (int i = 0; i < length; i += 3) {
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

int base64_decode(const char* src, void* dst, int length, int maxOut)
{
    const unsigned char* s = (const unsigned char*)src;
    unsigned char* d = (unsigned char*)dst;
    if (length < 0) length = (int)std::strlen(src);
    if (maxOut < 0) maxOut = kBase64NoLimit;
    int o = 0, k = 0;
    unsigned long group = 0;
    for (int i = 0; i < length && s[i] != '=' && is_base64(s[i]); i++) {
        group = (group << 6) | (unsigned long)Base64Value(s[i]);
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
