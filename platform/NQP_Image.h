// Reading image files that other programs wrote (import): PNG, JPEG, GIF,
// BMP and TIFF through the toolkit's readers, TGA and Photoshop files of 8
// bits a channel, Mac pictures (PICT, with their 512-byte header), and the
// first page of a PDF at one pixel a point. Sizes are read
// from the file's header first, and an image beyond the side limit is refused
// before any pixel is decoded.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "NQP_ImageFormat.h"

enum NQPImageResult {
    kNQPImageOK = 0,
    kNQPImageUnreadable = 1, // no reader for it, a bad header, or the decoder failed
    kNQPImageTooLarge = 2,   // a side over the limit
};

// The file's bytes and the reader that takes them; false when none does or
// the file cannot be read.
bool NQP_ReadImageFile(const char* path, std::vector<uint8_t>* bytes, std::string* format);
// The image's size from its header only.
NQPImageResult NQP_ImageFileSize(const char* path, int maxSide, int* width, int* height);
NQPImageResult NQP_ImageDataSize(const uint8_t* data, size_t size, const std::string& format, int maxSide,
                                 int* width, int* height);
// Decodes the file into rows of 0x00RRGGBB pixels (no padding). Refused with
// kNQPImageTooLarge when a side is over maxSide, before decoding.
NQPImageResult NQP_LoadImageFile(const char* path, int maxSide, std::vector<uint32_t>* pixels, int* width,
                                 int* height);
// The same over bytes in memory (`format` as NQP_ImageFormatOfFile gives it, or
// "" to find it from the content).
NQPImageResult NQP_LoadImageData(const uint8_t* data, size_t size, const std::string& format, int maxSide,
                                 std::vector<uint32_t>* pixels, int* width, int* height);
