// Pictures through the system clipboard: our own PNG both ways, and images
// other programs put there.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>

#include <vector>

#include <zlib.h>

#include "NQP_Clipboard.h"
#include "Clipboard.h"
#include "Globals.h"
#include "NQ_PixMaps.h"

namespace {

PicHandle MakeTestPicture(SInt32 w, SInt32 h)
{
    auto* pic = new Picture();
    pic->picFrame = Rect{0, 0, SInt16(h), SInt16(w)};
    pic->width = w;
    pic->height = h;
    pic->pixels = new UInt32[size_t(w) * size_t(h)];
    for (SInt32 i = 0; i < w * h; ++i)
        pic->pixels[i] = UInt32(i * 0x010307 + 0x203040) & 0x00FFFFFF;
    return new PicPtr(pic);
}

std::vector<UInt32> Pixels(PicHandle p)
{
    return std::vector<UInt32>((*p)->pixels, (*p)->pixels + size_t((*p)->width) * size_t((*p)->height));
}

QByteArray Encode(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

void PutBytes(const char* type, const QByteArray& bytes)
{
    auto* data = new QMimeData;
    data->setData(type, bytes);
    QGuiApplication::clipboard()->setMimeData(data);
}

// A PNG of one row whose header claims width x height (the pixel data is
// never reached when the header is refused).
QByteArray PNGClaiming(quint32 width, quint32 height)
{
    QImage small(4, 1, QImage::Format_RGB32);
    small.fill(Qt::red);
    QByteArray png = Encode(small, "PNG");
    // IHDR's width and height follow the signature (8) and the chunk's length and type (8).
    for (int i = 0; i < 4; ++i) {
        png[16 + i] = char(width >> (24 - 8 * i));
        png[20 + i] = char(height >> (24 - 8 * i));
    }
    // A sound checksum, so that only the size is wrong.
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(png.constData()) + 12, 17);
    for (int i = 0; i < 4; ++i)
        png[29 + i] = char(crc >> (24 - 8 * i));
    return png;
}

TEST(ClipboardPicture, CopyThenPasteGivesTheSamePixelsAsPNG)
{
    clipWIDTH = 3;
    clipHEIGHT = 2;
    PicHandle original = MakeTestPicture(37, 21);
    CopyPicture(original);
    EXPECT_TRUE(NQP_ClipboardHas("image/png"));
    EXPECT_EQ(clipWIDTH, 0);
    EXPECT_EQ(clipHEIGHT, 0);
    // Other programs read it as an ordinary PNG.
    QImage seen;
    ASSERT_TRUE(seen.loadFromData(QGuiApplication::clipboard()->mimeData()->data("image/png"), "PNG"));
    EXPECT_EQ(seen.width(), 37);
    EXPECT_EQ(seen.pixel(5, 3) & 0xFFFFFF, (*original)->pixels[3 * 37 + 5]);

    PicHandle back = PastePicture();
    ASSERT_NE(back, nullptr);
    EXPECT_EQ((*back)->width, 37);
    EXPECT_EQ((*back)->height, 21);
    EXPECT_EQ(Pixels(back), Pixels(original));
    KillPicture(back);
    KillPicture(original);
}

TEST(ClipboardPicture, NullPictureLeavesTheClipboard)
{
    PutBytes("text/plain", "keep me");
    CopyPicture(nullptr);
    EXPECT_TRUE(NQP_ClipboardHas("text/plain"));
}

TEST(ClipboardPicture, ImagesOtherProgramsPutComeBack)
{
    QImage image(9, 5, QImage::Format_RGB32);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 9; ++x)
            image.setPixel(x, y, qRgb(x * 20, y * 40, 100));
    for (const char* format : {"PNG", "BMP"}) {
        SCOPED_TRACE(format);
        PutBytes(format[0] == 'P' ? "image/png" : "image/bmp", Encode(image, format));
        PicHandle p = PastePicture();
        ASSERT_NE(p, nullptr);
        ASSERT_EQ((*p)->width, 9);
        ASSERT_EQ((*p)->height, 5);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 9; ++x)
                EXPECT_EQ((*p)->pixels[y * 9 + x], image.pixel(x, y) & 0xFFFFFFu);
        KillPicture(p);
    }
    // An image object another part of the program put.
    QGuiApplication::clipboard()->setImage(image);
    PicHandle p = PastePicture();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ((*p)->pixels[4 * 9 + 8], image.pixel(8, 4) & 0xFFFFFFu);
    KillPicture(p);
}

TEST(ClipboardPicture, OversizedImageIsRefusedFromItsHeader)
{
    std::vector<UInt32> pixels;
    int w = 0, h = 0;
    PutBytes("image/x-other", PNGClaiming(20000, 20));
    EXPECT_FALSE(NQP_ClipboardImage(&pixels, &w, &h));
    EXPECT_TRUE(pixels.empty());
    // Under image/png our own decoder refuses it too, telling its size.
    NQP_ResponderClear();
    NQPResponse ok;
    ok.kind = kNQPRespondPress;
    ok.command = FourCC("ok  ");
    NQP_ResponderQueue(ok);
    PutBytes("image/png", PNGClaiming(20, 20000));
    EXPECT_EQ(PastePicture(), nullptr);
    ASSERT_FALSE(NQP_ResponderRecords().empty());
    bool said = false;
    for (const std::string& t : NQP_ResponderRecords().back().texts)
        said = said || t == "The picture on the clipboard is too large to paste: it is 20 x 20000 pixels, "
                            "and the largest that pastes is 16384 x 16384.";
    EXPECT_TRUE(said);
    // A picture within the limit still comes through.
    PutBytes("image/x-other", PNGClaiming(4, 1));
    EXPECT_TRUE(NQP_ClipboardImage(&pixels, &w, &h));
    EXPECT_EQ(w, 4);
}

TEST(ClipboardPicture, NothingOnTheClipboardGivesNull)
{
    NQP_ClipboardClear();
    EXPECT_EQ(PastePicture(), nullptr);
}

} // namespace
