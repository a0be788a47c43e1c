// The one mapping between a level window's pixels and the level's cells.
#include <gtest/gtest.h>

#include "LevelView.h"

namespace {

// A 100 x 50 level of 32-pixel cells seen through a 640 x 448 view.
LevelView View(SInt32 x, SInt32 y, SInt32 divisor = 1)
{
    LevelView v;
    v.x = x;
    v.y = y;
    v.width = 640;
    v.height = 448;
    v.divisor = divisor;
    v.columns = 100;
    v.rows = 50;
    return v;
}

TEST(LevelViewMapping, ThePixelsCellAndBackAtEachScale)
{
    struct Case
    {
        LevelView view;
        SInt32 h, v;        // a window pixel
        SInt32 column, row; // the cell under it
        Rect cell;          // that cell in the window
    };
    const Case cases[] = {
        {View(0, 0), 0, 0, 0, 0, Rect{0, 0, 32, 32}},
        {View(0, 0), 639, 447, 19, 13, Rect{416, 608, 448, 640}},
        // Scrolled part-way into a cell: the cell shows cut at the view's edge.
        {View(40, 70), 0, 0, 1, 2, Rect{-6, -8, 26, 24}},
        {View(40, 70), 23, 25, 1, 2, Rect{-6, -8, 26, 24}},
        {View(40, 70), 24, 26, 2, 3, Rect{26, 24, 58, 56}},
        // Left of and above the view: the cells before the first, never the first.
        {View(0, 0), -1, -33, -1, -2, Rect{-64, -32, -32, 0}},
        // Half and quarter size: a cell is 16 and 8 window pixels.
        {View(0, 0, 2), 17, 15, 1, 0, Rect{0, 16, 16, 32}},
        {View(64, 32, 2), 0, 0, 2, 1, Rect{0, 0, 16, 16}},
        {View(96, 0, 4), 639, 0, 82, 0, Rect{0, 632, 8, 640}},
    };
    for (const Case& c : cases) {
        SInt32 column = 0, row = 0;
        c.view.CellAt(c.h, c.v, &column, &row);
        EXPECT_EQ(column, c.column) << "at " << c.h << "," << c.v << " divisor " << c.view.divisor;
        EXPECT_EQ(row, c.row) << "at " << c.h << "," << c.v << " divisor " << c.view.divisor;
        const Rect r = c.view.CellRect(column, row);
        EXPECT_EQ(r.top, c.cell.top);
        EXPECT_EQ(r.left, c.cell.left);
        EXPECT_EQ(r.bottom, c.cell.bottom);
        EXPECT_EQ(r.right, c.cell.right);
    }
}

TEST(LevelViewMapping, VisibleCellsAreCutToTheLevel)
{
    SInt32 c0 = 0, r0 = 0, c1 = 0, r1 = 0;
    View(40, 0).VisibleCells(&c0, &r0, &c1, &r1);
    EXPECT_EQ(c0, 1);
    EXPECT_EQ(c1, 21); // a cell cut at each side
    EXPECT_EQ(r0, 0);
    EXPECT_EQ(r1, 13);
    // The whole level at an eighth: 800 x 400 pixels of cells in a larger view.
    LevelView whole = View(0, 0, 8);
    whole.width = 900;
    whole.height = 500;
    whole.VisibleCells(&c0, &r0, &c1, &r1);
    EXPECT_EQ(c1, 99);
    EXPECT_EQ(r1, 49);
}

} // namespace
