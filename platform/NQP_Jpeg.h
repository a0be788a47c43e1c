// JPEG in memory: a picture's compressed size is measured by encoding it, and
// its look by decoding the bytes back. Nothing here touches a file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Encodes `width` x `height` pixels (32-bit xRGB, row after row, `rowBytes`
// apart) as JPEG at `quality` (0 to 100). False when the encoder fails.
bool NQP_EncodeJPEG(const uint32_t* xrgb, int width, int height, int rowBytes, int quality,
                    std::vector<uint8_t>* bytes);
// Decodes JPEG bytes into 32-bit xRGB pixels, row after row; false for bytes
// that do not decode.
bool NQP_DecodeJPEG(const uint8_t* bytes, size_t size, std::vector<uint32_t>* xrgb, int* width, int* height);
