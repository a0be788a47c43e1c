#include "NQ_PNGStream.h"

#include <csetjmp>

// libpng reports errors by longjmp: the frames that call it hold only plain data.

namespace {

void StreamError(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}
void StreamWarning(png_structp, png_const_charp) {}

} // namespace

PNGRowWriter::~PNGRowWriter()
{
    if (png) png_destroy_write_struct(&png, &info);
}

bool PNGRowWriter::Begin(FILE* file, UInt32 w, UInt32 h, int level, bool alpha)
{
    if (png || !file || w == 0 || h == 0 || w > 0x7FFFFFFFu || h > 0x7FFFFFFFu) return false;
    png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, StreamError, StreamWarning);
    if (!png) return false;
    info = png_create_info_struct(png);
    if (!info) {
        failed = true;
        return false;
    }
    width = w;
    height = h;
    channels = alpha ? 4 : 3;
    if (setjmp(png_jmpbuf(png))) {
        failed = true;
        return false;
    }
    // A picture as large as a level's side by side needs more than the default limits.
    png_set_user_limits(png, 0x7FFFFFFFu, 0x7FFFFFFFu);
    png_init_io(png, file);
    png_set_compression_level(png, level);
    // One filter for every row, each pixel less the one on its left: trying
    // every filter on every row took more than half a large picture's time,
    // for a larger file than this one gives.
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    png_set_IHDR(png, info, w, h, 8, alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    return true;
}

bool PNGRowWriter::Rows(const UInt8* pixels, UInt32 count)
{
    if (!png || failed || count > height - written) {
        failed = true;
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        failed = true;
        return false;
    }
    for (UInt32 i = 0; i < count; ++i)
        png_write_row(png, const_cast<png_bytep>(pixels + size_t(i) * width * channels));
    written += count;
    return true;
}

bool PNGRowWriter::Finish()
{
    if (!png || failed || written != height) return false;
    if (setjmp(png_jmpbuf(png))) {
        failed = true;
        return false;
    }
    png_write_end(png, info);
    return true;
}
