// The classic modal-dialog filters and the dialogs run on them (the timed
// confirmation, the colour picker), the modal-dialog handler, pop-ups made
// for a menu, text views, and icons and pictures taken from resource files.
#include "DialogTestEnv.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTextDocument>

#include <filesystem>
#include <string>
#include <vector>

#include "NQ_AudioDialog.h"
#include "NQ_EditText.h"
#include "NQ_Engine.h"
#include "NQ_Globals.h"
#include "NQ_ImageUtilsOLD.h"
#include "NQ_Menus.h"
#include "NQ_Paths.h"
#include "NQP_Alert.h"
#include "NQP_App.h"
#include "NQP_Testing.h"
#include "NQP_Window.h"
#include "NQ_Windows.h"
#include "Watchdog.h"

namespace {

// A dialog with OK (item 1, default) and Cancel (item 2, cancel button).
struct TwoButtons
{
    WindowRef w;
    ControlRef ok, cancel;
    TwoButtons()
    {
        // The sides run top, left, bottom, right, so the window is 352 wide and 120 high.
        Rect r{100, 100, 220, 452};
        w = NewStandardDialog(&r, PStr(""), 0);
        Rect okRect{80, 262, 100, 332}, cancelRect{80, 180, 100, 250};
        // Creation order fixes the item numbers: OK is made first and is item 1, Cancel second and
        // item 2. A control added by a test comes third, and the filters' results depend on this
        // order.
        ok = NewDialogControl(w, &okRect, 368, PStr("OK"), 0, 0, 1);
        cancel = NewDialogControl(w, &cancelRect, 368, PStr("Cancel"), 0, 0, 1);
        SetDefaultControl(ok, 1);
        SetCancelControl(cancel, 1);
    }
    ~TwoButtons() { DisposeWindow(w); }
};

// Builds a key-down by hand, for passing straight to a filter. The message holds just the
// character code, with no key code in the higher bits.
EventRecord KeyEvent(unsigned char ch, UInt16 modifiers = 0)
{
    return EventRecord{keyDown, UInt32(ch), TickCount(), Point{0, 0}, modifiers};
}

struct FilterCase
{
    // Becomes the last part of the test's name, so it has to be unique in the list and made of
    // letters, digits or underscores.
    const char* name;
    ModalFilterProcPtr filter;
    EventRecord event;
    Boolean handled;
    // Compared only when handled is true; the 0 in the unhandled cases is a filler.
    SInt16 item;
};

// GoogleTest finds this by argument lookup and prints the case's name in a failure instead of the
// raw bytes of the struct.
void PrintTo(const FilterCase& c, std::ostream* os)
{
    *os << c.name;
}

class FilterTest : public DialogTest, public ::testing::WithParamInterface<FilterCase>
{
};

TEST_P(FilterTest, GivesTheItemOfEachKey)
{
    const FilterCase& c = GetParam();
    TwoButtons d;
    // The delay and the button are globals, so they are set for each case, including those whose
    // filter is not the timed one.
    confirmDelay = 32000; // never times out here
    confirmButton = 1;
    // The filter takes a pointer to an event it may change, and the parameter is const, so it gets
    // a copy.
    EventRecord e = c.event;
    // -7 is no item of the dialog. If it is still there after an unhandled key, the filter left
    // the item alone.
    SInt16 item = -7;
    EXPECT_EQ(c.filter(d.w, &e, &item), c.handled);
    EXPECT_EQ(item, c.handled ? c.item : -7);
}

// The three filters agree on Return and Enter but not on Escape: the standard and timed ones give
// item 2, while DontButtonFilter leaves the key unhandled. A period counts as cancel only with the
// command key down.
INSTANTIATE_TEST_SUITE_P(
    Keys, FilterTest,
    ::testing::Values(FilterCase{"standardReturn", StandardDialogFilter, KeyEvent(13), true, 1},
                      FilterCase{"standardEnter", StandardDialogFilter, KeyEvent(3), true, 1},
                      FilterCase{"standardEscape", StandardDialogFilter, KeyEvent(27), true, 2},
                      FilterCase{"standardCommandPeriod", StandardDialogFilter, KeyEvent('.', cmdKey), true,
                                 2},
                      FilterCase{"standardPeriod", StandardDialogFilter, KeyEvent('.'), false, 0},
                      FilterCase{"standardLetter", StandardDialogFilter, KeyEvent('a'), false, 0},
                      FilterCase{"standardNull", StandardDialogFilter, EventRecord{}, false, 0},
                      FilterCase{"timedReturn", TimedConfirmFilter, KeyEvent(13), true, 1},
                      FilterCase{"timedEnter", TimedConfirmFilter, KeyEvent(3), true, 1},
                      FilterCase{"timedEscape", TimedConfirmFilter, KeyEvent(27), true, 2},
                      FilterCase{"timedCommandPeriod", TimedConfirmFilter, KeyEvent('.', cmdKey), true, 2},
                      FilterCase{"timedLetter", TimedConfirmFilter, KeyEvent('y'), false, 0},
                      FilterCase{"dontReturn", DontButtonFilter, KeyEvent(13), true, 1},
                      FilterCase{"dontEnter", DontButtonFilter, KeyEvent(3), true, 1},
                      FilterCase{"dontEscape", DontButtonFilter, KeyEvent(27), false, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DialogTest, StandardFilterPassesOverOtherWindowsUpdatesAndInactiveButtons)
{
    TwoButtons d, other;
    SInt16 item = 0;
    // The update's message names the other window, while the filter is run for d.w, so it must
    // report the event as unhandled.
    EventRecord update{updateEvt, NQP_WindowID(PlatformWindow(other.w)), 0, Point{0, 0}, 0};
    EXPECT_FALSE(StandardDialogFilter(d.w, &update, &item));
    // The same Escape gives item 2 while Cancel is active. Once the button is inactive the key has
    // to fall through.
    DeactivateControl(d.cancel);
    EventRecord esc = KeyEvent(27);
    EXPECT_FALSE(StandardDialogFilter(d.w, &esc, &item));
}

TEST_F(DialogTest, TimedFilterTimesOutFromItsFirstCall)
{
    TwoButtons d;
    confirmDelay = 5;
    confirmTimeoutButton = 2;
    SInt16 item = 0;
    EventRecord idle{};
    // The tick count can move on during the call, so the stored start is checked against a reading
    // from each side of it.
    const UInt32 before = TickCount();
    EXPECT_FALSE(TimedConfirmFilter(d.w, &idle, &item)); // stores the start
    const UInt32 after = TickCount();
    // The filter keeps its start tick in the window's reference constant, as a number stored in a
    // pointer. Other data put there would be read as a start time.
    const UInt32 start = UInt32(reinterpret_cast<uintptr_t>(NQP_GetWindowRefCon(PlatformWindow(d.w))));
    EXPECT_GE(start, before);
    EXPECT_LE(start, after);
    // Five ticks earlier (six when that is tick 0, which the filter reads as not started).
    const UInt32 earlier = start - 5 != 0 ? start - 5 : start - 6;
    // Moving the stored start back stands in for waiting. A start of 100 becomes 95, which is 5
    // ticks ago and meets confirmDelay. A start of 5 would become 0, so 6 is taken off instead;
    // the unsigned value wraps, and the difference from the current tick still comes out right.
    NQP_SetWindowRefCon(PlatformWindow(d.w), reinterpret_cast<void*>(uintptr_t(earlier)));
    EXPECT_TRUE(TimedConfirmFilter(d.w, &idle, &item));
    EXPECT_EQ(item, 2);
}

TEST_F(DialogTest, AudioFilterDropsKeysThePercentFieldsRefuse)
{
    TwoButtons d;
    Rect fr{20, 20, 36, 80};
    ControlRef field = NewDialogControl(d.w, &fr, 272, PStr("50"), 0, 0, 0);
    // The command ID is what marks this edit field as a percent field; the dialog is otherwise the
    // plain two-button one.
    SetControlCommandID(field, FourCC("sprc"));
    SetKeyboardFocus(d.w, field);
    SInt16 item = 0;
    EventRecord letter = KeyEvent('x');
    EXPECT_FALSE(AudioPrefsFilter(d.w, &letter, &item));
    // The filter returns false for a refused key, which by itself would let the key go on to the
    // field. Turning the event into a null event is what drops it.
    EXPECT_EQ(letter.what, nullEvent);
    EventRecord digit = KeyEvent('7');
    EXPECT_FALSE(AudioPrefsFilter(d.w, &digit, &item));
    // An accepted digit keeps its event kind, so it can still be typed into the field after the
    // filter returns.
    EXPECT_EQ(digit.what, keyDown);
    EventRecord ret = KeyEvent(13);
    EXPECT_TRUE(AudioPrefsFilter(d.w, &ret, &item));
    EXPECT_EQ(item, 1);
}

TEST_F(DialogTest, TimedConfirmationTimesOutWithItsTimeOutButton)
{
    Wait(400);
    const UInt32 start = TickCount();
    // The second argument is the delay in ticks, 6 being about a tenth of a second, and the last
    // is the button given when it runs out. The result 2 therefore comes from the time-out, not
    // from the default button 1.
    EXPECT_EQ(ConfirmDialog2(PStr("Quit now?"), 6, 1, 2), 2);
    EXPECT_GE(TickCount() - start, 6u);
    EXPECT_EQ(Last().name, "Timed Confirm");
    EXPECT_EQ(Last().width, 352);
    EXPECT_EQ(Last().height, 120);
    ASSERT_FALSE(Last().texts.empty());
    EXPECT_EQ(Last().texts[0], "Quit now?");
}

TEST_F(DialogTest, ReturnEndsTheTimedConfirmationSooner)
{
    Return();
    const UInt32 start = TickCount();
    EXPECT_EQ(ConfirmDialog2(PStr("Quit now?"), 6000, 1, 2), 1);
    // The delay of 6000 ticks is about 100 seconds. Ending within 600 ticks shows that the key
    // closed the dialog.
    EXPECT_LT(TickCount() - start, 600u);
    Escape();
    // The time-out button is 1 here, so a result of 2 can come from Escape but not from the delay
    // running out. The Cancel press below uses the same arrangement.
    EXPECT_EQ(ConfirmDialog2(PStr("Quit now?"), 6000, 1, 1), 2);
    PressTitled("Cancel");
    EXPECT_EQ(ConfirmDialog2(PStr("Quit now?"), 6000, 1, 1), 2);
}

TEST_F(DialogTest, LongTimedConfirmationGrowsWithItsMessage)
{
    // Answers are queued before the dialog is opened, because the call does not return until the
    // dialog has ended.
    Return();
    std::string message(200, 'm');
    EXPECT_EQ(ConfirmDialog2(PStr(message.c_str()), 6000, 1, 2), 1);
    // For 200 characters the width is 400 + 96 = 496. The height adds half of what exceeds 128
    // characters: 72 / 2 + 120 = 156.
    EXPECT_EQ(Last().width, 2 * 200 + 96);
    EXPECT_EQ(Last().height, (200 - 128) / 2 + 120);
}

// ---- the colour picker ----------------------------------------------------------------

// A press and release at a window point of the picker (cell c: 12 x 12 from (2, 2)).
void Click(NQPWindow* w, NQPPoint at)
{
    // The press must come before the release, and both are needed: the picker takes its answer
    // from the cell under the release.
    for (UInt32 kind : {kNQPMouseDown, kNQPMouseUp}) {
        NQPEvent e{};
        e.eventClass = kNQPClassMouse;
        e.kind = kind;
        e.what = kind == kNQPMouseDown ? mouseDown : mouseUp;
        e.window = w;
        e.local = at;
        // The global point starts as a copy of the local one and is then converted in place, so
        // both describe the same spot.
        e.where = at;
        NQP_LocalToGlobal(w, &e.where);
        NQP_PostEvent(e);
    }
}

NQPPoint CellCentre(int cell)
{
    // The grid has 32 cells to a row, and the point's vertical part comes first. Cell 37 is row 1,
    // column 5, so its centre is at v = 2 + 12 + 6 = 20 and h = 2 + 60 + 6 = 68.
    return NQPPoint{int16_t(2 + (cell / 32) * 12 + 6), int16_t(2 + (cell % 32) * 12 + 6)};
}

TEST_F(DialogTest, ColorPickerGivesTheCellReleasedOn)
{
    Call([](NQPWindow* w) { Click(w, CellCentre(37)); });
    const UInt32 start = TickCount();
    // The picker opens with entry 5 marked, so a result of 37 cannot be the starting entry handed
    // back.
    EXPECT_EQ(GetColorDialog(5), 37);
    // Three flashes of 3 ticks on and 3 off.
    EXPECT_GE(TickCount() - start, 18u);
    EXPECT_EQ(Last().name, "Color Picker");
    // 32 cells of 12 make 384, and a margin of 2 on both sides makes 388.
    EXPECT_EQ(Last().width, 388);
}

TEST_F(DialogTest, ColorPickerEscapeAndCancelGiveMinusOne)
{
    Escape();
    // Cell 0 is a valid answer, so cancelling needs a value outside 0 to 255. Opening on entry 0
    // also shows that the marked entry is not what comes back.
    EXPECT_EQ(GetColorDialog(0), -1);
    Press(FourCC("not!"));
    EXPECT_EQ(GetColorDialog(0), -1);
}

TEST_F(DialogTest, ColorPickerBeepsAtAReleaseOutsideTheCells)
{
    // The beep counter runs on across tests, so only the difference from this reading means
    // anything.
    const int beeps = NQP_BeepCount();
    // The eight rows end at 2 + 8 * 12 = 98, so v = 120 misses every cell.
    Call([](NQPWindow* w) { Click(w, NQPPoint{120, 200}); }); // below the grid
    // A release outside the cells leaves the picker open; this Escape is what ends it.
    Escape();
    EXPECT_EQ(GetColorDialog(3), -1);
    EXPECT_EQ(NQP_BeepCount(), beeps + 1);
}

// The picker draws the main colour table into its window's map: a cell shows
// its entry and the preview starts on the marked entry.
TEST_F(DialogTest, ColorPickerDrawsTheTableAndMarksTheEntry)
{
    // The pixels are read while the picker is up, since the map belongs to its window.
    Call([](NQPWindow* w) {
        const NQPPixMap& map = NQP_GetWindowPort(w)->pixMap;
        auto at = [&](int x, int y) {
            // rowBytes counts bytes, so the row is found on a char pointer first and only then
            // indexed as 32-bit pixels. The mask drops the top byte, which is not part of the
            // colour.
            return reinterpret_cast<const UInt32*>(static_cast<const char*>(map.baseAddr) +
                                                   y * map.rowBytes)[x] &
                   0xFFFFFF;
        };
        CTabHandle standard = GetCTable(8);
        const RGBColor c = (*standard)->ctTable[40].rgb;
        // Colour table parts are 16 bits wide and the map's are 8, so the high byte of each is
        // kept: 0xFFFF becomes 0xFF.
        const UInt32 expected =
            (UInt32(c.red >> 8) << 16) | (UInt32(c.green >> 8) << 8) | UInt32(c.blue >> 8);
        const NQPPoint p = CellCentre(40);
        EXPECT_EQ(at(p.h, p.v), expected);
        // The marked cell 255 (black in the standard table) has a white inner frame.
        EXPECT_EQ(at(2 + 31 * 12 + 1, 2 + 7 * 12 + 5), 0xFFFFFFu);
        // The preview (below the grid) shows entry 255.
        EXPECT_EQ(at(20, 115), 0u);
        DisposeCTable(standard);
    });
    Escape();
    EXPECT_EQ(GetColorDialog(255), -1);
}

// ---- the modal-dialog handler ------------------------------------------------------------

TEST_F(DialogTest, ModalDialogHandlerEndsTheLoopOnPushButtonsOnly)
{
    TwoButtons d;
    Rect br{20, 20, 40, 120};
    ControlRef box = NewDialogControl(d.w, &br, 369, PStr("Option"), 0, 0, 1);
    SetControlCommandID(box, FourCC("optn"));
    SetControlCommandID(d.ok, FourCC("ok  "));
    // The handler sits on the window's target, so it sees the hits of all three controls and has
    // to tell them apart itself. The reference is kept for removing it later.
    NQPHandler* h = NQP_InstallEventHandler(NQP_GetWindowTarget(PlatformWindow(d.w)), kNQPClassControl,
                                            kNQPControlHit, ModalDialogHandler, nullptr);
    Press(FourCC("optn"));
    // Runs after the check box was pressed and before OK is, so it shows that the first hit left
    // the loop running.
    Call([](NQPWindow* w) { EXPECT_TRUE(NQP_InModalLoop(w)); });
    Press(FourCC("ok  "));
    NQP_ShowDialog(PlatformWindow(d.w), nullptr, false);
    EXPECT_EQ(RunAppModalLoopForWindow(d.w), noErr);
    // Not ending the loop must not swallow the hit: the check box still switches from 0 to 1.
    EXPECT_EQ(GetControlValue(box), 1);
    // The handler is taken off while the window still exists; d disposes of it at the end of the
    // test.
    NQP_RemoveEventHandler(h);
}

// ---- pop-ups for a menu -----------------------------------------------------------------

TEST_F(DialogTest, CreatePopupMenuTitlesItWithTheMenuOrTheGivenTitle)
{
    TwoButtons d;
    MenuRef menu = NewMenu(1003, PStr("Speed"));
    for (const char* item : {"Slow", "Fast"})
        AppendMenuItem(menu, PStr(item));
    // CreatePopupMenu is given an ID and no menu, so the menu has to be in the menu list before
    // the calls below.
    InsertMenu(menu, hierMenu);

    ControlRef popup = CreatePopupMenu(d.w, 1003, 10, 12, PStr(""));
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(GetControlKind(popup), kNQPPopup);
    EXPECT_EQ(GetControlMaximum(popup), 2);
    // The value starts at 1, the first item, and the maximum is the number of items.
    EXPECT_EQ(GetControlValue(popup), 1);
    EXPECT_EQ(NQP_ControlItem(PlatformControl(popup), 2), "Fast");
    ControlRef titled = CreatePopupMenu(d.w, 1003, 10, 40, PStr("Pace"));
    ASSERT_NE(titled, nullptr);
    // Each title is a static text left of its pop-up.
    std::vector<std::string> texts;
    // The titles are separate controls with no reference handed back, so they are found by walking
    // the window's controls. OK, Cancel and the pop-ups are passed over by kind, and creation
    // order puts "Speed" before "Pace".
    NQPControl* root = NQP_RootControl(PlatformWindow(d.w));
    for (int i = 1; i <= NQP_CountSubControls(root); ++i)
        if (NQP_ControlKind(NQP_IndexedSubControl(root, i)) == kNQPStaticText)
            texts.push_back(NQP_ControlText(NQP_IndexedSubControl(root, i)));
    EXPECT_EQ(texts, (std::vector<std::string>{"Speed", "Pace"}));
    // The given position is where the title starts. The pop-up is pushed right of 10 by it, while
    // its top stays at 12.
    EXPECT_GT(GetControlBounds(popup).left, 10);
    EXPECT_EQ(GetControlBounds(popup).top, 12);
    DisposePopupMenu(menu, 1003);
}

// ---- text views ---------------------------------------------------------------------------

struct TextViewDialog : TwoButtons
{
    ControlRef view;
    TextViewDialog()
    {
        // Made after OK and Cancel, so the view is the root control's third child; a test below
        // reads it by that index.
        view = EngineControl(
            NQP_NewControl(PlatformWindow(w), nullptr, kNQPTextView, NQPRect{10, 10, 70, 200}, "", 0, 0, 0));
    }
    QPlainTextEdit* Widget()
    {
        // Gives null when the control's widget is of another class, so a test should check the
        // result before relying on it.
        return qobject_cast<QPlainTextEdit*>(NQP_ControlWidget(PlatformControl(view)));
    }
};

TEST_F(DialogTest, TextViewTextIsMacRomanAndReadOnlyViewsChangeOnlyWhenForced)
{
    TextViewDialog d;
    ASSERT_NE(d.Widget(), nullptr);
    // 0x8E is é in Mac Roman, and a carriage return is the classic line end, which the widget
    // shows as a newline. The closing 0 is needed because a length of -1 reads up to it.
    const char text[] = {'C', 'a', 'f', char(0x8E), '\r', 'x', 0};
    EXPECT_EQ(SetTextViewText(d.view, text, -1, 0), noErr);
    EXPECT_EQ(d.Widget()->toPlainText().toStdString(), "Café\nx");
    EXPECT_EQ(SetTextViewText(d.view, "abcdef", 3, 0), noErr);
    EXPECT_EQ(NQP_ControlText(PlatformControl(d.view)), "abc");

    NQP_SetControlReadOnly(PlatformControl(d.view), true);
    // The last argument says whether to force the change. With 0, a read-only view answers -61 and
    // keeps its text.
    EXPECT_EQ(SetTextViewText(d.view, "new", -1, 0), -61);
    EXPECT_EQ(NQP_ControlText(PlatformControl(d.view)), "abc");
    EXPECT_EQ(SetTextViewFontJustification(d.view, 4, 0), -61);
    // The Str255 form forces.
    EXPECT_EQ(SetTextViewText(d.view, PStr("forced")), noErr);
    EXPECT_EQ(NQP_ControlText(PlatformControl(d.view)), "forced");
    // Forcing gets past the read-only state for one change and leaves it set, so the user still
    // cannot type.
    EXPECT_TRUE(d.Widget()->isReadOnly());

    struct
    {
        SInt16 just;
        Qt::Alignment expected;
    } const cases[] = {{0, Qt::AlignLeft},
                       {1, Qt::AlignLeft},
                       {2, Qt::AlignRight},
                       {4, Qt::AlignHCenter},
                       {8, Qt::AlignJustify}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.just);
        EXPECT_EQ(SetTextViewFontJustification(d.view, c.just, 1), noErr);
        // The option's alignment can carry vertical flags too; the mask leaves the horizontal part
        // for the comparison.
        EXPECT_EQ(d.Widget()->document()->defaultTextOption().alignment() & Qt::AlignHorizontal_Mask,
                  c.expected);
        EXPECT_TRUE(d.Widget()->isReadOnly());
    }
    ControlRef button = d.ok;
    // Forcing overrides read-only but not the kind of control: a push button is still refused.
    EXPECT_NE(SetTextViewText(button, "x", -1, 1), noErr);
}

TEST_F(DialogTest, TransparentTextViewCollapsesItsSelectionWhenItLosesTheFocus)
{
    TextViewDialog d;
    Rect fr{80, 20, 96, 120};
    // The view can lose the focus only if something else takes it, which is what this field is
    // for.
    ControlRef field = NewDialogControl(d.w, &fr, 272, PStr("field"), 0, 0, 0);
    SetTextViewText(d.view, PStr("Hello world"));
    EXPECT_EQ(MakeTextViewOpaque(d.view), noErr);
    EXPECT_FALSE(NQP_IsControlTransparent(PlatformControl(d.view)));
    EXPECT_EQ(MakeTextViewTransparent(d.view), noErr);
    EXPECT_EQ(MakeTextViewTransparent(d.view), noErr); // twice is once
    EXPECT_TRUE(NQP_IsControlTransparent(PlatformControl(d.view)));
    EXPECT_EQ(d.Widget()->viewport()->palette().color(QPalette::Base).alpha(), 0);

    SetKeyboardFocus(d.w, d.view);
    // Characters 2 to 7 of "Hello world" are "llo w". Afterwards both ends must be 2, so the
    // selection shrinks to its start and not to its end.
    NQP_SelectControlText(PlatformControl(d.view), 2, 7);
    SetKeyboardFocus(d.w, field);
    int start = -1, end = -1;
    NQP_GetControlSelection(PlatformControl(d.view), &start, &end);
    EXPECT_EQ(start, 2);
    EXPECT_EQ(end, 2);
}

TEST_F(DialogTest, TypedKeysReachATextViewThroughTheWindowsHandlers)
{
    TextViewDialog d;
    SetControlCommandID(d.ok, FourCC("ok  "));
    InstallButtonHandler(d.ok, [](ControlRef) -> Boolean { return true; });
    SetKeyboardFocus(d.w, d.view);
    Type("two words");
    // The text is read between the typing and the OK press, while the dialog is running. Child 3
    // is the text view, after OK and Cancel.
    Call([](NQPWindow* w) {
        NQPControl* root = NQP_RootControl(w);
        EXPECT_EQ(NQP_ControlText(NQP_IndexedSubControl(root, 3)), "two words");
    });
    Press(FourCC("ok  "));
    EXPECT_EQ(RunStandardDialog(d.w, nullptr, 0), FourCC("ok  "));
}

// A key a control's widget does not take (Ctrl+S in a field or a text view,
// Down on an empty list, Up on tabs, Left or Right on a pop-up) ends there: the dialog answers what comes
// next. Handed on to the window it went back into the queue, for ever.
TEST_F(DialogTest, KeysAControlDoesNotTakeEndThere)
{
    struct Case
    {
        const char* what;
        uint32_t kind;
        // A character code, not a key position: 28 to 31 are left, right, up and down.
        int key;
        uint16_t modifiers;
    };
    const Case cases[] = {
        {"a field", kNQPEditText, 's', kNQPCmdKey},
        {"a text view", kNQPTextView, 's', kNQPCmdKey},
        {"a list", kNQPListBox, 31, 0},
        {"a list", kNQPListBox, 12, 0},
        {"tabs", kNQPTabs, 30, 0},
        {"a pop-up", kNQPPopup, 28, 0},
        {"a pop-up", kNQPPopup, 29, 0},
    };
    for (const Case& c : cases) {
        // Each case gets a new dialog, so a key left over in one control cannot affect the next.
        TwoButtons d;
        SetControlCommandID(d.ok, FourCC("ok  "));
        NQPControl* control =
            NQP_NewControl(PlatformWindow(d.w), nullptr, c.kind, NQPRect{10, 10, 70, 200}, "", 0, 0, 0);
        NQP_SetKeyboardFocus(PlatformWindow(d.w), control);
        Key(c.key, c.modifiers);
        // Queued right after the key, so it is reached only if the dialog has finished with that
        // key. A key that kept going round would leave the watchdog armed.
        Call([](NQPWindow*) { Dog().Disarm(); });
        Press(FourCC("ok  "));
        // Armed last, just before the dialog runs. A dialog that never returns would not reach the
        // expectation below, so the message itself names the control and the key.
        Dog().Arm(std::string(c.what) + ": the dialog did not answer within 10 s after its key " +
                      std::to_string(c.key),
                  10);
        EXPECT_EQ(RunStandardDialog(d.w, nullptr, 0), FourCC("ok  ")) << c.what;
        // Disarms again for a dialog that ended without reaching the queued call, so the timer
        // does not run into the next case.
        Dog().Disarm();
    }
}

// ---- icons and pictures from resource files -------------------------------------------------

class ResourceFolderTest : public DialogTest
{
  protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        // Saved before anything that can fail, because TearDown writes it back even when an
        // assertion stops SetUp early.
        saved = resourcesFOLD;
        // The process ID keeps test programs running side by side out of each other's folder.
        folder = std::filesystem::temp_directory_path() / ("nqres." + std::to_string(getpid()));
        std::filesystem::create_directories(folder / "Icons");
        std::filesystem::create_directories(folder / "Pictures");
        // Four opaque pixels of 4 bytes each, in the order red, green, blue, white.
        const UInt8 rgba[4 * 4] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
        // The file name is the resource ID, so the tests reach these files as icon 200 and picture
        // 300.
        ASSERT_EQ(SavePNG((folder / "Icons/200.png").c_str(), rgba, 2, 2, 0, nullptr, 0), 1);
        ASSERT_EQ(SavePNG((folder / "Pictures/300.png").c_str(), rgba, 2, 2, 0, nullptr, 0), 1);
        resourcesFOLD = folder.string();
    }
    void TearDown() override
    {
        // The global is restored before the folder it named is deleted, and the base class is torn
        // down last, the reverse of SetUp.
        resourcesFOLD = saved;
        std::filesystem::remove_all(folder);
        DialogTest::TearDown();
    }
    std::string saved;
    std::filesystem::path folder;
};

TEST_F(ResourceFolderTest, RegisteredIconIsWhatGetIconRefGives)
{
    IconRef icon = nullptr;
    ASSERT_EQ(GetIconRef(0, APPL.creatorCode, FourCC("tst1"), &icon), noErr);
    // An unregistered type still gives noErr and an icon, so the result code cannot tell the two
    // cases apart; only the default check can.
    EXPECT_TRUE(NQP_IconIsDefault(reinterpret_cast<NQPIcon*>(icon)));
    ReleaseIconRef(icon);

    // No file 201 was written, so registering fails with -192, the resource-not-found code. The
    // same type then registers with 200, so the failure does not block it.
    EXPECT_EQ(RegisterIconCode(FourCC("tst1"), 201), -192);
    EXPECT_EQ(RegisterIconCode(FourCC("tst1"), 200), noErr);
    ASSERT_EQ(GetIconRef(0, APPL.creatorCode, FourCC("tst1"), &icon), noErr);
    EXPECT_FALSE(NQP_IconIsDefault(reinterpret_cast<NQPIcon*>(icon)));
    // GetIconRef hands over a reference each time, so it is released before the variable is used
    // again.
    ReleaseIconRef(icon);
    // Registered for this program's creator only.
    ASSERT_EQ(GetIconRef(0, FourCC("othr"), FourCC("tst1"), &icon), noErr);
    EXPECT_TRUE(NQP_IconIsDefault(reinterpret_cast<NQPIcon*>(icon)));
    ReleaseIconRef(icon);
}

TEST_F(ResourceFolderTest, BevelButtonTakesAPictureResourceByID)
{
    TwoButtons d;
    Rect br{10, 10, 74, 74};
    ControlRef bevel = NewDialogControl(d.w, &br, 32, PStr(""), 0, 0, 0);
    ControlRef text = NewDialogControl(d.w, &br, 288, PStr("t"), 0, 0, 0);
    EXPECT_EQ(SetBevelButtonPictID(bevel, 300), noErr);
    EXPECT_TRUE(NQP_ControlHasPicture(PlatformControl(bevel)));
    // The error codes are distinct: -30583 for a control that cannot show a picture, -30580 for no
    // control at all.
    EXPECT_EQ(SetBevelButtonPictID(text, 300), -30583);
    EXPECT_EQ(SetBevelButtonPictID(nullptr, 300), -30580);
}

// ---- the styled-text editor ------------------------------------------------------------

void CommandKey(char letter)
{
    Key(letter, kNQPCmdKey);
}

std::string ClipboardText()
{
    // Qt can return null here when the clipboard has nothing to offer, which then reads as empty
    // text.
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    return data ? data->text().toStdString() : std::string();
}

std::string ClipboardHTML()
{
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    // HTML is returned only if it was put there as such, so plain text alone gives an empty string
    // and a failed search.
    return data && data->hasHtml() ? data->html().toStdString() : std::string();
}

TEST_F(DialogTest, InfoTextEndsOnEnterWithTheStyledTextOnTheClipboard)
{
    // Text left by an earlier test could otherwise satisfy the checks below.
    QGuiApplication::clipboard()->clear();
    // The editor opens with its insertion point before the given text, so this typing lands in
    // front of "hollow".
    Type("Tarn ");
    // The style applies to the selection, so everything is selected before bold is switched on.
    CommandKey('a');
    CommandKey('b');
    Call([](NQPWindow* w) {
        NQPControl* edit = NQP_IndexedSubControl(NQP_RootControl(w), 1);
        // Weight 700 is bold in the HTML. The check runs while the editor is open, and the one on
        // the clipboard shows that the style is carried over.
        EXPECT_NE(NQP_RichTextHTML(edit).find("font-weight:700"), std::string::npos);
    });
    Key(3);
    const Rect r{40, 40, 200, 400};
    EditInfoText(&r, PStr("hollow"));
    EXPECT_EQ(Last().name, "Info Text");
    EXPECT_EQ(Last().width, 360);
    EXPECT_EQ(ClipboardText(), "Tarn hollow");
    EXPECT_NE(ClipboardHTML().find("font-weight:700"), std::string::npos);
}

TEST_F(DialogTest, InfoTextAsksForFontAndSizeAndPicksColours)
{
    // Font: the question's answer names the family; size: a number; colour: a cell.
    CommandKey('a');
    // Each command opens its own question, so the queued answers must follow in the same order as
    // the commands.
    CommandKey('f');
    SetText(FourCC("inpu"), "Courier");
    Press(FourCC("ok  "));
    CommandKey('t');
    SetText(FourCC("inpu"), "30");
    Press(FourCC("ok  "));
    CommandKey('k');
    Call([](NQPWindow* w) { Click(w, CellCentre(35)); }); // pure red in the standard table
    Key(3);
    const Rect r{40, 40, 200, 400};
    EditInfoText(&r, PStr("Keep"));
    const auto& records = NQP_ResponderRecords();
    // Record 0 belongs to the editor, which opens first; the font question, the size question and
    // the picker follow as 1, 2 and 3. The assertion guards the indexing below.
    ASSERT_GE(records.size(), 4u);
    EXPECT_EQ(records[1].name, "Input");
    ASSERT_FALSE(records[1].texts.empty());
    EXPECT_EQ(records[1].texts[0], "Set text font to:");
    EXPECT_EQ(records[1].width, 300 + 256);
    EXPECT_EQ(records[2].texts[0], "Set font size to:");
    EXPECT_EQ(records[3].name, "Color Picker");
    const std::string html = ClipboardHTML();
    EXPECT_NE(html.find("Courier"), std::string::npos);
    EXPECT_NE(html.find("30px"), std::string::npos);
    EXPECT_NE(html.find("#ff0000"), std::string::npos);
    EXPECT_EQ(ClipboardText(), "Keep");
}

TEST_F(DialogTest, InfoTextGradientColoursEachCharacterBetweenTwoPicks)
{
    CommandKey('a');
    CommandKey('g');
    // The order of the picks sets the direction: the first colours the start of the text and the
    // second the end.
    Call([](NQPWindow* w) { Click(w, CellCentre(35)); });
    Call([](NQPWindow* w) { Click(w, CellCentre(255)); }); // black
    Key(3);
    const Rect r{40, 40, 200, 400};
    EditInfoText(&r, PStr("abc"));
    const std::string html = ClipboardHTML();
    EXPECT_NE(html.find("#ff0000"), std::string::npos); // the first character
    // With three characters the middle one is half of each end. Half of red's 255 is 127.5, which
    // shows up as 128, or 80 in hexadecimal.
    EXPECT_NE(html.find("#800000"), std::string::npos); // halfway
    EXPECT_NE(html.find("#000000"), std::string::npos); // the last
}

} // namespace
