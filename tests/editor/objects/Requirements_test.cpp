// The save requirements: a hero start, and side exits over floors.
#include <gtest/gtest.h>

#include <filesystem>

#include "Requirements.h"
#include "editor/LevelWindowKit.h"
#include "TNHLevelObjects.h"
#include "editor/objects/ObjectsKit.h"

namespace {
using namespace editortest;
namespace fs = std::filesystem;

// Saves a sample level through the editor and checks when the save is refused: with no hero start,
// or with a side exit marker that has no floor below it. SetUp strips both kinds of piece, so a
// save test puts back just what it needs, and Save judges the outcome from the result code, the
// changed flag and the file's bytes. A separate test searches a small level built in memory.
class SaveRequirements : public GardenPathWindow
{
  protected:
    void SetUp() override
    {
        GardenPathWindow::SetUp();
        // A fatal failure in the base SetUp only returns to here, and the level may not be there
        // to walk.
        if (HasFatalFailure()) return;
        // A clean slate: no hero start, no side exits.
        for (SInt16 layer = 0; layer < level->NumLayers(); ++layer)
            for (SInt32 c = 0; c < level->NumPieces(); ++c) {
                const UInt16 p = level->GetPiece(SInt8(layer), c);
                // Hero starts go from whatever layer holds them, but the four marker numbers are
                // cleared on the Stamps layer alone; elsewhere those pieces stay.
                if (p == 3602 || p == 3603 ||
                    (layer == objtest::kStamps && (p == 2048 || p == 2049 || p == 2052 || p == 2053)))
                    level->SetPiece(SInt8(layer), c, 0);
            }
    }
    // Saves; true when the file was written.
    bool Save()
    {
        const std::string before = ReadFile(LevelPath("Garden Path"));
        editor->LevelChanged();
        const SInt16 result = editor->SaveLevel();
        const bool written = ReadFile(LevelPath("Garden Path")) != before;
        // Result and flag must agree: 0 goes with a cleared flag, anything else with one still
        // set. A successful save that writes the same bytes therefore still returns true.
        EXPECT_EQ(result == 0, editor->changed == 0);
        return result == 0 && (written || editor->changed == 0);
    }
    // Empties one column of every layer the walls are read from: a shaft
    // from the top of the level to its bottom.
    void ClearColumn(SInt16 x)
    {
        for (SInt8 layer : {2, 3, 4, 6, 7})
            for (SInt32 y = 0; y < level->sizeY; ++y)
                level->SetPiece(layer, y * level->sizeX + x, 0);
    }
    // A piece of the level whose mask is solid all over.
    UInt16 SolidPiece()
    {
        // Samples every second pixel both ways, 256 for a 32 x 32 cell, and gives up on a piece at
        // the first value below 140. Returns 0 when none qualifies.
        for (SInt32 c = 0; c < level->NumPieces(); ++c)
            for (SInt8 layer : {3, 4, 7}) {
                const UInt16 p = level->GetPiece(layer, c);
                if (!p) continue;
                const Rect r = level->GetPieceRect(c);
                bool all = true;
                for (SInt16 y = r.top; y < r.bottom && all; y += 2)
                    for (SInt16 x = r.left; x < r.right && all; x += 2)
                        all = level->GetMaskPixel8(x, y, layer, 0) >= 140;
                if (all) return p;
            }
        return 0;
    }
};

TEST_F(SaveRequirements, AHeroStartIsRequired)
{
    NQP_ResponderQueue(PressCommand(FourCC("ok  ")));
    EXPECT_FALSE(Save()) << "no hero start";
    EXPECT_EQ(DialogsSayingBoth("Hero start location is required.", "The level was not saved."), 1);
    EXPECT_EQ(editor->changed, 1);

    for (UInt16 hero : {3602, 3603}) {
        // Also forgets the dialogs already shown; otherwise the refusal above would still count as
        // one saying "required".
        NQP_ResponderClear();
        level->SetPiece(4, 5, hero);
        EXPECT_TRUE(Save()) << hero;
        EXPECT_EQ(DialogsSaying("required"), 0) << hero;
        level->SetPiece(4, 5, 0);
    }
}

TEST_F(SaveRequirements, SideExitsStandOverFloors)
{
    // Keeps the hero requirement out of the way, so that a refusal below comes from the side
    // exits.
    level->SetPiece(4, 5, 3603);
    const SInt16 column = 3;
    ClearColumn(column);
    const UInt16 solid = SolidPiece();
    ASSERT_NE(solid, 0) << "the sample level has a piece solid all over";
    const SInt32 w = level->sizeX;
    const SInt32 top = column; // the first row
    // The marker's cell ends at 32; the floor's cell starts at 128, 96 pixels on.
    const SInt32 floorRow = 4;

    for (UInt16 marker : {2048, 2049, 2052, 2053}) {
        NQP_ResponderClear();
        level->SetPiece(objtest::kStamps, top, marker);
        level->SetPiece(3, top + floorRow * w, solid);
        EXPECT_TRUE(Save()) << marker << " over a floor";
        level->SetPiece(3, top + floorRow * w, 0);

        NQP_ResponderQueue(PressCommand(FourCC("ok  ")));
        // Read after the good save just above, so a write by the refused one would show as a
        // difference.
        const std::string before = ReadFile(LevelPath("Garden Path"));
        EXPECT_FALSE(Save()) << marker << " over a shaft";
        EXPECT_EQ(DialogsSayingBoth("Side exits must be placed over floors.", "The level was not saved."), 1)
            << marker;
        EXPECT_EQ(ReadFile(LevelPath("Garden Path")), before) << "not saved";
        level->SetPiece(objtest::kStamps, top, 0);
    }
    NQP_ResponderClear();
    EXPECT_TRUE(Save()) << "no side exits";
}

TEST(PieceUsage, FoundOnAnyLayerTheStampsIncluded)
{
    objtest::ObjectLevel o(4, 3);
    EXPECT_FALSE(CheckPieceUsage(&o.level, 2048));
    // The 4 x 3 cells end at index 11 and layer 8 is the last of nine, so a search stopping one
    // short fails here.
    o.level.SetPiece(objtest::kStamps, 11, 2048);
    EXPECT_TRUE(CheckPieceUsage(&o.level, 2048)) << "last cell of the Stamps layer";
    EXPECT_FALSE(CheckPieceUsage(&o.level, 2049));
    o.level.SetPiece(0, 0, 2049);
    EXPECT_TRUE(CheckPieceUsage(&o.level, 2049)) << "first cell of the first layer";
    EXPECT_FALSE(CheckPieceUsage(&o.level, 0xFFFF)) << "nothing outside the level";
}

} // namespace
