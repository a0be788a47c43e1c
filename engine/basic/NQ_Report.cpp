/*
 * Turns alerts and errors into calls on a replaceable reporter, which shows the text and can end
 * the program. The overloads convert their arguments and lead to one alert and one error routine.
 * A fatal error sets errorShutdown, shows its message, runs the application's error trap and then
 * asks the reporter to end the program; later errors only reach the trap.
 */
#include "NQ_Report.h"

#include "NQ_BasicUtils.h"
#include "NQ_Globals.h"
#include "NQ_MacRoman.h"
#include "NQ_StringUtils.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

Boolean errorShutdown = 0;

// Texts reach standard error as UTF-8.
static void ShowOnStandardError(const std::string& message, const std::string& detail, const char* button,
                                bool)
{
    std::string b = button ? MacRomanToUTF8(button) : std::string();
    std::fprintf(stderr, "%s\n%s\n[%s]\n", message.c_str(), detail.c_str(), b.c_str());
    std::fflush(stderr);
}

static void EndWithFailure()
{
    // A fatal report made from the program's own exit (a static destructor)
    // must not run exit again.
    static bool exiting = false;
    if (exiting) {
        // _Exit runs no exit handlers and need not flush open streams, so they are flushed by hand
        // first.
        std::fflush(nullptr);
        std::_Exit(1);
    }
    // Set before exit is called, since the destructors that exit runs may lead back here.
    exiting = true;
    std::exit(1);
}

static const Reporter standardErrorReporter = {ShowOnStandardError, EndWithFailure};
static const Reporter* reporter = &standardErrorReporter;

// Only the pointer is kept, so the reporter must outlive its use. Null brings back the standard
// error reporter.
void SetReporter(const Reporter* r)
{
    reporter = r ? r : &standardErrorReporter;
}

void AlertDialog(const unsigned char* message, const unsigned char* detail, const char* button)
{
    reporter->show(PStrToUTF8(message), PStrToUTF8(detail), button, false);
}

// Takes text that is already UTF-8 and passes it on without going through a Pascal string.
void AlertDialogUTF8(const std::string& message, const std::string& detail, const char* button)
{
    reporter->show(message, detail, button, false);
}

void AlertDialog(const char* message, const char* detail, const char* button)
{
    AlertDialog(PStr(message), PStr(detail), button);
}

void AlertDialog(const char* message, long detail, const char* button)
{
    AlertDialog(PStr(message), PStr(Str("%d", detail)), button);
}

void AlertDialog(const unsigned char* message, long detail, const char* button)
{
    AlertDialog(message, PStr(Str("%d", detail)), button);
}

void AlertDialog(long message, long detail, const char* button)
{
    AlertDialog(PStr(Str("%d", message)), PStr(Str("%d", detail)), button);
}

// The error-trap hook is not entered again by a report that it makes itself,
// which would otherwise call it again without end.
static void CallErrorTrap()
{
    static bool trapping = false;
    if (trapping) return;
    trapping = true;
    APPL.ErrorTrap();
    trapping = false;
}

void ErrorDialog(const unsigned char* message, const unsigned char* detail, unsigned char,
                 unsigned char fatal)
{
    // Reports never nest: once a fatal error is being handled, only the hook runs.
    if (errorShutdown) {
        CallErrorTrap();
        return;
    }
    // Set before anything is shown, so an error raised while reporting this one takes the branch
    // above.
    if (fatal) errorShutdown = 1;

    // "Error:  " + message, cut to what a Str255 holds.
    Str255 text;
    CopyCString255("Error:  ", text);
    if (message) {
        // The prefix takes 8 characters, leaving room for 247; a message of 250 loses its last 3.
        unsigned room = 255 - text[0];
        unsigned n = message[0] < room ? message[0] : room;
        std::memcpy(text + 1 + text[0], message + 1, n);
        text[0] = UInt8(text[0] + n);
    }
    reporter->show(PStrToUTF8(text), PStrToUTF8(detail), "OK", true);

    // The trap runs while the program is still whole, before the reporter ends it. If a custom
    // endProgram returns, so does this call, and callers must cope with that.
    if (fatal) {
        CallErrorTrap();
        reporter->endProgram();
    }
}

void ErrorDialog(const char* message, const char* detail, unsigned char view, unsigned char fatal)
{
    ErrorDialog(PStr(message), PStr(detail), view, fatal);
}

void ErrorDialog(const unsigned char* message, short detail, unsigned char view, unsigned char fatal)
{
    ErrorDialog(message, PStr(Str("%d", detail)), view, fatal);
}

void ErrorDialog(const char* message, short detail, unsigned char view, unsigned char fatal)
{
    ErrorDialog(PStr(message), PStr(Str("%d", detail)), view, fatal);
}

// Shows nothing and hands back the value it was given, so the caller carries on with its own
// default.
unsigned char DebugDialog(const char*, const char*, unsigned char value)
{
    return value;
}
unsigned char DebugDialog(const unsigned char*, const unsigned char*, unsigned char value)
{
    return value;
}
