// Failure reporting and the standard alerts.
#pragma once

#include "NQ_Types.h"

// Non-fatal alert: message, detail line and one button with the given title.
void AlertDialog(const unsigned char* message, const unsigned char* detail, const char* button);
void AlertDialog(const char* message, const char* detail, const char* button);
void AlertDialog(const char* message, long detail, const char* button);
void AlertDialog(const unsigned char* message, long detail, const char* button);
void AlertDialog(long message, long detail, const char* button);

// The error report: "Error:  " + message. With fatal set it does not return,
// except while a fatal error is already being handled.
void ErrorDialog(const unsigned char* message, const unsigned char* detail, unsigned char view,
                 unsigned char fatal);
void ErrorDialog(const char* message, const char* detail, unsigned char view, unsigned char fatal);
void ErrorDialog(const unsigned char* message, short detail, unsigned char view, unsigned char fatal);
void ErrorDialog(const char* message, short detail, unsigned char view, unsigned char fatal);
