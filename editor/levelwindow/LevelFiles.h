// Opening a level of the open levels file into its window, and saving it.
#pragma once

#include <string>

#include "NQ_Types.h"

typedef struct OpaqueControlRef* ControlRef;
class LevelEditor;

// Opens the level of that name (a Str31) of the open levels file in a new
// level window and makes it current: null when the file is missing (nothing
// said) or the level cannot be opened (after its alert). Opens a level that
// is open already once more: Menu_OpenLevel is the command that refuses that.
WindowRef OpenLevelByName(const unsigned char* name);
// The list a merge left beside the level `name` (a Str31) of the open levels
// file: its cells become the editor's conflicts, in reading order, and the
// designer is told in an alert. Nothing for no list, or one found stale (its
// level resolved without the editor).
void ReadMergeConflicts(LevelEditor& editor, const unsigned char* name);
// Why a level's file could not be read, for the second line of "Error opening
// level": from the system's reason it would not open (error), else from what
// its load gave (load); empty when neither tells.
std::string LevelOpenReason(int error, SInt16 load);
// Opens the level named by an item of the Level menu in a new level window.
void Menu_OpenLevel(SInt16 item);
// View > Next Level Window: the open level window furthest back comes to the
// front with the keyboard, so that the key taken again goes round them all.
// Nothing with one level window.
void Menu_NextLevelWindow();
// Saves the current level: 'ok  ' saved, 'not!' failed or cancelled, 'dont'
// the user chose Don't Save (offered only with offerDont). With ask the
// palette window closes and the question comes first, as a sheet.
OSType Menu_SaveLevel(bool offerDont, bool ask);
// The Save command: Menu_SaveLevel asking, then the palette window back where
// it was, whatever the answer.
OSType SaveLevelCommand();
// A Save / Cancel / Don't Save dialog: the command of the button pressed.
OSType SaveDialog(const unsigned char* message);

// The push buttons of a standard dialog: the default one at button position
// 0 giving 'ok  ', the cancel one at position 1 giving 'not!'. Gives the
// default button.
ControlRef AddDialogButtons(WindowRef dialog, const Rect& local, const char* okTitle,
                            const char* cancelTitle);

// Whether a typed level name can become a level: a file name of the levels
// file, a property-list value and key. Refuses "/", NUL, "." and "..", the
// characters property-list text cannot store, and names over 31 characters.
bool IsUsableLevelName(const unsigned char* name);

// The file name of a level (a Str31): the name and ".plist".
std::string LevelFileName(const unsigned char* name);
// The bytes of a Pascal string.
std::string Bytes(const unsigned char* p);
// Whether two Pascal strings hold the same bytes.
bool SameBytes(const unsigned char* a, const unsigned char* b);
// The open levels file's name without its extension (a Str255), for the questions.
void FileStem(unsigned char* out);
// The level window of a level of that name, else null.
WindowRef WindowOfLevel(const unsigned char* name);
// The frontmost level window, else null.
WindowRef FrontLevelWindow();

// Test seam. Called with the result of loading a level being opened; its
// answer is used in its place.
extern SInt16 (*openLevelLoadHOOK)(SInt16 err);
