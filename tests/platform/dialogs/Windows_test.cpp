// The progress window, the scale-image sheet, nib windows and screenshots.
#include "DialogTestEnv.h"

#include <QImage>

#include <filesystem>

#include "NQ_Engine.h"
#include "NQ_Globals.h"
#include "NQ_ProgramUtils.h"
#include "NQP_Window.h"

namespace {

TEST_F(DialogTest, EngineNibHasItsWindowsAndControls)
{
    ASSERT_NE(NQEngineNIB, nullptr);
    struct Need
    {
        const char* window;
        std::vector<OSType> commands;
    };
    for (const Need& n : {Need{"Password", {FourCC("pass"), FourCC("text"), FourCC("ok  "), FourCC("not!")}},
                          Need{"Password Wrong", {FourCC("text"), FourCC("ok  ")}},
                          Need{"Progress", {FourCC("icon"), FourCC("txt1"), FourCC("prog")}},
                          Need{"Scale Image", {FourCC("ok  "), FourCC("not!")}}}) {
        WindowRef w = GetNibWindow(NQEngineNIB, n.window);
        ASSERT_NE(w, nullptr) << n.window;
        for (OSType c : n.commands)
            EXPECT_NE(GetControlByCommand(w, c), nullptr) << n.window;
        DisposeWindow(w);
    }
    WindowRef scale = GetNibWindow(NQEngineNIB, "Scale Image");
    EXPECT_NE(GetControlBySignature(scale, FourCC("text"), 0), nullptr);
    ControlRef method = GetControlBySignature(scale, FourCC("mthd"), 0);
    ASSERT_NE(method, nullptr);
    EXPECT_EQ(GetControlMaximum(method), 3);
    DisposeWindow(scale);
    EXPECT_EQ(GetNibWindow(NQEngineNIB, "No Such Window"), nullptr);
    EXPECT_EQ(GetNibWindow(nullptr, "Password"), nullptr);
    IBNibRef nib = nullptr;
    EXPECT_NE(CreateNibReference("../NQ Engine", &nib), noErr);
    EXPECT_EQ(nib, nullptr);
}

TEST_F(DialogTest, ProgressWindowOpensOnceAndStepsByOne)
{
    const SInt16 ports = PortStackSize();
    UpdateProgressDialog("nothing open", 1);
    CloseProgressDialog();
    EXPECT_FALSE(ProgressDialogVisible());

    OpenProgressDialog("Resizing", 0, "Piece 1");
    ASSERT_TRUE(ProgressDialogVisible());
    EXPECT_EQ(PortStackSize(), ports + 1);
    EXPECT_EQ(NQP_WindowTitle(PlatformWindow(progressDLOG)), "Resizing");
    SetControlValues(progressBAR, 0, 0, 10);
    UpdateProgressDialog("Piece 2", 5);
    EXPECT_EQ(GetControlValue(progressBAR), 1);
    EXPECT_FALSE(NQP_IsIndeterminate(PlatformControl(progressBAR)));
    ParamText_(PStr("Forest"), PStr(""), PStr(""), PStr(""));
    UpdateProgressDialog("Stripping \"^0\"", 0);
    EXPECT_EQ(NQP_ControlText(PlatformControl(progressFIELD)), "Stripping \"Forest\"");
    EXPECT_EQ(GetControlValue(progressBAR), 1);

    WindowRef first = progressDLOG;
    OpenProgressDialog("Other title", 0, "Again");
    EXPECT_EQ(progressDLOG, first);
    EXPECT_EQ(NQP_WindowTitle(PlatformWindow(progressDLOG)), "Resizing");
    EXPECT_EQ(NQP_ControlText(PlatformControl(progressFIELD)), "Again");
    EXPECT_TRUE(NQP_IsIndeterminate(PlatformControl(progressBAR)));

    CloseProgressDialog();
    EXPECT_FALSE(ProgressDialogVisible());
    EXPECT_EQ(PortStackSize(), ports);
    ParamText_(PStr(""), PStr(""), PStr(""), PStr(""));
}

struct ScaleCase
{
    const char* name;
    short w, h;
    const char* choice; // radio title, or null to cancel
    short expectW, expectH;
};

class ScaleTest : public DialogTest, public ::testing::WithParamInterface<ScaleCase>
{
};

TEST_P(ScaleTest, Examples)
{
    const ScaleCase& c = GetParam();
    Rect image{10, 20, short(10 + c.h), short(20 + c.w)};
    Rect target{0, 0, 480, 640};
    if (c.choice) {
        PressTitled(c.choice);
        Press(FourCC("ok  "));
    } else {
        Press(FourCC("not!"));
    }
    const UInt32 result = ScaleDimensionsDialog("Too big", 0, "", &image, &target, nullptr);
    EXPECT_EQ(result, c.choice ? FourCC("ok  ") : FourCC("not!"));
    EXPECT_EQ(Last().name, "Scale Image");
    EXPECT_EQ(image.right - image.left, c.expectW);
    EXPECT_EQ(image.bottom - image.top, c.expectH);
    if (c.choice && std::string(c.choice).rfind("Stretch", 0) == 0) {
        EXPECT_EQ(image.left, 0);
        EXPECT_EQ(image.top, 0);
    } else {
        EXPECT_EQ(image.left, 20);
        EXPECT_EQ(image.top, 10);
    }
}

constexpr const char* kCover = "Scale to cover, keeping the proportions";
constexpr const char* kStretch = "Stretch to the exact size";
constexpr const char* kFit = "Scale to fit inside, keeping the proportions";

INSTANTIATE_TEST_SUITE_P(Part, ScaleTest,
                         ::testing::Values(ScaleCase{"coverRaisedToTargetWidth", 1077, 900, kCover, 640, 534},
                                           ScaleCase{"cover", 800, 400, kCover, 960, 480},
                                           ScaleCase{"fit", 800, 400, kFit, 640, 320},
                                           ScaleCase{"stretch", 800, 400, kStretch, 640, 480},
                                           ScaleCase{"cancel", 800, 400, nullptr, 800, 400}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DialogTest, ScaleOfAnEmptyImageAsksNothing)
{
    for (Rect image : {Rect{0, 0, 100, 0}, Rect{0, 0, 0, 100}, Rect{0, 0, -5, 100}}) {
        Rect target{0, 0, 480, 640};
        const Rect before = image;
        EXPECT_EQ(ScaleDimensionsDialog("x", 0, "", &image, &target, nullptr), FourCC("not!"));
        EXPECT_EQ(std::memcmp(&image, &before, sizeof image), 0);
    }
    EXPECT_TRUE(NQP_ResponderRecords().empty());
}

// The four standard windows as pictures, for a person to look at.
TEST_F(DialogTest, Screenshots)
{
    const std::string dir = std::filesystem::current_path().string() + "/dialog-screenshots";
    std::filesystem::create_directories(dir);
    struct Shot
    {
        const char* file;
        int w, h;
        void (*open)();
    };
    const Shot shots[] = {
        {"alert.png", 360, 120, [] { AlertDialog("The levels file was saved.", "Levels: 12", "OK"); }},
        {"error.png", 400, 160, [] { ErrorDialog("fopen() failed.", "-43", 0, 0); }},
        {"confirm.png", 360, 120, [] { ConfirmDialog("Delete the selected pieces?", 0); }},
        {"input.png", 300, 120, [] {
             std::string name = "Level 1";
             InputDialog("Name of the new level:", &name);
         }},
    };
    for (const Shot& s : shots) {
        const std::string path = dir + "/" + s.file;
        std::filesystem::remove(path);
        Grab(path);
        Escape();
        s.open();
        QImage img(QString::fromStdString(path));
        ASSERT_FALSE(img.isNull()) << path;
        EXPECT_EQ(img.width() / img.devicePixelRatio(), s.w) << s.file;
        EXPECT_EQ(img.height() / img.devicePixelRatio(), s.h) << s.file;
    }
}

} // namespace
