// Linked into every test program. The offscreen platform the tests run on warns
// each time a window is raised, lowered, given a parent or size hints, or grabs
// the keyboard, none of which it has a use for: hundreds of lines a run that
// buried the tests' own output. Those warnings are dropped; every other
// message goes on as before.
#include <QString>
#include <QtGlobal>

namespace {

QtMessageHandler next = nullptr;

bool OffscreenWindowWarning(const QString& message)
{
    for (const char* what : {"raise()", "lower()", "setParent!", "propagateSizeHints()",
                             "grabbing the keyboard", "grabbing the mouse"})
        if (message == QLatin1String("This plugin does not support ") + QLatin1String(what)) return true;
    return false;
}

void DropOffscreenWarnings(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtWarningMsg && OffscreenWindowWarning(message)) return;
    next(type, context, message);
}

const bool installed = [] {
    next = qInstallMessageHandler(DropOffscreenWarnings);
    return true;
}();

} // namespace
