// Cursors are made from pictures by the toolkit: its application object runs.
#include <QApplication>

#include <gtest/gtest.h>

#include "NQP_App.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    NQP_InitApplication(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
