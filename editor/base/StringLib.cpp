#include "StringLib.h"

#include <algorithm>
#include <cstring>

void pstrcat(unsigned char* dst, const unsigned char* src)
{
    if (!dst || !src) return;
    const size_t room = 255 - dst[0];
    const size_t n = std::min<size_t>(src[0], room);
    // memmove: src may be dst itself.
    std::memmove(dst + 1 + dst[0], src + 1, n);
    dst[0] = UInt8(dst[0] + n);
}

void pstrcpy(unsigned char* dst, const unsigned char* src)
{
    if (!dst || !src) return;
    std::memmove(dst, src, size_t(src[0]) + 1);
}

void concat(unsigned char* dst, std::initializer_list<const unsigned char*> strings)
{
    if (!dst) return;
    // Built aside: a part of the list may be dst itself.
    unsigned char out[256];
    out[0] = 0;
    for (const unsigned char* s : strings)
        pstrcat(out, s);
    pstrcpy(dst, out);
}

void newline(unsigned char* dst)
{
    static const unsigned char kReturn[2] = {1, '\r'};
    pstrcat(dst, kReturn);
}
