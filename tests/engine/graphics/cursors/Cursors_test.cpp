// Colour cursors from the bundle's pictures and hot spots, the arrow, and
// the cursor hidden and shown.
#include <QCursor>
#include <QGuiApplication>

#include <gtest/gtest.h>

#include <string>

#include "NQ_Cursors.h"
#include "NQ_ProgramUtils.h"
#include "NQP_Cursor.h"

namespace {

// Loads colour cursors by number or name, makes them current, and checks both the engine's record
// of the current cursor and Qt's override cursor, which must follow it. No current cursor means
// the arrow, seen as no override at all. The current cursor and the hidden state outlive a test,
// so each test ends with the arrow showing and its cursors disposed of.
TEST(ColourCursors, EachLoadsWithItsHotSpot)
{
    struct Case
    {
        const char* name; // null: by number
        SInt16 id;
        SInt16 hotH, hotV;
    };
    const Case cases[] = {
        {nullptr, -128, 0, 0}, {nullptr, -129, 8, 8}, {nullptr, -130, 8, 8},
        {nullptr, -132, 2, 2}, {nullptr, -133, 8, 8}, {"Dropper", 0, 0, 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name ? c.name : std::to_string(c.id));
        CCrsrHandle cursor = c.name ? GetNamedCCursor(c.name) : GetCCursor(c.id);
        ASSERT_NE(cursor, nullptr);
        EXPECT_EQ(cursor->width, 16);
        EXPECT_EQ(cursor->height, 16);
        EXPECT_EQ(cursor->hotSpot.h, c.hotH);
        EXPECT_EQ(cursor->hotSpot.v, c.hotV);
        SetCCursor(cursor);
        EXPECT_EQ(NQP_CurrentCursor(), cursor->cursor);
        ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QGuiApplication::overrideCursor()->hotSpot(), QPoint(c.hotH, c.hotV));
        DisposeCCursor(cursor);
        EXPECT_EQ(NQP_CurrentCursor(), nullptr) << "disposing of the current cursor shows the arrow";
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    }
}

TEST(ColourCursors, AMissingPictureGivesNoCursorAndNoCursorIsTheArrow)
{
    EXPECT_EQ(GetCCursor(-131), nullptr);
    EXPECT_EQ(GetNamedCCursor("Eraser"), nullptr);
    EXPECT_EQ(GetNamedCCursor("../Graphics/X"), nullptr) << "a name is not a path";
    EXPECT_EQ(GetNamedCCursor(""), nullptr);
    CCrsrHandle hand = GetCCursor(-129);
    ASSERT_NE(hand, nullptr);
    SetCCursor(hand);
    // The missing picture yields null, so this sets no cursor. The hand has to be current first,
    // or the null checked next would prove nothing; it is set again before SetApplCursor for the
    // same reason.
    SetCCursor(GetCCursor(-131));
    EXPECT_EQ(NQP_CurrentCursor(), nullptr);
    SetCCursor(hand);
    SetApplCursor();
    EXPECT_EQ(NQP_CurrentCursor(), nullptr) << "the program's cursor is the arrow";
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    DisposeCCursor(hand);
    DisposeCCursor(nullptr);
}

TEST(ColourCursors, HiddenUntilShownWhateverTheCursor)
{
    CCrsrHandle pickup = GetCCursor(-133);
    ASSERT_NE(pickup, nullptr);
    HideCursor();
    EXPECT_TRUE(NQP_CursorHidden());
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::BlankCursor);
    // Setting a cursor while hidden must not reveal it, yet it is remembered: the bitmap shape
    // after ShowCursor is this one.
    SetCCursor(pickup);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::BlankCursor) << "still hidden";
    // Hides are not counted: after this second one a single ShowCursor is enough.
    HideCursor();
    ShowCursor();
    EXPECT_FALSE(NQP_CursorHidden());
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::BitmapCursor);
    SetCCursor(nullptr);
    // A blank cursor left behind on Qt's override stack by the two hides would show up here.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    DisposeCCursor(pickup);
}

} // namespace
