// The clipboard through QClipboard. Under the offscreen platform Qt keeps it
// inside the process, which is what the tests use.
#include "NQP_Clipboard.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QMimeData>

namespace {

// The cast fails for a missing application and for a plain QCoreApplication, which has no
// clipboard; both give null, and callers treat that as an empty or refusing clipboard.
QClipboard* Board()
{
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::clipboard()
                                                                        : nullptr;
}

// The clipboard owns the data returned, and a change of content may replace it, so it is fetched
// anew for each request and not kept.
const QMimeData* Content()
{
    QClipboard* board = Board();
    return board ? board->mimeData() : nullptr;
}

// Both sides must lie in 1 to 16384: 16384 x 1 passes, 16385 x 1 does not. The -1 x -1 of an
// unknown size fails too.
bool FitsSide(const QSize& size)
{
    return size.width() > 0 && size.height() > 0 && size.width() <= kNQPClipboardMaxImageSide &&
           size.height() <= kNQPClipboardMaxImageSide;
}

// The outputs are written after the last check, so a refused image leaves them as they were.
bool TakeImage(const QImage& image, std::vector<uint32_t>* pixels, int* width, int* height)
{
    if (image.isNull() || !FitsSide(image.size())) return false;
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    if (rgb.isNull()) return false;
    const int w = rgb.width(), h = rgb.height();
    pixels->resize(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(rgb.constScanLine(y));
        // RGB32 keeps 0xFF in the top byte; the mask clears it, so 0xFF102030 comes out as
        // 0x00102030.
        for (int x = 0; x < w; ++x)
            (*pixels)[size_t(y) * size_t(w) + size_t(x)] = row[x] & 0x00FFFFFFu;
    }
    *width = w;
    *height = h;
    return true;
}

// Reads image bytes, measuring the header before any pixel is decoded.
bool ReadImageBytes(const QByteArray& bytes, std::vector<uint32_t>* pixels, int* width, int* height)
{
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly)) return false;
    QImageReader reader(&buffer);
    // A format whose header does not tell the size is refused here as well, since its size reads
    // as invalid.
    if (!reader.canRead() || !FitsSide(reader.size())) return false;
    QImage image;
    if (!reader.read(&image)) return false;
    return TakeImage(image, pixels, width, height);
}

} // namespace

void NQP_ClipboardClear()
{
    if (QClipboard* board = Board()) board->clear();
}

bool NQP_ClipboardPut(const std::vector<NQPClipboardFlavor>& flavors)
{
    QClipboard* board = Board();
    // An empty list returns before anything is replaced, so the old content stays.
    if (!board || flavors.empty()) return false;
    auto* data = new QMimeData;
    for (const NQPClipboardFlavor& f : flavors)
        data->setData(QString::fromStdString(f.type),
                      QByteArray(reinterpret_cast<const char*>(f.bytes.data()), qsizetype(f.bytes.size())));
    board->setMimeData(data); // the clipboard owns it now
    // setMimeData reports no failure, so the content is read back and each type looked for. This
    // compares types, not bytes.
    const QMimeData* now = board->mimeData();
    if (!now) return false;
    for (const NQPClipboardFlavor& f : flavors)
        if (!now->hasFormat(QString::fromStdString(f.type))) return false;
    return true;
}

bool NQP_ClipboardHas(const char* type)
{
    const QMimeData* data = Content();
    return data && type && data->hasFormat(QString::fromUtf8(type));
}

bool NQP_ClipboardGet(const char* type, std::vector<uint8_t>* bytes)
{
    // This also covers a null type and a missing clipboard, which is why Content() is used
    // unchecked below.
    if (!NQP_ClipboardHas(type) || !bytes) return false;
    const QByteArray b = Content()->data(QString::fromUtf8(type));
    // A type offered with no bytes still gives true, with an empty vector.
    bytes->assign(reinterpret_cast<const uint8_t*>(b.constData()),
                  reinterpret_cast<const uint8_t*>(b.constData()) + b.size());
    return true;
}

bool NQP_ClipboardImage(std::vector<uint32_t>* pixels, int* width, int* height)
{
    const QMimeData* data = Content();
    if (!data || !pixels || !width || !height) return false;
    // Encoded images first: their headers can be measured before decoding.
    const QStringList formats = data->formats();
    // Formats are tried in the order offered; one that is too large or does not decode just passes
    // the turn to the next.
    for (const QString& format : formats) {
        if (!format.startsWith(QLatin1String("image/"))) continue;
        if (ReadImageBytes(data->data(format), pixels, width, height)) return true;
    }
    // An image another part of this process put as an object (already decoded).
    if (data->hasImage()) return TakeImage(qvariant_cast<QImage>(data->imageData()), pixels, width, height);
    return false;
}
