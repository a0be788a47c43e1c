// What the piece parameter dialogs share: the cell's dictionary, skill keys,
// and the loading, filling and reading of their windows.
#pragma once

#include <string>

#include "NQ_InterfaceBuilder.h"
#include "NQ_Types.h"

class PlistTag;

namespace params {

std::string CellKey(long cell);
// The cell's dictionary in the current level's tree; with create it (and the
// tree) is made when missing.
PlistTag* CellDictionary(long cell, bool create);
const char* SkillKey(int skill);
void MarkChanged();
double NotSet();
// A four-character code from its text (a code names a control).
OSType Code(const char* text);

// The window of the parameter nib, or null after an alert.
WindowRef LoadWindow(const char* name);
// Runs the dialog over the current level window; gives the ending command.
UInt32 Run(WindowRef window);
// Static texts anywhere in the window take the "^0".."^3" texts.
void FixLabels(WindowRef window);
// The skill tabs: handler installed, the tab of the remembered skill shown,
// and the text of `firstField` of that tab selected and focused (when given).
ControlRef SetupTabs(WindowRef window, OSType firstField);
// Remembers the tab showing as the skill of the next dialog.
void KeepTab(ControlRef tabs);
// A pop-up from the nib takes values 1 to its item count, on item 1 at first.
void FitPopup(ControlRef popup);

// Reals with up to 2 decimals and no trailing zeros; NaN as an empty field.
void ShowReal(ControlRef field, double value);
// Counts; below 0 as an empty field.
void ShowCount(ControlRef field, long value);
// The field's text bounded to 31 characters into `text` (a 32-byte buffer).
void ReadText(ControlRef field, unsigned char* text);
// An empty field reads as NaN.
double ReadReal(ControlRef field, unsigned char* text);
// An empty field reads as -1.
long ReadCount(ControlRef field, unsigned char* text);

} // namespace params
