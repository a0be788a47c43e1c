// The test run: the editor starts the game and sends it the event that names
// the levels file and the level to play. The editor also receives the same
// event under its own signature, a diagnostic that shows what arrived.
#pragma once

#include <cstdint>

#include "NQ_AppleEvents.h"
#include "NQ_Types.h"

constexpr OSType kGameCreator = FourCC("TNH\xC6"); // the game's signature
constexpr OSType kEditorCreator = FourCC("TNHE");  // the editor's own
constexpr OSType kTestRunEventID = FourCC("TNTR");
// The event's parameter: the levels file's name as a Str255 at 0, the
// level's name as a Str31 at 256.
constexpr size_t kTestRunParamSize = 288;
constexpr size_t kTestRunLevelOffset = 256;

// Installs the diagnostic receiver of the editor's own test-run event and
// listens for it.
void InitLocalAppleEvents();
// Launches the game (mainApplFILE) and sends it the test-run event for the
// level `levelName` (Str31) of the levels file `levelsFileName` (Str255).
// 0, or the first error of sending it.
OSErr AE_TestRun(const unsigned char* levelsFileName, const unsigned char* levelName);
// Speaks, then shows the parameter's size read and its two names.
OSErr AETestRunHandler(const AppleEvent* event, AppleEvent* reply, intptr_t refCon);

// Hooks of the open-documents event, which the editor does not install.
OSErr AE_OpenFile(FSSpec* file);
void AE_OpenFilesDone();
