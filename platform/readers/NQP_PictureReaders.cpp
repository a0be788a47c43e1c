// The module of the large readers: PDF pages through poppler and Mac pictures
// (PICT) through ImageMagick's library. The caller has measured a Mac picture
// from its own header and checked its sides before anything here runs; the
// library's own limits then bound whatever the picture's opcodes ask for.
// Nothing thrown leaves the module: the program sees only the C table.
#include "NQP_PictureReaders.h"

#include <Magick++.h>
#include <QByteArray>
#include <QImage>
#include <poppler-qt6.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>
#include <vector>

namespace {

int PdfFirstPage(const uint8_t* data, size_t size, int maxSide, int* width, int* height, NQPPixelRoom room,
                 void* context)
{
    *width = *height = 0;
    try {
        const QByteArray bytes =
            QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
        std::unique_ptr<Poppler::Document> doc = Poppler::Document::loadFromData(bytes);
        if (!doc || doc->isLocked() || doc->numPages() < 1) return kNQPReaderUnreadable;
        std::unique_ptr<Poppler::Page> page = doc->page(0);
        if (!page) return kNQPReaderUnreadable;
        const QSizeF points = page->pageSizeF();
        if (!(points.width() > 0 && points.height() > 0)) return kNQPReaderUnreadable;
        *width = int(std::min(std::ceil(points.width()), 1e9));
        *height = int(std::min(std::ceil(points.height()), 1e9));
        if (!room) return kNQPReaderOK;
        if (*width > maxSide || *height > maxSide) return kNQPReaderTooLarge;
        const QImage drawn = page->renderToImage(72.0, 72.0);
        if (drawn.isNull()) return kNQPReaderUnreadable;
        // The page drawn may round its size otherwise than its measure.
        *width = drawn.width();
        *height = drawn.height();
        if (*width > maxSide || *height > maxSide) return kNQPReaderTooLarge;
        const QImage image = drawn.convertToFormat(QImage::Format_RGB32);
        uint32_t* pixels = room(context, *width, *height);
        if (!pixels) return kNQPReaderUnreadable;
        for (int y = 0; y < *height; ++y) {
            const auto* row = reinterpret_cast<const uint32_t*>(image.constScanLine(y));
            uint32_t* out = pixels + size_t(y) * size_t(*width);
            for (int x = 0; x < *width; ++x)
                out[x] = row[x] & 0x00FFFFFFu;
        }
        return kNQPReaderOK;
    } catch (const std::exception&) {
        return kNQPReaderUnreadable;
    }
}

void StartMagick()
{
    static bool started = false;
    if (started) return;
    started = true;
    Magick::InitializeMagick(nullptr);
    // One thread (the engine's), and pixels in memory only, never in temporary files.
    Magick::ResourceLimits::thread(1);
    Magick::ResourceLimits::disk(0);
}

int DecodePict(const uint8_t* data, size_t size, int width, int height, uint32_t* pixels)
{
    if (!data || !pixels || width <= 0 || height <= 0) return 0;
    try {
        StartMagick();
        // No image inside the picture may be larger than the picture.
        const auto side = Magick::MagickSizeType(std::max(width, height));
        Magick::ResourceLimits::width(side);
        Magick::ResourceLimits::height(side);
        Magick::Image image;
        image.quiet(true);
        // The PICT reader and no other, whatever the bytes look like.
        image.magick("PICT");
        image.read(Magick::Blob(data, size));
        if (image.magick() != "PICT" || int(image.columns()) != width || int(image.rows()) != height)
            return 0;
        std::vector<uint8_t> rgb(size_t(width) * size_t(height) * 3);
        image.write(0, 0, size_t(width), size_t(height), "RGB", Magick::CharPixel, rgb.data());
        for (size_t i = 0, n = size_t(width) * size_t(height); i < n; ++i)
            pixels[i] = (uint32_t(rgb[i * 3]) << 16) | (uint32_t(rgb[i * 3 + 1]) << 8) | rgb[i * 3 + 2];
        return 1;
    } catch (const std::exception&) {
        return 0;
    }
}

const NQPPictureReaders readers = {NQP_PICTURE_READERS_VERSION, PdfFirstPage, DecodePict};

} // namespace

extern "C" __attribute__((visibility("default"))) const NQPPictureReaders* NQP_PictureReadersTable(void)
{
    return &readers;
}
