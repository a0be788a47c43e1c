// The current cursor is the application's override cursor: the arrow (no
// override, so text fields keep their own), a picture, or a blank one while
// hidden.
#include <QCursor>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>

#include <algorithm>

#include "NQP_Cursor.h"

struct NQPCursor
{
    QImage image;
    int hotH = 0, hotV = 0;
};

namespace {

NQPCursor* current = nullptr;
bool hidden = false;
// The override cursor in force, and what it shows, so that setting the same
// cursor every pass costs nothing.
bool overriding = false;
const NQPCursor* shown = nullptr;
bool shownHidden = false;

void Apply()
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return;
    if (!hidden && !current) {
        if (overriding) QGuiApplication::restoreOverrideCursor();
        overriding = false;
        return;
    }
    if (overriding && shown == current && shownHidden == hidden) return;
    const QCursor shape = hidden ? QCursor(Qt::BlankCursor)
                                 : QCursor(QPixmap::fromImage(current->image), current->hotH, current->hotV);
    if (overriding)
        QGuiApplication::changeOverrideCursor(shape);
    else
        QGuiApplication::setOverrideCursor(shape);
    overriding = true;
    shown = current;
    shownHidden = hidden;
}

} // namespace

NQPCursor* NQP_NewCursor(const uint32_t* argb, int width, int height, int hotH, int hotV)
{
    if (!argb || width <= 0 || height <= 0) return nullptr;
    NQPCursor* cursor = new NQPCursor;
    cursor->image = QImage(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y)
        std::copy(argb + size_t(y) * size_t(width), argb + size_t(y + 1) * size_t(width),
                  reinterpret_cast<uint32_t*>(cursor->image.scanLine(y)));
    cursor->hotH = std::clamp(hotH, 0, width - 1);
    cursor->hotV = std::clamp(hotV, 0, height - 1);
    return cursor;
}

void NQP_DisposeCursor(NQPCursor* cursor)
{
    if (!cursor) return;
    if (cursor == current) current = nullptr;
    // A later cursor may be made at the same address: it must not pass for this one.
    if (cursor == shown) shown = nullptr;
    Apply();
    delete cursor;
}

void NQP_CursorHotSpot(const NQPCursor* cursor, int* hotH, int* hotV)
{
    if (hotH) *hotH = cursor ? cursor->hotH : 0;
    if (hotV) *hotV = cursor ? cursor->hotV : 0;
}

void NQP_SetCursor(NQPCursor* cursor)
{
    current = cursor;
    Apply();
}

NQPCursor* NQP_CurrentCursor()
{
    return current;
}

void NQP_HideCursor()
{
    hidden = true;
    Apply();
}

void NQP_ShowCursor()
{
    hidden = false;
    Apply();
}

bool NQP_CursorHidden()
{
    return hidden;
}
