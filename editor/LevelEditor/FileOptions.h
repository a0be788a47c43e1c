// The open levels file's options, kept in its "Options.txt".
#pragma once

#include "NQ_Types.h"

struct FilePrefs
{
    SInt8 version;
    Str31 cryptKey;
    Str31 startLevel;
};

extern FilePrefs filePREFS;

// Writes filePREFS into the open levels file; nothing when none is open.
void SaveFileOptions();
