// Debug messages with numbers; like the text forms, they show nothing.
#pragma once

#include "NQ_Types.h"

unsigned char DebugDialog(const char* message, long value, unsigned char flag);
unsigned char DebugDialog(long message, long value, unsigned char flag);
unsigned char DebugDialog(const unsigned char* message, long value, unsigned char flag);
