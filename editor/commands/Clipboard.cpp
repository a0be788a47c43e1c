/*
 * Moves two kinds of data through the clipboard: blocks of pieces picked in the palette, and
 * pictures. Copying pieces gathers their pixels, alpha values and attributes in one PieceFlavor,
 * turns it into bytes and puts it up with the path of the open levels file, which later tells
 * whether a block came from that same file. Code that clears or fills the clipboard then brings
 * the shared clipWIDTH and clipHEIGHT up to date; they are 0 when no readable block is there.
 * Pictures are handles made by NewPicture, and a paste tries the PNG decoder before
 * NQP_ClipboardImage.
 */
#include "Clipboard.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "NQP_Clipboard.h"
#include "NQ_BasicUtils.h"
#include "NQ_Dialogs.h"
#include "NQ_ImageUtilsOLD.h"
#include "NQ_Levels.h"
#include "NQ_Windows.h"
#include "Globals.h"
#include "LevelEditor.h"
#include "LevelEditorApp.h"
#include "PieceFlavor.h"
#include "PieceSetDialogs.h"
#include "BuiltInSets.h"

namespace {

const char kPNGType[] = "image/png";

// A clipboard failure is reported, never fatal: the user's data is all on disk.
enum : short { kScrapWriteFailed = -1, kScrapReadFailed = -2 };

void ScrapWriteError()
{
    ErrorDialog("Couldn't write scrap data.", kScrapWriteFailed, 0, 0);
}

void ScrapReadError()
{
    ErrorDialog("Couldn't read scrap data.", kScrapReadFailed, 0, 0);
}

// The size a PNG's header claims; false when it has no header.
bool PNGHeaderSize(const std::vector<UInt8>& png, UInt32* width, UInt32* height)
{
    static const UInt8 kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // The 24 bytes are the signature (8), the chunk's length (4), "IHDR" at 12, then width at 16
    // and height at 20; the size test must come first, as the reads below don't check it.
    if (png.size() < 24 || !std::equal(kSignature, kSignature + 8, png.begin()) ||
        std::memcmp(png.data() + 12, "IHDR", 4) != 0)
        return false;
    // PNG numbers are big-endian: bytes 00 00 04 00 give 1024.
    auto be32 = [&](size_t at) {
        return (UInt32(png[at]) << 24) | (UInt32(png[at + 1]) << 16) | (UInt32(png[at + 2]) << 8) |
               png[at + 3];
    };
    *width = be32(16);
    *height = be32(20);
    return true;
}

// A picture refused for its size is the copying program's doing, not a fault
// of ours: the designer is told its size and the largest that pastes.
bool TooLargeToPaste(const std::vector<UInt8>& png)
{
    UInt32 width = 0, height = 0;
    // One side over the limit is enough. Without a readable header this is false, so PastePicture
    // reports a read error instead.
    if (!PNGHeaderSize(png, &width, &height) ||
        (width <= UInt32(kMaxPNGSide) && height <= UInt32(kMaxPNGSide)))
        return false;
    char message[200];
    std::snprintf(message, sizeof message,
                  "The picture on the clipboard is too large to paste: it is %u x %u pixels, and the largest "
                  "that pastes is %d x %d.",
                  unsigned(width), unsigned(height), int(kMaxPNGSide), int(kMaxPNGSide));
    AlertDialog(message, "", "OK");
    return true;
}

// The clipboard's PNG through our own decoder, with the program's limits.
PicHandle PictureFromPNG(const std::vector<UInt8>& png)
{
    std::vector<UInt32> pixels;
    SInt32 w = 0, h = 0;
    if (!DecodeXRGBPNG(png.data(), png.size(), &pixels, &w, &h)) return nullptr;
    PicHandle picture = NewPicture(w, h);
    if (picture) std::copy(pixels.begin(), pixels.end(), (*picture)->pixels);
    return picture;
}

// The canonical path of the open levels file; empty when none is open.
std::string OpenLevelsSource()
{
    if (levelsFILE.empty()) return std::string();
    std::error_code error;
    // The error_code form doesn't throw on a file system error; the source then counts as unknown.
    const std::filesystem::path path = std::filesystem::weakly_canonical(levelsFILE, error);
    return error ? std::string() : path.string();
}

} // namespace

PicHandle NewPicture(SInt32 width, SInt32 height)
{
    auto* pic = new (std::nothrow) Picture();
    auto* handle = pic ? new (std::nothrow) PicPtr(pic) : nullptr;
    // The trailing () zeroes the pixels, which makes the picture black. Each allocation is tried
    // only if the one before it succeeded, so null pixels cover all three failures, and deleting a
    // null pointer does nothing.
    UInt32* pixels = handle ? new (std::nothrow) UInt32[size_t(width) * size_t(height)]() : nullptr;
    if (!pixels) {
        delete handle;
        delete pic;
        return nullptr;
    }
    pic->picFrame = Rect{0, 0, SInt16(height), SInt16(width)};
    pic->width = width;
    pic->height = height;
    pic->pixels = pixels;
    return handle;
}

bool ReadClipboardPieces(PieceFlavor* flavor, std::string* source, bool* offered)
{
    *offered = NQP_ClipboardHas(kPieceFlavorType);
    if (!*offered) return false;
    std::vector<UInt8> bytes;
    if (!NQP_ClipboardGet(kPieceFlavorType, &bytes)) return false;
    // `source` is touched only once the block has read well; on failure it keeps the caller's
    // value.
    if (!ReadPieceFlavor(bytes.data(), bytes.size(), flavor)) return false;
    std::vector<UInt8> path;
    source->clear();
    if (NQP_ClipboardGet(kPieceSourceType, &path)) source->assign(path.begin(), path.end());
    return true;
}

bool ClipboardFromOpenLevelsFile(const std::string& source)
{
    const std::string open = OpenLevelsSource();
    // Two empty paths must not match: a block of unknown origin is not from the open file, even
    // when none is open.
    return !source.empty() && source == open;
}

void ClearClipboardPieces()
{
    // Clearing empties the whole clipboard, so it is left alone when it holds something other than
    // pieces.
    if (!NQP_ClipboardHas(kPieceFlavorType)) return;
    NQP_ClipboardClear();
    clipWIDTH = clipHEIGHT = 0;
}

void CheckClipboardPieces()
{
    // Zeroed first, so every early return below leaves no stale size.
    clipWIDTH = clipHEIGHT = 0;
    if (!NQP_ClipboardHas(kPieceFlavorType)) return;
    std::vector<UInt8> bytes;
    if (!NQP_ClipboardGet(kPieceFlavorType, &bytes) || bytes.empty()) {
        ScrapReadError();
        return;
    }
    // Sizes only for a block that Paste would take.
    PieceFlavor flavor;
    if (!ReadPieceFlavor(bytes.data(), bytes.size(), &flavor)) return;
    clipWIDTH = flavor.columns;
    clipHEIGHT = flavor.rows;
}

bool PieceCommandReady()
{
    LevelEditor* editor = levelEDIT;
    if (!editor || !editor->level || !psetWIND || editor->firstChosen == 0xFFFF ||
        editor->pieceBuff.Size() == 0 || editor->pieceBuff[0] == 0)
        return false;
    Level* level = editor->level;
    // The sign is tested before the cast, since -1 as a UInt32 would be a huge index.
    return editor->curPset >= 0 && editor->curPset < level->NumPieceSets() &&
           level->pset[UInt32(editor->curPset)] != nullptr;
}

Rect PieceBlockRect(PieceSet* set, UInt16 first, UInt8 columns, UInt8 rows)
{
    // A negative count is raised to 0 before the unsigned compare; otherwise -1 would become
    // 4294967295 and let every `first` through.
    Rect r = first < UInt32(std::max<SInt16>(set->NumPieces(), 0)) ? set->PieceRect(first) : Rect{0, 0, 0, 0};
    r.right = SInt16(r.left + columns * kFlavorPiecePixels);
    r.bottom = SInt16(r.top + rows * kFlavorPiecePixels);
    Rect cut;
    SectRect(&r, &set->pictRect, &cut);
    return cut;
}

bool PieceBlockInGrid(PieceSet* set, UInt16 first, UInt8 columns, UInt8 rows)
{
    const SInt32 across = set->piecesH;
    if (across <= 0 || first >= set->NumPieces()) return false;
    // With 10 pieces across, first 27 is column 7 of row 2: 3 columns fit (7 + 3 = 10), 4 would
    // run past the row's end. The test above keeps the division from a zero width.
    return first % across + columns <= across && first / across + rows <= set->piecesV;
}

void Menu_CopyPieces()
{
    if (!PieceCommandReady()) {
        Beep();
        AlertDialog(
            "No pieces are picked in the palette to copy: click or drag over the pieces in the palette "
            "first.",
            "", "OK");
        return;
    }
    LevelEditor* editor = levelEDIT;
    PieceSet* set = editor->level->pset[UInt32(editor->curPset)];
    const UInt16 first = editor->firstChosen;
    const UInt8 columns = UInt8(editor->buffW), rows = UInt8(editor->buffH);
    if (columns < 1 || columns > kFlavorMaxColumns || rows < 1 || rows > kFlavorMaxRows ||
        !PieceBlockInGrid(set, first, columns, rows)) {
        Beep();
        return;
    }
    if (CheckBuiltInModify(set)) return;

    PieceFlavor flavor;
    CopyString(set->name, flavor.setName);
    flavor.columns = columns;
    flavor.rows = rows;
    const Rect block = PieceBlockRect(set, first, columns, rows);
    PicHandle picture = EmptyRect(&block) ? nullptr : MakePicture(set->PixMap(), &block);
    if (!picture) {
        AlertDialog("Failed to get the pieces pict.", "", "OK");
        return;
    }
    flavor.picWidth = (*picture)->width;
    flavor.picHeight = (*picture)->height;
    // The flavor gets its own copy of the pixels, so the picture can be disposed of right after.
    flavor.picture.assign((*picture)->pixels,
                          (*picture)->pixels + size_t(flavor.picWidth) * flavor.picHeight);
    KillPicture(picture);

    if (set->hasAlpha && set->alphaPmap) {
        // The map's own values (0..32), not their grey colours: they come back exactly.
        const PixMap* map = *set->alphaPmap;
        const Rect bounds{map->bounds.top, map->bounds.left, map->bounds.bottom, map->bounds.right};
        Rect inMap;
        SectRect(&block, &bounds, &inMap);
        // The alpha map must cover the whole block with one byte a pixel, or the row copy below
        // would read outside it.
        if (std::memcmp(&inMap, &block, sizeof(Rect)) != 0 || map->pixelSize != 8) {
            AlertDialog("Failed to get the alpha pict.", "", "OK");
            return;
        }
        flavor.hasAlpha = 1;
        flavor.alphaWidth = block.right - block.left;
        flavor.alphaHeight = block.bottom - block.top;
        flavor.alpha.resize(size_t(flavor.alphaWidth) * flavor.alphaHeight);
        // The top two bits of rowBytes are flags in a PixMap, not part of the row's length.
        const SInt32 rowBytes = map->rowBytes & 0x3FFF;
        for (SInt32 y = 0; y < flavor.alphaHeight; ++y) {
            const UInt8* row = reinterpret_cast<const UInt8*>(map->baseAddr) +
                               size_t(block.top - map->bounds.top + y) * size_t(rowBytes) +
                               size_t(block.left - map->bounds.left);
            std::copy(row, row + flavor.alphaWidth, flavor.alpha.begin() + size_t(y) * flavor.alphaWidth);
        }
    }

    const size_t n = flavor.Count();
    for (size_t i = 0; i < n; ++i) {
        // Walks the block row by row: with first 12, 3 columns and 10 pieces across, i = 5 is
        // column 2 of row 1, so 12 + 2 + 10 = 24.
        const UInt16 local = UInt16(first + i % columns + (i / columns) * set->piecesH);
        const UInt16 global = set->GlobalPiece(local);
        const Piece& p = set->piece[local];
        flavor.globals.push_back(global);
        flavor.masks.push_back(UInt16(p.mask));
        flavor.props.push_back(UInt16(p.prop));
        flavor.layers.push_back(UInt8(p.layer));
        // The link is kept as a distance from the piece itself: anim 105 on piece 103 gives 2,
        // anim 101 gives -2 through the 16-bit wrap. 0 stands for no animation.
        flavor.links.push_back(p.anim ? SInt16(UInt16(p.anim - global)) : SInt16(0));
        flavor.delays.push_back(UInt8(p.animDelay));
    }

    std::vector<UInt8> bytes;
    if (!WritePieceFlavor(flavor, &bytes)) {
        AlertDialog("Failed to get the pieces pict.", "", "OK");
        return;
    }
    const std::string source = OpenLevelsSource();
    std::vector<NQPClipboardFlavor> flavors{{kPieceFlavorType, std::move(bytes)}};
    if (!source.empty())
        flavors.push_back({kPieceSourceType, std::vector<UInt8>(source.begin(), source.end())});
    // Cleared only now that the block is fully built, so each failure above leaves the old
    // clipboard in place. Both flavors go up in one call.
    NQP_ClipboardClear();
    if (!NQP_ClipboardPut(flavors)) ScrapWriteError();
    CheckClipboardPieces();
}

void CopyPicture(PicHandle picture)
{
    if (!picture) return;
    // This happens even for a picture without pixels, which leaves nothing on the clipboard.
    NQP_ClipboardClear();
    const Picture* pic = *picture;
    if (pic && pic->pixels && pic->width > 0 && pic->height > 0) {
        std::vector<UInt8> png;
        if (!EncodeXRGBPNG(pic->pixels, pic->width, pic->height, &png) ||
            !NQP_ClipboardPut({{kPNGType, std::move(png)}}))
            ScrapWriteError();
    }
    CheckClipboardPieces();
}

PicHandle PastePicture()
{
    std::vector<UInt8> png;
    if (NQP_ClipboardGet(kPNGType, &png) && !png.empty()) {
        // When decoding or memory fails, the paste falls through to the clipboard's image below.
        if (PicHandle picture = PictureFromPNG(png)) return picture;
    }
    std::vector<UInt32> pixels;
    int w = 0, h = 0;
    if (NQP_ClipboardImage(&pixels, &w, &h)) {
        PicHandle picture = NewPicture(w, h);
        if (picture) std::copy(pixels.begin(), pixels.end(), (*picture)->pixels);
        return picture;
    }
    // Without PNG data the paste ends silently. A picture over the size limit has already had its
    // own message, so only other failures are reported as read errors.
    if (!png.empty() && !TooLargeToPaste(png)) ScrapReadError();
    return nullptr;
}
