// The about box: from the About item it waits for a press however long that
// takes; as the start-up splash it also closes by itself after 120 ticks.
#include <QApplication>
#include <QMouseEvent>
#include <QPixmap>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "EventHandler.h"
#include "Globals.h"
#include "NQ_Dialogs.h"
#include "NQ_FileClass.h"
#include "NQ_InterfaceBuilder.h"
#include "NQ_Paths.h"
#include "NQP_App.h"
#include "NQP_Testing.h"
#include "NQP_Window.h"

namespace {

class AboutBoxTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        resourcesFOLD = GetResourcesPath();
        if (!mainNIB) {
            ASSERT_EQ(CreateNibReference("Main", &mainNIB), noErr);
        }
    }
};

TEST_F(AboutBoxTest, StaysUpUntilAPressAndShowsTheVersion)
{
    splashTimer = 0;
    std::string version;
    bool open = false;
    const std::string shots =
        std::string(std::getenv("TARN_BUNDLE") ? std::getenv("TARN_BUNDLE") : ".") + "/screenshots";
    std::filesystem::create_directories(shots);
    // Well past the splash's 120 ticks (the box waits a tick at a time), then
    // the press: a scripted step, which the box's wait is sure to run.
    NQP_TestScriptStep(
        [&] {
            NQPWindow* front = NQP_FrontWindow();
            if (!front || !GetControlByCommand(EngineWindow(front), FourCC("vers"))) return;
            open = true;
            Str255 text;
            GetControlText(GetControlByCommand(EngineWindow(front), FourCC("vers")), text);
            version.assign(reinterpret_cast<const char*>(text + 1), text[0]);
            NQP_WindowFrameWidget(front)->grab().save(QString::fromStdString(shots + "/about-box.png"));
        },
        150);
    // The press, in the next wait: without the box it is still taken, and the test fails, not hangs.
    NQP_TestScriptStep([] {
        NQPWindow* front = NQP_FrontWindow();
        QWidget* content = front ? NQP_WindowContentWidget(front) : nullptr;
        if (!content) return;
        const QPointF at(20, 20);
        QMouseEvent press(QEvent::MouseButtonPress, at, content->mapToGlobal(at), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(content, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, content->mapToGlobal(at), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(content, &release);
    });
    const UInt32 before = TickCount();
    AboutDialog();
    EXPECT_TRUE(open) << "still up after 150 waits without a press";
    EXPECT_EQ(NQP_TestScriptPending(), 0);
    NQP_TestScriptClear();
    EXPECT_GE(TickCount() - before, 140u) << "well past the splash's 120 ticks";
    EXPECT_EQ(version.rfind("Version ", 0), 0u) << version;
    EXPECT_NE(version.find("0.1"), std::string::npos) << "the bundle's version: " << version;
}

TEST_F(AboutBoxTest, AsTheSplashItClosesByItselfAfter120Ticks)
{
    splashTimer = 1;
    const UInt32 before = TickCount();
    AboutDialog();
    const UInt32 ticks = TickCount() - before;
    EXPECT_GE(ticks, 120u) << "not before its time; that it closed at all is the point";
    EXPECT_EQ(splashTimer, 0) << "only the start-up's splash closes by itself";
}

} // namespace
