// The preferences windows run offscreen from the bundle's engine nib; the
// scripted responder answers them, and a dialog nobody answered fails the
// test that opened it.
#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "NQP_App.h"
#include "NQP_Dialog.h"
#include "NQ_InterfaceBuilder.h"
#include "NQ_Paths.h"

static void Unanswered(const char* message)
{
    ADD_FAILURE() << message;
}

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    NQP_InitApplication(argc, argv);
    NQP_ResponderEnable(true);
    NQP_ResponderSetFailureHook(Unanswered);
    if (const char* bundle = std::getenv("TARN_BUNDLE"))
        resourcesFOLD = std::string(bundle) + "/Contents/Resources";
    LoadNQEngineNib();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
