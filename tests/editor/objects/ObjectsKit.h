// Small levels for the object builders: layers drawn as text over a mask
// sheet of a few cells (open, solid, floor in the lower half, ledge, exit).
//
// A layer is rows of tokens separated by spaces: "." is 0, "#" a solid
// piece, "_" a piece whose lower half is solid, "=" a ledge (mask value 4),
// "x7", "x8", "x9" exit pieces of those mask values, anything else a piece
// number.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <sstream>
#include <string>
#include <vector>

#include "NQ_Levels.h"
#include "NQ_PixMaps.h"

namespace objtest {

using Rows = std::vector<std::string>;

enum : SInt8 {
    kBackground = 1,
    kLighting = 2,
    kMidground = 3,
    kItems = 4,
    kAnimation = 6,
    kForeground = 7,
    kStamps = 8
};

// Terrain pieces and their cells of the mask sheet.
constexpr UInt16 kSolidPiece = 40001, kHalfPiece = 40002, kLedgePiece = 40003, kExit7 = 40004, kExit8 = 40005,
                 kExit9 = 40006;

inline UInt16 Token(const std::string& t)
{
    if (t == ".") return 0;
    if (t == "#") return kSolidPiece;
    if (t == "_") return kHalfPiece;
    if (t == "=") return kLedgePiece;
    if (t == "x7") return kExit7;
    if (t == "x8") return kExit8;
    if (t == "x9") return kExit9;
    return UInt16(std::stoul(t));
}

inline std::string TokenText(UInt16 n)
{
    switch (n) {
    case 0:
        return ".";
    case kSolidPiece:
        return "#";
    case kHalfPiece:
        return "_";
    case kLedgePiece:
        return "=";
    case kExit7:
        return "x7";
    case kExit8:
        return "x8";
    case kExit9:
        return "x9";
    default:
        return std::to_string(n);
    }
}

inline std::vector<UInt16> ParseRow(const std::string& row)
{
    std::istringstream in(row);
    std::vector<UInt16> out;
    std::string t;
    while (in >> t)
        out.push_back(Token(t));
    return out;
}

class ObjectLevel
{
  public:
    // A level of w x h cells with nine layers over the small mask sheet.
    ObjectLevel(SInt16 w, SInt16 h)
    {
        level.Init(w, h, 9, 0);
        level.InitPsets();
        Rect bounds = {0, 0, 32, 32 * 8};
        CreatePixMap(8, &sheet, bounds, 1, 0, 1);
        UInt8* base = reinterpret_cast<UInt8*>(GetPixBaseAddr(sheet));
        const SInt32 row = GetPixRowBytes(sheet);
        // Cells: 0 open, 1 solid, 2 solid lower half, 3 ledge, 4-6 exit 7-9.
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 256; ++x) {
                const int cell = x / 32;
                UInt8 v = 0;
                if (cell == 1)
                    v = 255;
                else if (cell == 2)
                    v = y >= 16 ? 255 : 0;
                else if (cell == 3)
                    v = 4;
                else if (cell >= 4 && cell <= 6)
                    v = UInt8(7 + cell - 4);
                base[y * row + x] = v;
            }
        level.infoPmap[0] = sheet;
        level.infoBase[0] = base;
        level.infoRow[0] = SInt16(row);
        level.maskTable[kSolidPiece] = 1;
        level.maskTable[kHalfPiece] = 2;
        level.maskTable[kLedgePiece] = 3;
        level.maskTable[kExit7] = 4;
        level.maskTable[kExit8] = 5;
        level.maskTable[kExit9] = 6;
    }
    ~ObjectLevel()
    {
        level.infoPmap[0] = nullptr;
        level.Dispose();
        DestroyPixMap(&sheet);
    }
    ObjectLevel(const ObjectLevel&) = delete;
    ObjectLevel& operator=(const ObjectLevel&) = delete;

    void Draw(SInt8 layer, const Rows& rows)
    {
        for (size_t y = 0; y < rows.size(); ++y) {
            const std::vector<UInt16> row = ParseRow(rows[y]);
            for (size_t x = 0; x < row.size(); ++x)
                level.SetPiece(layer, SInt32(y * level.sizeX + x), row[x]);
        }
    }
    // The layer as text, one token per cell.
    Rows Layer(SInt8 layer)
    {
        Rows out;
        for (SInt16 y = 0; y < level.sizeY; ++y) {
            std::string row;
            for (SInt16 x = 0; x < level.sizeX; ++x) {
                if (x) row += ' ';
                row += TokenText(level.GetPiece(layer, SInt32(y) * level.sizeX + x));
            }
            out.push_back(row);
        }
        return out;
    }
    SInt32 Cell(SInt16 x, SInt16 y) const { return SInt32(y) * level.sizeX + x; }

    Level level;
    PixMapHandle sheet = nullptr;
};

// Expected rows in the same spelling as ObjectLevel::Layer.
inline Rows Normal(const Rows& rows)
{
    Rows out;
    for (const std::string& r : rows) {
        std::string row;
        for (UInt16 n : ParseRow(r)) {
            if (!row.empty()) row += ' ';
            row += TokenText(n);
        }
        out.push_back(row);
    }
    return out;
}

inline std::string Show(const Rows& rows)
{
    std::string s;
    for (const std::string& r : rows)
        s += "\n  " + r;
    return s;
}

// A case's description as its test's name ("down to the right" ->
// DownToTheRight), so that names stay the same from build to build.
struct NameFromWhat
{
    template <class Case> std::string operator()(const ::testing::TestParamInfo<Case>& info) const
    {
        std::string name;
        bool upper = true;
        for (const char* c = info.param.what; *c; ++c) {
            const bool alnum = std::isalnum(static_cast<unsigned char>(*c));
            if (alnum) name += upper ? char(std::toupper(static_cast<unsigned char>(*c))) : *c;
            upper = !alnum;
        }
        return name;
    }
};

} // namespace objtest
