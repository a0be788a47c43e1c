/*
 * Tells callers whether a piece set may be changed, with didAlert carrying the memory of the one
 * alert between calls.
 */
#include "PieceSetDialogs.h"

#include "NQ_BasicUtils.h"
#include "NQ_Dialogs.h"
#include "NQ_Levels.h"

WindowRef psetDLOG = nullptr;
bool didAlert = false;

bool CheckBuiltInModify(PieceSet* set)
{
    // A null set counts as modifiable, so callers need their own null check.
    if (!set || !set->builtIn) return false;
    Beep();
    if (!didAlert) {
        dlogPARAMS.extraWidth = -48;
        dlogPARAMS.extraHeight = -32;
        AlertDialog("Built-in piece sets cannot be modified.", "", "OK");
        didAlert = true;
    }
    return true;
}

bool ChoosePieceSetDialog(const unsigned char*, unsigned char*, UInt8, UInt8)
{
    return false;
}
