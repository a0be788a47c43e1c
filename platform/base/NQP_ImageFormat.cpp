/*
 * Names the format of an image from its leading bytes, falling back on the file name's extension
 * when they match nothing. The file functions read through a stream that opens regular files only,
 * and hand the bytes to the same test that serves data in memory. An empty string stands for no
 * known format, and also for a file that can't be opened.
 */
#include "NQP_ImageFormat.h"

#include "NQP_Files.h"

#include <cctype>
#include <cstdio>
#include <cstring>

namespace {

// The bytes that show a file's kind (a Mac picture's reach furthest).
constexpr size_t kKindBytes = 526;

// The length is passed in because some signatures hold zero bytes, where strlen would stop short.
bool Starts(const uint8_t* data, size_t size, const char* magic, size_t length)
{
    return size >= length && std::memcmp(data, magic, length) == 0;
}

std::string FormatOfExtension(const std::string& path)
{
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    // A dot before the last slash belongs to a folder: "/a.b/pic" has no extension.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    std::string ext = path.substr(dot + 1);
    for (char& c : ext)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    if (ext == "tga") return "tga";
    if (ext == "png" || ext == "gif" || ext == "bmp" || ext == "psd" || ext == "pdf") return ext;
    if (ext == "jpg" || ext == "jpeg") return "jpeg";
    if (ext == "tif" || ext == "tiff") return "tiff";
    return "";
}

} // namespace

std::string NQP_ImageFormatOfBytes(const uint8_t* data, size_t size)
{
    if (!data) return "";
    if (Starts(data, size, "\x89PNG\r\n\x1a\n", 8)) return "png";
    if (Starts(data, size, "\xFF\xD8\xFF", 3)) return "jpeg";
    if (Starts(data, size, "GIF87a", 6) || Starts(data, size, "GIF89a", 6)) return "gif";
    if (Starts(data, size, "II*\0", 4) || Starts(data, size, "MM\0*", 4)) return "tiff";
    if (Starts(data, size, "BM", 2)) return "bmp";
    if (Starts(data, size, "8BPS", 4)) return "psd";
    if (Starts(data, size, "%PDF", 4)) return "pdf";
    // A Mac picture: 512 bytes for its creator, its size, its frame, then
    // the version opcode (1, or 2 as the opcode 0x0011 and 0x02FF).
    if (size >= kKindBytes &&
        ((data[522] == 0x11 && data[523] == 0x01) ||
         (data[522] == 0x00 && data[523] == 0x11 && data[524] == 0x02 && data[525] == 0xFF)))
        return "pict";
    return "";
}

std::string NQP_ImageFormatOfContent(const char* path)
{
    uint8_t head[kKindBytes] = {};
    FILE* f = NQP_OpenRegularStream(path, true);
    if (!f) return "";
    // A short file is no error: the count read goes along, and signatures longer than it can't
    // match.
    const size_t n = std::fread(head, 1, sizeof head, f);
    std::fclose(f);
    return NQP_ImageFormatOfBytes(head, n);
}

std::string NQP_ImageFormatOfFile(const char* path)
{
    if (!path) return "";
    // Opened once just to see that it can be: otherwise a missing "x.png" would still pass as
    // "png" by its name.
    FILE* f = NQP_OpenRegularStream(path, true);
    if (!f) return "";
    std::fclose(f);
    const std::string byContent = NQP_ImageFormatOfContent(path);
    return byContent.empty() ? FormatOfExtension(path) : byContent;
}
