/*
 * Opens one level window, runs a few passes, saves its picture and checks levelEDIT after opening
 * and after closing.
 */
#include <gtest/gtest.h>

#include "editor/LevelWindowKit.h"

namespace {
using namespace editortest;

TEST(LevelWindowSmoke, OpensAndShows)
{
    WindowRef w = OpenLevelWindow("Garden Path");
    ASSERT_NE(w, nullptr);
    Passes(5);
    // The editor is a member of the window's record, so identity is checked by address.
    EXPECT_EQ(levelEDIT, &RecordOfWindow(w)->windEditor);
    SaveScreenshot(NQP_GetWindowPort(PlatformWindow(w))->pixMap, "smoke.png");
    CloseAllLevelWindows();
    EXPECT_EQ(levelEDIT, nullptr);
}
} // namespace
