// The CPU-side image: a block of pixels into which PNG files are decoded and
// text is rendered before the pixels go to GL as textures.
#pragma once

#include "NQ_OpenGL.h"
#include "NQ_Types.h"

struct RGBColor8
{
    UInt8 red, green, blue;
    RGBColor8() : red(255), green(255), blue(255) {}
};

class ImageBuffer
{
  public:
    SInt32 byteSize;
    SInt32 rowBytes;
    SInt16 width;
    SInt16 height;
    SInt32 depth;
    SInt16 imageWidth;
    SInt16 imageHeight;
    UInt8* pixels;
    RGBAColorF paintColor;
    UInt8 alphaMode; // 1 premultiply, 0 bleed into transparent pixels, else unchanged
    RGBColor8* palette;
    SInt32 paletteCount;

    ImageBuffer(SInt16 width = 0, SInt16 height = 0, SInt32 depth = 32, bool zeroFill = false);
    ~ImageBuffer();
    ImageBuffer(const ImageBuffer&) = delete;
    ImageBuffer& operator=(const ImageBuffer&) = delete;

    SInt16 Init(SInt16 width, SInt16 height, SInt32 depth, bool zeroFill);
    SInt16 Dispose();
    SInt16 Clear();
    SInt16 Black();
    SInt16 White();
    SInt16 PaintRect(const Rect& rect);
    SInt16 FrameRect(const Rect& rect);
    SInt16 LoadImage(const char* path, float scale, bool keepAlpha, bool pad);
    // Rows [top, bottom) may now hold non-zero pixels: whoever writes through
    // `pixels` says so, and Clear then zeroes only the rows written since the
    // last clear (the shared 1024-row block is cleared before every picture).
    void Written(SInt32 top, SInt32 bottom);

    SInt32 RowBytes() const { return rowBytes; }
    SInt16 Width() const { return width; }
    SInt16 Height() const { return height; }
    SInt16 ImageWidth() const { return imageWidth; }
    SInt16 ImageHeight() const { return imageHeight; }

  private:
    SInt32 writtenTop = 0, writtenBottom = 0;
};

extern ImageBuffer imageBUFF;

// Box-filter reduction of 8-bit RGBA pixels; strides in pixels. keepAlpha is not used.
void ScaleImage(const UInt8* source, SInt32 sourceStride, SInt32 sourceWidth, SInt32 sourceHeight,
                UInt8* destination, SInt32 destinationStride, SInt32 destinationWidth,
                SInt32 destinationHeight, bool keepAlpha, UInt8 alphaMode);
