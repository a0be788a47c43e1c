#include "NQ_LevelImage.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include "NQ_GraphicUtils.h"
#include "NQ_Levels.h"
#include "NQ_PNGStream.h"
#include "NQ_Paths.h"
#include "NQ_PixMaps.h"
#include "NQ_ReducedPictures.h"

namespace {

// Output rows of cells in a picture: zlib's fastest level keeps a large
// export within seconds, at a file a little larger than the smallest.
constexpr int kCompressionLevel = 1;

inline UInt8 Widen(UInt32 five)
{
    return UInt8((five << 3) | (five >> 2));
}

// A piece's picture at the scale, from its top-left pixel; null for a piece that draws nothing.
struct Source
{
    const UInt16* at = nullptr;
    SInt32 row = 0; // in pixels
    bool known = false;
};

Source SourceOf(Level& level, UInt16 piece, SInt32 divisor)
{
    Source s;
    s.known = true;
    if (piece == 0 || level.propTable.Size() <= piece || level.propTable[piece] == 0) return s;
    const SInt8 slot = level.psetTable[piece];
    if (slot < 0 || slot >= level.NumPieceSets()) return s;
    PieceSet* set = level.pset[UInt32(slot)];
    if (!set || !set->pmap || GetPixDepth(set->pmap) != 16) return s;
    const Rect source = set->PieceRect(set->LocalPiece(piece));
    const Rect pict = GetPixBounds(set->pmap);
    if (divisor == 1) {
        s.row = (GetPixRowBytes(set->pmap) & 0x7FFF) / 2;
        s.at = reinterpret_cast<const UInt16*>(GetPixBaseAddr(set->pmap)) + (source.top - pict.top) * s.row +
               (source.left - pict.left);
        return s;
    }
    SInt32 width = 0;
    const UInt16* picture = ReducedPicture(set, divisor, &width);
    if (!picture) return s;
    s.row = width;
    s.at = picture + (source.top - pict.top) / divisor * width + (source.left - pict.left) / divisor;
    return s;
}

} // namespace

SInt32 LevelImagePixelACell(const Level& level)
{
    return level.pieceWidth == level.pieceHeight ? SInt32(level.pieceWidth) : 0;
}

std::string LevelImageRefusal(const Level& level, SInt32 divisor)
{
    if (level.sizeX <= 0 || level.sizeY <= 0 || level.numLayers <= 0) return "The level has no cells.";
    if (divisor < 1 || divisor > 32 || level.pieceWidth % divisor || level.pieceHeight % divisor)
        return "The level's pieces of " + std::to_string(level.pieceWidth) + " x " +
               std::to_string(level.pieceHeight) + " pixels cannot be drawn at 1/" + std::to_string(divisor) +
               ".";
    return "";
}

void LevelImageSize(const Level& level, SInt32 divisor, SInt32* width, SInt32* height)
{
    *width = SInt32(level.sizeX) * (level.pieceWidth / divisor);
    *height = SInt32(level.sizeY) * (level.pieceHeight / divisor);
}

void DrawLevelImageRow(Level& level, SInt32 divisor, UInt16 leftOut, SInt32 row, UInt8* rgba)
{
    const SInt32 cellW = level.pieceWidth / divisor, cellH = level.pieceHeight / divisor;
    const SInt32 width = SInt32(level.sizeX) * cellW;
    std::vector<UInt16> band(size_t(width) * size_t(cellH), kKeyColor16);
    // Each piece's source found once per row of cells.
    std::vector<Source> sources(size_t(1) << 16);
    for (SInt16 layer = 0; layer < level.numLayers && layer < 16; ++layer) {
        if ((leftOut >> layer) & 1 || level.piece[UInt32(layer)].Size() == 0) continue;
        const UInt16* cells = &level.piece[UInt32(layer)][0] + size_t(row) * size_t(level.sizeX);
        for (SInt32 column = 0; column < level.sizeX; ++column) {
            const UInt16 piece = cells[column];
            if (piece == 0) continue;
            Source& s = sources[piece];
            if (!s.known) s = SourceOf(level, piece, divisor);
            if (!s.at) continue;
            UInt16* out = band.data() + size_t(column) * size_t(cellW);
            for (SInt32 y = 0; y < cellH; ++y, out += width) {
                const UInt16* in = s.at + y * s.row;
                for (SInt32 x = 0; x < cellW; ++x) {
                    const UInt16 p = in[x] & 0x7FFF;
                    if (p != kKeyColor16) out[x] = p;
                }
            }
        }
    }
    for (size_t i = 0; i < band.size(); ++i, rgba += 4) {
        const UInt16 p = band[i];
        if (p == kKeyColor16) {
            std::memset(rgba, 0, 4);
            continue;
        }
        rgba[0] = Widen((p >> 10) & 31);
        rgba[1] = Widen((p >> 5) & 31);
        rgba[2] = Widen(p & 31);
        rgba[3] = 255;
    }
}

LevelImageResult WriteLevelImage(Level& level, const std::string& path, SInt32 divisor, UInt16 leftOut,
                                 const std::function<bool(SInt32 done, SInt32 rows)>& progress,
                                 std::string* why)
{
    std::string refused = LevelImageRefusal(level, divisor);
    if (!refused.empty()) {
        if (why) *why = refused;
        return LevelImageResult::kFailed;
    }
    SInt32 width = 0, height = 0;
    LevelImageSize(level, divisor, &width, &height);
    const SInt32 cellH = level.pieceHeight / divisor;
    FILE* file = OpenFile(path.c_str(), "wb");
    if (!file) {
        if (why) *why = std::string("It cannot be written there: ") + std::strerror(errno) + ".";
        return LevelImageResult::kFailed;
    }
    std::vector<UInt8> band(size_t(width) * size_t(cellH) * 4);
    PNGRowWriter writer;
    bool ok = writer.Begin(file, UInt32(width), UInt32(height), kCompressionLevel);
    for (SInt32 row = 0; ok && row < level.sizeY; ++row) {
        DrawLevelImageRow(level, divisor, leftOut, row, band.data());
        ok = writer.Rows(band.data(), UInt32(cellH));
        if (ok && progress && !progress(row + 1, level.sizeY)) {
            AbandonFile(&file);
            return LevelImageResult::kCancelled;
        }
    }
    ok = ok && writer.Finish();
    if (!ok) {
        const int error = errno;
        AbandonFile(&file);
        if (why) *why = std::string("Writing it failed: ") + std::strerror(error ? error : EIO) + ".";
        return LevelImageResult::kFailed;
    }
    if (CloseFile(&file) != 0) {
        if (why) *why = std::string("Writing it failed: ") + std::strerror(errno) + ".";
        return LevelImageResult::kFailed;
    }
    return LevelImageResult::kWritten;
}
