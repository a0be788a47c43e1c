// The editor's start-up pieces, tested one by one offscreen: dialogs are
// answered by the scripted responder, fatal reports run in death tests.
#include <QApplication>

#include <gtest/gtest.h>

#include <cstdio>

#include "NQP_App.h"
#include "NQP_Dialog.h"

// A dialog nobody answered fails the test; its texts also go to standard
// error, where the tests of fatal reports look for them.
static void Unanswered(const char* message)
{
    std::fprintf(stderr, "%s\n", message);
    if (!NQP_ResponderRecords().empty())
        for (const std::string& text : NQP_ResponderRecords().back().texts)
            std::fprintf(stderr, "  %s\n", text.c_str());
    ADD_FAILURE() << message;
}

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    NQP_InitApplication(argc, argv);
    NQP_ResponderEnable(true);
    NQP_ResponderSetFailureHook(Unanswered);
    ::testing::InitGoogleTest(&argc, argv);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    return RUN_ALL_TESTS();
}
