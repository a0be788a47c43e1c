// The engine's calls on the platform's windows, ports and menus, the texts
// of the next dialogs, and the alert sound.
#pragma once

#include "NQ_PlatformTypes.h"
#include "NQ_Types.h"

void SetPort_(WindowRef window, GDHandle device);
void SetPort_Window(WindowRef window, GDHandle device = nullptr);
Rect GetPortRect(WindowRef window);
Rect GetWindowPortRect(WindowRef window);
// Appends the text as the menu's last item (metacharacters interpreted); gives its number.
SInt16 AppendMenuItem(MenuRef menu, const unsigned char* text);
// Repaints the rectangle of the window (null: its whole port) from its pixel map.
void FlushWindow(WindowRef window, Rect* rect);
// A point on the screen in the window's coordinates.
Point GlobalToWindow(WindowRef window, Point global);
// The mouse in the window's coordinates.
Point WindowMouse(WindowRef window);
// Marks the rectangle of the window (its coordinates) to be redrawn.
void InvalWindowRect(WindowRef window, const Rect& rect);

// The texts that replace "^0".."^3" in the static texts of the next dialogs.
void ParamText_(const unsigned char* text0, const unsigned char* text1, const unsigned char* text2,
                const unsigned char* text3);
// The text of "^n" (n 0..3); empty for any other n.
const unsigned char* ParamTextValue(int n);

// The desktop's alert sound.
void Beep();
