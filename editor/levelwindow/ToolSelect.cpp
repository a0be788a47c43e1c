#include "ToolSelect.h"

#include <algorithm>

#include "LevelEditor.h"
#include "LevelRegion.h"
#include "LevelTool.h"
#include "NQ_EventHandler.h"
#include "NQ_Windows.h"

namespace {

class Select final : public LevelTool
{
  public:
    Frame FrameShown() const override { return Frame::kNone; }
    std::string Words(const LevelEditor&) const override { return "Select Cells"; }
    CCrsrHandle Cursor(const LevelEditor&, bool) const override { return nullptr; }

    // A drag inside the selection moves it, elsewhere it selects a
    // rectangle, to the release; a click places a carried block, or drops
    // the selection.
    bool Press(LevelEditor& editor, Point at, bool byKey) override
    {
        if (byKey) {
            SelectAtCursor(editor);
            return false;
        }
        if (!editor.level || !editor.window) return false;
        CellAtPoint(editor, at, &column0, &row0);
        if (editor.carrying) {
            // A click beyond the level places nothing: the block stays carried.
            if (!editor.InLevel(column0, row0)) {
                editor.SayRefused(
                    "The carried cells cannot be placed beyond the level's edge: click a cell of "
                    "the level for their top-left corner, or press Escape to let them go.");
                return false;
            }
            // A click places the carried block with its top-left cell at the pointer's;
            // what falls beyond the level's edge is left out, the kept block whole.
            editor.carrying = false;
            editor.carried = CellRect{};
            editor.carriedBlock = nullptr;
            if (!PasteCellsAt(editor, column0, row0)) editor.DrawWindow(1);
            return false;
        }
        moving = editor.selection.Holds(column0, row0);
        from = editor.selection;
        column = column0;
        row = row0;
        cancelled = dragged = false;
        if (Along(editor)) return true;
        // Released (or Escape) before the first pass: a click.
        Release(editor);
        return false;
    }

    // The release's own place ends the drag: a quick drag may end before
    // a pass has seen its last move.
    bool Along(LevelEditor& editor) override
    {
        if (cancelled || !editor.level || !editor.window) return false;
        const bool down = PressHeld();
        const Point at = GlobalToWindow(editor.window, PressPointer());
        if (down) AutoScroll(editor, at);
        SInt32 c = 0, r = 0;
        CellAtPoint(editor, at, &c, &r);
        if (TakeEscape()) {
            cancelled = true;
            return false;
        }
        if (c != column || r != row || !dragged) {
            column = c;
            row = r;
            if (column != column0 || row != row0) dragged = true;
            if (moving) {
                SInt32 dx = column - column0, dy = row - row0;
                KeepInside(editor, from, &dx, &dy);
                editor.carrying = dragged;
                editor.carried = CellRect{from.left + dx, from.top + dy, from.right + dx, from.bottom + dy};
            } else if (dragged) {
                // The cells the pointer swept, those of the level only: a drag
                // beyond the edge selects none there.
                editor.selection =
                    CutToLevel(editor, CellRect{std::min(column0, column), std::min(row0, row),
                                                std::max(column0, column) + 1, std::max(row0, row) + 1});
            }
            if (dragged && down) editor.DrawWindow(1);
        }
        return down;
    }

    // Escape during the drag puts the selection back as it was.
    bool Cancel(LevelEditor&) override
    {
        cancelled = true;
        return true;
    }

    void Release(LevelEditor& editor) override
    {
        editor.carrying = false;
        editor.carried = CellRect{};
        if (moving) {
            if (cancelled || !dragged || !MoveCells(editor, column - column0, row - row0))
                editor.DrawWindow(1);
            return;
        }
        // A click without a drag drops the selection.
        if (cancelled || !dragged) editor.selection = cancelled ? from : CellRect{};
        editor.DrawWindow(1);
    }

  private:
    SInt32 column0 = 0, row0 = 0, column = 0, row = 0;
    bool moving = false, cancelled = false, dragged = false;
    CellRect from;
};

} // namespace

LevelTool& SelectTool()
{
    static Select tool;
    return tool;
}
