// Painting a window's pixel map: 16-bit pictures widened a band at a time.
#include <QImage>
#include <QPaintEngine>
#include <QPainter>

#include <algorithm>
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

// ---- widgets ----------------------------------------------------------------

// Draws the part `area` of a 16-bit picture. The toolkit would convert it
// for its 32-bit backing store at every paint; here only the painted rows are
// widened, a band at a time into a small 32-bit image it copies as it is.
void DrawWidened(QPainter& p, const QImage& image, const QRect& area)
{
    const QRect a = area & image.rect();
    if (a.isEmpty()) return;
    constexpr int kBandRows = 32; // a band stays in the cache between widening and drawing
    static std::vector<uint32_t> band;
    const int width = a.width();
    if (band.size() < size_t(width) * kBandRows) band.resize(size_t(width) * kBandRows);
    for (int y = a.top(); y <= a.bottom(); y += kBandRows) {
        const int rows = std::min(kBandRows, a.bottom() + 1 - y);
        for (int j = 0; j < rows; ++j)
            NQPI_WidenRGB555(band.data() + size_t(j) * size_t(width),
                             reinterpret_cast<const uint16_t*>(image.constScanLine(y + j)) + a.left(), width);
        const QImage part(reinterpret_cast<const uchar*>(band.data()), width, rows, width * 4,
                          QImage::Format_RGB32);
        p.drawImage(QPoint(a.left(), y), part);
    }
}

// The 32-bit image a paint into a window's backing store lands in, and where
// the painted widget's origin lies in it; null when the painter draws
// elsewhere or scales (then the toolkit draws).
QImage* BackingImage(QPainter& p, QPoint* origin)
{
    QPaintEngine* engine = p.paintEngine();
    if (!engine || engine->type() != QPaintEngine::Raster) return nullptr;
    QPaintDevice* device = engine->paintDevice();
    if (!device || device->devType() != QInternal::Image) return nullptr;
    auto* image = static_cast<QImage*>(device);
    const QImage::Format f = image->format();
    // Shared pixels would be copied by the first row asked for, the paint then lost.
    if ((f != QImage::Format_RGB32 && f != QImage::Format_ARGB32_Premultiplied) ||
        image->devicePixelRatio() != 1.0 || !image->isDetached())
        return nullptr;
    const QTransform t = p.deviceTransform();
    if (t.type() > QTransform::TxTranslate) return nullptr;
    *origin = QPoint(int(t.dx()), int(t.dy()));
    if (t.dx() != origin->x() || t.dy() != origin->y()) return nullptr;
    return image;
}

// The part `area` of a 16-bit picture widened straight into the backing
// store's rows, where the band above would be widened and then copied; false
// when the backing store is not a plain 32-bit image of the window.
bool WidenIntoBackingStore(QPainter& p, const QImage& image, const QRegion& region)
{
    QPoint origin;
    QImage* store = BackingImage(p, &origin);
    if (!store) return false;
    const QRect bounds = store->rect().translated(-origin);
    for (const QRect& r : region)
        if (!bounds.contains(r & image.rect())) return false;
    for (const QRect& r : region) {
        const QRect a = r & image.rect();
        for (int y = a.top(); y <= a.bottom(); ++y)
            NQPI_WidenRGB555(reinterpret_cast<uint32_t*>(store->scanLine(y + origin.y())) + a.left() +
                                 origin.x(),
                             reinterpret_cast<const uint16_t*>(image.constScanLine(y)) + a.left(), a.width());
    }
    return true;
}
