// Help tags: a tool tip at a screen point.
#include <QPoint>
#include <QString>
#include <QToolTip>

#include <string>

#include "NQP_Window.h"

namespace {
// Built on the first call, so it is ready whichever of the functions below runs first.
std::string& LastTag()
{
    static std::string text;
    return text;
}
bool& TagShown()
{
    static bool shown = false;
    return shown;
}
} // namespace

void NQP_ShowHelpTag(NQPPoint where, const char* utf8)
{
    const std::string text = utf8 ? utf8 : "";
    LastTag() = text;
    TagShown() = true;
    QToolTip::showText(QPoint(where.h, where.v), QString::fromStdString(text));
}

void NQP_HideHelpTag()
{
    TagShown() = false;
    QToolTip::hideText();
}

// The pointer looks into the stored string, which hiding leaves in place; the next NQP_ShowHelpTag
// may invalidate it.
const char* NQP_LastHelpTag()
{
    return LastTag().c_str();
}

bool NQP_HelpTagShown()
{
    return TagShown();
}
