// Utilities kept from the layout-window design: nothing calls them.
#pragma once

#include <string>

#include "NQ_FileClass.h"
#include "NQ_PlatformTypes.h"
#include "NQ_Types.h"

template <class T> class Array;
// Do nothing (never installed as the application's pixel-map hooks).
void DisposeGlobals();
void LockLocalPixMaps();
void UnlockLocalPixMaps();
// "Set alignment enums:" with eight fields, Save and Cancel. The fields
// start with `names` (when given) and hand back what was typed; the command
// of the button pressed is given back. Nothing keeps the names.
OSType AlignmentEnumsDialog(Str255* names = nullptr);
// A test alert.
void myFunction();
// Mounted volume n (from 1): its mount point in the file system's bytes.
// 0; nsvErr (-35) when there is no such volume.
OSErr GetIndVolume(SInt16 index, std::string* mountPoint);
// One alert per mounted volume, naming its mount point.
void GetMountedVolumes();
// The desktop's search for an application of the creator (the search that
// finds the game at start-up): 0 with the application folder in `app`,
// else kLSApplicationNotFoundErr.
OSErr FindAppInDesktopDatabase(OSType creator, FSRef* app);
// Appends a word to a list.
void AddGuessWord(Array<Str255>* list, const unsigned char* word);
