#include "NQP_Paint.h"

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QString>

#include <algorithm>
#include <vector>

namespace {

QFont FontOf(const NQPTextStyle* style)
{
    QFont font;
    if (style && style->family && style->family[0]) font.setFamily(QString::fromUtf8(style->family));
    const int size = style && style->size > 0 ? style->size : 12;
    font.setPixelSize(size);
    const uint8_t face = style ? style->face : 0;
    font.setBold(face & kNQPFaceBold);
    font.setItalic(face & kNQPFaceItalic);
    font.setUnderline(face & kNQPFaceUnderline);
    // Maps are compared pixel for pixel; hinting keeps glyphs on whole pixels.
    font.setHintingPreference(QFont::PreferFullHinting);
    return font;
}

QRect ClipOf(const NQPPixMap* map, const NQPRect* clip)
{
    const NQPRect& b = map->bounds;
    const int w = b.right - b.left, h = b.bottom - b.top;
    QRect r(0, 0, std::max(w, 0), std::max(h, 0));
    if (clip)
        r &= QRect(QPoint(clip->left - b.left, clip->top - b.top),
                   QPoint(clip->right - b.left - 1, clip->bottom - b.top - 1));
    return r;
}

} // namespace

void NQP_PaintText(const NQPPixMap* map, const NQPRect* clip, int16_t h, int16_t v, const char* utf8,
                   const NQPTextStyle* style, uint32_t colour)
{
    if (!map || !map->baseAddr || !utf8 || !utf8[0]) return;
    const int w = map->bounds.right - map->bounds.left, ht = map->bounds.bottom - map->bounds.top;
    if (w <= 0 || ht <= 0) return;
    const QRect area = ClipOf(map, clip);
    if (area.isEmpty()) return;
    const QString text = QString::fromUtf8(utf8);
    const QPoint at(h - map->bounds.left, v - map->bounds.top);
    uchar* base = static_cast<uchar*>(map->baseAddr);

    if (map->pixelSize == 16 || map->pixelSize == 32) {
        // The toolkit sets the top byte of 32-bit pixels; the engine keeps its
        // own there (0, or an alpha), so it is put back afterwards.
        std::vector<uint8_t> topBytes;
        if (map->pixelSize == 32)
            for (int y = area.top(); y <= area.bottom(); ++y)
                for (int x = area.left(); x <= area.right(); ++x)
                    topBytes.push_back(uint8_t(
                        reinterpret_cast<const uint32_t*>(base + size_t(y) * size_t(map->rowBytes))[x] >>
                        24));
        {
            QImage image(base, w, ht, map->rowBytes,
                         map->pixelSize == 16 ? QImage::Format_RGB555 : QImage::Format_RGB32);
            QPainter painter(&image);
            painter.setClipRect(area);
            painter.setFont(FontOf(style));
            painter.setPen(QColor::fromRgb(0xFF000000u | (colour & 0xFFFFFF)));
            painter.drawText(at, text);
        }
        size_t i = 0;
        if (map->pixelSize == 32)
            for (int y = area.top(); y <= area.bottom(); ++y) {
                uint32_t* row = reinterpret_cast<uint32_t*>(base + size_t(y) * size_t(map->rowBytes));
                for (int x = area.left(); x <= area.right(); ++x)
                    row[x] = (row[x] & 0xFFFFFF) | (uint32_t(topBytes[i++]) << 24);
            }
        return;
    }
    if (map->pixelSize != 8) return;
    // Indexed maps: paint coverage into a grey mask, then set the index.
    QImage mask(w, ht, QImage::Format_Grayscale8);
    mask.fill(0);
    {
        QPainter painter(&mask);
        painter.setClipRect(area);
        painter.setFont(FontOf(style));
        painter.setPen(Qt::white);
        painter.drawText(at, text);
    }
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const uchar* m = mask.constScanLine(y);
        uchar* row = base + size_t(y) * size_t(map->rowBytes);
        for (int x = area.left(); x <= area.right(); ++x)
            if (m[x] >= 128) row[x] = uchar(colour);
    }
}

int16_t NQP_TextWidth(const char* utf8, const NQPTextStyle* style)
{
    if (!utf8 || !utf8[0]) return 0;
    QFontMetrics metrics(FontOf(style));
    return int16_t(std::min(metrics.horizontalAdvance(QString::fromUtf8(utf8)), 32767));
}

NQPFontMetrics NQP_FontMetrics(const NQPTextStyle* style)
{
    QFontMetrics metrics(FontOf(style));
    return NQPFontMetrics{int16_t(metrics.ascent()), int16_t(metrics.descent()), int16_t(metrics.leading()),
                          int16_t(metrics.maxWidth())};
}
