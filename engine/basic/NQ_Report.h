// Failure reports: what any layer calls when something goes wrong. The shell
// installs the reporter that shows them as its dialogs; without one they go
// to standard error, and a fatal one ends the program.
#pragma once

#include "NQ_Types.h"

#include <string>

// Set when a fatal error report begins; never cleared.
extern Boolean errorShutdown;

// Non-fatal alert: message, detail line and one button with the given title.
void AlertDialog(const unsigned char* message, const unsigned char* detail, const char* button);
void AlertDialog(const char* message, const char* detail, const char* button);
void AlertDialog(const char* message, long detail, const char* button);
void AlertDialog(const unsigned char* message, long detail, const char* button);
void AlertDialog(long message, long detail, const char* button);
// The same with texts in UTF-8, for names (a file's, say) that Mac Roman
// cannot spell; no length limit.
void AlertDialogUTF8(const std::string& message, const std::string& detail, const char* button);

// The error report: "Error:  " + message. With fatal set it does not return,
// except while a fatal error is already being handled: then, as for any report
// made during that time, it only calls the error-trap hook.
void ErrorDialog(const unsigned char* message, const unsigned char* detail, unsigned char view,
                 unsigned char fatal);
void ErrorDialog(const char* message, const char* detail, unsigned char view, unsigned char fatal);
void ErrorDialog(const unsigned char* message, short detail, unsigned char view, unsigned char fatal);
void ErrorDialog(const char* message, short detail, unsigned char view, unsigned char fatal);

// Debug-message hooks: show nothing and give back their third argument.
unsigned char DebugDialog(const char* message, const char* detail, unsigned char value);
unsigned char DebugDialog(const unsigned char* message, const unsigned char* detail, unsigned char value);

// How reports are shown and how a fatal one ends the program.
struct Reporter
{
    // An alert, or (error set) an error report whose message already starts
    // with "Error:  "; the button is "OK" for errors. Texts in UTF-8, the
    // button's title in Mac Roman. A reporter that shows the report to the
    // designer sounds the alert first for an error.
    void (*show)(const std::string& message, const std::string& detail, const char* button, bool error);
    // Ends the program after a fatal report; does not return.
    void (*endProgram)();
};

// Null puts back the standard-error reporter.
void SetReporter(const Reporter* reporter);
