// Stamping in level windows on the sample game: the editor starts once, offscreen, and
// dialogs are answered by the scripted responder.
#include <QApplication>

#include <gtest/gtest.h>

#include <cstdio>

#include "NQP_App.h"
#include "NQP_Dialog.h"
#include "editor/LevelWindowKit.h"

// A dialog nobody answered fails the test.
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
    ::testing::AddGlobalTestEnvironment(new editortest::LevelWindowEnvironment);
    return RUN_ALL_TESTS();
}
