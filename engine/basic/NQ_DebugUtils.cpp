/*
 * Turns numeric arguments into decimal text and hands them to the text forms of DebugDialog, whose
 * result comes back unchanged.
 */
#include "NQ_DebugUtils.h"

#include <cstdio>

#include "NQ_Dialogs.h"

unsigned char DebugDialog(const char* message, long value, unsigned char flag)
{
    char detail[32];
    std::snprintf(detail, sizeof detail, "%d", int(value));
    return DebugDialog(message, detail, flag);
}

// Only the message is converted here; the value passes on to the overload above, which converts it
// in turn.
unsigned char DebugDialog(long message, long value, unsigned char flag)
{
    char text[32];
    std::snprintf(text, sizeof text, "%d", int(message));
    return DebugDialog(text, value, flag);
}

unsigned char DebugDialog(const unsigned char* message, long value, unsigned char flag)
{
    char detail[32];
    std::snprintf(detail, sizeof detail, "%d", int(value));
    unsigned char p[33];
    // Builds the length-prefixed form: "42" becomes the bytes 2, '4', '2', without a closing NUL.
    int n = 0;
    for (; detail[n] && n < 32; ++n)
        p[n + 1] = static_cast<unsigned char>(detail[n]);
    p[0] = static_cast<unsigned char>(n);
    return DebugDialog(message, p, flag);
}
