// Every kind of alert and standard dialog, with long names and long details:
// each text is drawn whole in the shown window (measured with the font of its
// widget against the widget's frame and the window), the window grows to its
// texts and stays within the screen.
#include "DialogTestEnv.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFontMetrics>

#include "NQ_Engine.h"
#include "NQ_Windows.h"
#include "NQP_Testing.h"
#include "NQP_Window.h"

#include <functional>

namespace {

std::string Repeat(const std::string& s, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

const std::string kLongSet = "Garden Bricks of the Northern W"; // 31 characters, as long as a name goes
const std::string kLongLevel = "WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW";

struct FitCase
{
    const char* what;
    std::function<void()> raise;
    std::string says;        // a text of the dialog, whole
    bool grows;              // larger than the dialog's first size
    bool wordBroken = false; // a word wider than the screen, broken where the window ends
};

std::vector<FitCase> Cases()
{
    const std::string unusable =
        "The piece set \"" + kLongSet + "\" cannot be used in the level \"" + kLongLevel + ".\"";
    const std::string cutShort =
        "Its file is cut short: it ends before its last value, as a copy that stopped half-way does.";
    std::string names;
    for (const char* n : {"Tower \xe5\xa1\x94 of the Long Northern Winter.plist",
                          "\xd0\x92\xd0\xbe\xd1\x80WithAVeryLongUnbrokenNameThatRunsOnAndOnAndOn.plist",
                          "\xc5\xbburaw Gardens Beyond the Eastern Gate.plist", "Bad \\xFF\\xFE.plist",
                          "Snow \xe2\x98\x83 and More Snow in the High Passes.plist"})
        names += std::string(names.empty() ? "\"" : ", \"") + n + "\"";
    names += " and 3 more. Rename them to list them.";
    const std::string words = Repeat("a long detail that wraps ", 10); // within a Str255
    const std::string fewer = Repeat("a long detail that wraps ", 7);  // room for a prefix too
    return {
        {"short alert", [] { AlertDialog("Saved.", "", "OK"); }, "Saved.", false},
        {"unusable set", [=] { AlertDialogUTF8(unusable, cutShort, "OK"); }, cutShort, true},
        {"unlisted names",
         [=] {
             AlertDialogUTF8(
                 "Some files are not listed: their names hold characters that the game's files cannot store.",
                 names, "OK");
         },
         names, true},
        {"Str255 message and detail", [=] { AlertDialog(words.c_str(), words.c_str(), "OK"); }, words, true},
        {"one word wider than the screen", [] { AlertDialog(Repeat("W", 250).c_str(), "", "OK"); },
         Repeat("W", 250), true, true},
        {"a detail taller than the screen",
         [] { AlertDialogUTF8("Many lines.", Repeat("line\n", 400), "OK"); }, Repeat("line\n", 400), true},
        {"error", [=] { ErrorDialog(fewer.c_str(), words.c_str(), 0, 0); }, "Error:  " + fewer, true},
        {"confirm",
         [=] {
             ParamText_(PStr(kLongSet.c_str()), PStr(kLongLevel.c_str()), nullptr, nullptr);
             ConfirmDialog(("Remove \"^0\" from \"^1\"? " + Repeat("a long question ", 9)).c_str(), 0);
         },
         "Remove \"" + kLongSet + "\" from \"" + kLongLevel + "\"? " + Repeat("a long question ", 9), true},
        {"input",
         [=] {
             Str255 text = {1, 'x'};
             InputDialog(PStr(words.c_str()), text);
         },
         words, true},
        {"buttons with long titles",
         [] {
             dlogPARAMS.SetOKString("Open Anyway");
             CopyCString("Leave It Closed", dlogPARAMS.cancelTitle);
             ConfirmDialog("The levels file is open in another editor.", 0);
         },
         "The levels file is open in another editor.", false},
        {"a Don't button",
         [] {
             ConfirmDontDialog(PStr("Save the changes to the level?"), PStr("Save Everything Now"), 2, 1, 1);
         },
         "Save the changes to the level?", false},
        {"a third button",
         [] { ConfirmDialog3(PStr("Revert the level?"), PStr("Revert to the Saved File")); },
         "Revert the level?", false},
    };
}

class AlertFit : public DialogTest
{
};

// The shown buttons of the window that overlap another, by title: a button
// grown to its title pushes its neighbours along the row.
std::string OverlappingButtons(NQPWindow* w)
{
    std::vector<QAbstractButton*> buttons;
    for (QAbstractButton* b : NQP_WindowContentWidget(w)->findChildren<QAbstractButton*>())
        if (b->isVisible() && !b->text().isEmpty()) buttons.push_back(b);
    std::string overlapping;
    QWidget* content = NQP_WindowContentWidget(w);
    for (size_t i = 0; i < buttons.size(); ++i)
        for (size_t j = i + 1; j < buttons.size(); ++j) {
            const QRect a(buttons[i]->mapTo(content, QPoint(0, 0)), buttons[i]->size());
            const QRect b(buttons[j]->mapTo(content, QPoint(0, 0)), buttons[j]->size());
            if (a.intersects(b))
                overlapping += "\"" + buttons[i]->text().toStdString() + "\" over \"" +
                               buttons[j]->text().toStdString() + "\" ";
        }
    return overlapping;
}

TEST_F(AlertFit, EveryTextIsDrawnWholeInAWindowOnTheScreen)
{
    const NQPRect screen = NQP_MainDevice()->bounds;
    for (const FitCase& c : Cases()) {
        NQP_ResponderClear();
        Call([](NQPWindow* w) {
            // Measured again here, on the window as it is shown.
            EXPECT_TRUE(NQP_TestTextsNotShownWhole(w).empty());
            EXPECT_TRUE(NQP_TestButtonsNotShownWhole(w).empty());
            EXPECT_EQ(OverlappingButtons(w), "");
            const NQPRect b = NQP_GetWindowContentBounds(w);
            const NQPRect s = NQP_MainDevice()->bounds;
            EXPECT_GE(b.left, s.left);
            EXPECT_GE(b.top, s.top);
            EXPECT_LE(b.right, s.right);
            EXPECT_LE(b.bottom, s.bottom);
        });
        Return();
        c.raise();
        const auto& records = NQP_ResponderRecords();
        ASSERT_EQ(records.size(), 1u) << c.what;
        const NQPDialogRecord& r = records[0];
        EXPECT_TRUE(r.clipped.empty()) << c.what << ": " << (r.clipped.empty() ? "" : r.clipped[0]);
        EXPECT_TRUE(r.clippedButtons.empty())
            << c.what << ": button \"" << (r.clippedButtons.empty() ? "" : r.clippedButtons[0])
            << "\" cut off";
        EXPECT_EQ(!r.broken.empty(), c.wordBroken) << c.what;
        bool found = false;
        for (const std::string& t : r.texts)
            found = found || t == c.says;
        EXPECT_TRUE(found) << c.what;
        EXPECT_LE(r.width, screen.right - screen.left) << c.what;
        EXPECT_LE(r.height, screen.bottom - screen.top) << c.what;
        if (!c.grows && c.what == std::string("short alert")) {
            EXPECT_EQ(r.width, 360) << c.what;
            EXPECT_EQ(r.height, 120) << c.what;
        }
    }
}

// On a wide screen a word that needs more than a narrow window gives it
// stays whole on one line: the window grows to it, as far as the screen allows.
TEST_F(AlertFit, AWordWiderThanANarrowWindowIsShownWholeOnAWideScreen)
{
    struct WideScreen
    {
        NQPRect saved = NQP_MainDevice()->bounds;
        WideScreen()
        {
            NQP_MainDevice()->bounds = NQPRect{0, 0, 1080, 1920};
            NQP_TestSetScreenArea(0, 0, 1920, 1080);
        }
        ~WideScreen()
        {
            NQP_TestSetScreenArea(0, 0, 0, 0);
            NQP_MainDevice()->bounds = saved;
        }
    } wide;
    // A file name with no place to break, between 480 px and the screen's width.
    std::string word = "TNH_Custom_Levels";
    while (QFontMetrics(QApplication::font()).horizontalAdvance(QString::fromStdString(word)) < 700)
        word += "_Northern_Winter";
    for (const std::string& message : {word, "The file " + word + " cannot be read."}) {
        NQP_ResponderClear();
        Return();
        AlertDialogUTF8(message, "", "OK");
        const auto& records = NQP_ResponderRecords();
        ASSERT_EQ(records.size(), 1u);
        const NQPDialogRecord& r = records[0];
        EXPECT_TRUE(r.clipped.empty()) << message;
        EXPECT_TRUE(r.broken.empty()) << "the word is broken in: " << (r.broken.empty() ? "" : r.broken[0]);
        EXPECT_GT(r.width, 700);
        EXPECT_LE(r.width, 1920);
    }
}

// An alert is titled by the command that led to it; with none, by its
// message's first sentence when that is short, else by its kind.
// A title never stops in the middle of a phrase, a name or a path (the
// window list and the task bar show it).
class AlertTitles : public DialogTest
{
  protected:
    void TearDown() override
    {
        NQP_SetCommandTitle("");
        DialogTest::TearDown();
    }
};

TEST_F(AlertTitles, AnAlertIsTitledByItsCommandElseByAWholeShortSentence)
{
    const std::string path = "/home/someone/.local/share/Tarn Level Editor/Support";
    struct Case
    {
        const char* what;
        const char* command; // "": none
        std::function<void()> raise;
        std::string title;
    } cases[] = {
        {"a command's question", "Delete Level",
         [] { ConfirmDialog("Are you sure you want to delete the level \"Garden Path?\"", 0); },
         "Delete Level"},
        {"a command's alert", "Support Files",
         [path] {
             AlertDialogUTF8("The folder \"" + path + "\" cannot be shown.", "Nothing opens it.", "OK");
         },
         "Support Files"},
        {"a command's save question", "Close",
         [] {
             ConfirmDontDialog(PStr("Save changes to level \"Garden Path\" in file \"Sample Adventure?\""),
                               PStr("Save"), 1, 1, 1);
         },
         "Close"},
        {"a short alert", "",
         [] { AlertDialog("The level \"Cut Pieces\" is damaged.", "Its file ends.", "OK"); },
         "The level \"Cut Pieces\" is damaged"},
        {"an error", "", [] { ErrorDialog("The level cannot be read.", "", 0, 0); },
         "Error:  The level cannot be read"},
        {"a question ending in its quotation", "",
         [] { ConfirmDialog("Remove the level \"Cut Pieces?\"", 0); }, "Remove the level \"Cut Pieces\""},
        {"a name with a dot", "",
         [] { AlertDialog("The file L01.plist is damaged. It ends early.", "", "OK"); },
         "The file L01.plist is damaged"},
        {"three buttons", "", [] { ConfirmDialog3(PStr("Revert to the saved level?"), PStr("Revert")); },
         "Revert to the saved level"},
        {"a long question", "",
         [] {
             ConfirmDontDialog(PStr("Save changes to level \"Garden Path\" in file \"Sample Adventure?\""),
                               PStr("Save"), 1, 1, 1);
         },
         "Question"},
        {"a long first sentence", "",
         [] {
             AlertDialog(
                 "Building custom stairs requires a selection in your piece set equal to 8 x 3 pieces.", "",
                 "OK");
         },
         "Alert"},
        {"a path", "",
         [path] {
             AlertDialogUTF8("The folder \"" + path + "\" cannot be shown: it is not there.", "", "OK");
         },
         "Alert"},
    };
    for (const Case& c : cases) {
        NQP_ResponderClear();
        NQP_SetCommandTitle(c.command);
        Return();
        c.raise();
        NQP_SetCommandTitle("");
        ASSERT_EQ(NQP_ResponderRecords().size(), 1u) << c.what;
        EXPECT_EQ(NQP_ResponderRecords()[0].title, c.title) << c.what;
        EXPECT_EQ(NQP_ResponderRecords()[0].cutTitle, "") << c.what;
    }
}

// The responder sees a title cut short: a quotation left open, or a title
// taken from the message that stops before its first sentence does.
TEST_F(AlertTitles, ATitleCutShortIsSeen)
{
    Call([](NQPWindow* w) {
        const struct
        {
            const char* title;
            bool cut;
        } cases[] = {
            {"The level \"Cut Pieces\" is damaged", false},
            {"The level \"Cut Pieces\" is", true},
            {"The level \"Cut Pie", true},
            {"The level", true},
            {"The folder \"/home/someone/.local/sh", true},
        };
        ASSERT_EQ(NQP_WindowTitle(w), cases[0].title) << "titled by its first sentence";
        for (const auto& c : cases) {
            NQP_SetWindowTitle(w, c.title);
            EXPECT_EQ(NQP_TestTitleCutShort(w).empty(), !c.cut) << c.title;
        }
        NQP_SetWindowTitle(w, cases[0].title);
    });
    Return();
    AlertDialog("The level \"Cut Pieces\" is damaged. Its file ends early.", "", "OK");
    EXPECT_EQ(NQP_ResponderPending(), 0);
}

// The seam sees a text cut off: a static text made too small for its words.
TEST_F(AlertFit, ATextCutOffIsSeen)
{
    Call([](NQPWindow* w) {
        NQPControl* c = NQP_NewControl(w, nullptr, kNQPStaticText, NQPRect{10, 10, 26, 60}, "", 0, 0, 0);
        NQP_SetControlText(c, "A text far too long for a frame fifty pixels wide.");
        EXPECT_EQ(NQP_TestTextsNotShownWhole(w),
                  std::vector<std::string>{"A text far too long for a frame fifty pixels wide."});
        NQP_DisposeControl(c);
    });
    Return();
    AlertDialog("Short.", "", "OK");
}

} // namespace
