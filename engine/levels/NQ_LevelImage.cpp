#include "NQ_LevelImage.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "NQ_ColorTables.h"
#include "NQ_GraphicUtils.h"
#include "NQ_LevelShadows.h"
#include "NQ_Levels.h"
#include "NQ_PNGStream.h"
#include "NQ_Paths.h"
#include "NQ_PixMaps.h"
#include "NQ_ReducedPictures.h"
#include "NQ_SkyDraw.h"

namespace {

// Output rows of cells in a picture: zlib's fastest level keeps a large
// export within seconds, at a file a little larger than the smallest.
constexpr int kCompressionLevel = 1;

inline UInt8 Widen(UInt32 five)
{
    return UInt8((five << 3) | (five >> 2));
}

// A 16-bit pixel as 8-bit R, G, B, and an opaque A when the picture has it.
template <int channels> inline void ToPixel(UInt16 p, UInt8* out)
{
    out[0] = Widen((p >> 10) & 31);
    out[1] = Widen((p >> 5) & 31);
    out[2] = Widen(p & 31);
    if constexpr (channels == 4) out[3] = 255;
}

// The level's view lent to the picture at 1:1: its drawing moved onto a map
// of a page's size (the view's, no larger than the level), the layers left
// out hidden from it, its sky moved with the level (as the view at the
// level's top-left shows it, so that the pages meet without a seam where a
// sky scrolls at a speed of its own), and all of it put back as it was at the end.
class LentView
{
  public:
    LentView(Level& l, const LevelImageView& view, UInt16 leftOut) : level(l)
    {
        destRect = level.destRect;
        destPmap = level.destPmap;
        hidden = level.hiddenLayers;
        level.GetXY(&x, &y);
        oldX = level.oldScrollX;
        oldY = level.oldScrollY;
        skyH = level.skyMap.scrollH;
        skyV = level.skyMap.scrollV;
        const SInt32 w = std::min<SInt32>(view.width, SInt32(level.sizeX) * level.pieceWidth);
        const SInt32 h = std::min<SInt32>(view.height, SInt32(level.sizeY) * level.pieceHeight);
        const Rect r{0, 0, SInt16(h), SInt16(w)};
        if (w <= 0 || h <= 0 || CreatePixMap(16, &page, r, 1, 0, 1) != noErr || !page) return;
        level.hiddenLayers = leftOut;
        level.skyMap.scrollH = level.skyMap.scrollV = 1.0;
        lent = true;
        ready = level.SetDestRect(&r) == 0;
        level.SetDestPmap(page);
        width = w;
        height = h;
    }
    ~LentView()
    {
        if (lent) {
            level.SetDestRect(&destRect);
            level.SetDestPmap(destPmap);
            level.hiddenLayers = hidden;
            level.SetXY(x, y);
            level.oldScrollX = oldX;
            level.oldScrollY = oldY;
            level.skyMap.scrollH = skyH;
            level.skyMap.scrollV = skyV;
            level.PrepareTempPmap(1);
        }
        if (page) DestroyPixMap(&page);
    }
    LentView(const LentView&) = delete;
    LentView& operator=(const LentView&) = delete;

    bool Ready() const { return ready; }
    // The view scrolled as near (left, top) as it goes and drawn as the
    // level window draws its layers: the page's pixel of level pixel
    // (left, top), its rows `*rowPixels` apart.
    const UInt16* Draw(SInt32 left, SInt32 top, SInt32* rowPixels)
    {
        level.SetXY(SInt16(left), SInt16(top));
        for (SInt16 layer = 0; layer < 9; ++layer)
            level.Draw(layer);
        *rowPixels = (GetPixRowBytes(page) & 0x7FFF) / 2;
        return reinterpret_cast<const UInt16*>(GetPixBaseAddr(page)) + (top - level.scrollY) * *rowPixels +
               (left - level.scrollX);
    }

    SInt32 width = 0, height = 0;

  private:
    Level& level;
    Rect destRect{};
    PixMapHandle destPmap = nullptr, page = nullptr;
    UInt16 hidden = 0;
    SInt16 x = 0, y = 0, oldX = 0, oldY = 0;
    double skyH = 0, skyV = 0;
    bool lent = false, ready = false;
};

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

// Draws the level's rows of cells at 1/divisor (2 or more), one after
// another: each row's rows of pixels, each width x 3 bytes (R, G, B) where
// the level has a sky, else width x 4 (R, G, B, A). The layers whose bit is
// set in leftOut are left out; the sky is the level's back map, transparent
// without one. What every row needs (each piece's source,
// the band of pixels, the sky's columns) is made once for the whole picture.
class RowDrawer
{
  public:
    RowDrawer(Level& l, SInt32 d, UInt16 out)
        : level(l), divisor(d), leftOut(out), cellW(l.pieceWidth / d), cellH(l.pieceHeight / d),
          width(SInt32(l.sizeX) * cellW), band(size_t(width) * size_t(cellH)), sources(size_t(1) << 16),
          made(ReducedPicturesGeneration())
    {
        back = level.backPmap && GetPixDepth(level.backPmap) == 16 ? level.backPmap : nullptr;
        SkyRepeatSize(level, &backW, &backH);
        if (backW <= 0 || backH <= 0) back = nullptr;
        backRow = back ? (GetPixRowBytes(back) & 0x7FFF) / 2 : 0;
        backColumn.resize(back ? size_t(width) : 0);
        for (size_t x = 0; x < backColumn.size(); ++x)
            backColumn[x] = ReducedSkyPlace(SInt32(x), divisor, backW);
    }

    // Whether every pixel is opaque: the sky fills what no piece covers.
    bool Opaque() const { return back != nullptr; }

    void Draw(SInt32 row, UInt8* pixels)
    {
        // Sources found before a set's reduced pictures were made again point at the old ones.
        if (ReducedPicturesGeneration() != made) {
            std::fill(sources.begin(), sources.end(), Source{});
            made = ReducedPicturesGeneration();
        }
        std::fill(band.begin(), band.end(), kKeyColor16);
        for (SInt16 layer = 0; layer < level.numLayers && layer < 16; ++layer) {
            if ((leftOut >> layer) & 1 || level.piece[UInt32(layer)].Size() == 0) continue;
            const UInt16* cells = &level.piece[UInt32(layer)][0] + size_t(row) * size_t(level.sizeX);
            for (SInt32 column = 0; column < level.sizeX; ++column) {
                const UInt16 piece = cells[column];
                if (piece == 0) continue;
                Source& s = sources[piece];
                if (!s.known) {
                    s = SourceOf(level, piece, divisor);
                    // Making a reduced picture moves the generation; the sources found stay good.
                    made = ReducedPicturesGeneration();
                }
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
        // The sky where no piece shows: the back map as the reduced view takes it.
        for (SInt32 y = 0; y < cellH; ++y) {
            const UInt16* in = band.data() + size_t(y) * size_t(width);
            if (back) {
                const UInt16* sky = reinterpret_cast<const UInt16*>(GetPixBaseAddr(back)) +
                                    ReducedSkyPlace(row * cellH + y, divisor, backH) * backRow;
                for (SInt32 x = 0; x < width; ++x, pixels += 3) {
                    const UInt16 p = in[x];
                    ToPixel<3>(p != kKeyColor16 ? p : UInt16(sky[backColumn[size_t(x)]] & 0x7FFF), pixels);
                }
            } else {
                for (SInt32 x = 0; x < width; ++x, pixels += 4) {
                    const UInt16 p = in[x];
                    if (p != kKeyColor16)
                        ToPixel<4>(p, pixels);
                    else
                        std::memset(pixels, 0, 4);
                }
            }
        }
    }

  private:
    Level& level;
    SInt32 divisor;
    UInt16 leftOut;
    SInt32 cellW, cellH, width;
    std::vector<UInt16> band;
    // Each piece's source, found at its first cell in the picture.
    std::vector<Source> sources;
    UInt64 made;
    PixMapHandle back = nullptr;
    SInt32 backW = 0, backH = 0, backRow = 0;
    std::vector<SInt32> backColumn;
};

// Why the picture is not at its path, and what the designer can do.
std::string UnwrittenWhy(int error)
{
    std::string wayOut;
    switch (error) {
    case ENOSPC:
    case EDQUOT:
        wayOut = "Free some space on the disk, or choose another disk, then export it again.";
        break;
    case EFBIG:
        wayOut = "Choose a smaller scale, or start the program without that file-size limit (ulimit -f) or "
                 "on a disk that takes larger files, then export it again.";
        break;
    case EROFS:
    case EACCES:
    case EPERM:
        wayOut = "Choose a folder you may write in, then export it again.";
        break;
    case ENOENT:
    case ENOTDIR:
        wayOut = "Choose a folder that is there, then export it again.";
        break;
    default:
        wayOut = "Export it again, or choose another disk.";
        break;
    }
    return "It could not be written whole: " + FileErrorText(error) + ". " + wayOut;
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
    // The view the picture is drawn through scrolls no further.
    if (divisor == 1 &&
        (SInt32(level.sizeX) * level.pieceWidth > 32767 || SInt32(level.sizeY) * level.pieceHeight > 32767))
        return "The level's " + std::to_string(SInt32(level.sizeX) * level.pieceWidth) + " x " +
               std::to_string(SInt32(level.sizeY) * level.pieceHeight) +
               " pixels are more than a view can show at 1:1.";
    return "";
}

void LevelImageSize(const Level& level, SInt32 divisor, SInt32* width, SInt32* height)
{
    *width = SInt32(level.sizeX) * (level.pieceWidth / divisor);
    *height = SInt32(level.sizeY) * (level.pieceHeight / divisor);
}

LevelImageLooks::LevelImageLooks(Level& l) : level(l)
{
    LendSkyPictureMap(level.skyMap);
    level.cacheLayer = kViewCacheLayer;
}

LevelImageLooks::~LevelImageLooks()
{
    EndSkyPictureMap(level.skyMap);
    if (level.backPmap == scene) level.SetBackPmap(nullptr);
    if (level.shadowTable == shadows) level.shadowTable = nullptr;
    for (PixMapHandle* map : {&scene, &work32, &shadowMap})
        if (*map) DestroyPixMap(map);
    delete[] shadows;
}

bool LevelImageLooks::Prepare(const std::string& graphicsFolder, const LevelImageView& view, std::string* why)
{
    level.cacheLayer = kViewCacheLayer;
    std::string missing;
    const std::string daySky = graphicsFolder + "/Sky/Day Sky.png",
                      colours = graphicsFolder + "/Color Tables/Shadows CLUT.plist";
    FILE* probe = OpenFile(daySky.c_str(), "rb");
    const bool daySkyThere = probe != nullptr;
    if (probe) CloseFile(&probe);
    if (!work32) CreatePixMap(32, &work32, Rect{0, 0, 480, 640}, 1, 0, 1);
    // The sky map's picture, or the day sky; an erased scene without either.
    Rect area{0, 0, 0, 0};
    const PixMapHandle source = LevelSkySource(level, daySkyThere ? work32 : nullptr, daySky, &area);
    if (!source) missing = "\"" + daySky + "\"";
    if (scene) DestroyPixMap(&scene);
    scene = MakeSkyScene(source, area, Rect{0, 0, SInt16(view.height), SInt16(view.width)});
    level.SetBackPmap(scene);
    EndSkyPictureMap(level.skyMap);

    CTabHandle table = nullptr;
    probe = OpenFile(colours.c_str(), "rb");
    if (probe) {
        CloseFile(&probe);
        table = LoadCTableFile(colours.c_str());
    }
    if (!table) missing += (missing.empty() ? "\"" : " and \"") + colours + "\"";
    if (!shadowMap) CreatePixMap(16, &shadowMap, Rect{0, 0, 1, SInt16(kShadowColours + 1)}, 1, 0, 1);
    delete[] shadows;
    shadows = nullptr;
    BuildShadowTable(&shadows, shadowMap, table);
    level.shadowTable = shadows;
    if (table) DisposeCTable(table);
    if (!missing.empty() && why) *why = "The game's graphics lack " + missing + ".";
    return missing.empty();
}

LevelImageResult WriteLevelImage(Level& level, const std::string& path, SInt32 divisor, UInt16 leftOut,
                                 const LevelImageView& view,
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
    std::unique_ptr<LentView> lent;
    if (divisor == 1) {
        lent = std::make_unique<LentView>(level, view, leftOut);
        if (!lent->Ready()) {
            if (why) *why = "Its pages could not be drawn: out of memory.";
            return LevelImageResult::kFailed;
        }
    }
    // At 1:1 a band is a row of pages, below it a row of cells.
    const SInt32 bandH = divisor == 1 ? lent->height : level.pieceHeight / divisor;
    FILE* file = OpenFile(path.c_str(), "wb");
    if (!file) {
        if (why) *why = std::string("It cannot be written there: ") + std::strerror(errno) + ".";
        return LevelImageResult::kFailed;
    }
    std::unique_ptr<RowDrawer> drawer;
    if (divisor > 1) drawer = std::make_unique<RowDrawer>(level, divisor, leftOut);
    // A picture that is opaque throughout (at 1:1 the view draws every
    // pixel) is written without an alpha byte a pixel.
    const int channels = drawer && !drawer->Opaque() ? 4 : 3;
    std::vector<UInt8> band(size_t(width) * size_t(bandH) * size_t(channels));
    PNGRowWriter writer;
    bool ok = writer.Begin(file, UInt32(width), UInt32(height), kCompressionLevel, channels == 4);
    int error = ok ? 0 : errno;
    for (SInt32 top = 0; ok && top < height; top += bandH) {
        const SInt32 rows = std::min(bandH, height - top);
        if (divisor == 1) {
            for (SInt32 left = 0; left < width; left += lent->width) {
                SInt32 rowPixels = 0;
                const UInt16* at = lent->Draw(left, top, &rowPixels);
                const SInt32 across = std::min(lent->width, width - left);
                for (SInt32 y = 0; y < rows; ++y) {
                    UInt8* out = band.data() + (size_t(y) * size_t(width) + size_t(left)) * size_t(channels);
                    if (channels == 4)
                        for (SInt32 x = 0; x < across; ++x, out += 4)
                            ToPixel<4>(at[y * rowPixels + x] & 0x7FFF, out);
                    else
                        for (SInt32 x = 0; x < across; ++x, out += 3)
                            ToPixel<3>(at[y * rowPixels + x] & 0x7FFF, out);
                }
            }
        } else {
            drawer->Draw(top / bandH, band.data());
        }
        errno = 0;
        ok = writer.Rows(band.data(), UInt32(rows));
        if (!ok) error = errno;
        if (ok && progress && !progress(top + rows, height)) {
            AbandonFile(&file);
            return LevelImageResult::kCancelled;
        }
    }
    if (ok) {
        errno = 0;
        ok = writer.Finish();
        if (!ok) error = errno;
    }
    if (!ok) {
        AbandonFile(&file);
        if (why) *why = UnwrittenWhy(error ? error : EIO);
        return LevelImageResult::kFailed;
    }
    // The last bytes, the sync, the rename over the path and the folder's
    // sync are each checked there: only a picture whole at its path is written.
    if (CloseFile(&file) != 0) {
        if (why) *why = UnwrittenWhy(errno ? errno : EIO);
        return LevelImageResult::kFailed;
    }
    return LevelImageResult::kWritten;
}

bool DrawLevelPicture(Level& level, SInt32 divisor, UInt16 leftOut, std::vector<UInt32>* pixels,
                      SInt32* width, SInt32* height)
{
    if (divisor < 2 || !LevelImageRefusal(level, divisor).empty()) return false;
    LevelImageSize(level, divisor, width, height);
    RowDrawer drawer(level, divisor, leftOut);
    const SInt32 bandH = level.pieceHeight / divisor;
    // A picture with a sky is drawn as RGB rows, one without as RGBA.
    const size_t channels = drawer.Opaque() ? 3 : 4;
    std::vector<UInt8> band(size_t(*width) * size_t(bandH) * channels);
    pixels->resize(size_t(*width) * size_t(*height));
    for (SInt32 row = 0; row < level.sizeY; ++row) {
        drawer.Draw(row, band.data());
        UInt32* out = pixels->data() + size_t(row) * size_t(bandH) * size_t(*width);
        for (size_t i = 0; i < size_t(*width) * size_t(bandH); ++i) {
            const UInt8* p = band.data() + i * channels;
            out[i] = 0xFF000000u | UInt32(p[0]) << 16 | UInt32(p[1]) << 8 | p[2];
        }
    }
    return true;
}
