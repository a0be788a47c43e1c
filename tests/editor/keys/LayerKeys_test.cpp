// Ctrl+Shift with a digit shows or hides a layer of the level window, and Ctrl
// with the digit alone still chooses a piece set, on every keyboard layout,
// typed by key symbol through the X server.
#include "KeysKit.h"
#include "LevelView.h"

using namespace editortest;

namespace {

constexpr SInt16 kMidground = 3;

struct Cell
{
    SInt32 column, row;
};

// The cells of the view, away from the brush's frame (which blinks): those
// whose top piece is a drawn Midground piece, and those without a Midground
// piece.
struct ViewCells
{
    std::vector<Cell> midground, others;
};

ViewCells CellsOfTheView()
{
    ViewCells cells;
    const LevelView view = ViewOf(*levelEDIT);
    Level& level = *levelEDIT->level;
    Rect frame = levelEDIT->frame;
    InsetRect(&frame, -4, -4);
    SInt32 firstColumn = 0, firstRow = 0, lastColumn = -1, lastRow = -1;
    view.VisibleCells(&firstColumn, &firstRow, &lastColumn, &lastRow);
    for (SInt32 r = firstRow; r <= lastRow; ++r)
        for (SInt32 c = firstColumn; c <= lastColumn; ++c) {
            Rect cell = view.CellRect(c, r), meet;
            if (SectRect(&cell, &frame, &meet)) continue;
            const UInt16 piece = level(SInt16(c), SInt16(r), kMidground);
            bool covered = false;
            for (SInt16 above = kMidground + 1; above < level.NumLayers(); ++above)
                covered = covered || level(SInt16(c), SInt16(r), above) != 0;
            if (piece == 0)
                cells.others.push_back({c, r});
            else if (!covered && level.propTable[piece] != 0)
                cells.midground.push_back({c, r});
        }
    return cells;
}

// The window's pixels over each of the cells.
std::vector<std::vector<UInt16>> Shown(const std::vector<Cell>& cells)
{
    const LevelView view = ViewOf(*levelEDIT);
    std::vector<std::vector<UInt16>> shown;
    for (const Cell& cell : cells) {
        const Rect r = view.CellRect(cell.column, cell.row);
        std::vector<UInt16> pixels;
        for (int v = r.top; v < r.bottom; ++v)
            for (int h = r.left; h < r.right; ++h)
                pixels.push_back(WindowPixel(levelEDIT->window, h, v) & 0x7FFF);
        shown.push_back(std::move(pixels));
    }
    return shown;
}

size_t CellsChanged(const std::vector<std::vector<UInt16>>& a, const std::vector<std::vector<UInt16>>& b)
{
    size_t n = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        n += a[i] != b[i];
    return n;
}

bool MidgroundChecked()
{
    return NQP_IsMenuItemChecked(GetMenuHandle(kShownLayersMenuID), ItemOf(MenuCommand::kShowMidground));
}

} // namespace

// Under each layout, Ctrl+Shift+4 hides Midground in the level window (its
// pieces leave the window, nothing else changes, the View > Layers mark goes)
// and again shows it as before; Ctrl+4 still chooses the fifth piece set and
// hides nothing. The keys are the layout's own symbols for them: Shift with
// the 4 key types "$" on US, German and Greek keyboards and ";" on a Russian
// one; a French one types the digit only with Shift and "'" without.
TEST_F(Keys, CtrlShiftAndADigitShowOrHideALayerOnEveryLayout)
{
    struct LayoutCase
    {
        const char* layout;
        const char* layerKey; // Ctrl+Shift+4
        const char* setKey;   // Ctrl+4
    };
    const LayoutCase cases[] = {
        {"us", "ctrl+dollar", "ctrl+4"},     {"de", "ctrl+dollar", "ctrl+4"},
        {"fr", "ctrl+4", "ctrl+apostrophe"}, {"ru", "ctrl+semicolon", "ctrl+4"},
        {"gr", "ctrl+dollar", "ctrl+4"},
    };
    for (const LayoutCase& c : cases) {
        const std::string under = std::string(" under \"") + c.layout + "\"";
        ASSERT_TRUE(SetLayout(c.layout)) << "setxkbmap " << c.layout;
        if (!OpenLevel()) return;
        // Five piece sets, so that Ctrl+4 has one to choose.
        Level* level = levelEDIT->level;
        for (int i = 0; level->NumPieceSets() < 5; ++i)
            level->AddPieceSet(("Extra " + std::to_string(i)).c_str());
        BuildPieceSetsMenu();
        levelEDIT->hiddenLayers = 0;
        PassesUntilQuiet();
        Settle();
        const ViewCells cells = CellsOfTheView();
        ASSERT_FALSE(cells.midground.empty()) << "Garden Path's view shows a Midground piece on top";
        ASSERT_FALSE(cells.others.empty());
        const auto midground = Shown(cells.midground), others = Shown(cells.others);
        const SInt8 set = levelEDIT->curPset;
        ASSERT_TRUE(MidgroundChecked());

        // Shift, released last, tells when every key has come.
        ASSERT_EQ(Type(std::string(c.layerKey) + " Shift_L", Qt::Key_Shift), "") << under;
        PassesUntilQuiet();
        Passes(2);
        EXPECT_EQ(levelEDIT->hiddenLayers, 1u << kMidground) << c.layerKey << under;
        EXPECT_FALSE(MidgroundChecked()) << c.layerKey << under;
        EXPECT_GT(CellsChanged(Shown(cells.midground), midground), 0u)
            << c.layerKey << under << ": Midground still shows";
        EXPECT_EQ(CellsChanged(Shown(cells.others), others), 0u)
            << c.layerKey << under << ": cells without Midground changed";
        EXPECT_EQ(levelEDIT->curPset, set) << c.layerKey << under;

        ASSERT_EQ(Type(std::string(c.layerKey) + " Shift_L", Qt::Key_Shift), "") << under;
        PassesUntilQuiet();
        Passes(2);
        EXPECT_EQ(levelEDIT->hiddenLayers, 0u) << c.layerKey << " again" << under;
        EXPECT_TRUE(MidgroundChecked()) << c.layerKey << " again" << under;
        EXPECT_EQ(CellsChanged(Shown(cells.midground), midground), 0u)
            << c.layerKey << " again" << under << ": Midground is not as it was";

        // The choice is recorded, its command not run.
        menutest::ChoiceLog log;
        ASSERT_EQ(Type(std::string(c.setKey) + " Shift_L", Qt::Key_Shift), "") << under;
        PassesUntilQuiet();
        const std::vector<std::pair<SInt16, SInt16>> set4{{kPsetsMenuID, SInt16(firstPsetITEM + 4)}};
        EXPECT_EQ(log.choices, set4) << c.setKey << under;
        EXPECT_EQ(levelEDIT->hiddenLayers, 0u) << c.setKey << under;
    }
}
