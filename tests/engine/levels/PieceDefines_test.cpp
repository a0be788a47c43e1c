// Removing pieces' definition lines from a text of definitions.
#include <gtest/gtest.h>

#include "NQ_Levels.h"
#include "NQ_TextUtils.h"

#include <cstdio>
#include <string>

namespace {

std::string FileText(FILE* f)
{
    std::string s;
    std::fflush(f);
    std::rewind(f);
    char buf[512];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        s.append(buf, n);
    return s;
}

// A buffer holding `text`, and a file holding more than it (an older, longer
// copy), as the definitions file would after earlier edits.
struct Fixture
{
    TextBuffer buffer;
    FILE* file;
    explicit Fixture(const std::string& text)
    {
        buffer.WriteData(text.data(), long(text.size()));
        file = std::tmpfile();
        std::string old = text + "\r#define OLD_TAIL 99999";
        std::fwrite(old.data(), 1, old.size(), file);
    }
    ~Fixture() { std::fclose(file); }
    std::string Text() { return std::string((const char*)buffer.Start(), size_t(buffer.DataSize())); }
};

} // namespace

TEST(PieceDefines, ClearPieceDefineRemovesOneLine)
{
    struct Case
    {
        const char* what;
        UInt16 n;
        std::string text, expected;
    } cases[] = {
        {"a middle line goes with the break before it", 20, "#define A 10\r#define B 20\r#define C 30",
         "#define A 10\r#define C 30"},
        {"the last line", 30, "#define A 10\r#define C 30", "#define A 10"},
        {"only whole numbers count", 20, "#define A 120\r#define B 20 // x", "#define A 120 // x"},
        {"the first line without '#': from the start", 20, "A 20\r#define B 30", "\r#define B 30"},
        {"the first line with '#'", 20, "#define A 20\r#define B 30", "\r#define B 30"},
        {"a '#' right after the number", 7, "#define A 1\r#define B 7#", "#define A 1#"},
    };
    for (const Case& c : cases) {
        Fixture f(c.text);
        ClearPieceDefine(c.n, f.file, &f.buffer);
        EXPECT_EQ(f.Text(), c.expected) << c.what;
        // The file holds the text and nothing after it.
        EXPECT_EQ(FileText(f.file), c.expected) << c.what;
    }

    // A number the text does not hold: nothing changes, nothing is written.
    Fixture f("#define A 10\r#define B 20");
    ClearPieceDefine(30, f.file, &f.buffer);
    EXPECT_EQ(f.Text(), "#define A 10\r#define B 20");
    EXPECT_EQ(FileText(f.file), "#define A 10\r#define B 20\r#define OLD_TAIL 99999");
}

TEST(PieceDefines, ClearPieceDefinesTakesABlockOfTheSet)
{
    PieceSet set;
    set.basePiece = 512;
    set.piecesH = 4;
    set.piecesV = 3;
    std::string text;
    for (int row = 0; row < 3; row++)
        for (int col = 0; col < 4; col++)
            text += "#define P_" + std::to_string(row) + std::to_string(col) + " " +
                    std::to_string(512 + row * 256 + col) + "\r";
    text += "// end";
    Fixture f(text);

    // The 2 x 2 block whose top-left piece is row 1, column 1.
    set.ClearPieceDefines(5, 2, 2, f.file, &f.buffer);
    std::string expected;
    for (int row = 0; row < 3; row++)
        for (int col = 0; col < 4; col++)
            if (!(row >= 1 && row <= 2 && col >= 1 && col <= 2))
                expected += "#define P_" + std::to_string(row) + std::to_string(col) + " " +
                            std::to_string(512 + row * 256 + col) + "\r";
    expected += "// end";
    EXPECT_EQ(f.Text(), expected);
    EXPECT_EQ(FileText(f.file), expected);
}
