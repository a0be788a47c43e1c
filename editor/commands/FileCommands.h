// File > Options... and File > Password...: the open levels file's start
// level and the password its levels and custom piece sets are enciphered with.
#pragma once

#include <string>
#include <vector>

#include "NQ_Types.h"

// Runs the File Options dialog and, on Save, writes "Options.txt".
void Menu_FileOptions();
// The File Options dialog: on 'ok  ' the chosen start level is in filePREFS
// (left as it was when the levels file has no level). Gives the command of
// the button that ended it.
OSType FileOptionsDialog();
// Asks for a new password and re-enciphers the open levels file under it.
void Menu_FilePassword();
// Re-enciphers every level, custom piece set and enciphered custom sky map of
// the open levels file from oldKey to newKey (plain sky maps stay plain) and stores newKey in
// "Options.txt", all or nothing. A file that cannot be read, or is damaged,
// or that another program adds, removes or changes meanwhile, stops it. When
// changed, the number of files under another key that were left as they were
// (their names in `left`); otherwise -1: every file reads under oldKey again
// (after an alert naming the file and the reason) and filePREFS keeps oldKey.
SInt16 EncryptLevelsFile(const unsigned char* oldKey, const unsigned char* newKey,
                         std::vector<std::string>* left = nullptr);
// Finishes a password change that an earlier version of the program left
// interrupted in the open levels file (the change itself now runs as a
// LevelsTransaction): every file left in its backup is put back where the one
// in place does not read under filePREFS's key, and the backup is removed
// (with an alert). Does nothing when no change was interrupted. A change
// folder that holds anything the change does not make (a link, another
// folder, a file that is not this levels file's) is left as it is, with one
// alert.
void RepairPasswordChange();

// The File Options dialog's start-level pop-up.
constexpr OSType kStartLevelPopupSignature = FourCC("StLv");
constexpr SInt32 kStartLevelPopupControlID = 1;
// The hidden folder inside a levels file where an earlier version's password
// change kept its new copies ("new") and the originals they replace ("old").
constexpr const char kPasswordChangeFolder[] = ".Password Change";
