/*
 * Pins record sizes in bytes and FourCC's order, first character highest.
 */
#include <gtest/gtest.h>

#include "NQ_Types.h"

TEST(Types, LayoutsMatchStoredRecords)
{
    EXPECT_EQ(sizeof(Rect), 8u);
    EXPECT_EQ(sizeof(Str31), 32u);
    EXPECT_EQ(sizeof(Str255), 256u);
    EXPECT_EQ(FourCC("ok  "), 0x6F6B2020u);
}
