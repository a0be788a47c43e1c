#include "ToolSelect.h"

#include "LevelEditor.h"
#include "LevelRegion.h"
#include "LevelTool.h"

namespace {

class Select final : public LevelTool
{
  public:
    Frame FrameShown() const override { return Frame::kNone; }
    std::string Words(const LevelEditor&) const override { return "Select Cells"; }
    CCrsrHandle Cursor(const LevelEditor&, bool) const override { return nullptr; }

    bool Press(LevelEditor& editor, Point at, bool byKey) override
    {
        if (byKey)
            SelectAtCursor(editor);
        else
            SelectToolPress(editor, at.h, at.v);
        return false;
    }
};

} // namespace

LevelTool& SelectTool()
{
    static Select tool;
    return tool;
}
