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
#include "StrokePath.h"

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
        if (PickedUpOrFilled(editor, byKey)) return false;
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
        if (!PaintTerrain(&editor, {row * editor.level->sizeX + column}, stepName, &changed)) {
            editor.history.End(&editor);
            return false;
        }
        // A key's press paints its one cell. The pointer's follows the
        // pointer's path while the button is held, to where it was released:
        // every place the window system reported, however quick the hand.
        path.Begin(PathCell{column, row}, !byKey);
        last = PathCell{column, row};
        if (byKey) {
            Release(editor);
            return false;
        }
        return true;
    }

    bool Along(LevelEditor& editor) override
    {
        // A step ended under the stroke (Undo chosen while the button was
        // down took it back) ends the stroke: nothing more is painted.
        if (!editor.level || !editor.window || !editor.history.Recording()) return false;
        auto cellAt = [&editor](Point global, UInt16) {
            const Point at = GlobalToWindow(editor.window, global);
            PathCell cell{0, 0};
            ViewOf(editor).CellAt(at.h, at.v, &cell.column, &cell.row);
            return cell;
        };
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
        // Read before the path: a release that came before this look is in it.
        const bool held = PressHeld() != 0;
        std::vector<PathCell> cells;
        bool released = false;
        if (path.Following()) {
            cells = path.Take(cellAt, fit, &released);
        } else {
            // A press no window reported: the pointer as it is now.
            const PathCell at = fit(cellAt(PressPointer(), 0));
            cells = CellsOfLine(last.column, last.row, at.column, at.row);
            last = at;
        }
        std::vector<SInt32> line;
        for (const PathCell& c : cells)
            if (editor.InLevel(c.column, c.row)) line.push_back(c.row * editor.level->sizeX + c.column);
        if (!line.empty()) PaintTerrain(&editor, line, stepName, &changed);
        return held && !released;
    }

    void Release(LevelEditor& editor) override
    {
        path.End();
        if (!changed) SayTerrainChangedNothing(editor, "The stroke");
        SayNearestCells(editor);
        editor.history.End(&editor);
    }

    void Keys(LevelEditor& editor) override { editor.ResizeBrushByKeys(); }

  private:
    StrokePath path;
    PathCell last{0, 0};
    const char* stepName = "Terrain";
    bool changed = false;
};

} // namespace

LevelTool& TerrainTool()
{
    static Terrain tool;
    return tool;
}
