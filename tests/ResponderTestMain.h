// The main of a test program that runs real dialogs offscreen: the toolkit's
// application object, the scripted responder answering every dialog, and a
// dialog nobody answered failing the test that opened it. Its message and the
// dialog's texts also go to standard error, where tests of fatal reports look
// for them.
#pragma once

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "NQP_App.h"
#include "NQP_Dialog.h"
#include "NQP_Testing.h"
#include "NQ_InterfaceBuilder.h"
#include "NQ_Paths.h"

namespace testmain {

struct Options
{
    bool engineNib = false;        // load the engine nib from $TARN_BUNDLE first
    bool threadsafeDeaths = false; // death tests re-run the program (threads are running)
};

inline void Unanswered(const char* message)
{
    std::fprintf(stderr, "%s\n", message);
    if (!NQP_ResponderRecords().empty())
        for (const std::string& text : NQP_ResponderRecords().back().texts)
            std::fprintf(stderr, "  %s\n", text.c_str());
    ADD_FAILURE() << message;
}

// Runs every test; `beforeTests` (may be null) runs once gtest is set up.
inline int Run(int argc, char** argv, Options options, void (*beforeTests)() = nullptr)
{
    QApplication app(argc, argv);
    NQP_InitApplication(argc, argv);
    // Only the tests move the program to the back: a window closed by one
    // test must not leave the toolkit's focus, and the program, elsewhere
    // for the next.
    NQP_TestIgnoreDesktopFocus(true);
    NQP_ResponderEnable(true);
    NQP_ResponderSetFailureHook(Unanswered);
    if (options.engineNib) {
        if (const char* bundle = std::getenv("TARN_BUNDLE"))
            resourcesFOLD = std::string(bundle) + "/Contents/Resources";
        LoadNQEngineNib();
    }
    ::testing::InitGoogleTest(&argc, argv);
    if (options.threadsafeDeaths) GTEST_FLAG_SET(death_test_style, "threadsafe");
    if (beforeTests) beforeTests();
    const int result = RUN_ALL_TESTS();
    // Closing the offscreen platform's X connection can wait forever on a GL
    // driver thread on a loaded machine, after every test has passed. The
    // results are written, so the program ends here, after the leak check.
    std::fflush(nullptr);
#if defined(__SANITIZE_ADDRESS__)
    __lsan_do_leak_check();
#endif
    std::_Exit(result);
}

} // namespace testmain
