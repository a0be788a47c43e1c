// The levels-file commands: new, open, close and delete, and the chooser of a
// levels file. Names are Mac Roman, without the extension ".tnhlevels".
#pragma once

#include <string>

#include "NQ_PlatformTypes.h"
#include "NQ_Types.h"

// Asks for a name and creates, lists and opens a new levels file; true when
// a file was created.
bool Menu_NewLevelsFile();
// Opens the levels file of that name (without extension); true when it is open.
bool Menu_OpenLevelsFile(const char* name);
// Closes every level window, then the open levels file: false (the file left
// open) when the user cancelled a window's save prompt.
bool CloseLevelsFile();
// Asks which levels file to delete and moves it to the Trash; true when deleted.
bool Menu_DeleteLevelsFile();
// Offers the changed open levels for saving, then asks which levels file to
// delete: its name, or "" for none.
std::string DeleteLevelsFileDialog();
// The choose-a-levels-file dialog titled prompt + " Levels File", with a
// pop-up of the levels files: true on the prompt's button, with the name
// stored. With leaveOpen the dialog window stays in levelsFileDLOG.
bool ChooseLevelsFileDialog(const unsigned char* prompt, std::string* name, bool leaveOpen);
// Appends the levels files of the levels folder to the menu, sorted (an empty
// name as the disabled item "(unnamed pict)"), as many as the menu can number;
// gives the number appended.
SInt32 BuildLevelsFilePopup(MenuRef menu);
// The control ID of the choose-a-levels-file dialog's pop-up.
constexpr OSType kLevelsFilePopupSignature = FourCC("LvlF");
constexpr SInt32 kLevelsFilePopupControlID = 1;
// The choose-a-levels-file dialog's window while it is up, else null.
extern WindowRef levelsFileDLOG;
// Called by Menu_NewLevelsFile after the name was checked and before its
// folder is made (tests use it to stand for another program).
extern void (*newLevelsFileHOOK)();
