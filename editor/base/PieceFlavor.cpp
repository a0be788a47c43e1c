/*
 * Turns a block of pieces into one flat run of bytes and back. WritePieceFlavor checks that the
 * tables agree in length, encodes the pictures, then appends header, tables and PNGs.
 * ReadPieceFlavor walks the same layout through a Reader and keeps the result only if ReadChecked
 * accepts it. The two sides share no layout code, so a change to the order or width of a field
 * must be made in both, and in the size constants.
 */
#include "PieceFlavor.h"

#include <algorithm>

#include "NQ_ImageUtilsOLD.h"

const char kPieceFlavorType[] = "application/x-tnh-piece";
const char kPieceSourceType[] = "application/x-tnh-piece-source";

namespace {

constexpr size_t kHeaderBytes = 35; // name, columns, rows, has-alpha
// Two bytes each for global, mask, prop and link, one each for layer and delay, and 32 for the
// name: 8 + 2 + 32 = 42.
constexpr size_t kBytesPerPiece = 42;
constexpr size_t kNameBytes = 32;

void Put16(std::vector<UInt8>* b, UInt16 v)
{
    b->push_back(UInt8(v >> 8));
    b->push_back(UInt8(v));
}

void Put32(std::vector<UInt8>* b, UInt32 v)
{
    Put16(b, UInt16(v >> 16));
    Put16(b, UInt16(v));
}

bool EncodePicture(const PieceFlavor& f, std::vector<UInt8>* png)
{
    if (f.picture.size() != size_t(std::max(f.picWidth, 0)) * size_t(std::max(f.picHeight, 0))) return false;
    return EncodeXRGBPNG(f.picture.data(), f.picWidth, f.picHeight, png);
}

// The alpha picture is a grey PNG of the map's own values, so 0..32 come back exactly.
bool EncodeAlpha(const PieceFlavor& f, std::vector<UInt8>* png)
{
    if (f.alphaWidth <= 0 || f.alphaHeight <= 0 ||
        f.alpha.size() != size_t(f.alphaWidth) * size_t(f.alphaHeight))
        return false;
    return SavePNGBytes(png, f.alpha.data(), f.alphaWidth, f.alphaHeight, 1, nullptr, 0);
}

class Reader
{
  public:
    Reader(const UInt8* bytes, size_t size) : bytes_(bytes), size_(size) {}
    // Subtracting keeps a huge n from overflowing, as pos_ + n could. It holds only while pos_ is
    // within size_, so reads and skips must be covered by a Has beforehand; they do not check for
    // themselves.
    bool Has(size_t n) const { return n <= size_ - pos_; }
    UInt8 U8() { return bytes_[pos_++]; }
    UInt16 U16()
    {
        const UInt16 v = UInt16((bytes_[pos_] << 8) | bytes_[pos_ + 1]);
        pos_ += 2;
        return v;
    }
    UInt32 U32()
    {
        // The high half is read in its own statement because the operands of | have no fixed order
        // of evaluation.
        const UInt32 hi = U16();
        return (hi << 16) | U16();
    }
    const UInt8* Here() const { return bytes_ + pos_; }
    void Skip(size_t n) { pos_ += n; }

  private:
    const UInt8* bytes_;
    size_t size_;
    size_t pos_ = 0;
};

bool FitsBlock(int w, int h, const PieceFlavor& f)
{
    // Needs columns and rows already set: a block of 2 columns and 3 rows admits pictures up to 64
    // by 96 pixels, smaller ones included.
    return w > 0 && h > 0 && w <= f.columns * kFlavorPiecePixels && h <= f.rows * kFlavorPiecePixels;
}

bool DecodePicture(const UInt8* png, size_t size, PieceFlavor* f)
{
    std::vector<UInt32> pixels;
    SInt32 w = 0, h = 0;
    if (!DecodeXRGBPNG(png, size, &pixels, &w, &h) || !FitsBlock(w, h, *f)) return false;
    f->picWidth = w;
    f->picHeight = h;
    f->picture = std::move(pixels);
    return true;
}

bool DecodeAlpha(const UInt8* png, size_t size, PieceFlavor* f)
{
    int w = 0, h = 0;
    UInt8* grey = LoadPNGBytes(png, size, &w, &h, 1, nullptr, nullptr);
    if (!grey) return false;
    const bool fits = FitsBlock(w, h, *f);
    if (fits) {
        f->alphaWidth = w;
        f->alphaHeight = h;
        f->alpha.assign(grey, grey + size_t(w) * size_t(h));
        // The map holds 0..32: a larger value would wrap when the alpha image is saved.
        for (UInt8& a : f->alpha)
            a = std::min<UInt8>(a, 32);
    }
    delete[] grey;
    return fits;
}

bool ReadChecked(const UInt8* bytes, size_t size, PieceFlavor* f)
{
    if (!bytes) return false;
    Reader r(bytes, size);
    if (!r.Has(kHeaderBytes)) return false;
    std::copy(r.Here(), r.Here() + kNameBytes, f->setName);
    r.Skip(kNameBytes);
    // The first byte is the length of the name, and 31 characters are all the field holds after
    // it.
    if (f->setName[0] > 31) return false;
    f->columns = r.U8();
    f->rows = r.U8();
    f->hasAlpha = r.U8();
    if (f->columns < 1 || f->columns > kFlavorMaxColumns || f->rows < 1 || f->rows > kFlavorMaxRows ||
        f->hasAlpha > 1)
        return false;
    const size_t n = f->Count();
    // This one test covers all the tables and the picture's length after them, which is why the
    // loops below read unchecked: a block of 6 pieces needs 42 x 6 + 4 = 256 bytes.
    if (!r.Has(kBytesPerPiece * n + 4)) return false;

    f->globals.resize(n);
    for (UInt16& v : f->globals)
        v = r.U16();
    f->masks.resize(n);
    for (UInt16& v : f->masks)
        v = r.U16();
    f->props.resize(n);
    for (UInt16& v : f->props)
        v = r.U16();
    f->layers.resize(n);
    for (UInt8& v : f->layers)
        if ((v = r.U8()) > kFlavorMaxLayer) return false;
    r.Skip(kNameBytes * n);
    f->links.resize(n);
    for (SInt16& v : f->links)
        v = SInt16(r.U16());
    f->delays.resize(n);
    for (UInt8& v : f->delays)
        v = r.U8();

    // One block of a set: columns step by 1 within a row's 256 numbers, rows by 256.
    const UInt32 first = f->globals[0];
    // The low byte is the column in the set's rows of 256: a first number of 254 with 3 columns
    // would end at 256 and spill into the next row.
    if ((first & 0xFF) + f->columns - 1 > 0xFF) return false;
    // The last number must fit 16 bits: 65,280 with 1 column and 2 rows gives 65,536 and is
    // refused.
    if (first + UInt32(f->columns - 1) + 256u * UInt32(f->rows - 1) > 0xFFFF) return false;
    // In a block 3 wide, entry 4 is column 1 of row 1 and must be first + 257.
    for (size_t i = 0; i < n; ++i)
        if (f->globals[i] != first + UInt32(i % f->columns) + 256u * UInt32(i / f->columns)) return false;

    const UInt32 p = r.U32();
    if (!r.Has(p)) return false;
    if (!DecodePicture(r.Here(), p, f)) return false;
    r.Skip(p);
    if (f->hasAlpha) {
        if (!r.Has(4)) return false;
        const UInt32 a = r.U32();
        if (!r.Has(a)) return false;
        if (!DecodeAlpha(r.Here(), a, f)) return false;
    }
    return true;
}

} // namespace

bool EncodeXRGBPNG(const UInt32* pixels, SInt32 width, SInt32 height, std::vector<UInt8>* png)
{
    if (!pixels || width <= 0 || height <= 0) return false;
    const size_t count = size_t(width) * size_t(height);
    std::vector<UInt8> rgba(count * 4);
    for (size_t i = 0; i < count; ++i) {
        // The pixel's top byte is dropped: 0x00123456 becomes 12 34 56 FF.
        rgba[i * 4] = UInt8(pixels[i] >> 16);
        rgba[i * 4 + 1] = UInt8(pixels[i] >> 8);
        rgba[i * 4 + 2] = UInt8(pixels[i]);
        rgba[i * 4 + 3] = 0xFF;
    }
    return SavePNGBytes(png, rgba.data(), width, height, 0, nullptr, 0);
}

bool DecodeXRGBPNG(const UInt8* png, size_t size, std::vector<UInt32>* pixels, SInt32* width, SInt32* height)
{
    int w = 0, h = 0;
    UInt8* rgba = LoadPNGBytes(png, size, &w, &h, 0, nullptr, nullptr);
    if (!rgba) return false;
    const bool any = w > 0 && h > 0;
    if (any) {
        pixels->resize(size_t(w) * size_t(h));
        for (size_t i = 0; i < pixels->size(); ++i)
            (*pixels)[i] = (UInt32(rgba[i * 4]) << 16) | (UInt32(rgba[i * 4 + 1]) << 8) | rgba[i * 4 + 2];
        *width = w;
        *height = h;
    }
    delete[] rgba;
    return any;
}

bool WritePieceFlavor(const PieceFlavor& f, std::vector<UInt8>* bytes)
{
    const size_t n = f.Count();
    if (!bytes || n == 0 || f.globals.size() != n || f.masks.size() != n || f.props.size() != n ||
        f.layers.size() != n || f.links.size() != n || f.delays.size() != n)
        return false;
    // Both pictures are encoded before the output is cleared, so a failure here leaves the
    // caller's bytes as they were.
    std::vector<UInt8> pict, alpha;
    if (!EncodePicture(f, &pict)) return false;
    if (f.hasAlpha && !EncodeAlpha(f, &alpha)) return false;

    std::vector<UInt8>& b = *bytes;
    b.clear();
    b.reserve(kHeaderBytes + kBytesPerPiece * n + 8 + pict.size() + alpha.size());
    b.insert(b.end(), f.setName, f.setName + kNameBytes);
    b.push_back(f.columns);
    b.push_back(f.rows);
    b.push_back(f.hasAlpha ? 1 : 0);
    for (UInt16 v : f.globals)
        Put16(&b, v);
    for (UInt16 v : f.masks)
        Put16(&b, v);
    for (UInt16 v : f.props)
        Put16(&b, v);
    b.insert(b.end(), f.layers.begin(), f.layers.end());
    b.insert(b.end(), kNameBytes * n, 0); // the pieces' names: never carried
    // Negative links survive the trip as two's complement: -1 is written as FF FF and read back as
    // -1.
    for (SInt16 v : f.links)
        Put16(&b, UInt16(v));
    b.insert(b.end(), f.delays.begin(), f.delays.end());
    Put32(&b, UInt32(pict.size()));
    b.insert(b.end(), pict.begin(), pict.end());
    if (f.hasAlpha) {
        Put32(&b, UInt32(alpha.size()));
        b.insert(b.end(), alpha.begin(), alpha.end());
    }
    return true;
}

bool ReadPieceFlavor(const UInt8* bytes, size_t size, PieceFlavor* flavor)
{
    if (!flavor) return false;
    // ReadChecked fills fields as it goes, so it works on a local block and a half-read one never
    // reaches the caller.
    PieceFlavor f;
    if (!ReadChecked(bytes, size, &f)) {
        *flavor = PieceFlavor();
        return false;
    }
    *flavor = std::move(f);
    return true;
}
