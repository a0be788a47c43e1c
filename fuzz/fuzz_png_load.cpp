// A file's bytes loaded as a PNG in every way the program loads one: as RGBA
// and indexed blocks with a palette, and placed into maps of each depth.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "NQ_ImageUtilsOLD.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    char path[] = "/tmp/fuzz_png_load.XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) return 0;
    FILE* file = fdopen(fd, "wb");
    if (!file) {
        close(fd);
        unlink(path);
        return 0;
    }
    if (size) std::fwrite(data, 1, size, file);
    std::fclose(file);

    for (UInt8 indexed : {0, 1}) {
        int width = 0, height = 0, count = 256;
        png_color palette[256];
        UInt8* block = LoadPNG(path, &width, &height, indexed, palette, &count);
        delete[] block;
    }
    int width = 0, height = 0, count = 256;
    png_color palette[256];
    GetPNGDimensions(path, &width, &height);
    GetPNGPalette(path, palette, &count);

    static GWorldPtr worlds[3];
    if (!worlds[0]) {
        const Rect bounds{0, 0, 48, 64};
        NewGWorld(&worlds[0], 8, &bounds, nullptr, nullptr, 0);
        NewGWorld(&worlds[1], 16, &bounds, nullptr, nullptr, 0);
        NewGWorld(&worlds[2], 32, &bounds, nullptr, nullptr, 0);
    }
    for (int i = 0; i < 3; ++i) {
        imagePARAMS.centre = UInt8(i == 1);
        PlacePNG_Point(path, GetGWorldPixMap(worlds[i]), SInt16(i * 7 - 5), SInt16(3 - i * 9), nullptr);
    }
    unlink(path);
    return 0;
}
