/*
 * Reads and writes PNG pictures, and does pixel work on pixel maps, much of it 8-bit. Loading
 * opens or receives the bytes, checks the signature, decodes behind a setjmp and hands the caller
 * one block of 1 or 4 bytes a pixel; saving encodes into memory first and only then writes. The
 * map functions first cut their rectangles to the maps they touch and make them relative to the
 * map's first pixel, then walk the rows. The placing options, two regions and three scratch maps
 * are shared globals, so calls that use them must not overlap.
 */
#include "NQ_ImageUtilsOLD.h"
#include "NQ_Sprites.h"

#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>
#include <new>
#include <string>

#include "NQ_ArrayClass.h"
#include "NQ_Report.h"
#include "NQ_Engine.h"
#include "NQ_FileClass.h"
#include "NQ_Globals.h"
#include "NQ_Paths.h"
#include "NQ_Ports.h"

ImageParams imagePARAMS;
// Shared work regions, made once at program start. BuildRoundRegion overwrites both, so a shape
// built there holds only until its next call.
RgnHandle rgn = NewRgn();
RgnHandle rectRgn = NewRgn();

// Restores the defaults. PlacePNG_Point calls this after reading centre, which makes centring an
// option for one placement: a caller sets it again before each picture that needs it.
void ImageParams::Reset()
{
    flag = 1;
    centre = 0;
    spare1 = 0;
    spare2 = 0;
}

// ---- PNG reading --------------------------------------------------------------------------
//
// libpng reports errors by longjmp, so the functions that call it hold only
// plain data: no object with a destructor may be skipped by the jump.

namespace {

// libpng requires that an error handler does not return. The jump lands at the setjmp of the
// function that made the png struct, with the value 1, and the message is dropped.
void QuietError(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}
void QuietWarning(png_structp, png_const_charp) {}

// The most bytes deflate can give for one byte of its stream.
constexpr UInt64 kMaxInflation = 1032;

// What one decode made, kept outside the jumping frame so it can be freed.
struct DecodeState
{
    // When set, the stream must already stand just past the 8 signature bytes, because DecodePNG
    // tells libpng that they have been read.
    FILE* file; // null: the bytes below, after their signature
    // Size of the whole encoded picture, signature included. It bounds how many pixels the header
    // may claim, so 0 makes DecodePNG refuse the image.
    UInt64 fileSize;
    const UInt8* bytes;
    size_t byteCount, bytePos;
    // Non-zero asks for one byte a pixel, a palette index or a grey level; zero asks for four
    // bytes, red, green, blue and alpha.
    UInt8 indexed;
    png_color* palette;
    // On entry the number of entries palette can hold, on a successful return the number filled
    // in. The palette is skipped when either pointer is null.
    int* count;
    int width, height;
    // Both pointers are set after setjmp and read again once a jump has ended the decode, so they
    // are volatile and live outside DecodePNG's own frame.
    UInt8* volatile block;
    png_bytep* volatile rows;
};

// libpng's read callback for a picture in memory. It must deliver exactly length bytes or fail, so
// a short remainder goes to png_error, which jumps out of the decode and does not come back here.
void ReadFromBytes(png_structp png, png_bytep out, png_size_t length)
{
    auto* state = static_cast<DecodeState*>(png_get_io_ptr(png));
    // The test subtracts instead of adding so that a huge length cannot wrap. It relies on bytePos
    // never passing byteCount, which holds because bytePos starts at 8 in a buffer of at least 8
    // bytes and grows only by lengths that passed.
    if (length > state->byteCount - state->bytePos) png_error(png, "truncated");
    std::memcpy(out, state->bytes + state->bytePos, length);
    state->bytePos += length;
}

// Reads the image into state->block. 0 on success, -1 when the image is
// refused or libpng reported an error (state->block is then for the caller to free).
int DecodePNG(DecodeState* state)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, QuietError, QuietWarning);
    if (!png) return -1;
    png_infop info = png_create_info_struct(png);
    png_infop endInfo = info ? png_create_info_struct(png) : nullptr;
    if (!info || !endInfo) {
        png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
        return -1;
    }
    // Every libpng error from here on comes back to this line with a non-zero value. The three
    // pointers were set before setjmp and are not changed between it and a jump, so their values
    // are still defined here. Rows and block are left to FinishDecode.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, &endInfo);
        return -1;
    }
    if (state->file)
        png_init_io(png, state->file);
    else
        png_set_read_fn(png, state, ReadFromBytes);
    // The callers have already consumed and checked the signature. Without this libpng would look
    // for it again and take the first chunk for a bad one.
    png_set_sig_bytes(png, 8);
    png_read_info(png, info);
    png_uint_32 width = 0, height = 0;
    int bitDepth = 0, colorType = 0;
    png_get_IHDR(png, info, &width, &height, &bitDepth, &colorType, nullptr, nullptr, nullptr);
    // Stored before the size test, so a picture refused for its size still reports its dimensions.
    // The clamp keeps a value from turning negative in an int.
    state->width = int(std::min<png_uint_32>(width, INT_MAX));
    state->height = int(std::min<png_uint_32>(height, INT_MAX));
    const int k = state->indexed ? 1 : 4;
    // Refused before any pixel is read: the block could not be addressed or
    // would be larger than any image the program draws, or the file is too
    // small to hold the pixels its header names. Deflate expands at most
    // 1032 : 1 (258 bytes from 2 bits), so the inflated rows can never be
    // larger than 1032 times the file.
    const UInt64 pixelBytes =
        (UInt64(width) * png_get_channels(png, info) * UInt64(bitDepth) + 7) / 8 * UInt64(height);
    // As an example, a 100 x 100 RGBA picture of 8 bits has rows of 400 bytes, 40000 in all. A
    // 38-byte file could inflate to 39216 at most and is refused, while 39 bytes give 40248 and
    // pass this test. The area limit counts 4 bytes a pixel even for an indexed load.
    if (width > png_uint_32(kMaxPNGSide) || height > png_uint_32(kMaxPNGSide) ||
        UInt64(width) * height * 4 > UInt64(INT32_MAX) || pixelBytes > kMaxInflation * state->fileSize) {
        png_destroy_read_struct(&png, &info, &endInfo);
        return -1;
    }

    if (bitDepth == 16) png_set_strip_16(png);
    if (state->indexed) {
        // The weights are in units of 1/100000: 0.30 red, 0.59 green and the remaining 0.11 blue.
        // The 1 makes libpng convert coloured pixels without a warning or an error.
        if (colorType == PNG_COLOR_TYPE_RGB || colorType == PNG_COLOR_TYPE_RGB_ALPHA)
            png_set_rgb_to_gray_fixed(png, 1, 30000, 59000);
        // An indexed result has one byte a pixel, so an alpha channel has to go or the row length
        // test below would fail.
        png_set_strip_alpha(png);
        // One sample a byte: palette indices unpacked, grey levels scaled to 0..255.
        if (bitDepth < 8) {
            if (colorType == PNG_COLOR_TYPE_PALETTE)
                png_set_packing(png);
            else
                png_set_expand_gray_1_2_4_to_8(png);
        }
    } else {
        // Brings palette, grey and low-depth images to 8-bit RGB, turning transparency information
        // into an alpha channel. The filler applies only to images that still have no alpha, so
        // the fourth byte of an opaque picture without an alpha channel is 0, not 255.
        png_set_expand(png);
        png_set_gray_to_rgb(png);
        png_set_filler(png, 0, PNG_FILLER_AFTER);
    }
    double fileGamma = 0;
    // Pixels are corrected for a display gamma of 2.0 only when the file states its own gamma;
    // other files keep their values as stored.
    if (png_get_gAMA(png, info, &fileGamma)) png_set_gamma(png, 2.0, fileGamma);
    // Makes png_read_image run all the passes of an interlaced image. It has to come before
    // png_read_update_info, which fixes the transforms and the row length tested next.
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    // The transforms must have made exactly k bytes a pixel.
    if (png_get_rowbytes(png, info) != size_t(width) * size_t(k)) {
        png_destroy_read_struct(&png, &info, &endInfo);
        return -1;
    }
    state->rows = static_cast<png_bytep*>(std::malloc(sizeof(png_bytep) * std::max<png_uint_32>(height, 1)));
    // Every row is written by the decode (an interlaced image's in its
    // passes): the block is not filled first (operator new[] gives calloc's
    // block, untouched where it is new to the process). Its callers free it
    // with delete[].
    state->block = new (std::nothrow) UInt8[size_t(width) * height * size_t(k)];
    // Whichever of the two allocations succeeded stays in state, where FinishDecode frees it.
    if (!state->rows || !state->block) {
        png_destroy_read_struct(&png, &info, &endInfo);
        return -1;
    }
    for (png_uint_32 i = 0; i < height; ++i)
        state->rows[i] = state->block + size_t(i) * width * size_t(k);
    png_read_image(png, state->rows);
    // Cleared right after the free because FinishDecode frees rows again on every path; on null
    // that does nothing. If the read jumps out instead, the pointer is still set and is freed
    // there.
    std::free(state->rows);
    state->rows = nullptr;

    // The entries belong to libpng's structs, so they must be copied out before those are
    // destroyed.
    if (state->palette && state->count) {
        png_colorp plte = nullptr;
        int entries = 0;
        if (png_get_PLTE(png, info, &plte, &entries)) {
            entries = std::max(0, std::min(entries, *state->count));
            std::memcpy(state->palette, plte, sizeof(png_color) * size_t(entries));
            *state->count = entries;
        } else {
            // A picture without a palette gets a grey ramp, entry i being (i, i, i), as far as the
            // caller's array reaches: with room for 16, entries 0 to 15 are filled and the count
            // becomes 16.
            const int n = std::max(0, std::min(256, *state->count));
            for (int i = 0; i < n; ++i)
                state->palette[i] = png_color{png_byte(i), png_byte(i), png_byte(i)};
            *state->count = n;
        }
    }
    // Reads the chunks after the pixels. An error here still fails the whole load, and the
    // finished block is then thrown away.
    png_read_end(png, endInfo);
    png_destroy_read_struct(&png, &info, &endInfo);
    return 0;
}

// Reads the header only: 0, or -1.
int ReadHeader(FILE* file, png_uint_32* width, png_uint_32* height, png_color* palette, int* count)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, QuietError, QuietWarning);
    if (!png) return -1;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return -1;
    }
    // The outputs are plain pointers owned by the caller, so an error leaves nothing to release
    // but libpng's two structs. The caller closes the stream.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return -1;
    }
    png_init_io(png, file);
    png_set_sig_bytes(png, 8);
    png_read_info(png, info);
    if (width) *width = png_get_image_width(png, info);
    if (height) *height = png_get_image_height(png, info);
    if (palette && count) {
        png_colorp plte = nullptr;
        int entries = 0;
        if (png_get_PLTE(png, info, &plte, &entries)) {
            // The count passed in is the capacity of the caller's array. A file with 256 colours
            // read into room for 16 fills 16 and reports 16. A picture without a palette reports 0
            // here, where a full decode would make a grey ramp.
            entries = std::max(0, std::min(entries, *count));
            std::memcpy(palette, plte, sizeof(png_color) * size_t(entries));
            *count = entries;
        } else {
            *count = 0;
        }
    }
    png_destroy_read_struct(&png, &info, nullptr);
    return 0;
}

// Opens a PNG and checks its signature: the stream, or null (fnf set when it did not open).
FILE* OpenPNG(const char* path, bool* didNotOpen)
{
    *didNotOpen = false;
    // A null path counts as a file that did not open. On success the stream is left at byte 8,
    // which both readers depend on.
    FILE* file = path ? OpenFile(path, "rb") : nullptr;
    if (!file) {
        *didNotOpen = true;
        return nullptr;
    }
    png_byte signature[8];
    if (std::fread(signature, 1, 8, file) != 8 || png_sig_cmp(signature, 0, 8) != 0) {
        std::fclose(file);
        return nullptr;
    }
    return file;
}

// Settles ownership after a decode, whatever its outcome: the row pointers are freed, and the
// block either passes to the caller, who releases it with delete[], or is deleted here. The sizes
// are stored on failure too, so a null result can come with non-zero dimensions.
UInt8* FinishDecode(DecodeState* state, int result, int* width, int* height)
{
    std::free(state->rows);
    if (width) *width = state->width;
    if (height) *height = state->height;
    if (result != 0) {
        delete[] state->block;
        return nullptr;
    }
    return state->block;
}

} // namespace

// Loads a file into a new block, or returns null for a file that is missing, not a PNG, refused or
// damaged. The return value alone tells success, as width and height may be set either way.
UInt8* LoadPNG(const char* path, int* width, int* height, UInt8 indexed, png_color* palette, int* count)
{
    if (width) *width = 0;
    if (height) *height = 0;
    bool didNotOpen;
    FILE* file = OpenPNG(path, &didNotOpen);
    if (!file) return nullptr;
    struct stat info;
    // If the size cannot be read it becomes 0, and the inflation test in DecodePNG then refuses
    // the picture rather than trusting its header.
    const UInt64 fileSize = fstat(fileno(file), &info) == 0 ? UInt64(info.st_size) : 0;
    DecodeState state{file, fileSize, nullptr, 0, 0, indexed, palette, count, 0, 0, nullptr, nullptr};
    const int result = DecodePNG(&state);
    std::fclose(file);
    return FinishDecode(&state, result, width, height);
}

// Does the same for a picture already in memory. The bytes are read in place, so they must stay
// valid during the call; the returned block does not refer to them.
UInt8* LoadPNGBytes(const UInt8* bytes, size_t size, int* width, int* height, UInt8 indexed,
                    png_color* palette, int* count)
{
    if (width) *width = 0;
    if (height) *height = 0;
    if (!bytes || size < 8 || png_sig_cmp(bytes, 0, 8) != 0) return nullptr;
    // Reading starts at position 8, past the signature tested above, just as a file's stream does.
    DecodeState state{nullptr, UInt64(size), bytes, size, 8, indexed, palette, count, 0, 0, nullptr, nullptr};
    const int result = DecodePNG(&state);
    return FinishDecode(&state, result, width, height);
}

// Tells the size without decoding pixels. It returns 0 on success, fnfErr when the file did not
// open and -1 when it opened but is not a readable PNG. The limits of DecodePNG are not applied,
// so a size reported here does not promise that LoadPNG will accept the picture.
SInt16 GetPNGDimensions(const char* path, int* width, int* height)
{
    if (width) *width = 0;
    if (height) *height = 0;
    bool didNotOpen;
    FILE* file = OpenPNG(path, &didNotOpen);
    if (!file) return didNotOpen ? fnfErr : -1;
    png_uint_32 w = 0, h = 0;
    const int result = ReadHeader(file, &w, &h, nullptr, nullptr);
    std::fclose(file);
    if (result != 0) return -1;
    if (width) *width = int(std::min<png_uint_32>(w, INT_MAX));
    if (height) *height = int(std::min<png_uint_32>(h, INT_MAX));
    return 0;
}

// Uses the same results as GetPNGDimensions. The caller must set count to the capacity of palette
// first; both are left alone if the header cannot be read.
SInt16 GetPNGPalette(const char* path, png_color* palette, int* count)
{
    bool didNotOpen;
    FILE* file = OpenPNG(path, &didNotOpen);
    if (!file) return didNotOpen ? fnfErr : -1;
    const int result = ReadHeader(file, nullptr, nullptr, palette, count);
    std::fclose(file);
    return result == 0 ? 0 : -1;
}

// ---- PNG writing ----------------------------------------------------------------------------

namespace {

// The encoded file, built in memory so that nothing reaches the disk unless
// libpng finished without an error.
struct EncodeBuffer
{
    // Allocated with realloc, so it may only be released with free. The buffer belongs to the
    // callers of EncodePNG, whose frames the error jump does not skip, so the destructor still
    // runs after a failed encode.
    UInt8* data;
    size_t size, room;

    // Freed however the caller leaves, an exception of a save's hook included.
    ~EncodeBuffer() { std::free(data); }
};

// libpng's write callback, which appends to the buffer and grows it when needed. Invariant: size
// never exceeds room, and the first size bytes of data are the stream so far.
void WriteToBuffer(png_structp png, png_bytep bytes, png_size_t length)
{
    auto* buffer = static_cast<EncodeBuffer*>(png_get_io_ptr(png));
    if (buffer->size + length > buffer->room) {
        // Doubling keeps the number of copies low for large pictures, and the second term covers a
        // chunk larger than that. From an empty buffer, an 8-byte write gives a room of 4104.
        const size_t room = std::max(buffer->room * 2, buffer->size + length + 4096);
        auto* grown = static_cast<UInt8*>(std::realloc(buffer->data, room));
        // The old block is still held by buffer when realloc fails, so it is not lost by jumping
        // away here.
        if (!grown) png_error(png, "out of memory");
        buffer->data = grown;
        buffer->room = room;
    }
    std::memcpy(buffer->data + buffer->size, bytes, length);
    buffer->size += length;
}

// There is nothing to flush in memory. An explicit function is given so that libpng does not use
// its default, which expects a FILE.
void FlushBuffer(png_structp) {}

// Encodes 8-bit samples into buffer and returns 0 or -1. Indexed pixels with a palette make a
// palette image, without one a grey image, and otherwise the pixels are read as RGBA. Dimensions
// must already be checked, which EncodeChecked does. The row array is passed out through rowsOut
// so that the caller can free it after a jump as well.
int EncodePNG(EncodeBuffer* buffer, const UInt8* pixels, int width, int height, UInt8 indexed,
              const png_color* palette, int count, png_bytep* volatile* rowsOut)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, QuietError, QuietWarning);
    if (!png) return -1;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return -1;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return -1;
    }
    png_set_write_fn(png, buffer, WriteToBuffer, FlushBuffer);
    png_set_compression_level(png, 9);
    png_set_compression_mem_level(png, 8);
    png_set_compression_strategy(png, 0);
    png_set_compression_window_bits(png, 15);
    png_set_compression_method(png, 8);
    const int colorType =
        indexed ? (palette ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_GRAY) : PNG_COLOR_TYPE_RGB_ALPHA;
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, colorType, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (palette) png_set_PLTE(png, info, palette, count);
    png_write_info(png, info);
    png_write_flush(png);
    const size_t k = indexed ? 1 : 4;
    png_bytep* rows = static_cast<png_bytep*>(std::malloc(sizeof(png_bytep) * size_t(std::max(height, 1))));
    *rowsOut = rows;
    // The pointer has already been stored through rowsOut, so this error and any later one leave
    // the freeing to the caller.
    if (!rows) png_error(png, "out of memory");
    for (int i = 0; i < height; ++i)
        rows[i] = const_cast<png_bytep>(pixels) + size_t(i) * size_t(width) * k;
    png_write_image(png, rows);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return 0;
}

} // namespace

namespace {

// 0 with the whole file in buffer (for the caller to free), else -1.
int EncodeChecked(EncodeBuffer* buffer, const UInt8* pixels, int width, int height, UInt8 indexed,
                  const png_color* palette, int count)
{
    if (!pixels || width <= 0 || height <= 0) return -1;
    // The area limit equals the one the decoder uses, at most 536870911 pixels, and it applies to
    // indexed pictures as well.
    if (UInt64(width) * UInt64(height) * 4 > UInt64(INT32_MAX)) return -1;
    // The pointer itself is volatile because EncodePNG sets it after its setjmp and may then
    // return by way of the jump.
    png_bytep* volatile rows = nullptr;
    const int encoded = EncodePNG(buffer, pixels, width, height, indexed, palette, count, &rows);
    std::free(rows);
    return encoded;
}

} // namespace

// Encodes into a byte vector. The vector is replaced only after a complete encode, so on failure
// it keeps what it held.
bool SavePNGBytes(std::vector<UInt8>* out, const UInt8* pixels, int width, int height, UInt8 indexed,
                  const png_color* palette, int count)
{
    // Bytes go to other programs and back to LoadPNGBytes: nothing it would refuse.
    if (!out || width > kMaxPNGSide || height > kMaxPNGSide) return false;
    EncodeBuffer buffer{nullptr, 0, 0};
    const int encoded = EncodeChecked(&buffer, pixels, width, height, indexed, palette, count);
    if (encoded == 0) out->assign(buffer.data, buffer.data + buffer.size);
    return encoded == 0;
}

// SavePNG, for a file that must be its folder's own (ownFile) or any path.
static UInt8 SavePNGFile(const char* path, bool ownFile, const UInt8* pixels, int width, int height,
                         UInt8 indexed, const png_color* palette, int count)
{
    if (!path) return 0;
    EncodeBuffer buffer{nullptr, 0, 0};
    const int encoded = EncodeChecked(&buffer, pixels, width, height, indexed, palette, count);
    UInt8 result = 0;
    if (encoded == 0) {
        // The destination is opened only once the encoded bytes are complete, so a picture that
        // cannot be encoded does not touch the file.
        if (FILE* file = ownFile ? OpenOwnFile(path, "wb") : OpenFile(path, "wb")) {
            // A short write is remembered rather than returned at once, because the file has to be
            // closed in either case. Success needs both the full byte count and a clean close.
            const bool written = std::fwrite(buffer.data, 1, buffer.size, file) == buffer.size;
            // CloseFile keeps the old file unless every write went through.
            const SInt16 closed = CloseFile(&file);
            result = written && closed == 0 ? 1 : 0;
        }
    }
    return result;
}

UInt8 SavePNG(const char* path, const UInt8* pixels, int width, int height, UInt8 indexed,
              const png_color* palette, int count)
{
    return SavePNGFile(path, false, pixels, width, height, indexed, palette, count);
}

// ---- pixel maps as PNG ----------------------------------------------------------------------

namespace {
// Address of row y counted from the map's first row, not from bounds.top, so callers subtract the
// bounds' corner first. The mask removes the top bit of rowBytes, which QuickDraw uses as a flag
// and which is not part of the length.
const UInt8* RowOf(const PixMap* map, SInt32 y)
{
    return static_cast<const UInt8*>(map->baseAddr) + size_t(y) * size_t(map->rowBytes & 0x7FFF);
}
UInt8* RowOf(PixMap* map, SInt32 y)
{
    return static_cast<UInt8*>(map->baseAddr) + size_t(y) * size_t(map->rowBytes & 0x7FFF);
}
SInt32 MapWidth(const PixMap* map)
{
    return SInt32(map->bounds.right) - map->bounds.left;
}
SInt32 MapHeight(const PixMap* map)
{
    return SInt32(map->bounds.bottom) - map->bounds.top;
}
} // namespace

// Copies a rectangle of the map into a plain buffer and saves it as a PNG in folder, or on the
// desktop when folder is null or not valid. Returns 1 when saved, 0 on failure and 255 for a nil
// map, so a caller must not take every non-zero value for success.
UInt8 ExportPixMapPNG(const char* name, PixMapHandle pixMap, const Rect* rect, FSRef* folder, UInt8 indexed,
                      UInt8 noPalette)
{
    if (!pixMap || !*pixMap) {
        AlertDialog("Error:  The export PixMap is nil.", "ExportPixMapPNG()", "OK");
        return 255;
    }
    const PixMap* map = *pixMap;
    const Rect r = rect ? *rect : ToRect(map->bounds);
    const SInt32 x0 = r.left, y0 = r.top, w = SInt32(r.right) - r.left, h = SInt32(r.bottom) - r.top;
    // Maps deeper than 8 bits have no indices to store, so they are written as RGBA whatever was
    // asked.
    if (map->pixelSize > 8) indexed = 0;
    if (!name || w <= 0 || h <= 0) return 0;

    const std::string folderPath =
        folder && FSRefIsValid(folder) ? PathOfFSRef(folder) : PathOfFSRef(&desktopFOLD.ref);
    // Only the name's own ending counts: a folder called "x.png" must not stop the extension.
    std::string fileName(name);
    // The test is case-sensitive: "sky.png" stays as it is, while "sky.PNG" becomes "sky.PNG.png".
    if (fileName.size() < 4 || fileName.compare(fileName.size() - 4, 4, ".png") != 0) fileName += ".png";
    std::string path;
    if (!JoinPathName(folderPath, fileName.c_str(), &path)) return 0;

    const size_t k = indexed ? 1 : 4;
    // The trailing parentheses zero the buffer. In an RGBA export the pixels the loop skips
    // therefore come out fully transparent, and in an indexed one they are index 0.
    UInt8* buffer = new (std::nothrow) UInt8[size_t(w) * size_t(h) * k]();
    if (!buffer) return 0;
    const std::unique_ptr<UInt8[]> owned(buffer);
    png_color palette[256];
    int count = 0;
    const png_color* usePalette = nullptr;
    // Pixels outside the map stay zero.
    const SInt32 mw = MapWidth(map), mh = MapHeight(map);
    for (SInt32 j = 0; j < h; ++j) {
        const SInt32 y = y0 + j;
        // Rows and columns are tested one by one because rect may reach outside the map on any
        // side; the picture keeps the full size of rect.
        if (y < 0 || y >= mh) continue;
        const UInt8* row = RowOf(map, y);
        for (SInt32 i = 0; i < w; ++i) {
            const SInt32 x = x0 + i;
            if (x < 0 || x >= mw) continue;
            UInt8* out = buffer + (size_t(j) * size_t(w) + size_t(i)) * k;
            UInt32 xrgb;
            switch (map->pixelSize) {
            case 32:
                xrgb = reinterpret_cast<const UInt32*>(row)[x];
                break;
            case 16:
                xrgb = Convert16To32(reinterpret_cast<const UInt16*>(row)[x]);
                break;
            case 8:
                if (indexed) {
                    out[0] = row[x];
                    continue;
                }
                // An 8-bit map exported as RGBA is written as grey, not through its colour table:
                // index 0x80 gives 0x808080.
                xrgb = UInt32(row[x]) * 0x010101u;
                break;
            default:
                continue;
            }
            out[0] = UInt8(xrgb >> 16);
            out[1] = UInt8(xrgb >> 8);
            out[2] = UInt8(xrgb);
            out[3] = 255;
        }
    }
    // The map's colour table comes first, and its colours array is used only when there is no
    // table. With neither, or with noPalette set, usePalette stays null and the indices are saved
    // as grey levels.
    if (map->pixelSize == 8 && indexed && !noPalette) {
        if (CTabHandle table = GetPixMapColorTable(pixMap)) {
            // ctSize holds the last index rather than the number of entries, so a full table of
            // 256 has 255 here. The 16-bit components are cut to their high byte.
            count = (*table)->ctSize + 1;
            for (int i = 0; i < count; ++i) {
                const RGBColor& c = (*table)->ctTable[i].rgb;
                palette[i] = png_color{png_byte(c.red >> 8), png_byte(c.green >> 8), png_byte(c.blue >> 8)};
            }
        } else if (map->colours) {
            count = 256;
            for (int i = 0; i < count; ++i)
                palette[i] = png_color{png_byte(map->colours[i] >> 16), png_byte(map->colours[i] >> 8),
                                       png_byte(map->colours[i])};
        }
        if (count) usePalette = palette;
    }
    // A picture exported into a folder (a piece set's, a sky map's) never
    // replaces a file that a link in its place leads to.
    return SavePNGFile(path.c_str(), true, buffer, int(w), int(h), indexed, usePalette, count);
}

// Draws a PNG with its top-left corner, or its centre, at (h, v) and returns the rectangle of the
// whole picture, including what fell outside the map. When nothing could be loaded the result is
// empty and placed is not written.
Rect PlacePNG_Point(const char* path, PixMapHandle pixMap, SInt16 h, SInt16 v, Rect* placed)
{
    Rect result{0, 0, 0, 0};
    // Read before Reset clears it. The nil-map exit comes before the reset, so in that case the
    // setting stays for the next call.
    const UInt8 centre = imagePARAMS.centre;
    if (!pixMap || !*pixMap) {
        ErrorDialog("The pixmap is nil.", "PlacePNG_Point()", 0, 1);
        return result;
    }
    imagePARAMS.Reset();
    PixMap* map = *pixMap;
    int width = 0, height = 0, count = 256;
    png_color palette[256];
    // A map of up to 8 bits asks for one byte a pixel, deeper ones for four. The block is owned
    // here and deleted after drawing.
    UInt8* block = LoadPNG(path, &width, &height, map->pixelSize <= 8, palette, &count);
    if (!block) return result;
    if (centre) {
        // Halves are rounded down, so a picture 101 wide centred at 200 starts at 150 and ends
        // before 251.
        h = SInt16(h - width / 2);
        v = SInt16(v - height / 2);
    }
    const Rect bounds = ToRect(map->bounds);
    const bool drawable = map->pixelSize == 8 || map->pixelSize == 16 || map->pixelSize == 32;
    // The columns that land inside the map, found once for every row: sky
    // pictures and piece sets are large, and a test a pixel showed in every open.
    const SInt32 x0 = std::max<SInt32>(0, SInt32(bounds.left) - h);
    // With a map 50 wide starting at 0 and a 100-pixel picture at h = -10, x0 is 10 and x1 is 60.
    // Shift below is -10, so source columns 10 to 59 land in map columns 0 to 49. An empty span
    // skips the row loop entirely.
    const SInt32 x1 = std::min<SInt32>(width, SInt32(bounds.right) - h);
    for (SInt32 y = 0; drawable && x0 < x1 && y < height; ++y) {
        const SInt32 ty = v + y;
        if (ty < bounds.top || ty >= bounds.bottom) continue;
        UInt8* row = RowOf(map, ty - bounds.top);
        const SInt32 shift = h - bounds.left;
        const size_t from = size_t(y) * size_t(width);
        if (map->pixelSize == 8) {
            // Indices are copied as they are. The picture's palette is not matched to the map's,
            // so the colours are right only if the two agree.
            std::memcpy(row + x0 + shift, block + from + size_t(x0), size_t(x1 - x0));
            continue;
        }
        const UInt8* p = block + (from + size_t(x0)) * 4;
        if (map->pixelSize == 32) {
            // Alpha is not blended and not kept: every pixel of the span overwrites the map, and
            // the top byte of the result is 0.
            UInt32* out = reinterpret_cast<UInt32*>(row) + x0 + shift;
            for (SInt32 x = x0; x < x1; ++x, p += 4)
                *out++ = (UInt32(p[0]) << 16) | (UInt32(p[1]) << 8) | p[2];
        } else {
            UInt16* out = reinterpret_cast<UInt16*>(row) + x0 + shift;
            for (SInt32 x = x0; x < x1; ++x, p += 4)
                *out++ = Convert32To16((UInt32(p[0]) << 16) | (UInt32(p[1]) << 8) | p[2]);
        }
    }
    delete[] block;
    // The field order is top, left, bottom, right, hence v before h.
    result = Rect{v, h, SInt16(v + height), SInt16(h + width)};
    if (placed) *placed = result;
    return result;
}

// ---- alpha maps and dithering ------------------------------------------------------------------

namespace {

// rect (nil: the bounds) ∩ bounds, relative to the bounds' top-left corner.
bool AreaOf(const PixMap* map, const Rect* rect, Rect* area)
{
    // PaintRectStatic passes the same Rect as input and result, so SectRect has to accept that and
    // rect must not be read after it. False means that nothing overlaps, and area is then not to
    // be used.
    const Rect bounds = ToRect(map->bounds);
    if (!SectRect(rect ? rect : &bounds, &bounds, area)) return false;
    OffsetRect(area, SInt16(-bounds.left), SInt16(-bounds.top));
    return true;
}

// Replaces each byte of the area by f of itself. Maps that are nil or not 8 bits deep are left
// alone without a message, and so is a rectangle that misses the map.
template <class F> void ForEachByte(PixMapHandle pixMap, const Rect* rect, F f)
{
    if (!pixMap || !*pixMap || (*pixMap)->pixelSize != 8) return;
    Rect area;
    if (!AreaOf(*pixMap, rect, &area)) return;
    for (SInt32 y = area.top; y < area.bottom; ++y) {
        UInt8* row = RowOf(*pixMap, y);
        for (SInt32 x = area.left; x < area.right; ++x)
            row[x] = f(row[x]);
    }
}

} // namespace

void Convert5BitTo8Bit(PixMapHandle pixMap, const Rect* rect)
{
    // Maps the range 0 to 32 onto 0 to 255: 16 gives 4080 / 32 = 127 and 32 gives exactly 255.
    // Inputs above 32 would exceed a byte and wrap.
    ForEachByte(pixMap, rect, [](UInt8 v) { return UInt8((UInt32(v) * 255) >> 5); });
}

void Convert8BitTo5Bit(PixMapHandle pixMap, const Rect* rect)
{
    // The added 96 makes this the inverse of Convert5BitTo8Bit: 127 gives 4160 / 255 = 16 and 255
    // gives 8256 / 255 = 32. Plain truncation would turn 127 back into 15.
    ForEachByte(pixMap, rect, [](UInt8 v) { return UInt8((UInt32(v) * 32 + 96) / 255); });
}

// Prepares a 32-bit map in place for a later cut to 5 bits a channel. The map stays 32 bits deep;
// each byte in the area loses its low three bits, and part of what was lost is carried to pixels
// not yet visited.
void DitherRect32To16(PixMapHandle pixMap, const Rect* rect, const Rect* clip)
{
    if (!pixMap || !*pixMap || (*pixMap)->pixelSize != 32) return;
    PixMap* map = *pixMap;
    const Rect bounds = ToRect(map->bounds);
    Rect r = rect ? *rect : bounds, c = clip ? *clip : bounds, area;
    if (!SectRect(&c, &bounds, &c)) return;
    OffsetRect(&r, SInt16(-bounds.left), SInt16(-bounds.top));
    OffsetRect(&c, SInt16(-bounds.left), SInt16(-bounds.top));
    if (!SectRect(&r, &c, &area)) return;
    // The loop counts bytes, not pixels, so a step of 4 reaches the same channel of the next
    // pixel. First and end also keep carried amounts from leaving the area sideways.
    const SInt32 first = area.left * 4, end = area.right * 4;
    // The sum stops at 255, as a wrap would turn a nearly white channel dark.
    auto spread = [](UInt8* p, SInt32 err, SInt32 weight) {
        *p = UInt8(std::min<SInt32>(*p + ((err * weight) >> 3), 255));
    };
    for (SInt32 y = area.top; y < area.bottom; ++y) {
        UInt8* row = RowOf(map, y);
        // Null for rows beyond the area, so nothing is carried below the rectangle or the clip.
        UInt8* below = y + 1 < area.bottom ? RowOf(map, y + 1) : nullptr;
        UInt8* twoBelow = y + 2 < area.bottom ? RowOf(map, y + 2) : nullptr;
        for (SInt32 b = first; b < end; ++b) {
            // For example, 45 keeps 40 and leaves an error of 5. The order, left to right and top
            // to bottom, matters because row[b] may already contain amounts carried from earlier
            // bytes.
            const SInt32 v = row[b], kept = (v >> 3) << 3, err = v - kept;
            row[b] = UInt8(kept);
            if (b + 4 < end) spread(row + b + 4, err, 2);
            if (b + 8 < end) spread(row + b + 8, err, 1);
            if (below) {
                if (b - 4 >= first) spread(below + b - 4, err, 1);
                spread(below + b, err, 2);
                if (b + 4 < end) spread(below + b + 4, err, 1);
            }
            if (twoBelow) spread(twoBelow + b, err, 1);
        }
    }
}

// ---- sprite rectangles --------------------------------------------------------------------------

void TransformSubRect(const Rect* outer, const Rect* sub, const Rect* target, Rect* result, UInt8 flipH,
                      UInt8 flipV, UInt8 rotation)
{
    // Works in coordinates around the centre of outer, where quarter turns and flips are only
    // swaps and sign changes, and finally moves the result to the centre of target. Target gives
    // the position only; nothing is scaled to its size.
    const SInt32 W = outer->right - outer->left, H = outer->bottom - outer->top;
    SInt32 left = (sub->left - outer->left) - W / 2, top = (sub->top - outer->top) - H / 2;
    SInt32 right = left + (sub->right - sub->left), bottom = top + (sub->bottom - sub->top);
    switch (rotation) {
    case 1: {
        // The turn takes (x, y) to (y, -x). With outer 100 x 50 and sub from (10, 5) to (30, 15),
        // the centred corners (-40, -20) and (-20, -10) become (-20, 20) and (-10, 40). A target
        // centred at (200, 200) then gives (180, 220) to (190, 240).
        const SInt32 l = top, t = -right, r = bottom, b = -left;
        left = l, top = t, right = r, bottom = b;
        // The flips are meant for the sprite before it turns. After a quarter turn its horizontal
        // axis stands upright, so flipping first and turning then equals turning first with the
        // two flips exchanged.
        std::swap(flipH, flipV);
        break;
    }
    case 2:
        // A half turn is the same as both flips, so it only inverts the two flags, and a flip
        // already asked for cancels out.
        flipH = !flipH;
        flipV = !flipV;
        break;
    case 3: {
        // The opposite quarter turn, taking (x, y) to (-y, x).
        const SInt32 l = -bottom, t = left, r = -top, b = right;
        left = l, top = t, right = r, bottom = b;
        std::swap(flipH, flipV);
        break;
    }
    default:
        break;
    }
    if (flipH) {
        // Mirroring negates both edges and exchanges them, so that left stays the smaller one. The
        // temporary is needed because left is still read after the new value is known.
        const SInt32 l = -right;
        right = -left;
        left = l;
    }
    if (flipV) {
        const SInt32 t = -bottom;
        bottom = -top;
        top = t;
    }
    const SInt32 cx = target->left + (target->right - target->left) / 2;
    const SInt32 cy = target->top + (target->bottom - target->top) / 2;
    *result = Rect{SInt16(top + cy), SInt16(left + cx), SInt16(bottom + cy), SInt16(right + cx)};
}

// Gives the box a rectangle fills after a quarter turn about its own centre. Even rotations keep
// the box, so only the lowest bit matters.
void TransformRect(const Rect* source, Rect* result, UInt8 rotation)
{
    if (!(rotation & 1)) {
        *result = *source;
        return;
    }
    const SInt32 w = source->right - source->left, h = source->bottom - source->top;
    // A box from (0, 0) to (100, 40) has w = 100 and h = 40, so left is 50 - 20 = 30 and top is 20
    // - 50 = -30. The result runs from (30, -30) to (70, 70).
    const SInt32 left = source->left + w / 2 - h / 2, top = source->top + h / 2 - w / 2;
    *result = Rect{SInt16(top), SInt16(left), SInt16(top + w), SInt16(left + h)};
}

// ---- edge tracing ------------------------------------------------------------------------------

namespace {

// Outlines the area made of key: wherever a key pixel has a neighbour of another value, the
// neighbour's position in dst gets mark. The mark thus lies just outside the area, and other
// pixels of dst are kept. Both buffers must be packed, with width elements a row.
template <class T>
void TraceEdges(const T* src, T* dst, SInt32 width, SInt32 height, T key, T mark, UInt8 eight)
{
    if (!src || !dst || width <= 0 || height <= 0) return;
    // Together with the start at width + 1 this keeps all eight neighbours inside the buffers: the
    // first reaches index 0 and the last width * height - 1. If the picture is too small for that,
    // the loop does not run.
    const SInt64 end = SInt64(width) * height - width - 1;
    // The four side neighbours come first, so a count of 4 selects them and 8 adds the diagonals.
    const SInt64 offsets[8] = {-width, -1, 1, width, -width - 1, -width + 1, width - 1, width + 1};
    const int count = eight ? 8 : 4;
    for (SInt64 pos = width + 1; pos < end; ++pos) {
        if (src[pos] != key) continue;
        for (int i = 0; i < count; ++i)
            if (src[pos + offsets[i]] != key) dst[pos + offsets[i]] = mark;
    }
}

// Cuts the destination to clip ∩ its bounds, and the source and mask by what
// was cut; also keeps the source and mask inside their own maps. Rectangles
// are made relative to their maps. False when the sizes differ or nothing is left.
bool ClipCopy(const PixMap* src, const PixMap* dst, Rect* s, Rect* d, const Rect* clip,
              const PixMap* mask = nullptr, Rect* m = nullptr)
{
    // The copies do not scale, so the rectangles must agree in size before one set of cuts can be
    // applied to all of them.
    if (s->right - s->left != d->right - d->left || s->bottom - s->top != d->bottom - d->top) return false;
    if (mask && (m->right - m->left != d->right - d->left || m->bottom - m->top != d->bottom - d->top))
        return false;
    auto relative = [](const PixMap* map, Rect* r) {
        OffsetRect(r, SInt16(-map->bounds.left), SInt16(-map->bounds.top));
    };
    relative(src, s);
    relative(dst, d);
    if (mask) relative(mask, m);
    // From here everything is relative to the first pixel of its own map, which is what RowOf
    // expects. The clip is given in the destination's coordinates.
    Rect limit{0, 0, SInt16(MapHeight(dst)), SInt16(MapWidth(dst))};
    if (clip) {
        Rect c = *clip;
        relative(dst, &c);
        if (!SectRect(&limit, &c, &limit)) return false;
    }
    // Each side is cut by the most any of the maps needs.
    auto cut = [](SInt32 a, SInt32 b) { return std::max(a, b); };
    // Take s from 0 to 50 in a source 45 wide and d from -10 to 40. The destination needs a left
    // cut of 10 and the source a right cut of 5, so s becomes 10 to 45 and d 0 to 35, still equal
    // in width and still matching pixel for pixel.
    SInt32 top = cut(limit.top - d->top, 0), left = cut(limit.left - d->left, 0);
    SInt32 bottom = cut(d->bottom - limit.bottom, 0), right = cut(d->right - limit.right, 0);
    auto fit = [&](const PixMap* map, const Rect* r) {
        top = cut(top, -r->top);
        left = cut(left, -r->left);
        bottom = cut(bottom, r->bottom - MapHeight(map));
        right = cut(right, r->right - MapWidth(map));
    };
    fit(src, s);
    if (mask) fit(mask, m);
    auto apply = [&](Rect* r) {
        r->top = SInt16(r->top + top);
        r->left = SInt16(r->left + left);
        r->bottom = SInt16(r->bottom - bottom);
        r->right = SInt16(r->right - right);
    };
    apply(s);
    apply(d);
    if (mask) apply(m);
    return !EmptyRect(d);
}

// The common entry test of the 8-bit functions. Failing it makes them return without drawing or
// reporting.
bool Is8(PixMapHandle h)
{
    return h && *h && (*h)->pixelSize == 8 && (*h)->baseAddr;
}

} // namespace

void TraceEdges_Chars(const UInt8* src, UInt8* dst, SInt32 width, SInt32 height, UInt8 key, UInt8 mark,
                      UInt8 eight)
{
    TraceEdges(src, dst, width, height, key, mark, eight);
}

void TraceEdges_Shorts(const UInt16* src, UInt16* dst, SInt32 width, SInt32 height, UInt16 key, UInt16 mark,
                       UInt8 eight)
{
    TraceEdges(src, dst, width, height, key, mark, eight);
}

void TraceEdges_ArrayClass_Shorts(Array<UInt16>* src, Array<UInt16>* dst, SInt32 width, SInt32 height,
                                  UInt16 key, UInt16 mark, UInt8 eight)
{
    if (!src || !dst || width <= 0 || height <= 0) return;
    // Both arrays must hold the full picture, as TraceEdges has no size of its own to check. The
    // product is made in 64 bits so that large sides cannot wrap and pass.
    const UInt64 n = UInt64(width) * UInt64(height);
    if (src->size < n || dst->size < n) return;
    TraceEdges<UInt16>(src->data, dst->data, width, height, key, mark, eight);
}

// Does the edge tracing of TraceEdges between two rectangles of pixel maps, whose rows may be
// padded and differ in length.
void TraceEdges_PixMap(PixMapHandle src, PixMapHandle dst, const Rect* srcRect, const Rect* dstRect,
                       const Rect* clip, UInt8 key, UInt8 mark, UInt8 eight)
{
    if (!Is8(src) || !Is8(dst) || !srcRect || !dstRect) return;
    Rect s = *srcRect, d = *dstRect;
    // The rectangles are grown by one pixel before clipping and shrunk again afterwards. Each
    // remaining pixel then has a full ring of neighbours inside both maps and the clip, so the
    // inner loop needs no bounds tests. Marks can fall on that ring, one pixel outside dstRect.
    InsetRect(&s, -1, -1);
    InsetRect(&d, -1, -1);
    if (!ClipCopy(*src, *dst, &s, &d, clip)) return;
    InsetRect(&s, 1, 1);
    InsetRect(&d, 1, 1);
    if (EmptyRect(&d)) return;
    const SInt32 sRow = (*src)->rowBytes & 0x7FFF, dRow = (*dst)->rowBytes & 0x7FFF;
    // Separate offsets for the two maps because their row lengths may differ. The entries stand in
    // the same order in both, so index i means the same direction.
    const SInt32 offsetsS[8] = {-sRow, -1, 1, sRow, -sRow - 1, -sRow + 1, sRow - 1, sRow + 1};
    const SInt32 offsetsD[8] = {-dRow, -1, 1, dRow, -dRow - 1, -dRow + 1, dRow - 1, dRow + 1};
    const int count = eight ? 8 : 4;
    for (SInt32 y = 0; y < d.bottom - d.top; ++y) {
        const UInt8* sp = RowOf(*src, s.top + y) + s.left;
        UInt8* dp = RowOf(*dst, d.top + y) + d.left;
        for (SInt32 x = 0; x < d.right - d.left; ++x) {
            if (sp[x] != key) continue;
            for (int i = 0; i < count; ++i)
                if (sp[x + offsetsS[i]] != key) dp[x + offsetsD[i]] = mark;
        }
    }
}

// ---- 8-bit copies ----------------------------------------------------------------------------------

void CopyRectTranslateTwice(PixMapHandle src, PixMapHandle dst, const Rect* srcRect, const Rect* dstRect,
                            const Rect* clip, const UInt8* firstTable, const UInt8* secondTable)
{
    if (!Is8(src) || !Is8(dst) || !srcRect || !dstRect || !firstTable || !secondTable) return;
    Rect s = *srcRect, d = *dstRect;
    if (!ClipCopy(*src, *dst, &s, &d, clip)) return;
    // Both tables are indexed by arbitrary bytes, so each must have 256 entries. A pixel 5 with
    // firstTable[5] = 9 is written as secondTable[9].
    for (SInt32 y = 0; y < d.bottom - d.top; ++y) {
        const UInt8* sp = RowOf(*src, s.top + y) + s.left;
        UInt8* dp = RowOf(*dst, d.top + y) + d.left;
        for (SInt32 x = 0; x < d.right - d.left; ++x)
            dp[x] = secondTable[firstTable[sp[x]]];
    }
}

// Merges two pictures into the destination: the source pixel where it is not 0, else the mask's
// pixel at the same place. The old destination pixel never shows through, since a 0 in both writes
// 0.
void CopyRectMask(PixMapHandle src, PixMapHandle dst, PixMapHandle mask, const Rect* srcRect,
                  const Rect* dstRect, const Rect* maskRect, const Rect* clip)
{
    if (!Is8(src) || !Is8(dst) || !Is8(mask) || !srcRect || !dstRect || !maskRect) return;
    Rect s = *srcRect, d = *dstRect, m = *maskRect;
    if (!ClipCopy(*src, *dst, &s, &d, clip, *mask, &m)) return;
    for (SInt32 y = 0; y < d.bottom - d.top; ++y) {
        const UInt8* sp = RowOf(*src, s.top + y) + s.left;
        const UInt8* mp = RowOf(*mask, m.top + y) + m.left;
        UInt8* dp = RowOf(*dst, d.top + y) + d.left;
        for (SInt32 x = 0; x < d.right - d.left; ++x)
            dp[x] = sp[x] ? sp[x] : mp[x];
    }
}

namespace {
// The pixels of rect (nil: the 8-bit map's bounds) counted from each map's first
// pixel, cut to what both maps hold.
template <class F> void ForEachAlphaPixel(PixMapHandle map8, PixMapHandle map32, const Rect* rect, F f)
{
    if (!Is8(map8) || !map32 || !*map32 || (*map32)->pixelSize != 32 || !(*map32)->baseAddr) return;
    Rect r = rect ? *rect : ToRect((*map8)->bounds);
    // Here rect counts from the first pixel of each map, so the bounds' corners are not
    // subtracted. Limiting it to the smaller width and height keeps both maps inside their rows
    // when their sizes differ.
    const Rect both{0, 0, SInt16(std::min(MapHeight(*map8), MapHeight(*map32))),
                    SInt16(std::min(MapWidth(*map8), MapWidth(*map32)))};
    if (!SectRect(&r, &both, &r)) return;
    for (SInt32 y = r.top; y < r.bottom; ++y) {
        UInt8* a = RowOf(*map8, y);
        auto* p = reinterpret_cast<UInt32*>(RowOf(*map32, y));
        for (SInt32 x = r.left; x < r.right; ++x)
            f(a[x], p[x]);
    }
}
} // namespace

// The walker takes the 8-bit map first whichever way the data flows, so here the destination is
// its first argument.
void ExtractAlpha(PixMapHandle src32, PixMapHandle dst8, const Rect* rect)
{
    ForEachAlphaPixel(dst8, src32, rect, [](UInt8& a, UInt32& p) { a = UInt8(p >> 24); });
}

// Only the top byte of a pixel changes: alpha 0x80 into 0x00112233 gives 0x80112233.
void InsertAlpha(PixMapHandle src8, PixMapHandle dst32, const Rect* rect)
{
    ForEachAlphaPixel(src8, dst32, rect, [](UInt8& a, UInt32& p) { p = (UInt32(a) << 24) | (p & 0xFFFFFF); });
}

// ---- rounded rectangles ---------------------------------------------------------------------------

namespace {
// Leaves the shape in the shared region rgn. Inverted, it becomes the part of mainRECT outside the
// rounded rectangle, provided that rectangle lies inside mainRECT; exclusive-or would add whatever
// sticks out.
void BuildRoundRegion(const Rect* dstRect, SInt16 corner, UInt8 invert)
{
    RoundRectRgn(rgn, dstRect, corner, corner);
    if (invert) {
        RectRgn(rectRgn, &mainRECT);
        XorRgn(rgn, rectRgn, rgn);
    }
}

PixMapHandle scratchPmap[3]; // 8, 16 and 32 bits, 32 x 32, kept for the run
} // namespace

// Copies through the rounded shape as a mask. With invert the copy reaches only pixels outside the
// shape, for example the corners of dstRect.
void CopyRoundRect(PixMapHandle src, PixMapHandle dst, const Rect* srcRect, const Rect* dstRect, SInt16 mode,
                   SInt16 corner, UInt8 invert)
{
    if (!dstRect) return;
    BuildRoundRegion(dstRect, corner, invert);
    CopyBits(src, dst, srcRect, dstRect, mode, rgn);
}

// Copies a rectangle through a rounded shape in tiles of at most 32 x 32, each drawn into a
// scratch map first. The sprite copy handles colour and CopyBits then applies the region. Nothing
// is scaled: the size comes from dstRect and the tiles are cut to srcRect.
void HiliteRoundRect(PixMapHandle src, PixMapHandle dst, const Rect* srcRect, const Rect* dstRect,
                     SInt16 corner, SInt16 brightness, UInt8 invert)
{
    if (!src || !dst || !*dst || !srcRect || !dstRect) return;
    // The three maps are created together, so testing the first stands for all.
    if (!scratchPmap[0]) {
        const Rect scratchBounds{0, 0, 32, 32};
        CreatePixMap(8, &scratchPmap[0], scratchBounds, 1, 0, 1);
        CreatePixMap(16, &scratchPmap[1], scratchBounds, 1, 0, 1);
        CreatePixMap(32, &scratchPmap[2], scratchBounds, 1, 0, 1);
    }
    const SInt16 depth = (*dst)->pixelSize;
    if (depth != 16 && depth != 8) {
        ErrorDialog("HiliteRoundRect needs to be finished for 32 bits", "", 0, 1);
        return;
    }
    BuildRoundRegion(dstRect, corner, invert);
    const SInt32 width = dstRect->right - dstRect->left, height = dstRect->bottom - dstRect->top;
    // The distance from source to destination coordinates, the same for each tile because the copy
    // is one to one.
    const SInt16 dh = SInt16(dstRect->left - srcRect->left), dv = SInt16(dstRect->top - srcRect->top);
    PixMapHandle scratch = depth == 16 ? scratchPmap[1] : scratchPmap[0];
    if (depth == 8) {
        // The scratch takes the destination's colours so indices copy unchanged.
        if (CTabHandle table = GetPixMapColorTable(dst)) SetPixMapColorTable(scratch, table);
    }
    // A width of 70 gives tiles at 0, 32 and 64, the last 6 pixels wide. A tile that starts past
    // the end of srcRect is skipped.
    for (SInt32 y = 0; y < height; y += 32)
        for (SInt32 x = 0; x < width; x += 32) {
            Rect tile = *srcRect;
            OffsetRect(&tile, SInt16(x), SInt16(y));
            if (!SectRect(&tile, srcRect, &tile)) continue;
            if (tile.right - tile.left > 32) {
                tile.right = SInt16(tile.left + 32);
                rectW = 32;
            }
            if (tile.bottom - tile.top > 32) {
                tile.bottom = SInt16(tile.top + 32);
                rectH = 32;
            }
            const Rect inScratch{0, 0, SInt16(tile.bottom - tile.top), SInt16(tile.right - tile.left)};
            // 16 bits: brightened by brightness/24 on the way into the scratch;
            // 8 bits: a plain copy, the scratch sharing the destination's colours.
            if (depth == 16) {
                // Turns a scale of 24 parts into one of 32: 24 gives 32 and 12 gives 16.
                const UInt16 k = UInt16(brightness * 32 / 24);
                CopySpriteRGB(src, scratch, nil, &tile, &inScratch, &mainRECT, 0, -1, nil,
                              QuickRGBA16(k, k, k, 32), 0, 0, 0, nil, nil, nil);
            } else {
                CopySprite(src, scratch, nil, &tile, &inScratch, &mainRECT, 0, -1, nil, nil, 0, 0, 0, nil);
            }
            Rect onDst = tile;
            OffsetRect(&onDst, dh, dv);
            // The region covers the whole destination, not a single tile, so only tiles that meet
            // the rounded edge lose pixels and no seams appear between tiles.
            CopyBits(scratch, dst, &inScratch, &onDst, srcCopy, rgn);
        }
}

// ---- noise -------------------------------------------------------------------------------------------

namespace {
// A small pseudo-random byte source. Starting from the tick count varies the pattern between
// calls, while two started in the same tick produce the same bytes.
struct Noise
{
    UInt32 seed = TickCount();
    UInt8 Next()
    {
        // The first product wraps at 32 bits on purpose, and the 64-bit type only keeps the
        // remainder and sum unsigned and wide enough. The added constant keeps the seed from
        // sticking at 0.
        seed = UInt32((UInt64(UInt32(seed * 331691u)) % 199604759u) + 65089u);
        return UInt8(seed);
    }
};
} // namespace

// Fills a rectangle with random pixels, passed through table when there is one. Density sets how
// many pixels get noise; in mode 0 the others are painted with entry 255 and in mode 1 they keep
// what they had.
void PaintRectStatic(PixMapHandle pixMap, const Rect* rect, const Rect* clip, SInt16 mode, const UInt8* table,
                     UInt8 density)
{
    if (!pixMap || !*pixMap || !rect) return;
    // The index is masked to a byte, so table needs 256 entries; without a table the value is used
    // as it is.
    auto T = [table](UInt32 x) { return table ? table[x & 0xFF] : UInt8(x); };
    // No noise at all: mode 0 becomes a plain fill drawn by QuickDraw in the colour that T(255)
    // has in mainCLUT, and other modes draw nothing.
    if (density == 0) {
        if (mode != 0) return;
        RGBColor c{0, 0, 0};
        if (mainCLUT && *mainCLUT && T(255) <= (*mainCLUT)->ctSize) c = (*mainCLUT)->ctTable[T(255)].rgb;
        PushPort();
        SetGWorld(GetPixMapGWorld(pixMap), nullptr);
        RGBForeColor(&c);
        PaintRect(rect);
        RGBColor last{0, 0, 0};
        // The port's foreground colour is set to entry 255 before leaving, or to black when the
        // table is shorter, so the fill colour does not stay in the map's port.
        if (mainCLUT && *mainCLUT && (*mainCLUT)->ctSize >= 255) last = (*mainCLUT)->ctTable[255].rgb;
        RGBForeColor(&last);
        PopPort();
        return;
    }
    // With density 255 the mode no longer matters, since no pixel is left over, so every mode is
    // accepted there.
    if (!Is8(pixMap) || (mode != 0 && mode != 1 && density != 255)) return;
    Rect area = *rect;
    if (clip && !SectRect(&area, clip, &area)) return;
    if (!AreaOf(*pixMap, &area, &area)) return;
    Noise noise;
    for (SInt32 y = area.top; y < area.bottom; ++y) {
        UInt8* row = RowOf(*pixMap, y);
        for (SInt32 x = area.left; x < area.right; ++x) {
            const UInt8 n = noise.Next();
            if (density == 255) {
                row[x] = T(n);
                continue;
            }
            // A density of 127 accepts the bytes 0 to 127, half of the 256 values. The colour uses
            // a second random byte, because reusing n would limit it to values up to density.
            if (density >= n) {
                row[x] = T(noise.Next());
            } else if (mode == 0) {
                row[x] = T(255);
            }
        }
    }
}

// Copies a sprite with random gaps, as for a dissolve. Mode 0 copies every pixel value, mode 1
// leaves out source pixels of 0, and mode 2 leaves out pixels that table turns into 0, which is
// why it needs a table.
void CopySpriteStatic(PixMapHandle src, PixMapHandle dst, const Rect* srcRect, const Rect* dstRect,
                      const Rect* clip, SInt16 mode, const UInt8* table, UInt8 density)
{
    if (density == 0 || !Is8(src) || !Is8(dst) || !srcRect || !dstRect) return;
    if (mode != 0 && mode != 1 && !(mode == 2 && table)) return;
    Rect s = *srcRect, d = *dstRect;
    if (!ClipCopy(*src, *dst, &s, &d, clip)) return;
    Noise noise;
    for (SInt32 y = 0; y < d.bottom - d.top; ++y) {
        const UInt8* sp = RowOf(*src, s.top + y) + s.left;
        UInt8* dp = RowOf(*dst, d.top + y) + d.left;
        for (SInt32 x = 0; x < d.right - d.left; ++x) {
            if (mode == 1 && sp[x] == 0) continue;
            const UInt8 candidate = table ? table[sp[x]] : sp[x];
            if (mode == 2 && candidate == 0) continue;
            // At 255 no random byte is drawn and each candidate is written. Below that a pixel
            // that loses the draw keeps the destination's value. Each call draws anew, so repeated
            // calls at a low density gradually fill in the sprite.
            if (density == 255 || density >= noise.Next()) dp[x] = candidate;
        }
    }
}

// Averages the colours of a rectangle of an 8-bit map. The result is black whenever there is
// nothing to average: a map of another depth, no overlap, or only zeros with skipZero set.
void GetRectColor(PixMapHandle pixMap, const Rect* rect, RGBColor* rgb, UInt8 skipZero)
{
    if (!rgb) return;
    *rgb = RGBColor{0, 0, 0};
    if (!Is8(pixMap) || !rect) return;
    Rect area;
    if (!AreaOf(*pixMap, rect, &area)) return;
    CTabHandle table = GetPixMapColorTable(pixMap);
    const UInt32* colours = (*pixMap)->colours;
    // Sums of 16-bit components over large areas would overflow 32 bits after about 65000 bright
    // pixels.
    UInt64 red = 0, green = 0, blue = 0, count = 0;
    for (SInt32 y = area.top; y < area.bottom; ++y) {
        const UInt8* row = RowOf(*pixMap, y);
        for (SInt32 x = area.left; x < area.right; ++x) {
            // Skipped pixels are not counted either, so they do not darken the average.
            if (skipZero && row[x] == 0) continue;
            RGBColor c{0, 0, 0};
            // An index beyond the table falls back to the colours array. If that is missing too,
            // the pixel counts as black. The factor 257 spreads 8 bits over 16, so 0xFF becomes
            // 0xFFFF and 0x80 becomes 0x8080, on the same scale as the table's colours.
            if (table && *table && row[x] <= (*table)->ctSize)
                c = (*table)->ctTable[row[x]].rgb;
            else if (colours)
                c = RGBColor{UInt16(((colours[row[x]] >> 16) & 0xFF) * 257),
                             UInt16(((colours[row[x]] >> 8) & 0xFF) * 257),
                             UInt16((colours[row[x]] & 0xFF) * 257)};
            red += c.red;
            green += c.green;
            blue += c.blue;
            ++count;
        }
    }
    // Nothing counted: black.
    if (!count) return;
    *rgb = RGBColor{UInt16(red / count), UInt16(green / count), UInt16(blue / count)};
}
