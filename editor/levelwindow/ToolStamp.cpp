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
        if (PickedUpOrFilled(editor, byKey)) return false;
        // The stroke is stamped by the passes (SetPieces), the press's cell first.
        pieceEditMODE = pieceClickTAKEN = 1;
        return true;
    }

    bool Along(LevelEditor& editor) override
    {
        if (pieceEditMODE) editor.SetPieces();
        return pieceEditMODE != 0;
    }

    void Keys(LevelEditor& editor) override { editor.ResizeBrushByKeys(); }
};

} // namespace

LevelTool& StampTool()
{
    static Stamp tool;
    return tool;
}
