// Resizing a level through its window: dragged corners, typed sizes, the hand
// scroll, the confirmation, the parameter dictionaries and the kept view.
#include "LevelResize.h"
#include "MenuTable.h"
#include "NQ_PLISTs.h"
#include "NQP_Alert.h"
#include "NQP_Menus.h"
#include "ResponderActions.h"
#include "editor/LevelWindowKit.h"

using namespace editortest;

namespace {

// The outline origin when the window opens: the drawing area's corner (8, 8)
// plus the scroll that centres one room, ((624 - 160) / 2, (416 - 112) / 2).
constexpr int kOriginH = 240, kOriginV = 160;
constexpr OSType kWidthField = FourCC("widt"), kHeightField = FourCC("heig");

using act::Call;
using act::Focus;
using act::Hold;
using act::Key;
using act::Mouse;
using act::Type;

// One run of the window's own timer, which takes the hand up or puts it down
// as Option and the mouse are now: a step the window is sure to see, however
// long the test's steps take.
NQPResponse TimerPass()
{
    return act::Call([](NQPWindow*) { ResizeLevelEventLoop(nullptr, nullptr); });
}

// A press at `from`, a drag to `to` and the release there.
std::vector<NQPResponse> Drag(int h0, int v0, int h1, int v1)
{
    return {Mouse(kNQPRespondMouseDown, h0, v0), Mouse(kNQPRespondMouseDrag, h1, v1),
            Mouse(kNQPRespondMouseUp, h1, v1)};
}

// The window's colour at (h, v), 8 bits a channel (dialog windows are 32-bit).
struct Colour
{
    int r, g, b;
};
Colour PixelAt(NQPWindow* window, int h, int v)
{
    const NQPPixMap& map = NQP_GetWindowPort(window)->pixMap;
    const UInt32 p =
        reinterpret_cast<const UInt32*>(static_cast<const UInt8*>(map.baseAddr) + v * map.rowBytes)[h];
    return Colour{int((p >> 16) & 0xFF), int((p >> 8) & 0xFF), int(p & 0xFF)};
}

::testing::AssertionResult Near(Colour c, int r, int g, int b)
{
    if (std::abs(c.r - (r >> 8)) <= 8 && std::abs(c.g - (g >> 8)) <= 8 && std::abs(c.b - (b >> 8)) <= 8)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << c.r << ", " << c.g << ", " << c.b << ") is not near ("
                                         << (r >> 8) << ", " << (g >> 8) << ", " << (b >> 8) << ")";
}

// What a Call saw inside the window.
struct Seen
{
    SInt16 width = 0, height = 0;
    SInt32 scrollH = 0, scrollV = 0;
    UInt8 handMode = 0;
    std::string widthText, heightText;
};
Seen seen;

std::string FieldText(ControlRef field)
{
    Str255 t;
    GetControlText(field, t);
    return std::string(reinterpret_cast<const char*>(t + 1), t[0]);
}

void Look(NQPWindow*)
{
    seen.width = levelRESIZE.width;
    seen.height = levelRESIZE.height;
    seen.scrollH = levelRESIZE.scrollH;
    seen.scrollV = levelRESIZE.scrollV;
    seen.handMode = levelRESIZE.handMode;
    seen.widthText = FieldText(levelRESIZE.widthField);
    seen.heightText = FieldText(levelRESIZE.heightField);
}

// Garden Path made into a small level of the test's size, its view at the
// top-left, no parameters and no resize history.
class ResizeLevel : public GardenPathWindow
{
  protected:
    void MakeLevel(SInt16 w, SInt16 h)
    {
        level->SetLevelCorners(0, 0, w, h);
        level->resizeOrigin = Point{0, 0};
        if (!level->pieceParams) level->pieceParams = new PlistTag;
        level->pieceParams->DeleteChildren();
        editor->hasParams.ManualInit(UInt32(level->NumPieces()));
        editor->stampChanged.ManualInit(UInt32(level->NumPieces()));
        level->SetXY(0, 0);
        editor->changed = 0;
        // A level made here has no steps to go back to.
        editor->history.Clear(true);
    }

    // Level > Resize Level… with the actions queued for its window (and any
    // dialog it opens); every action must have been taken.
    void Resize(const std::vector<NQPResponse>& actions)
    {
        NQP_ResponderClear();
        for (const NQPResponse& a : actions)
            NQP_ResponderQueue(a);
        NQP_ChooseMenuItem(132, 3);
        Passes(1);
        EXPECT_EQ(NQP_ResponderPending(), 0);
    }

    // Every layer's pieces, row by row.
    std::vector<UInt16> Pieces(SInt16 layer)
    {
        std::vector<UInt16> out;
        for (SInt16 y = 0; y < level->sizeY; ++y)
            for (SInt16 x = 0; x < level->sizeX; ++x)
                out.push_back((*level)(x, y, layer));
        return out;
    }

    // Fills every layer with pieces that tell their cell apart.
    void Number()
    {
        for (SInt16 l = 0; l < level->NumLayers(); ++l)
            for (SInt32 cell = 0; cell < level->NumPieces(); ++cell)
                level->SetPiece(l, cell, UInt16(1 + (cell + l) % 50));
    }

    std::vector<std::string> ParamKeys()
    {
        std::vector<std::string> keys;
        for (unsigned short i = 0; i < level->pieceParams->NumChildren(); ++i)
            keys.push_back(level->pieceParams->GetChild(i)->GetName());
        return keys;
    }

    void Params(std::initializer_list<long> cells)
    {
        for (long cell : cells)
            level->pieceParams->NewDictionary(std::to_string(cell).c_str())->SetNumber("Count", 1);
        CheckPlistTags();
    }

    // hasParams holds exactly the cells that have a dictionary.
    void ExpectFlagsMatchDictionaries()
    {
        ASSERT_EQ(editor->hasParams.Size(), UInt32(level->NumPieces()));
        for (SInt32 cell = 0; cell < level->NumPieces(); ++cell) {
            const bool has = level->pieceParams->FindDictionary(std::to_string(cell).c_str(), 0) != nullptr;
            EXPECT_EQ(editor->hasParams[UInt32(cell)] != 0, has) << "cell " << cell;
        }
    }

    bool Asked() { return DialogsSaying("Are you sure you want to reduce the size of the level") > 0; }
};

std::vector<NQPResponse> operator+(std::vector<NQPResponse> a, const std::vector<NQPResponse>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// ---- dragging corners ----------------------------------------------------------------------

TEST_F(ResizeLevel, DraggingTheBottomRightThumbARoomRightAddsAnEmptyColumn)
{
    MakeLevel(20, 14);
    Number();
    const std::vector<UInt16> before = Pieces(0);
    // Thumb 3 lies inside the outline's bottom-right corner.
    Resize(Drag(kOriginH + 155, kOriginV + 108, kOriginH + 315, kOriginV + 108) +
           std::vector<NQPResponse>{PressCommand(FourCC("ok  "))});
    ASSERT_EQ(level->sizeX, 40);
    ASSERT_EQ(level->sizeY, 14);
    EXPECT_FALSE(Asked());
    EXPECT_TRUE(editor->changed);
    EXPECT_TRUE(IsMenuItemEnabled(GetMenuHandle(129), 5)); // Save
    EXPECT_TRUE(IsMenuItemEnabled(GetMenuHandle(129), 6)); // Revert
    const std::vector<UInt16> after = Pieces(0);
    for (int y = 0; y < 14; ++y)
        for (int x = 0; x < 40; ++x)
            EXPECT_EQ(after[size_t(y * 40 + x)], x < 20 ? before[size_t(y * 20 + x)] : 0) << x << "," << y;
    EXPECT_EQ(level->resizeOrigin.h, 0);
    EXPECT_EQ(editor->hasParams.Size(), 40u * 14u);
    EXPECT_EQ(editor->stampChanged.Size(), 40u * 14u);
}

TEST_F(ResizeLevel, DraggingTheTopLeftThumbARoomLeftMovesEverythingAndKeepsTheView)
{
    MakeLevel(20, 14);
    Number();
    Params({1 * 20 + 2});
    const std::vector<std::vector<UInt16>> before = [&] {
        std::vector<std::vector<UInt16>> layers;
        for (SInt16 l = 0; l < level->NumLayers(); ++l)
            layers.push_back(Pieces(l));
        return layers;
    }();
    SInt16 x0, y0;
    level->GetXY(&x0, &y0);
    Resize(Drag(kOriginH + 4, kOriginV + 4, kOriginH - 156, kOriginV + 4) +
           std::vector<NQPResponse>{PressCommand(FourCC("ok  "))});
    ASSERT_EQ(level->sizeX, 40);
    EXPECT_FALSE(Asked());
    EXPECT_EQ(level->resizeOrigin.h, -20);
    EXPECT_EQ(level->resizeOrigin.v, 0);
    for (SInt16 l = 0; l < level->NumLayers(); ++l) {
        const std::vector<UInt16> after = Pieces(l);
        for (int y = 0; y < 14; ++y)
            for (int x = 0; x < 40; ++x)
                ASSERT_EQ(after[size_t(y * 40 + x)], x >= 20 ? before[size_t(l)][size_t(y * 20 + x - 20)] : 0)
                    << "layer " << l << " cell " << x << "," << y;
    }
    // Row 1, column 2 became row 1, column 22.
    EXPECT_EQ(ParamKeys(), std::vector<std::string>{std::to_string(1 * 40 + 22)});
    ExpectFlagsMatchDictionaries();
    // The view moved with the content: 20 cells of 32 pixels.
    SInt16 x1, y1;
    level->GetXY(&x1, &y1);
    EXPECT_EQ(x1, x0 + 640);
    EXPECT_EQ(y1, y0);
}

// Undo and Redo of a resize that moved every cell keep the view on the cells
// it showed, as the resize itself did: an undo that left it where it was
// showed the designer another part of the level, or none.
TEST_F(ResizeLevel, UndoAndRedoOfAResizeKeepTheViewOnItsCells)
{
    MakeLevel(20, 14);
    Number();
    SInt16 x0 = 0, y0 = 0;
    level->GetXY(&x0, &y0);
    // A room added to the left and one above.
    Resize(Drag(kOriginH + 4, kOriginV + 4, kOriginH - 156, kOriginV - 108) +
           std::vector<NQPResponse>{PressCommand(FourCC("ok  "))});
    ASSERT_EQ(level->sizeX, 40);
    ASSERT_EQ(level->sizeY, 28);
    const UInt16 shown = (*level)(22, 15, 0);
    struct Case
    {
        MenuCommand command;
        SInt32 x, y, column, row; // the view, and where the cell shown first is
    };
    const Case cases[] = {{MenuCommand::kUndo, x0, y0, 2, 1},
                          {MenuCommand::kRedo, x0 + 640, y0 + 448, 22, 15},
                          {MenuCommand::kUndo, x0, y0, 2, 1}};
    for (const Case& c : cases) {
        NQP_ChooseMenuItem(130, ItemOf(c.command));
        Passes(1);
        SInt16 x = 0, y = 0;
        level->GetXY(&x, &y);
        EXPECT_EQ(x, c.x) << MenuItemTitle(c.command);
        EXPECT_EQ(y, c.y) << MenuItemTitle(c.command);
        EXPECT_EQ((*level)(SInt16(c.column), SInt16(c.row), 0), shown) << MenuItemTitle(c.command);
    }
}

TEST_F(ResizeLevel, ANarrowerLevelIsAskedForAndCancelLeavesItAlone)
{
    struct Case
    {
        OSType answer;
        SInt16 width;
        bool changed;
    };
    for (const Case c : {Case{FourCC("not!"), 40, false}, Case{FourCC("ok  "), 20, true}}) {
        MakeLevel(40, 14);
        Number();
        const std::vector<UInt16> before = Pieces(0);
        NQP_ResponderClear();
        Resize(Drag(kOriginH + 315, kOriginV + 108, kOriginH + 155, kOriginV + 108) +
               std::vector<NQPResponse>{PressCommand(FourCC("ok  ")), PressCommand(c.answer)});
        EXPECT_EQ(DialogsSaying("Are you sure you want to reduce the size of the level \"Garden Path?\" Some "
                                "piece may be lost."),
                  1);
        EXPECT_EQ(level->sizeX, c.width);
        EXPECT_EQ(editor->changed != 0, c.changed);
        if (!c.changed) {
            EXPECT_EQ(Pieces(0), before);
        }
    }
}

// A room cut off each side in turn, then Undo: every cell the cut took comes
// back to its place, Redo cuts it again.
TEST_F(ResizeLevel, UndoOfACutAtEachSideBringsBackItsCells)
{
    // Two rooms by two; the top-left and bottom-right thumbs lie inside the
    // outline's corners.
    const int leftH = kOriginH + 4, topV = kOriginV + 4, rightH = kOriginH + 315, bottomV = kOriginV + 220;
    struct Case
    {
        const char* side;
        std::vector<NQPResponse> drag;
        SInt16 width, height;
    };
    const Case cases[] = {
        {"left", Drag(leftH, topV, leftH + 160, topV), 20, 28},
        {"top", Drag(leftH, topV, leftH, topV + 112), 40, 14},
        {"right", Drag(rightH, bottomV, rightH - 160, bottomV), 20, 28},
        {"bottom", Drag(rightH, bottomV, rightH, bottomV - 112), 40, 14},
    };
    const auto layers = [this] {
        std::vector<std::vector<UInt16>> all;
        for (SInt16 l = 0; l < level->NumLayers(); ++l)
            all.push_back(Pieces(l));
        return all;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.side);
        MakeLevel(40, 28);
        Number();
        const auto whole = layers();
        Resize(c.drag + std::vector<NQPResponse>{PressCommand(FourCC("ok  ")), PressCommand(FourCC("ok  "))});
        ASSERT_TRUE(Asked());
        ASSERT_EQ(level->sizeX, c.width);
        ASSERT_EQ(level->sizeY, c.height);
        const auto cut = layers();
        ChooseAndDispatch(kEditMenuID, ItemOf(MenuCommand::kUndo));
        ASSERT_EQ(level->sizeX, 40);
        ASSERT_EQ(level->sizeY, 28);
        EXPECT_TRUE(layers() == whole) << "the undo left cells of the cut empty or moved";
        ChooseAndDispatch(kEditMenuID, ItemOf(MenuCommand::kRedo));
        EXPECT_TRUE(layers() == cut) << "the redo";
    }
}

TEST_F(ResizeLevel, MovingTheWholeOutlineARoomRightCropsTheFirstColumnWithoutAsking)
{
    MakeLevel(40, 14);
    Number();
    const std::vector<UInt16> before = Pieces(0);
    // The view is scrolled 200 pixels left by hand first, so that both corners
    // can be dragged a room right inside the drawing area.
    const int h = kOriginH - 200;
    Resize(std::vector<NQPResponse>{Hold(kNQPOptionKey), Mouse(kNQPRespondMouseDrag, 400, 300), TimerPass(),
                                    Mouse(kNQPRespondMouseDown, 400, 300),
                                    Mouse(kNQPRespondMouseDrag, 200, 300),
                                    Mouse(kNQPRespondMouseUp, 200, 300), Hold(0), TimerPass()} +
           Drag(h + 4, kOriginV + 4, h + 164, kOriginV + 4) +
           Drag(h + 315, kOriginV + 108, h + 475, kOriginV + 108) +
           std::vector<NQPResponse>{Call(Look), PressCommand(FourCC("ok  "))});
    EXPECT_EQ(seen.width, 40);
    ASSERT_EQ(level->sizeX, 40);
    EXPECT_FALSE(Asked());
    EXPECT_EQ(level->resizeOrigin.h, 20);
    const std::vector<UInt16> after = Pieces(0);
    for (int y = 0; y < 14; ++y)
        for (int x = 0; x < 40; ++x)
            ASSERT_EQ(after[size_t(y * 40 + x)], x < 20 ? before[size_t(y * 40 + x + 20)] : 0)
                << x << "," << y;
}

TEST_F(ResizeLevel, DraggedSizesStopAtTheLimits)
{
    // Past the opposite corner: the minimum, one room.
    MakeLevel(30, 20);
    Resize(Drag(kOriginH + 235, kOriginV + 155, 100, 60) +
           std::vector<NQPResponse>{Call(Look), PressCommand(FourCC("ok  ")), PressCommand(FourCC("ok  "))});
    EXPECT_EQ(seen.width, 20);
    EXPECT_EQ(seen.height, 14);
    EXPECT_EQ(seen.widthText, "1");
    EXPECT_EQ(seen.heightText, "1");
    EXPECT_EQ(level->sizeX, 20);
    EXPECT_EQ(level->sizeY, 14);
    EXPECT_EQ(level->resizeOrigin.h, 0);

    // Beyond 1000 x 700: a level just under it, scrolled by hand until its
    // bottom-right corner shows, then dragged out.
    MakeLevel(990, 690);
    std::vector<NQPResponse> actions{Hold(kNQPOptionKey), Mouse(kNQPRespondMouseDrag, 600, 400), TimerPass()};
    // The corner starts at (240 + 7920, 160 + 5520); bring it to about (300, 300).
    int left = 7920 - 60, up = 5520 - 140;
    while (left > 0 || up > 0) {
        const int dh = std::min(left, 560), dv = std::min(up, 360);
        actions = actions + std::vector<NQPResponse>{Mouse(kNQPRespondMouseDown, 600, 400),
                                                     Mouse(kNQPRespondMouseDrag, 600 - dh, 400 - dv),
                                                     Mouse(kNQPRespondMouseUp, 600 - dh, 400 - dv)};
        left -= dh;
        up -= dv;
    }
    actions = actions + std::vector<NQPResponse>{Hold(0), TimerPass()} + Drag(297, 297, 500, 400) +
              std::vector<NQPResponse>{Call(Look), PressCommand(FourCC("ok  "))};
    Resize(actions);
    EXPECT_EQ(seen.width, 1000);
    EXPECT_EQ(seen.height, 700);
    EXPECT_EQ(seen.widthText, "50");
    EXPECT_EQ(seen.heightText, "50");
    EXPECT_EQ(level->sizeX, 1000);
    EXPECT_EQ(level->sizeY, 700);
}

TEST_F(ResizeLevel, AMouseDownOutsideTheAreaMovesNoCorner)
{
    MakeLevel(20, 14);
    Resize(Drag(300, 450, kOriginH + 300, kOriginV + 100) +
           std::vector<NQPResponse>{Call(Look), PressCommand(FourCC("ok  "))});
    EXPECT_EQ(seen.width, 20);
    EXPECT_EQ(level->sizeX, 20);
    EXPECT_FALSE(editor->changed);
}

// ---- typed sizes -----------------------------------------------------------------------------

TEST_F(ResizeLevel, TypedRoomsAreWholeAndWithinOneToFifty)
{
    struct Case
    {
        const char* typed;
        SInt16 width;
        const char* text;
    };
    for (const Case c : {Case{"75", 1000, "50"}, Case{"0", 20, "1"}, Case{"", 20, "1"}, Case{"3.7", 60, "3"},
                         Case{"2", 40, "2"}}) {
        MakeLevel(40, 28);
        std::vector<NQPResponse> actions;
        if (*c.typed)
            actions.push_back(Type(c.typed));
        else
            actions.push_back(Key(8)); // the selected text deleted
        actions = actions + std::vector<NQPResponse>{Key(9), Call(Look), PressCommand(FourCC("not!"))};
        Resize(actions);
        EXPECT_EQ(seen.width, c.width) << c.typed;
        EXPECT_EQ(seen.widthText, c.text) << c.typed;
        EXPECT_EQ(seen.height, 28) << c.typed;
        EXPECT_EQ(level->sizeX, 40) << "Cancel keeps the level";
    }
}

// The width field opens with its text selected, whatever tidying its number
// took as it got the keyboard ("2.0" shown as "2"): the first key replaces it.
TEST_F(ResizeLevel, TheFirstKeyReplacesTheWidthWhateverItsTenths)
{
    for (const SInt16 w : {41, 70, 40, 1000}) {
        MakeLevel(w, 28);
        Resize({Type("3"), Key(9), Call(Look), PressCommand(FourCC("not!"))});
        EXPECT_EQ(seen.widthText, "3") << w;
        EXPECT_EQ(seen.width, 60) << w;
    }
}

TEST_F(ResizeLevel, SizeTextsShowTenthsOfARoom)
{
    struct Case
    {
        SInt16 w, h;
        const char *widthText, *heightText;
    };
    // The focused width field shows its number as the field's settings write it.
    for (const Case c : {Case{70, 42, "3.5", "3"}, Case{20, 15, "1", "1.0"}, Case{1000, 49, "50", "3.5"}}) {
        MakeLevel(c.w, c.h);
        Resize({Call(Look), PressCommand(FourCC("not!"))});
        EXPECT_EQ(seen.widthText, c.widthText) << c.w;
        EXPECT_EQ(seen.heightText, c.heightText) << c.h;
    }
    MakeLevel(20, 14);
    Resize({Call([](NQPWindow* w) {
                levelRESIZE.width = 21;
                levelRESIZE.CalcSizeField(0);
                Look(w);
            }),
            PressCommand(FourCC("not!"))});
    EXPECT_EQ(seen.widthText, "1.0");
}

TEST_F(ResizeLevel, AFocusChangeSnapsAPartRoomToWholeRooms)
{
    MakeLevel(20, 49);
    Resize({Focus(kHeightField), Call(Look), PressCommand(FourCC("not!"))});
    EXPECT_EQ(seen.height, 42);
    EXPECT_EQ(seen.heightText, "3");
    MakeLevel(20, 49);
    Resize({Focus(kHeightField), Focus(kWidthField), Call(Look), PressCommand(FourCC("ok  ")),
            PressCommand(FourCC("ok  "))});
    EXPECT_EQ(seen.height, 42);
    EXPECT_EQ(level->sizeY, 42);
}

// The fields of the cells added at the left and at the top are written
// afresh whenever the outline changes, each from its own side: after a size
// typed and after the top-left thumb dragged further left than up.
TEST_F(ResizeLevel, TheAddedCellsFieldsEachShowTheirOwnSideWhenReckonedAgain)
{
    static std::string left, top;
    constexpr OSType kLeftField = FourCC("left"), kTopField = FourCC("top ");
    struct Case
    {
        const char* name;
        std::vector<NQPResponse> actions;
        const char *left, *top;
    } cases[] = {
        {"a size typed",
         {Focus(kLeftField), Type("3"), Focus(kTopField), Type("5"), Focus(kWidthField), Type("4"),
          Focus(kHeightField)},
         "3",
         "5"},
        // A room left (160 window pixels) and half a room up (56): 20 columns, 7 rows.
        {"the top-left thumb dragged", Drag(kOriginH + 4, kOriginV + 4, kOriginH - 156, kOriginV - 52), "20",
         "7"},
    };
    for (const Case& c : cases) {
        MakeLevel(40, 28);
        left = top = "(not seen)";
        Resize(c.actions + std::vector<NQPResponse>{Call([](NQPWindow*) {
                                                        left = FieldText(levelRESIZE.leftField);
                                                        top = FieldText(levelRESIZE.topField);
                                                    }),
                                                    PressCommand(FourCC("not!"))});
        EXPECT_EQ(left, c.left) << c.name << ": Add at left";
        EXPECT_EQ(top, c.top) << c.name << ": Add at top";
        EXPECT_EQ(level->sizeX, 40) << "Cancel keeps the level";
    }
}

TEST_F(ResizeLevel, ReturnSavesWhatTheFieldsAndTheOutlineShow)
{
    // A size typed and not yet taken by a focus change.
    MakeLevel(20, 14);
    Resize({Type("3"), Key(13)});
    EXPECT_EQ(level->sizeX, 60);
    EXPECT_EQ(level->sizeY, 14);

    // A dragged size that is not whole rooms is applied as dragged.
    MakeLevel(20, 14);
    Resize(Drag(kOriginH + 155, kOriginV + 108, kOriginH + 195, kOriginV + 108) +
           std::vector<NQPResponse>{Key(13)});
    EXPECT_EQ(level->sizeX, 25);

    // A level 49 wide grown a room down keeps its width, unasked.
    MakeLevel(49, 14);
    Resize(Drag(kOriginH + 49 * 8 - 4, kOriginV + 108, kOriginH + 49 * 8 - 4, kOriginV + 220) +
           std::vector<NQPResponse>{Key(13)});
    EXPECT_EQ(level->sizeX, 49);
    EXPECT_EQ(level->sizeY, 28);
    EXPECT_FALSE(Asked());

    // Saved at once, it is left as it is.
    MakeLevel(49, 14);
    Resize({PressCommand(FourCC("ok  "))});
    EXPECT_EQ(level->sizeX, 49);
    EXPECT_FALSE(editor->changed);
}

// ---- the hand ------------------------------------------------------------------------------

TEST_F(ResizeLevel, OptionGivesTheHandWhichScrollsAndHomeOrSpaceRecentres)
{
    MakeLevel(20, 14);
    static Seen withOption, released, moved, recentred;
    Resize({Hold(kNQPOptionKey),
            Mouse(kNQPRespondMouseDrag, 300, 200),
            TimerPass(),
            Call([](NQPWindow* w) {
                Look(w);
                withOption = seen;
            }),
            Mouse(kNQPRespondMouseDown, 300, 200),
            Mouse(kNQPRespondMouseDrag, 250, 230),
            Mouse(kNQPRespondMouseDrag, 200, 260),
            Mouse(kNQPRespondMouseUp, 200, 260),
            Call([](NQPWindow* w) {
                Look(w);
                moved = seen;
            }),
            Hold(0),
            TimerPass(),
            Call([](NQPWindow* w) {
                Look(w);
                released = seen;
            }),
            Key(32),
            Call([](NQPWindow* w) {
                Look(w);
                recentred = seen;
            }),
            Mouse(kNQPRespondMouseDrag, 200, 260),
            Hold(kNQPOptionKey),
            TimerPass(),
            Mouse(kNQPRespondMouseDown, 200, 260),
            Mouse(kNQPRespondMouseDrag, 260, 300),
            Mouse(kNQPRespondMouseUp, 260, 300),
            Hold(0),
            Key(1),
            Call(Look),
            PressCommand(FourCC("ok  "))});
    EXPECT_EQ(withOption.handMode, 1);
    EXPECT_EQ(moved.scrollH, 232 - 100);
    EXPECT_EQ(moved.scrollV, 152 + 60);
    EXPECT_EQ(released.handMode, 0);
    EXPECT_EQ(recentred.scrollH, 232);
    EXPECT_EQ(recentred.scrollV, 152);
    EXPECT_EQ(recentred.widthText, "1") << "the space reached the field";
    EXPECT_EQ(seen.scrollH, 232);
    EXPECT_EQ(seen.scrollV, 152);
    EXPECT_EQ(seen.widthText, "1");
    EXPECT_FALSE(editor->changed) << "the hand moves the view, not the outline";
}

TEST_F(ResizeLevel, AFarResizeOriginIsReachedByHandWithoutWrapping)
{
    MakeLevel(20, 14);
    level->resizeOrigin = Point{0, -12500};
    // The outline lies 100,000 pixels left of the origin: scroll right by hand.
    std::vector<NQPResponse> actions{Hold(kNQPOptionKey), Mouse(kNQPRespondMouseDrag, 40, 300), TimerPass()};
    for (int moved = 0; moved < 100000;) {
        const int step = std::min(500, 100000 - moved);
        actions = actions + std::vector<NQPResponse>{Mouse(kNQPRespondMouseDown, 40, 300),
                                                     Mouse(kNQPRespondMouseDrag, 40 + step, 300),
                                                     Mouse(kNQPRespondMouseUp, 40 + step, 300)};
        moved += step;
    }
    static Colour cornerPixel, thumbPixel;
    actions = actions + std::vector<NQPResponse>{Hold(0), TimerPass(), Call([](NQPWindow* w) {
                                                     Look(w);
                                                     cornerPixel = PixelAt(w, kOriginH + 50, kOriginV + 50);
                                                     thumbPixel = PixelAt(w, kOriginH + 155, kOriginV + 108);
                                                 })} +
              Drag(kOriginH + 155, kOriginV + 108, kOriginH + 235, kOriginV + 108) +
              std::vector<NQPResponse>{PressCommand(FourCC("ok  "))};
    Resize(actions);
    EXPECT_EQ(seen.scrollH, 232 + 100000);
    EXPECT_TRUE(Near(cornerPixel, 60000, 56000, 48000)) << "the initial outline's colour";
    EXPECT_TRUE(Near(thumbPixel, 0, 0, 0)) << "the black thumb";
    EXPECT_EQ(level->sizeX, 30);
    EXPECT_EQ(level->resizeOrigin.h, -12500);
}

// ---- parameters --------------------------------------------------------------------------------

TEST_F(ResizeLevel, DictionariesOfCutCellsAreDroppedAndForeignKeysNeverLand)
{
    // Cut: the right room of a 40 x 14 level holds parameters.
    MakeLevel(40, 14);
    Params({5, 25, 13 * 40 + 39});
    Resize(Drag(kOriginH + 315, kOriginV + 108, kOriginH + 155, kOriginV + 108) +
           std::vector<NQPResponse>{PressCommand(FourCC("ok  ")), PressCommand(FourCC("ok  "))});
    ASSERT_EQ(level->sizeX, 20);
    EXPECT_EQ(ParamKeys(), std::vector<std::string>{"5"});
    ExpectFlagsMatchDictionaries();

    // Grown below: a key beyond the old level must not name a new cell.
    MakeLevel(20, 14);
    Params({3});
    level->pieceParams->NewDictionary(std::to_string(20 * 14 + 7).c_str())->SetNumber("Count", 1);
    Resize(Drag(kOriginH + 155, kOriginV + 108, kOriginH + 155, kOriginV + 220) +
           std::vector<NQPResponse>{PressCommand(FourCC("ok  "))});
    ASSERT_EQ(level->sizeY, 28);
    EXPECT_EQ(ParamKeys(), std::vector<std::string>{"3"});
    ExpectFlagsMatchDictionaries();
}

// ---- without a level, and the picture -----------------------------------------------------------

TEST(ResizeLevelWithoutWindow, OnlyBeeps)
{
    CloseAllLevelWindows();
    NQP_ResponderClear();
    const int beeps = NQP_BeepCount();
    Menu_ResizeLevel();
    EXPECT_EQ(NQP_BeepCount(), beeps + 1);
    EXPECT_TRUE(NQP_ResponderRecords().empty());
}

TEST_F(ResizeLevel, WindowLayoutAndScreenshot)
{
    // Three rooms by two, its top-left corner dragged a room up and left.
    MakeLevel(60, 28);
    NQPResponse grab;
    grab.kind = kNQPRespondGrab;
    grab.text = LevelWindowEnvironment::BuildDir() + "/level-resize.png";
    static std::vector<NQPRect> controls;
    static Colour newFill, initialFill, roomLine, gridLine;
    Resize(Drag(kOriginH + 4, kOriginV + 4, kOriginH - 156, kOriginV - 108) +
           std::vector<NQPResponse>{
               grab, Call([](NQPWindow* w) {
                   Look(w);
                   controls.clear();
                   for (OSType c : {FourCC("ok  "), FourCC("not!"), kWidthField, kHeightField})
                       controls.push_back(
                           NQP_ControlBounds(PlatformControl(GetControlByCommand(EngineWindow(w), c))));
                   newFill = PixelAt(w, kOriginH - 100, kOriginV - 50);
                   initialFill = PixelAt(w, kOriginH + 100, kOriginV + 50);
                   roomLine = PixelAt(w, kOriginH + 160, 12);
                   gridLine = PixelAt(w, kOriginH + 8, kOriginV + 50);
               }),
               PressCommand(FourCC("not!"))});
    ASSERT_EQ(NQP_ResponderRecords().size(), 1u);
    EXPECT_EQ(NQP_ResponderRecords()[0].title, "Resize Level");
    EXPECT_EQ(NQP_ResponderRecords()[0].width, 640);
    EXPECT_EQ(NQP_ResponderRecords()[0].height, 480);
    EXPECT_EQ(seen.width, 80);
    EXPECT_EQ(seen.height, 42);
    EXPECT_EQ(seen.widthText, "4");
    EXPECT_EQ(seen.heightText, "3");
    ASSERT_EQ(controls.size(), 4u);
    auto same = [](NQPRect r, int l, int t, int rr, int b) {
        return r.left == l && r.top == t && r.right == rr && r.bottom == b;
    };
    EXPECT_TRUE(same(controls[0], 546, 440, 620, 460));
    EXPECT_TRUE(same(controls[1], 464, 440, 534, 460));
    EXPECT_TRUE(same(controls[2], 68, 444, 108, 460));
    EXPECT_TRUE(same(controls[3], 140, 444, 180, 460));
    EXPECT_TRUE(Near(newFill, 56000, 60000, 48000));
    EXPECT_TRUE(Near(initialFill, 60000, 56000, 48000));
    EXPECT_TRUE(Near(roomLine, 55000, 3000, 3000));
    EXPECT_TRUE(Near(gridLine, 50000, 50000, 50000));
    EXPECT_TRUE(std::filesystem::exists(grab.text));
    EXPECT_EQ(level->sizeX, 60);
}

} // namespace
