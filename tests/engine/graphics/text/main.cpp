// Text drawn into pixel maps needs the toolkit's application object.
#include <QApplication>

#include <gtest/gtest.h>

#include "NQP_App.h"

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // Death tests fork; the toolkit's threads make the re-executing style the safe one.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    QApplication app(argc, argv);
    NQP_InitApplication(argc, argv);
    return RUN_ALL_TESTS();
}
