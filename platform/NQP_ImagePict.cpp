// Mac pictures (PICT) through ImageMagick's library, kept apart from the
// toolkit's headers. The caller has measured the picture from its own header
// and checked its sides before anything here runs; the library's own limits
// then bound whatever the picture's opcodes ask for.
#include <Magick++.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "NQP_Internal.h"

namespace {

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

} // namespace

bool NQPI_DecodePict(const uint8_t* data, size_t size, int width, int height, std::vector<uint32_t>* pixels)
{
    if (!data || !pixels || width <= 0 || height <= 0) return false;
    StartMagick();
    // No image inside the picture may be larger than the picture.
    const auto side = Magick::MagickSizeType(std::max(width, height));
    Magick::ResourceLimits::width(side);
    Magick::ResourceLimits::height(side);
    try {
        Magick::Image image;
        image.quiet(true);
        // The PICT reader and no other, whatever the bytes look like.
        image.magick("PICT");
        image.read(Magick::Blob(data, size));
        if (image.magick() != "PICT" || int(image.columns()) != width || int(image.rows()) != height)
            return false;
        std::vector<uint8_t> rgb(size_t(width) * size_t(height) * 3);
        image.write(0, 0, size_t(width), size_t(height), "RGB", Magick::CharPixel, rgb.data());
        pixels->resize(size_t(width) * size_t(height));
        for (size_t i = 0; i < pixels->size(); ++i)
            (*pixels)[i] = (uint32_t(rgb[i * 3]) << 16) | (uint32_t(rgb[i * 3 + 1]) << 8) | rgb[i * 3 + 2];
        return true;
    } catch (const std::exception&) {
        pixels->clear();
        return false;
    }
}
