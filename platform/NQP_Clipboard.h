// The system clipboard: one item of (MIME type, bytes) pairs, and images
// other programs put on it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct NQPClipboardFlavor
{
    std::string type; // a MIME type, e.g. "image/png"
    std::vector<uint8_t> bytes;
};

// The largest image, either way, that NQP_ClipboardImage decodes.
constexpr int kNQPClipboardMaxImageSide = 16384;

// Empties the whole clipboard.
void NQP_ClipboardClear();
// Replaces the clipboard's content with one item holding the flavours; false
// when the clipboard refused them (or there is no application).
bool NQP_ClipboardPut(const std::vector<NQPClipboardFlavor>& flavors);
// Whether the clipboard offers the MIME type.
bool NQP_ClipboardHas(const char* type);
// The bytes offered under the MIME type; false when it is not offered.
bool NQP_ClipboardGet(const char* type, std::vector<uint8_t>* bytes);
// Any image the clipboard offers that the toolkit reads, as 32-bit xRGB
// pixels row by row. An image wider or higher than
// kNQPClipboardMaxImageSide is refused from its header, before decoding.
bool NQP_ClipboardImage(std::vector<uint32_t>* pixels, int* width, int* height);
