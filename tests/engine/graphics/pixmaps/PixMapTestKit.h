// Shared helpers of the pixel-map tests: scratch folders, maps that clean up
// after themselves, pixel access and a PNG writer for fixtures of every kind.
#pragma once

#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "NQ_ColorTables.h"
#include "NQ_Engine.h"
#include "NQ_ImageUtilsOLD.h"
#include "NQ_PixMaps.h"

namespace kit {

// A fresh folder under the system's temporary folder, removed at the end.
class TempFolder
{
  public:
    TempFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "nqpix.XXXXXX").string();
        path = mkdtemp(pattern.data()) ? pattern : std::string();
    }
    ~TempFolder()
    {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::string File(const std::string& name) const { return path + "/" + name; }
    std::string path;
};

// A registered map destroyed when the test ends.
struct Map
{
    PixMapHandle h = nullptr;
    Map(SInt8 depth, SInt16 width, SInt16 height, UInt8 aligned = 0, UInt8 erase = 1)
    {
        EXPECT_EQ(CreatePixMap(depth, &h, Rect{0, 0, height, width}, 1, aligned, erase), 0);
    }
    ~Map() { DestroyPixMap(&h); }
    operator PixMapHandle() const { return h; }
    template <class T> T& At(int x, int y) const
    {
        return reinterpret_cast<T*>(GetPixBaseAddr(h) + size_t(y) * size_t(GetPixRowBytes(h)))[x];
    }
};

// A colour table of the given colours (16-bit channels), index order.
inline CTabHandle MakeTable(const std::vector<RGBColor>& colours)
{
    CTabHandle t = NewCTab(SInt16(colours.size()));
    for (size_t i = 0; i < colours.size(); ++i) {
        (*t)->ctTable[i].value = SInt16(i);
        (*t)->ctTable[i].rgb = colours[i];
    }
    return t;
}

struct PngSpec
{
    int width = 1, height = 1;
    int colorType = PNG_COLOR_TYPE_RGB;
    int bitDepth = 8;
    bool interlaced = false;
    std::vector<png_color> palette;
    std::vector<png_byte> trnsAlpha; // palette images
    bool hasTrnsColor = false;       // grey and RGB images
    png_color_16 trnsColor{};
    // One sample a value, row by row, samples in the colour type's order; packed here.
    std::vector<unsigned> samples;
    int compressionLevel = -1; // zlib's level; -1 for libpng's default
};

inline int Channels(int colorType)
{
    switch (colorType) {
    case PNG_COLOR_TYPE_GRAY:
        return 1;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
        return 2;
    case PNG_COLOR_TYPE_RGB:
        return 3;
    case PNG_COLOR_TYPE_RGB_ALPHA:
        return 4;
    default:
        return 1;
    }
}

// The libpng calls, in a frame that holds no object with a destructor (errors jump).
inline bool EncodeRows(FILE* f, const PngSpec& s, png_bytep* rows)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, png_uint_32(s.width), png_uint_32(s.height), s.bitDepth, s.colorType,
                 s.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (!s.palette.empty()) png_set_PLTE(png, info, s.palette.data(), int(s.palette.size()));
    if (!s.trnsAlpha.empty()) png_set_tRNS(png, info, s.trnsAlpha.data(), int(s.trnsAlpha.size()), nullptr);
    if (s.hasTrnsColor) png_set_tRNS(png, info, nullptr, 0, &s.trnsColor);
    if (s.compressionLevel >= 0) png_set_compression_level(png, s.compressionLevel);
    png_write_info(png, info);
    png_write_image(png, rows);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

// Writes the fixture with libpng; true when written.
inline bool WritePng(const std::string& path, const PngSpec& s)
{
    const int channels = Channels(s.colorType);
    const size_t rowBytes = (size_t(s.width) * channels * s.bitDepth + 7) / 8;
    std::vector<std::vector<png_byte>> rows(size_t(s.height), std::vector<png_byte>(rowBytes, 0));
    for (int y = 0; y < s.height; ++y)
        for (int i = 0; i < s.width * channels; ++i) {
            const unsigned v = s.samples[size_t(y) * s.width * channels + i];
            auto& row = rows[size_t(y)];
            if (s.bitDepth == 16) {
                row[size_t(i) * 2] = png_byte(v >> 8);
                row[size_t(i) * 2 + 1] = png_byte(v);
            } else if (s.bitDepth == 8) {
                row[size_t(i)] = png_byte(v);
            } else {
                const int perByte = 8 / s.bitDepth;
                const int shift = 8 - s.bitDepth * (i % perByte + 1);
                row[size_t(i / perByte)] |= png_byte(v << shift);
            }
        }
    std::vector<png_bytep> pointers;
    for (auto& r : rows)
        pointers.push_back(r.data());
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = EncodeRows(f, s, pointers.data());
    return std::fclose(f) == 0 && ok;
}

inline std::vector<char> ReadAll(const std::string& path)
{
    std::vector<char> bytes;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
            bytes.insert(bytes.end(), buffer, buffer + n);
        std::fclose(f);
    }
    return bytes;
}

inline void WriteAll(const std::string& path, const std::vector<char>& bytes)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_TRUE(f);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

} // namespace kit
