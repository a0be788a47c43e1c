// The image buffer: PNG loading with premultiplied or bled colours, the
// box-filter reduction and the simple fills.
#include "NQ_ImageBuffer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "NQ_ImageUtilsOLD.h"

// Holds images in main memory on their way to GL: PNG files are decoded into a block of pixels,
// which can also be filled or framed with a colour. LoadImage decodes a file, allocates a
// power-of-two block if there is none, and then copies the pixels through TreatPixel or reduces
// them through ScaleImage. The fills and the loader report the rows they touch to Written, and
// Clear zeroes just that range, so writing and reporting must stay together. The global buffer
// starts without a block, and the first Init or LoadImage gives it one.
ImageBuffer imageBUFF;

namespace {

// A decoded pixel as the load stores it: premultiplied (mode 1), bled from its
// visible neighbours when transparent (mode 0), else unchanged. Neighbours are
// read from the decoded image, so bled colours never feed other pixels.
void TreatPixel(const UInt8* src, SInt32 stride, SInt32 w, SInt32 h, SInt32 x, SInt32 y, UInt8 mode,
                UInt8 out[4])
{
    // The stride counts pixels, not bytes, so the factor 4 applies to the whole sum.
    const UInt8* p = src + (size_t(y) * size_t(stride) + size_t(x)) * 4;
    const UInt32 A = p[3];
    out[3] = p[3];
    if (mode == 1) {
        // The division truncates: a colour of 200 at alpha 128 becomes 25600 / 255 = 100.
        for (int c = 0; c < 3; ++c)
            out[c] = UInt8(UInt32(p[c]) * A / 255);
    } else if (mode == 0 && A == 0) {
        // Neighbours count by their alpha, so faint ones hardly tint the result. Red 255 at alpha
        // 255 beside red 0 at alpha 85 gives 65025 / 340 = 191. The pixel itself has alpha 0 and
        // drops out of its own sum.
        UInt32 sum[3] = {0, 0, 0}, weight = 0;
        for (SInt32 dy = -1; dy <= 1; ++dy) {
            for (SInt32 dx = -1; dx <= 1; ++dx) {
                const SInt32 nx = x + dx, ny = y + dy;
                if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
                const UInt8* q = src + (size_t(ny) * size_t(stride) + size_t(nx)) * 4;
                if (q[3] == 0) continue;
                for (int c = 0; c < 3; ++c)
                    sum[c] += UInt32(q[3]) * q[c];
                weight += q[3];
            }
        }
        // Without a visible neighbour the weight is 0; the test avoids dividing by it and yields
        // black. Alpha stays 0 in both cases.
        for (int c = 0; c < 3; ++c)
            out[c] = weight ? UInt8(sum[c] / weight) : 0;
    } else {
        out[0] = p[0];
        out[1] = p[1];
        out[2] = p[2];
    }
}

} // namespace

// The depth is kept even when no block is made, because LoadImage reads it to choose between
// indexed and RGBA decoding. A failed allocation shows only as null pixels.
ImageBuffer::ImageBuffer(SInt16 w, SInt16 h, SInt32 d, bool zeroFill)
    : byteSize(0), rowBytes(0), width(0), height(0), depth(d), imageWidth(0), imageHeight(0), pixels(nullptr),
      alphaMode(1), palette(nullptr), paletteCount(0)
{
    paintColor.Reset();
    if (w > 0 && h > 0) Init(w, h, d, zeroFill);
}

ImageBuffer::~ImageBuffer()
{
    Dispose();
    delete[] palette;
}

// Replaces the block, so pointers into the old one become invalid. The size fields are set before
// the checks and therefore describe the request even when memFullErr comes back; test pixels, not
// width. The palette is left alone.
SInt16 ImageBuffer::Init(SInt16 w, SInt16 h, SInt32 d, bool zeroFill)
{
    std::free(pixels);
    pixels = nullptr;
    width = w;
    height = h;
    depth = d;
    // Whole bytes per pixel: 100 by 50 at depth 32 gives rows of 400 bytes and a block of 20000. A
    // depth below 8 gives 0 bytes and is refused below.
    const SInt32 bytes = d / 8;
    rowBytes = SInt32(w) * bytes;
    byteSize = rowBytes * SInt32(h);
    writtenTop = writtenBottom = 0;
    if (w <= 0 || h <= 0 || byteSize <= 0) return memFullErr;
    // Zeroed either way: a large block comes zeroed from the system without
    // being touched, and a clean block needs no clearing before its first use.
    (void)zeroFill;
    pixels = static_cast<UInt8*>(std::calloc(size_t(byteSize), 1));
    return pixels ? SInt16(noErr) : SInt16(memFullErr);
}

// Frees the pixels but keeps the sizes, the depth and the palette. The null pointer makes the next
// LoadImage allocate a block that fits its file.
SInt16 ImageBuffer::Dispose()
{
    if (!pixels) return -1;
    std::free(pixels);
    pixels = nullptr;
    writtenTop = writtenBottom = 0;
    return 0;
}

void ImageBuffer::Written(SInt32 top, SInt32 bottom)
{
    top = std::max<SInt32>(top, 0);
    bottom = std::min<SInt32>(bottom, height);
    if (top >= bottom) return;
    // An empty range must be replaced, not merged: joining 0..0 with 50..60 would give 0..60. Two
    // real ranges merge into one span, so 10..20 and 50..60 become 10..60, and the rows between
    // are merely cleared needlessly.
    if (writtenTop >= writtenBottom) {
        writtenTop = top;
        writtenBottom = bottom;
    } else {
        writtenTop = std::min(writtenTop, top);
        writtenBottom = std::max(writtenBottom, bottom);
    }
}

SInt16 ImageBuffer::Clear()
{
    if (!pixels) return -1;
    // The length is capped at what remains of the block after the first written row.
    if (writtenTop < writtenBottom && rowBytes > 0)
        std::memset(pixels + size_t(writtenTop) * size_t(rowBytes), 0,
                    std::min(size_t(writtenBottom - writtenTop) * size_t(rowBytes),
                             size_t(byteSize) - size_t(writtenTop) * size_t(rowBytes)));
    writtenTop = writtenBottom = 0;
    return 0;
}

SInt16 ImageBuffer::Black()
{
    if (!pixels) return -1;
    Written(0, height);
    const UInt8 black[4] = {0, 0, 0, 255};
    for (SInt32 i = 0; i + 4 <= byteSize; i += 4)
        std::memcpy(pixels + i, black, 4);
    return 0;
}

SInt16 ImageBuffer::White()
{
    if (!pixels) return -1;
    Written(0, height);
    std::memset(pixels, 255, size_t(byteSize / 4 * 4));
    return 0;
}

// Overwrites without blending. The bottom and right edges are exclusive, and a rectangle that is
// empty after clipping counts as success.
SInt16 ImageBuffer::PaintRect(const Rect& rect)
{
    if (!pixels) return -1;
    // Components are expected in 0 to 1 and truncate, so 0.5 becomes 127.
    const SInt32 r8 = SInt32(double(paintColor.red) * 255);
    const SInt32 g8 = SInt32(double(paintColor.green) * 255);
    const SInt32 b8 = SInt32(double(paintColor.blue) * 255);
    const SInt32 a8 = SInt32(double(paintColor.alpha) * 255);
    const SInt32 top = std::max<SInt32>(rect.top, 0), left = std::max<SInt32>(rect.left, 0);
    const SInt32 bottom = std::min<SInt32>(rect.bottom, height), right = std::min<SInt32>(rect.right, width);
    if (top >= bottom || left >= right) return 0;
    Written(top, bottom);
    for (SInt32 row = top; row < bottom; ++row) {
        for (SInt32 col = left; col < right; ++col) {
            const size_t i = size_t(row) * size_t(width) + size_t(col);
            if (depth == 32) {
                UInt8* p = pixels + i * 4;
                p[0] = UInt8(r8);
                p[1] = UInt8(g8);
                p[2] = UInt8(b8);
                p[3] = UInt8(a8);
            } else if (depth == 16) {
                const UInt16 v = UInt16(((UInt8(r8) >> 3) & 0x1F) | (((UInt8(g8) >> 3) & 0x1F) << 5) |
                                        (((UInt8(b8) >> 3) & 0x1F) << 10) | (UInt8(a8) ? 0x8000 : 0));
                std::memcpy(pixels + i * 2, &v, 2);
            } else if (depth == 8) {
                // An 8-bit block has one channel, which takes the alpha; the colour is ignored.
                pixels[i] = UInt8(a8);
            }
        }
    }
    return 0;
}

SInt16 ImageBuffer::FrameRect(const Rect& r)
{
    if (!pixels) return -1;
    // Four strips one pixel thick. The sides leave out the first and last row, which the
    // horizontal strips cover: for rows 0 to 10 they span rows 1 to 8. PaintRect drops strips that
    // come out empty.
    PaintRect(Rect{r.top, r.left, SInt16(r.top + 1), r.right});
    PaintRect(Rect{SInt16(r.top + 1), r.left, SInt16(r.bottom - 1), SInt16(r.left + 1)});
    PaintRect(Rect{SInt16(r.top + 1), SInt16(r.right - 1), SInt16(r.bottom - 1), r.right});
    PaintRect(Rect{SInt16(r.bottom - 1), r.left, r.bottom, r.right});
    return 0;
}

SInt16 ImageBuffer::LoadImage(const char* path, float scale, bool keepAlpha, bool pad)
{
    const bool indexed = depth == 8;
    if (indexed) {
        if (!palette) {
            palette = new (std::nothrow) RGBColor8[256];
            if (!palette) {
                paletteCount = 0;
                return -1;
            }
        }
        paletteCount = 256;
    } else {
        delete[] palette;
        palette = nullptr;
        paletteCount = 0;
    }

    // The count goes in as 256, the size of the colour table, and its value after the call is
    // taken as the number of entries.
    int pngW = 0, pngH = 0, count = int(paletteCount);
    png_color colours[256];
    UInt8* decoded =
        LoadPNG(path, &pngW, &pngH, indexed, indexed ? colours : nullptr, indexed ? &count : nullptr);
    if (!decoded) return -1;
    if (indexed) {
        paletteCount = count;
        for (int i = 0; i < count; ++i) {
            palette[i].red = colours[i].red;
            palette[i].green = colours[i].green;
            palette[i].blue = colours[i].blue;
        }
    }

    if (!pixels) {
        // A 100 by 60 file gets a 128 by 64 block. A block that already exists is kept whatever
        // the size of the file.
        const SInt16 err = Init(SInt16(NextPowTwo(pngW)), SInt16(NextPowTwo(pngH)), depth, false);
        if (err) {
            delete[] decoded;
            return err;
        }
    }
    // Only 8- and 32-bit blocks hold what a load writes.
    if (depth != 8 && depth != 32) {
        delete[] decoded;
        return -1;
    }

    // A PNG larger than the block is clipped, and the clipped size is what
    // callers are told, so that nobody reads past the block.
    const SInt32 w = std::min<SInt32>(pngW, width);
    const SInt32 h = std::min<SInt32>(pngH, height);
    // Loading can only reduce; a scale above 1 counts as 1.
    scale = std::clamp(scale, 0.0f, 1.0f);
    Written(0, pad ? height : h);

    if (scale < 1.0f) {
        if (!indexed)
            ScaleImage(decoded, pngW, w, h, pixels, rowBytes / 4, SInt32(float(w) * scale),
                       SInt32(float(h) * scale), keepAlpha, alphaMode);
    } else if (indexed) {
        for (SInt32 y = 0; y < h; ++y) {
            std::memcpy(pixels + size_t(y) * size_t(rowBytes), decoded + size_t(y) * size_t(pngW), size_t(w));
            if (pad) std::memset(pixels + size_t(y) * size_t(rowBytes) + size_t(w), 0, size_t(width - w));
        }
        if (pad)
            for (SInt32 y = h; y < height; ++y)
                std::memset(pixels + size_t(y) * size_t(rowBytes), 0, size_t(rowBytes));
    } else {
        for (SInt32 y = 0; y < h; ++y) {
            UInt8* row = pixels + size_t(y) * size_t(rowBytes);
            for (SInt32 x = 0; x < w; ++x) {
                const UInt8* p = decoded + (size_t(y) * size_t(pngW) + size_t(x)) * 4;
                UInt8* q = row + size_t(x) * 4;
                // TreatPixel reads the decoded copy and gets the clipped size, so bleeding takes
                // no colour from beyond the clip. Without keepAlpha every pixel becomes opaque.
                if (keepAlpha) {
                    TreatPixel(decoded, pngW, w, h, x, y, alphaMode, q);
                } else {
                    q[0] = p[0];
                    q[1] = p[1];
                    q[2] = p[2];
                    q[3] = 255;
                }
            }
            if (pad) std::memset(row + size_t(w) * 4, 0, size_t(width - w) * 4);
        }
        if (pad)
            for (SInt32 y = h; y < height; ++y)
                std::memset(pixels + size_t(y) * size_t(rowBytes), 0, size_t(rowBytes));
    }

    delete[] decoded;
    // This is the size before reduction, even when a scale was applied. ImageGL::Update multiplies
    // by the scale itself to find the reduced pixels at the top left of the block.
    imageWidth = SInt16(w);
    imageHeight = SInt16(h);
    return 0;
}

void ScaleImage(const UInt8* src, SInt32 srcStride, SInt32 srcW, SInt32 srcH, UInt8* dst, SInt32 dstStride,
                SInt32 dstW, SInt32 dstH, bool, UInt8 alphaMode)
{
    // A strong reduction can truncate a side to 0, and then nothing is written.
    if (dstW < 1 || dstH < 1 || srcW < 1 || srcH < 1) return;
    // Each destination pixel is the average of the source pixels that map onto it.
    std::vector<UInt32> sums(size_t(dstW) * 4);
    std::vector<UInt32> counts(static_cast<size_t>(dstW));
    SInt32 y = 0;
    while (y < srcH) {
        // Source rows with the same quotient form one destination row. With 5 rows reduced to 2,
        // rows 0 to 2 go to row 0 and rows 3 and 4 to row 1. The product is 64-bit because it can
        // exceed 32 bits.
        const SInt32 dy = SInt32(SInt64(y) * dstH / srcH);
        std::fill(sums.begin(), sums.end(), 0);
        std::fill(counts.begin(), counts.end(), 0);
        for (; y < srcH && SInt64(y) * dstH / srcH == dy; ++y) {
            for (SInt32 x = 0; x < srcW; ++x) {
                const SInt32 dx = SInt32(SInt64(x) * dstW / srcW);
                if (dx >= dstW) break;
                UInt8 px[4];
                // Treating before averaging matters: premultiplied transparent pixels add no
                // colour to the mean. The destination must be separate memory, since neighbouring
                // source rows are still read after a row is written.
                TreatPixel(src, srcStride, srcW, srcH, x, y, alphaMode, px);
                for (int c = 0; c < 4; ++c)
                    sums[size_t(dx) * 4 + size_t(c)] += px[c];
                ++counts[size_t(dx)];
            }
        }
        if (dy >= dstH) break;
        UInt8* row = dst + size_t(dy) * size_t(dstStride) * 4;
        for (SInt32 dx = 0; dx < dstW; ++dx) {
            // Groups differ in size, hence a count per column. When enlarging, some columns
            // receive no source pixel; they are skipped, which also avoids a division by zero.
            if (!counts[size_t(dx)]) continue;
            for (int c = 0; c < 4; ++c)
                row[size_t(dx) * 4 + size_t(c)] =
                    UInt8(sums[size_t(dx) * 4 + size_t(c)] / counts[size_t(dx)]);
        }
    }
}
