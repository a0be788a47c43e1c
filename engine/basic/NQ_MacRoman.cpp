/*
 * Converts text between Mac Roman bytes and Unicode, either as UTF-8 or as the UTF-16 units of the
 * file system. One table for the upper 128 bytes serves both directions: decoding indexes it,
 * encoding searches it. UTF-8 input passes through NextChar, which validates and decodes, then
 * Compose, which joins a base letter with a following mark, and then the search for a byte. A
 * second table of compositions is read forwards for that joining and backwards to decompose names
 * for the file system. The converters that can fail build their result apart and hand it over only
 * on success.
 */
#include "NQ_MacRoman.h"

#include <algorithm>
#include <cstring>
#include <vector>

// Bytes 0x80-0xFF; 0x00-0x7F are the same in both.
static const char16_t kHighHalf[128] = {
    0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1, 0x00E0, 0x00E2, 0x00E4, 0x00E3, 0x00E5,
    0x00E7, 0x00E9, 0x00E8, 0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3, 0x00F2, 0x00F4,
    0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC, 0x2020, 0x00B0, 0x00A2, 0x00A3, 0x00A7, 0x2022, 0x00B6,
    0x00DF, 0x00AE, 0x00A9, 0x2122, 0x00B4, 0x00A8, 0x2260, 0x00C6, 0x00D8, 0x221E, 0x00B1, 0x2264, 0x2265,
    0x00A5, 0x00B5, 0x2202, 0x2211, 0x220F, 0x03C0, 0x222B, 0x00AA, 0x00BA, 0x03A9, 0x00E6, 0x00F8, 0x00BF,
    0x00A1, 0x00AC, 0x221A, 0x0192, 0x2248, 0x2206, 0x00AB, 0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5,
    0x0152, 0x0153, 0x2013, 0x2014, 0x201C, 0x201D, 0x2018, 0x2019, 0x00F7, 0x25CA, 0x00FF, 0x0178, 0x2044,
    0x20AC, 0x2039, 0x203A, 0xFB01, 0xFB02, 0x2021, 0x00B7, 0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1,
    0x00CB, 0x00C8, 0x00CD, 0x00CE, 0x00CF, 0x00CC, 0x00D3, 0x00D4, 0xF8FF, 0x00D2, 0x00DA, 0x00DB, 0x00D9,
    0x0131, 0x02C6, 0x02DC, 0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7,
};

// A base letter and one combining mark that compose to a Mac Roman character.
struct Composition
{
    char16_t base;
    char16_t mark;
    char16_t composed;
};

// Searched by base and mark in Compose, and by composed in MacRomanToHFSUnicode, so both the pair
// and the composed value must stay unique. A mark below 0x0300 would never be found, since Compose
// rejects it before searching.
static const Composition kCompositions[] = {
    {0x003D, 0x0338, 0x2260}, {0x0041, 0x0300, 0x00C0}, {0x0041, 0x0301, 0x00C1}, {0x0041, 0x0302, 0x00C2},
    {0x0041, 0x0303, 0x00C3}, {0x0041, 0x0308, 0x00C4}, {0x0041, 0x030A, 0x00C5}, {0x0043, 0x0327, 0x00C7},
    {0x0045, 0x0300, 0x00C8}, {0x0045, 0x0301, 0x00C9}, {0x0045, 0x0302, 0x00CA}, {0x0045, 0x0308, 0x00CB},
    {0x0049, 0x0300, 0x00CC}, {0x0049, 0x0301, 0x00CD}, {0x0049, 0x0302, 0x00CE}, {0x0049, 0x0308, 0x00CF},
    {0x004E, 0x0303, 0x00D1}, {0x004F, 0x0300, 0x00D2}, {0x004F, 0x0301, 0x00D3}, {0x004F, 0x0302, 0x00D4},
    {0x004F, 0x0303, 0x00D5}, {0x004F, 0x0308, 0x00D6}, {0x0055, 0x0300, 0x00D9}, {0x0055, 0x0301, 0x00DA},
    {0x0055, 0x0302, 0x00DB}, {0x0055, 0x0308, 0x00DC}, {0x0059, 0x0308, 0x0178}, {0x0061, 0x0300, 0x00E0},
    {0x0061, 0x0301, 0x00E1}, {0x0061, 0x0302, 0x00E2}, {0x0061, 0x0303, 0x00E3}, {0x0061, 0x0308, 0x00E4},
    {0x0061, 0x030A, 0x00E5}, {0x0063, 0x0327, 0x00E7}, {0x0065, 0x0300, 0x00E8}, {0x0065, 0x0301, 0x00E9},
    {0x0065, 0x0302, 0x00EA}, {0x0065, 0x0308, 0x00EB}, {0x0069, 0x0300, 0x00EC}, {0x0069, 0x0301, 0x00ED},
    {0x0069, 0x0302, 0x00EE}, {0x0069, 0x0308, 0x00EF}, {0x006E, 0x0303, 0x00F1}, {0x006F, 0x0300, 0x00F2},
    {0x006F, 0x0301, 0x00F3}, {0x006F, 0x0302, 0x00F4}, {0x006F, 0x0303, 0x00F5}, {0x006F, 0x0308, 0x00F6},
    {0x0075, 0x0300, 0x00F9}, {0x0075, 0x0301, 0x00FA}, {0x0075, 0x0302, 0x00FB}, {0x0075, 0x0308, 0x00FC},
    {0x0079, 0x0308, 0x00FF},
};

char32_t MacRomanToUnicode(UInt8 byte)
{
    // Byte 0x8E reads entry 14, which is 0x00E9.
    return byte < 0x80 ? char32_t(byte) : char32_t(kHighHalf[byte - 0x80]);
}

// Expects a character already composed: a combining mark on its own, such as 0x0301, is in neither
// half and gives false, with byte left untouched.
bool UnicodeToMacRoman(char32_t c, UInt8* byte)
{
    if (c < 0x80) {
        *byte = UInt8(c);
        return true;
    }
    for (int i = 0; i < 128; ++i) {
        if (kHighHalf[i] == c) {
            *byte = UInt8(0x80 + i);
            return true;
        }
    }
    return false;
}

// Has no four-byte form because its input comes from MacRomanToUnicode, whose table entries are 16
// bits wide.
static void AppendUTF8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

std::string MacRomanToUTF8(const unsigned char* bytes, std::size_t n)
{
    std::string out;
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i)
        AppendUTF8(out, MacRomanToUnicode(bytes[i]));
    return out;
}

std::string MacRomanToUTF8(std::string_view bytes)
{
    return MacRomanToUTF8(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

std::string PStrToUTF8(const unsigned char* s)
{
    return s ? MacRomanToUTF8(s + 1, s[0]) : std::string();
}

// Decodes one character at i; false for a malformed, overlong or surrogate sequence.
static bool NextChar(std::string_view s, std::size_t& i, char32_t& c)
{
    // The caller must ensure that i is below s.size(). On failure i stays where it was, so the
    // caller has to step past the bad byte itself or it would loop for ever; c may already be
    // overwritten.
    UInt8 b = UInt8(s[i]);
    int extra;
    char32_t min;
    if (b < 0x80) {
        c = b;
        ++i;
        return true;
    } else if ((b & 0xE0) == 0xC0) {
        extra = 1, c = b & 0x1F, min = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
        extra = 2, c = b & 0x0F, min = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
        extra = 3, c = b & 0x07, min = 0x10000;
    } else {
        return false;
    }
    if (i + extra >= s.size()) return false;
    for (int k = 1; k <= extra; ++k) {
        UInt8 t = UInt8(s[i + k]);
        if ((t & 0xC0) != 0x80) return false;
        c = (c << 6) | (t & 0x3F);
    }
    // C0 AF decodes to 0x2F, below the minimum of 0x80 for two bytes, and is refused as overlong.
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
    i += extra + 1;
    return true;
}

static bool Compose(char32_t base, char32_t mark, char32_t& composed)
{
    // Only combining marks compose: most characters need no look-up.
    if (mark < 0x0300) return false;
    for (const Composition& k : kCompositions) {
        if (k.base == base && k.mark == mark) {
            composed = k.composed;
            return true;
        }
    }
    return false;
}

// Both conversions: exact refuses what has no form, shown puts '?' for it.
static bool ToMacRoman(std::string_view utf8, std::string& out, bool exact)
{
    // ASCII is its own Mac Roman, with nothing to compose (most file names).
    if (std::all_of(utf8.begin(), utf8.end(), [](char b) { return UInt8(b) < 0x80; })) {
        out.assign(utf8);
        return true;
    }
    std::u32string chars;
    for (std::size_t i = 0; i < utf8.size();) {
        char32_t c;
        if (!NextChar(utf8, i, c)) {
            if (exact) return false;
            c = U'?';
            // Skips one byte only, so a sequence cut short after E2 89 shows as two question
            // marks.
            ++i;
        }
        char32_t composed;
        // Joins the mark to the character before it: 0x65 then 0x0301 leaves the single 0x00E9. No
        // entry has a composed character as its base, so a second mark stays a character of its
        // own.
        if (!chars.empty() && Compose(chars.back(), c, composed))
            chars.back() = composed;
        else
            chars += c;
    }
    std::string result;
    result.reserve(chars.size());
    for (char32_t c : chars) {
        UInt8 byte;
        if (!UnicodeToMacRoman(c, &byte)) {
            if (exact) return false;
            byte = '?';
        }
        result += char(byte);
    }
    out = std::move(result);
    return true;
}

std::string FirstUnstorableCharacter(std::string_view utf8)
{
    struct Span
    {
        char32_t c;
        // Half-open byte range in the input, so that the original spelling can be cut out.
        std::size_t from, to;
        bool valid;
    };
    std::vector<Span> chars;
    for (std::size_t i = 0; i < utf8.size();) {
        const std::size_t from = i;
        char32_t c;
        if (!NextChar(utf8, i, c)) {
            chars.push_back({0, from, from + 1, false});
            i = from + 1;
            continue;
        }
        char32_t composed;
        if (!chars.empty() && chars.back().valid && Compose(chars.back().c, c, composed)) {
            chars.back().c = composed;
            chars.back().to = i;
        } else {
            chars.push_back({c, from, i, true});
        }
    }
    // Checked only after the whole text is composed, because a following mark can change a
    // character. In x followed by 0x0301 nothing composes, so the mark alone, CC 81, is returned.
    for (const Span& s : chars) {
        UInt8 byte;
        if (s.valid && UnicodeToMacRoman(s.c, &byte)) continue;
        const std::string_view bytes = utf8.substr(s.from, s.to - s.from);
        return s.valid ? std::string(bytes) : DiskNameShown(bytes);
    }
    return std::string();
}

bool UTF8ToMacRoman(std::string_view utf8, std::string& out)
{
    return ToMacRoman(utf8, out, true);
}

std::string UTF8ToMacRomanShown(std::string_view utf8)
{
    std::string out;
    // The result can be ignored: false is returned only when exact is set.
    ToMacRoman(utf8, out, false);
    return out;
}

std::string DiskNameShown(std::string_view name)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (std::size_t i = 0; i < name.size();) {
        const std::size_t start = i;
        char32_t c;
        if (NextChar(name, i, c) && c >= 0x20 && c != 0x7F && !(c >= 0x80 && c < 0xA0)) {
            out.append(name.substr(start, i - start));
            continue;
        }
        // After a failed decode i still equals start, so one byte is shown. After a control
        // character i is already past it, so all its bytes are shown: U+0085 gives \xC2\x85.
        for (std::size_t k = start; k < std::max(i, start + 1); ++k) {
            const UInt8 b = UInt8(name[k]);
            out += "\\x";
            out += hex[b >> 4];
            out += hex[b & 15];
        }
        i = std::max(i, start + 1);
    }
    return out;
}

bool UTF8ToPStr(std::string_view utf8, unsigned char* dst, unsigned maxLength)
{
    std::string bytes;
    // The limit counts Mac Roman bytes, not UTF-8: 31 accented letters fit a Str31 though they
    // take 62 bytes of input. The cap of 255 is what the length byte can hold; dst needs room for
    // one byte more than the text.
    if (!dst || !UTF8ToMacRoman(utf8, bytes) || bytes.size() > std::min(maxLength, 255u)) return false;
    dst[0] = UInt8(bytes.size());
    std::memcpy(dst + 1, bytes.data(), bytes.size());
    return true;
}

int MacRomanToHFSUnicode(UInt8 byte, char16_t out[2])
{
    char32_t c = MacRomanToUnicode(byte);
    // The file system leaves the symbols of U+2000-U+2FFF whole, so the
    // not-equal sign keeps its single character.
    if (c < 0x2000 || c > 0x2FFF)
        for (const Composition& k : kCompositions)
            if (k.composed == c) {
                // Byte 0x8E is 0x00E9 and is written as 0x0065, 0x0301.
                out[0] = k.base;
                out[1] = k.mark;
                return 2;
            }
    // The second unit is left unwritten here, so callers must go by the returned count.
    out[0] = char16_t(c);
    return 1;
}

bool HFSUnicodeToMacRoman(const char16_t* units, std::size_t n, std::string& out)
{
    std::string result;
    result.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        char32_t c = units[i], composed;
        UInt8 byte;
        // A base takes at most one mark, and the extra step keeps the consumed mark from being
        // converted again.
        if (i + 1 < n && Compose(c, units[i + 1], composed)) {
            c = composed;
            ++i;
        }
        // A surrogate is never a Mac Roman character, so pairs fail here too.
        if (!UnicodeToMacRoman(c, &byte)) return false;
        result += char(byte);
    }
    out = std::move(result);
    return true;
}
