// The desktop's file dialogs, for the engine's files.
#pragma once

#include "NQ_FileClass.h"
#include "NQ_Types.h"

// The save-file dialog: 2 when cancelled; 1 with the chosen file made, set in
// `file` and opened (an existing file is replaced only with `replace`;
// otherwise 1 with `file` naming it, closed); 3 when it cannot be made.
SInt16 GetNewFile(OSType type, OSType creator, FileClass* file, const char* message, const char* defaultName,
                  UInt8 replace);
// The open-file dialog: 1 with the file open, 0 after an alert when it cannot
// be opened, 2 when cancelled. `types` holds `count` file types (OSType values,
// none or '****' for any file); the dialog offers the image files whose kind,
// by content and then by extension, is one of them, and every folder.
SInt16 GetOpenFile(char* types, char count, FileClass* file, UInt8 readWrite, UInt8 noFallback);
