// Icons and pictures on controls, and image wells as drop targets.
#include <QAbstractButton>
#include <QApplication>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPixmapCache>
#include <QPlainTextEdit>
#include <QStyle>
#include <QTextEdit>
#include <QWidget>

#include "NQP_App.h"
#include "NQP_Dialog.h"
#include "NQP_DialogInternal.h"
#include "NQP_Internal.h"
#include "NQP_Testing.h"
#include "NQP_Window.h"

NQPIcon* NQP_GetIcon(int iconID, const char* imagePath)
{
    auto* icon = new NQPIcon;
    if (imagePath && *imagePath) {
        QIcon i(QString::fromUtf8(imagePath));
        if (!i.availableSizes().isEmpty() || !i.pixmap(32, 32).isNull()) icon->icon = i;
    }
    if (icon->icon.isNull() && NQP_HasApplication()) {
        QStyle* s = QApplication::style();
        switch (iconID) {
        case 0:
            icon->icon = s->standardIcon(QStyle::SP_MessageBoxCritical);
            break;
        case 1:
            icon->icon = s->standardIcon(QStyle::SP_MessageBoxInformation);
            break;
        case 2:
            icon->icon = s->standardIcon(QStyle::SP_MessageBoxWarning);
            break;
        default:
            // A missing icon shows a default one rather than stopping the dialog.
            icon->icon = QIcon::fromTheme("application-x-executable", s->standardIcon(QStyle::SP_FileIcon));
            icon->isDefault = true;
            break;
        }
    } else if (icon->icon.isNull()) {
        icon->isDefault = iconID < 0 || iconID > 2;
    }
    return icon;
}

NQPIcon* NQP_RetainIcon(NQPIcon* icon)
{
    if (icon) ++icon->refs;
    return icon;
}

void NQP_ReleaseIcon(NQPIcon* icon)
{
    if (icon && --icon->refs <= 0) delete icon;
}

bool NQP_IconIsDefault(const NQPIcon* icon)
{
    return icon && icon->isDefault;
}

void NQP_SetControlIcon(NQPControl* control, NQPIcon* icon)
{
    NQPControl* c = Live(control);
    if (!c) return;
    NQP_RetainIcon(icon);
    if (c->icon) NQP_ReleaseIcon(c->icon);
    c->icon = icon;
    ApplyIcon(c);
}

bool NQP_GetButtonLayout(const NQPControl* control, NQPButtonLayout* layout)
{
    const NQPControl* c = Live(control);
    if (!c || c->kind != kNQPBevelButton) return false;
    if (layout) *layout = c->layout;
    return true;
}

bool NQP_SetButtonLayout(NQPControl* control, const NQPButtonLayout& layout)
{
    NQPControl* c = Live(control);
    if (!c || c->kind != kNQPBevelButton) return false;
    c->layout = layout;
    c->laidOut = true;
    if (c->widget) c->widget->update();
    return true;
}

NQPIcon* NQP_ControlIcon(const NQPControl* control)
{
    const NQPControl* c = Live(control);
    return c ? c->icon : nullptr;
}

namespace {

// One pixmap for each picture's pixels, kept in the pixmap cache: the scaled
// copies the toolkit caches for a button's icon are found again the next
// time the same picture is set, instead of piling up until the cache is full.
// A large picture (a well of piece art, redrawn with each edit) is not kept:
// it would stay in the cache long after its dialog closed.
QPixmap SharedPicture(const uint32_t* pixels, int width, int height, int rowBytes)
{
    const QImage img(reinterpret_cast<const uchar*>(pixels), width, height, rowBytes, QImage::Format_RGB32);
    constexpr qint64 kLargestKept = 256 * 1024;
    if (qint64(width) * height * 4 > kLargestKept) return QPixmap::fromImage(img.copy());
    size_t hash = 0;
    for (int y = 0; y < height; ++y)
        hash = qHashBits(img.constScanLine(y), size_t(width) * 4, hash);
    const QString key =
        QStringLiteral("nqp_picture_%1_%2x%3").arg(hash, 16, 16, QLatin1Char('0')).arg(width).arg(height);
    QPixmap pm;
    if (QPixmapCache::find(key, &pm) && pm.toImage().convertToFormat(QImage::Format_RGB32) == img) return pm;
    pm = QPixmap::fromImage(img.copy());
    QPixmapCache::insert(key, pm);
    return pm;
}

} // namespace

void NQP_SetControlPicture(NQPControl* control, const uint32_t* pixels, int width, int height, int rowBytes)
{
    NQPControl* c = Live(control);
    if (!c || !c->widget) return;
    const QPixmap pm =
        pixels && width > 0 && height > 0 ? SharedPicture(pixels, width, height, rowBytes) : QPixmap();
    c->hasPicture = !pm.isNull();
    if (auto* l = qobject_cast<QLabel*>(c->widget.data()))
        l->setPixmap(pm);
    else if (auto* b = qobject_cast<QAbstractButton*>(c->widget.data()))
        b->setIcon(QIcon(pm));
}

void NQP_SetControlReadOnly(NQPControl* control, bool flag)
{
    NQPControl* c = Live(control);
    if (!c) return;
    c->readOnly = flag;
    if (QLineEdit* e = FieldWidget(c)) e->setReadOnly(flag);
    if (QPlainTextEdit* p = PlainWidget(c)) p->setReadOnly(flag);
    if (QTextEdit* r = RichWidget(c)) r->setReadOnly(flag);
}

bool NQP_IsControlReadOnly(const NQPControl* control)
{
    const NQPControl* c = Live(control);
    return c && c->readOnly;
}

void NQP_SetControlTransparent(NQPControl* control, bool flag)
{
    NQPControl* c = Live(control);
    if (!c || !c->widget) return;
    c->transparent = flag;
    QWidget* w = c->widget;
    QWidget* surface = w;
    if (auto* area = qobject_cast<QAbstractScrollArea*>(w)) surface = area->viewport();
    QPalette p = surface->palette();
    QColor base = QApplication::palette().color(QPalette::Base);
    if (flag) base.setAlpha(0);
    p.setColor(QPalette::Base, base);
    surface->setPalette(p);
    surface->setAutoFillBackground(!flag);
    surface->update();
}

bool NQP_IsControlTransparent(const NQPControl* control)
{
    const NQPControl* c = Live(control);
    return c && c->transparent;
}

// ---- image wells ---------------------------------------------------------------

// A well that a drag would drop on is framed in the highlight colour; the
// state lives on the widget so the well's record needs nothing more.
bool NQP_SetWellDropTarget(NQPControl* control, bool on)
{
    NQPControl* c = Live(control);
    if (!c || c->kind != kNQPImageWell) return false;
    auto* frame = qobject_cast<QLabel*>(c->widget.data());
    if (!frame) return false;
    frame->setProperty("nqpDropTarget", on);
    if (on) {
        QPalette p = frame->palette();
        p.setColor(QPalette::WindowText, p.color(QPalette::Highlight));
        frame->setPalette(p);
        frame->setFrameStyle(QFrame::Box | QFrame::Plain);
        frame->setLineWidth(2);
    } else {
        frame->setPalette(QPalette());
        frame->setFrameStyle(QFrame::Box | QFrame::Sunken);
        frame->setLineWidth(1);
    }
    frame->update();
    return true;
}

bool NQP_IsWellDropTarget(const NQPControl* control)
{
    NQPControl* c = Live(control);
    return c && c->widget && c->widget->property("nqpDropTarget").toBool();
}
