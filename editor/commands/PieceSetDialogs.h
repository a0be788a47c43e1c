// The piece-set management dialogs: New, Rename, Delete and Duplicate Piece Set, the
// piece-set chooser, and the guard that keeps built-in sets unchanged.
#pragma once

#include <string>

#include "NQ_InterfaceBuilder.h"
#include "NQ_PlatformTypes.h"
#include "NQ_Types.h"

class PieceSet;

// The piece-set chooser: verb titles its default button and starts its
// window title; the chosen set's name goes to nameOut (a Str31). With
// keepOpen the window stays in psetDLOG for the caller to dispose of. True
// when the default button ended it.
bool ChoosePieceSetDialog(const unsigned char* verb, unsigned char* nameOut, UInt8 withBuiltIn,
                          UInt8 keepOpen);
// The chooser's window while a caller keeps it, else null.
extern WindowRef psetDLOG;

// The New Piece Set dialog's New button: false (after a refusal shown as a
// sheet) keeps the dialog open for another name.
Boolean NewPsetHandler(ControlRef button);
// The warning for a level that uses a set being deleted (^0 the level):
// 'ok  ' to remove it, 'not!'; removeAllOut takes the "Remove from all" box.
OSType ConfirmRemovePsetDialog(UInt8* removeAllOut);
// The built-in levels file's "Piece Sets" folder, as New Piece Set found it.
extern std::string mainPsetsFOLD;
// Renames a set's file without replacing another (tests put a failing one
// in its place).
extern OSErr (*renamePsetFilePROC)(const char* from, const char* to);

// Kept from an earlier design; nothing calls them. The two dialogs give the
// command of their button: 'ok  ' the first, 'dont' the second, 'not!'
// Cancel; `what` stands for ^0.
OSType BuiltInDataDialog(const unsigned char* what);
OSType WhichPartDialog(const unsigned char* what);
// True only for an application: a "*.app" folder or an executable file.
bool MyFilterProc(const char* path);

// The New Piece Set dialog: 'ok  ' with the set's name in nameOut (a Str31),
// 'not!' when cancelled, 0 when no slot was free.
OSType NewPieceSetDialog_NQ(UInt8 custom, unsigned char* nameOut);
void RenamePieceSetDialog();
void DeletePieceSetDialog();
// Duplicate Piece Set: a custom set chosen and copied under a new name asked
// for, with a base piece of its own (the first free slot) and its picture,
// alpha picture and terrain marks. 'ok  ' with the copy's name in nameOut (a
// Str31), 'not!' when cancelled or not written (nothing of it then stays),
// 0 when no slot was free or no custom levels file is open.
OSType DuplicatePieceSetDialog(unsigned char* nameOut);
