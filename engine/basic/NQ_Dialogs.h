// The options of the standard dialogs and the failure reports.
#pragma once

#include "NQ_Types.h"

// The options of the next standard dialog: set by a caller right before one
// dialog and reset when that dialog ends, so a setting applies exactly once.
class DialogParams
{
  public:
    SInt16 extraWidth;
    SInt16 extraHeight;
    SInt16 buttonShift;
    SInt16 iconID; // -1: the dialog's own icon (0 stop, 1 note, 2 caution)
    Boolean shortInput;
    OSType iconCode; // not '????': the program's icon of this type
    Boolean showCancel;
    Str31 okTitle;
    Str31 cancelTitle;
    Str31 thirdTitle;
    Boolean numbersOnly;
    SInt16 minValue;
    SInt16 maxValue;
    Boolean lettersOnly;
    Boolean customFlag;
    WindowRef parentWindow;
    Boolean useSheet;
    Boolean bevelEndsDialog;

    DialogParams();
    void Reset();
    // A title over 31 characters leaves okTitle as it was.
    void SetOKString(const char* title);
};

extern DialogParams dlogPARAMS;
// Set when a fatal error report begins; never cleared.
extern Boolean errorShutdown;

// Non-fatal alert: message, detail line and one button with the given title.
void AlertDialog(const unsigned char* message, const unsigned char* detail, const char* button);
void AlertDialog(const char* message, const char* detail, const char* button);
void AlertDialog(const char* message, long detail, const char* button);
void AlertDialog(const unsigned char* message, long detail, const char* button);
void AlertDialog(long message, long detail, const char* button);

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
