// The help palette on a real GL (under xvfb-run): the editor starts once on
// the sample game, on the X11 platform when there is a display; dialogs are
// answered by the scripted responder. Without a display the tests skip.
#include <QApplication>
#include <QByteArray>

#include <gtest/gtest.h>

#include <cstdio>

#include "NQP_App.h"
#include "NQP_Dialog.h"
#include "editor/LevelWindowKit.h"

static void Unanswered(const char* message)
{
    std::fprintf(stderr, "%s\n", message);
    ADD_FAILURE() << message;
}

int main(int argc, char** argv)
{
    const bool display = !qgetenv("DISPLAY").isEmpty();
    if (display) {
        qputenv("QT_QPA_PLATFORM", "xcb");
        qputenv("QT_XCB_GL_INTEGRATION", "xcb_glx");
    }
    QApplication app(argc, argv);
    NQP_InitApplication(argc, argv);
    NQP_ResponderEnable(true);
    NQP_ResponderSetFailureHook(Unanswered);
    ::testing::InitGoogleTest(&argc, argv);
    if (display) ::testing::AddGlobalTestEnvironment(new editortest::LevelWindowEnvironment);
    return RUN_ALL_TESTS();
}
