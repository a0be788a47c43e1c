// The piece usage alert: one piece shown beside a message.
#pragma once

#include "NQ_Types.h"

// Shows the message for the global piece `piece`; null gives "The level
// \"^0\" is using this piece.". With okOnly, a beep first and a single "OK".
// Gives the command of the button pressed: 'ok  ' (Continue or OK), 'not!' (Stop).
// A reader hears the piece by the name its set keeps for it, else as `shown`
// (UTF-8) where given, else by its number in its set.
OSType PieceUsageDialog(SInt32 piece, const unsigned char* message, UInt8 okOnly,
                        const char* detail = nullptr, const char* shown = nullptr);
