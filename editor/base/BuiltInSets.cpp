#include "BuiltInSets.h"

#include "AppSlots.h"

#include "NQ_BasicUtils.h"
#include "NQ_Windows.h"
#include "NQ_Dialogs.h"
#include "NQ_Engine.h"
#include "NQ_Levels.h"

bool didAlert = false;

bool CheckBuiltInModify(PieceSet* set)
{
    if (!set || !set->builtIn) return false;
    Beep();
    constexpr const char* kRefusal = "Built-in piece sets cannot be modified.";
    if (!didAlert) {
        dlogPARAMS.extraWidth = -48;
        dlogPARAMS.extraHeight = -32;
        AlertDialog(kRefusal, "", "OK");
        dlogPARAMS.Reset();
        didAlert = true;
    } else {
        // The alert comes once a run; after it the refusal is said in the
        // window's strip, not by the beep alone (no sound device, no beep).
        SayInFrontWindow_App(kRefusal);
    }
    return true;
}
