// Names from the file system and the toolkit reach Mac Roman here: any bytes
// must convert or be refused, and whatever converts must come back unchanged.
#include "NQ_MacRoman.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view input(reinterpret_cast<const char*>(data), size);

    // As Mac Roman bytes: every byte converts and returns.
    std::string utf8 = MacRomanToUTF8(data, size);
    std::string back;
    if (!UTF8ToMacRoman(utf8, back) || back != input) std::abort();

    // As UTF-8 text: refused, or converted to bytes whose text converts the same way.
    std::string roman;
    if (UTF8ToMacRoman(input, roman)) {
        std::string again;
        if (!UTF8ToMacRoman(MacRomanToUTF8(roman), again) || again != roman) std::abort();
    }
    unsigned char name[256];
    UTF8ToPStr(input, name, 31);
    return 0;
}
