/*
 * Draws UTF-8 text straight into a caller's pixel map of 8, 16 or 32 bits a pixel, and measures
 * text. The painters first cut the clip to the map with ClipOf, and the loops over raw memory stay
 * inside that rectangle. On 16- and 32-bit maps the toolkit can paint over the map's own memory
 * through PaintDirect; indexed maps, and modes that need whole pixels, go by a separate image read
 * pixel by pixel. FontOf serves painting and measuring alike, so both use the same font. A colour
 * is xRGB, except on an 8-bit map, where it is an index.
 */
#include "NQP_Paint.h"

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QPainterPath>
#include <QString>
#include <QTextDocument>
#include <QTextOption>

#include <algorithm>
#include <vector>

namespace {

// A null style gives the toolkit's default family, plain, at 12 pixels; a size of zero or less
// also becomes 12. Sizes are pixels, not points, so the screen's resolution does not change them.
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
    // Condensed and extended text: one pixel less or more between characters.
    if (face & kNQPFaceCondense) font.setLetterSpacing(QFont::AbsoluteSpacing, -1);
    // Letter spacing is replaced, not added up: with both faces set, extended wins because it
    // comes last.
    if (face & kNQPFaceExtend) font.setLetterSpacing(QFont::AbsoluteSpacing, 1);
    // Maps are compared pixel for pixel; hinting keeps glyphs on whole pixels.
    font.setHintingPreference(QFont::PreferFullHinting);
    return font;
}

// Gives the paintable area in the map's own pixels, (0, 0) being its top-left whatever its bounds
// start at; a null clip means the whole map. A rectangle's right and bottom lie outside it, but
// QRect's two-point form includes its last point, hence the - 1: with bounds.left 10, a clip from
// 15 to 20 covers columns 5 to 9. Callers must test the result for empty.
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

namespace {

// Draws the glyphs: filled, or as their outlines (outline and shadow faces;
// a shadow adds the outline again one pixel down and right).
void DrawGlyphs(QPainter& painter, QPoint at, const QString& text, const NQPTextStyle* style,
                const QColor& colour)
{
    const QFont font = FontOf(style);
    const uint8_t face = style ? style->face : 0;
    if (!(face & (kNQPFaceOutline | kNQPFaceShadow))) {
        painter.setFont(font);
        painter.setPen(colour);
        painter.drawText(at, text);
        return;
    }
    // The path starts at the same baseline point drawText takes, so both ways of drawing put the
    // text in the same place. The shadow face alone also comes here and gets its outline.
    QPainterPath path;
    path.addText(at, font, text);
    const QPen pen(colour, 1);
    painter.strokePath(path, pen);
    if (face & kNQPFaceShadow) painter.strokePath(path.translated(1, 1), pen);
}

// Runs `paint` with a painter over a 16- or 32-bit map. The toolkit sets the
// top byte of 32-bit pixels; the engine keeps its own there (0, or an alpha),
// so it is put back afterwards.
template <class Paint> void PaintDirect(const NQPPixMap* map, const QRect& area, Paint paint)
{
    const int w = map->bounds.right - map->bounds.left, ht = map->bounds.bottom - map->bounds.top;
    uchar* base = static_cast<uchar*>(map->baseAddr);
    // Only the area's top bytes are kept, row by row; the painter is clipped to the same area, so
    // the rest cannot change. The loop that puts them back must walk in the same order, since `i`
    // simply counts along.
    std::vector<uint8_t> topBytes;
    if (map->pixelSize == 32)
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                topBytes.push_back(uint8_t(
                    reinterpret_cast<const uint32_t*>(base + size_t(y) * size_t(map->rowBytes))[x] >> 24));
    {
        // The image wraps the map's memory without copying it, so painting lands in the map at
        // once. The inner block ends the painter before the top bytes are written back.
        QImage image(base, w, ht, map->rowBytes,
                     map->pixelSize == 16 ? QImage::Format_RGB555 : QImage::Format_RGB32);
        QPainter painter(&image);
        painter.setClipRect(area);
        paint(painter);
    }
    size_t i = 0;
    if (map->pixelSize == 32)
        for (int y = area.top(); y <= area.bottom(); ++y) {
            uint32_t* row = reinterpret_cast<uint32_t*>(base + size_t(y) * size_t(map->rowBytes));
            for (int x = area.left(); x <= area.right(); ++x)
                row[x] = (row[x] & 0xFFFFFF) | (uint32_t(topBytes[i++]) << 24);
        }
}

// Where the glyphs cover half a pixel or more: a mask of the map's size.
QImage Coverage(const NQPPixMap* map, const QRect& area, QPoint at, const QString& text,
                const NQPTextStyle* style)
{
    const int w = map->bounds.right - map->bounds.left, ht = map->bounds.bottom - map->bounds.top;
    // White on black makes each mask byte the coverage itself, 0 to 255; ForCovered takes 128 and
    // up as covered.
    QImage mask(w, ht, QImage::Format_Grayscale8);
    mask.fill(0);
    QPainter painter(&mask);
    painter.setClipRect(area);
    DrawGlyphs(painter, at, text, style, Qt::white);
    return mask;
}

// Every covered pixel of the area, by its address in the map.
template <class Visit>
void ForCovered(const NQPPixMap* map, const QRect& area, const QImage& mask, Visit visit)
{
    uchar* base = static_cast<uchar*>(map->baseAddr);
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const uchar* m = mask.constScanLine(y);
        uchar* row = base + size_t(y) * size_t(map->rowBytes);
        // The visitor gets the row's start and a column, not a pixel's address, because the step
        // between pixels depends on the map's depth.
        for (int x = area.left(); x <= area.right(); ++x)
            if (m[x] >= 128) visit(row, x);
    }
}

// Takes a value already in the map's format: an index, a 15-bit colour from PixelOf, or xRGB. The
// top byte of a 32-bit pixel is left as it was.
void SetPixel(const NQPPixMap* map, uchar* row, int x, uint32_t value)
{
    if (map->pixelSize == 8)
        row[x] = uchar(value);
    else if (map->pixelSize == 16)
        reinterpret_cast<uint16_t*>(row)[x] = uint16_t(value & 0x7FFF);
    else
        reinterpret_cast<uint32_t*>(row)[x] =
            (reinterpret_cast<uint32_t*>(row)[x] & 0xFF000000u) | (value & 0xFFFFFF);
}

// Flips the index or the colour bits and leaves a 16-bit pixel's top bit and a 32-bit pixel's top
// byte alone, so a second call restores the pixel.
void InvertPixel(const NQPPixMap* map, uchar* row, int x)
{
    if (map->pixelSize == 8)
        row[x] = uchar(row[x] ^ 0xFF);
    else if (map->pixelSize == 16)
        reinterpret_cast<uint16_t*>(row)[x] ^= 0x7FFF;
    else
        reinterpret_cast<uint32_t*>(row)[x] ^= 0xFFFFFF;
}

// A 16-bit map's pixel value of an xRGB colour.
uint32_t PixelOf(const NQPPixMap* map, uint32_t colour)
{
    // An index or a 32-bit colour passes through unchanged.
    if (map->pixelSize != 16) return colour;
    // Keeps the upper five bits of each channel: 0xFF8040 gives 0x7C00 | 0x200 | 0x08 = 0x7E08.
    return ((colour >> 9) & 0x7C00) | ((colour >> 6) & 0x3E0) | ((colour >> 3) & 0x1F);
}

} // namespace

void NQP_PaintText(const NQPPixMap* map, const NQPRect* clip, int16_t h, int16_t v, const char* utf8,
                   const NQPTextStyle* style, uint32_t colour)
{
    // The back colour is not read in this mode, so 0 will do.
    NQP_PaintTextMode(map, clip, h, v, utf8, style, colour, kNQPTextOr, 0);
}

void NQP_PaintTextMode(const NQPPixMap* map, const NQPRect* clip, int16_t h, int16_t v, const char* utf8,
                       const NQPTextStyle* style, uint32_t colour, int16_t mode, uint32_t back)
{
    if (!map || !map->baseAddr || !utf8 || !utf8[0]) return;
    if (map->pixelSize != 8 && map->pixelSize != 16 && map->pixelSize != 32) return;
    const int w = map->bounds.right - map->bounds.left, ht = map->bounds.bottom - map->bounds.top;
    if (w <= 0 || ht <= 0) return;
    const QRect area = ClipOf(map, clip);
    if (area.isEmpty()) return;
    const QString text = QString::fromUtf8(utf8);
    // (h, v) is the left end of the baseline in the coordinates of the map's bounds; the text
    // rises above it.
    const QPoint at(h - map->bounds.left, v - map->bounds.top);
    if (mode < kNQPTextCopy || mode > kNQPTextBic) mode = kNQPTextOr;

    // The box must be filled before the glyphs, which then blend into the back colour, or on an
    // indexed map overwrite it.
    if (mode == kNQPTextCopy) {
        // The text's box, advance by ascent + descent, in the back colour first.
        const QFontMetrics metrics(FontOf(style));
        const QRect box(at.x(), at.y() - metrics.ascent(), metrics.horizontalAdvance(text),
                        metrics.ascent() + metrics.descent());
        const QRect r = box & area;
        uchar* base = static_cast<uchar*>(map->baseAddr);
        for (int y = r.top(); y <= r.bottom() && !r.isEmpty(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                SetPixel(map, base + size_t(y) * size_t(map->rowBytes), x, PixelOf(map, back));
    }
    if (mode == kNQPTextXor || mode == kNQPTextBic || map->pixelSize == 8) {
        // Whole pixels: indexed maps take an index, and inverting twice must
        // give the map back.
        const QImage mask = Coverage(map, area, at, text, style);
        // Bic writes the back colour through the glyphs' shape; the other modes that get here,
        // apart from Xor, write the text colour.
        ForCovered(map, area, mask, [&](uchar* row, int x) {
            if (mode == kNQPTextXor)
                InvertPixel(map, row, x);
            else
                SetPixel(map, row, x, PixelOf(map, mode == kNQPTextBic ? back : colour));
        });
        return;
    }
    // Or and Copy on 16- and 32-bit maps. The toolkit converts the xRGB colour to the map's format
    // itself, so PixelOf is not used.
    PaintDirect(map, area, [&](QPainter& painter) {
        DrawGlyphs(painter, at, text, style, QColor::fromRgb(0xFF000000u | (colour & 0xFFFFFF)));
    });
}

void NQP_PaintRichText(const NQPPixMap* map, const NQPRect* clip, NQPRect rect, const char* utf8, bool rich,
                       const NQPTextStyle* style, uint32_t colour, int justification)
{
    if (!map || !map->baseAddr || !utf8) return;
    if (map->pixelSize != 8 && map->pixelSize != 16 && map->pixelSize != 32) return;
    const NQPRect& b = map->bounds;
    const QRect frame(rect.left - b.left, rect.top - b.top, std::max(0, rect.right - rect.left),
                      std::max(0, rect.bottom - rect.top));
    // The frame may reach past the map or the clip. It still sets the wrapping and alignment,
    // while only this part of it is painted.
    const QRect area = ClipOf(map, clip) & frame;
    if (area.isEmpty()) return;

    QTextDocument doc;
    // The document's default margin would inset the text from the frame.
    doc.setDocumentMargin(0);
    doc.setDefaultFont(FontOf(style));
    QTextOption option = doc.defaultTextOption();
    option.setAlignment(justification == 1    ? Qt::AlignHCenter
                        : justification == -1 ? Qt::AlignRight
                                              : Qt::AlignLeft);
    doc.setDefaultTextOption(option);
    if (rich)
        doc.setHtml(QString::fromUtf8(utf8));
    else
        doc.setPlainText(QString::fromUtf8(utf8));
    // Lines wrap at the frame's width; what runs past its bottom is cut off by the clip, not
    // shrunk.
    doc.setTextWidth(frame.width());
    // The toolkit needs a real colour, so an index is looked up first, by its low byte: 0x105
    // reads entry 5.
    const uint32_t rgb = map->pixelSize == 8 ? (map->colours ? map->colours[colour & 0xFF] : 0) : colour;
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette.setColor(QPalette::Text, QColor::fromRgb(0xFF000000u | (rgb & 0xFFFFFF)));
    // The layout clips in the document's coordinates, whose origin is the frame's corner: with the
    // frame at (20, 30), an area starting at (25, 30) gives a clip starting at (5, 0).
    context.clip = QRectF(area.translated(-frame.topLeft()));

    if (map->pixelSize != 8) {
        PaintDirect(map, area, [&](QPainter& painter) {
            // PaintDirect has already set its clip in map coordinates, so moving the origin here
            // does not move that clip.
            painter.translate(frame.topLeft());
            doc.documentLayout()->draw(&painter, context);
        });
        return;
    }
    // Indexed maps: each pixel the text covers half or more takes the nearest entry.
    QImage layer(frame.size(), QImage::Format_ARGB32);
    // Starting transparent lets the alpha tell afterwards where the text has painted.
    layer.fill(Qt::transparent);
    {
        QPainter painter(&layer);
        doc.documentLayout()->draw(&painter, context);
    }
    uchar* base = static_cast<uchar*>(map->baseAddr);
    for (int y = area.top(); y <= area.bottom(); ++y) {
        // The layer is only as big as the frame, so map coordinates are shifted by its corner; the
        // area lies within the frame, which keeps the reads inside the layer.
        const QRgb* src = reinterpret_cast<const QRgb*>(layer.constScanLine(y - frame.top()));
        uchar* row = base + size_t(y) * size_t(map->rowBytes);
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb p = src[x - frame.left()];
            if (qAlpha(p) < 128 || !map->colours) continue;
            // Premultiplied edges are brought back to their colour first.
            const int a = qAlpha(p);
            const int r = std::min(255, qRed(p) * 255 / a), g = std::min(255, qGreen(p) * 255 / a),
                      bl = std::min(255, qBlue(p) * 255 / a);
            int best = 0;
            long bestDistance = -1;
            // Compares squared distances in RGB over the whole table, which must have 256 entries.
            // The distance of -1 lets entry 0 in first, and the strict comparison keeps the lowest
            // index among equals.
            for (int i = 0; i < 256; ++i) {
                const uint32_t c = map->colours[i];
                const long dr = long((c >> 16) & 0xFF) - r, dg = long((c >> 8) & 0xFF) - g,
                           db = long(c & 0xFF) - bl;
                const long d = dr * dr + dg * dg + db * db;
                if (bestDistance < 0 || d < bestDistance) best = i, bestDistance = d;
            }
            row[x] = uchar(best);
        }
    }
}

// The advance in pixels, 0 for null or empty text. It is capped to fit the result: 40000 gives
// 32767 instead of wrapping to a negative width.
int16_t NQP_TextWidth(const char* utf8, const NQPTextStyle* style)
{
    if (!utf8 || !utf8[0]) return 0;
    QFontMetrics metrics(FontOf(style));
    return int16_t(std::min(metrics.horizontalAdvance(QString::fromUtf8(utf8)), 32767));
}

// A null style measures the same default 12-pixel font the painters would use.
NQPFontMetrics NQP_FontMetrics(const NQPTextStyle* style)
{
    QFontMetrics metrics(FontOf(style));
    return NQPFontMetrics{int16_t(metrics.ascent()), int16_t(metrics.descent()), int16_t(metrics.leading()),
                          int16_t(metrics.maxWidth())};
}
