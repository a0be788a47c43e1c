/*
 * Tests the free string functions: copying, comparing and converting length-prefixed strings,
 * searching C strings, and encoding or parsing text. Most tests run a table of inputs through one
 * function and compare the text, the status and often the untouched destination. Strings with a
 * length byte come in two capacities, 31 and 255 characters, and functions differ in whether they
 * refuse, cut or clamp what does not fit. Several functions write into the caller's buffer or keep
 * state between calls, so those tests use writable arrays and a fixed call order.
 */
#include <gtest/gtest.h>

#include "NQ_StringUtils.h"
#include "TestStrings.h"

#include <cmath>
#include <functional>

// Copy and join: a result beyond the capacity is refused whole and the destination is unchanged.
TEST(PStrings, CopyAndAddHoldTheirLimits)
{
    struct Case
    {
        const char* what;
        std::string dst, src;
        // The source comes first and the destination second, the reverse of strcpy.
        SInt16 (*op)(const unsigned char*, unsigned char*);
        SInt16 status;
        std::string result;
    };
    // The lengths sit on both sides of the limits: 28 + 3 = 31 fits and 28 + 4 = 32 does not; 252
    // + 3 = 255 fits and 252 + 4 = 256 does not.
    const std::string s28(28, 'x'), s31(31, 'y'), s32(32, 'z'), s252(252, 'q'), s255(255, 'w');
    const Case cases[] = {
        {"CopyString of 31", "old", s31, CopyString, 0, s31},
        {"CopyString of 32", "old", s32, CopyString, -1, "old"},
        {"CopyString255 of 255", "old", s255, CopyString255, 0, s255},
        {"AddString to 31", s28, "abc", AddString, 0, s28 + "abc"},
        {"AddString to 32", s28, "abcd", AddString, -1, s28},
        {"AddString255 to 255", s252, "abc", AddString255, 0, s252 + "abc"},
        {"AddString255 to 256", s252, "abcd", AddString255, -1, s252},
    };
    for (const Case& c : cases) {
        // Both strings are built anew for each row, as the operation changes its destination.
        P dst(c.dst), src(c.src);
        EXPECT_EQ(c.op(src, dst), c.status) << c.what;
        EXPECT_EQ(Text(dst), c.result) << c.what;
    }
    P dst("keep");
    // A null source is reported as -1 and leaves the destination alone.
    EXPECT_EQ(CopyString(nullptr, dst), -1);
    EXPECT_EQ(AddString(nullptr, dst), -1);
    EXPECT_EQ(ClearString(nullptr), -1);
    EXPECT_EQ(Text(dst), "keep");
}

TEST(PStrings, AddNumToString)
{
    P x("x");
    EXPECT_EQ(AddNumToString(-5, x), 0);
    EXPECT_EQ(Text(x), "x-5");
    // 30 characters plus the two digits of 12 make 32, one over the limit. The number is refused
    // whole; not even the "1" is added.
    P full(std::string(30, 'a'));
    EXPECT_EQ(AddNumToString(12, full), -1);
    EXPECT_EQ(Text(full), std::string(30, 'a'));
    P big(std::string(240, 'a'));
    // The smallest 32-bit value is written as a subtraction because 2147483648 alone does not fit
    // an int. Its 11 characters bring the length to 251, within the larger limit.
    EXPECT_EQ(AddNumToString255(-2147483647 - 1, big), 0);
    EXPECT_EQ(Text(big), std::string(240, 'a') + "-2147483648");
}

TEST(PStrings, CompStringSortsNamesCaseBlind)
{
    struct Case
    {
        std::string a, b;
        SInt16 order;
    };
    // Letters fold to lower case, which puts '[' (0x5B) before 'a' (0x61); folding to upper case
    // would reverse that. Bytes compare as unsigned, so 0x8E comes after 'z' and not before. When
    // one text begins the other, the shorter sorts first.
    const Case cases[] = {
        {"apple", "Banana", -1}, {"Banana", "cherry", -1},
        {"cherry", "apple", 1},  {"Level", "LEVEL", 0},
        {"ab", "aB", 0},         {"a", "ab", -1},
        {"ab", "a", 1},          {"", "", 0},
        {"", "a", -1},           {"a", "", 1},
        {"\x8E", "z", 1},        {"Z", "\x8E", -1},
        {"[", "a", -1}, // '[' sorts before the folded letters, not between the cases
    };
    for (const Case& c : cases)
        EXPECT_EQ(CompString(P(c.a), P(c.b)), c.order) << c.a << " vs " << c.b;
}

TEST(PStrings, EqualityIsExact)
{
    EXPECT_FALSE(NQ_EqualString(P("Abc"), P("abc"), 0, 0));
    // Setting the last two arguments to 1 does not make the comparison ignore case: the result is
    // the same as with 0.
    EXPECT_FALSE(NQ_EqualString(P("Abc"), P("abc"), 1, 1));
    EXPECT_TRUE(EqualStr(P("abc"), P("abc")));
    EXPECT_FALSE(EqualStr(P("abc"), P("abcd")));
    // EqualStr accepts a C string on either side. The byte 0x8E checks that signed and unsigned
    // characters compare as the same value.
    EXPECT_TRUE(EqualStr("\x8E", P("\x8E")));
    EXPECT_TRUE(EqualStr(P("\x8E"), "\x8E"));
    // The shorter text is tried on each side, so both the end of the C string and the length byte
    // must be respected.
    EXPECT_FALSE(EqualStr("ab", P("abc")));
    EXPECT_FALSE(EqualStr("abc", P("ab")));
    EXPECT_TRUE(EqualStr("x", "x"));
    EXPECT_TRUE(EmptyString(static_cast<const char*>(nullptr)));
    EXPECT_TRUE(EmptyString(P("")));
    EXPECT_FALSE(EmptyString("a"));
}

TEST(PStrings, CaseAndSpaces)
{
    // Only the plain letters A to Z change case. The accented letter 0x8E stays as it is in both
    // directions.
    P s("Hello WORLD 1\x8E");
    LowercaseString(s);
    EXPECT_EQ(Text(s), "hello world 1\x8E");
    UppercaseString(s);
    EXPECT_EQ(Text(s), "HELLO WORLD 1\x8E");
    // 0xCA is the Mac Roman no-break space and starts a new word just as a space does. The literal
    // is split because the 'f' of "fox" would otherwise be read as another hex digit of the
    // escape.
    P smart("tHE qUICK\xCA"
            "fox");
    SmartcaseString(smart);
    EXPECT_EQ(Text(smart), "The Quick\xCA"
                           "Fox");
    // Spaces at both ends go and inner runs shrink to one. The no-break space 0xCA counts as a
    // space, so the mixed run between a and b also becomes a single plain one.
    P spaced("  a \xCA  b   c \xCA");
    StripSpaces(spaced);
    EXPECT_EQ(Text(spaced), "a b c");
}

TEST(Conversions, CAndPStrings)
{
    Str255 p;
    // Unlike CopyString, this cuts a text that is too long and returns the length it stored.
    EXPECT_EQ(CToPStr(std::string(300, 'c').c_str(), p), 255);
    EXPECT_EQ(Text(p), std::string(255, 'c'));
    // 256 bytes hold the longest length-prefixed string, 255 characters, plus the terminator.
    char c[256];
    PToCStr(P("name"), c);
    EXPECT_STREQ(c, "name");
    NQ_NumToString(-42, p);
    EXPECT_EQ(Text(p), "-42");
}

TEST(Conversions, Numbers)
{
    struct Case
    {
        const char* text;
        SInt32 value;
    };
    // Leading spaces and a sign are accepted, and reading stops at the first character that is not
    // a digit. Text without a number gives 0. Values beyond 32 bits are held at the nearest limit
    // instead of wrapping.
    const Case cases[] = {{"42", 42},
                          {"  -7x", -7},
                          {"abc", 0},
                          {"", 0},
                          {"+13", 13},
                          {"99999999999", 2147483647},
                          {"-99999999999", -2147483647 - 1}};
    for (const Case& c : cases) {
        // Starts at 1 so that a result of 0 proves the function wrote it.
        SInt32 out = 1;
        NQ_StringToNum(P(c.text), &out);
        EXPECT_EQ(out, c.value) << c.text;
        EXPECT_EQ(NQ_StringToNum(c.text, nullptr), c.value) << c.text;
        EXPECT_EQ(NumStr(c.text), c.value) << c.text;
    }
}

TEST(Conversions, PStringToDouble)
{
    double v = 1;
    // Empty or null input gives NaN, while text that is present but holds no number gives 0, as
    // the table below shows. Callers can tell "nothing entered" from zero that way.
    PStringToDouble(P(""), &v);
    EXPECT_TRUE(std::isnan(v));
    PStringToDouble(nullptr, &v);
    EXPECT_TRUE(std::isnan(v));
    struct Case
    {
        const char* text;
        double value;
    };
    const Case cases[] = {{".", 0}, {"x", 0}, {" 7.25", 7.25}, {"1.5abc", 1.5}, {"-2e3", -2000}};
    for (const Case& c : cases) {
        PStringToDouble(P(c.text), &v);
        EXPECT_EQ(v, c.value) << c.text;
    }
}

TEST(Conversions, DoubleToPString)
{
    struct Case
    {
        double value;
        SInt16 decimals;
        const char* text;
    };
    // The value is rounded to the given decimals, then trailing zeros and a bare point are
    // removed. So -0.001 becomes -0.00 and then "-0", keeping its sign. Zeros before the point
    // must survive, which the two rows with 100 check.
    const Case cases[] = {{2.5, 2, "2.5"}, {2.0, 2, "2"},       {-0.001, 2, "-0"},    {3.1, 2, "3.1"},
                          {3.0, 2, "3"},   {100.0, 2, "100"},   {100.0, 0, "100"},    {1.50, 2, "1.5"},
                          {7, 0, "7"},     {0.125, 3, "0.125"}, {std::nan(""), 2, ""}};
    for (const Case& c : cases) {
        // The old text shows that NaN really empties the destination and does not merely skip it.
        P dst("old");
        DoubleToPString(c.value, c.decimals, dst);
        EXPECT_EQ(Text(dst), c.text) << c.value << " with " << c.decimals;
    }
    P dst("old");
    DoubleToPString(1e30, 2, dst); // 34 characters: not stored
    EXPECT_EQ(Text(dst), "old");
}

TEST(Conversions, ExtensionsAndCodes)
{
    P s("Forest.plist");
    StripStringExtension(s, '.');
    EXPECT_EQ(Text(s), "Forest");
    // Without a separator the text stays as it is, so stripping twice does no harm.
    StripStringExtension(s, '.');
    EXPECT_EQ(Text(s), "Forest");
    P longName(std::string(40, 'a') + ".x");
    StripStringExtension(longName, '.'); // 40 characters do not fit the Str31 copy
    EXPECT_EQ(Text(longName), std::string(40, 'a') + ".x");

    Str255 ext;
    GetStringExtension(P("Forest.plist"), ext, '.');
    EXPECT_EQ(Text(ext), "plist");
    // With no separator the whole text comes back, not an empty string. A caller cannot take a
    // non-empty result as proof of an extension.
    GetStringExtension(P("Forest"), ext, '.');
    EXPECT_EQ(Text(ext), "Forest");
    // The last separator counts, so "a.b.c" gives "c".
    GetStringExtension(P("a.b.c"), ext, '.');
    EXPECT_EQ(Text(ext), "c");

    std::string std = "dir/file.tar.gz";
    // Only the last extension is removed: ".gz" goes and ".tar" stays.
    StripStringExtension(std, '.');
    EXPECT_EQ(std, "dir/file.tar");
    std::string out;
    GetStringExtension("file.png", out, '.');
    EXPECT_EQ(out, "png");

    Str255 code;
    GetStringFromCode(code, FourCC("TEXT"));
    EXPECT_EQ(Text(code), "TEXT");
    // A text shorter than four characters is filled up with spaces on the right.
    EXPECT_EQ(GetCodeFromString(P("ok")), FourCC("ok  "));
}

TEST(CStrings, BoundedCopyAndSearch)
{
    char buf[16] = "abc";
    // The limit 5 is the length of the joined text, not the number of characters to add. "abc"
    // therefore takes only "de", and the new total is returned.
    EXPECT_EQ(strcatmax(buf, "defgh", 5), 5);
    EXPECT_STREQ(buf, "abcde");
    // The limit does not count the terminator: four characters are copied and a zero follows, so
    // the buffer needs five bytes.
    EXPECT_EQ(strcpymax(buf, "0123456789", 4), 4);
    EXPECT_STREQ(buf, "0123");
    EXPECT_EQ(strpos("a/b/c", '/', 0), 1);
    EXPECT_EQ(strpos("a/b/c", '/', 2), 3);
    EXPECT_EQ(strpos("abc", '/', 0), -1);
    EXPECT_EQ(strrpos("a/b/c", '/', 0), 3);
    // The third argument is where the search begins, also for strrpos. From index 4 on, only "c"
    // remains, so the slash at 3 is out of reach.
    EXPECT_EQ(strrpos("a/b/c", '/', 4), -1);
    EXPECT_EQ(strpos("aXXbXX", "XX", 0), 1);
    EXPECT_EQ(strrpos("aXXXXX", "XX", 0), 3); // occurrences without overlap: 1, 3
    EXPECT_EQ(strcount("aXXXXX", "XX", 0), 2);
    // Counting starts at index 2, so the 'a' at 1 is skipped and those at 3 and 5 remain.
    EXPECT_EQ(strcount("banana", 'a', 2), 2);
    EXPECT_EQ(CharInCStr('b', "abc"), 1);
    EXPECT_EQ(CharInCStr('z', "abc"), 0);
    EXPECT_EQ(PlatformChar(), '/');
    EXPECT_EQ(strcmplen("abcd", "abce", 3), 0);
    // The result is 1 although 'd' sorts before 'e'. It tells only whether the texts differ, so do
    // not use its sign to sort.
    EXPECT_EQ(strcmplen("abcd", "abce", 4), 1);
}

TEST(Helpers, ArrayNames)
{
    P s("grid[3][4]");
    EXPECT_EQ(GetStringArrayDimensions(s), 2);
    EXPECT_EQ(GetStringArraySize(s, 0), 3);
    EXPECT_EQ(GetStringArraySize(s, 1), 4);
    // The array has dimensions 0 and 1, so asking for dimension 2 gives the error -3. An unclosed
    // bracket gives -2, while a name without brackets gives 0, which is no error.
    EXPECT_EQ(GetStringArraySize(s, 2), -3);
    EXPECT_EQ(GetStringArrayDimensions(P("bad[3")), -2);
    EXPECT_EQ(GetStringArraySize(P("plain"), 0), 0);
    StripStringArray(s);
    EXPECT_EQ(Text(s), "grid");
}

TEST(Helpers, EncodingsRoundTrip)
{
    const unsigned char bytes[] = {0x00, 0x7F, 0x80, 0xFF, 'a'};
    char hex[16];
    // Five bytes make ten digits; the returned count leaves out the terminator, which needs an
    // eleventh byte in the buffer. Digits are written in upper case but read in either case.
    EXPECT_EQ(stringToHex(bytes, 5, hex), 10);
    EXPECT_STREQ(hex, "007F80FF61");
    unsigned char back[5];
    EXPECT_EQ(hexToString("007f80ff61", 10, back), 5);
    EXPECT_EQ(0, std::memcmp(back, bytes, 5));
    // The two digits are packed into one number, the first in the higher byte: 0xA5 gives 'A'
    // above '5'.
    EXPECT_EQ(charToHex(0xA5), ('A' << 8) | '5');
    EXPECT_EQ(hexToChar(('a' << 8) | '5'), 0xA5);

    char enc[64], dec[64];
    // A space is written as %20, yet decoding also accepts '+' for it, as the next check shows.
    // With -1 for both lengths the whole text is converted.
    urlencode("a b/\xE9-_", enc, -1, -1);
    EXPECT_STREQ(enc, "a%20b%2F%E9-_");
    urldecode("a+b%2F%e9", dec, -1, -1);
    EXPECT_STREQ(dec, "a b/\xE9");

    const char raw[] = {'i', 't', '\'', 's', '\\', '"', 0, 'x'};
    char slashed[64], plain[64];
    // The zero byte inside raw is data, so the length has to be passed. Quote, backslash, double
    // quote and zero each gain a backslash, which turns 8 bytes into 12. The limit of 63 leaves
    // room for the terminator set on the next line.
    SInt32 n = addslashes(raw, slashed, sizeof raw, 63);
    slashed[n] = 0;
    EXPECT_STREQ(slashed, "it\\'s\\\\\\\"\\0x");
    EXPECT_EQ(stripslashes(slashed, plain, 63), SInt32(sizeof raw));
    // The restored text holds a zero byte in the middle, so a string comparison would stop there
    // and miss the final 'x'.
    EXPECT_EQ(0, std::memcmp(plain, raw, sizeof raw));
}

TEST(Helpers, WordsAndNumbers)
{
    EXPECT_EQ(CountWords("  two  words "), 2);
    EXPECT_EQ(CountWords(P("one")), 1);
    P dst("");
    // Words are numbered from 1, so 2 picks "beta".
    EXPECT_EQ(AddStringWord(2, P("alpha beta gamma"), dst), 0);
    EXPECT_EQ(Text(dst), "beta");
    char num[16];
    NumToStringLength(42, num, 5);
    EXPECT_STREQ(num, "00042");
    Boolean ok;
    // Leading spaces, a plus sign and zeros are allowed, but the whole text must be a number.
    // "12a" gives 0 with ok false, where NQ_StringToNum would settle for 12. Read ok before
    // trusting a 0.
    EXPECT_EQ(ParseNum(" +0012", &ok), 12);
    EXPECT_TRUE(ok);
    EXPECT_EQ(ParseNum("-5", &ok), -5);
    EXPECT_TRUE(ok);
    EXPECT_EQ(ParseNum("12a", &ok), 0);
    EXPECT_FALSE(ok);
    EXPECT_EQ(StringOfDouble(1.5), "1.5");
    EXPECT_EQ(DoubStr("2.25"), 2.25);
    EXPECT_EQ(WhiteSpace('\t'), 1);
    EXPECT_EQ(WhiteSpace('a'), 0);
}

TEST(Helpers, Base64Alphabet)
{
    // The position of a character is the six-bit value it stands for, so the order matters as much
    // as the set.
    EXPECT_EQ(base64_chars, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/");
}

TEST(Helpers, TagsTokensAndUrls)
{
    char xml[] = "</skip><key>Name</key>";
    char* rest = nullptr;
    // The closing tag in front is passed over and the name of the first opening tag is returned.
    // rest then points just behind that tag's '>'.
    char* tag = FindTags(xml, &rest);
    ASSERT_NE(tag, nullptr);
    EXPECT_STREQ(tag, "key");
    // The text at rest runs on into the closing tag, so only its first four characters are
    // compared.
    EXPECT_EQ(std::string(rest, 4), "Name");
    char none[] = "</a></b>";
    EXPECT_EQ(FindTags(none, &rest), nullptr);

    char list[] = "a--b----c--";
    // The first call supplies the text, and calls with null continue from a remembered place, so
    // two texts cannot be split in turns. The separator is matched as a whole, and the four dashes
    // between b and c produce no empty piece.
    EXPECT_STREQ(strtok2(list, "--"), "a");
    EXPECT_STREQ(strtok2(nullptr, "--"), "b");
    EXPECT_STREQ(strtok2(nullptr, "--"), "c");
    EXPECT_EQ(strtok2(nullptr, "--"), nullptr);

    char url[] = "tnh://me:pw@host.example:8080/levels/one?x=1#top";
    char *scheme, *host, *port, *user, *password, *path, *query, *fragment;
    // The parts come back without their punctuation: the path has no leading slash, and the query
    // and fragment lack '?' and '#'.
    ParseUrl(url, &scheme, &host, &port, &user, &password, &path, &query, &fragment);
    EXPECT_STREQ(scheme, "tnh");
    EXPECT_STREQ(user, "me");
    EXPECT_STREQ(password, "pw");
    EXPECT_STREQ(host, "host.example");
    EXPECT_STREQ(port, "8080");
    EXPECT_STREQ(path, "levels/one");
    EXPECT_STREQ(query, "x=1");
    EXPECT_STREQ(fragment, "top");
    char bare[] = "host";
    // The pointers still hold the parts of the first address. Null afterwards shows that missing
    // parts are reset, and a lone word is taken as the host.
    ParseUrl(bare, &scheme, &host, &port, &user, &password, &path, &query, &fragment);
    EXPECT_EQ(scheme, nullptr);
    EXPECT_STREQ(host, "host");
    EXPECT_EQ(port, nullptr);
    EXPECT_EQ(user, nullptr);
    EXPECT_EQ(path, nullptr);
    EXPECT_EQ(query, nullptr);
    EXPECT_EQ(fragment, nullptr);
}

TEST(Helpers, SystemTextConversions)
{
    std::string roman = "keep";
    EXPECT_TRUE(ConvertUnicodeToCStr("Caf\u00E9", roman));
    EXPECT_EQ(roman, "Caf\x8E");
    // A refused conversion returns false and leaves the earlier result in place.
    EXPECT_FALSE(ConvertUnicodeToCStr("\u4E2D", roman));
    EXPECT_EQ(roman, "Caf\x8E");
    std::string utf8;
    ConvertCStrToUnicode(roman.c_str(), utf8);
    EXPECT_EQ(utf8, "Caf\u00E9");
}

TEST(Helpers, FileSystemNames)
{
    // Every byte survives the trip through the file system's form, alone and
    // between plain letters.
    for (int b = 0; b < 256; ++b) {
        // The byte under test sits between two letters behind a length of 3. Neighbours would show
        // if the conversion joined a character with the one beside it.
        unsigned char in[4] = {3, 'a', UInt8(b), 'z'}, out[256] = {0};
        HFSUniStr255 name;
        ASSERT_EQ(ConvertPStrToUnicode(in, &name), 0) << b;
        ASSERT_EQ(ConvertUnicodeToPStr(&name, out), 0) << b;
        ASSERT_EQ(std::memcmp(in, out, 4), 0) << b;
    }

    struct Case
    {
        const char* what;
        // Accented letters are expected as a base letter and a separate mark, so the unit count
        // can exceed the Mac Roman length: "Caf\x8E" has four characters but five units.
        std::u16string units; // the file system's form
        const char* roman;    // the length-prefixed text
    } cases[] = {
        {"e acute is stored decomposed", u"Caf\u0065\u0301", "Caf\x8E"},
        {"capital A ring", u"\u0041\u030A", "\x81"},
        {"y diaeresis", u"\u0079\u0308", "\xD8"},
        {"not-equal stays whole", u"\u2260", "\xAD"},
        {"ligature stays whole", u"\uFB01", "\xDE"},
        {"a plain name", u"Level 1.plist", "Level 1.plist"},
    };
    for (const Case& c : cases) {
        Str255 roman;
        CToPStr(c.roman, roman);
        HFSUniStr255 name;
        ASSERT_EQ(ConvertPStrToUnicode(roman, &name), 0) << c.what;
        EXPECT_EQ(std::u16string(name.unicode, name.length), c.units) << c.what;
    }

    // Precomposed text from elsewhere reads the same.
    HFSUniStr255 precomposed{4, {u'C', u'a', u'f', 0x00E9}};
    Str255 roman;
    ASSERT_EQ(ConvertUnicodeToPStr(&precomposed, roman), 0);
    EXPECT_EQ(std::string((char*)roman + 1, roman[0]), "Caf\x8E");

    // Characters Mac Roman lacks fail, and nothing is written.
    const std::u16string foreign[] = {u"a\u4E2D", u"\u0065\u0327", u"\U0001F600", u"\u0301"};
    for (const std::u16string& f : foreign) {
        HFSUniStr255 name;
        // The length counts UTF-16 units, not characters, so the emoji enters as a surrogate pair
        // of 2.
        name.length = UInt16(f.size());
        std::copy(f.begin(), f.end(), name.unicode);
        unsigned char keep[4] = {3, 'k', 'e', 'p'};
        EXPECT_EQ(ConvertUnicodeToPStr(&name, keep), -1);
        EXPECT_EQ(keep[0], 3);
        EXPECT_EQ(keep[1], 'k');
    }

    // The decomposed form holds at most 255 units.
    Str255 accents;
    // 127 accented letters take two units each and the 'x' takes one: 254 + 1 = 255, exactly the
    // limit.
    accents[0] = 128;
    std::memset(accents + 1, 0x8E, 127);
    accents[128] = 'x';
    HFSUniStr255 name;
    ASSERT_EQ(ConvertPStrToUnicode(accents, &name), 0);
    EXPECT_EQ(name.length, 255);
    // One more accented letter brings the total to 257 units, although the source has only 129
    // characters. The limit applies to the converted form.
    accents[0] = 129;
    accents[129] = 0x8E;
    // 7 is a marker: if it survives the failed call, the destination's length was not touched.
    name.length = 7;
    EXPECT_EQ(ConvertPStrToUnicode(accents, &name), -1);
    EXPECT_EQ(name.length, 7);
    EXPECT_EQ(ConvertPStrToUnicode(nullptr, &name), -1);
    EXPECT_EQ(ConvertUnicodeToPStr(nullptr, roman), -1);
}
