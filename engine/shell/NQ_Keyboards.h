// Keyboard state read from the key map, independently of the event queue.
// Engine key numbers: 0-127 virtual key codes, 128 + n modifier bit n
// (136 Command, 137 Shift, 138 Caps Lock, 139 Option, 140 Control).
#pragma once

#include "NQ_Types.h"

extern UInt8 keyToCode[256]; // engine key -> key-map position, 255 for none
extern UInt8 codeToKey[256]; // key-map position -> engine key, 255 for none

Byte KeyDown(unsigned char key);
Byte AnyKey();
// Whether key-map position p is down in the 16-byte map.
Byte KeyMapPositionDown(const UInt8 keyMap[16], UInt8 position);
