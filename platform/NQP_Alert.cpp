/*
 * Alert texts go to standard error with empty strings for null ones, and each beep is counted even
 * when no application can sound it.
 */
#include "NQP_Alert.h"

#include <QApplication>

#include <cstdio>

void NQP_Alert(const char* message, const char* detail, const char* button, int)
{
    std::fprintf(stderr, "%s\n%s\n[%s]\n", message ? message : "", detail ? detail : "",
                 button ? button : "");
    std::fflush(stderr);
}

static int beeps = 0;

int NQP_BeepCount()
{
    return beeps;
}

void NQP_Beep()
{
    ++beeps;
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) QApplication::beep();
}
