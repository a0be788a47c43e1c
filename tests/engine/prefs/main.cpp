// The launcher tests need the toolkit's application object (its event loop
// reaps ended children). Started with TARN_TEST_SLEEPER set, the program is
// instead the small application those tests launch: it waits to be ended.
#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>
#include <unistd.h>

#include "NQP_App.h"

int main(int argc, char** argv)
{
    if (std::getenv("TARN_TEST_SLEEPER")) {
        sleep(60);
        return 0;
    }
    QApplication app(argc, argv);
    NQP_InitApplication(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    return RUN_ALL_TESTS();
}
