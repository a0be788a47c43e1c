/*
 * Copies, joins, compares, searches, converts and formats text held either as length-prefixed
 * strings (a count byte, then up to 255 bytes) or as zero-terminated C strings. Length-prefixed
 * copies and appends pass through a few static helpers that take the limit, 31 or 255, as an
 * argument and refuse null pointers with -1. Text becomes an integer through one clamping helper,
 * so out-of-range numbers stop at the 32-bit limits. The text transformer classes compute a result
 * in their constructor and store it in their own buffer, cut at 255 bytes. Only strtok2 remembers
 * anything between calls.
 */
#include "NQ_StringUtils.h"

#include "NQ_MacRoman.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

// A character's position is the six-bit value it stands for: 'A' is 0, 'a' 26, '0' 52 and '/' 63,
// so the order must not change.
const std::string base64_chars = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// ---- length-prefixed strings ------------------------------------------------

SInt16 ClearString(unsigned char* s)
{
    // Only the count byte is reset; the old text bytes stay in place behind it.
    if (!s) return -1;
    s[0] = 0;
    return 0;
}

// Refuses a source that is too long instead of cutting it: with limit 31, a 32-byte string gives
// -1 and dst keeps its old text. The count byte is copied together with the text, hence the + 1,
// and memmove lets the two overlap.
static SInt16 CopyLimited(const unsigned char* src, unsigned char* dst, unsigned limit)
{
    if (!src || !dst || src[0] > limit) return -1;
    std::memmove(dst, src, std::size_t(src[0]) + 1);
    return 0;
}

SInt16 CopyString(const unsigned char* src, unsigned char* dst)
{
    return CopyLimited(src, dst, 31);
}
SInt16 CopyString255(const unsigned char* src, unsigned char* dst)
{
    return CopyLimited(src, dst, 255);
}

// Appends all of src or nothing, so a -1 means dst is unchanged.
static SInt16 AddLimited(const unsigned char* src, unsigned char* dst, unsigned limit)
{
    if (!src || !dst) return -1;
    // The sum is taken as unsigned because a byte would wrap: 200 + 100 must compare as 300, not
    // as 44.
    unsigned total = unsigned(dst[0]) + src[0];
    if (total > limit) return -1;
    // The old count gives the place to append, so the text has to move before dst[0] takes the new
    // total.
    std::memmove(dst + 1 + dst[0], src + 1, src[0]);
    dst[0] = UInt8(total);
    return 0;
}

SInt16 AddString(const unsigned char* src, unsigned char* dst)
{
    return AddLimited(src, dst, 31);
}
SInt16 AddString255(const unsigned char* src, unsigned char* dst)
{
    return AddLimited(src, dst, 255);
}

SInt16 AddNumToString(SInt32 n, unsigned char* dst)
{
    Str255 num;
    NQ_NumToString(n, num);
    return AddLimited(num, dst, 31);
}

SInt16 AddNumToString255(SInt32 n, unsigned char* dst)
{
    Str255 num;
    NQ_NumToString(n, num);
    return AddLimited(num, dst, 255);
}

// Folds only A to Z; accented letters in the upper half of the byte range stay as they are.
static UInt8 FoldCase(UInt8 c)
{
    return (c >= 'A' && c <= 'Z') ? UInt8(c + 32) : c;
}

// Orders two strings without regard to ASCII case, with null counted as empty. If one is the start
// of the other, the shorter comes first: "Ab" against "abc" gives -1.
SInt16 CompString(const unsigned char* a, const unsigned char* b)
{
    unsigned la = a ? a[0] : 0, lb = b ? b[0] : 0;
    if (la == 0) return lb == 0 ? 0 : -1;
    if (lb == 0) return 1;
    unsigned n = la < lb ? la : lb;
    for (unsigned i = 1; i <= n; ++i) {
        UInt8 ca = FoldCase(a[i]), cb = FoldCase(b[i]);
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    if (la == lb) return 0;
    return la < lb ? -1 : 1;
}

// The two flags are ignored: the comparison is byte for byte, so case and accents count whatever
// the caller passes. A null equals only another null.
Boolean NQ_EqualString(const unsigned char* a, const unsigned char* b, Boolean, Boolean)
{
    if (!a || !b) return a == b;
    return a[0] == b[0] && std::memcmp(a + 1, b + 1, a[0]) == 0;
}

// Here a null on either side is unequal, even to another null, unlike the overload for two C
// strings. Checking the lengths first keeps memcmp within both texts.
Boolean EqualStr(const char* c, const unsigned char* p)
{
    if (!c || !p) return 0;
    std::size_t n = std::strlen(c);
    return n == p[0] && std::memcmp(c, p + 1, n) == 0;
}

Boolean EqualStr(const unsigned char* p, const char* c)
{
    return EqualStr(c, p);
}

Boolean EqualStr(const char* a, const char* b)
{
    if (!a || !b) return a == b;
    return std::strcmp(a, b) == 0;
}

Boolean EmptyString(const char* s)
{
    return !s || s[0] == 0;
}
Boolean EmptyString(const unsigned char* s)
{
    return !s || s[0] == 0;
}

void LowercaseString(unsigned char* s)
{
    for (unsigned i = 1; i <= s[0]; ++i)
        s[i] = FoldCase(s[i]);
}

SInt16 CharInCStr(char c, const char* s)
{
    // A zero c is ruled out first, because strchr would find the terminator and report a match.
    return (s && c && std::strchr(s, c)) ? 1 : 0;
}

// ---- conversions --------------------------------------------------------------

SInt16 CToPStr(const char* c, unsigned char* dst)
{
    // Text beyond 255 bytes is dropped, as the count has to fit in one byte; null gives an empty
    // string.
    std::size_t n = c ? strnlen(c, 255) : 0;
    // The text moves up by one before the count is written, so a buffer can be converted in place.
    // Writing dst[0] first would destroy the first character in that case.
    if (n) std::memmove(dst + 1, c, n);
    dst[0] = UInt8(n);
    return SInt16(n);
}

// Needs room for the text and its terminator, 256 bytes at the longest. The count is read before
// the move, which overwrites it when src and dst are the same buffer.
void PToCStr(const unsigned char* src, char* dst)
{
    unsigned n = src[0];
    std::memmove(dst, src + 1, n);
    dst[n] = 0;
}

// Writes at most 11 characters ("-2147483648") after the count byte, so 12 bytes are enough; no
// terminator is added.
void NQ_NumToString(SInt32 n, unsigned char* dst)
{
    char text[16];
    int len = std::snprintf(text, sizeof text, "%ld", long(n));
    dst[0] = UInt8(len);
    std::memcpy(dst + 1, text, std::size_t(len));
}

// atoi without its undefined overflow: the value is held to the 32-bit range.
static SInt32 ToNum(const char* s)
{
    if (!s) return 0;
    errno = 0;
    // Parsing in 64 bits leaves room to see the overflow: "3000000000" arrives whole and is then
    // held to 2147483647. Parsing stops at the first character that is not part of a number, so
    // "12abc" gives 12.
    long long v = std::strtoll(s, nullptr, 10);
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return SInt32(v);
}

void NQ_StringToNum(const unsigned char* s, SInt32* out)
{
    char c[256];
    PToCStr(s, c);
    *out = ToNum(c);
}

SInt32 NQ_StringToNum(const char* s, SInt32* out)
{
    SInt32 v = ToNum(s);
    if (out) *out = v;
    return v;
}

SInt32 NumStr(const unsigned char* s)
{
    SInt32 v = 0;
    if (s) NQ_StringToNum(s, &v);
    return v;
}

SInt32 NumStr(const char* s)
{
    return NQ_StringToNum(s, nullptr);
}

// An empty or null string means "no number" and gives NaN, which DoubleToPString turns back into
// an empty string. Text that does not parse gives 0 instead.
void PStringToDouble(const unsigned char* s, double* out)
{
    if (!s || s[0] == 0) {
        *out = std::nan("");
        return;
    }
    // A lone point is settled here as 0 without going through the parser.
    if (s[0] == 1 && s[1] == '.') {
        *out = 0;
        return;
    }
    char c[256];
    PToCStr(s, c);
    double v = 0;
    if (std::sscanf(c, "%lf", &v) != 1) v = 0;
    *out = v;
}

// Writes value with at most the given number of decimals and drops trailing zeros: 2.50 becomes
// "2.5" and 100.00 becomes "100".
void DoubleToPString(double value, SInt16 decimals, unsigned char* dst)
{
    if (std::isnan(value)) {
        dst[0] = 0;
        return;
    }
    if (decimals < 0) decimals = 0;
    char text[256];
    int len = std::snprintf(text, sizeof text, "%.*f", int(decimals), value);
    // A result over 31 characters is not stored, and dst keeps whatever it held before.
    if (len < 0 || len > 31) return;
    // At most decimals zeros are removed, so the loop cannot reach the whole part: 100 printed
    // with 0 decimals keeps both of its zeros.
    for (int i = 0; i < decimals && len > 0 && text[len - 1] == '0'; ++i)
        --len;
    if (len > 0 && text[len - 1] == '.') --len;
    dst[0] = UInt8(len);
    std::memcpy(dst + 1, text, std::size_t(len));
}

// Stores the code's four bytes with the highest first, the order in which GetCodeFromString reads
// them back.
void GetStringFromCode(unsigned char* dst, OSType code)
{
    dst[0] = 4;
    dst[1] = UInt8(code >> 24);
    dst[2] = UInt8(code >> 16);
    dst[3] = UInt8(code >> 8);
    dst[4] = UInt8(code);
}

// Cuts at the last separator, searching from the end: "a.b.c" becomes "a.b". Without a separator s
// is unchanged. The stem goes back through CopyString and so has to fit its limit of 31.
void StripStringExtension(unsigned char* s, char separator)
{
    for (unsigned i = s[0]; i >= 1; --i) {
        if (s[i] == UInt8(separator)) {
            Str255 cut;
            cut[0] = UInt8(i - 1);
            std::memcpy(cut + 1, s + 1, i - 1);
            CopyString(cut, s);
            return;
        }
    }
}

void StripStringExtension(std::string& s, char separator)
{
    std::size_t at = s.rfind(separator);
    if (at != std::string::npos) s.erase(at);
}

// Gives the text after the last separator, or the whole string if there is none: "a.b.c" gives
// "c", and "abc" gives "abc". A separator at the very end gives an empty result.
void GetStringExtension(const unsigned char* s, unsigned char* dst, char separator)
{
    for (unsigned i = s[0]; i >= 1; --i) {
        if (s[i] == UInt8(separator)) {
            Str255 ext;
            ext[0] = UInt8(s[0] - i);
            std::memcpy(ext + 1, s + i + 1, ext[0]);
            CopyString255(ext, dst);
            return;
        }
    }
    CopyString255(s, dst);
}

void GetStringExtension(const char* s, std::string& dst, char separator)
{
    const char* at = std::strrchr(s, separator);
    dst = at ? at + 1 : s;
}

// ---- C strings ---------------------------------------------------------------

SInt32 strcatmax(char* dst, const char* src, SInt32 max)
{
    std::size_t len = std::strlen(dst);
    if (src && SInt32(len) < max) {
        std::size_t add = strnlen(src, std::size_t(max) - len);
        std::memmove(dst + len, src, add);
        len += add;
    }
    dst[len] = 0;
    return SInt32(len);
}

// Cuts src at max characters and returns the number copied; dst needs one more byte for the
// terminator. A null src or a max below 1 leaves an empty string.
SInt32 strcpymax(char* dst, const char* src, SInt32 max)
{
    std::size_t n = (src && max > 0) ? strnlen(src, std::size_t(max)) : 0;
    if (n) std::memmove(dst, src, n);
    dst[n] = 0;
    return SInt32(n);
}

// Searches backwards from the end; start is the lowest index looked at, not the place where the
// search begins.
SInt32 strrpos(const char* s, char c, SInt32 start)
{
    if (start < 0) start = 0;
    for (SInt32 i = SInt32(std::strlen(s)) - 1; i >= start; --i)
        if (s[i] == c) return i;
    return -1;
}

SInt32 strpos(const char* s, char c, SInt32 start)
{
    SInt32 len = SInt32(std::strlen(s));
    for (SInt32 i = start < 0 ? 0 : start; i < len; ++i)
        if (s[i] == c) return i;
    return -1;
}

// ---- further helpers -----------------------------------------------------------

static SInt16 CopyCLimited(const char* src, unsigned char* dst, std::size_t limit)
{
    if (!src || !dst) return -1;
    // Unlike CopyLimited, this cuts a text that is too long and still returns 0.
    std::size_t n = strnlen(src, limit);
    std::memmove(dst + 1, src, n);
    dst[0] = UInt8(n);
    return 0;
}

SInt16 CopyCString(const char* src, unsigned char* dst)
{
    return CopyCLimited(src, dst, 31);
}
SInt16 CopyCString255(const char* src, unsigned char* dst)
{
    return CopyCLimited(src, dst, 255);
}

static SInt16 AddCLimited(const char* src, unsigned char* dst, std::size_t limit)
{
    if (!src || !dst) return -1;
    std::size_t n = std::strlen(src);
    // Appending is all or nothing here, although copying a C string cuts it.
    if (dst[0] + n > limit) return -1;
    std::memcpy(dst + 1 + dst[0], src, n);
    dst[0] = UInt8(dst[0] + n);
    return 0;
}

SInt16 AddCString(const char* src, unsigned char* dst)
{
    return AddCLimited(src, dst, 31);
}
SInt16 AddCString255(const char* src, unsigned char* dst)
{
    return AddCLimited(src, dst, 255);
}

SInt16 AddCharToString(unsigned char c, unsigned char* dst)
{
    if (!dst || dst[0] >= 31) return -1;
    dst[++dst[0]] = c;
    return 0;
}

void UppercaseString(unsigned char* s)
{
    for (unsigned i = 1; i <= s[0]; ++i)
        if (s[i] >= 'a' && s[i] <= 'z') s[i] = UInt8(s[i] - 32);
}

// Takes 0xCA, the non-breaking space of Mac Roman, as a space too. WhiteSpace does not, and in
// turn accepts tabs and line ends, which this one rejects.
static bool IsSpaceByte(UInt8 c)
{
    return c == 0x20 || c == 0xCA;
}

// Gives each word a capital first letter and small letters after it: "NEW york" becomes "New
// York". Only a space byte starts a new word, so a letter after a hyphen becomes small.
void SmartcaseString(unsigned char* s)
{
    for (unsigned i = 1; i <= s[0]; ++i) {
        bool first = (i == 1) || IsSpaceByte(s[i - 1]);
        UInt8 c = s[i];
        if (first && c >= 'a' && c <= 'z')
            s[i] = UInt8(c - 32);
        else if (!first)
            s[i] = FoldCase(c);
    }
}

// Drops spaces at both ends and reduces each inner run to one plain space: "  a   b " becomes "a
// b".
void StripSpaces(unsigned char* s)
{
    unsigned char out[256];
    unsigned n = 0;
    bool pending = false;
    for (unsigned i = 1; i <= s[0]; ++i) {
        if (IsSpaceByte(s[i])) {
            // A space is only noted here and written once another character follows, which is how
            // trailing ones vanish. Nothing is noted while the output is empty, which drops the
            // leading ones.
            pending = n > 0;
            continue;
        }
        if (pending) out[++n] = ' ';
        pending = false;
        out[++n] = s[i];
    }
    out[0] = UInt8(n);
    std::memcpy(s, out, n + 1);
}

SInt16 CharInPStr(unsigned char c, const unsigned char* s)
{
    if (!s) return 0;
    return std::memchr(s + 1, c, s[0]) ? 1 : 0;
}

// Keeps the text before the first '[': "a[3]" becomes "a". Without a bracket the string stays as
// it is.
void StripStringArray(unsigned char* s)
{
    const void* at = std::memchr(s + 1, '[', s[0]);
    if (at) s[0] = UInt8(static_cast<const unsigned char*>(at) - (s + 1));
}

// Counts the bracket pairs: 0 without brackets, -1 for null, -2 if the numbers of '[' and ']'
// differ. Only the totals are compared, not the order or nesting.
SInt16 GetStringArrayDimensions(const unsigned char* s)
{
    if (!s) return -1;
    SInt16 open = 0, close = 0;
    for (unsigned i = 1; i <= s[0]; ++i) {
        if (s[i] == '[') ++open;
        if (s[i] == ']') ++close;
    }
    return open == close ? open : -2;
}

// Reads the number in the bracket pair given by a dimension counted from 0: for "a[3][12]",
// dimension 1 gives 12. Results of GetStringArrayDimensions below 1 are passed on, and a dimension
// out of range gives -3. Empty brackets read as 0.
SInt32 GetStringArraySize(const unsigned char* s, SInt16 dimension)
{
    if (!s) return -1;
    SInt16 dims = GetStringArrayDimensions(s);
    if (dims < 1) return dims;
    if (dimension < 0 || dimension >= dims) return -3;
    SInt16 seen = -1;
    for (unsigned i = 1; i <= s[0]; ++i) {
        // The test order matters: seen may advance only on a '[', so it always holds the index of
        // the latest bracket opened.
        if (s[i] == '[' && ++seen == dimension) {
            char num[256];
            unsigned n = 0;
            for (unsigned j = i + 1; j <= s[0] && s[j] != ']'; ++j)
                num[n++] = char(s[j]);
            num[n] = 0;
            return ToNum(num);
        }
    }
    return -3;
}

SInt16 WhiteSpace(int c)
{
    return ((c >= 9 && c <= 13) || c == 32) ? 1 : 0;
}

// Turns both '\' and ':' into '/'. The limit leaves out the terminator, so out needs max + 1
// bytes; a null path gives an empty string.
void GetPlatformStr(const char* path, char* out, SInt32 max)
{
    SInt32 n = 0;
    for (; path && path[n] && n < max; ++n) {
        char c = path[n];
        out[n] = (c == '\\' || c == ':') ? '/' : c;
    }
    out[n] = 0;
}

// Tells only equal (0) from different (1), not which text sorts first. The comparison ends at a
// shared terminator or after n characters.
SInt16 strcmplen(const char* a, const char* b, SInt32 n)
{
    for (SInt32 i = 0; i < n; ++i) {
        if (a[i] != b[i]) return 1;
        if (a[i] == 0) return 0;
    }
    return 0;
}

SInt32 strcount(const char* s, char c, SInt32 start)
{
    SInt32 len = SInt32(std::strlen(s)), count = 0;
    for (SInt32 i = start < 0 ? 0 : start; i < len; ++i)
        if (s[i] == c) ++count;
    return count;
}

SInt32 strpos(const char* s, const char* sub, SInt32 start)
{
    SInt32 len = SInt32(std::strlen(s));
    if (start < 0) start = 0;
    // An empty sub is reported as not found. The loops in strrpos and strcount rely on this: they
    // advance by the length of sub and would never end if an empty one matched.
    if (start > len || !sub || !*sub) return -1;
    const char* at = std::strstr(s + start, sub);
    return at ? SInt32(at - s) : -1;
}

SInt32 strrpos(const char* s, const char* sub, SInt32 start)
{
    SInt32 last = -1, at = strpos(s, sub, start);
    SInt32 step = sub ? SInt32(std::strlen(sub)) : 0;
    while (at >= 0) {
        last = at;
        at = strpos(s, sub, at + step);
    }
    return last;
}

// Counts matches that do not overlap, because each search resumes after the whole previous match:
// "aaa" holds "aa" once.
SInt32 strcount(const char* s, const char* sub, SInt32 start)
{
    SInt32 count = 0, at = strpos(s, sub, start);
    SInt32 step = sub ? SInt32(std::strlen(sub)) : 0;
    while (at >= 0) {
        ++count;
        at = strpos(s, sub, at + step);
    }
    return count;
}

static const char kHexDigits[] = "0123456789ABCDEF";

// Packs the two digits as characters, with the high one in the upper byte: 0x4F gives '4' and 'F',
// that is 0x3446. hexToChar reverses it.
UInt16 charToHex(UInt8 byte)
{
    return UInt16((UInt8(kHexDigits[byte >> 4]) << 8) | UInt8(kHexDigits[byte & 15]));
}

// Anything that is not a hex digit counts as 0, so a caller that must tell the two apart has to
// check first, as urldecode does.
static int HexValue(UInt8 c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 0;
}

UInt8 hexToChar(UInt16 digits)
{
    return UInt8((HexValue(UInt8(digits >> 8)) << 4) | HexValue(UInt8(digits)));
}

// Two digits for each byte plus a terminator: out needs 2 * n + 1 bytes. The returned length
// leaves out the terminator.
SInt32 stringToHex(const unsigned char* src, SInt32 n, char* out)
{
    for (SInt32 i = 0; i < n; ++i) {
        out[2 * i] = kHexDigits[src[i] >> 4];
        out[2 * i + 1] = kHexDigits[src[i] & 15];
    }
    out[2 * n] = 0;
    return 2 * n;
}

// Here n counts digits, not bytes; an odd last digit is ignored. The result is raw bytes without a
// terminator, so the returned count is the only length.
SInt32 hexToString(const char* src, SInt32 n, unsigned char* out)
{
    for (SInt32 i = 0; i < n / 2; ++i)
        out[i] = UInt8((HexValue(UInt8(src[2 * i])) << 4) | HexValue(UInt8(src[2 * i + 1])));
    return n / 2;
}

// Puts a backslash before quotes and backslashes and writes a zero byte as \0. Returns the length
// written.
SInt32 addslashes(const char* src, char* out, SInt32 n, SInt32 max)
{
    SInt32 o = 0;
    for (SInt32 i = 0; i < n; ++i) {
        char c = src[i];
        bool esc = c == '\'' || c == '"' || c == '\\' || c == 0;
        // An escaped pair is written whole or not at all, so cut output never ends in half an
        // escape.
        if (o + (esc ? 2 : 1) > max) break;
        if (esc) out[o++] = '\\';
        out[o++] = c == 0 ? '0' : c;
    }
    // The terminator is written only where there is room below max, so output that fills max
    // exactly has none and the returned length must be used. With max 0 the first byte is still
    // cleared.
    if (o < max || max == 0) out[o < max ? o : 0] = 0;
    return o;
}

// Undoes addslashes. Since \0 becomes a real zero byte, the result can contain zeros and the
// returned length counts, not strlen. A single backslash at the end is kept.
SInt32 stripslashes(const char* src, char* out, SInt32 max)
{
    SInt32 o = 0;
    for (SInt32 i = 0; src[i] && o < max; ++i) {
        char c = src[i];
        if (c == '\\' && src[i + 1]) {
            c = src[++i];
            if (c == '0') c = 0;
        }
        out[o++] = c;
    }
    if (o < max) out[o] = 0;
    return o;
}

// Keeps ASCII letters, digits, '-' and '_', and writes other bytes as %XX, so a space becomes %20.
// It returns how many source bytes were used, not the output length; a value below n means that
// out was full. A negative n takes the whole C string.
SInt32 urlencode(const char* src, char* out, SInt32 n, SInt32 max)
{
    if (n < 0) n = SInt32(std::strlen(src));
    // Three bytes for each source byte is the worst case, when everything is escaped.
    if (max < 0) max = 3 * n;
    SInt32 o = 0, i = 0;
    for (; i < n; ++i) {
        UInt8 c = UInt8(src[i]);
        bool keep = std::isalnum(c) || c == '-' || c == '_';
        // What isalnum accepts above 127 depends on the locale; the second test makes those bytes
        // always escaped.
        if (keep && c < 128) {
            if (o + 1 > max) break;
            out[o++] = char(c);
        } else {
            if (o + 3 > max) break;
            out[o++] = '%';
            out[o++] = kHexDigits[c >> 4];
            out[o++] = kHexDigits[c & 15];
        }
    }
    if (o < max) out[o] = 0;
    return i;
}

// Turns '+' into a space and %XX into its byte, and copies a '%' without two hex digits as it is.
// Like urlencode it returns the source bytes used and adds a terminator only if there is room
// below max.
SInt32 urldecode(const char* src, char* out, SInt32 n, SInt32 max)
{
    if (n < 0) n = SInt32(std::strlen(src));
    if (max < 0) max = n;
    SInt32 o = 0, i = 0;
    while (i < n && o < max) {
        char c = src[i];
        if (c == '+') {
            out[o++] = ' ';
            ++i;
        } else if (c == '%' && i + 2 < n + 1 && std::isxdigit(UInt8(src[i + 1])) &&
                   std::isxdigit(UInt8(src[i + 2]))) {
            out[o++] = char((HexValue(UInt8(src[i + 1])) << 4) | HexValue(UInt8(src[i + 2])));
            i += 3;
        } else {
            out[o++] = c;
            ++i;
        }
    }
    if (o < max) out[o] = 0;
    return i;
}

// Counts the starts of words, so runs of spaces and spaces at the ends add nothing. Only a plain
// space separates; a tab belongs to a word.
static SInt32 CountWordsIn(const unsigned char* s, std::size_t n)
{
    SInt32 words = 0;
    bool in = false;
    for (std::size_t i = 0; i < n; ++i) {
        bool space = s[i] == ' ';
        if (!space && !in) ++words;
        in = !space;
    }
    return words;
}

SInt32 CountWords(const char* s)
{
    return s ? CountWordsIn(reinterpret_cast<const unsigned char*>(s), std::strlen(s)) : 0;
}

SInt32 CountWords(const unsigned char* s)
{
    return s ? CountWordsIn(s + 1, s[0]) : 0;
}

// Appends the nth word of src to dst, counting from 1: with n 2, "red  blue" adds "blue". No space
// is put in between. Returns -1 if there is no such word or if dst cannot take it.
SInt16 AddStringWord(SInt32 n, const unsigned char* src, unsigned char* dst)
{
    if (!src || !dst) return -1;
    SInt32 word = 0;
    unsigned i = 1;
    while (i <= src[0]) {
        while (i <= src[0] && src[i] == ' ')
            ++i;
        if (i > src[0]) break;
        unsigned startAt = i;
        while (i <= src[0] && src[i] != ' ')
            ++i;
        if (++word == n) {
            Str255 piece;
            piece[0] = UInt8(i - startAt);
            std::memcpy(piece + 1, src + startAt, piece[0]);
            return AddString255(piece, dst);
        }
    }
    return -1;
}

// Pads with zeros on the left: 7 at width 3 gives "007". A number wider than width is written
// whole. With the width held to 11, out never needs more than 12 bytes.
void NumToStringLength(SInt32 n, char* out, SInt16 width)
{
    if (width > 11) width = 11;
    char text[16];
    int len = std::snprintf(text, sizeof text, "%d", int(n));
    int pad = width > len ? width - len : 0;
    std::memset(out, '0', std::size_t(pad));
    std::memcpy(out + pad, text, std::size_t(len) + 1);
}

// Stricter than NumStr: after leading plus signs, zeros and white space, only an optional minus
// and digits may follow up to the end. "12a" therefore gives 0 with *ok 0, where NumStr gives 12.
// Text with nothing left after the skipping, such as "000", is accepted as 0.
SInt32 ParseNum(const char* s, Boolean* ok)
{
    *ok = 0;
    if (!s) return 0;
    while (*s == '+' || *s == '0' || *s == ' ' || *s == '\t' || *s == '\r' || *s == '\n')
        ++s;
    const char* digits = s;
    if (*digits == '-') ++digits;
    for (const char* p = digits; *p; ++p)
        if (*p < '0' || *p > '9') return 0;
    *ok = 1;
    return ToNum(s);
}

double DoubStr(const unsigned char* s)
{
    double v;
    PStringToDouble(s, &v);
    return v;
}

// Goes through a length-prefixed copy, so null and empty text give NaN and text beyond 255 bytes
// is not looked at.
double DoubStr(const char* s)
{
    Str255 p;
    CToPStr(s, p);
    return DoubStr(p);
}

// Uses the stream's default format with six significant digits: 1234567 becomes "1.23457e+06".
std::string StringOfDouble(double value)
{
    std::ostringstream out;
    out << value;
    return out.str();
}

// Packs the first four characters with the first in the highest byte, filling short strings with
// spaces: "AB" gives 0x41422020. Null gives four spaces.
OSType GetCodeFromString(const unsigned char* s)
{
    OSType code = 0;
    for (unsigned i = 1; i <= 4; ++i)
        code = (code << 8) | ((s && i <= s[0]) ? s[i] : UInt8(' '));
    return code;
}

// Returns the text of the next tag that does not start with '/', ended in place by overwriting its
// '>', and sets *rest to what follows. For "</b><i>x" it gives "i" and rest "x". To go on, pass
// rest back in: the text from s to the first '<' is tried as a tag as well.
char* FindTags(char* s, char** rest)
{
    if (rest) *rest = nullptr;
    for (char* piece = s; piece;) {
        char* next = std::strchr(piece, '<');
        char* close = std::strchr(piece, '>');
        // A '<' before the next '>' means that this piece never closes, so the search moves on to
        // the piece after that '<'.
        if (*piece != '/' && close && (!next || close < next)) {
            *close = 0;
            if (rest) *rest = close + 1;
            return piece;
        }
        piece = next ? next + 1 : nullptr;
    }
    return nullptr;
}

// Like strtok, but the separator is matched as a whole string, not as a set of characters. Pass
// the text once, then null for each further token. The position is shared by all callers, so two
// texts cannot be split in turns, and the text is modified.
char* strtok2(char* s, const char* separator)
{
    static char* scan = nullptr;
    if (s) scan = s;
    if (!scan || !separator || !*separator) return nullptr;
    std::size_t n = std::strlen(separator);
    // Skipping leading separators means that empty tokens are never returned: "a::::b" split at
    // "::" gives "a" and "b".
    while (std::strncmp(scan, separator, n) == 0)
        scan += n;
    if (!*scan) {
        scan = nullptr;
        return nullptr;
    }
    char* token = scan;
    char* end = std::strstr(scan, separator);
    if (end) {
        *end = 0;
        scan = end + n;
    } else {
        scan = nullptr;
    }
    return token;
}

// Cuts s at the first occurrence of mark: gives the text after it, or null.
static char* CutAt(char* s, const char* mark)
{
    if (!s) return nullptr;
    char* at = std::strstr(s, mark);
    if (!at) return nullptr;
    *at = 0;
    return at + std::strlen(mark);
}

void ParseUrl(char* url, char** scheme, char** host, char** port, char** user, char** password, char** path,
              char** query, char** fragment)
{
    // The cuts run from the back of the URL. The fragment goes first because it may contain '?',
    // then the query, because it may contain "://" or '/'.
    char* frag = CutAt(url, "#");
    char* q = CutAt(url, "?");
    char* sch = nullptr;
    char* rest = url;
    if (url && std::strstr(url, "://")) {
        sch = url;
        rest = CutAt(url, "://");
    }
    char* p = CutAt(rest, "/");
    char* authority = rest;
    char* u = nullptr;
    char* pw = nullptr;
    // User and password are taken off before the port is looked for; otherwise the colon between
    // them would be read as the one before the port.
    if (authority && std::strchr(authority, '@')) {
        u = authority;
        authority = CutAt(authority, "@");
        pw = CutAt(u, ":");
    }
    char* po = CutAt(authority, ":");
    auto give = [](char** out, char* value) {
        if (out) *out = value;
    };
    give(scheme, sch);
    give(host, authority && *authority ? authority : nullptr);
    give(port, po);
    give(user, u);
    give(password, pw);
    give(path, p);
    give(query, q);
    give(fragment, frag);
}

bool ConvertUnicodeToCStr(const char* utf8, std::string& macRoman)
{
    return UTF8ToMacRoman(utf8 ? utf8 : "", macRoman);
}

void ConvertCStrToUnicode(const char* macRoman, std::string& utf8)
{
    utf8 = MacRomanToUTF8(macRoman ? macRoman : "");
}

// Builds the name in a local array first, so a name that grows past kHFSNameMax returns -1 and
// leaves *name untouched. One byte may become two units, which is why the length is checked at
// each character.
SInt16 ConvertPStrToUnicode(const unsigned char* pstr, HFSUniStr255* name)
{
    if (!pstr || !name) return -1;
    char16_t units[kHFSNameMax];
    std::size_t n = 0;
    for (int i = 1; i <= pstr[0]; ++i) {
        char16_t pair[2];
        int k = MacRomanToHFSUnicode(pstr[i], pair);
        if (n + k > kHFSNameMax) return -1;
        for (int j = 0; j < k; ++j)
            units[n++] = pair[j];
    }
    name->length = UInt16(n);
    std::memcpy(name->unicode, units, n * sizeof(char16_t));
    return 0;
}

SInt16 ConvertUnicodeToPStr(const HFSUniStr255* name, unsigned char* pstr)
{
    std::string bytes;
    if (!name || !pstr || name->length > kHFSNameMax) return -1;
    if (!HFSUnicodeToMacRoman(name->unicode, name->length, bytes)) return -1;
    pstr[0] = UInt8(bytes.size());
    std::memcpy(pstr + 1, bytes.data(), bytes.size());
    return 0;
}

// ---- formatting -----------------------------------------------------------------

namespace nq_format {
// A printf over a typed argument list: each conversion is rebuilt in spec and given to snprintf
// with a value of the matching type. Output is cut to fit and always ends in a zero byte; the
// returned length is what was stored. The capacity must be at least 1.
std::size_t Format(char* buffer, std::size_t capacity, const char* f, const Arg* args, std::size_t n)
{
    std::size_t len = 0, k = 0;
    buffer[0] = 0;
    auto room = [&] { return capacity - len; };
    auto put = [&](int written) {
        // snprintf returns the length it wanted, not what it wrote. With capacity 10 and len 6, a
        // result of 8 characters stores only 3, so len becomes 9, the place of the terminator.
        if (written > 0) len += std::size_t(written) < room() ? std::size_t(written) : room() - 1;
    };
    auto intArg = [&]() -> long long {
        if (k >= n) return 0;
        const Arg& a = args[k++];
        return a.kind == kArgUnsigned ? (long long)a.u : a.i;
    };
    for (std::size_t i = 0; f[i] && len + 1 < capacity;) {
        if (f[i] != '%') {
            buffer[len++] = f[i++];
            buffer[len] = 0;
            continue;
        }
        if (f[i + 1] == '%') {
            buffer[len++] = '%';
            buffer[len] = 0;
            i += 2;
            continue;
        }
        // Rebuild the conversion with our own length modifier.
        char spec[64];
        std::size_t s = 0;
        spec[s++] = f[i++];
        while ((f[i] == '-' || f[i] == '+' || f[i] == ' ' || f[i] == '#' || f[i] == '0') && s < 8)
            spec[s++] = f[i++];
        if (f[i] == '*') {
            // A '*' takes its number from the arguments before the value itself, as in C: "%*d"
            // with 5 and 42 is rebuilt with the width 5.
            s += std::size_t(std::snprintf(spec + s, 16, "%d", int(intArg())));
            ++i;
        } else
            while (f[i] >= '0' && f[i] <= '9' && s < 24)
                spec[s++] = f[i++];
        if (f[i] == '.') {
            spec[s++] = f[i++];
            if (f[i] == '*') {
                s += std::size_t(std::snprintf(spec + s, 16, "%d", int(intArg())));
                ++i;
            } else
                while (f[i] >= '0' && f[i] <= '9' && s < 44)
                    spec[s++] = f[i++];
        }
        // Length modifiers are counted but kept out of spec, since integers are always passed as
        // long long. They narrow the value instead: %hd turns 70000 into 4464. Without a modifier
        // the value is narrowed to int.
        int hs = 0, ls = 0;
        while (f[i] == 'h' || f[i] == 'l' || f[i] == 'L' || f[i] == 'q' || f[i] == 'j' || f[i] == 'z' ||
               f[i] == 't') {
            if (f[i] == 'h')
                ++hs;
            else
                ++ls;
            ++i;
        }
        char c = f[i];
        if (!c) break;
        ++i;
        // A conversion without an argument left ends the formatting, and the text so far is the
        // result.
        if (k >= n) break;
        const Arg& a = args[k++];
        char* out = buffer + len;
        if (c == 'd' || c == 'i') {
            long long v = a.kind == kArgUnsigned ? (long long)a.u : a.i;
            if (ls) {
                // long and long long values are formatted whole
            } else if (hs == 1)
                v = short(v);
            else if (hs >= 2)
                v = (signed char)(v);
            else
                v = int(v);
            spec[s++] = 'l', spec[s++] = 'l', spec[s++] = c, spec[s] = 0;
            put(std::snprintf(out, room(), spec, v));
        } else if (c == 'u' || c == 'o' || c == 'x' || c == 'X') {
            unsigned long long v = a.kind == kArgUnsigned ? a.u : (unsigned long long)a.i;
            if (ls) {
            } else if (hs == 1)
                v = (unsigned short)(v);
            else if (hs >= 2)
                v = (unsigned char)(v);
            else
                v = (unsigned int)(v);
            spec[s++] = 'l', spec[s++] = 'l', spec[s++] = c, spec[s] = 0;
            put(std::snprintf(out, room(), spec, v));
        } else if (c == 'c') {
            spec[s++] = c, spec[s] = 0;
            put(std::snprintf(out, room(), spec, int((unsigned char)(a.kind == kArgUnsigned ? a.u : a.i))));
        } else if (c == 's') {
            spec[s++] = c, spec[s] = 0;
            // A null string, or an argument that is not a C string, prints as "(null)" instead of
            // being followed as a pointer.
            put(std::snprintf(out, room(), spec, a.kind == kArgCStr && a.s ? a.s : "(null)"));
        } else if (c == 'p') {
            spec[s++] = c, spec[s] = 0;
            put(std::snprintf(out, room(), spec, a.kind == kArgCStr ? static_cast<const void*>(a.s) : a.p));
        } else {
            spec[s++] = c, spec[s] = 0;
            // The remaining conversions are given a double; an argument of another kind prints as
            // 0.
            put(std::snprintf(out, room(), spec, a.kind == kArgDouble ? a.d : 0.0));
        }
    }
    buffer[len] = 0;
    return len;
}
} // namespace nq_format

// ---- string classes ------------------------------------------------------------

Str& Str::set(const char* s)
{
    if (s == buffer) return *this;
    std::size_t n = s ? strnlen(s, 255) : 0;
    if (n) std::memmove(buffer, s, n);
    buffer[n] = 0;
    return *this;
}

Str& Str::set(const unsigned char* s)
{
    std::size_t n = s ? s[0] : 0;
    if (n) std::memmove(buffer, s + 1, n);
    buffer[n] = 0;
    return *this;
}

// The first null piece ends the list: ended stays set and later pieces are ignored. A piece that
// passes 255 characters is cut.
void JoinCStrs2::Append(const char* piece, bool& ended)
{
    if (!piece) ended = true;
    if (!ended) strcatmax(buffer, piece, 255);
}

PStr::PStr(const char* s)
{
    CToPStr(s, buffer);
}

// Ends at the first null piece as well, but a piece that does not fit is left out whole, because
// AddString255 does not cut.
void JoinPStrs2::Append(const unsigned char* piece, bool& ended)
{
    if (!piece) ended = true;
    if (!ended) AddString255(piece, buffer);
}

StrDoub::StrDoub(double value, SInt16 decimals)
{
    DoubleToPString(value, decimals, buffer);
}

bool operator==(const PStrClass& a, const PStrClass& b)
{
    return EqualStr(static_cast<const unsigned char*>(a), static_cast<const unsigned char*>(b));
}

bool operator==(const PStrClass& a, const StrClass& b)
{
    return EqualStr(static_cast<const char*>(b), static_cast<const unsigned char*>(a));
}

bool operator==(const StrClass& a, const StrClass& b)
{
    return std::strcmp(static_cast<const char*>(a), static_cast<const char*>(b)) == 0;
}

// ---- text transformers ------------------------------------------------------------

static void SetText(char* buffer, const std::string& text)
{
    // Room is kept for the terminator: 255 characters and a zero byte, so buffer must hold 256.
    std::size_t n = text.size() < 255 ? text.size() : 255;
    std::memcpy(buffer, text.data(), n);
    buffer[n] = 0;
}

// With which 0, any white space matches; otherwise only that exact character does.
static bool Matches(char c, char which)
{
    return which == 0 ? WhiteSpace(UInt8(c)) != 0 : c == which;
}

Chr::Chr(char c)
{
    buffer[0] = c;
    buffer[1] = 0;
}

LTrim::LTrim(const char* s, char c)
{
    if (!s) s = "";
    while (*s && Matches(*s, c))
        ++s;
    SetText(buffer, s);
}

RTrim::RTrim(const char* s, char c)
{
    std::string t = s ? s : "";
    while (!t.empty() && Matches(t.back(), c))
        t.pop_back();
    SetText(buffer, t);
}

// Here count is the number of characters to add, not the final width: "7" with count 2 and '0'
// gives "007". If the result passes 255, the end of s is lost.
LPad::LPad(const char* s, SInt32 count, char c)
{
    std::string t(std::size_t(count > 0 ? (count < 255 ? count : 255) : 0), c);
    SetText(buffer, t + (s ? s : ""));
}

RPad::RPad(const char* s, SInt32 count, char c)
{
    std::string t = s ? s : "";
    if (count > 0) t.append(std::size_t(count < 255 ? count : 255), c);
    SetText(buffer, t);
}

// On entry *count is the largest number of replacements, on return the number made. A null count
// means no limit.
StrReplace::StrReplace(const char* s, char from, char to, SInt32* count)
{
    std::string t = s ? s : "";
    SInt32 made = 0;
    for (char& ch : t) {
        if (count && made >= *count) break;
        if (ch == from) {
            ch = to;
            ++made;
        }
    }
    if (count) *count = made;
    SetText(buffer, t);
}

// Passes the address of its own parameter, so the number serves as a limit and the count made is
// not reported.
StrReplace::StrReplace(const char* s, char from, char to, SInt32 count) : StrReplace(s, from, to, &count) {}

StrReplace::StrReplace(const char* s, const char* from, const char* to, SInt32* count)
{
    std::string t = s ? s : "", out;
    std::string f = from ? from : "", r = to ? to : "";
    SInt32 made = 0;
    std::size_t at = 0;
    // An empty from matches nothing, and the text is copied unchanged. Searching resumes after
    // each match in the source, so inserted text is not searched again: "aaa" with "aa" to "b"
    // gives "ba".
    while (!f.empty()) {
        if (count && made >= *count) break;
        std::size_t hit = t.find(f, at);
        if (hit == std::string::npos) break;
        out.append(t, at, hit - at);
        out += r;
        at = hit + f.size();
        ++made;
    }
    out.append(t, at, std::string::npos);
    if (count) *count = made;
    SetText(buffer, out);
}

StrReplace::StrReplace(const char* s, const char* from, const char* to, SInt32 count)
    : StrReplace(s, from, to, &count)
{
}

StrRev::StrRev(const char* s)
{
    std::string t = s ? s : "";
    SetText(buffer, std::string(t.rbegin(), t.rend()));
}

PlatformStr::PlatformStr(const char* path)
{
    if (!path) path = "/";
    GetPlatformStr(path, buffer, 255);
}

// A negative start counts from the end, and a negative length leaves off that many characters at
// the end. For "abcdef", start -3 and length 2 give "de"; start 1 and length -2 give "bcd".
SubStr::SubStr(const char* s, SInt32 start, SInt32 length)
{
    std::string t = s ? s : "";
    SInt32 len = SInt32(t.size());
    if (start < 0) start = len + start < 0 ? 0 : len + start;
    if (start >= len) {
        buffer[0] = 0;
        return;
    }
    // Comparing length with what is left, before adding, keeps start + length from overflowing
    // when a caller passes a huge length to mean "the rest".
    SInt32 end = length < 0 ? len + length : (length > len - start ? len : start + length);
    SetText(buffer, end > start ? t.substr(std::size_t(start), std::size_t(end - start)) : std::string());
}

Repeat::Repeat(const char* s, SInt32 n)
{
    std::string t, piece = s ? s : "";
    // Stops once the buffer's 255 characters are covered, or at once for an empty piece, so a huge
    // n costs nothing extra.
    for (SInt32 i = 0; i < n && t.size() < 255 && !piece.empty(); ++i)
        t += piece;
    SetText(buffer, t);
}

// Changes only the first letter of each word and leaves the rest alone, unlike SmartcaseString:
// "big RED" in upper mode gives "Big RED". A separator of 0 means any white space.
static void CaseWords(char* buffer, const char* s, char separator, bool upper)
{
    std::string t = s ? s : "";
    bool start = true;
    for (char& c : t) {
        if (start && !Matches(c, separator))
            c = char(upper ? std::toupper(UInt8(c)) : std::tolower(UInt8(c)));
        start = Matches(c, separator);
    }
    SetText(buffer, t);
}

LCWords::LCWords(const char* s, char separator)
{
    CaseWords(buffer, s, separator, false);
}
UCWords::UCWords(const char* s, char separator)
{
    CaseWords(buffer, s, separator, true);
}

LCFirst::LCFirst(const char* s)
{
    SetText(buffer, s ? s : "");
    // An empty string needs no check: the character changed is then the terminator, which stays 0.
    buffer[0] = char(std::tolower(UInt8(buffer[0])));
}

UCFirst::UCFirst(const char* s)
{
    SetText(buffer, s ? s : "");
    buffer[0] = char(std::toupper(UInt8(buffer[0])));
}

StrToLower::StrToLower(const char* s)
{
    SetText(buffer, s ? s : "");
    for (char* p = buffer; *p; ++p)
        *p = char(std::tolower(UInt8(*p)));
}

StrToUpper::StrToUpper(const char* s)
{
    SetText(buffer, s ? s : "");
    for (char* p = buffer; *p; ++p)
        *p = char(std::toupper(UInt8(*p)));
}

// Replaces ^0 to ^3 with the texts, the first occurrence of each only; a null text leaves its mark
// standing. The marks are handled in order on the changed string, so a ^1 inside text0 can be
// filled by text1.
void ParamText_Str(std::string& s, const char* text0, const char* text1, const char* text2, const char* text3)
{
    const char* texts[4] = {text0, text1, text2, text3};
    for (int i = 0; i < 4; ++i) {
        if (!texts[i]) continue;
        char key[3] = {'^', char('0' + i), 0};
        std::size_t at = s.find(key);
        if (at != std::string::npos) s.replace(at, 2, texts[i]);
    }
}
