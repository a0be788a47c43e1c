// Pictures in controls, list boxes reached through their list handle, and
// pop-up controls showing menus of the menu model.
#include "DialogTestEnv.h"

#include <QAbstractButton>
#include <QPixmap>

#include <memory>
#include <vector>

#include "NQ_Engine.h"
#include "NQ_Menus.h"
#include "NQ_PixMaps.h"
#include "NQP_Menus.h"
#include "NQP_Testing.h"
#include "NQP_Window.h"
#include "NQ_Windows.h"

namespace {

// A dialog window that is disposed of when the test ends.
struct Window
{
    WindowRef w;
    explicit Window(bool shown = true)
    {
        Rect r{100, 100, 300, 500};
        w = NewStandardDialog(&r, PStr(""), 0);
        if (shown) ShowWindow(w);
    }
    ~Window() { DisposeWindow(w); }
    ControlRef Add(short procID, const char* title = "")
    {
        Rect r{10, 10, 74, 74};
        return NewDialogControl(w, &r, procID, PStr(title), 0, 0, 0);
    }
};

// A 2 x 2 picture owned by the test.
struct TestPicture
{
    UInt32 pixels[4] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
    Picture pic{Rect{0, 0, 2, 2}, 2, 2, pixels};
    PicPtr ptr = &pic;
    PicHandle handle() { return &ptr; }
};

struct PictCase
{
    const char* name;
    short procID;
    bool controlShown;
    bool windowShown;
};

void PrintTo(const PictCase& c, std::ostream* os)
{
    *os << c.name;
}

class SetControlPictTest : public DialogTest, public ::testing::WithParamInterface<PictCase>
{
};

// Clearing a picture redraws only what is on screen: a control that was
// hidden is never shown by it, and one that was shown stays shown.
TEST_P(SetControlPictTest, NullClearsThePictureAndKeepsVisibility)
{
    const PictCase& c = GetParam();
    Window win(c.windowShown);
    ControlRef control = win.Add(c.procID);
    TestPicture picture;
    EXPECT_EQ(SetControlPict(control, picture.handle()), 0);
    EXPECT_TRUE(NQP_ControlHasPicture(PlatformControl(control)));
    if (!c.controlShown) HideControl(control);

    EXPECT_EQ(SetControlPict(control, nullptr), 0);
    EXPECT_FALSE(NQP_ControlHasPicture(PlatformControl(control)));
    EXPECT_EQ(IsControlVisible(control), c.controlShown);
}

INSTANTIATE_TEST_SUITE_P(Controls, SetControlPictTest,
                         ::testing::Values(PictCase{"pictureShown", 304, true, true},
                                           PictCase{"pictureHidden", 304, false, true},
                                           PictCase{"pictureInHiddenWindow", 304, true, false},
                                           PictCase{"bevelShown", 32, true, true},
                                           PictCase{"bevelHidden", 32, false, true},
                                           PictCase{"wellHidden", 176, false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DialogTest, PictureResultsForNullAndRefusingControls)
{
    TestPicture picture;
    EXPECT_EQ(SetControlPict(nullptr, picture.handle()), -1);
    EXPECT_EQ(SetBevelButtonPict(nullptr, picture.handle()), -1);

    Window win;
    ControlRef text = win.Add(288, "Label");
    // A static text shows no picture: the bevel call says so, SetControlPict still gives 0.
    EXPECT_EQ(SetBevelButtonPict(text, picture.handle()), -30583);
    EXPECT_EQ(SetControlPict(text, picture.handle()), 0);
    EXPECT_FALSE(NQP_ControlHasPicture(PlatformControl(text)));

    ControlRef bevel = win.Add(32, "Bevel");
    EXPECT_EQ(SetBevelButtonPict(bevel, picture.handle()), 0);
    EXPECT_TRUE(NQP_ControlHasPicture(PlatformControl(bevel)));
    // An empty picture record clears as a null one does.
    PicPtr none = nullptr;
    EXPECT_EQ(SetBevelButtonPict(bevel, &none), 0);
    EXPECT_FALSE(NQP_ControlHasPicture(PlatformControl(bevel)));

    // Picture resources are files by ID; a missing one is resNotFound.
    EXPECT_EQ(SetBevelButtonPictID(bevel, 32000), -192);
    EXPECT_FALSE(NQP_ControlHasPicture(PlatformControl(bevel)));
}

// A picture of one colour, larger than its button, so that the button's
// icon is drawn from a scaled copy.
struct SolidPicture
{
    std::vector<UInt32> pixels;
    Picture pic;
    PicPtr ptr = &pic;
    explicit SolidPicture(UInt32 colour)
        : pixels(96 * 96, colour), pic{Rect{0, 0, 96, 96}, 96, 96, pixels.data()}
    {
    }
    PicHandle handle() { return &ptr; }
};

// A dialog opened again and again with the same pictures on its buttons (the
// arrows of Jump To) draws them from the pixmaps it drew them from before:
// the scaled copies cached for them are found again instead of being added
// for every opening. Other pixels still show as themselves.
TEST_F(DialogTest, TheSamePictureIsTheSamePixmapInEveryDialog)
{
    SolidPicture red(0xFF0000), blue(0x0000FF);
    struct Shown
    {
        qint64 key;
        QRgb colour;
    };
    auto open = [](SolidPicture& picture) {
        Window win;
        ControlRef bevel = win.Add(32);
        EXPECT_EQ(SetControlPict(bevel, picture.handle()), 0);
        auto* button = qobject_cast<QAbstractButton*>(NQP_ControlWidget(PlatformControl(bevel)));
        const QPixmap pm = button ? button->icon().pixmap(QSize(40, 40)) : QPixmap();
        return Shown{pm.cacheKey(), pm.isNull() ? 0u : pm.toImage().pixel(pm.width() / 2, pm.height() / 2)};
    };
    const Shown first = open(red);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(open(red).key, first.key) << "opening " << i + 2;
    EXPECT_EQ(qRgb(255, 0, 0), first.colour | 0xFF000000u);
    const Shown other = open(blue);
    EXPECT_NE(other.key, first.key);
    EXPECT_EQ(qRgb(0, 0, 255), other.colour | 0xFF000000u);
}

TEST_F(DialogTest, ListHandleResults)
{
    Window win;
    ControlRef list = win.Add(352);
    ControlRef button = win.Add(368, "OK");
    ListHandle h = reinterpret_cast<ListHandle>(&win); // a stale value: must be cleared or kept

    struct Case
    {
        const char* name;
        ControlRef control;
        ListHandle* out;
        OSStatus expected;
    };
    const Case cases[] = {
        {"null control", nullptr, &h, -50},
        {"null result", list, nullptr, -50},
        {"not a list box", button, &h, -30583},
        {"list box", list, &h, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GetListBoxListHandle(c.control, c.out), c.expected);
    }
    ASSERT_NE(h, nullptr);

    // Rows are Mac Roman text both ways ("Caf" + 0x8E is "Café").
    const unsigned char cafe[] = {5, 'C', 'a', 'f', 0x8E, '!'};
    AppendListRow(h, PStr("Garden Bricks"));
    AppendListRow(h, cafe);
    EXPECT_EQ(CountListRows(h), 2);
    EXPECT_EQ(NQP_ControlItem(PlatformControl(list), 2), "Café!");
    Str255 row;
    GetListRowText(h, 2, row);
    EXPECT_EQ(Text(row), Text(cafe));
    GetListRowText(h, 3, row);
    EXPECT_EQ(row[0], 0);

    ListHandle buttonList = nullptr;
    EXPECT_EQ(GetListBoxListHandle(button, &buttonList), -30583);
    EXPECT_EQ(buttonList, nullptr);
}

TEST_F(DialogTest, ListRowsComeOutAndTheSelectionFollowsItsRow)
{
    struct Case
    {
        const char* name;
        SInt16 selected, removed;
        SInt16 selectedAfter;
        std::vector<std::string> rowsAfter;
    };
    const Case cases[] = {
        {"the selected row", 2, 2, 0, {"a", "c", "d"}},
        {"a row above the selection", 3, 1, 2, {"b", "c", "d"}},
        {"a row below the selection", 1, 4, 1, {"a", "b", "c"}},
        {"no row there", 2, 5, 2, {"a", "b", "c", "d"}},
        {"row 0", 2, 0, 2, {"a", "b", "c", "d"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Window win;
        ListHandle h = nullptr;
        ASSERT_EQ(GetListBoxListHandle(win.Add(352), &h), 0);
        for (const char* row : {"a", "b", "c", "d"})
            AppendListRow(h, PStr(row));
        SelectListRow(h, c.selected);
        EXPECT_EQ(GetListSelection(h), c.selected);
        DeleteListRow(h, c.removed);
        EXPECT_EQ(GetListSelection(h), c.selectedAfter);
        std::vector<std::string> rows;
        for (SInt16 r = 1; r <= CountListRows(h); ++r) {
            Str255 text;
            GetListRowText(h, r, text);
            rows.push_back(Text(text));
        }
        EXPECT_EQ(rows, c.rowsAfter);
    }

    Window win;
    ListHandle h = nullptr;
    GetListBoxListHandle(win.Add(352), &h);
    AppendListRow(h, PStr("a"));
    SetListRowText(h, 1, PStr("(Part 2)"));
    SetListRowText(h, 2, PStr("nothing there"));
    EXPECT_EQ(CountListRows(h), 1);
    EXPECT_EQ(NQP_ControlItem(reinterpret_cast<NQPControl*>(h), 1), "(Part 2)");
    SelectListRow(h, 3);
    EXPECT_EQ(GetListSelection(h), 0) << "a row the list does not have is not selected";
}

MenuRef MakeMenu(SInt16 id, std::initializer_list<const char*> items)
{
    MenuRef m = NewMenu(id, PStr("Link To:"));
    for (const char* item : items)
        AppendMenuItem(m, PStr(item));
    return m;
}

TEST_F(DialogTest, PopupShowsItsMenuWithRangeZeroToItemCount)
{
    Window win;
    ControlRef popup = win.Add(400);
    MenuRef menu = MakeMenu(1000, {"none", "-", "Level One", "(Locked"});
    InsertMenu(menu, hierMenu);
    EXPECT_EQ(GetMenuHandle(1000), menu);

    SetControlPopupMenuHandle_(popup, menu);
    EXPECT_EQ(GetControlMinimum(popup), 0);
    EXPECT_EQ(GetControlMaximum(popup), 4);
    NQPControl* c = PlatformControl(popup);
    ASSERT_EQ(NQP_CountControlItems(c), 4);
    EXPECT_EQ(NQP_ControlItem(c, 1), "none");
    EXPECT_EQ(NQP_ControlItem(c, 3), "Level One");
    EXPECT_EQ(NQP_ControlItem(c, 4), "Locked");
    SetControlValue(popup, 3);
    EXPECT_EQ(GetControlValue(popup), 3);

    // Later changes of the menu show in the pop-up; the range stays as set.
    AppendMenuItem(menu, PStr("Level Two"));
    EXPECT_EQ(NQP_CountControlItems(c), 5);
    EXPECT_EQ(NQP_ControlItem(c, 5), "Level Two");
    EXPECT_EQ(GetControlValue(popup), 3);

    // Disposing takes the id out of the menu list; the control keeps its items.
    DisposePopupMenu(menu, 1000);
    EXPECT_EQ(GetMenuHandle(1000), nullptr);
    EXPECT_EQ(NQP_ControlMenu(c), nullptr);
    EXPECT_EQ(NQP_CountControlItems(c), 5);
}

TEST_F(DialogTest, DisposePopupMenuWithoutAMenuOnlyTakesTheIdOut)
{
    MenuRef menu = MakeMenu(1001, {"a"});
    InsertMenu(menu, hierMenu);
    DisposePopupMenu(nullptr, 1001);
    EXPECT_EQ(GetMenuHandle(1001), nullptr);
    EXPECT_EQ(CountMenuItems(menu), 1); // still a live menu
    DisposeMenu(menu);
}

TEST_F(DialogTest, PopupMenusStayOutOfTheMenuBar)
{
    MenuRef menu = MakeMenu(1002, {"Hidden/H"});
    InsertMenu(menu, hierMenu);
    // Command keys are looked up in the bar only.
    EXPECT_EQ(NQP_MenuKey('H', kNQPCmdKey), 0u);
    DeleteMenu(1002);
    EXPECT_EQ(GetMenuHandle(1002), nullptr);
    DisposeMenu(menu);
}

} // namespace
