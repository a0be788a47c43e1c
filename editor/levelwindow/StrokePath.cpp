#include "StrokePath.h"

#include <algorithm>
#include <cstdlib>

#include "NQP_PressPath.h"

namespace {
UInt64 Key(PathCell cell)
{
    return (UInt64(UInt32(cell.column)) << 32) | UInt32(cell.row);
}
} // namespace

std::vector<PathCell> CellsOfLine(SInt32 fromColumn, SInt32 fromRow, SInt32 toColumn, SInt32 toRow)
{
    std::vector<PathCell> cells;
    const SInt32 dx = toColumn - fromColumn, dy = toRow - fromRow;
    const SInt32 steps = std::max(std::abs(dx), std::abs(dy));
    cells.reserve(size_t(steps));
    // Rounded to the nearest cell, halves away from the start: the same line
    // whichever way it is drawn, but for its ties.
    auto along = [steps](SInt32 from, SInt32 d, SInt32 i) {
        const SInt64 twice = SInt64(2) * d * i + (d >= 0 ? steps : -steps);
        return from + SInt32(twice / (SInt64(2) * steps));
    };
    for (SInt32 i = 1; i <= steps; ++i)
        cells.push_back(PathCell{along(fromColumn, dx, i), along(fromRow, dy, i)});
    return cells;
}

void StrokePath::Begin(PathCell first, bool fromPointer)
{
    given.clear();
    press = fromPointer ? NQP_LastPressTaken() : 0;
    read = 1; // the press's own place is `first`
    last = first;
    Give(first);
    // A press whose path no window reported is followed by no path.
    if (press != 0 && !NQP_PressPath(press, 0, nullptr, nullptr)) press = 0;
}

void StrokePath::End()
{
    press = 0;
    read = 0;
    given.clear();
}

bool StrokePath::Give(PathCell cell)
{
    return given.insert(Key(cell)).second;
}

std::vector<PathCell> StrokePath::Take(const CellAt& cellAt, const Fit& fit, bool* released)
{
    std::vector<PathCell> cells;
    std::vector<NQPPathPoint> points;
    bool done = false;
    if (press == 0 || !NQP_PressPath(press, read, &points, &done)) {
        if (released) *released = true;
        return cells;
    }
    read += points.size();
    for (const NQPPathPoint& p : points) {
        const PathCell to = cellAt(Point{p.where.v, p.where.h}, p.modifiers);
        if (to.column == last.column && to.row == last.row) continue;
        for (const PathCell& line : CellsOfLine(last.column, last.row, to.column, to.row))
            if (const PathCell c = fit(line); Give(c)) cells.push_back(c);
        last = to;
    }
    if (released) *released = done;
    return cells;
}
