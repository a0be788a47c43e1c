#include "LevelTools.h"

#include "LevelEditor.h"
#include "LevelRegion.h"
#include "LevelTerrain.h"
#include "LevelTool.h"
#include "LevelZoom.h"
#include "ToolHand.h"
#include "ToolParams.h"
#include "ToolPickUp.h"
#include "ToolSelect.h"
#include "ToolStamp.h"
#include "ToolTerrain.h"

namespace {

// The tool whose press is under way, followed by the passes; null for none.
LevelTool* pressedTOOL = nullptr;

void EndToolPress(LevelEditor& editor)
{
    LevelTool* tool = pressedTOOL;
    pressedTOOL = nullptr;
    if (!tool) return;
    // Its path, to its release, is followed before the press ends.
    tool->Along(editor);
    tool->Release(editor);
}

} // namespace

LevelTool& ToolOf(const LevelEditor& editor)
{
    switch (editor.tool) {
    case 0:
        return terrainTOOL ? TerrainTool() : StampTool();
    case 1:
        return PickUpTool();
    case 2:
        return ParamsTool();
    case kSelectTool:
        return SelectTool();
    default:
        return HandTool();
    }
}

void ToolPress(LevelEditor& editor, Point at, bool byKey)
{
    EndToolPress(editor);
    // Below a pixel a cell a press, or Space at the cursor, brings its cell to 1:1.
    if (byKey ? ActualSizeAtCell(editor, editor.cursorColumn, editor.cursorRow)
              : ActualSizeAtPress(editor, at.h, at.v))
        return;
    editor.PlaceFrameAtPress(at);
    LevelTool& tool = ToolOf(editor);
    // A key's press goes on while Space is held, as the pointer's while the button is.
    if (tool.Press(editor, at, byKey)) pressedTOOL = &tool;
}

void ToolPassPress(LevelEditor& editor)
{
    LevelTool& tool = ToolOf(editor);
    if (pressedTOOL == &tool) return;
    EndToolPress(editor);
    if (tool.PassPress(editor)) pressedTOOL = &tool;
}

void FollowToolPress(LevelEditor& editor)
{
    LevelTool* tool = pressedTOOL;
    if (!tool || tool->Along(editor)) return;
    pressedTOOL = nullptr;
    tool->Release(editor);
}

bool CancelToolPress(LevelEditor& editor)
{
    return pressedTOOL && pressedTOOL->Cancel(editor);
}

bool ToolPressUnderWay()
{
    return pressedTOOL != nullptr;
}
