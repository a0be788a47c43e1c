// The piece-art tests work on a copy of the sample's plain custom levels
// file with a set of their own, "Shadow Art": ten by three pieces drawn with
// shadow colours (the first of the game's "Shadows CLUT") and an alpha image.
// Its level "Art Room" is opened in a window, the set made current and its
// palette opened; selections are made by dragging in the palette.
#pragma once

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QMouseEvent>
#include <QWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Clipboard.h"
#include "EventHandler.h"
#include "NQ_ImageUtilsOLD.h"
#include "NQP_Testing.h"
#include "FilterColors.h"
#include "MasksDialog.h"
#include "ShadowsEditor.h"
#include "Preview.h"
#include "editor/LevelWindowKit.h"
#include "editor/psets/PsetsKit.h"
#include "LevelsFileCommands.h"

namespace pieceart {

using namespace editortest;
namespace fs = std::filesystem;

constexpr const char* kCopyName = "Piece Art Copy.tnhlevels";
constexpr const char* kSetName = "Shadow Art";
constexpr const char* kLevelName = "Art Room";
constexpr UInt16 kBase = 0x8700; // 34,560: a custom sheet row
constexpr int kColumns = 10, kRows = 3;
constexpr UInt16 kWhite = 0x7FFF, kRed = 0x7C00, kGreen = 0x03E0, kBlue = 0x001F;
constexpr UInt8 kAlphaGrey = 0x80; // the fixture's alpha value, as the PNG holds it

using psetstest::PieceSetsFolder;
inline std::string SetPicture()
{
    return PieceSetsFolder() + "/" + kSetName + ".png";
}
inline std::string SetAlpha()
{
    return PieceSetsFolder() + "/" + kSetName + " (alpha).png";
}
inline std::string SetPlist()
{
    return PieceSetsFolder() + "/" + kSetName + ".plist";
}

// A 15-bit colour of the shadow colour table: the n-th that the tables treat as a shadow.
inline UInt16 ShadowColour(int n = 0)
{
    for (UInt32 c = 0; c < 0x7FFF; ++c)
        if (justShadowsTABLE[c] == c && noShadowsTABLE[c] == kWhite && n-- == 0) return UInt16(c);
    return 0;
}
inline bool IsShadow(UInt16 c)
{
    c &= 0x7FFF;
    return c != kWhite && justShadowsTABLE[c] != kWhite;
}

// The fixture's picture, by piece: 0 left half red, right half shadow; 1 all
// shadow; 2 green; 3 white with a blue dot; 10 red; 11 shadow and white; 19
// (outside every brush of the tests) all shadow; the rest white.
inline UInt16 FixturePixel(int x, int y)
{
    const int piece = (y / 32) * kColumns + x / 32, px = x % 32, py = y % 32;
    const UInt16 s = ShadowColour();
    switch (piece) {
    case 0:
        return px < 16 ? kRed : s;
    case 1:
    case 19:
        return s;
    case 2:
        return kGreen;
    case 3:
        return px == 5 && py == 5 ? kBlue : kWhite;
    case 10:
        return kRed;
    case 11:
        return py < 16 ? s : kWhite;
    default:
        return kWhite;
    }
}

inline void WriteRGBA(const std::string& path, int w, int h, UInt16 (*pixel)(int, int))
{
    std::vector<UInt8> rgba(size_t(w) * size_t(h) * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const UInt16 p = pixel(x, y);
            UInt8* o = &rgba[(size_t(y) * size_t(w) + size_t(x)) * 4];
            o[0] = Widen5((p >> 10) & 31);
            o[1] = Widen5((p >> 5) & 31);
            o[2] = Widen5(p & 31);
            o[3] = 255;
        }
    ASSERT_EQ(SavePNG(path.c_str(), rgba.data(), w, h, 0, nullptr, 0), 1);
}

// The set written from "Garden Bricks": its grid, every piece on layer 0
// except piece 10 (layer 3), draw properties 5, masks their own numbers.
inline void WriteShadowSet(bool withAlpha)
{
    Level scratch;
    scratch.loadGraphics = 0;
    scratch.basePieceSetsFolder = mainLevelsFILE + "/Piece Sets";
    scratch.customPieceSetsFolder = PieceSetsFolder();
    auto* set = new PieceSet;
    ASSERT_EQ(set->Load(PStr("Garden Bricks"), nullptr, &scratch, 1), 0);
    ASSERT_EQ(set->piecesH, kColumns);
    ASSERT_EQ(set->piecesV, kRows);
    CopyCString(kSetName, set->name);
    set->basePiece = kBase;
    for (SInt16 i = 0; i < set->NumPieces(); ++i) {
        Piece& p = set->piece[UInt32(i)];
        p.layer = i == 10 ? 3 : 0;
        p.prop = 5;
        p.mask = SInt16(i);
    }
    EXPECT_EQ(set->Save(levelsFILE), 0);
    set->Dispose(&scratch);
    set->Release();
    WriteRGBA(SetPicture(), kColumns * 32, kRows * 32, FixturePixel);
    if (withAlpha) WriteRGBA(SetAlpha(), kColumns * 32, kRows * 32, [](int, int) { return UInt16(0x4210); });
}

// The set as its files now hold it, handed to `look` (no pictures are read).
template <class F> void WithSetOnDisk(F look)
{
    Level scratch;
    scratch.loadGraphics = 0;
    scratch.basePieceSetsFolder = mainLevelsFILE + "/Piece Sets";
    scratch.customPieceSetsFolder = PieceSetsFolder();
    auto* reread = new PieceSet;
    ASSERT_EQ(reread->Load(PStr(kSetName), nullptr, &scratch, 1), 0);
    look(*reread);
    reread->Dispose(&scratch);
    reread->Release();
}

// A PNG read back into a 16-bit map of its own size (the caller destroys it).
inline PixMapHandle ReadPicture(const std::string& path, int w = kColumns * 32, int h = kRows * 32)
{
    PixMapHandle map = nullptr;
    CreatePixMap(16, &map, Rect{0, 0, SInt16(h), SInt16(w)}, 1, 0, 1);
    PlacePNG_Point(path.c_str(), map, 0, 0, nullptr);
    return map;
}

// A picture's pixel as a 15-bit colour.
inline UInt16 PictPixel(PicHandle pict, int x, int y)
{
    const Picture& p = **pict;
    const UInt32 c = p.pixels[size_t(y) * size_t(p.width) + size_t(x)];
    return UInt16((((c >> 19) & 31) << 10) | (((c >> 11) & 31) << 5) | ((c >> 3) & 31));
}

// A picture of w x h pixels drawn pixel by pixel, on the clipboard.
inline void PutPictureOnClipboard(int w, int h, UInt16 (*pixel)(int, int))
{
    PixMapHandle map = nullptr;
    ASSERT_EQ(CreatePixMap(16, &map, Rect{0, 0, SInt16(h), SInt16(w)}, 1, 0, 1), noErr);
    UInt8* base = reinterpret_cast<UInt8*>(GetPixBaseAddr(map));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            reinterpret_cast<UInt16*>(base + y * GetPixRowBytes(map))[x] = pixel(x, y);
    const Rect all{0, 0, SInt16(h), SInt16(w)};
    PicHandle pict = MakePicture(map, &all);
    CopyPicture(pict);
    KillPicture(pict);
    DestroyPixMap(&map);
}

// ---- responder actions ----

inline void Queue(NQPResponseKind kind, OSType command = 0)
{
    NQPResponse r;
    r.kind = kind;
    r.command = command;
    NQP_ResponderQueue(r);
}
inline void QueueCall(void (*proc)(NQPWindow*))
{
    NQPResponse r;
    r.kind = kNQPRespondCall;
    r.proc = proc;
    NQP_ResponderQueue(r);
}
inline void QueueKey(int key, uint16_t modifiers = 0)
{
    NQPResponse r;
    r.kind = kNQPRespondKey;
    r.key = key;
    r.modifiers = modifiers;
    NQP_ResponderQueue(r);
}
inline void QueuePress(OSType command)
{
    Queue(kNQPRespondPress, command);
}
inline void QueueMouse(NQPResponseKind kind, int16_t h, int16_t v)
{
    NQPResponse r;
    r.kind = kind;
    r.h = h;
    r.v = v;
    NQP_ResponderQueue(r);
}
inline void QueueClick(int16_t h, int16_t v)
{
    QueueMouse(kNQPRespondMouseDown, h, v);
    QueueMouse(kNQPRespondMouseUp, h, v);
}
inline void QueueGrab(const std::string& name)
{
    NQPResponse r;
    r.kind = kNQPRespondGrab;
    r.text = LevelWindowEnvironment::BuildDir() + "/" + name;
    NQP_ResponderQueue(r);
}
// A raw key-down with only a virtual key code (a function key), as the window gets it.
inline void PostFunctionKey(NQPWindow* window, UInt8 virtualKey)
{
    NQPEvent e{};
    e.eventClass = kNQPClassKeyboard;
    e.kind = kNQPRawKeyDown;
    e.what = kNQPKeyDownEvt;
    e.message = UInt32(virtualKey) << 8 | 0x10;
    e.keyCode = virtualKey;
    e.window = window;
    e.hasModifiers = true;
    NQP_PostEvent(e);
}

// The records of dialogs titled or named so.
inline const NQPDialogRecord* FindDialog(const std::string& nameOrTitle)
{
    for (const NQPDialogRecord& r : NQP_ResponderRecords())
        if (r.title == nameOrTitle || r.name == nameOrTitle) return &r;
    return nullptr;
}

// ---- the fixture ----

class PieceArtFile : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        NQP_ResponderClear();
        NQP_TestScriptClear();
        NQP_TestSetApplicationActive(true);
        copy = levelsFOLD + "/" + kCopyName;
        std::error_code ignored;
        fs::remove_all(copy, ignored);
        fs::copy(levelsFOLD + "/" + kSampleLevelsFile, copy, fs::copy_options::recursive);
        // Opened as the program opens a levels file.
        ASSERT_TRUE(Menu_OpenLevelsFile("Piece Art Copy"));
        whichWell = 0;
    }
    void TearDown() override
    {
        NQP_TestScriptClear();
        CloseAllLevelWindows();
        LevelWindowEnvironment::OpenSampleLevelsFile();
        std::error_code ignored;
        fs::remove_all(copy, ignored);
        lastClick = 0xFFFFFFFF;
    }

    // The level in its window with `setName` current and its palette open.
    void Open(const std::string& setName = kSetName, bool withAlpha = true)
    {
        if (setName == kSetName) {
            WriteShadowSet(withAlpha);
            if (HasFatalFailure()) return;
        }
        psetstest::MakeLevel(kLevelName, {setName}, {});
        if (HasFatalFailure()) return;
        window = OpenLevelWindow(kLevelName);
        ASSERT_NE(window, nullptr);
        editor = &RecordOfWindow(window)->windEditor;
        level = editor->level;
        BuildPieceSetsMenu();
        editor->ChoosePieceSetName(setName.c_str(), 1);
        set = CurrentPieceSet(editor);
        ASSERT_NE(set, nullptr);
        ASSERT_EQ(std::string(Str(set->name)), setName);
        // Custom sets keep no piece names on disk: the one the caption shows is given here.
        if (setName == kSetName) CopyCString("Ledge", set->piece[0].name);
        editor->layer = 0;
        OpenPieceSetWindow();
        ASSERT_NE(psetWIND, nullptr);
        Passes(2);
        lastClick = 0xFFFFFFFF;
    }

    static QPoint Cell(int c, int r) { return QPoint(c * 24 + 6, r * 24 + 6); }

    static void PaletteMouse(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held)
    {
        QWidget* w = NQP_WindowContentWidget(PlatformWindow(psetWIND));
        QMouseEvent e(type, QPointF(at), w->mapToGlobal(QPointF(at)), button, held, Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    }

    void RunScript()
    {
        for (int i = 0; i < 200 && NQP_TestScriptPending() > 0; ++i)
            Passes(1);
        EXPECT_EQ(NQP_TestScriptPending(), 0) << "steps the program never waited for";
        NQP_TestScriptClear();
        Passes(2);
    }

    // A drag in the palette from one cell to another, each step seen by the selection's loop.
    void Select(int c0, int r0, int c1, int r1)
    {
        const QPoint from = Cell(c0, r0), to = Cell(c1, r1);
        // A dialog that went away brings the level window forward; the
        // palette floats above it again as under a window manager.
        for (int i = 0; i < 20 && NQP_QueueLength() > 0; ++i)
            Passes(1);
        NQP_TestSetApplicationActive(true);
        NQP_SelectWindow(PlatformWindow(psetWIND));
        for (int i = 0; i < 20 && NQP_QueueLength() > 0; ++i)
            Passes(1);
        PaletteMouse(QEvent::MouseMove, from, Qt::NoButton, Qt::NoButton);
        PaletteMouse(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
        NQP_TestScriptStep([=] { PaletteMouse(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton); });
        NQP_TestScriptStep(
            [=] { PaletteMouse(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton); });
        RunScript();
        lastClick = 0xFFFFFFFF; // the next press is a first click
    }

    // A second click on a selected cell soon after the first: the palette's double-click.
    void SecondClick(int c, int r)
    {
        const QPoint at = Cell(c, r);
        PaletteMouse(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
        NQP_TestScriptStep([=] {
            lastClick = TickCount();
            PaletteMouse(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
        });
        RunScript();
    }

    // The set's picture in memory at a picture point.
    UInt16 SetPixel(int x, int y) { return MapPixel(set->pmap, x, y); }

    std::string copy;
    WindowRef window = nullptr;
    LevelEditor* editor = nullptr;
    Level* level = nullptr;
    PieceSet* set = nullptr;
};

} // namespace pieceart
