// Files dragged in and out of windows.
#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "NQP_App.h"
#include "NQP_AppleEvents.h"
#include "NQP_Dialog.h"
#include "NQP_Drag.h"
#include "NQP_Internal.h"
#include "NQP_Keys.h"
#include "NQP_Menus.h"
#include "NQP_Testing.h"
#include "NQP_Window.h"
#include "NQP_WindowWidgets.h"

// ---- file drags ------------------------------------------------------------

void NQP_SetWindowDropHandler(NQPWindow* window, NQPDropHandler handler, void* data)
{
    NQPWindow* w = Live(window);
    if (!w) return;
    w->dropHandler = handler;
    w->dropData = data;
    // Drops are accepted only while a handler is set, so passing a null handler turns them off
    // again.
    if (w->content) w->content->setAcceptDrops(handler != nullptr);
}

bool NQP_LocalFileOfURI(const std::string& uri, std::string* path)
{
    // Strict parsing refuses a malformed URI, where the toolkit's default mode would try to repair
    // it.
    const QUrl url(QString::fromStdString(uri), QUrl::StrictMode);
    if (!url.isValid() || !url.isLocalFile()) return false;
    // A file on another host is not local, whatever its scheme says.
    if (!url.host().isEmpty() && url.host() != "localhost") return false;
    const QString local = url.host().isEmpty() ? url.toLocalFile() : url.path(QUrl::FullyDecoded);
    if (local.isEmpty()) return false;
    // On failure `path` is left untouched; a null `path` just asks the question.
    if (path) *path = local.toStdString();
    return true;
}

std::string NQP_URIOfLocalFile(const std::string& path)
{
    return QUrl::fromLocalFile(QString::fromStdString(path)).toString(QUrl::FullyEncoded).toStdString();
}

namespace {

// The caller owns the result: NQP_StartFileDrag hands it to its QDrag, NQP_SendDrag frees it on
// return.
QMimeData* DragData(const std::vector<std::string>& uris, bool own)
{
    auto* mime = new QMimeData;
    QList<QUrl> urls;
    for (const std::string& u : uris)
        urls.push_back(QUrl(QString::fromStdString(u)));
    mime->setUrls(urls);
    if (own) mime->setData(ContentWidget::kOwnDragFormat, QByteArray("1"));
    return mime;
}

} // namespace

bool NQP_StartFileDrag(NQPWindow* window, const std::vector<std::string>& paths)
{
    NQPWindow* w = Live(window);
    if (!w || !w->content || paths.empty() || !NQP_HasApplication()) return false;
    if (QGuiApplication::platformName() == "offscreen") return false;
    std::vector<std::string> uris;
    for (const std::string& p : paths)
        uris.push_back(NQP_URIOfLocalFile(p));
    // Not deleted here, since the toolkit disposes of a QDrag itself once the drag is over.
    auto* drag = new QDrag(w->content);
    drag->setMimeData(DragData(uris, true));
    // Blocks until the drag is dropped or cancelled. Only copying is offered, and IgnoreAction
    // means that no target took the files.
    return drag->exec(Qt::CopyAction) != Qt::IgnoreAction;
}

bool NQP_SendDrag(NQPWindow* window, NQPDragMessage message, NQPPoint where,
                  const std::vector<std::string>& uris, bool fromOwnWindow)
{
    NQPWindow* w = Live(window);
    if (!w || !w->content) return false;
    // The events only borrow this data; sendEvent returns after delivery, so it outlives each of
    // them.
    std::unique_ptr<QMimeData> mime(DragData(uris, fromOwnWindow));
    const QPointF at(where.h, where.v);
    switch (message) {
    case kNQPDragEnterWindow: {
        QDragEnterEvent ev(at.toPoint(), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(w->content, &ev);
        return ev.isAccepted();
    }
    case kNQPDragInWindow: {
        // QApplication passes moves, leaves and drops to the widget that accepted the last enter,
        // so an accepted kNQPDragEnterWindow has to come first.
        QDragMoveEvent ev(at.toPoint(), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(w->content, &ev);
        return ev.isAccepted();
    }
    case kNQPDragLeaveWindow: {
        QDragLeaveEvent ev;
        QCoreApplication::sendEvent(w->content, &ev);
        // A leave has nothing to accept, so true says only that it was sent.
        return true;
    }
    case kNQPDragDrop: {
        QDropEvent ev(at, Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(w->content, &ev);
        return ev.isAccepted();
    }
    }
    return false;
}
