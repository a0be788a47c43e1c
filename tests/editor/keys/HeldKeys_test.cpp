// An arrow held on the X server's keyboard while the editor runs no pass, as
// when a pass takes long on a busy machine: the server's repeats wait in the
// queue, and each moves the cursor a cell when the passes come.
#include "FieldKit.h"

#include <QKeyEvent>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "LevelKeyboard.h"

namespace editortest {
namespace {

// The presses of a key as the X server delivered them to a window's view:
// the first of a hold and its repeats.
struct KeyPresses : public QObject
{
    QWidget* view = nullptr;
    int key = 0, presses = 0, repeats = 0;
    bool eventFilter(QObject* to, QEvent* ev) override
    {
        if (to == view && ev->type() == QEvent::KeyPress && ev->spontaneous()) {
            const auto* press = static_cast<QKeyEvent*>(ev);
            if (press->key() == key) ++(press->isAutoRepeat() ? repeats : presses);
        }
        return false;
    }
};

class HeldKeys : public Field
{
};

TEST_F(HeldKeys, AHeldArrowMovesTheCursorACellForEachRepeatThoughNoPassRanWhileItWasHeld)
{
    ASSERT_NE(OpenLevel(kField), nullptr);
    ASSERT_TRUE(Key("k", Qt::Key_K));
    ASSERT_TRUE(levelEDIT->keyboardMode) << "K did not put the view in keyboard mode";
    struct Case
    {
        const char* key;
        int qtKey;
        SInt32 dx, dy;
    };
    const Case cases[] = {{"Right", Qt::Key_Right, 1, 0}, {"Down", Qt::Key_Down, 0, 1}};
    KeyPresses watch;
    watch.view = NQP_WindowContentWidget(PlatformWindow(levelEDIT->window));
    qApp->installEventFilter(&watch);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        MoveCursor(*levelEDIT, 2, 2);
        PassesUntilQuiet();
        watch.key = c.qtKey;
        watch.presses = watch.repeats = 0;
        released.clear();
        const std::string down = std::string("xdotool keydown ") + c.key;
        ASSERT_EQ(std::system(down.c_str()), 0) << down;
        // The toolkit takes the server's events; no pass of the editor runs.
        const bool repeated = WaitFor([&] { return watch.repeats >= 12; }, 20);
        // Shift typed after the release tells when every event of the hold
        // has come: the release alone does not, as under load the toolkit
        // takes some repeats' releases for real ones.
        const std::string up = std::string("xdotool keyup ") + c.key + " key Shift_L";
        ASSERT_EQ(std::system(up.c_str()), 0) << up;
        ASSERT_TRUE(repeated) << "the X server sent " << watch.repeats << " repeats in 20 s";
        ASSERT_TRUE(WaitFor(
            [&] { return std::find(released.begin(), released.end(), Qt::Key_Shift) != released.end(); }, 20))
            << "the release of " << c.key << " and Shift typed after it never reached the program";
        ASSERT_GE(watch.presses, 1);
        // Each press moves a cell, the hold's first and every repeat.
        const SInt32 moved = watch.presses + watch.repeats;
        PassesUntilQuiet();
        // The cursor stops at the field's last column and row.
        EXPECT_EQ(levelEDIT->cursorColumn, std::min(2 + c.dx * moved, 69)) << moved << " presses and repeats";
        EXPECT_EQ(levelEDIT->cursorRow, std::min(2 + c.dy * moved, 49)) << moved << " presses and repeats";
    }
    qApp->removeEventFilter(&watch);
}

} // namespace
} // namespace editortest
