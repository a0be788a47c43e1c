// Image files of every kind the editor imports, written by the tests: four
// coloured quadrants, so that a decoded picture can be checked pixel by pixel.
#pragma once

#include <gtest/gtest.h>

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>

#include <stb/stb_image_write.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace images {

inline uint32_t QuadrantColour(int x, int y, int w, int h)
{
    static const uint32_t colours[4] = {0xC02010, 0x10A040, 0x2040D0, 0xE0D020};
    return colours[(x >= w / 2 ? 1 : 0) + (y >= h / 2 ? 2 : 0)];
}

inline QImage Quadrants(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, 0xFF000000u | QuadrantColour(x, y, w, h));
    return image;
}

inline bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

inline std::vector<uint8_t> ReadBytes(const std::string& path)
{
    std::vector<uint8_t> bytes;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        int c;
        while ((c = std::fgetc(f)) != EOF)
            bytes.push_back(uint8_t(c));
        std::fclose(f);
    }
    return bytes;
}

// A 200 x 200 Mac picture of the quadrants, written by ImageMagick itself
// (Magick++, format "PICT"): tests/fixtures/images/quadrants.pict.
inline std::vector<uint8_t> Pict()
{
    const char* fixtures = std::getenv("TARN_FIXTURES");
    return ReadBytes(std::string(fixtures ? fixtures : "tests/fixtures") + "/images/quadrants.pict");
}

inline void Big16(std::vector<uint8_t>& out, uint32_t v)
{
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}

inline void Big32(std::vector<uint8_t>& out, uint32_t v)
{
    Big16(out, v >> 16);
    Big16(out, v & 0xFFFF);
}

// A Photoshop file, RGB, uncompressed planes; `depth` bits a channel.
inline std::vector<uint8_t> Psd(int w, int h, int depth = 8)
{
    std::vector<uint8_t> out = {'8', 'B', 'P', 'S'};
    Big16(out, 1);
    out.insert(out.end(), 6, 0);
    Big16(out, 3);
    Big32(out, uint32_t(h));
    Big32(out, uint32_t(w));
    Big16(out, uint32_t(depth));
    Big16(out, 3); // RGB
    Big32(out, 0); // colour mode data
    Big32(out, 0); // resources
    Big32(out, 0); // layers and masks
    Big16(out, 0); // raw planes
    for (int channel = 0; channel < 3; ++channel)
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const uint8_t v = uint8_t(QuadrantColour(x, y, w, h) >> (16 - 8 * channel));
                out.push_back(v);
                if (depth == 16) out.push_back(v);
            }
    return out;
}

// A GIF of the quadrants: a four-colour table and LZW codes of 3 bits that
// start over with a clear code before the table would grow.
inline std::vector<uint8_t> Gif(int w, int h)
{
    std::vector<uint8_t> out = {
        'G', 'I', 'F', '8', '9', 'a', uint8_t(w), uint8_t(w >> 8), uint8_t(h), uint8_t(h >> 8), 0x81, 0, 0};
    static const uint32_t colours[4] = {0xC02010, 0x10A040, 0x2040D0, 0xE0D020};
    for (uint32_t c : colours) {
        out.push_back(uint8_t(c >> 16));
        out.push_back(uint8_t(c >> 8));
        out.push_back(uint8_t(c));
    }
    out.insert(out.end(), {',', 0, 0, 0, 0, uint8_t(w), uint8_t(w >> 8), uint8_t(h), uint8_t(h >> 8), 0, 2});
    std::vector<uint8_t> data;
    uint32_t bits = 0;
    int count = 0;
    auto put = [&](uint32_t code) {
        bits |= code << count;
        count += 3;
        while (count >= 8) {
            data.push_back(uint8_t(bits));
            bits >>= 8;
            count -= 8;
        }
    };
    int sinceClear = 0;
    put(4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (sinceClear == 2) { // the decoder's table reaches 8 entries after two codes
                put(4);
                sinceClear = 0;
            }
            const uint32_t c = QuadrantColour(x, y, w, h);
            put(uint32_t(std::find(colours, colours + 4, c) - colours));
            ++sinceClear;
        }
    put(5);
    if (count) data.push_back(uint8_t(bits));
    for (size_t i = 0; i < data.size(); i += 255) {
        const size_t n = std::min<size_t>(255, data.size() - i);
        out.push_back(uint8_t(n));
        out.insert(out.end(), data.begin() + long(i), data.begin() + long(i + n));
    }
    out.push_back(0);
    out.push_back(';');
    return out;
}

// A one-page PDF of w x h points holding the quadrants as filled rectangles.
inline std::vector<uint8_t> Pdf(int w, int h)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setResolution(72);
        writer.setPageSize(QPageSize(QSizeF(w, h), QPageSize::Point));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        QPainter painter(&writer);
        for (int q = 0; q < 4; ++q) {
            const int x = q % 2 ? w / 2 : 0, y = q / 2 ? h / 2 : 0;
            painter.fillRect(x, y, w / 2, h / 2, QColor::fromRgb(QuadrantColour(x, y, w, h)));
        }
    }
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// A folder the test writes image files into, by name.
class ImageFolder
{
  public:
    std::filesystem::path folder;

    std::string Path(const std::string& name) const { return (folder / name).string(); }
    // The quadrant picture written through the toolkit in a format.
    std::string Saved(const std::string& name, const char* format, int w = 200, int h = 200) const
    {
        EXPECT_TRUE(Quadrants(w, h).save(QString::fromStdString(Path(name)), format, 95)) << name;
        return Path(name);
    }
    std::string Written(const std::string& name, const std::vector<uint8_t>& bytes) const
    {
        EXPECT_TRUE(WriteBytes(Path(name), bytes));
        return Path(name);
    }
    // The quadrants as a TGA file, as stb_image_write writes one (run-length, no footer).
    std::string Tga(const std::string& name, int w = 200, int h = 200) const
    {
        std::vector<uint8_t> rgb;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const uint32_t c = QuadrantColour(x, y, w, h);
                rgb.insert(rgb.end(), {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)});
            }
        EXPECT_TRUE(stbi_write_tga(Path(name).c_str(), w, h, 3, rgb.data()));
        return Path(name);
    }
};

} // namespace images
