#include "ToolTerrain.h"

#include <string>
#include <vector>

#include "LevelEditor.h"
#include "LevelFill.h"
#include "LevelHistory.h"
#include "LevelTerrain.h"
#include "LevelTool.h"
#include "LevelView.h"
#include "NQ_EventHandler.h"
#include "NQ_Levels.h"
#include "NQ_ProgramUtils.h"
#include "NQ_Windows.h"
#include "Stroke.h"

namespace {

class Terrain final : public LevelTool
{
  public:
    Frame FrameShown() const override { return Frame::kBrush; }

    std::string Words(const LevelEditor&) const override
    {
        const char* fill = fillMODE == FillMode::kBox     ? "Box Fill"
                           : fillMODE == FillMode::kFlood ? "Flood Fill"
                                                          : nullptr;
        return fill ? std::string("Terrain ") + fill : "Terrain";
    }

    CCrsrHandle Cursor(const LevelEditor&, bool) const override { return nullptr; }

    bool Press(LevelEditor& editor, Point, bool byKey) override
    {
        if (PickedUpOrFilled(editor, byKey, &boxing)) return boxing;
        if (!editor.level || !editor.window) return false;
        SInt32 column = editor.cursorColumn, row = editor.cursorRow;
        if (!byKey) editor.FrameCell(&column, &row);
        if (!editor.InLevel(column, row)) {
            editor.SayRefused(
                "The Terrain tool paints nothing beyond the level's edge: press on a cell of the "
                "level.");
            return false;
        }
        ForgetNearestCells(editor);
        stepName = TerrainErases(editor) ? "Erase Terrain" : "Terrain";
        // One step for the whole stroke: each cell the pointer crosses is
        // painted as a pass reaches it, joined to the last by a line so a
        // quick drag leaves no gap.
        editor.history.Begin(editor.level, stepName);
        changed = false;
        // The pointer's press follows the pointer's path while the button
        // is held, to where it was released: every place the window system
        // reported, however quick the hand. Space's follows the cursor while
        // Space is held.
        editor.stroke.Begin(PathCell{column, row}, byKey ? Stroke::By::kKeys : Stroke::By::kPointer);
        if (!PaintTerrain(&editor, {row * editor.level->sizeX + column}, stepName, &changed)) {
            editor.stroke.End();
            editor.history.End(&editor);
            return false;
        }
        return true;
    }

    bool Along(LevelEditor& editor) override
    {
        if (boxing) return FollowBoxFill(&editor);
        // A step ended under the stroke (Undo chosen while the button was
        // down took it back) ends the stroke: nothing more is painted.
        if (!editor.level || !editor.window || !editor.history.Recording() || !editor.stroke.UnderWay())
            return false;
        // As the stamp's: a line past the view's edge paints along the edge, no cell out of sight.
        auto fit = [&editor](PathCell line) {
            const LevelView view = ViewOf(editor);
            const Rect r = view.CellRect(line.column, line.row);
            Point at{SInt16((r.top + r.bottom) / 2), SInt16((r.left + r.right) / 2)};
            ContainPoint(&at, &editor.portRect);
            PathCell cell{0, 0};
            view.CellAt(at.h, at.v, &cell.column, &cell.row);
            return cell;
        };
        bool ended = false;
        const std::vector<PathCell> cells =
            editor.stroke.Take([&editor](Point global) { return editor.CellAtGlobal(global); }, fit,
                               editor.StrokeHere(), &ended);
        std::vector<SInt32> line;
        for (const PathCell& c : cells)
            if (editor.InLevel(c.column, c.row)) line.push_back(c.row * editor.level->sizeX + c.column);
        if (!line.empty()) PaintTerrain(&editor, line, stepName, &changed);
        return !ended;
    }

    // Escape ends the stroke where it stands, what it painted kept, or a
    // Box Fill drag, filling nothing.
    bool Cancel(LevelEditor& editor) override
    {
        CancelBoxFill(&editor);
        editor.stroke.End();
        return true;
    }

    void Release(LevelEditor& editor) override
    {
        // A Box Fill drag filled (or was let go) at its release.
        if (boxing) {
            boxing = false;
            return;
        }
        editor.stroke.End();
        if (!changed) SayTerrainChangedNothing(editor, "The stroke");
        SayNearestCells(editor);
        editor.history.End(&editor);
    }

    void Keys(LevelEditor& editor) override { editor.ResizeBrushByKeys(); }

  private:
    bool boxing = false;
    const char* stepName = "Terrain";
    bool changed = false;
};

} // namespace

LevelTool& TerrainTool()
{
    static Terrain tool;
    return tool;
}
