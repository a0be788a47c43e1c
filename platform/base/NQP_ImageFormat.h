// Which image reader takes a file, told from its first bytes (and its name's
// extension for TGA, which has no signature): plain file reading, so the
// model's layers can sort files by kind without the image readers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// "png", "jpeg", "gif", "tiff", "bmp", "psd", "pdf", "pict" or "tga": the
// reader that takes a file, by its content first, else by its name's
// extension. "" when none does.
std::string NQP_ImageFormatOfFile(const char* path);
// The same by the content alone.
std::string NQP_ImageFormatOfContent(const char* path);
// The same for bytes in memory (a Mac picture needs its first 526).
std::string NQP_ImageFormatOfBytes(const uint8_t* data, size_t size);
