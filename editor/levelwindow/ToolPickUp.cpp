/*
 * Picks up the pieces under the brush's frame in the press itself, which returns false as no drag
 * follows; the tool keeps no state, and the brush it fills and resizes belongs to the editor.
 */
#include "ToolPickUp.h"

#include "LevelEditor.h"
#include "LevelTool.h"

namespace {

class PickUp final : public LevelTool
{
  public:
    Frame FrameShown() const override { return Frame::kBrush; }
    std::string Words(const LevelEditor&) const override { return "Pick Up"; }
    CCrsrHandle Cursor(const LevelEditor& editor, bool) const override { return editor.pickupCursor; }

    bool Press(LevelEditor& editor, Point, bool) override
    {
        editor.PickupPieces();
        return false;
    }

    void Keys(LevelEditor& editor) override { editor.ResizeBrushByKeys(); }
};

} // namespace

LevelTool& PickUpTool()
{
    static PickUp tool;
    return tool;
}
