// The shadows and alpha editor, opened from the Pset Tools menu and the
// palette's double-click, driven by keys, clicks and the clipboard.
#include <QImage>
#include <QPixmapCache>

#include <malloc.h>

#include "NQP_Alert.h"
#include "PieceArtKit.h"
#include "MasksDialog.h"
#include "ShadowsEditor.h"

namespace {
using namespace pieceart;

// What a step inside the editor saw, for the test to check after it ends.
struct Seen
{
    Rect piecesWellRect{}, shadowsWellRect{};
    bool cancelShown = true;
    std::vector<UInt16> pieces, shadows; // the two pictures, row by row
    int width = 0, height = 0;
    UInt8 which = 9;
    bool shadowsFocusedAtStart = false;
};
Seen seen;

std::vector<UInt16> Pixels(PicHandle pict)
{
    std::vector<UInt16> out;
    if (!pict) return out;
    for (int y = 0; y < (*pict)->height; ++y)
        for (int x = 0; x < (*pict)->width; ++x)
            out.push_back(PictPixel(pict, x, y));
    return out;
}

void Look(NQPWindow*)
{
    seen.piecesWellRect = GetControlBounds(piecesWell);
    seen.shadowsWellRect = GetControlBounds(shadowsWell);
    seen.cancelShown =
        NQP_IsControlVisible(PlatformControl(GetControlByCommand(pieceMasksDlog, FourCC("not!"))));
    seen.pieces = Pixels(piecesPict);
    seen.shadows = Pixels(shadowsPict);
    seen.width = piecesPict ? (*piecesPict)->width : 0;
    seen.height = piecesPict ? (*piecesPict)->height : 0;
    CheckWhichWell();
    seen.which = whichWell;
    seen.shadowsFocusedAtStart = focusWellRef == shadowsWell;
}

UInt16 At(const std::vector<UInt16>& pixels, int x, int y)
{
    return pixels.at(size_t(y) * size_t(seen.width) + size_t(x));
}

// The fixture's pieces 0 and 1 side by side, with a shadow colour of its own on the right half.
UInt16 PastedWithShadows(int x, int)
{
    return x < 32 ? kGreen : ShadowColour(1);
}
UInt16 PastedPlain(int x, int)
{
    return x < 32 ? kBlue : kGreen;
}
UInt16 Grey(int, int)
{
    return 0x6318;
}

std::string Title(const char* mode, bool edit = true)
{
    return std::string(edit ? "Edit" : "View") + mode;
}

class ShadowsEditor : public PieceArtFile
{
  protected:
    void TearDown() override
    {
        PieceArtFile::TearDown();
        seen = Seen{};
    }
};

TEST_F(ShadowsEditor, TheLayoutFollowsTheBrush)
{
    Open();
    ASSERT_FALSE(HasFatalFailure());
    struct Case
    {
        int c0, r0, c1, r1;
        SInt16 wellW, wellH;
        const char* caption; // the text under the left well
    } cases[] = {
        {0, 0, 0, 0, 196, 196, "Ledge"}, // the minimum
        {0, 0, 6, 1, 232, 196, ""},      // 7 x 2
        {0, 0, 1, 0, 196, 196, ""},      // several pieces: no name
    };
    for (const Case& c : cases) {
        Select(c.c0, c.r0, c.c1, c.r1);
        NQP_ResponderClear();
        QueueCall(Look);
        QueueKey(27);
        Menu_EditShadows();
        const NQPDialogRecord* r = FindDialog(Title(" Piece Shadows"));
        ASSERT_NE(r, nullptr) << c.c1 << " x " << c.r1;
        EXPECT_EQ(r->width, 2 * c.wellW + 36);
        EXPECT_EQ(r->height, c.wellH + 84);
        EXPECT_EQ(seen.piecesWellRect.right - seen.piecesWellRect.left, c.wellW);
        EXPECT_EQ(seen.piecesWellRect.bottom - seen.piecesWellRect.top, c.wellH);
        EXPECT_EQ(seen.shadowsWellRect.left, seen.piecesWellRect.right + 12);
        ASSERT_FALSE(r->texts.empty());
        EXPECT_EQ(r->texts[0], c.caption);
        EXPECT_TRUE(seen.cancelShown);
    }
    // The 1 x 1 case's numbers in full.
    Select(0, 0, 0, 0);
    NQP_ResponderClear();
    QueueKey(27);
    Menu_EditShadows();
    ASSERT_NE(FindDialog(Title(" Piece Shadows")), nullptr);
    EXPECT_EQ(FindDialog(Title(" Piece Shadows"))->width, 428);
    EXPECT_EQ(FindDialog(Title(" Piece Shadows"))->height, 280);
}

TEST_F(ShadowsEditor, ABuiltInSetIsOnlyViewedAndItsOKWritesNothing)
{
    Open("Basic Stuff");
    ASSERT_FALSE(HasFatalFailure());
    Select(1, 0, 1, 0);
    const std::string folder = mainLevelsFILE + "/Piece Sets";
    const auto before = fs::last_write_time(folder + "/Basic Stuff.png");
    const std::string plist = ReadFile(folder + "/Basic Stuff.plist");
    NQP_ResponderClear();
    QueueCall(Look);
    QueueGrab("pieceart-view-shadows.png");
    QueuePress(FourCC("ok  "));
    Menu_EditShadows();
    ASSERT_NE(FindDialog(Title(" Piece Shadows", false)), nullptr);
    EXPECT_FALSE(seen.cancelShown);
    EXPECT_EQ(fs::last_write_time(folder + "/Basic Stuff.png"), before);
    EXPECT_EQ(ReadFile(folder + "/Basic Stuff.plist"), plist);
    EXPECT_FALSE(fs::exists(PieceSetsFolder() + "/Basic Stuff.png"));
}

// The editor's wells on a large selection are pictures of over a megabyte
// each, redrawn with every edit: none of them stays behind in the toolkit's
// pixmap cache once the editor has closed.
TEST_F(ShadowsEditor, ALargeSelectionsWellsGoWithTheEditor)
{
    // What the cases before left in the cache (the style's pictures of other
    // dialogs) is not the editor's.
    QPixmapCache::clear();
    Open("Basic Stuff");
    ASSERT_FALSE(HasFatalFailure());
    PieceSet* set = level->pset[UInt32(editor->curPset)];
    Select(1, 0, std::min(19, set->PiecesH() - 1), std::min(14, set->PiecesV() - 1));
    NQP_ResponderClear();
    QueueCall(Look);
    QueueKey(27);
    Menu_EditShadows();
    ASSERT_NE(FindDialog(Title(" Piece Shadows", false)), nullptr);
    const SInt16 wellW = seen.piecesWellRect.right - seen.piecesWellRect.left;
    const SInt16 wellH = seen.piecesWellRect.bottom - seen.piecesWellRect.top;
    ASSERT_GT(wellW * wellH * 4, 512 * 1024) << wellW << " x " << wellH;
    auto allocated = [] {
        const struct mallinfo2 m = mallinfo2();
        return m.uordblks + m.hblkhd;
    };
    const size_t before = allocated();
    QPixmapCache::clear();
    EXPECT_LT(before - allocated(), size_t(256 * 1024));
}

TEST_F(ShadowsEditor, OpeningSplitsTheArtIntoPiecesAndShadows)
{
    Open();
    ASSERT_FALSE(HasFatalFailure());
    Select(0, 0, 1, 0);
    NQP_ResponderClear();
    QueueCall(Look);
    QueueGrab("pieceart-shadows.png");
    QueueKey(27);
    Menu_EditShadows();
    ASSERT_EQ(seen.width, 64);
    ASSERT_EQ(seen.height, 32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x) {
            const UInt16 p = At(seen.pieces, x, y), s = At(seen.shadows, x, y);
            ASSERT_FALSE(IsShadow(p)) << x << "," << y;
            ASSERT_TRUE(s == kWhite || IsShadow(s)) << x << "," << y;
            const bool shadowHere = IsShadow(FixturePixel(x, y));
            EXPECT_EQ(p, shadowHere ? kWhite : FixturePixel(x, y)) << x << "," << y;
            EXPECT_EQ(s != kWhite, shadowHere) << x << "," << y;
        }
    // Cancel left the set as it was.
    EXPECT_EQ(SetPixel(20, 5), ShadowColour());
}

TEST_F(ShadowsEditor, PastingShadowColoursAsksAndEachAnswerHasItsPixels)
{
    Open();
    ASSERT_FALSE(HasFatalFailure());
    Select(0, 0, 1, 0);
    struct Case
    {
        const char* answer; // the button pressed at the question; null: Escape
        bool split;         // the pasted shadows moved to the shadows well
    } cases[] = {{"Filter", false}, {"Split", true}, {"Clear", false}, {nullptr, false}};
    for (const Case& c : cases) {
        PutPictureOnClipboard(64, 32, PastedWithShadows);
        NQP_ResponderClear();
        QueueKey('v', kNQPCmdKey);
        if (c.answer) {
            NQPResponse r;
            r.kind = kNQPRespondPress;
            r.text = c.answer;
            NQP_ResponderQueue(r);
        } else {
            QueueKey(27);
        }
        QueueCall(Look);
        QueueKey(27);
        Menu_EditShadows();
        const NQPDialogRecord* q = FindDialog("Filter Paste");
        ASSERT_NE(q, nullptr) << (c.answer ? c.answer : "Escape");
        EXPECT_EQ(q->width, 352);
        EXPECT_EQ(q->height, 120);
        ASSERT_EQ(seen.width, 64);
        const UInt16 left = At(seen.pieces, 5, 5), right = At(seen.pieces, 40, 5);
        if (!c.answer) {
            // Abandoned: the pieces are those of before the paste.
            EXPECT_EQ(left, kRed);
            EXPECT_EQ(right, kWhite);
            EXPECT_TRUE(IsShadow(At(seen.shadows, 20, 5)));
            continue;
        }
        EXPECT_EQ(left, kGreen) << c.answer;
        const UInt16 wantRight = std::string(c.answer) == "Filter" ? filterTABLE[ShadowColour(1)] : kWhite;
        EXPECT_EQ(right, wantRight) << c.answer;
        // Split moves the pasted shadows over and leaves nothing of the old
        // ones (the green half has none); the other answers keep the old shadows.
        EXPECT_EQ(IsShadow(At(seen.shadows, 20, 5)), !c.split) << c.answer;
        EXPECT_TRUE(IsShadow(At(seen.shadows, 40, 5))) << c.answer;
    }
}

TEST_F(ShadowsEditor, EscapeAtTheQuestionLeavesSaveAsBeforeThePaste)
{
    Open();
    ASSERT_FALSE(HasFatalFailure());
    Select(0, 0, 1, 0);
    PutPictureOnClipboard(64, 32, PastedWithShadows);
    NQP_ResponderClear();
    QueueKey('v', kNQPCmdKey);
    QueueKey(27);
    QueuePress(FourCC("ok  "));
    Menu_EditShadows();
    ASSERT_NE(FindDialog("Filter Paste"), nullptr);
    PixMapHandle saved = ReadPicture(SetPicture());
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x)
            ASSERT_EQ(MapPixel(saved, x, y), FixturePixel(x, y)) << x << "," << y;
    DestroyPixMap(&saved);
}

TEST_F(ShadowsEditor, APictureWithoutShadowColoursPastesUnasked)
{
    Open();
    ASSERT_FALSE(HasFatalFailure());
    Select(0, 0, 1, 0);
    PutPictureOnClipboard(64, 32, PastedPlain);
    NQP_ResponderClear();
    QueueKey('v', kNQPCmdKey);
    QueueCall(Look);
    QueueKey(27);
    Menu_EditShadows();
    EXPECT_EQ(FindDialog("Filter Paste"), nullptr);
    ASSERT_EQ(seen.width, 64);
    EXPECT_EQ(At(seen.pieces, 5, 5), kBlue);
    EXPECT_EQ(At(seen.pieces, 40, 5), kGreen);
}

TEST_F(ShadowsEditor, APictureOfAnotherSizeBeepsAndSaysTheSize)
{
    Open();
    ASSERT_FALSE(HasFatalFailure());
    Select(0, 0, 1, 0);
    PutPictureOnClipboard(32, 32, PastedPlain);
    const int beeps = NQP_BeepCount();
    NQP_ResponderClear();
    QueueKey('v', kNQPCmdKey);
    NQPResponse ok;
    ok.kind = kNQPRespondPress;
    ok.text = "OK";
    NQP_ResponderQueue(ok);
    QueueCall(Look);
    QueueKey(27);
    Menu_EditShadows();
    EXPECT_EQ(NQP_BeepCount(), beeps + 1);
    EXPECT_EQ(DialogsSaying("The picture does not match the dimensions of the pieces."), 1);
    EXPECT_EQ(DialogsSaying("(64 x 32)"), 1);
    ASSERT_EQ(seen.width, 64);
    EXPECT_EQ(At(seen.pieces, 5, 5), kRed);
}

TEST_F(ShadowsEditor, InvertTurnsTheShadowsImageAround)
{
    Open();
    ASSERT_FALSE(HasFatalFailure());
    Select(0, 0, 1, 0);
    NQP_ResponderClear();
    QueuePress(FourCC("invr"));
    QueueCall(Look);
    QueueKey(27);
    Menu_EditShadows();
    ASSERT_EQ(seen.width, 64);
    // White became black, in the shadow hue: the red half now has shadow under it.
    EXPECT_TRUE(IsShadow(At(seen.shadows, 5, 5)));
    EXPECT_NE(At(seen.shadows, 40, 5), ShadowColour());
}

TEST_F(ShadowsEditor, SaveJoinsPiecesOverShadowsAndWritesPictureAndProperties)
{
    Open();
    ASSERT_FALSE(HasFatalFailure());
    Select(0, 0, 1, 0);
    PutPictureOnClipboard(64, 32, PastedPlain);
    NQP_ResponderClear();
    QueueKey('v', kNQPCmdKey);
    QueuePress(FourCC("ok  "));
    Menu_EditShadows();
    PixMapHandle saved = ReadPicture(SetPicture());
    for (int y = 0; y < kRows * 32; ++y)
        for (int x = 0; x < kColumns * 32; ++x) {
            // The new pieces over the old shadows, which show where the pieces are white.
            const bool brush = x < 64 && y < 32;
            const UInt16 want = brush ? PastedPlain(x, y) : FixturePixel(x, y);
            ASSERT_EQ(MapPixel(saved, x, y), want) << x << "," << y;
        }
    DestroyPixMap(&saved);
    // The draw properties of the two pieces were worked out again and written
    // (the open level was read again: `set` is gone).
    WithSetOnDisk([&](PieceSet& reread) {
        EXPECT_NE(reread.piece[0].prop, 5);
        EXPECT_NE(reread.piece[1].prop, 5);
        EXPECT_EQ(reread.piece[2].prop, 5);
    });
}

TEST_F(ShadowsEditor, AlphaCreateStartsWhiteAndCancelLeavesTheSet)
{
    Open(kSetName, false);
    ASSERT_FALSE(HasFatalFailure());
    Select(0, 0, 1, 0);
    // Declined: nothing opens, nothing is written.
    NQP_ResponderClear();
    NQPResponse cancel;
    cancel.kind = kNQPRespondPress;
    cancel.text = "Cancel";
    NQP_ResponderQueue(cancel);
    EXPECT_EQ(PieceShadowsDialog(1), OSType(-1));
    EXPECT_EQ(DialogsSaying(
                  "Piece set \"Shadow Art\" does not have an alpha image.  Would you like to create one?"),
              1);
    EXPECT_EQ(FindDialog(Title(" Piece Alpha")), nullptr);

    // Created, on a picture that has an alpha map and on one that has none.
    for (bool detach : {false, true}) {
        PixMapHandle kept = nullptr;
        if (detach) {
            kept = pixmapMAP[set->pmap].alpha;
            pixmapMAP[set->pmap].alpha = nullptr;
            set->alphaPmap = nullptr;
        }
        NQP_ResponderClear();
        NQPResponse create;
        create.kind = kNQPRespondPress;
        create.text = "Create";
        NQP_ResponderQueue(create);
        QueueCall(Look);
        QueueGrab(detach ? "pieceart-alpha-created.png" : "pieceart-alpha.png");
        QueuePress(FourCC("not!"));
        EXPECT_EQ(PieceShadowsDialog(1), FourCC("not!"));
        ASSERT_NE(FindDialog(Title(" Piece Alpha")), nullptr) << detach;
        ASSERT_EQ(seen.width, 64);
        for (UInt16 s : seen.shadows)
            ASSERT_EQ(s, kWhite) << detach;
        EXPECT_FALSE(fs::exists(SetAlpha())) << detach;
        EXPECT_EQ(set->hasAlpha, 0) << detach;
        if (detach) {
            // The editor's map stays with the picture; the original goes back for the end of the run.
            PixMapHandle made = pixmapMAP[set->pmap].alpha;
            EXPECT_NE(made, nullptr);
            pixmapMAP[set->pmap].alpha = kept;
            set->alphaPmap = kept;
            DestroyPixMap(&made);
        }
    }
}

TEST_F(ShadowsEditor, AlphaSaveWritesThePictureAndTheEditedAlpha)
{
    Open();
    ASSERT_FALSE(HasFatalFailure());
    Select(0, 0, 1, 0);
    PutPictureOnClipboard(64, 32, Grey);
    NQP_ResponderClear();
    QueueKey(9); // to the alpha well
    QueueKey('v', kNQPCmdKey);
    QueueCall(Look);
    QueuePress(FourCC("ok  "));
    const std::string before = ReadFile(SetAlpha());
    EXPECT_EQ(PieceShadowsDialog(1), FourCC("ok  "));
    ASSERT_NE(FindDialog(Title(" Piece Alpha")), nullptr);
    EXPECT_EQ(seen.which, 1);
    ASSERT_NE(ReadFile(SetAlpha()), before);
    PixMapHandle alpha = ReadPicture(SetAlpha());
    const UInt16 inside = MapPixel(alpha, 3, 3), outside = MapPixel(alpha, 100, 50);
    EXPECT_NE(inside, outside);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x)
            ASSERT_EQ(MapPixel(alpha, x, y), inside) << x << "," << y;
    EXPECT_EQ(MapPixel(alpha, 64, 0), outside);
    DestroyPixMap(&alpha);
    PixMapHandle picture = ReadPicture(SetPicture());
    EXPECT_EQ(MapPixel(picture, 5, 5), kRed);
    EXPECT_EQ(MapPixel(picture, 40, 5), ShadowColour());
    DestroyPixMap(&picture);
}

// Copy puts the focused well's picture on the clipboard as a PNG.
struct Copied
{
    bool png = false;
    std::vector<UInt16> pixels;
};
std::vector<Copied> copies;
std::vector<std::vector<UInt16>> expected;

void TakeClipboard(NQPWindow*)
{
    Copied c;
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    c.png = data && data->hasFormat("image/png");
    PicHandle p = PastePicture();
    c.pixels = Pixels(p);
    if (p) KillPicture(p);
    copies.push_back(c);
}
void ExpectPieces(NQPWindow*)
{
    expected.push_back(Pixels(piecesPict));
}
void ExpectPreview(NQPWindow*)
{
    expected.push_back(Pixels(previewPict));
}
void ExpectShadows(NQPWindow*)
{
    expected.push_back(Pixels(shadowsPict));
}
void PostF3(NQPWindow* w)
{
    PostFunctionKey(w, 99);
}

TEST_F(ShadowsEditor, CopyTakesTheFocusedWellAndTabMovesTheFocus)
{
    Open();
    ASSERT_FALSE(HasFatalFailure());
    Select(0, 0, 1, 0);
    copies.clear();
    expected.clear();
    NQP_ResponderClear();
    QueueKey('c', kNQPCmdKey); // pieces well, Preview off
    QueueCall(TakeClipboard);
    QueueCall(ExpectPieces);
    QueuePress(FourCC("prev")); // Preview on
    QueueCall(PostF3);
    QueueCall(TakeClipboard);
    QueueCall(ExpectPreview);
    QueueKey(9); // to the alpha well
    QueueKey('c', kNQPCmdKey);
    QueueCall(TakeClipboard);
    QueueCall(ExpectShadows);
    QueueCall(Look);
    QueuePress(FourCC("not!"));
    PieceShadowsDialog(1);
    ASSERT_EQ(copies.size(), 3u);
    ASSERT_EQ(expected.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_TRUE(copies[i].png) << i;
        EXPECT_FALSE(expected[i].empty()) << i;
        EXPECT_EQ(copies[i].pixels, expected[i]) << i;
    }
    EXPECT_NE(expected[0], expected[1]) << "the preview is not the bare pieces";
    EXPECT_EQ(seen.which, 1);

    // The next opening starts on the well focused last; a click on a well moves the focus.
    NQP_ResponderClear();
    QueueCall(Look);
    QueueClick(20, 20); // in the pieces well
    QueueCall([](NQPWindow*) {
        CheckWhichWell();
        seen.which = whichWell;
    });
    QueuePress(FourCC("not!"));
    NQP_ClearFocusRingCount();
    PieceShadowsDialog(1);
    EXPECT_TRUE(seen.shadowsFocusedAtStart);
    EXPECT_EQ(seen.which, 0);
    EXPECT_EQ(whichWell, 0);
}

TEST_F(ShadowsEditor, TheFocusedWellWearsTheFocusRing)
{
    Open();
    ASSERT_FALSE(HasFatalFailure());
    Select(0, 0, 1, 0);
    NQP_ResponderClear();
    QueueCall([](NQPWindow*) { NQP_ClearFocusRingCount(); });
    QueueGrab("pieceart-focus.png");
    QueueCall([](NQPWindow*) { seen.which = UInt8(NQP_FocusRingCount()); });
    QueueKey(27);
    Menu_EditShadows();
    EXPECT_EQ(seen.which, 1) << "one ring, on the pieces well";
    QImage shot(QString::fromStdString(LevelWindowEnvironment::BuildDir() + "/pieceart-focus.png"));
    ASSERT_FALSE(shot.isNull());
    // Inside the pieces well, 4 pixels in from its edge: the ring's colour, not the dialog's.
    const QRgb ring = shot.pixel(12 + 5, 12 + 100), plain = shot.pixel(12 + 196 + 12 + 5, 12 + 100);
    EXPECT_NE(ring, plain);
}

TEST_F(ShadowsEditor, AnEmptyFirstEntryTakesTheFirstChosenPiece)
{
    Open();
    ASSERT_FALSE(HasFatalFailure());
    Select(1, 1, 0, 1); // from piece 11 to piece 10, which is on another layer
    ASSERT_EQ(editor->pieceBuff[0], -2);
    ASSERT_EQ(editor->firstChosen, 10);
    NQP_ResponderClear();
    QueueCall(Look);
    QueueKey(27);
    SecondClick(1, 1);
    ASSERT_NE(FindDialog(Title(" Piece Shadows")), nullptr);
    ASSERT_EQ(seen.width, 64);
    EXPECT_EQ(At(seen.pieces, 5, 5), kRed);         // piece 10
    EXPECT_TRUE(IsShadow(At(seen.shadows, 40, 5))); // piece 11's shadow half
    EXPECT_EQ(At(seen.shadows, 40, 25), kWhite);

    Str255 name;
    EXPECT_TRUE(GetPieceName(set, 0, name));
    EXPECT_FALSE(GetPieceName(set, 1, name));
    EXPECT_FALSE(GetPieceName(set, kColumns * kRows, name));
    EXPECT_FALSE(GetPieceName(set, -1, name));
    EXPECT_EQ(name[0], 0);
}

} // namespace
