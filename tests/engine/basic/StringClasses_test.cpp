/*
 * Tests the string classes that hold text in fixed buffers of at most 255 characters, in C form or
 * with a leading length byte. Constructors copy, format, join or transform their input, and the
 * tests read the result back through the classes' conversions to character pointers. The recurring
 * question is what happens at the limit: most results are cut at 255, while JoinPStrs2 drops a
 * whole piece and StrDoub gives an empty string. A compile-time check also guards which types may
 * serve as a format.
 */
#include <gtest/gtest.h>

#include "NQ_StringUtils.h"
#include "TestStrings.h"

#include <cmath>

TEST(StrClasses, CopiesKeepAtMost255Characters)
{
    const std::string s300(300, 'k');
    EXPECT_EQ(std::string(Str(s300.c_str())), std::string(255, 'k'));
    EXPECT_EQ(Str(s300.c_str()).len(), 255);
    EXPECT_STREQ(Str(P("pascal")), "pascal");
    EXPECT_STREQ(Str(), "");
    EXPECT_STREQ(Str(static_cast<const char*>(nullptr)), "");

    PStr empty("");
    // Byte 0 is the length, so 0 there means an empty string whatever follows.
    EXPECT_EQ(static_cast<const unsigned char*>(empty)[0], 0);
    PStr big(s300.c_str());
    EXPECT_EQ(Text(big), std::string(255, 'k'));

    Str s("abc");
    // Source and destination are the same memory here. An assignment that cleared its buffer
    // before copying would lose the text.
    s = static_cast<const char*>(s); // its own buffer: unchanged
    EXPECT_STREQ(s, "abc");
    const Str& same = s;
    s = same;
    EXPECT_STREQ(s, "abc");
    EXPECT_STREQ(s.set(P("xyz")), "xyz");
}

TEST(StrClasses, FormatsEachValueAsItsConversionSays)
{
    struct Case
    {
        const char* what;
        Str made;
        const char* text;
    };
    // Needs a 64-bit long. Its low 32 bits are 5, which is what %d must print once the value is
    // cut to int.
    const long bigLong = 0x100000005L;
    // Values are converted to the type that the conversion names, so %hd turns 70000 into 70000 -
    // 65536 = 4464. 2.25 lies exactly between 2.2 and 2.3 and rounds to the even digit. A single
    // argument is copied as it stands, so "100%%" keeps both percent signs.
    const Case cases[] = {
        {"int", Str("%d", 42), "42"},
        {"two values", Str("%d-%s", 7, "x"), "7-x"},
        {"double", Str("%.2f", 1.5), "1.50"},
        {"unsigned", Str("%u", 4000000000u), "4000000000"},
        {"long with %ld", Str("%ld", -3L), "-3"},
        {"a long with %d is cut to int", Str("%d", bigLong), "5"},
        {"short conversion", Str("%hd", 70000), "4464"},
        {"char", Str("%c%c", 'o', (unsigned char)'k'), "ok"},
        {"string class value", Str("[%s]", Str("in")), "[in]"},
        {"width from a value", Str("%*d|", 4, 7), "   7|"},
        {"precision from a value", Str("%.*f", 1, 2.25), "2.2"},
        {"percent", Str("%d%%", 100), "100%"},
        {"one argument copies, never formats", Str("100%%"), "100%%"},
        {"hex", Str("%04X", 0xBEEFu), "BEEF"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(c.made, c.text) << c.what;

    Str s;
    EXPECT_STREQ(s.set("%d/%d", 1, 2), "1/2");
}

// A format held in a pointer (text that came from a user or a file) is refused
// at compile time; a literal whose conversions do not match its values fails
// to compile too (it cannot be shown here, as that failure is not a
// substitution failure).
template <class F>
concept FormatsFrom = requires(F f)
{
    // This is only checked for being well formed and never runs. A constructor that refuses type F
    // makes the concept false instead of stopping the build.
    Str(f, 1);
};
static_assert(!FormatsFrom<const char*> && !FormatsFrom<char*> && !FormatsFrom<Str>);

TEST(StrClasses, FormattedTextIsCutAt255)
{
    const std::string s200(200, 'a');
    Str s("%s%s", s200.c_str(), s200.c_str());
    EXPECT_EQ(s.len(), 255);
    EXPECT_EQ(std::string(s), std::string(255, 'a'));
    // 253 characters leave room for two more, so the number 12345 is cut in the middle to "12".
    Str n("%s%d", std::string(253, 'b').c_str(), 12345);
    EXPECT_EQ(std::string(n), std::string(253, 'b') + "12");
}

TEST(StrClasses, JoinCStrs2)
{
    EXPECT_STREQ(JoinCStrs2("a", "b", nullptr), "ab");
    // The null pointer ends the list, so "b" after it is not read. A call without a closing null
    // would have no end mark.
    EXPECT_STREQ(JoinCStrs2("a", nullptr, "b"), "a");
    EXPECT_STREQ(JoinCStrs2("Can't remove ", Str("%d", 2), " entries from array ", "Pieces", "[",
                            Str("%d", 5), "].", nullptr),
                 "Can't remove 2 entries from array Pieces[5].");
    const std::string s200(200, 'x'), s100(100, 'y');
    // 200 characters leave 55 free: the second piece is cut to 55 and the third finds no room.
    JoinCStrs2 cut(s200.c_str(), s100.c_str(), "z", nullptr);
    EXPECT_EQ(std::string(cut), s200 + std::string(55, 'y'));
}

TEST(StrClasses, JoinPStrs2LeavesOutPiecesThatDoNotFit)
{
    // 200 + 100 would pass 255, so b is left out whole. Joining goes on, and c still fits, for a
    // total of 210. JoinCStrs2 would have filled the space with part of b.
    P a(std::string(200, 'a')), b(std::string(100, 'b')), c(std::string(10, 'c'));
    JoinPStrs2 j(static_cast<unsigned char*>(a), static_cast<unsigned char*>(b),
                 static_cast<unsigned char*>(c), nullptr);
    EXPECT_EQ(Text(j), std::string(200, 'a') + std::string(10, 'c'));
    P x("x"), y("y");
    EXPECT_EQ(Text(JoinPStrs2(static_cast<unsigned char*>(x), nullptr, static_cast<unsigned char*>(y))), "x");
}

TEST(StrClasses, StrDoub)
{
    // Trailing zeros of the fraction are dropped, so two decimals is an upper bound and not a
    // fixed width.
    EXPECT_EQ(Text(StrDoub(1.50, 2)), "1.5");
    EXPECT_EQ(Text(StrDoub(7, 0)), "7");
    EXPECT_EQ(Text(StrDoub(std::nan(""), 2)), "");
    // A text longer than 31 characters is not stored: the string starts empty, not unset.
    EXPECT_EQ(Text(StrDoub(1e30, 2)), "");
}

TEST(StrClasses, EmptyStringConstant)
{
    // One constant serves both string forms, because a single zero byte is a C terminator and also
    // a length of 0.
    const char* c = kEmptyStr;
    const unsigned char* p = kEmptyStr;
    EXPECT_STREQ(c, "");
    EXPECT_EQ(p[0], 0);
    AnyStr local;
    EXPECT_STREQ(static_cast<const char*>(local), "");
}

TEST(StrClasses, Equality)
{
    EXPECT_TRUE(PStr("abc") == PStr("abc"));
    EXPECT_FALSE(PStr("abc") == PStr("abC"));
    EXPECT_TRUE(PStr("abc") == Str("abc"));
    EXPECT_TRUE(Str("abc") == PStr("abc"));
    // One text is the start of the other, so a comparison that stopped at the shorter length would
    // wrongly call them equal.
    EXPECT_FALSE(Str("ab") == PStr("abc"));
    EXPECT_TRUE(Str("x") == Str("x"));
    EXPECT_FALSE(Str("x") == Str("y"));
}

TEST(Transformers, Results)
{
    struct Case
    {
        const char* what;
        StrClass made;
        const char* text;
    };
    SInt32 count = 2;
    // Replaces the first two dots only and leaves the third. It is built ahead of the table so
    // that count can be checked right after the call.
    StrReplace limited("a.b.c.d", '.', '/', &count);
    EXPECT_EQ(count, 2);
    // For SubStr, a negative start counts from the end and is held at the beginning when it
    // reaches too far, so -10 acts as 0. A negative length stops that many characters before the
    // end: start 1 and length -2 on "abcdef" give "bcd". LPad and RPad take the number of
    // characters to add, not the final width.
    const Case cases[] = {
        {"Chr", Chr('q'), "q"},
        {"LTrim white space", LTrim(" \t x "), "x "},
        {"LTrim a character", LTrim("xxab", 'x'), "ab"},
        {"RTrim white space", RTrim(" x \r\n"), " x"},
        {"RTrim only that character", RTrim("----", '-'), ""},
        {"LPad", LPad("7", 2, '0'), "007"},
        {"RPad", RPad("ab", 3, '.'), "ab..."},
        {"StrReplace with a limit", limited, "a/b/c.d"},
        {"StrReplace all", StrReplace("a.b.c", '.', '-'), "a-b-c"},
        {"StrReplace texts", StrReplace("one two one", "one", "1"), "1 two 1"},
        {"StrReplace without overlap", StrReplace("aaaa", "aa", "b"), "bb"},
        {"StrRev", StrRev("abc"), "cba"},
        {"PlatformStr", PlatformStr("a\\b:c/d"), "a/b/c/d"},
        {"PlatformStr of null", PlatformStr(nullptr), "/"},
        {"SubStr", SubStr("abcdef", 1, 3), "bcd"},
        {"SubStr from the end", SubStr("abcdef", -2, 5), "ef"},
        {"SubStr before the start", SubStr("abcdef", -10, 2), "ab"},
        {"SubStr past the end", SubStr("abc", 3, 1), ""},
        {"SubStr negative length", SubStr("abcdef", 1, -2), "bcd"},
        {"Repeat", Repeat("ab", 3), "ababab"},
        {"UCWords", UCWords("the quick fox"), "The Quick Fox"},
        {"LCWords by separator", LCWords("Ab-Cd-Ef", '-'), "ab-cd-ef"},
        {"UCFirst", UCFirst("word"), "Word"},
        {"LCFirst", LCFirst("Word"), "word"},
        {"StrToUpper", StrToUpper("MiXed"), "MIXED"},
        {"StrToLower", StrToLower("MiXed"), "mixed"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(c.made, c.text) << c.what;
    // 3 * 200 = 600 characters are cut to the 255 the class can hold.
    EXPECT_EQ(Repeat("abc", 200).len(), 255);
}

TEST(Transformers, ParamTextStr)
{
    // The string is edited in place, and only the first ^0 is replaced. A null parameter leaves
    // its marker standing, as ^3 shows.
    std::string s = "^0 and ^1, ^0 again ^3";
    ParamText_Str(s, "A", "B", nullptr, nullptr);
    EXPECT_EQ(s, "A and B, ^0 again ^3");
}
