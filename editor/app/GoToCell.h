// View > Go To Cell: the designer names a cell and the level window shows it.
#pragma once

#include <string>

#include "NQ_Types.h"

// Reads a cell's number as the designer typed it: a whole number, spaces
// around it allowed, however many digits (one past any level reads as a
// number past it); `written` gets it as typed, the spaces left out. False
// for anything else.
bool ReadCellNumber(const std::string& text, SInt32* number, std::string* written);
// Asks for a cell's x and y and centres the current level window's view on
// it; a cell outside the level is refused in words and the view stays.
void Menu_GoToCell();
