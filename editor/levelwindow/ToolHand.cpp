#include "ToolHand.h"

#include "LevelEditor.h"
#include "LevelTool.h"
#include "LevelZoom.h"
#include "NQ_EventHandler.h"
#include "NQ_Globals.h"
#include "NQ_Levels.h"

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
        oldMOUSE = GetGlobalMouse();
        return true;
    }

    bool Along(LevelEditor& editor) override
    {
        if (!PressHeld() || !editor.level) return false;
        const Point m = GetGlobalMouse();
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
        return true;
    }

    void Release(LevelEditor& editor) override { SetCCursor(editor.scrollCursor); }
};

} // namespace

LevelTool& HandTool()
{
    static Hand tool;
    return tool;
}
