// A PNG file written a band of rows at a time, for pictures too large to be
// held whole: 8-bit RGB or RGBA rows in, the file's stream out.
#pragma once

#include <cstdio>

#include <png.h>

#include "NQ_Types.h"

class PNGRowWriter
{
  public:
    PNGRowWriter() = default;
    ~PNGRowWriter();
    PNGRowWriter(const PNGRowWriter&) = delete;
    PNGRowWriter& operator=(const PNGRowWriter&) = delete;

    // Starts the file on `file` (left open: the caller closes it): false when
    // the encoder cannot be made or the size is refused (0, or over 2^31 - 1).
    // `level` is zlib's, 1 (fastest) to 9 (smallest). A picture without
    // `alpha` is wholly opaque and takes rows of R, G, B alone.
    bool Begin(FILE* file, UInt32 width, UInt32 height, int level, bool alpha);
    // The next `count` rows, each width x 3 or 4 bytes (R, G, B and A when the
    // picture has it) after the one before: false on a failed write, and
    // every call after it fails too.
    bool Rows(const UInt8* pixels, UInt32 count);
    // Ends the file once every row was given: false when a write failed or rows are missing.
    bool Finish();

  private:
    png_structp png = nullptr;
    png_infop info = nullptr;
    UInt32 width = 0, height = 0, written = 0, channels = 4;
    bool failed = false;
};
