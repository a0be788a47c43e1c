// The launcher tests need the toolkit's application object (its event loop
// reaps ended children, dialogs run offscreen answered by the scripted
// responder). Started with TARN_TEST_SLEEPER set, the program is instead the
// small application those tests launch: it waits to be ended.
#include <QApplication>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "NQP_App.h"
#include "NQP_Dialog.h"

// A dialog nobody answered fails the test; its text also goes to standard
// error, where the tests of fatal reports look for it.
static void Unanswered(const char* message)
{
    std::fprintf(stderr, "%s\n", message);
    ADD_FAILURE() << message;
}

int main(int argc, char** argv)
{
    if (std::getenv("TARN_TEST_SLEEPER")) {
        sleep(60);
        return 0;
    }
    QApplication app(argc, argv);
    NQP_InitApplication(argc, argv);
    NQP_ResponderEnable(true);
    NQP_ResponderSetFailureHook(Unanswered);
    ::testing::InitGoogleTest(&argc, argv);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    return RUN_ALL_TESTS();
}
