#include "ToolStamp.h"

#include <string>

#include "LevelEditor.h"
#include "LevelFill.h"
#include "LevelTool.h"
#include "NQ_EventHandler.h"

namespace {

class Stamp final : public LevelTool
{
  public:
    Frame FrameShown() const override { return Frame::kBrush; }

    std::string Words(const LevelEditor& editor) const override
    {
        const char* fill = fillMODE == FillMode::kBox     ? "Box Fill"
                           : fillMODE == FillMode::kFlood ? "Flood Fill"
                                                          : nullptr;
        // A random brush stamps a piece of its choice in each cell, as its Undo step says.
        return std::string(fill ? fill : "Stamp") + (editor.randomBrush.Empty() ? "" : " (random)");
    }

    CCrsrHandle Cursor(const LevelEditor&, bool) const override { return nullptr; }

    bool Press(LevelEditor& editor, Point, bool byKey) override
    {
        if (bool boxDrag = false; PickedUpOrFilled(editor, byKey, &boxDrag)) return boxDrag;
        // The press's cell is stamped now, the rest of the stroke by the passes.
        return editor.BeginStamp(byKey ? Stroke::By::kKeys : Stroke::By::kPointer);
    }

    bool Along(LevelEditor& editor) override
    {
        if (BoxFillUnderWay()) return FollowBoxFill(&editor);
        if (pieceEditMODE) editor.SetPieces();
        return pieceEditMODE != 0;
    }

    // Escape ends the stroke where it stands, what it stamped kept, or a
    // Box Fill drag, filling nothing.
    bool Cancel(LevelEditor& editor) override
    {
        CancelBoxFill(&editor);
        editor.stroke.End();
        return true;
    }

    void Keys(LevelEditor& editor) override { editor.ResizeBrushByKeys(); }
};

} // namespace

LevelTool& StampTool()
{
    static Stamp tool;
    return tool;
}
