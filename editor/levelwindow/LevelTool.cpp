/*
 * Sorts out the presses of a brush tool that are no stroke: Control is asked before the fill mode,
 * so a pick-up wins while a fill is chosen.
 */
#include "LevelTool.h"

#include "LevelEditor.h"
#include "LevelFill.h"
#include "NQ_EventHandler.h"

namespace {
// Control alone held, as the modifiers' word has it.
constexpr long kExactlyControl = 140;
} // namespace

LevelTool::~LevelTool() = default;

bool LevelTool::PickedUpOrFilled(LevelEditor& editor, bool byKey, bool* goesOn)
{
    *goesOn = false;
    if (ModifierEvent(kExactlyControl)) {
        editor.PickupPieces();
        return true;
    }
    if (fillMODE != FillMode::kNone) {
        *goesOn = FillPress(&editor, !byKey);
        return true;
    }
    return false;
}
