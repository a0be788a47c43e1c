#include "BuiltInSets.h"

#include "NQ_BasicUtils.h"
#include "NQ_Dialogs.h"
#include "NQ_Engine.h"
#include "NQ_Levels.h"

bool didAlert = false;

bool CheckBuiltInModify(PieceSet* set)
{
    if (!set || !set->builtIn) return false;
    Beep();
    if (!didAlert) {
        dlogPARAMS.extraWidth = -48;
        dlogPARAMS.extraHeight = -32;
        AlertDialog("Built-in piece sets cannot be modified.", "", "OK");
        dlogPARAMS.Reset();
        didAlert = true;
    }
    return true;
}
