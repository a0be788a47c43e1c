/*
 * Opens the parameters of the marker in the framed cell, all within the press: nothing is left for
 * a drag or a release to do. The tool's press only calls OpenParamsAtFrame, which also stands as a
 * function of its own and refuses a cell whose value is 0.
 */
#include "ToolParams.h"

#include "LevelEditor.h"
#include "LevelHistory.h"
#include "LevelTool.h"
#include "NQ_Windows.h"
#include "PieceParams.h"

namespace {

class Params final : public LevelTool
{
  public:
    Frame FrameShown() const override { return Frame::kOneCell; }
    std::string Words(const LevelEditor&) const override { return "Piece Parameters"; }
    CCrsrHandle Cursor(const LevelEditor& editor, bool) const override { return editor.paramsCursor; }

    bool Press(LevelEditor& editor, Point, bool) override
    {
        OpenParamsAtFrame(editor);
        return false;
    }
};

} // namespace

LevelTool& ParamsTool()
{
    static Params tool;
    return tool;
}

void OpenParamsAtFrame(LevelEditor& editor)
{
    const SInt32 cell = editor.GetSinglePieceNum();
    const UInt16 value = editor.GetSinglePieceVal();
    // Zero covers two cases, a cell past the level's edge and an empty one within it, so the
    // frame's cell is looked up to word the refusal.
    if (value == 0) {
        // Parameters are a marker's, on the Stamps layer of a cell of the level.
        SInt32 column = 0, row = 0;
        editor.FrameCell(&column, &row);
        if (!editor.InLevel(column, row))
            editor.SayRefused(
                "There are no parameters beyond the level's edge: choose a cell of the level that "
                "holds a marker.");
        else
            editor.SayRefused(
                "This cell holds no marker on the Stamps layer, so it has no parameters to open: "
                "choose a cell with a marker.");
        return;
    }
    // Opened after the refusals, so they begin no step; it lasts until the function returns and so
    // spans the edit.
    LevelStepScope step(&editor, "Piece Parameters");
    EditPieceParams(cell, value);
}
