// Interim failure reporting: writes the alert texts to standard error.
// The full reporting path replaces this file.
#include "NQ_Dialogs.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// The first byte of s is the count of characters after it, so the text needs no closing NUL and
// may contain one. A null s prints nothing.
static void PrintP(const unsigned char* s)
{
    if (s) std::fwrite(s + 1, 1, s[0], stderr);
}

void AlertDialog(const unsigned char* message, const unsigned char* detail, const char*)
{
    PrintP(message);
    // Written even when the message is null, so the detail is on the second line in either case.
    std::fputc('\n', stderr);
    PrintP(detail);
    std::fputc('\n', stderr);
}

void AlertDialog(const char* message, const char* detail, const char*)
{
    std::fprintf(stderr, "%s\n%s\n", message ? message : "", detail ? detail : "");
}

void AlertDialog(const char* message, long detail, const char*)
{
    std::fprintf(stderr, "%s\n%ld\n", message ? message : "", detail);
}

void AlertDialog(const unsigned char* message, long detail, const char*)
{
    PrintP(message);
    std::fprintf(stderr, "\n%ld\n", detail);
}

void AlertDialog(long message, long detail, const char*)
{
    std::fprintf(stderr, "%ld\n%ld\n", message, detail);
}

void ErrorDialog(const unsigned char* message, const unsigned char* detail, unsigned char, unsigned char fatal)
{
    // Goes out without a newline, so that the message AlertDialog prints next continues the same
    // line.
    std::fputs("Error:  ", stderr);
    AlertDialog(message, detail, "OK");
    // std::exit still runs atexit handlers and static destructors; a non-fatal report returns to
    // the caller.
    if (fatal) std::exit(1);
}

void ErrorDialog(const char* message, const char* detail, unsigned char, unsigned char fatal)
{
    std::fprintf(stderr, "Error:  %s\n%s\n", message ? message : "", detail ? detail : "");
    if (fatal) std::exit(1);
}

void ErrorDialog(const unsigned char* message, short detail, unsigned char, unsigned char fatal)
{
    std::fputs("Error:  ", stderr);
    // As a long, the detail goes to the overload that prints a number under a length-prefixed
    // message.
    AlertDialog(message, long(detail), "OK");
    if (fatal) std::exit(1);
}

void ErrorDialog(const char* message, short detail, unsigned char, unsigned char fatal)
{
    std::fprintf(stderr, "Error:  %s\n%d\n", message ? message : "", detail);
    if (fatal) std::exit(1);
}
