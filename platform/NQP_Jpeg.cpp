/*
 * Converts between 32-bit xRGB pixels and JPEG bytes through the toolkit's image writer and
 * reader, working on in-memory buffers; the two directions share no state, and each fills the
 * caller's output only once the codec has succeeded.
 */
#include "NQP_Jpeg.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>

#include <cstring>

bool NQP_EncodeJPEG(const uint32_t* xrgb, int width, int height, int rowBytes, int quality,
                    std::vector<uint8_t>* bytes)
{
    if (!xrgb || !bytes || width <= 0 || height <= 0 || rowBytes < width * 4) return false;
    // The image borrows the caller's pixels without copying them; rowBytes lets padded rows
    // through.
    const QImage image(reinterpret_cast<const uchar*>(xrgb), width, height, rowBytes, QImage::Format_RGB32);
    QByteArray data;
    QBuffer buffer(&data);
    if (!buffer.open(QIODevice::WriteOnly)) return false;
    QImageWriter writer(&buffer, "jpeg");
    // A negative quality would select the writer's own default, so -5 becomes 0, and 150 becomes
    // 100.
    writer.setQuality(quality < 0 ? 0 : quality > 100 ? 100 : quality);
    if (!writer.write(image)) return false;
    bytes->assign(data.begin(), data.end());
    return true;
}

bool NQP_DecodeJPEG(const uint8_t* bytes, size_t size, std::vector<uint32_t>* xrgb, int* width, int* height)
{
    if (!bytes || !size || !xrgb || !width || !height) return false;
    QByteArray data = QByteArray::fromRawData(reinterpret_cast<const char*>(bytes), qsizetype(size));
    QBuffer buffer(&data);
    if (!buffer.open(QIODevice::ReadOnly)) return false;
    QImageReader reader(&buffer, "jpeg");
    QImage image = reader.read();
    if (image.isNull()) return false;
    // A grey JPEG may decode to one byte a pixel; four bytes each are needed for the row copies
    // below.
    image = image.convertToFormat(QImage::Format_RGB32);
    *width = image.width();
    *height = image.height();
    xrgb->resize(size_t(*width) * size_t(*height));
    for (int y = 0; y < *height; ++y)
        std::memcpy(xrgb->data() + size_t(y) * size_t(*width), image.constScanLine(y), size_t(*width) * 4);
    return true;
}
