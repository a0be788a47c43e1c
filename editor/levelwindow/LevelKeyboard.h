// A level window worked without a pointer: in keyboard mode a cell cursor,
// moved by the arrows and kept in view, stands for the pointer, and keys
// press the tools where it is. A press of the pointer and a key's press go
// through one ToolPress, so each tool acts on the cell it is given the same
// way, one step of the history each.
#pragma once

#include "NQ_Types.h"

class LevelEditor;

// The keys of keyboard mode (virtual key codes), read in the level window.
enum : UInt8 {
    kKeyboardModeKey = 40, // K: keyboard mode on or off
    kInfoKey = 34,         // I: the marker's parameters at the cursor
    kSpaceKey = 49,        // a press of the tool at the cursor
    kPaletteKey = 97,      // F6: the keyboard to the pieces palette and back
    kBackspaceKey = 51,
    kForwardDeleteKey = 117,
};

// The level's edges, as the cursor's move is stopped at them.
enum : UInt8 {
    kEdgeLeft = 1,
    kEdgeRight = 2,
    kEdgeTop = 4,
    kEdgeBottom = 8,
};

// Turns keyboard mode on (the cursor on the pointer's cell when the pointer
// is over the view, else where it was, kept in view) or off.
void SetKeyboardMode(LevelEditor& editor, bool on);
// Moves the cursor to a cell (kept inside the level), scrolling the view so
// that it shows the cell, and redraws.
void MoveCursor(LevelEditor& editor, SInt32 column, SInt32 row);
// The keys typed in the editor's window this pass that keyboard mode and
// the selection take: the mode key, the arrows, Space, I, Delete, Backspace
// and Escape. A key taken is used up.
void LevelKeys(LevelEditor& editor);
// Whether keyboard mode is on and the editor's window holds the keyboard.
bool KeyboardHere(const LevelEditor& editor);
