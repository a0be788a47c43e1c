// 16-bit window pixels widened to the 32-bit form the toolkit draws without
// converting: each 5-bit channel becomes (v << 3) | (v >> 2), as the toolkit
// widens them itself, and the pixel is opaque. The top bit is not colour.
#include <immintrin.h>

#include <cstdint>

#include "NQP_Internal.h"

namespace {

inline uint32_t WidenOne(uint16_t p)
{
    const uint32_t r = (p >> 10) & 0x1F, g = (p >> 5) & 0x1F, b = p & 0x1F;
    return 0xFF000000u | (((r << 3) | (r >> 2)) << 16) | (((g << 3) | (g >> 2)) << 8) | ((b << 3) | (b >> 2));
}

[[gnu::target("avx2"), gnu::always_inline]] inline __m256i Widen5(__m256i v)
{
    return _mm256_or_si256(_mm256_slli_epi16(v, 3), _mm256_srli_epi16(v, 2));
}

// Sixteen pixels a step; gives how many were done.
[[gnu::target("avx2")]] int RowAVX2(uint32_t* d, const uint16_t* s, int count)
{
    const __m256i five = _mm256_set1_epi16(0x1F), alpha = _mm256_set1_epi16(int16_t(0xFF00));
    int i = 0;
    for (; i + 16 <= count; i += 16) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i));
        const __m256i b = Widen5(_mm256_and_si256(v, five));
        const __m256i g = Widen5(_mm256_and_si256(_mm256_srli_epi16(v, 5), five));
        const __m256i r = Widen5(_mm256_and_si256(_mm256_srli_epi16(v, 10), five));
        // Per 16-bit lane: green over blue, and alpha over red.
        const __m256i gb = _mm256_or_si256(b, _mm256_slli_epi16(g, 8));
        const __m256i ar = _mm256_or_si256(r, alpha);
        // The unpacks work within each 128-bit half: pixels 0-3 and 8-11, then 4-7 and 12-15.
        const __m256i lo = _mm256_unpacklo_epi16(gb, ar), hi = _mm256_unpackhi_epi16(gb, ar);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i), _mm256_permute2x128_si256(lo, hi, 0x20));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i + 8), _mm256_permute2x128_si256(lo, hi, 0x31));
    }
    return i;
}

// Eight pixels a step, with the instructions every x86-64 has.
int RowSSE2(uint32_t* d, const uint16_t* s, int count)
{
    const __m128i five = _mm_set1_epi16(0x1F), alpha = _mm_set1_epi16(int16_t(0xFF00));
    auto widen = [](__m128i v) { return _mm_or_si128(_mm_slli_epi16(v, 3), _mm_srli_epi16(v, 2)); };
    int i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        const __m128i b = widen(_mm_and_si128(v, five));
        const __m128i g = widen(_mm_and_si128(_mm_srli_epi16(v, 5), five));
        const __m128i r = widen(_mm_and_si128(_mm_srli_epi16(v, 10), five));
        const __m128i gb = _mm_or_si128(b, _mm_slli_epi16(g, 8));
        const __m128i ar = _mm_or_si128(r, alpha);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), _mm_unpacklo_epi16(gb, ar));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i + 4), _mm_unpackhi_epi16(gb, ar));
    }
    return i;
}

} // namespace

void NQPI_WidenRGB555(uint32_t* dst, const uint16_t* src, int count)
{
    static const bool avx2 = __builtin_cpu_supports("avx2");
    int i = avx2 ? RowAVX2(dst, src, count) : 0;
    i += RowSSE2(dst + i, src + i, count - i);
    for (; i < count; ++i)
        dst[i] = WidenOne(src[i]);
}
