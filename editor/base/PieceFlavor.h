// The piece block the editor puts on the clipboard: its bytes, written and
// read back. The bytes come from outside (any program may offer data under
// the type), so the reader checks everything before anyone uses it.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "NQ_Types.h"

// The clipboard's MIME types: the block, and the levels file it was copied in.
extern const char kPieceFlavorType[];
extern const char kPieceSourceType[];

// Block limits, in pieces; pictures count 32 pixels a piece.
enum : UInt8 { kFlavorMaxColumns = 20, kFlavorMaxRows = 15, kFlavorMaxLayer = 8 };
enum : SInt32 { kFlavorPiecePixels = 32 };

struct PieceFlavor
{
    unsigned char setName[32] = {}; // Str31: the source set
    UInt8 columns = 0, rows = 0;
    UInt8 hasAlpha = 0;
    // One entry per piece, in row order.
    std::vector<UInt16> globals, masks, props;
    std::vector<UInt8> layers;
    std::vector<SInt16> links; // animation target minus own number, 0 for none
    std::vector<UInt8> delays;
    // The block's part of the set's picture, xRGB.
    SInt32 picWidth = 0, picHeight = 0;
    std::vector<UInt32> picture;
    // The same part of the alpha map, 0..32 (only with hasAlpha).
    SInt32 alphaWidth = 0, alphaHeight = 0;
    std::vector<UInt8> alpha;

    size_t Count() const { return size_t(columns) * rows; }
};

// 32-bit xRGB pixels as an opaque RGBA PNG, and any PNG back as xRGB, with
// LoadPNG's limits: false when it does not encode or read.
bool EncodeXRGBPNG(const UInt32* pixels, SInt32 width, SInt32 height, std::vector<UInt8>* png);
bool DecodeXRGBPNG(const UInt8* png, size_t size, std::vector<UInt32>* pixels, SInt32* width, SInt32* height);

// The flavour's bytes: big-endian numbers, each per-piece array whole before
// the next, the pictures as PNG files. False when a picture would not encode.
bool WritePieceFlavor(const PieceFlavor& flavor, std::vector<UInt8>* bytes);
// Reads the bytes: false (and `flavor` left empty) unless the header is in
// range, every table is whole and sound, the numbers form one block of a set
// and the pictures read as PNG within the block's size. Alpha values above
// 32 are taken as 32.
bool ReadPieceFlavor(const UInt8* bytes, size_t size, PieceFlavor* flavor);
