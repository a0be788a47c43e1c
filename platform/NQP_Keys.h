// Mac virtual key codes from X11 key codes (physical position) and from
// toolkit key numbers (synthetic events, which carry no scan code).
#pragma once

#include <cstdint>

enum : uint8_t {
    kNQPNoKey = 0xFF,
};

// The Mac key code at the physical position of an X11 key code, or kNQPNoKey.
uint8_t NQP_MacKeyFromX11(uint32_t x11KeyCode);
// The Mac key code for a toolkit key number (Qt::Key), keypad keys told apart
// by `keypad`; kNQPNoKey when the key has no Mac counterpart.
uint8_t NQP_MacKeyFromQtKey(int qtKey, bool keypad);
// The Mac control code a non-printing key types (Return 13, Enter 3, arrows
// 28-31, ...), or 0 when the key types a printing character.
uint8_t NQP_ControlCodeForMacKey(uint8_t macKey);
// The character the key types without modifiers on a US layout (0 when none).
uint8_t NQP_CharForMacKey(uint8_t macKey);
