/*
 * Translates key codes to bit positions in a 16-byte key map and tests whether a key is down. A
 * static object fills both tables during static initialisation, so a look-up made earlier would
 * read zeros.
 */
#include "NQ_Keyboards.h"

#include <initializer_list>

#include "NQP_Events.h"

UInt8 keyToCode[256];
UInt8 codeToKey[256];

namespace {
// Position of virtual key v: its three low bits b become 7 - b.
constexpr UInt8 Position(int v)
{
    // The flip cancels the one in KeyMapPositionDown: key 53 gets position 50, which is read back
    // as byte 6, bit 5.
    return UInt8((v & ~7) | (7 - (v & 7)));
}

struct KeyCodeConstructor
{
    KeyCodeConstructor()
    {
        for (auto& k : keyToCode)
            k = 255;
        auto keys = [](int from, int to) {
            for (int v = from; v <= to; ++v)
                keyToCode[v] = Position(v);
        };
        keys(0, 9);
        keys(11, 51);
        keys(53, 53);
        for (int v : {65, 67, 69, 71, 75, 76, 78})
            keys(v, v);
        keys(81, 89);
        keys(91, 92);
        keys(96, 101);
        for (int v : {103, 105, 107, 109, 111})
            keys(v, v);
        keys(113, 126);
        // Codes 55 to 59 are left out of the ranges above, so each position keeps a single key and
        // the inverse stays unambiguous.
        keyToCode[136] = Position(55); // Command
        keyToCode[137] = Position(56); // Shift
        keyToCode[138] = Position(57); // Caps Lock
        keyToCode[139] = Position(58); // Option
        keyToCode[140] = Position(59); // Control
        keyToCode[192] = Position(127);
        for (auto& c : codeToKey)
            c = 255;
        // Unmapped keys all write entry 255, which ends as 255.
        for (int k = 0; k < 256; ++k)
            codeToKey[keyToCode[k]] = UInt8(k);
    }
};
KeyCodeConstructor keyCodeConstructor;
} // namespace

Byte KeyMapPositionDown(const UInt8 keyMap[16], UInt8 position)
{
    if (position >= 128) return 0;
    return Byte((keyMap[position >> 3] >> (7 - (position & 7))) & 1);
}

Byte KeyDown(unsigned char key)
{
    UInt8 position = keyToCode[key];
    // Without a position there is nothing to test, so the keyboard is not polled.
    if (position == 255) return 0;
    UInt8 map[16];
    NQP_GetKeys(map);
    return KeyMapPositionDown(map, position);
}

Byte AnyKey()
{
    return Byte(NQP_AnyKeyDown() ? 1 : 0);
}
