// Where the dialogs open on a 1280 x 800 screen: each one the designer can
// open through the menus or a click, looked at while it is up. It lies wholly
// on the screen, title bar included, centred on the level window in front or,
// with none, on the screen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "MenuTable.h"
#include "Menus.h"
#include "NQP_Menus.h"
#include "NQP_Testing.h"
#include "ResponderActions.h"
#include "editor/LevelWindowKit.h"
#include "MenuIDs.h"

namespace {
using namespace editortest;

const QRect kScreen(0, 0, 1280, 800);

// What the dialog's frame was while it was up, and what it should be centred on.
struct Look
{
    bool seen = false;
    std::string title;
    QRect frame, inner, onto;
};
Look look;

void LookAtDialog(NQPWindow* dialog)
{
    QWidget* frame = NQP_WindowFrameWidget(dialog);
    look.seen = true;
    look.title = frame->windowTitle().toStdString();
    look.frame = frame->frameGeometry();
    look.inner = frame->geometry();
    look.onto = levelEDIT ? NQP_WindowFrameWidget(PlatformWindow(levelEDIT->window))->geometry() : kScreen;
}

// A menu choice as a click in the bar makes it, run by the passes that follow.
void Choose(SInt16 menu, SInt16 item)
{
    NQP_ChooseMenuItem(menu, item);
    for (int i = 0; i < 20 && NQP_ResponderPending() > 0; ++i)
        Passes(1);
}

class DialogPlaces : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        NQP_ResponderClear();
        NQP_TestSetApplicationActive(true);
        NQP_TestSetScreenArea(kScreen.x(), kScreen.y(), kScreen.width(), kScreen.height());
        saved = ReadFile(LevelPath("Garden Path"));
    }
    void TearDown() override
    {
        CloseAllLevelWindows();
        WriteFile(LevelPath("Garden Path"), saved);
        NQP_TestSetScreenArea(0, 0, 0, 0);
        // The protected file's prompt closed the sample file: it is opened again.
        if (levelsFILE.find(kSampleLevelsFile) == std::string::npos)
            LevelWindowEnvironment::OpenSampleLevelsFile();
    }
    std::string saved;
};

// Who places a dialog: the platform centres it on the level window in front
// (on the screen without one); the engine puts its own dialogs centred across
// the level window and raised a third.
enum Placer { kCentred, kEngine };

// The dialog's frame lies wholly on the screen, its title bar too. A centred
// one stands where centring puts it, moved only as far as the screen's edges
// make it; one the engine placed is centred across.
::testing::AssertionResult PlacedWell(const char* what, Placer placer)
{
    if (!look.seen) return ::testing::AssertionFailure() << what << ": no dialog was seen";
    const QRect &f = look.frame, &in = look.inner;
    const std::string shown = std::string(what) + " (\"" + look.title + "\" at " + std::to_string(f.x()) +
                              ", " + std::to_string(f.y()) + ", " + std::to_string(f.width()) + " x " +
                              std::to_string(f.height()) + ")";
    if (!kScreen.contains(f))
        return ::testing::AssertionFailure() << shown << " leaves the 1280 x 800 screen";
    const QPoint centred = look.onto.center() - QPoint(in.width() / 2, in.height() / 2);
    const int wantX = std::clamp(centred.x(), kScreen.left() + in.left() - f.left(),
                                 kScreen.right() - f.right() + in.left());
    const int wantY =
        std::clamp(centred.y(), kScreen.top() + in.top() - f.top(), kScreen.bottom() - f.bottom() + in.top());
    const int offX = in.left() - wantX, offY = in.top() - wantY;
    if (std::abs(offX) > 1 || (placer == kCentred && std::abs(offY) > 1))
        return ::testing::AssertionFailure() << shown << " is " << offX << ", " << offY
                                             << " off where centring on what it opens on puts it";
    return ::testing::AssertionSuccess();
}

} // namespace

TEST_F(DialogPlaces, EveryDialogOpensCentredOnTheLevelWindowOrTheScreenAndOnIt)
{
    const NQPResponse look = act::Call(LookAtDialog);
    const NQPResponse cancel = act::Press(FourCC("not!")), ok = act::Press(FourCC("ok  "));
    struct Case
    {
        const char* what;
        bool levelOpen;
        Placer placer;
        void (*open)();
        std::vector<NQPResponse> answers;
    } cases[] = {
        {"New Level", true, kCentred, [] { Choose(kLevelMenuID, 1); }, {look, cancel}},
        {"Rename Level", true, kCentred, [] { Choose(kLevelMenuID, 2); }, {look, cancel}},
        {"Resize Level", true, kCentred, [] { Choose(kLevelMenuID, 3); }, {look, cancel}},
        {"the alert of Delete Level", true, kCentred, [] { Choose(kLevelMenuID, 4); }, {look, cancel}},
        {"Jump To", true, kEngine, [] { Choose(kViewMenuID, 4); }, {look, cancel}},
        {"File Options", true, kEngine, [] { Choose(kFileMenuID, 8); }, {look, cancel}},
        {"the alert of File > Password with a level open",
         true,
         kCentred,
         [] { Choose(kFileMenuID, 10); },
         {look, ok}},
        {"Configure Exits", true, kEngine, [] { Choose(kLevelToolsMenuID, 8); }, {look, cancel}},
        {"the sky-map editor", true, kCentred, [] { Choose(kSkyMapMenuID, 1); }, {look, cancel}},
        {"the sky-map chooser", true, kCentred, [] { Choose(kSkyMapMenuID, 2); }, {look, cancel}},
        {"the piece-set chooser", true, kCentred, [] { Choose(kPsetsMenuID, 4); }, {look, cancel}},
        {"the levels-file chooser", true, kCentred, [] { Choose(kLevelFilesMenuID, 2); }, {look, cancel}},
        {"the Timing parameters", true, kEngine, [] { CommandClickPiece(3); }, {look, cancel}},
        {"the Note parameters", true, kEngine, [] { CommandClickPiece(8); }, {look, cancel}},
        {"the Generator parameters", true, kEngine, [] { CommandClickPiece(257); }, {look, cancel}},
        {"the Multi-Generator parameters", true, kEngine, [] { CommandClickPiece(265); }, {look, cancel}},
        {"the Generator Global Option parameters",
         true,
         kEngine,
         [] { CommandClickPiece(779); },
         {look, cancel}},
        {"the Option parameters", true, kEngine, [] { CommandClickPiece(275); }, {look, cancel}},
        {"the Timing 2 parameters", true, kEngine, [] { CommandClickPiece(1299); }, {look, cancel}},
        {"the Timing 3 parameters", true, kEngine, [] { CommandClickPiece(1280); }, {look, cancel}},
        {"the Timing 3 Option parameters", true, kEngine, [] { CommandClickPiece(2829); }, {look, cancel}},
        {"the Basic Option parameters", true, kEngine, [] { CommandClickPiece(1038); }, {look, cancel}},
        {"the Basic Option 2 parameters", true, kEngine, [] { CommandClickPiece(1032); }, {look, cancel}},
        {"the Platform parameters", true, kEngine, [] { CommandClickPiece(2560); }, {look, cancel}},
        {"the Lasers parameters", true, kEngine, [] { CommandClickPiece(3593); }, {look, cancel}},
        {"the Exits parameters", true, kEngine, [] { CommandClickPiece(1795); }, {look, cancel}},
        {"the alert of a piece without parameters", true, kEngine, [] { CommandClickPiece(9); }, {look, ok}},
        {"File Options with no level window",
         false,
         kCentred,
         [] { Choose(kFileMenuID, 8); },
         {look, cancel}},
        {"File > Password", false, kCentred, [] { Choose(kFileMenuID, 10); }, {look, cancel}},
        {"the password prompt of a protected levels file",
         false,
         kCentred,
         [] { Choose(kLevelFilesMenuID, MenuItemReading(kLevelFilesMenuID, "Locked Keep")); },
         {look, cancel}},
    };
    for (const Case& c : cases) {
        if (c.levelOpen && !levelEDIT) {
            ASSERT_NE(OpenLevelWindow("Garden Path"), nullptr);
        }
        if (!c.levelOpen) CloseAllLevelWindows();
        Passes(2);
        ::look = Look{};
        NQP_ResponderClear();
        for (const NQPResponse& a : c.answers)
            NQP_ResponderQueue(a);
        c.open();
        EXPECT_EQ(NQP_ResponderPending(), 0) << c.what << ": the answers were not all taken";
        NQP_ResponderClear();
        EXPECT_TRUE(PlacedWell(c.what, c.placer));
    }
}

// Every control of the dialogs the menus and the parameter tool open has a
// name a screen reader says (the arrows of Jump To, the fields, the Exits
// triangle, the arrows of Configure Piece Sets), and every button its title whole.
TEST_F(DialogPlaces, EveryControlHasANameAndEveryButtonItsTitleWhole)
{
    const NQPResponse cancel = act::Press(FourCC("not!"));
    struct Case
    {
        const char* what;
        void (*open)();
    } cases[] = {
        {"Jump To", [] { Choose(kViewMenuID, 4); }},
        {"New Level", [] { Choose(kLevelMenuID, 1); }},
        {"Resize Level", [] { Choose(kLevelMenuID, 3); }},
        {"File Options", [] { Choose(kFileMenuID, 8); }},
        {"Configure Exits", [] { Choose(kLevelToolsMenuID, 8); }},
        {"Configure Piece Sets", [] { Choose(kPsetsMenuID, 9); }},
        {"the sky-map editor", [] { Choose(kSkyMapMenuID, 1); }},
        {"the Generator parameters", [] { CommandClickPiece(257); }},
        {"the Exits parameters", [] { CommandClickPiece(1795); }},
    };
    for (const Case& c : cases) {
        if (!levelEDIT) {
            ASSERT_NE(OpenLevelWindow("Garden Path"), nullptr);
        }
        Passes(2);
        NQP_ResponderClear();
        NQP_ResponderQueue(cancel);
        c.open();
        EXPECT_EQ(NQP_ResponderPending(), 0) << c.what;
        EXPECT_FALSE(NQP_ResponderRecords().empty()) << c.what;
        for (const NQPDialogRecord& r : NQP_ResponderRecords()) {
            EXPECT_TRUE(r.unnamed.empty()) << c.what << " (" << r.name << "): " << r.unnamed.size()
                                           << " controls without a name, the first " << r.unnamed[0];
            EXPECT_TRUE(r.clippedButtons.empty()) << c.what << ": " << r.clippedButtons[0];
        }
        NQP_ResponderClear();
    }
}

// The alerts the menus lead to are titled by the command chosen, which is
// what the window list and the task bar show; none stops mid-phrase.
TEST_F(DialogPlaces, EveryAlertIsTitledByTheCommandThatLedToIt)
{
    const NQPResponse cancel = act::Press(FourCC("not!"));
    struct Case
    {
        MenuCommand command;
        const char* title;
    } cases[] = {
        {MenuCommand::kClose, "Close"},
        {MenuCommand::kRevert, "Revert"},
        {MenuCommand::kDeleteLevel, "Delete Level"},
        {MenuCommand::kClearLayer, "Clear Layer"},
    };
    for (const Case& c : cases) {
        if (!levelEDIT) {
            ASSERT_NE(OpenLevelWindow("Garden Path"), nullptr);
        }
        levelEDIT->LevelChanged(); // so that Close and Revert ask
        Passes(2);
        NQP_ResponderClear();
        NQP_ResponderQueue(cancel);
        Choose(MenuOf(c.command), ItemOf(c.command));
        EXPECT_EQ(NQP_ResponderPending(), 0) << c.title;
        ASSERT_EQ(NQP_ResponderRecords().size(), 1u) << c.title;
        const NQPDialogRecord& r = NQP_ResponderRecords()[0];
        EXPECT_EQ(r.title, c.title) << r.texts.at(0);
        EXPECT_EQ(r.cutTitle, "") << c.title;
        NQP_ResponderClear();
    }
    levelEDIT->changed = 0;
}
