#include <gtest/gtest.h>

#include "NQ_MacRoman.h"
#include "TestStrings.h"

TEST(MacRoman, EveryByteRoundTrips)
{
    std::string all;
    for (int b = 0; b < 256; ++b)
        all += char(b);
    std::string utf8 = MacRomanToUTF8(all);
    std::string back = "unchanged";
    ASSERT_TRUE(UTF8ToMacRoman(utf8, back));
    EXPECT_EQ(back, all);

    // Each byte alone too, and no two bytes share a character.
    for (int b = 0; b < 256; ++b) {
        UInt8 out = 0;
        ASSERT_TRUE(UnicodeToMacRoman(MacRomanToUnicode(UInt8(b)), &out)) << b;
        EXPECT_EQ(out, b);
    }
}

TEST(MacRoman, KnownCharacters)
{
    struct Case
    {
        UInt8 byte;
        const char* utf8;
    };
    const Case cases[] = {
        {'A', "A"},       {0x80, "\u00C4"}, {0x81, "\u00C5"}, {0x8E, "\u00E9"}, {0xA5, "\u2022"},
        {0xBD, "\u03A9"}, {0xC6, "\u2206"}, {0xCA, "\u00A0"}, {0xD2, "\u201C"}, {0xDB, "\u20AC"},
        {0xF0, "\uF8FF"}, {0xFF, "\u02C7"}, {0x0D, "\r"},     {0x7F, "\x7F"},   {0xAD, "\u2260"},
    };
    for (const Case& c : cases) {
        unsigned char b = c.byte;
        EXPECT_EQ(MacRomanToUTF8(&b, 1), c.utf8) << int(c.byte);
        std::string back;
        ASSERT_TRUE(UTF8ToMacRoman(c.utf8, back)) << int(c.byte);
        EXPECT_EQ(back, std::string(1, char(c.byte)));
    }
}

TEST(MacRoman, DecomposedInputIsComposed)
{
    struct Case
    {
        const char* utf8;
        const char* macRoman;
    };
    const Case cases[] = {
        {"e\u0301", "\x8E"}, // é
        {"Cafe\u0301 Noe\u0308l", "Caf\x8E No\x91l"},
        {"A\u030A", "\x81"}, // Å
        {"n\u0303", "\x96"}, // ñ
        {"c\u0327", "\x8D"}, // ç
        {"=\u0338", "\xAD"}, // ≠
        {"\u00E9", "\x8E"},  // already composed
    };
    for (const Case& c : cases) {
        std::string out;
        ASSERT_TRUE(UTF8ToMacRoman(c.utf8, out)) << c.utf8;
        EXPECT_EQ(out, c.macRoman) << c.utf8;
    }
}

TEST(MacRoman, RefusesWhatItCannotConvert)
{
    const char* cases[] = {
        "\u4E2D",           // a character Mac Roman lacks
        "x\u0301",          // a mark that composes with nothing here
        "\u0301",           // a lone mark
        "\xC3",             // cut short
        "\xC3\x28",         // bad continuation
        "\xC0\xAF",         // overlong '/'
        "\xED\xA0\x80",     // a surrogate
        "\xF4\x90\x80\x80", // past U+10FFFF
        "\xFF",
        "ok\xF0\x9F\x98\x80", // an emoji
    };
    for (const char* c : cases) {
        std::string out = "unchanged";
        EXPECT_FALSE(UTF8ToMacRoman(c, out)) << c;
        EXPECT_EQ(out, "unchanged");
    }
}

// The form that only shows a name: what has no Mac Roman form becomes '?',
// the rest converts as always.
TEST(MacRoman, ShownFormMarksWhatItCannotConvert)
{
    struct Case
    {
        const char* utf8;
        const char* shown;
    } cases[] = {
        {"Caf\u00E9 \u4E2D", "Caf\x8E ?"}, {"e\u0301t\u00E9", "\x8Et\x8E"},
        {"ok\xF0\x9F\x98\x80", "ok?"},     {"\xC3\x28", "?("},
        {"\xFF\xFE.plist", "??.plist"},    {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UTF8ToMacRomanShown(c.utf8), c.shown) << c.utf8;
}

// The character a refusal names: the first that has no Mac Roman form once
// marks are composed, as it was typed; none where the whole text converts.
TEST(MacRoman, FirstUnstorableCharacterIsTheOneARefusalNames)
{
    struct Case
    {
        const char* utf8;
        const char* first;
    } cases[] = {
        {"Garden Path 2", ""},
        {"Caf\u00E9 \u2260 \u20AC", ""}, // accented, a symbol, the euro sign
        {"e\u0301t\u00E9", ""},          // decomposed, as names copied from a Mac arrive
        {"\u0423\u0440\u043E\u0432\u0435\u043D\u044C 2", "\u0423"},
        {"12\u043F\u0430\u0440\u043E\u043B\u044C", "\u043F"},
        {"\u0141\u00F3d\u017A", "\u0141"}, // Latin Extended-A: Polish, Hungarian, Turkish
        {"Gy\u0151r", "\u0151"},
        {"\u0130zmir", "\u0130"},
        {"x\u0301", "\u0301"}, // a mark that composes with nothing here
        {"ok\xF0\x9F\x98\x80!", "\xF0\x9F\x98\x80"},
        {"a\xFF"
         "b",
         "\\xFF"}, // no UTF-8 at all
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FirstUnstorableCharacter(c.utf8), c.first) << c.utf8;
        std::string out;
        EXPECT_EQ(UTF8ToMacRoman(c.utf8, out), *c.first == 0) << c.utf8;
    }
}

TEST(MacRoman, LengthPrefixedStrings)
{
    Str31 name;
    ASSERT_TRUE(UTF8ToPStr("Cafe\u0301", name, 31));
    EXPECT_EQ(Text(name), "Caf\x8E");
    EXPECT_EQ(PStrToUTF8(name), "Caf\u00E9");

    P keep("keep");
    EXPECT_FALSE(UTF8ToPStr(std::string(32, 'a'), keep, 31));
    EXPECT_FALSE(UTF8ToPStr("\u4E2D", keep, 31));
    EXPECT_EQ(Text(keep), "keep");
    // 31 characters that take more bytes in UTF-8 still fit.
    std::string accents;
    for (int i = 0; i < 31; ++i)
        accents += "e\u0301";
    EXPECT_TRUE(UTF8ToPStr(accents, keep, 31));
    EXPECT_EQ(Text(keep), std::string(31, '\x8E'));
    EXPECT_EQ(PStrToUTF8(nullptr), "");
}
