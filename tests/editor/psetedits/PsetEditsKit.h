// Piece-set edit tests: a copy of the sample's plain custom levels file with
// small levels the tests make, and readers of what the commands left on disk.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "LevelsSweep.h"
#include "NQP_Alert.h"
#include "PieceSetDialogs.h"
#include "editor/psets/PsetsKit.h"

namespace pseteditstest {

using namespace psetstest;

// "Garden Bricks": 10 x 3 pieces from base 30720, the copy's own set.
constexpr UInt16 kBricksBase = 30720;
constexpr const char* kBricks = "Garden Bricks";
constexpr UInt16 kHeroStart = 3603; // a Basic Stamps piece

inline UInt16 Brick(int column, int row)
{
    return UInt16(kBricksBase + row * 256 + column);
}

inline std::string SetFile(const std::string& name, const char* ending = ".plist")
{
    return PieceSetsFolder() + "/" + name + ending;
}

// A level file read back as it is on disk, without its piece sets.
struct DiskLevel
{
    Level level;
    bool ok = false;

    explicit DiskLevel(const std::string& name)
    {
        FILE* file = OpenFileInDirectory((name + ".plist").c_str(), levelsFILE, "rb");
        if (!file) return;
        level.loadSkyMap = 0;
        level.loadGraphics = 0;
        level.SetCryptKey(filePREFS.cryptKey);
        level.SetupFolders(mainLevelsFILE, levelsFILE);
        ok = level.Load(file, false, true) == 0;
        CloseFile(&file);
    }
    UInt16 Cell(SInt8 layer, UInt32 cell) { return level.GetPiece(layer, SInt32(cell)); }
    std::vector<std::string> Sets() { return LevelSetNames(&level); }
};

// A set as its property list on disk says; null when it does not load.
struct DiskSet
{
    Level scratch;
    PieceSet* set = nullptr;

    explicit DiskSet(const std::string& name)
    {
        scratch.loadGraphics = 0;
        scratch.basePieceSetsFolder = mainLevelsFILE + "/Piece Sets";
        scratch.customPieceSetsFolder = PieceSetsFolder();
        auto* s = new PieceSet;
        CopyString(filePREFS.cryptKey, s->cryptKey);
        if (s->Load(PStr(name.c_str()), nullptr, &scratch, 1) == 0) {
            set = s;
        } else {
            s->Dispose(&scratch);
            s->Release();
        }
    }
    ~DiskSet()
    {
        if (!set) return;
        set->Dispose(&scratch);
        set->Release();
    }
    DiskSet(const DiskSet&) = delete;
    DiskSet& operator=(const DiskSet&) = delete;
};

inline NQPResponse Ok()
{
    return PressCommand(FourCC("ok  "));
}
inline NQPResponse Cancel()
{
    return PressCommand(FourCC("not!"));
}
// The one-line field's text set, as typed over the selection.
inline NQPResponse Type(const std::string& text)
{
    NQPResponse r;
    r.kind = kNQPRespondSetText;
    r.command = FourCC("inpu");
    r.text = text;
    return r;
}
// Item `item` of the pop-up titled `title`.
inline NQPResponse ChoosePopup(const char* title, int item)
{
    NQPResponse r;
    r.kind = kNQPRespondPopup;
    r.text = title;
    r.item = item;
    return r;
}

// The endings of the files of a set in the custom folder, of those a set may have.
inline std::vector<std::string> FilesOf(const std::string& name)
{
    std::vector<std::string> found;
    for (const char* ending : {".plist", ".png", " (alpha).png", ".terrains"})
        if (std::filesystem::exists(SetFile(name, ending))) found.push_back(ending);
    return found;
}

// The slot of a set in a level, -1 when the level does not name it.
inline SInt8 SlotOf(Level* level, const std::string& name)
{
    for (SInt16 i = 0; i < level->numPieceSets; ++i)
        if (std::string(Str(level->psetName[UInt32(i)])) == name) return SInt8(i);
    return -1;
}

class PsetEdits : public PsetsFile
{
  protected:
    void SetUp() override
    {
        PsetsFile::SetUp();
        beeps = NQP_BeepCount();
    }
    int Beeps() const { return NQP_BeepCount() - beeps; }

    // Opens a level naming the three sets of the sample's custom levels, with
    // Garden Bricks current.
    void OpenBricksLevel(const std::string& name = "Edit Test", std::vector<Placed> pieces = {})
    {
        pieces.push_back({8, 0, kHeroStart}); // its save needs one
        MakeLevel(name, {"Basic Stamps", "Basic Stuff", kBricks}, pieces);
        ASSERT_NE(Open(name), nullptr);
        bricksSlot = SlotOf(level, kBricks);
        ASSERT_GE(bricksSlot, 0);
        editor->ChoosePieceSet(bricksSlot, 1);
        ASSERT_EQ(editor->curPset, bricksSlot);
    }
    PieceSet* Bricks() { return level->pset[UInt32(bricksSlot)]; }

    // Chooses the palette block of columns x rows whose top-left piece is at
    // (column, row), on the layer of that piece, as a click in the palette does.
    void Choose(int column, int row, int columns, int rows)
    {
        const UInt16 first = UInt16(row * Bricks()->piecesH + column);
        editor->SelectLayer(Bricks()->Layer(first));
        Rect sel = {SInt16(row * smallEditSIZE), SInt16(column * smallEditSIZE),
                    SInt16((row + rows) * smallEditSIZE), SInt16((column + columns) * smallEditSIZE)};
        editor->chosenRect = sel;
        editor->FillBuffer(&sel);
    }

    int beeps = 0;
    SInt8 bricksSlot = -1;
};

} // namespace pseteditstest
