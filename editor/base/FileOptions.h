// The open levels file's options, kept in its "Options.txt": a property list
// enciphered as a whole under optionsCryptKEY, with the keys "Version",
// "Crypt Key" and "Start Level" in that order.
#pragma once

#include "NQ_Types.h"

struct FilePrefs
{
    SInt8 version;
    Str31 cryptKey;   // the levels file's password; empty when it has none
    Str31 startLevel; // the level the game starts the file with; empty when none is set
};

extern FilePrefs filePREFS;

// Reads the open levels file's options into filePREFS (cleared first: a key
// the file lacks reads as 0 or empty) and asks for the password when the
// file has one. 0 when loaded; 1 (after an alert) when no levels file is
// open; 2 when the levels file cannot stay open (its opener closes it): the password was refused,
// or the options file is missing, empty or unreadable (after an alert).
SInt16 LoadFileOptions();

// Writes filePREFS into the open levels file's "Options.txt" through the
// safe-save path. 0 when the file was replaced, and when no levels file is
// open; -1 after an alert when it was not, the old file left as it was (also
// for a password or start level the property-list text cannot store).
SInt16 SaveFileOptions();
// SaveFileOptions without its alert, for callers that report a failure
// themselves. Nothing is written when filePREFS holds what the file held when
// it was last read or written here: another editor's change to it stays.
SInt16 WriteFileOptions();
// The reason (an errno) of WriteFileOptions' last failure to write; 0 when it
// failed before the file system was asked.
extern int optionsERROR;
// Whether "Options.txt" of the open levels file now names another password
// than it did when this program last read or wrote it: another editor
// changed the password, and nothing may be written under the old one.
bool OptionsKeyChangedOnDisk();
// Whether the open levels file names a start level that is not one of its
// levels (the game could not begin it). An empty start level is not missing:
// the editor sets one at the first save and at quit.
bool StartLevelIsMissing();
