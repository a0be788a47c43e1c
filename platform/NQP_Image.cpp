// Image import. The toolkit reads the common formats; stb_image reads
// Photoshop and TGA files (the toolkit's TGA reader takes only files with the
// TGA 2.0 footer, which many writers leave out); PDF pages and Mac pictures
// are read by a module loaded on the first such picture
// (NQP_PictureModule.cpp). Every reader is asked for the size first, so that
// a header claiming a huge image costs nothing.
#include "NQP_Image.h"

#include "NQP_Files.h"
#include "NQP_ImageFormat.h"
#include "NQP_Internal.h"
#include "readers/NQP_PictureReaders.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>

#include <algorithm>
#include <cstdio>
#include <cstring>

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PSD
#define STBI_ONLY_TGA
#define STBI_NO_STDIO
#define STBI_NO_HDR
#define STBI_NO_LINEAR
#define STBI_MAX_DIMENSIONS 65536
#include <stb/stb_image.h>

namespace {

// A file larger than this is no image anyone imports here.
constexpr long kMaxFileBytes = 512L * 1024 * 1024;
// A Mac picture's header: 512 bytes for its creator, then its size, frame and version.
constexpr size_t kPictHead = 526;

bool ReadWholeFile(const char* path, std::vector<uint8_t>* bytes)
{
    FILE* f = NQP_OpenRegularStream(path, true);
    if (!f) return false;
    bool ok = std::fseek(f, 0, SEEK_END) == 0;
    const long size = ok ? std::ftell(f) : -1;
    ok = ok && size >= 0 && size <= kMaxFileBytes && std::fseek(f, 0, SEEK_SET) == 0;
    if (ok) {
        bytes->resize(size_t(size));
        ok = size == 0 || std::fread(bytes->data(), 1, size_t(size), f) == size_t(size);
    }
    std::fclose(f);
    return ok;
}

uint32_t Big32(const uint8_t* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

uint16_t Big16(const uint8_t* p)
{
    return uint16_t((p[0] << 8) | p[1]);
}

void FromQImage(const QImage& source, std::vector<uint32_t>* pixels)
{
    const QImage image = source.convertToFormat(QImage::Format_RGB32);
    const int w = image.width(), h = image.height();
    pixels->resize(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(image.constScanLine(y));
        for (int x = 0; x < w; ++x)
            (*pixels)[size_t(y) * size_t(w) + size_t(x)] = row[x] & 0x00FFFFFFu;
    }
}

uint32_t* PixelRoom(void* context, int width, int height)
{
    auto* pixels = static_cast<std::vector<uint32_t>*>(context);
    pixels->resize(size_t(width) * size_t(height));
    return pixels->data();
}

NQPImageResult FromReader(int result)
{
    return result == kNQPReaderOK         ? kNQPImageOK
           : result == kNQPReaderTooLarge ? kNQPImageTooLarge
                                          : kNQPImageUnreadable;
}

// The first page of a PDF: its size at one pixel a point, and, with pixels
// and when no side is over maxSide, the page drawn. The document is read once.
// Without the readers' module the PDF is unreadable.
NQPImageResult Pdf(const uint8_t* data, size_t size, std::vector<uint32_t>* pixels, int* width, int* height,
                   int maxSide = 0)
{
    const NQPPictureReaders* readers = NQPI_PictureReaders();
    if (!readers) return kNQPImageUnreadable;
    return FromReader(
        readers->pdfFirstPage(data, size, maxSide, width, height, pixels ? PixelRoom : nullptr, pixels));
}

// A Mac picture measured as width x height, decoded by the PICT reader alone.
NQPImageResult Pict(const uint8_t* data, size_t size, int width, int height, std::vector<uint32_t>* pixels)
{
    const NQPPictureReaders* readers = NQPI_PictureReaders();
    if (!readers) return kNQPImageUnreadable;
    pixels->resize(size_t(width) * size_t(height));
    if (readers->decodePict(data, size, width, height, pixels->data())) return kNQPImageOK;
    pixels->clear();
    return kNQPImageUnreadable;
}

NQPImageResult Measure(const uint8_t* data, size_t size, const std::string& format, int* width, int* height)
{
    *width = *height = 0;
    if (format == "psd") {
        // Signature, version 1, six reserved bytes, channels, height, width, depth, mode.
        if (size < 26 || Big16(data + 4) != 1) return kNQPImageUnreadable;
        const uint32_t h = Big32(data + 14), w = Big32(data + 18);
        // stb_image reads 16-bit files with the wrong channels: 8 bits only.
        if (Big16(data + 22) != 8 || w == 0 || h == 0) return kNQPImageUnreadable;
        *width = int(std::min<uint32_t>(w, 1u << 30));
        *height = int(std::min<uint32_t>(h, 1u << 30));
        return kNQPImageOK;
    }
    if (format == "tga") {
        // ID length, colour-map type, image type, colour map (5), origin (4),
        // width and height (little-endian), depth, descriptor.
        if (size < 18) return kNQPImageUnreadable;
        const int type = data[2];
        if (type != 1 && type != 2 && type != 3 && type != 9 && type != 10 && type != 11)
            return kNQPImageUnreadable;
        *width = data[12] | (data[13] << 8);
        *height = data[14] | (data[15] << 8);
        return *width > 0 && *height > 0 ? kNQPImageOK : kNQPImageUnreadable;
    }
    if (format == "pdf") return Pdf(data, size, nullptr, width, height);
    if (format == "pict") {
        // The frame after the 512-byte header and the size word: top, left, bottom, right.
        if (size < kPictHead) return kNQPImageUnreadable;
        const int top = int16_t(Big16(data + 514)), left = int16_t(Big16(data + 516));
        const int bottom = int16_t(Big16(data + 518)), right = int16_t(Big16(data + 520));
        if (right <= left || bottom <= top) return kNQPImageUnreadable;
        *width = right - left;
        *height = bottom - top;
        // Without the readers' module no Mac picture is read: refused here,
        // before its size is weighed, as a picture of no known kind.
        return NQPI_PictureReaders() ? kNQPImageOK : kNQPImageUnreadable;
    }
    QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, QByteArray(format.c_str()));
    const QSize s = reader.size();
    if (!s.isValid() || s.width() <= 0 || s.height() <= 0) return kNQPImageUnreadable;
    *width = s.width();
    *height = s.height();
    return kNQPImageOK;
}

// Decodes an image measured as width x height.
NQPImageResult Decode(const uint8_t* data, size_t size, const std::string& format, int* width, int* height,
                      std::vector<uint32_t>* pixels)
{
    if (format == "psd" || format == "tga") {
        if (size > size_t(INT32_MAX)) return kNQPImageUnreadable;
        int w = 0, h = 0, channels = 0;
        stbi_uc* rgba = stbi_load_from_memory(data, int(size), &w, &h, &channels, 4);
        if (!rgba) return kNQPImageUnreadable;
        if (w != *width || h != *height) {
            stbi_image_free(rgba);
            return kNQPImageUnreadable;
        }
        pixels->resize(size_t(w) * size_t(h));
        for (size_t i = 0; i < pixels->size(); ++i)
            (*pixels)[i] = (uint32_t(rgba[i * 4]) << 16) | (uint32_t(rgba[i * 4 + 1]) << 8) | rgba[i * 4 + 2];
        stbi_image_free(rgba);
        return kNQPImageOK;
    }
    if (format == "pict") return Pict(data, size, *width, *height, pixels);
    QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, QByteArray(format.c_str()));
    // Room for the decoded image, which the size check has bounded. The
    // toolkit keeps one limit for the whole program: the one before is put
    // back after this read, or every picture read later (one pasted, a sky
    // map's JPEG) would be held to this one's size.
    const qint64 megabytes = qint64(*width) * *height * 4 / (1024 * 1024) + 2;
    struct KeptLimit
    {
        int was = QImageReader::allocationLimit();
        ~KeptLimit() { QImageReader::setAllocationLimit(was); }
    } kept;
    QImageReader::setAllocationLimit(int(std::min<qint64>(megabytes, 4096)));
    QImage image;
    if (!reader.read(&image) || image.isNull()) return kNQPImageUnreadable;
    if (image.width() != *width || image.height() != *height) return kNQPImageUnreadable;
    FromQImage(image, pixels);
    return kNQPImageOK;
}

} // namespace

bool NQP_ReadImageFile(const char* path, std::vector<uint8_t>* bytes, std::string* format)
{
    const std::string kind = NQP_ImageFormatOfFile(path);
    if (kind.empty() || !bytes || !ReadWholeFile(path, bytes)) return false;
    if (format) *format = kind;
    return true;
}

NQPImageResult NQP_ImageDataSize(const uint8_t* data, size_t size, const std::string& format, int maxSide,
                                 int* width, int* height)
{
    int w = 0, h = 0;
    const NQPImageResult r = data ? Measure(data, size, format, &w, &h) : kNQPImageUnreadable;
    if (width) *width = w;
    if (height) *height = h;
    if (r != kNQPImageOK) return r;
    return w > maxSide || h > maxSide ? kNQPImageTooLarge : kNQPImageOK;
}

NQPImageResult NQP_ImageFileSize(const char* path, int maxSide, int* width, int* height)
{
    std::vector<uint8_t> bytes;
    std::string format;
    if (!NQP_ReadImageFile(path, &bytes, &format)) return kNQPImageUnreadable;
    return NQP_ImageDataSize(bytes.data(), bytes.size(), format, maxSide, width, height);
}

NQPImageResult NQP_LoadImageData(const uint8_t* data, size_t size, const std::string& format, int maxSide,
                                 std::vector<uint32_t>* pixels, int* width, int* height)
{
    if (width) *width = 0;
    if (height) *height = 0;
    if (!data || !pixels) return kNQPImageUnreadable;
    pixels->clear();
    const std::string kind = format.empty() ? NQP_ImageFormatOfBytes(data, size) : format;
    if (kind.empty()) return kNQPImageUnreadable;
    int w = 0, h = 0;
    NQPImageResult r =
        kind == "pdf" ? Pdf(data, size, pixels, &w, &h, maxSide) : Measure(data, size, kind, &w, &h);
    if (r == kNQPImageOK && kind != "pdf") {
        if (w > maxSide || h > maxSide) return kNQPImageTooLarge;
        r = Decode(data, size, kind, &w, &h, pixels);
    }
    if (r != kNQPImageOK) {
        pixels->clear();
        return r;
    }
    if (width) *width = w;
    if (height) *height = h;
    return kNQPImageOK;
}

NQPImageResult NQP_LoadImageFile(const char* path, int maxSide, std::vector<uint32_t>* pixels, int* width,
                                 int* height)
{
    std::vector<uint8_t> bytes;
    std::string format;
    if (!NQP_ReadImageFile(path, &bytes, &format)) return kNQPImageUnreadable;
    return NQP_LoadImageData(bytes.data(), bytes.size(), format, maxSide, pixels, width, height);
}
