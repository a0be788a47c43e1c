// The test-run tests need the toolkit's application object: the diagnostic
// receiver's alerts run offscreen, answered by the scripted responder.
#include <QApplication>

#include <gtest/gtest.h>

#include <cstdio>

#include "NQP_App.h"
#include "NQP_Dialog.h"

// A dialog nobody answered fails the test.
static void Unanswered(const char* message)
{
    std::fprintf(stderr, "%s\n", message);
    ADD_FAILURE() << message;
}

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    NQP_InitApplication(argc, argv);
    NQP_ResponderEnable(true);
    NQP_ResponderSetFailureHook(Unanswered);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
