// A stroke of a tool that paints (the stamp, its eraser and random brush, the
// Terrain tool and its eraser, a fill's anchor): begun at a press, in the
// cell the brush stood on there, and ended at the release, at Escape, or when
// the step it paints into was ended under it. It owns the press's path, the
// axis lock Shift takes, and the cell the brush stands on, which the frame
// over the view is drawn from. A stroke by keys (Space held in keyboard mode)
// follows the cursor instead of a path, and ends when Space is let go.
#pragma once

#include <functional>
#include <vector>

#include "NQ_Types.h"
#include "StrokePath.h"

class Stroke
{
  public:
    enum class By { kPointer, kKeys };

    // The cell of the view under a place of the pointer (global), before any lock.
    using CellAt = std::function<PathCell(Point global)>;
    // Where the brush stands for a cell of the stroke's line: within the view.
    using Fit = StrokePath::Fit;

    // Begun with the brush on `first` (a cell already given). A pointer's
    // stroke follows the path of the press the pump last took.
    void Begin(PathCell first, By by);
    void End();
    bool UnderWay() const { return underWay; }
    bool ByKeys() const { return underWay && by == By::kKeys; }

    // The cells reached since the last call, in order, each the first time
    // the stroke reaches it, held to the lock: along the pointer's path, or,
    // for a stroke with no path (by keys, or a press no window reported),
    // along the line from where the brush stood to `here`, the cell of the
    // cursor or of the pointer now. `ended` tells whether the stroke has
    // come to its end (the release, or Space let go).
    std::vector<PathCell> Take(const CellAt& cellAt, const Fit& fit, PathCell here, bool* ended);

    // The cell the brush stands on for the cell `at`: held to the lock's
    // row or column while the stroke is under way.
    PathCell Held(PathCell at) const;
    // Where the brush stands: the last cell the stroke reached.
    PathCell Brush() const { return brush; }

  private:
    // The lock, decided once, at the first move that takes the brush off
    // the press's cell: Shift held then keeps a move that stays in the row
    // to the row; any other (a diagonal too) to the column.
    enum class Lock { kUndecided, kNone, kRow, kColumn };
    void Decide(PathCell fitted, UInt16 modifiers);
    std::vector<PathCell> Reach(PathCell to, const Fit& fit, UInt16 modifiers);

    StrokePath path;
    bool underWay = false;
    By by = By::kPointer;
    PathCell press{0, 0}, brush{0, 0}, last{0, 0};
    Lock lock = Lock::kUndecided;
};
