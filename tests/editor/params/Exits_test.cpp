// The exits dialog: a sheet on the level window linking the sixteen exits.
#include <QColor>
#include <QFontMetrics>
#include <QLabel>
#include <QPalette>
#include <QWidget>

#include "NQP_Alert.h"
#include "NQP_Testing.h"
#include "ParamsKit.h"

namespace paramstest {
namespace {

// Runs the exits sheet on scripted answers and checks the names it leaves in the level's two
// arrays, sideExit and doorExit. The Exits fixture fills both with eight unlinked names, and Run
// queues the actions, opens the sheet and returns true for OK, false for Cancel. Functions queued
// through Call read the running sheet into globals such as seen, shapes and layouts, which the
// tests check once it has closed. ExitNames adds a level with a 31-letter name and a wide screen,
// to check that the sheet grows to fit long names.
std::string Name(const Str31 name)
{
    return Text(name);
}

void SetName(Str31 name, const std::string& text)
{
    // A Str31 has room for 31 characters after its length byte; the longest name passed here,
    // `wide`, fills it exactly.
    CopyCString(text.c_str(), name);
}

ControlRef ByCommand(NQPWindow* w, const char* command)
{
    return GetControlByCommand(EngineWindow(w), Sig(command));
}

std::string Shown(NQPWindow* w, const char* command)
{
    Str255 t;
    GetControlText(ByCommand(w, command), t);
    return Text(t);
}

QColor Colour(NQPWindow* w, const char* command)
{
    // A QLabel draws its text in the palette's WindowText colour, so this is the colour a person
    // sees.
    return NQP_ControlWidget(PlatformControl(ByCommand(w, command)))->palette().color(QPalette::WindowText);
}

class Exits : public ParamCell
{
  protected:
    void SetUp() override
    {
        ParamCell::SetUp();
        // An ASSERT that fails in the base SetUp returns only from that function, so the failure
        // has to be asked for here before level is used.
        if (HasFatalFailure()) return;
        level->sideExit.ManualInit(8);
        level->doorExit.ManualInit(8);
        for (UInt32 i = 0; i < 8; ++i) {
            // Four spaces and a dash are the stored form of "no link", which the sheet writes on
            // OK for an exit without one.
            SetName(level->sideExit[i], "    -");
            SetName(level->doorExit[i], "    -");
        }
    }

    bool Run(const std::vector<NQPResponse>& actions)
    {
        Queue(actions);
        // The 0 opens the sheet for editing; ReadOnlyDisablesOK passes 1.
        const bool ok = SetExitsDialog(level, 0, w);
        // Each queued action must have been taken. One left over means the sheet closed early, and
        // it could answer the next dialog instead.
        EXPECT_EQ(NQP_ResponderPending(), 0);
        return ok;
    }

    std::vector<std::string> AllNames()
    {
        // Side exits first, then doors. As the whole lists are compared, a changed array size
        // shows up as well as a changed name.
        std::vector<std::string> out;
        for (UInt32 i = 0; i < level->sideExit.Size(); ++i)
            out.push_back(Name(level->sideExit[i]));
        for (UInt32 i = 0; i < level->doorExit.Size(); ++i)
            out.push_back(Name(level->doorExit[i]));
        return out;
    }
};

const NQPResponse kOK = Press(FourCC("ok  "));
const NQPResponse kCancel = Press(FourCC("not!"));

// Read while the sheet runs.
struct Seen
{
    std::string top, door, shed;
    QColor topColour, doorColour, shedColour;
    // Starting values no passing test expects, so a Look that did not run is noticed.
    int radioOn = 0, popup = -1;
    bool second = true;
    std::string item3;
} seen;

void Look(NQPWindow* w)
{
    seen.top = Shown(w, "txt1");
    seen.topColour = Colour(w, "txt1");
    seen.door = Shown(w, "txd1");
    seen.doorColour = Colour(w, "txd1");
    seen.shed = Shown(w, "txl1");
    seen.shedColour = Colour(w, "txl1");
    seen.radioOn = 0;
    const char* radios[] = {"rdl1", "rdr1", "rdt1", "rdb1", "rdd1", "rdl2", "rdd8"};
    // Writes the positions of the buttons that are on as decimal digits: the third alone gives 3,
    // the first and third together 13. A result of 3 therefore also shows that the other six are
    // off.
    for (int i = 0; i < 7; ++i)
        if (GetControlValue(ByCommand(w, radios[i]))) seen.radioOn = seen.radioOn * 10 + i + 1;
    seen.popup = GetControlValue(ByCommand(w, "link"));
    seen.second = NQP_IsControlShown(PlatformControl(ByCommand(w, "txd5")));
    seen.item3 = NQP_ControlItem(PlatformControl(ByCommand(w, "link")), 3);
}

TEST_F(Exits, LinksShowInGreenMissingLevelsInRedAndOKKeepsThem)
{
    // Side exit 2 is shown by "txt1", side exit 0 by "txl1" and door 0 by "txd1".
    SetName(level->sideExit[2], "Gone Level");
    SetName(level->doorExit[0], "a/b");
    SetName(level->sideExit[0], "Garden Shed");
    ASSERT_TRUE(Run({Call(Look), kOK}));
    EXPECT_EQ(seen.top, "Gone Level");
    EXPECT_EQ(seen.topColour, QColor(255, 0, 0));
    EXPECT_EQ(seen.door, "a/b") << "a name that cannot be a file shows as missing";
    EXPECT_EQ(seen.doorColour, QColor(255, 0, 0));
    EXPECT_EQ(seen.shed, "Garden Shed");
    EXPECT_EQ(seen.shedColour.red(), 0);
    // Only a clear green is asked for, not an exact shade; the red of a missing level is exact.
    EXPECT_GT(seen.shedColour.green(), 100);
    EXPECT_EQ(seen.shedColour.blue(), 0);
    EXPECT_EQ(Name(level->sideExit[2]), "Gone Level");
    EXPECT_EQ(Name(level->doorExit[0]), "a/b");
    EXPECT_EQ(Name(level->sideExit[0]), "Garden Shed");
}

TEST_F(Exits, OpensOnTheFirstTopExitWithTheSecondExitsHidden)
{
    SetName(level->sideExit[2], "Garden Shed");
    ASSERT_FALSE(Run({Call(Look), kCancel}));
    EXPECT_EQ(seen.radioOn, 3) << "only 'rdt1'";
    EXPECT_GE(seen.popup, 3) << "the popup on the slot's level";
    EXPECT_FALSE(seen.second);
}

TEST_F(Exits, NoneTheDeleteKeyAndClearStoreNoLink)
{
    NQPResponse del;
    del.kind = kNQPRespondKey;
    del.key = 8;
    struct Case
    {
        const char* what;
        NQPResponse action;
    } cases[] = {
        {"none", PopupCommand(FourCC("link"), 1)}, {"Delete", del}, {"Clear", Press(FourCC("clea"))}};
    // No radio button is pressed, so each action falls on the slot the sheet opens on, side exit
    // 2. Side exit 1 is there to show that its neighbour is left alone. Clear does not close this
    // sheet, so OK has to follow it.
    for (const Case& c : cases) {
        SetName(level->sideExit[2], "Garden Shed");
        SetName(level->sideExit[1], "Garden Shed");
        ASSERT_TRUE(Run({c.action, kOK})) << c.what;
        EXPECT_EQ(Name(level->sideExit[2]), "    -") << c.what;
        EXPECT_EQ(Name(level->sideExit[1]), "Garden Shed") << c.what;
    }
}

TEST_F(Exits, ARadioButtonChoosesTheSlotThePopupLinks)
{
    SetName(level->sideExit[0], "0");
    // Look comes first to note the text of item 3, which depends on the levels present; after
    // "rdd1" the same item must end up in door 0 and not in side exit 2.
    ASSERT_TRUE(Run({Call(Look), Press(FourCC("rdd1")), PopupCommand(FourCC("link"), 3), kOK}));
    EXPECT_EQ(Name(level->doorExit[0]), seen.item3);
    EXPECT_EQ(Name(level->sideExit[2]), "    -");
    EXPECT_EQ(Name(level->sideExit[0]), "    -") << "\"0\" means no link";
}

TEST_F(Exits, CancelChangesNoName)
{
    SetName(level->sideExit[2], "Garden Shed");
    // OK would turn an empty name into the dash form, so its staying empty shows that Cancel does
    // not tidy names either.
    SetName(level->doorExit[7], "");
    const auto before = AllNames();
    EXPECT_FALSE(
        Run({Press(FourCC("clea")), Press(FourCC("rdd1")), PopupCommand(FourCC("link"), 3), kCancel}));
    EXPECT_EQ(AllNames(), before);
}

// A level whose name is longer than an exit holds, chosen in the pop-up: a
// beep and an alert that says the limit and the file to rename; nothing linked.
TEST_F(Exits, ALevelNameTooLongForAnExitBeepsSaysWhyAndLinksNothing)
{
    const std::string longName(32, 'L');
    // An empty file is enough for the pop-up to list the level.
    WriteFile(LevelPath(longName), "");
    static std::string wanted;
    wanted = longName;
    const int beeps = NQP_BeepCount();
    SetName(level->sideExit[2], "Garden Shed");
    // The item's number depends on the folder's order: found while the sheet runs.
    ASSERT_TRUE(Run({Call([](NQPWindow* w) {
        NQPControl* link = PlatformControl(ByCommand(w, "link"));
        int item = 0;
        for (int i = 1; i <= NQP_CountControlItems(link) && !item; ++i)
            if (NQP_ControlItem(link, i) == wanted) item = i;
        // Item 1 is "none" and 0 means the name was not found; a level's item comes after the
        // second.
        ASSERT_GT(item, 2);
        NQP_ResponderQueue(PopupCommand(FourCC("link"), item));
        // Choosing the long name raises the alert at once, so the first OK answers the alert and
        // the second closes the sheet.
        NQP_ResponderQueue(Press(FourCC("ok  "))); // the alert
        NQP_ResponderQueue(Press(FourCC("ok  ")));
    })}));
    // Removed so that the level does not turn up in the pop-ups of later tests.
    std::remove(LevelPath(longName).c_str());
    EXPECT_EQ(NQP_BeepCount(), beeps + 1);
    EXPECT_EQ(DialogsSaying("The level \"" + longName +
                            "\" cannot be linked: an exit holds a level name of at most 31 characters, and "
                            "this one has 32. Rename its file \"" +
                            longName +
                            ".plist\" in the levels file's folder to 31 characters or fewer, then "
                            "link it again."),
              1);
    EXPECT_EQ(Name(level->sideExit[2]), "Garden Shed");
}

TEST_F(Exits, ShortExitArraysGetEightNames)
{
    struct Case
    {
        UInt32 side, door;
        NQPResponse end;
        UInt32 sideAfter, doorAfter;
    } cases[] = {{0, 0, kCancel, 8, 8}, {3, 0, kOK, 8, 8}, {3, 3, kCancel, 8, 8}, {10, 8, kOK, 10, 8}};
    // Arrays shorter than eight grow to eight even when the sheet is cancelled, and longer ones
    // keep their size: ten side exits stay ten. Names already there are kept. An added name is
    // empty after Cancel and gets the dash form after OK.
    for (const Case& c : cases) {
        level->sideExit.ManualInit(c.side);
        level->doorExit.ManualInit(c.door);
        for (UInt32 i = 0; i < c.side; ++i)
            SetName(level->sideExit[i], "Garden Shed");
        Run({c.end});
        // Stops the test here if the size is wrong, since the lines below index up to element 7.
        ASSERT_EQ(level->sideExit.Size(), c.sideAfter);
        ASSERT_EQ(level->doorExit.Size(), c.doorAfter);
        for (UInt32 i = 0; i < 3 && i < c.side; ++i)
            EXPECT_EQ(Name(level->sideExit[i]), "Garden Shed") << "kept: " << i;
        if (c.side < 8) {
            const std::string empty = c.end.command == FourCC("ok  ") ? "    -" : "";
            EXPECT_EQ(Name(level->sideExit[7]), empty);
        }
    }
}

struct Geometry
{
    int width = 0, height = 0;
    Rect ok{}, cancel{};
    bool second = false;
};
std::vector<Geometry> shapes;

void Measure(NQPWindow* w)
{
    Geometry g;
    const NQPRect r = NQP_GetWindowPortBounds(w);
    g.width = r.right - r.left;
    g.height = r.bottom - r.top;
    g.ok = GetControlBounds(ByCommand(w, "ok  "));
    g.cancel = GetControlBounds(ByCommand(w, "not!"));
    g.second = NQP_IsControlShown(PlatformControl(ByCommand(w, "rdd8")));
    shapes.push_back(g);
}

TEST_F(Exits, TheDisclosureOpensAndClosesTheSecondExits)
{
    shapes.clear();
    const NQPResponse flip = Press(FourCC("xpnd"));
    // One press opens the second exits for the middle measure; three more close, open and close
    // them again, so the last measure also shows that repeated flips leave no drift in the layout.
    Run({Call(Measure), flip, Call(Measure), flip, flip, flip, Call(Measure), kCancel});
    ASSERT_EQ(shapes.size(), 3u);
    EXPECT_EQ(shapes[0].width, 393);
    EXPECT_EQ(shapes[0].height, 232);
    EXPECT_FALSE(shapes[0].second);
    EXPECT_EQ(shapes[1].height, 354);
    // The window grows from 232 to 354, and both buttons move down by the same 122.
    EXPECT_EQ(shapes[1].ok.top, shapes[0].ok.top + 122);
    EXPECT_EQ(shapes[1].cancel.top, shapes[0].cancel.top + 122);
    EXPECT_TRUE(shapes[1].second);
    EXPECT_EQ(shapes[2].width, 393);
    EXPECT_EQ(shapes[2].height, 232);
    EXPECT_EQ(shapes[2].ok.top, shapes[0].ok.top);
    EXPECT_EQ(shapes[2].cancel.top, shapes[0].cancel.top);
    EXPECT_FALSE(shapes[2].second);
    EXPECT_LE(shapes[0].ok.bottom, 232) << "OK inside the closed window";
}

TEST_F(Exits, ReadOnlyDisablesOK)
{
    static bool okActive = true;
    // The press on the disabled OK must do nothing, so that Cancel is what ends the sheet and the
    // result is false.
    Queue({Call([](NQPWindow* w) { okActive = GetControlHilite(ByCommand(w, "ok  ")) == 0; }), kOK, kCancel});
    EXPECT_FALSE(SetExitsDialog(level, 1, w));
    EXPECT_FALSE(okActive);
}

TEST_F(Exits, TheExitMarkersMarkTheLevelChangedOnlyOnOK)
{
    Edit(1795, {kCancel});
    EXPECT_EQ(editor->changed, 0);
    const NQPDialogRecord* rec = LastRecord();
    ASSERT_NE(rec, nullptr);
    EXPECT_TRUE(rec->sheet);
    Edit(2050, {kOK});
    EXPECT_EQ(editor->changed, 1);
}

// What the sheet shows of its names, read while it runs.
struct NameLayout
{
    int width = 0, height = 0;
    std::vector<std::string> cut;      // names whose label does not hold them whole on one line
    std::vector<std::string> tips;     // the labels' tool tips, where they have one
    std::vector<std::string> outside;  // controls not wholly in the window, or over their neighbour
    std::vector<std::string> notWhole; // the platform's own measure of texts not shown whole
};
std::vector<NameLayout> layouts;
// Globals, because LinkThroughPopup runs through Call and receives only the window. Set both
// before the sheet opens.
std::vector<NQPResponse> afterLink;
std::string linkTo;

const char* const kNames[16] = {"txl1", "txr1", "txt1", "txb1", "txd1", "txd2", "txd3", "txd4",
                                "txl2", "txr2", "txt2", "txb2", "txd5", "txd6", "txd7", "txd8"};

void LayNames(NQPWindow* w)
{
    NameLayout l;
    const NQPRect r = NQP_GetWindowPortBounds(w);
    l.width = r.right - r.left;
    l.height = r.bottom - r.top;
    for (const char* command : kNames) {
        auto* label = qobject_cast<QLabel*>(NQP_ControlWidget(PlatformControl(ByCommand(w, command))));
        const QString whole = QString::fromStdString(Shown(w, command));
        const int need = QFontMetrics(label->font()).horizontalAdvance(whole);
        // A name counts as cut if the label's text differs from the control's, as when elided, if
        // it is wider than the label's inner area, or if it may wrap. The list keeps the whole
        // name either way.
        if (label->text() != whole || need > label->contentsRect().width() || label->wordWrap())
            l.cut.push_back(whole.toStdString());
        if (!label->toolTip().isEmpty()) l.tips.push_back(label->toolTip().toStdString());
    }
    // Side names end before the doors begin; every control ends inside the window.
    const char* const pairs[][2] = {{"txl1", "rdd1"}, {"txb2", "rdd8"}, {"link", "clea"}, {"not!", "ok  "}};
    for (const auto& p : pairs)
        if (GetControlBounds(ByCommand(w, p[0])).right > GetControlBounds(ByCommand(w, p[1])).left)
            l.outside.push_back(std::string(p[0]) + " over " + p[1]);
    for (const char* command : {"txd1", "txd8", "clea", "ok  "})
        if (GetControlBounds(ByCommand(w, command)).right > l.width) l.outside.push_back(command);
    l.notWhole = NQP_TestTextsNotShownWhole(w);
    layouts.push_back(l);
}

// Links the chosen slot to `linkTo` through the pop-up, found by its text as
// the sheet runs, then takes the actions of `afterLink`.
void LinkThroughPopup(NQPWindow* w)
{
    NQPControl* link = PlatformControl(ByCommand(w, "link"));
    int item = 0;
    for (int i = 1; i <= NQP_CountControlItems(link) && !item; ++i)
        if (NQP_ControlItem(link, i) == linkTo) item = i;
    ASSERT_GT(item, 2);
    // The tests put the Call last in their own list, so the menu choice and then the actions of
    // afterLink come next.
    NQP_ResponderQueue(PopupCommand(FourCC("link"), item));
    for (const NQPResponse& a : afterLink)
        NQP_ResponderQueue(a);
}

class ExitNames : public Exits
{
  protected:
    // The longest name an exit holds, in a letter that is among the widest in most fonts.
    const std::string wide = std::string(31, 'W');

    void SetUp() override
    {
        Exits::SetUp();
        if (HasFatalFailure()) return;
        WriteFile(LevelPath(wide), "");
        layouts.clear();
        // The device's bounds are shared by the whole process, so they are saved here and put back
        // in TearDown.
        screen = NQP_MainDevice()->bounds;
        // A screen wide enough for two columns of the widest names.
        NQP_MainDevice()->bounds.right = SInt16(screen.left + 1920);
    }
    void TearDown() override
    {
        NQP_MainDevice()->bounds = screen;
        std::remove(LevelPath(wide).c_str());
        Exits::TearDown();
    }
    NQPRect screen{};
};

TEST_F(ExitNames, AThirtyOneLetterNameShowsWholeHoweverItIsLinked)
{
    const NQPResponse flip = Press(FourCC("xpnd"));
    struct Case
    {
        const char* what;
        // 6 and 7 lie among the second exits, which the sheet opens with hidden.
        int side, door; // the exits named `wide` as the sheet opens (-1 none)
        std::vector<NQPResponse> actions;
    } cases[] = {
        {"a side exit", 2, -1, {Call(LayNames), flip, Call(LayNames), kOK}},
        {"a door", -1, 0, {Call(LayNames), kOK}},
        {"both columns, second exits", 6, 7, {flip, Call(LayNames), flip, Call(LayNames), kOK}},
        {"the pop-up", -1, -1, {Press(FourCC("rdd2")), Call(LinkThroughPopup)}},
    };
    for (const Case& c : cases) {
        // The cases share one level, and a long name left by the case before would widen the sheet
        // by itself.
        for (UInt32 i = 0; i < 8; ++i) {
            SetName(level->sideExit[i], "    -");
            SetName(level->doorExit[i], "    -");
        }
        layouts.clear();
        linkTo = wide;
        afterLink = {Call(LayNames), kOK};
        if (c.side >= 0) SetName(level->sideExit[UInt32(c.side)], wide);
        if (c.door >= 0) SetName(level->doorExit[UInt32(c.door)], wide);
        ASSERT_TRUE(Run(c.actions)) << c.what;
        ASSERT_FALSE(layouts.empty()) << c.what;
        for (const NameLayout& l : layouts) {
            EXPECT_GT(l.width, 393) << c.what;
            EXPECT_EQ(l.cut, std::vector<std::string>{}) << c.what;
            EXPECT_EQ(l.tips, std::vector<std::string>{}) << c.what;
            EXPECT_EQ(l.outside, std::vector<std::string>{}) << c.what;
            EXPECT_EQ(l.notWhole, std::vector<std::string>{}) << c.what;
        }
        if (layouts.size() == 2) {
            // The width must not depend on the disclosure: with the long names in the second
            // exits, it stays the same after those are hidden.
            EXPECT_EQ(layouts[0].width, layouts[1].width) << c.what << ": the disclosure";
        }
        if (c.door == 0) {
            EXPECT_EQ(Name(level->doorExit[0]), wide);
        }
        if (c.side < 0 && c.door < 0) {
            // "rdd2" chose the second door, so the pop-up's link belongs in door 1.
            EXPECT_EQ(Name(level->doorExit[1]), wide) << c.what;
        }
    }
}

TEST_F(ExitNames, ShortNamesAndAClearedLongOneKeepTheNibsSize)
{
    SetName(level->sideExit[0], "Garden Shed");
    SetName(level->doorExit[3], "Garden Shed");
    SetName(level->sideExit[2], wide);
    // Clear acts on side exit 2, the slot the sheet opens on and the only one with a long name, so
    // the width falls back to 393. Opening the second exits then changes the height alone.
    ASSERT_TRUE(Run(
        {Call(LayNames), Press(FourCC("clea")), Call(LayNames), Press(FourCC("xpnd")), Call(LayNames), kOK}));
    ASSERT_EQ(layouts.size(), 3u);
    EXPECT_GT(layouts[0].width, 393);
    EXPECT_EQ(layouts[1].width, 393) << "Clear gives the width back";
    EXPECT_EQ(layouts[1].height, 232);
    EXPECT_EQ(layouts[2].width, 393);
    EXPECT_EQ(layouts[2].height, 354);
    EXPECT_EQ(layouts[2].cut, std::vector<std::string>{});
    EXPECT_EQ(Name(level->sideExit[2]), "    -");
}

TEST_F(ExitNames, OnANarrowScreenTheNamesShowElidedAndSaveWhole)
{
    // Replaces the 1920 set in SetUp; two columns of 31 W's no longer fit, so the sheet widens
    // only as far as the screen allows.
    NQP_MainDevice()->bounds.right = SInt16(NQP_MainDevice()->bounds.left + 700);
    SetName(level->sideExit[2], wide);
    SetName(level->doorExit[0], wide);
    ASSERT_TRUE(Run({Call(LayNames), kOK}));
    ASSERT_EQ(layouts.size(), 1u);
    EXPECT_LE(layouts[0].width, 700);
    EXPECT_GT(layouts[0].width, 393);
    EXPECT_EQ(layouts[0].cut, std::vector<std::string>({wide, wide})) << "elided, on one line";
    // With the labels elided, the tool tips are where the whole names can be read, one for each
    // cut name.
    EXPECT_EQ(layouts[0].tips, std::vector<std::string>({wide, wide}));
    EXPECT_EQ(layouts[0].outside, std::vector<std::string>{});
    EXPECT_EQ(Name(level->sideExit[2]), wide);
    EXPECT_EQ(Name(level->doorExit[0]), wide);
}

} // namespace
} // namespace paramstest
