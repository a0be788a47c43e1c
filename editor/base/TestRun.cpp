#include "TestRun.h"

#include <algorithm>
#include <cstring>

#include "Globals.h"
#include "NQ_Dialogs.h"
#include "NQ_Engine.h"
#include "NQ_Launcher.h"
#include "NQ_Speech.h"

namespace {
constexpr OSType kTypeText = FourCC("TEXT");
const unsigned char kEmpty[1] = {0};
} // namespace

void InitLocalAppleEvents()
{
    if (NQP_AEInstallEventHandler(kEditorCreator, kTestRunEventID, AETestRunHandler, 0) != 0)
        ErrorDialog("Install Apple Event failed.", "'TNTR'", 0, 1);
    // Only a diagnostic: when another copy of the editor already listens,
    // this one goes on without it.
    // One editor on each display: a start on another display is another's.
    NQP_AEScopeToDisplay(kEditorCreator);
    NQP_AEListen(kEditorCreator);
}

OSErr AE_TestRun(const unsigned char* levelsFileName, const unsigned char* levelName)
{
    // A game that already runs is given back and brought forward, so the
    // launch's result only says whether to wait for a game that is starting.
    ProcessSerialNumber psn{0, 0};
    const short launched = LaunchApp(&mainApplFILE, &psn);
    const int32_t starting = launched == 0 ? int32_t(psn.lowLongOfPSN) : 0;

    NQPAppleEvent* event = NQP_AECreateEvent(kGameCreator, kTestRunEventID);
    if (!event) return -108;
    unsigned char block[kTestRunParamSize] = {};
    unsigned char* p = block;
    PtrWrite_Str255(p, levelsFileName ? levelsFileName : kEmpty);
    PtrWrite_Str31(p, levelName ? levelName : kEmpty);
    NQP_AEAddItem(event, kTypeText, block, sizeof block);
    const OSErr err = NQP_AESendToSignature(kGameCreator, event, starting);
    NQP_AEDisposeEvent(event);
    return err;
}

OSErr AETestRunHandler(const AppleEvent* event, AppleEvent*, intptr_t)
{
    SpeakString("event received");
    // Zeroed, so a shorter parameter shows only what was sent.
    unsigned char block[kTestRunParamSize] = {};
    size_t actual = 0;
    const OSErr err = NQP_AEGetNthItem(event, 1, kTypeText, block, sizeof block, &actual);
    // Any program of the user may send this event: one that cannot be read
    // is dropped without a word.
    if (err != 0) return err;
    AlertDialog(long(actual), long(sizeof block), "OK");
    // The level's name is a Str31 whatever its length byte claims.
    Str255 level = {};
    level[0] = std::min<unsigned char>(block[kTestRunLevelOffset], 31);
    std::memcpy(level + 1, block + kTestRunLevelOffset + 1, level[0]);
    AlertDialog(block, level, "OK");
    return err;
}

OSErr AE_OpenFile(FSSpec*)
{
    return 0;
}

void AE_OpenFilesDone() {}
