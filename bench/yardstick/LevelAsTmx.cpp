/*
 * Decodes and saves the piece sets' pictures first, giving each a run of global tile numbers, then
 * saves the sky, then writes level.tmx with every layer's cells translated into those numbers. The
 * sets vector, indexed like level.pset, joins the two halves. A first number of 0 marks a set with
 * no usable picture, which both the tileset list and the cell lookup pass over. A picture that
 * cannot be saved ends the export before the map is begun.
 */
#include "LevelAsTmx.h"

#include <QByteArray>
#include <QImage>

#include <cstdio>
#include <fstream>
#include <vector>

#include "NQ_GraphicUtils.h"
#include "NQ_Levels.h"
#include "NQ_PixMaps.h"

namespace {

// A 16-bit picture as RGBA, the key colour clear; null when it is not one.
QImage Exported(PixMapHandle pmap)
{
    if (!pmap || GetPixDepth(pmap) != 16 || !GetPixBaseAddr(pmap)) return {};
    const Rect bounds = GetPixBounds(pmap);
    const int w = bounds.right - bounds.left, h = bounds.bottom - bounds.top;
    if (w <= 0 || h <= 0) return {};
    QImage image(w, h, QImage::Format_ARGB32);
    const auto* base = reinterpret_cast<const UInt8*>(GetPixBaseAddr(pmap));
    // Rows are stepped in bytes, not in widths, because a row may be padded; the top bit is masked
    // off and is not part of the distance.
    const SInt32 rowBytes = GetPixRowBytes(pmap) & 0x7FFF;
    for (int y = 0; y < h; ++y) {
        const auto* row = reinterpret_cast<const UInt16*>(base + y * rowBytes);
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            // With the top bit dropped, a key-coloured pixel matches whether or not that bit is
            // set.
            const UInt16 p = row[x] & 0x7FFF;
            const int r = (p >> 10) & 31, g = (p >> 5) & 31, b = p & 31;
            // Five bits are widened to eight by repeating the high ones at the bottom: 31 becomes
            // 248 | 7 = 255 and 16 becomes 128 | 4 = 132. A plain shift would leave white at 248.
            out[x] = p == kKeyColor16 ? qRgba(0, 0, 0, 0)
                                      : qRgb(r << 3 | r >> 2, g << 3 | g >> 2, b << 3 | b >> 2);
        }
    }
    return image;
}

struct Tileset
{
    // Stays 0 for a set without a picture; real runs start at 1.
    UInt32 firstGid = 0;
    int columns = 0, count = 0;
    // The picture's own bounds, whose corner need not be 0, 0; piece rectangles are measured from
    // it.
    Rect pict{};
    std::string file;
    QImage image;
};

} // namespace

bool WriteLevelAsTmx(Level& level, const std::string& folder)
{
    const int pw = level.pieceWidth, ph = level.pieceHeight;
    // Also guards the divisions by pw and ph below.
    if (pw <= 0 || ph <= 0 || level.sizeX <= 0 || level.sizeY <= 0) {
        std::fprintf(stderr, "the level has no cells\n");
        return false;
    }
    std::vector<Tileset> sets(size_t(level.NumPieceSets()));
    // Tile number 0 means an empty cell in TMX, so numbering starts at 1.
    UInt32 nextGid = 1;
    for (size_t s = 0; s < sets.size(); ++s) {
        PieceSet* set = level.pset[UInt32(s)];
        Tileset& t = sets[s];
        t.image = set ? Exported(set->pmap) : QImage();
        if (t.image.isNull()) continue;
        t.pict = GetPixBounds(set->pmap);
        // Only whole pieces count: a picture 100 pixels wide with pieces 32 wide has 3 columns,
        // and the last 4 pixels belong to no tile.
        t.columns = t.image.width() / pw;
        t.count = t.columns * (t.image.height() / ph);
        t.firstGid = nextGid;
        // If the first set has 40 tiles, it holds 1 to 40 and the next starts at 41.
        nextGid += UInt32(t.count);
        t.file = "set" + std::to_string(s) + ".png";
        if (!t.image.save(QString::fromStdString(folder + "/" + t.file), "PNG")) {
            std::fprintf(stderr, "%s/%s could not be written\n", folder.c_str(), t.file.c_str());
            return false;
        }
    }
    const QImage sky = Exported(level.backPmap);
    if (!sky.isNull() && !sky.save(QString::fromStdString(folder + "/sky.png"), "PNG")) {
        std::fprintf(stderr, "%s/sky.png could not be written\n", folder.c_str());
        return false;
    }

    // A cell's tile: its piece's place in its set's picture; 0 (no tile) for
    // no piece or one of no set.
    auto gid = [&](UInt16 piece) -> UInt32 {
        if (piece == 0 || piece >= level.psetTable.Size()) return 0;
        const SInt8 slot = level.psetTable[piece];
        if (slot < 0 || size_t(slot) >= sets.size() || sets[size_t(slot)].firstGid == 0) return 0;
        const Tileset& t = sets[size_t(slot)];
        const Rect r = level.pset[UInt32(slot)]->PieceRect(level.pset[UInt32(slot)]->LocalPiece(piece));
        // Row times columns plus column. With 32 by 32 pieces, 10 columns and a picture starting
        // at 0, 0, a piece at left 96, top 64 gives 2 * 10 + 3 = 23; in a set starting at 41 that
        // is tile 64.
        const int index = (r.top - t.pict.top) / ph * t.columns + (r.left - t.pict.left) / pw;
        // An index outside the picture becomes an empty cell instead of running into the next
        // set's numbers.
        return index >= 0 && index < t.count ? t.firstGid + UInt32(index) : 0;
    };

    std::ofstream out(folder + "/level.tmx", std::ios::binary);
    // The sky takes layer id 1 and the tile layers 2 to NumLayers() + 1, whether or not there is a
    // sky, so the next free id is NumLayers() + 2.
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << "<map version=\"1.8\" orientation=\"orthogonal\" renderorder=\"right-down\" width=\""
        << level.sizeX << "\" height=\"" << level.sizeY << "\" tilewidth=\"" << pw << "\" tileheight=\"" << ph
        << "\" infinite=\"0\" nextlayerid=\"" << level.NumLayers() + 2 << "\" nextobjectid=\"1\">\n";
    for (const Tileset& t : sets) {
        if (t.firstGid == 0) continue;
        out << " <tileset firstgid=\"" << t.firstGid << "\" name=\"" << t.file << "\" tilewidth=\"" << pw
            << "\" tileheight=\"" << ph << "\" tilecount=\"" << t.count << "\" columns=\"" << t.columns
            << "\">\n  <image source=\"" << t.file << "\" width=\"" << t.image.width() << "\" height=\""
            << t.image.height() << "\"/>\n </tileset>\n";
    }
    if (!sky.isNull())
        out << " <imagelayer id=\"1\" name=\"sky\" repeatx=\"1\" repeaty=\"1\">\n  <image source=\"sky.png\" "
               "width=\""
            << sky.width() << "\" height=\"" << sky.height() << "\"/>\n </imagelayer>\n";
    const size_t cells = size_t(level.sizeX) * size_t(level.sizeY);
    for (SInt16 l = 0; l < level.NumLayers(); ++l) {
        // Starts as all empty cells, so a layer holding fewer pieces than the map has cells is
        // still written, blank.
        QByteArray data(qsizetype(cells * 4), '\0');
        auto* gids = reinterpret_cast<uchar*>(data.data());
        const UInt16* pieces = level.piece[UInt32(l)].Size() >= cells ? &level.piece[UInt32(l)][0] : nullptr;
        for (size_t i = 0; pieces && i < cells; ++i) {
            const UInt32 g = gid(pieces[i]);
            // TMX wants each number as four bytes, lowest first, whatever the machine's own order:
            // 300 goes out as 44, 1, 0, 0.
            gids[i * 4] = uchar(g);
            gids[i * 4 + 1] = uchar(g >> 8);
            gids[i * 4 + 2] = uchar(g >> 16);
            gids[i * 4 + 3] = uchar(g >> 24);
        }
        // qCompress puts the length before the zlib stream; the map holds the stream alone.
        const QByteArray packed = qCompress(data).mid(4);
        out << " <layer id=\"" << l + 2 << "\" name=\"layer " << l << "\" width=\"" << level.sizeX
            << "\" height=\"" << level.sizeY << "\">\n  <data encoding=\"base64\" compression=\"zlib\">"
            << packed.toBase64().toStdString() << "</data>\n </layer>\n";
    }
    out << "</map>\n";
    // Closing flushes what is still buffered, so the test after it catches a late write error as
    // well as a file that never opened.
    out.close();
    if (!out) {
        std::fprintf(stderr, "%s/level.tmx could not be written\n", folder.c_str());
        return false;
    }
    return true;
}
