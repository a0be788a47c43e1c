// The world's own keys typed by key symbol through the X server on the
// layouts designers pick: + and - zoom and W shows the whole world wherever
// the layout puts those signs and that letter (German "+" has a key of its
// own, French "-" stands on 6 and W where US has Z), and on a layout without
// Latin letters the keys at the US places do. N asks for a side the same way.
// Ctrl+Shift+W brings a shown world forward with the keyboard, and hides it
// only where it holds the keyboard.
#include <QAccessible>
#include <QWidget>

#include "KeysKit.h"
#include "NQP_Accessible.h"
#include "WorldWindow.h"

using namespace editortest;

namespace {

NQPWindow* WorldOnScreen()
{
    for (NQPWindow* w = NQP_FrontWindow(); w; w = NQP_NextWindow(w))
        if (IsWorldWindow(EngineWindow(w)) && NQP_IsWindowVisible(w)) return w;
    return nullptr;
}

// How wide the world draws Garden Path, in pixels: its scale.
int GardenPathWidth(NQPWindow* world)
{
    for (const NQPAccessiblePart& p : NQP_AccessibleParts(world))
        if (p.name.rfind("Garden Path,", 0) == 0) return p.bounds.right - p.bounds.left;
    return -1;
}

std::string Description(NQPWindow* world)
{
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(NQP_WindowContentWidget(world));
    return face ? face->text(QAccessible::Description).toStdString() : std::string();
}

} // namespace

TEST_F(Keys, TheWorldsZoomKeysAndWAreFoundWhereTheLayoutPutsThem)
{
    NQPWindow* level = OpenLevel();
    ASSERT_NE(level, nullptr);
    ASSERT_EQ(Type("ctrl+shift+w", Qt::Key_W), "");
    PassesUntilQuiet();
    NQPWindow* world = WorldOnScreen();
    ASSERT_NE(world, nullptr) << "Ctrl+Shift+W showed no world";
    WaitUntilMapped(world);
    ASSERT_TRUE(HoldsKeyboard(world)) << "the world does not hold the keyboard as it shows";
    const int whole = GardenPathWidth(world);
    ASSERT_GT(whole, 0) << "Garden Path is not in the world";

    struct LayoutKeys
    {
        const char* layout;
        const char* in;
        int inKey;
        const char* out;
        int outKey;
        const char* whole;
        int wholeKey;
    };
    const LayoutKeys cases[] = {
        {"us", "equal", Qt::Key_Equal, "minus", Qt::Key_Minus, "w", Qt::Key_W},
        {"us", "KP_Add", Qt::Key_Plus, "KP_Subtract", Qt::Key_Minus, "w", Qt::Key_W},
        {"de", "plus", Qt::Key_Plus, "minus", Qt::Key_Minus, "w", Qt::Key_W},
        {"fr", "equal", Qt::Key_Equal, "minus", Qt::Key_Minus, "w", Qt::Key_W},
        {"ru", "equal", Qt::Key_Equal, "minus", Qt::Key_Minus, "Cyrillic_tse", 0x0426},
    };
    for (const LayoutKeys& k : cases) {
        SCOPED_TRACE(std::string(k.layout) + ": " + k.in + ", " + k.out + ", " + k.whole);
        ASSERT_TRUE(SetLayout(k.layout)) << "setxkbmap " << k.layout;
        // Out from the whole world, back in, and in once more: a level's
        // edges are rounded to pixels at each scale.
        ASSERT_EQ(Type(k.out, k.outKey), "");
        PassesUntilQuiet();
        EXPECT_NEAR(GardenPathWidth(world), whole / 2, 1) << k.out << " did not zoom out";
        ASSERT_EQ(Type(k.in, k.inKey), "");
        PassesUntilQuiet();
        EXPECT_NEAR(GardenPathWidth(world), whole, 1) << k.in << " did not zoom in";
        ASSERT_EQ(Type(k.in, k.inKey), "");
        PassesUntilQuiet();
        EXPECT_NEAR(GardenPathWidth(world), 2 * whole, 1) << k.in << " did not zoom in";
        ASSERT_EQ(Type(k.whole, k.wholeKey), "");
        PassesUntilQuiet();
        EXPECT_EQ(GardenPathWidth(world), whole) << k.whole << " did not show the whole world";
    }

    // N asks for the side of a new level, at N's place on French and
    // Russian keyboards and where Dvorak puts it; Escape makes none.
    const std::pair<const char*, const char*> asks[] = {
        {"fr", "n"}, {"ru", "Cyrillic_te"}, {"us -variant dvorak", "n"}};
    for (const auto& [layout, n] : asks) {
        SCOPED_TRACE(std::string(layout) + ": " + n);
        ASSERT_TRUE(SetLayout(layout)) << "setxkbmap " << layout;
        ASSERT_EQ(Type(n, std::string(n) == "n" ? Qt::Key_N : 0x0422), "");
        PassesUntilQuiet();
        EXPECT_NE(Description(world).find("A new level beside Garden Path: an arrow chooses its side"),
                  std::string::npos)
            << Description(world);
        ASSERT_EQ(Type("Escape", Qt::Key_Escape), "");
        PassesUntilQuiet();
    }
    CloseWorld();
}

// The world shown beside a level's window that has the keyboard back: the
// world's key brings the world forward with the keyboard, and hides it only
// once it holds the keyboard.
TEST_F(Keys, TheWorldsKeyBringsTheWorldForwardWithTheKeyboardAndHidesItOnlyFromThere)
{
    NQPWindow* level = OpenLevel();
    ASSERT_NE(level, nullptr);
    ASSERT_EQ(Type("ctrl+shift+w", Qt::Key_W), "");
    PassesUntilQuiet();
    NQPWindow* world = WorldOnScreen();
    ASSERT_NE(world, nullptr) << "Ctrl+Shift+W showed no world";
    WaitUntilMapped(world);
    ASSERT_TRUE(HoldsKeyboard(world)) << "the world does not hold the keyboard as it shows";
    // Escape gives the keyboard back to the level's window; the world stays shown.
    ASSERT_EQ(Type("Escape", Qt::Key_Escape), "");
    PassesUntilQuiet();
    ASSERT_TRUE(HoldsKeyboard(level)) << "Escape did not give the keyboard back";
    ASSERT_TRUE(WorldShown());
    // The world's key typed in the level's window: the world forward with the keyboard.
    ASSERT_EQ(Type("ctrl+shift+w", Qt::Key_W), "");
    PassesUntilQuiet();
    EXPECT_TRUE(WorldShown()) << "the world's key hid a world that did not hold the keyboard";
    EXPECT_TRUE(HoldsKeyboard(world)) << "the world's key did not give the world the keyboard";
    // Typed in the world that holds it: hidden, the keyboard with the level's window.
    ASSERT_EQ(Type("ctrl+shift+w", Qt::Key_W), "");
    PassesUntilQuiet();
    EXPECT_FALSE(WorldShown()) << "the world's key did not hide the world that held the keyboard";
    EXPECT_TRUE(HoldsKeyboard(level)) << "the keyboard did not go back to the level's window";
    CloseWorld();
}
