/*
 * Checks the text buffer's contract: one growable block with a data size and a read/write
 * position, which the calls here share. Writes insert at the position and move it past the new
 * bytes, so a test must set the position back before reading what it wrote. Reads, searches and
 * deletes also start there, and tokens end at a set of skip characters that can be changed per
 * buffer. The file tests load and save through temporary streams, and the last ones cover a
 * failing device and null streams.
 */
#include <gtest/gtest.h>

#include "NQ_TextUtils.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Replaces the contents of b and leaves the position at 0. The final SetPos is needed because
// WriteData ends just after the bytes it inserted, where a following read would find nothing.
void Fill(TextBuffer& b, const std::string& text)
{
    b.Init(32768);
    b.WriteData(text.data(), long(text.size()));
    b.SetPos(0);
}

std::string Data(TextBuffer& b)
{
    return std::string((const char*)b.Start(), size_t(b.DataSize()));
}

// Converts a length-prefixed string: byte 0 holds the count and the text starts at byte 1, with no
// terminator needed.
std::string Token(const unsigned char* p)
{
    return std::string((const char*)p + 1, p[0]);
}

// Builds a length-prefixed copy of s in buf, which must have room for the length byte plus the
// text. The length is stored in one byte, so s may have at most 255 characters.
std::string P(const char* s, unsigned char* buf)
{
    buf[0] = (unsigned char)std::strlen(s);
    std::memcpy(buf + 1, s, buf[0]);
    return s;
}

// A temporary file holding the given bytes, rewound.
FILE* TempFile(const std::string& bytes)
{
    FILE* f = std::tmpfile();
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::rewind(f);
    return f;
}

} // namespace

TEST(TextBuffer, NewBufferAndGrowth)
{
    TextBuffer b;
    EXPECT_EQ(b.DataSize(), 0);
    EXPECT_EQ(b.BuffSize(), 32768);
    EXPECT_EQ(b.Read(), b.Start());

    // Exactly 32768 bytes fill the first block without growing it; the next single byte takes it
    // to 65536. A write of 40000 bytes into a new buffer ends at the same size.
    std::string full(32768, 'a');
    b.WriteData(full.data(), 32768);
    EXPECT_EQ(b.BuffSize(), 32768);
    b.WriteChar('b');
    EXPECT_EQ(b.BuffSize(), 65536);
    EXPECT_EQ(b.DataSize(), 32769);
    EXPECT_EQ(Data(b), full + "b");

    TextBuffer c;
    std::string big(40000, 'z');
    c.WriteData(big.data(), 40000);
    EXPECT_EQ(c.BuffSize(), 65536);
    EXPECT_EQ(Data(c), big);
}

TEST(TextBuffer, WritingInsertsAtThePosition)
{
    TextBuffer b;
    Fill(b, "abcd");
    // Inserting two bytes at 2 splits "abcd" into "ab" and "cd" and leaves the position at 2 + 2 =
    // 4.
    b.SetPos(2);
    b.WriteData("XY", 2);
    EXPECT_EQ(Data(b), "abXYcd");
    EXPECT_EQ(b.GetPos(), 4);

    // Growing while inserting in the middle keeps both halves.
    std::string big(40000, 'q');
    b.WriteData(big.data(), long(big.size()));
    EXPECT_EQ(Data(b), "abXY" + big + "cd");
    EXPECT_EQ(b.GetPos(), 40004);

    // Deleting three characters from position 1 removes "bXY", so the "a" is now followed by the
    // long run of q.
    b.SetPos(1);
    b.DeleteChars(3);
    EXPECT_EQ(Data(b).substr(0, 3), "aqq");
    b.SetPos(b.DataSize() - 1);
    b.DeleteChars(10); // at most to the data end
    EXPECT_EQ(Data(b).substr(Data(b).size() - 2), "qc");
}

TEST(TextBuffer, WritingItsOwnBytesWhileGrowing)
{
    TextBuffer b;
    std::string full(32768, 'a');
    // The distinct first byte shows that the copied bytes come from the start of the block, not
    // from somewhere in the run of a.
    full[0] = 'z';
    b.WriteData(full.data(), long(full.size()));
    b.WriteData(b.Start(), 4); // the block moves while its bytes are copied
    EXPECT_EQ(Data(b).substr(32768), "zaaa");
}

TEST(TextBuffer, PositionIsClamped)
{
    TextBuffer b;
    Fill(b, "abcd");
    // Positions are held between 0 and the data size: 4 - 3 gives 1, but 1 + 10 stops at 4.
    // Reading at the end returns 0 and does not move.
    b.SetPos(-5);
    EXPECT_EQ(b.GetPos(), 0);
    b.SetPos(99);
    EXPECT_EQ(b.GetPos(), 4);
    b.OffsPos(-3);
    EXPECT_EQ(b.GetPos(), 1);
    b.OffsPos(10);
    EXPECT_EQ(b.GetPos(), 4);
    EXPECT_EQ(b.ReadChar(), 0);
    EXPECT_EQ(b.GetPos(), 4);
}

TEST(TextBuffer, ReadTextTokens)
{
    // With ignoreSkip 0 a token ends before the first skip character, so leading spaces give an
    // empty token and no movement until SkipSpace has passed them. With ignoreSkip 1 commas and
    // spaces become part of the token, but a carriage return or line feed still ends it. The
    // position stays on the character that ended the token.
    struct Case
    {
        const char* text;
        unsigned char ignoreSkip;
        bool skipFirst;
        const char* token;
        long posAfter;
    } cases[] = {
        {"  abc", 0, false, "", 0},         {"  abc", 0, true, "abc", 5},
        {"ab,cd", 0, false, "ab", 2},       {"ab,cd", 1, false, "ab,cd", 5},
        {"ab cd\rx", 1, false, "ab cd", 5}, {"ab\ncd", 1, false, "ab", 2},
        {"x\xCAy", 0, false, "x", 1},       {"", 0, false, "", 0},
    };
    for (auto& c : cases) {
        TextBuffer b;
        Fill(b, c.text);
        if (c.skipFirst) b.SkipSpace(nullptr);
        Str255 out;
        b.ReadText(out, c.ignoreSkip);
        EXPECT_EQ(Token(out), c.token) << c.text;
        EXPECT_EQ(b.GetPos(), c.posAfter) << c.text;
    }

    TextBuffer b;
    // A token is cut at 254 characters, one less than a Str255 can hold, and the position stops
    // there, leaving 46 of the 300 for a later read.
    Fill(b, std::string(300, 'L'));
    Str255 out;
    b.ReadText(out, 0);
    EXPECT_EQ(out[0], 254);
    EXPECT_EQ(b.GetPos(), 254);

    // The one-shot option reads through skips once, then resets.
    Fill(b, "a,b,c");
    buffPARAMS.readThroughSkips = 1;
    b.ReadText(out, 0);
    EXPECT_EQ(Token(out), "a,b,c");
    EXPECT_EQ(buffPARAMS.readThroughSkips, 0);
}

TEST(TextBuffer, SkipCharacters)
{
    TextBuffer b;
    EXPECT_TRUE(b.CheckSkipChar(','));
    EXPECT_TRUE(b.CheckSkipChar('\t'));
    EXPECT_TRUE(b.CheckSkipChar(0xCA));
    EXPECT_FALSE(b.CheckSkipChar('\r'));
    b.RemoveSkipChar(',');
    EXPECT_FALSE(b.CheckSkipChar(','));
    // The added character still counts after the Fill calls below, so Init keeps the buffer's skip
    // set; DefaultSkipChars is what undoes the change.
    b.AddSkipChar('x');
    Fill(b, "abc;def");
    EXPECT_EQ(b.CheckDataSize(), 3);
    Fill(b, "abxd");
    EXPECT_EQ(b.CheckDataSize(), 2);
    b.DefaultSkipChars();
    EXPECT_FALSE(b.CheckSkipChar('x'));
    EXPECT_TRUE(b.CheckSkipChar(','));
}

TEST(TextBuffer, FindText)
{
    // The result is the offset just after the match, or -1: in "x <dict>" the match starts at 2
    // and is 6 long, giving 8. The position follows the result only when setPos is 1 and a match
    // was found. For whole words, a letter or underscore touching the match rules it out, so
    // "swords word" skips the inner "word" and ends at 11.
    struct Case
    {
        const char* text;
        const char* pattern;
        unsigned char wholeWord, setPos, caseSensitive;
        long result;
        long posAfter;
    } cases[] = {
        {"x <dict>\r", "<dict>", 1, 1, 1, 8, 8},
        {"x<dict>", "<dict>", 1, 1, 1, -1, 0},
        {"<dict>_", "<dict>", 1, 1, 1, -1, 0},
        {"xabc", "ABC", 0, 0, 0, 4, 0},
        {"xabc", "ABC", 0, 0, 1, -1, 0},
        {"ab", "abc", 0, 1, 1, -1, 0},
        {"word words", "words", 1, 1, 1, 10, 10},
        {"swords word", "word", 1, 1, 1, 11, 11},
        {"t\x83", "\x8E", 0, 1, 0, -1, 0}, // accented letters are not folded
        {"tE", "e", 0, 1, 0, 2, 2},
    };
    for (auto& c : cases) {
        TextBuffer b;
        Fill(b, c.text);
        Str255 pat;
        P(c.pattern, pat);
        EXPECT_EQ(b.FindText(pat, c.wholeWord, c.setPos, c.caseSensitive), c.result) << c.text;
        EXPECT_EQ(b.GetPos(), c.posAfter) << c.text;
    }
}

TEST(TextBuffer, NumbersAndChars)
{
    TextBuffer b;
    // ReadNum passes over the text before the digits and stops after them, at 6 + 4 = 10. With no
    // further number it returns 0, which a caller cannot tell from a written zero.
    Fill(b, "size: 1234 px");
    EXPECT_EQ(b.ReadNum(), 1234);
    EXPECT_EQ(b.GetPos(), 10);
    EXPECT_EQ(b.ReadNum(), 0);
    b.SetPos(0);
    b.DeleteNum();
    EXPECT_EQ(Data(b), "size:  px");
    // Position 6 lies between the two spaces that DeleteNum left behind.
    b.SetPos(6);
    b.WriteNum(-42);
    EXPECT_EQ(Data(b), "size: -42 px");
    b.SetPos(0);
    // Like FindText, FindChar returns the offset after the match: the colon is at 4, the result is
    // 5.
    EXPECT_EQ(b.FindChar(':', 1), 5);
    EXPECT_EQ(b.GetPos(), 5);
    EXPECT_EQ(b.FindChar('#', 1), -1);

    char out[4] = {0};
    b.SetPos(b.DataSize() - 2);
    EXPECT_EQ(b.ReadData(out, 4), 2);
    EXPECT_STREQ(out, "px");
}

TEST(TextBuffer, Files)
{
    TextBuffer b;
    FILE* empty = TempFile("");
    EXPECT_EQ(b.LoadFile(empty, 0), 0);
    EXPECT_EQ(b.DataSize(), 0);
    std::fclose(empty);

    FILE* f = TempFile("hello world");
    // The second argument of LoadFile picks the amount: 0 takes the whole file, a positive count
    // reads from the current file position, and -1 takes the length from a prefix in the file.
    std::fseek(f, 6, SEEK_SET);
    EXPECT_EQ(b.LoadFile(f, 0), 0); // the whole file whatever the position
    EXPECT_EQ(Data(b), "hello world");
    std::fseek(f, 6, SEEK_SET);
    EXPECT_EQ(b.LoadFile(f, 3), 0);
    EXPECT_EQ(Data(b), "wor");
    // The previous load ended at 6 + 3 = 9 of 11 bytes. A short read fails and also empties the
    // buffer, so the earlier "wor" is gone.
    EXPECT_EQ(b.LoadFile(f, 5), -1); // only two bytes left
    EXPECT_EQ(b.DataSize(), 0);
    std::fclose(f);

    // The prefix is four bytes, high byte first, here 3, so "def" stays unread. The explicit
    // length 10 is needed because the literal starts with zero bytes.
    FILE* prefixed = TempFile(std::string("\0\0\0\3abcdef", 10));
    EXPECT_EQ(b.LoadFile(prefixed, -1), 0);
    EXPECT_EQ(Data(b), "abc");
    std::fclose(prefixed);
    // The prefix asks for 0x7F000000 bytes while three follow, so the load must fail.
    FILE* huge = TempFile(std::string("\x7F\0\0\0abc", 7));
    EXPECT_EQ(b.LoadFile(huge, -1), -1);
    std::fclose(huge);

    // SaveFile writes the whole data from the start, wherever the position is.
    FILE* out = std::tmpfile();
    std::fputs("0123456789ABCDEF", out);
    Fill(b, "abc");
    b.SetPos(2);
    EXPECT_EQ(b.SaveFile(out), 0);
    std::rewind(out);
    char back[32] = {0};
    std::fread(back, 1, sizeof back - 1, out);
    EXPECT_STREQ(back, "abc3456789ABCDEF"); // not truncated: callers open with "wb"
    std::fclose(out);
}

TEST(TextBuffer, FullDiskIsReported)
{
    // Writes to this device fail for lack of space. So short a text normally sits in the stream's
    // own buffer until a flush, so SaveFile can report the error only if it has flushed before
    // returning.
    FILE* full = std::fopen("/dev/full", "wb");
    ASSERT_NE(full, nullptr) << "Linux always has /dev/full";
    TextBuffer b;
    Fill(b, "some text");
    EXPECT_EQ(b.SaveFile(full), -2);
    std::fclose(full);
}

TEST(TextBufferDeath, NullStreamsAreFatal)
{
    // Each EXPECT_EXIT runs its call in a child process, so the exit with status 1 does not end
    // the test run.
    TextBuffer b;
    EXPECT_EXIT(b.LoadFile(nullptr, 0), testing::ExitedWithCode(1), "The file is closed.");
    EXPECT_EXIT(b.SaveFile((FILE*)nullptr), testing::ExitedWithCode(1), "The import text file is \"nil.\"");
}
