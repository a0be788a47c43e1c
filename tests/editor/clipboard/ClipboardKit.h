// Copy and Paste of piece blocks on a fresh copy of the sample's plain
// custom levels file: a level naming its set "Garden Bricks" (10 x 3 pieces
// from 0x7800) open in a window, the set current and the palette open.
#pragma once

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "Clipboard.h"
#include "MenuTable.h"
#include "NQP_Clipboard.h"
#include "NQP_Testing.h"
#include "NQ_EventHandler.h"
#include "PieceFlavor.h"
#include "editor/psets/PsetsKit.h"

namespace cliptest {

using namespace psetstest;
namespace fs = std::filesystem;

constexpr UInt16 kGardenBase = 0x7800;
constexpr SInt16 kEditMenu = 130;

inline UInt16 Garden(int column, int row)
{
    return UInt16(kGardenBase + column + 256 * row);
}

// The second custom set the tests write: Garden Bricks' art from 0x9000.
constexpr UInt16 kMossBase = 0x9000;

inline UInt16 Moss(int column, int row)
{
    return UInt16(kMossBase + column + 256 * row);
}

// A cell of a level made by MakeLevel (40 cells across).
inline UInt32 Cell(int x, int y)
{
    return UInt32(x + 40 * y);
}

// Whether a dialog since the responder was cleared showed the text.
inline bool Said(const std::string& text)
{
    for (const NQPDialogRecord& r : NQP_ResponderRecords())
        for (const std::string& t : r.texts)
            if (t.find(text) != std::string::npos) return true;
    return false;
}

inline void Copy()
{
    HandleMenu(kEditMenu, ItemOf(MenuCommand::kCopy));
}

inline void Paste()
{
    HandleMenu(kEditMenu, ItemOf(MenuCommand::kPaste));
}

inline std::vector<UInt8> ClipboardBytes(const char* type = kPieceFlavorType)
{
    std::vector<UInt8> bytes;
    NQP_ClipboardGet(type, &bytes);
    return bytes;
}

inline void PutFlavor(const std::vector<UInt8>& bytes)
{
    NQP_ClipboardPut({{kPieceFlavorType, bytes}});
}

// Every file of the levels file and its bytes, to see that nothing changed.
inline std::map<std::string, std::string> Snapshot(const std::string& folder)
{
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(folder))
        if (e.is_regular_file()) files[fs::relative(e.path(), folder).string()] = ReadFile(e.path().string());
    return files;
}

// A key pressed and released on a window, each seen by a pass of the main loop.
inline void Tap(WindowRef window, int key, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    // Keys reach the main loop only while the program is in front.
    NQP_TestSetApplicationActive(true);
    Passes(2);
    for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
        QKeyEvent e(type, key, mods);
        QApplication::sendEvent(NQP_WindowContentWidget(PlatformWindow(window)), &e);
        PassesUntilTaken(type == QEvent::KeyPress ? kNQPKeyDownEvt : kNQPKeyUpEvt);
    }
}

class ClipboardFile : public PsetsFile
{
  protected:
    void SetUp() override
    {
        PsetsFile::SetUp();
        NQP_ClipboardClear();
        clipWIDTH = clipHEIGHT = 0;
    }
    void TearDown() override
    {
        ClosePieceSetWindow();
        NQP_ClipboardClear();
        PsetsFile::TearDown();
    }

    // Opens the level with `sets` (the last one current) and the palette.
    void OpenWith(const std::string& name, const std::vector<std::string>& sets,
                  const std::vector<Placed>& pieces = {})
    {
        MakeLevel(name, sets, pieces);
        ASSERT_NE(Open(name), nullptr);
        editor->ChoosePieceSet(SInt8(sets.size() - 1), 1);
        OpenPieceSetWindow();
        ASSERT_NE(psetWIND, nullptr);
        Passes(2);
    }

    PieceSet* Current() { return level->pset[UInt32(editor->curPset)]; }

    // The palette selection of w x h pieces from (column, row), as a drag leaves it.
    void Select(int column, int row, int w, int h)
    {
        const SInt16 cell = 24;
        editor->chosenRect = Rect{SInt16(row * cell), SInt16(column * cell), SInt16((row + h) * cell),
                                  SInt16((column + w) * cell)};
        editor->FillBuffer(&editor->chosenRect);
    }
};

} // namespace cliptest

namespace cliptest {

// A level of the open levels file as it is on disk.
struct DiskLevel
{
    std::vector<std::string> sets;
    std::map<std::pair<int, UInt32>, UInt16> cells; // (layer, cell) -> piece, non-empty only
};

inline DiskLevel ReadDiskLevel(const std::string& name)
{
    DiskLevel out;
    Level scratch;
    scratch.loadGraphics = 0;
    scratch.loadSkyMap = 0;
    scratch.SetupFolders(mainLevelsFILE, levelsFILE);
    scratch.SetCryptKey(filePREFS.cryptKey);
    FILE* file = OpenFileInDirectory((name + ".plist").c_str(), levelsFILE, "rb");
    EXPECT_NE(file, nullptr) << name;
    if (!file) return out;
    EXPECT_EQ(scratch.Load(file, false, true), 0) << name;
    CloseFile(&file);
    out.sets = LevelSetNames(&scratch);
    for (SInt16 l = 0; l < scratch.numLayers; ++l)
        for (UInt32 c = 0; c < UInt32(scratch.numPieces); ++c)
            if (UInt16 v = scratch.piece[UInt32(l)][c]) out.cells[{l, c}] = v;
    scratch.Dispose();
    return out;
}

// A set of the open levels file as it is on disk: its pieces' tables and
// alpha image, read into a scratch level (null when it does not load).
struct DiskSet
{
    std::vector<Piece> pieces;
    bool hasAlpha = false;
    std::vector<UInt8> alpha; // 0..32, row by row over the set's picture
    SInt32 alphaWidth = 0;
    std::vector<UInt32> picture; // xRGB
    SInt32 pictureWidth = 0;
    bool loaded = false;
};

inline DiskSet ReadDiskSet(const std::string& name)
{
    DiskSet out;
    Level scratch;
    scratch.SetupFolders(mainLevelsFILE, levelsFILE);
    scratch.SetCryptKey(filePREFS.cryptKey);
    PixMapHandle map = nullptr;
    CreatePixMap2(SInt8(APPL.depth), &map, Rect{0, 0, 3 * 32, 10 * 32}, 1, 0, 1);
    auto* set = new PieceSet;
    if (map && set->Load(PStr(name.c_str()), map, &scratch, 1) == 0) {
        out.loaded = true;
        for (SInt16 i = 0; i < set->NumPieces(); ++i)
            out.pieces.push_back(set->piece[UInt32(i)]);
        out.hasAlpha = set->hasAlpha;
        const Rect all = GetPixBounds(map);
        PicHandle pic = MakePicture(map, &all);
        out.pictureWidth = all.right - all.left;
        out.picture.assign((*pic)->pixels,
                           (*pic)->pixels + size_t(out.pictureWidth) * (all.bottom - all.top));
        KillPicture(pic);
        if (set->alphaPmap) {
            PixMapHandle a = set->alphaPmap;
            out.alphaWidth = all.right - all.left;
            const SInt32 rowBytes = GetPixRowBytes(a) & 0x3FFF;
            const UInt8* base = reinterpret_cast<const UInt8*>(GetPixBaseAddr(a));
            for (SInt32 y = 0; y < all.bottom - all.top; ++y)
                out.alpha.insert(out.alpha.end(), base + y * rowBytes, base + y * rowBytes + out.alphaWidth);
        }
    }
    set->Dispose(&scratch);
    set->Release();
    DestroyPixMap(&map);
    return out;
}

} // namespace cliptest
