// Desktop settings through Qt's style hints, and the pointer through the
// application's override cursor.
#include "NQP_Desktop.h"

#include <QCursor>
#include <QGuiApplication>
#include <QStyleHints>

#include "NQP_App.h"

namespace {

// Qt's own default, for a program that has no application object (yet).
constexpr int kDefaultDoubleClickMs = 400;

bool cursorHidden = false;

} // namespace

uint32_t NQP_DoubleClickTicks()
{
    // The style hints ask the platform plug-in, which exists only with the application.
    int ms = kDefaultDoubleClickMs;
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        ms = QGuiApplication::styleHints()->mouseDoubleClickInterval();
    if (ms < 0) ms = kDefaultDoubleClickMs;
    const uint32_t ticks = uint32_t((int64_t(ms) * 60 + 999) / 1000);
    return ticks ? ticks : 1;
}

void NQP_ShowSystemCursor(bool show)
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        cursorHidden = !show;
        return;
    }
    if (show == !cursorHidden) return;
    if (show)
        QGuiApplication::restoreOverrideCursor();
    else
        QGuiApplication::setOverrideCursor(QCursor(Qt::BlankCursor));
    cursorHidden = !show;
}
