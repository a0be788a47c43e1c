// A bevel button's icon and title placement, read from the drawn button.
#include "DialogTestEnv.h"

#include <QColor>
#include <QImage>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <unistd.h>

#include "NQP_Testing.h"

namespace {

constexpr int kWidth = 120, kHeight = 80, kIcon = 16;

// Layout is judged from pixels: the fixture writes a plain red icon file, Button() pairs it with a
// blue title, and Find() grabs the drawn widget and bounds the pixels of one colour. Red then
// stands for the icon and blue for the title, so a test can compare their rectangles without
// asking the control where it put them.
class ButtonLayoutTest : public DialogTest
{
  protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        Rect r{100, 100, 300, 460};
        window = NewStandardDialog(&r, PStr("Bevel"), 0);
        // The process id in the name keeps test processes running at the same time from
        // overwriting or removing each other's icon.
        iconPath =
            (std::filesystem::temp_directory_path() / ("tarn-red-" + std::to_string(getpid()) + ".png"))
                .string();
        QImage red(kIcon, kIcon, QImage::Format_RGB32);
        red.fill(QColor(255, 0, 0));
        // A fatal failure here skips the test body, but TearDown still runs; the window already
        // exists by then.
        ASSERT_TRUE(red.save(QString::fromStdString(iconPath), "PNG"));
    }
    void TearDown() override
    {
        DisposeWindow(window);
        std::filesystem::remove(iconPath);
        DialogTest::TearDown();
    }

    // A bevel button with a red icon and a blue title, centred.
    ControlRef Button(const char* title = "Go")
    {
        Rect r{10, 10, short(10 + kHeight), short(10 + kWidth)};
        ControlRef c = NewDialogControl(window, &r, 33, PStr(title), 0, 0, 0);
        NQPIcon* icon = NQP_GetIcon(-1, iconPath.c_str());
        NQP_SetControlIcon(PlatformControl(c), icon);
        // Gives up the reference taken by NQP_GetIcon once the control has the icon, so that
        // repeated calls in a loop don't pile up references.
        NQP_ReleaseIcon(icon);
        SetControlFontColor(c, RGBColor{0, 0, 0xFFFF});
        SetControlFontJustification(c, 1);
        return c;
    }

    // The bounds of the pixels of the drawn button that `match` takes.
    static QRect Find(ControlRef c, const std::function<bool(QColor)>& match)
    {
        const QImage image = NQP_ControlWidget(PlatformControl(c))->grab().toImage();
        QRect found;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (match(image.pixelColor(x, y))) found |= QRect(x, y, 1, 1);
        return found;
    }
    static QRect IconOf(ControlRef c)
    {
        return Find(c, [](QColor k) { return k.red() > 200 && k.green() < 60 && k.blue() < 60; });
    }
    // The limits are looser than for the icon because smoothed glyph edges blend with the
    // background. Faint edge pixels may be left out, so the bounds can be slightly tighter than
    // the glyphs.
    static QRect TitleOf(ControlRef c)
    {
        return Find(c, [](QColor k) { return k.blue() > 120 && k.red() < 100 && k.green() < 100; });
    }

    WindowRef window = nullptr;
    std::string iconPath;
};

TEST_F(ButtonLayoutTest, IconAlignmentAndOffsetPlaceTheIcon)
{
    // The content lies 2 pixels inside the button's edges.
    struct Case
    {
        SInt16 alignment, h, v;
        QPoint topLeft;
    };
    // Top-left of an icon flush with the far edges: 120 - 2 - 16 = 102 across and 80 - 2 - 16 = 62
    // down.
    const int right = kWidth - 2 - kIcon, bottom = kHeight - 2 - kIcon;
    // Offsets count inward from the edge the icon is aligned to. Alignment 8 with offset 10, 6
    // gives 102 - 10 = 92 and 62 - 6 = 56, while alignment 5 with the same offset gives 2 + 10 =
    // 12 and 2 + 6 = 8. Alignments 6 and 7 mix the two directions.
    const Case cases[] = {
        {1, 0, 0, {2, -1}},         {2, 0, 0, {right, -1}},
        {3, 0, 0, {-1, 2}},         {4, 0, 0, {-1, bottom}},
        {5, 0, 0, {2, 2}},          {8, 0, 0, {right, bottom}},
        {5, 10, 6, {12, 8}},        {8, 10, 6, {right - 10, bottom - 6}},
        {6, 3, 4, {5, bottom - 4}}, {7, 3, 4, {right - 3, 6}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "alignment " << k.alignment << " offset " << k.h << "," << k.v);
        // The empty title leaves the icon alone in the button, so only alignment and offset decide
        // its place.
        ControlRef c = Button("");
        SetIconAlignment(c, k.alignment);
        SetIconOffset(c, k.h, k.v);
        const QRect icon = IconOf(c);
        // The full size shows that the icon was neither scaled nor clipped at an edge. A centred
        // icon starts at (120 - 16) / 2 = 52 across or (80 - 16) / 2 = 32 down.
        EXPECT_EQ(icon.size(), QSize(kIcon, kIcon));
        // -1: centred on that axis.
        EXPECT_EQ(icon.left(), k.topLeft.x() >= 0 ? k.topLeft.x() : (kWidth - kIcon) / 2);
        EXPECT_EQ(icon.top(), k.topLeft.y() >= 0 ? k.topLeft.y() : (kHeight - kIcon) / 2);
        NQP_DisposeControl(PlatformControl(c));
    }
}

TEST_F(ButtonLayoutTest, TextPlacementPutsTheTitleBesideTheIcon)
{
    // This button never gets a SetTextPlacement call, so it shows the layout used before any
    // placement is chosen.
    ControlRef plain = Button();
    const QRect plainIcon = IconOf(plain), plainTitle = TitleOf(plain);
    ASSERT_FALSE(plainTitle.isEmpty());
    EXPECT_GT(plainTitle.top(), plainIcon.bottom()) << "the toolkit's own layout: the title under the icon";

    for (SInt16 placement : {1, 2, 3, 4}) {
        SCOPED_TRACE(placement);
        ControlRef c = Button();
        SetTextPlacement(c, placement);
        const QRect icon = IconOf(c), title = TitleOf(c);
        ASSERT_FALSE(title.isEmpty());
        ASSERT_FALSE(icon.isEmpty());
        switch (placement) {
        case 1: // right of the icon, on its line
            EXPECT_GT(title.left(), icon.right());
            // The two vertical spans must overlap, which allows the title and the icon to differ
            // in height.
            EXPECT_TRUE(title.top() < icon.bottom() && title.bottom() > icon.top());
            break;
        case 2: // left of it
            EXPECT_LT(title.right(), icon.left());
            EXPECT_TRUE(title.top() < icon.bottom() && title.bottom() > icon.top());
            break;
        case 3: // below
            EXPECT_GT(title.top(), icon.bottom());
            break;
        case 4: // above
            EXPECT_LT(title.bottom(), icon.top());
            break;
        }
        // Beside each other, icon and title stay centred across the button.
        if (placement <= 2) {
            const QRect both = icon | title;
            // left + right is twice the centre, and for a span centred in columns 0 to 119 it is
            // 119. A difference of 4 therefore allows the pair to sit 2 pixels off centre.
            EXPECT_LE(std::abs((both.left() + both.right()) - (kWidth - 1)), 4);
        }
        NQP_DisposeControl(PlatformControl(c));
    }
}

// A positive offset moves the title away from the edge it is flush with: 12 to the right when
// flush left, 12 to the left when flush right, and not at all when centred.
TEST_F(ButtonLayoutTest, TextOffsetMovesAFlushTitleFromItsEdge)
{
    struct Case
    {
        SInt16 justification; // of the control's font: -2 flush left, -1 flush right, 1 centred
        int move;             // how far 12 pixels of offset move the title
    };
    for (const Case& k : {Case{-2, 12}, Case{-1, -12}, Case{1, 0}}) {
        SCOPED_TRACE(k.justification);
        QRect titles[2];
        // Two fresh buttons differ only in their offset, 0 and then 12, so the distance between
        // their titles comes from the offset alone.
        for (int i = 0; i < 2; ++i) {
            ControlRef c = Button("Wide title");
            SetControlFontJustification(c, k.justification);
            SetTextPlacement(c, 3);
            SetTextOffset(c, SInt16(12 * i));
            titles[i] = TitleOf(c);
            NQP_DisposeControl(PlatformControl(c));
        }
        ASSERT_FALSE(titles[0].isEmpty());
        EXPECT_EQ(titles[1].left() - titles[0].left(), k.move);
        // An equal width shows that the title moved whole and lost nothing at the button's edge.
        EXPECT_EQ(titles[1].width(), titles[0].width());
        if (k.justification == -2) {
            EXPECT_LE(titles[0].left(), 4);
        }
        if (k.justification == -1) {
            // The last column is 119, so the title must end at 115 or beyond.
            EXPECT_GE(titles[0].right(), kWidth - 5);
        }
    }
}

// A plain push button has no icon or text placement to set. Each setter must raise an error dialog
// that names it, and must not fail silently.
TEST_F(ButtonLayoutTest, SettersReportControlsWithoutThem)
{
    Rect r{10, 200, 30, 270};
    ControlRef push = NewDialogControl(window, &r, 368, PStr("OK"), 0, 0, 1);
    const std::pair<const char*, std::function<void()>> setters[] = {
        {"SetIconAlignment() failed.", [push] { SetIconAlignment(push, 1); }},
        {"SetIconOffset() failed.", [push] { SetIconOffset(push, 1, 1); }},
        {"SetTextOffset() failed.", [push] { SetTextOffset(push, 1); }},
        {"SetTextPlacement() failed.", [push] { SetTextPlacement(push, 1); }},
    };
    for (const auto& [message, set] : setters) {
        // The answer is queued before the setter runs, since the dialog waits for it inside the
        // call.
        Return();
        set();
        EXPECT_EQ(Last().texts.at(0), std::string("Error:  ") + message);
    }
}

TEST_F(ButtonLayoutTest, AnUnreadableIconFileIsReported)
{
    ControlRef c = Button("");
    const QRect before = IconOf(c);
    // Two answers for two dialogs: the failed icon load reports first, then the setter that asked
    // for it.
    Return();
    Return();
    // Index of the first new record, so dialogs recorded earlier don't disturb the checks.
    const size_t records = NQP_ResponderRecords().size();
    SetBevelButton_icns(c, 31999); // no such icon file
    const auto& shown = NQP_ResponderRecords();
    ASSERT_EQ(shown.size(), records + 2);
    EXPECT_EQ(shown[records].texts.at(0), "Error:  GetIconSuite() failed.");
    EXPECT_EQ(shown[records + 1].texts.at(0), "Error:  SetBevelButton_icns() failed.");
    EXPECT_EQ(IconOf(c), before) << "the button keeps its icon";

    // An icon that is there replaces the red one, without a word.
    SetBevelButton_icns(c, 1);
    // The count stays at the two earlier errors, so this call raised no dialog. No red pixels left
    // means that the new icon is drawn in place of the old one.
    EXPECT_EQ(NQP_ResponderRecords().size(), records + 2);
    EXPECT_TRUE(IconOf(c).isEmpty());
}

} // namespace
