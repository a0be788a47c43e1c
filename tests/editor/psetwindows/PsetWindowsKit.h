// A custom piece set of 10 x 4 pieces made by the test in a copy of the
// sample's plain levels file, with levels naming it, and the responder
// actions that work the piece-set windows.
#pragma once

#include <memory>

#include "NQ_EventHandler.h"
#include "NQ_ImageUtilsOLD.h"
#include "PieceSetAnimation.h"
#include "PieceSetDialogs.h"
#include "PieceSetResize.h"
#include "editor/psets/PsetsKit.h"

namespace psetwindowstest {

using namespace psetstest;

constexpr const char* kTestSet = "Test Set";
constexpr UInt16 kTestBase = 30740; // the custom grid's second slot
constexpr int kPiece = 32;

// The global number of the piece at (column, row) of the test set.
inline UInt16 Global(int column, int row)
{
    return UInt16(kTestBase + row * 256 + column);
}

// Each piece of the test pictures is one solid colour, never white.
inline UInt32 PieceColour(int column, int row)
{
    return UInt32(0x200000 + column * 0x100800 + row * 0x002050);
}

struct Link
{
    int piece;     // local index
    UInt16 target; // global number
    int delay;
};

// A colour as the set's 16-bit picture keeps it.
inline UInt32 Through16(UInt32 c)
{
    UInt32 out = 0;
    for (int shift : {16, 8, 0}) {
        const UInt32 five = (c >> shift & 0xFF) >> 3;
        out |= ((five << 3) | (five >> 2)) << shift;
    }
    return out;
}

// A set file and its picture: `columns` x `rows` pieces, each piece i with
// mask i, property 1, layer `layer` and no animation but the links given.
inline void WriteTestSet(int columns, int rows, SInt8 layer = 7, const std::vector<Link>& links = {})
{
    Level scratch;
    scratch.loadGraphics = 0;
    scratch.basePieceSetsFolder = mainLevelsFILE + "/Piece Sets";
    scratch.customPieceSetsFolder = PieceSetsFolder();
    auto* set = new PieceSet;
    ASSERT_EQ(set->Load(PStr("Garden Bricks"), nullptr, &scratch, 1), 0);
    CopyCString(kTestSet, set->name);
    set->basePiece = kTestBase;
    set->piecesH = SInt16(columns);
    set->piecesV = SInt16(rows);
    set->SetPieceRects();
    set->piece.ManualInit(UInt32(columns * rows));
    for (int i = 0; i < columns * rows; ++i) {
        Piece& p = set->piece[UInt32(i)];
        p.mask = SInt16(i);
        p.prop = 1;
        p.layer = layer;
        p.anim = 0;
        p.animDelay = 0;
    }
    for (const Link& l : links) {
        set->piece[UInt32(l.piece)].anim = l.target;
        set->piece[UInt32(l.piece)].animDelay = SInt8(l.delay);
    }
    EXPECT_EQ(set->Save(levelsFILE), 0);
    set->Dispose(&scratch);
    set->Release();

    const int w = columns * kPiece, h = rows * kPiece;
    std::vector<UInt8> rgba(size_t(w) * size_t(h) * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const UInt32 c = PieceColour(x / kPiece, y / kPiece);
            UInt8* o = &rgba[(size_t(y) * size_t(w) + size_t(x)) * 4];
            o[0] = UInt8(c >> 16);
            o[1] = UInt8(c >> 8);
            o[2] = UInt8(c);
            o[3] = 255;
        }
    ASSERT_EQ(
        SavePNG((PieceSetsFolder() + "/" + kTestSet + ".png").c_str(), rgba.data(), w, h, 0, nullptr, 0), 1);
}

// The test set as its files hold it now, read into a scratch level of its own.
struct StoredSet
{
    Level scratch;
    PieceSet* set = nullptr;

    explicit StoredSet(bool graphics)
    {
        scratch.loadGraphics = graphics ? 1 : 0;
        scratch.pmapsOnDemand = graphics ? 1 : 0;
        scratch.basePieceSetsFolder = mainLevelsFILE + "/Piece Sets";
        scratch.customPieceSetsFolder = PieceSetsFolder();
        set = new PieceSet;
        if (set->Load(PStr(kTestSet), nullptr, &scratch, 1) != 0) {
            set->Release();
            set = nullptr;
        }
    }
    ~StoredSet()
    {
        if (!set) return;
        set->Dispose(&scratch);
        set->Release();
    }
};

// The width and height a PNG's header gives.
inline std::pair<int, int> PngSize(const std::string& path)
{
    const std::string bytes = ReadFile(path);
    if (bytes.size() < 24) return {0, 0};
    auto be = [&](size_t at) {
        return int(UInt8(bytes[at])) << 24 | int(UInt8(bytes[at + 1])) << 16 |
               int(UInt8(bytes[at + 2])) << 8 | int(UInt8(bytes[at + 3]));
    };
    return {be(16), be(20)};
}

// The picture's pixel at (x, y) as 0xRRGGBB, from the PNG file.
inline UInt32 PngPixel(const std::string& path, int x, int y)
{
    int w = 0, h = 0;
    std::unique_ptr<UInt8[]> px(LoadPNG(path.c_str(), &w, &h, 0, nullptr, nullptr));
    if (!px || x >= w || y >= h) return 0xFFFFFFFF;
    const UInt8* p = &px[(size_t(y) * size_t(w) + size_t(x)) * 4];
    return UInt32(p[0]) << 16 | UInt32(p[1]) << 8 | p[2];
}

inline NQPResponse Mouse(NQPResponseKind kind, int h, int v, uint16_t modifiers = 0)
{
    NQPResponse r;
    r.kind = kind;
    r.h = int16_t(h);
    r.v = int16_t(v);
    r.modifiers = modifiers;
    return r;
}

// An action that carries a text: typing, a grab's path, a field's new text.
inline NQPResponse WithText(NQPResponseKind kind, const std::string& text, OSType command = 0)
{
    NQPResponse r;
    r.kind = kind;
    r.text = text;
    r.command = command;
    return r;
}

inline NQPResponse Key(int key)
{
    NQPResponse r = WithText(kNQPRespondKey, "");
    r.key = key;
    return r;
}

inline std::string FieldText(ControlRef field)
{
    Str255 t;
    GetControlText(field, t);
    return std::string(reinterpret_cast<const char*>(t + 1), t[0]);
}

// The five-bit channels of a 16-bit pixel.
struct Channels
{
    int r, g, b;
};
inline Channels Split(UInt16 p)
{
    return {(p >> 10) & 31, (p >> 5) & 31, p & 31};
}
inline Channels Split(const RGBColor& c)
{
    return {c.red >> 11, c.green >> 11, c.blue >> 11};
}
// A window's pixel as five-bit channels, whatever the port's depth.
inline Channels WindowChannels(WindowRef window, int h, int v)
{
    const NQPPixMap& map = NQP_GetWindowPort(PlatformWindow(window))->pixMap;
    const UInt8* row = static_cast<const UInt8*>(map.baseAddr) + v * (map.rowBytes & 0x7FFF);
    if (map.pixelSize == 16) return Split(reinterpret_cast<const UInt16*>(row)[h]);
    const UInt32 p = reinterpret_cast<const UInt32*>(row)[h];
    return {int((p >> 19) & 31), int((p >> 11) & 31), int((p >> 3) & 31)};
}
inline bool Near(Channels a, Channels b)
{
    return std::abs(a.r - b.r) <= 1 && std::abs(a.g - b.g) <= 1 && std::abs(a.b - b.b) <= 1;
}

// A fresh copy of the levels file with the test set, and levels naming it.
// The Resize Piece Set window's point in the middle of the grid cell (column, row).
inline int CellH(int column)
{
    return 8 + column * 13 + 6;
}
inline int CellV(int row)
{
    return 8 + row * 13 + 6;
}

// A drag of the resize window's thumb from the set's present size to the cell of the new size.
inline void DragThumb(int fromColumns, int fromRows, int columns, int rows)
{
    NQP_ResponderQueue(Mouse(kNQPRespondMouseDown, CellH(fromColumns - 1), CellV(fromRows - 1)));
    NQP_ResponderQueue(Mouse(kNQPRespondMouseDrag, CellH(columns - 1), CellV(rows - 1)));
    NQP_ResponderQueue(Mouse(kNQPRespondMouseUp, CellH(columns - 1), CellV(rows - 1)));
}

class PsetWindows : public PsetsFile
{
  protected:
    void SetUp() override
    {
        PsetsFile::SetUp();
        WriteTestSet(10, 4);
    }

    // Opens the level with the test set as its current set.
    LevelEditor* OpenOnTestSet(const std::string& name)
    {
        if (!Open(name)) return nullptr;
        for (SInt16 i = 0; i < level->NumPieceSets(); ++i)
            if (std::string(Str(level->psetName[UInt32(i)])) == kTestSet) editor->ChoosePieceSet(SInt8(i), 1);
        return editor;
    }

    std::string SetFile() const { return PieceSetsFolder() + "/" + kTestSet + ".plist"; }
    std::string PictFile() const { return PieceSetsFolder() + "/" + kTestSet + ".png"; }
};

} // namespace psetwindowstest
