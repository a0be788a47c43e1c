// The exits dialog: a sheet on the level window linking the sixteen exits.
#include <QColor>
#include <QPalette>
#include <QWidget>

#include "NQP_Alert.h"
#include "NQP_Testing.h"
#include "ParamsKit.h"

namespace paramstest {
namespace {

std::string Name(const Str31 name)
{
    return Text(name);
}

void SetName(Str31 name, const std::string& text)
{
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
    return NQP_ControlWidget(PlatformControl(ByCommand(w, command)))->palette().color(QPalette::WindowText);
}

class Exits : public ParamCell
{
  protected:
    void SetUp() override
    {
        ParamCell::SetUp();
        if (HasFatalFailure()) return;
        level->sideExit.ManualInit(8);
        level->doorExit.ManualInit(8);
        for (UInt32 i = 0; i < 8; ++i) {
            SetName(level->sideExit[i], "    -");
            SetName(level->doorExit[i], "    -");
        }
    }

    bool Run(const std::vector<NQPResponse>& actions)
    {
        Queue(actions);
        const bool ok = SetExitsDialog(level, 0, w);
        EXPECT_EQ(NQP_ResponderPending(), 0);
        return ok;
    }

    std::vector<std::string> AllNames()
    {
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
    for (int i = 0; i < 7; ++i)
        if (GetControlValue(ByCommand(w, radios[i]))) seen.radioOn = seen.radioOn * 10 + i + 1;
    seen.popup = GetControlValue(ByCommand(w, "link"));
    seen.second = NQP_IsControlShown(PlatformControl(ByCommand(w, "txd5")));
    seen.item3 = NQP_ControlItem(PlatformControl(ByCommand(w, "link")), 3);
}

TEST_F(Exits, LinksShowInGreenMissingLevelsInRedAndOKKeepsThem)
{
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
    ASSERT_TRUE(Run({Call(Look), Press(FourCC("rdd1")), PopupCommand(FourCC("link"), 3), kOK}));
    EXPECT_EQ(Name(level->doorExit[0]), seen.item3);
    EXPECT_EQ(Name(level->sideExit[2]), "    -");
    EXPECT_EQ(Name(level->sideExit[0]), "    -") << "\"0\" means no link";
}

TEST_F(Exits, CancelChangesNoName)
{
    SetName(level->sideExit[2], "Garden Shed");
    SetName(level->doorExit[7], "");
    const auto before = AllNames();
    EXPECT_FALSE(
        Run({Press(FourCC("clea")), Press(FourCC("rdd1")), PopupCommand(FourCC("link"), 3), kCancel}));
    EXPECT_EQ(AllNames(), before);
}

TEST_F(Exits, ALevelNameTooLongForAnExitBeepsAndLinksNothing)
{
    const std::string longName(32, 'L');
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
        ASSERT_GT(item, 2);
        NQP_ResponderQueue(PopupCommand(FourCC("link"), item));
        NQP_ResponderQueue(Press(FourCC("ok  ")));
    })}));
    std::remove(LevelPath(longName).c_str());
    EXPECT_EQ(NQP_BeepCount(), beeps + 1);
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
    for (const Case& c : cases) {
        level->sideExit.ManualInit(c.side);
        level->doorExit.ManualInit(c.door);
        for (UInt32 i = 0; i < c.side; ++i)
            SetName(level->sideExit[i], "Garden Shed");
        Run({c.end});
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
    Run({Call(Measure), flip, Call(Measure), flip, flip, flip, Call(Measure), kCancel});
    ASSERT_EQ(shapes.size(), 3u);
    EXPECT_EQ(shapes[0].width, 393);
    EXPECT_EQ(shapes[0].height, 232);
    EXPECT_FALSE(shapes[0].second);
    EXPECT_EQ(shapes[1].height, 354);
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

} // namespace
} // namespace paramstest
