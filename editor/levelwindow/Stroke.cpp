#include "Stroke.h"

#include "LevelKeyboard.h"
#include "NQ_EventHandler.h"
#include "NQP_Events.h"

void Stroke::Begin(PathCell first, By how)
{
    underWay = true;
    by = how;
    press = brush = last = first;
    lock = Lock::kUndecided;
    path.Begin(first, by == By::kPointer);
}

void Stroke::End()
{
    underWay = false;
    lock = Lock::kUndecided;
    path.End();
}

void Stroke::Decide(PathCell fitted, UInt16 modifiers)
{
    if (lock != Lock::kUndecided || (fitted.column == press.column && fitted.row == press.row)) return;
    if (!(modifiers & shiftKey))
        lock = Lock::kNone;
    else
        lock = fitted.row == press.row ? Lock::kRow : Lock::kColumn;
}

PathCell Stroke::Held(PathCell at) const
{
    if (!underWay) return at;
    if (lock == Lock::kRow) at.row = press.row;
    if (lock == Lock::kColumn) at.column = press.column;
    return at;
}

std::vector<PathCell> Stroke::Reach(PathCell to, const Fit& fit, UInt16 modifiers)
{
    std::vector<PathCell> cells;
    Decide(fit(to), modifiers);
    to = Held(to);
    if (to.column == last.column && to.row == last.row) return cells;
    for (const PathCell& line : CellsOfLine(last.column, last.row, to.column, to.row))
        if (const PathCell c = fit(line); path.Give(c)) cells.push_back(c);
    last = to;
    return cells;
}

std::vector<PathCell> Stroke::Take(const CellAt& cellAt, const Fit& fit, PathCell here, bool* ended)
{
    std::vector<PathCell> cells;
    bool done = true;
    if (!underWay) {
    } else if (path.Following()) {
        cells = path.Take(
            [&](Point global, UInt16 modifiers) {
                const PathCell at = cellAt(global);
                Decide(fit(at), modifiers);
                return Held(at);
            },
            fit, &done);
    } else if (by == By::kKeys) {
        // Space's release as the keys were taken: the arrows typed before it
        // are in. A release the window system sent with a repeat of the key
        // held, the repeat queued right behind it, is no end.
        NQPEvent next;
        done = !KeyTakenDown(kSpaceKey) &&
               !(NQP_PeekEventOfKind(UInt16((1u << keyDown) | (1u << autoKey)), &next) &&
                 next.keyCode == kSpaceKey);
        cells = Reach(here, fit, 0);
    } else {
        // A press no window reported: the pointer as it is now.
        done = !PressHeld();
        cells = Reach(here, fit, NQP_CurrentModifiers());
    }
    if (!cells.empty()) brush = cells.back();
    if (ended) *ended = done;
    return cells;
}
