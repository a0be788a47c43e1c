// ExpandData on arbitrary bytes: never reads past the input nor writes past
// the stated length.
#include "NQ_DataUtils.h"

#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // An exactly sized copy so that a read past the end is caught.
    uint8_t* copy = new uint8_t[size ? size : 1];
    if (size) std::memcpy(copy, data, size);
    long length = 0;
    short error = 0;
    Ptr out = ExpandData(copy, (long)size, &length, &error);
    if (out) {
        // Whatever unpacks, packs and unpacks again to the same bytes.
        long packedSize = 0;
        Ptr packed = CompressData(out, length, &packedSize);
        long again = 0;
        Ptr back = ExpandData(packed, packedSize, &again, &error);
        if (!back || again != length || std::memcmp(back, out, length) != 0) __builtin_trap();
        delete[] back;
        delete[] packed;
        delete[] out;
    }
    delete[] copy;
    return 0;
}
