// The import path of outside image files: kind detection from the content and
// every decoder behind its size check (a small limit keeps runs quick).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "NQP_Image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint32_t> pixels;
    int w = 0, h = 0;
    // By content, then forced through each reader as a file's name would.
    NQP_LoadImageData(data, size, "", 1024, &pixels, &w, &h);
    for (const char* format : {"tga", "psd", "png", "gif", "bmp", "tiff", "jpeg", "pict"})
        NQP_LoadImageData(data, size, format, 1024, &pixels, &w, &h);
    return 0;
}
