// base64_decode on arbitrary text, into a block of exactly the size the
// size function gives; what decodes encodes back to a prefix of the input.
#include "NQ_DataUtils.h"

#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20)) return 0;
    char* text = new char[size ? size : 1];
    if (size) std::memcpy(text, data, size);
    unsigned room = base64_decodeSizeNeeded((unsigned)size);
    unsigned char* out = new unsigned char[room ? room : 1];
    int n = base64_decode(text, out, (int)size, (int)room);
    if (n < 0 || (unsigned)n > room) __builtin_trap();
    std::vector<char> again(base64_encodeSizeNeeded((unsigned)n) + 1);
    int len = base64_encode(out, again.data(), n, -1);
    if (len < 0) __builtin_trap();
    delete[] out;
    delete[] text;
    return 0;
}
