#include "ToolHand.h"

#include <vector>

#include "LevelEditor.h"
#include "LevelTool.h"
#include "LevelZoom.h"
#include "NQ_EventHandler.h"
#include "NQ_Globals.h"
#include "NQ_Levels.h"
#include "NQP_PressPath.h"

namespace {

class Hand final : public LevelTool
{
  public:
    Frame FrameShown() const override { return Frame::kNone; }
    std::string Words(const LevelEditor&) const override { return "Hand"; }

    CCrsrHandle Cursor(const LevelEditor& editor, bool pressed) const override
    {
        return pressed ? editor.dragCursor : editor.scrollCursor;
    }

    // The hand's press is any press over the view that the pass finds, not
    // only a click in the window's content.
    bool Press(LevelEditor&, Point, bool) override { return false; }

    bool PassPress(LevelEditor& editor) override
    {
        SetCCursor(editor.dragCursor);
        // The view follows the press's path from its press to its release,
        // as the window system reported it, however quick the flick.
        press = NQP_LastPressTaken();
        read = 0;
        std::vector<NQPPathPoint> points;
        bool released = false;
        if (press != 0 && NQP_PressPath(press, 0, &points, &released) && !points.empty()) {
            oldMOUSE = Point{points.front().where.v, points.front().where.h};
            read = 1;
        } else {
            press = 0;
            oldMOUSE = GetGlobalMouse();
        }
        return true;
    }

    bool Along(LevelEditor& editor) override
    {
        if (!editor.level) return false;
        // Read before the place: a release that came before this look is in it.
        bool released = PressHeld() == 0, done = false;
        Point m = PressPointer();
        std::vector<NQPPathPoint> points;
        if (press != 0 && NQP_PressPath(press, read, &points, &done)) {
            released = done;
            read += points.size();
            m = points.empty() ? oldMOUSE : Point{points.back().where.v, points.back().where.h};
        }
        SInt16 x = 0, y = 0;
        editor.level->GetXY(&x, &y);
        const SInt32 dh = m.h - oldMOUSE.h, dv = m.v - oldMOUSE.v;
        bool moved = false;
        if (dh != 0) {
            x = SInt16(x - dh * editor.viewDivisor);
            oldMOUSE.h = m.h;
            moved = true;
        }
        if (dv != 0) {
            y = SInt16(y - dv * editor.viewDivisor);
            oldMOUSE.v = m.v;
            moved = true;
        }
        SetViewOrigin(editor, x, y);
        if (moved) editor.DrawWindow(1);
        return !released;
    }

    void Release(LevelEditor& editor) override { SetCCursor(editor.scrollCursor); }

  private:
    UInt32 press = 0;
    size_t read = 0;
};

} // namespace

LevelTool& HandTool()
{
    static Hand tool;
    return tool;
}
