// The cells a stroke crosses. A stroke is the pointer's path from its press to
// its release, as the window system reported it, read as it comes; each place
// is turned into a cell by the window, and each cell is joined to the one
// before by a line, so a quick hand leaves no gap. Every cell is given once a
// stroke, however often the path comes back to it.
#pragma once

#include <functional>
#include <unordered_set>
#include <vector>

#include "NQ_PlatformTypes.h"
#include "NQ_Types.h"

struct PathCell
{
    SInt32 column, row;
};

// The cells of the line from (fromColumn, fromRow) to (toColumn, toRow),
// the first left out and the last in: the cells whose centres lie nearest the
// straight line, one a column or a row, whichever axis the line runs along
// more, so that a diagonal steps corner to corner.
std::vector<PathCell> CellsOfLine(SInt32 fromColumn, SInt32 fromRow, SInt32 toColumn, SInt32 toRow);

class StrokePath
{
  public:
    // The cell a place of the path lands in: its window's mapping, with the
    // modifier word held there (the axis lock reads Shift).
    using CellAt = std::function<PathCell(Point global, UInt16 modifiers)>;

    // Follows the press the pump last took, which landed in `first`; that
    // cell is the stroke's first, given already. Without a path to follow (a
    // stroke made by keys, or a press no window reported) it follows nothing.
    void Begin(PathCell first, bool fromPointer);
    void End();
    bool Following() const { return press != 0; }
    // Where the stroke paints for a cell of the path's line: the cell itself
    // within the view, else the one at the view's edge where the brush stays
    // while the pointer is past it.
    using Fit = std::function<PathCell(PathCell line)>;

    // The cells the path reached since the last call, in order, each the
    // first time the stroke reaches it; `released` tells whether the path
    // has come to its release (read whole). The line runs between the places'
    // own cells, wherever they lie, and each of its cells is then fitted: a
    // quick motion out of the view paints what a slow one does, along the edge.
    std::vector<PathCell> Take(const CellAt& cellAt, const Fit& fit, bool* released = nullptr);
    // Marks a cell given (the window's own stroke cells).
    bool Give(PathCell cell);

  private:
    UInt32 press = 0;
    size_t read = 0;
    PathCell last{0, 0};
    std::unordered_set<UInt64> given;
};
