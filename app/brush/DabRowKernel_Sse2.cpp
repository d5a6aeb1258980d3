/*
 * Blends rows of a dab four pixels at a time with SSE2, built only when DAB_ROW_KERNEL_X86 is
 * defined. renderSse2 tests each group of four against the ellipse and copies groups lying wholly
 * outside. For hard dabs it applies one shared blend and picks blended or original pixels by the
 * mask; for soft dabs it derives per-pixel opacity and erase amounts for blend4. renderInsideSse2
 * applies the shared hard blend to pixels already known to be inside. Both widen bytes to 16-bit
 * lanes, two pixels per half, and hand any remainder under four pixels to the per-pixel code.
 */
#include "DabRowKernelPaths.h"

#include <cstring>

namespace DabRowKernel::detail {

#if defined(DAB_ROW_KERNEL_X86)

// Exact v / 255 (truncating) for 0 <= v <= 65025, in 16-bit lanes.
inline __m128i divide255(__m128i v)
{
    // (v + 1 + (v >> 8)) >> 8: for v = 255 this is 256 >> 8 = 1, and for v = 65025 it is (65026 +
    // 254) >> 8 = 255.
    return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(v, _mm_set1_epi16(1)), _mm_srli_epi16(v, 8)), 8);
}

// Blends 4 pixels with their 4 opacity and erase amounts (32-bit lanes).
inline __m128i blend4(__m128i px, __m128i a8, __m128i e8, __m128i color)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i w255 = _mm_set1_epi16(255);
    // Spread each pixel's amounts over its four 16-bit channels.
    const __m128i a16 = _mm_unpacklo_epi16(_mm_packs_epi32(a8, a8), _mm_packs_epi32(a8, a8));
    const __m128i e16 = _mm_unpacklo_epi16(_mm_packs_epi32(e8, e8), _mm_packs_epi32(e8, e8));
    // After packing, the 16-bit lanes read a0 a0 a1 a1 …, and the 32-bit unpack makes four copies
    // per pixel: pixels 0–1 go in the low half, 2–3 in the high half.
    const __m128i keepLo = _mm_sub_epi16(w255, _mm_unpacklo_epi32(a16, a16));
    const __m128i keepHi = _mm_sub_epi16(w255, _mm_unpackhi_epi32(a16, a16));
    const __m128i eraseLo = _mm_unpacklo_epi32(e16, e16);
    const __m128i eraseHi = _mm_unpackhi_epi32(e16, e16);
    // At most 255 × 255 per product and per sum: 16 bits unsigned hold it.
    const __m128i lo = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(px, zero), keepLo), _mm_mullo_epi16(color, eraseLo));
    const __m128i hi = _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(px, zero), keepHi), _mm_mullo_epi16(color, eraseHi));
    return _mm_packus_epi16(divide255(lo), divide255(hi));
}

void renderSse2(const unsigned char* source, unsigned char* target, int n, const DabRowShape& s)
{
    const __m128 rowSin = _mm_set1_ps(s.rowSin);
    const __m128 rowCos = _mm_set1_ps(s.rowCos);
    const __m128 ratio = _mm_set1_ps(s.ratio);
    const __m128 inverseRadius2 = _mm_set1_ps(s.inverseRadius2);
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 hardness = _mm_set1_ps(s.hardness);
    const __m128 hardnessFactor = _mm_set1_ps(s.hardnessFactor);
    const __m128 opacity = _mm_set1_ps(s.opacity);
    const __m128 f255 = _mm_set1_ps(255.0f);
    const __m128 eraserTargetAlpha = _mm_set1_ps(s.eraserTargetAlpha);
    const __m128i hardKeep = _mm_set1_epi16(short(255 - s.hardAlpha));
    const __m128i hardAdd = hardAddend(s);
    const __m128i zero = _mm_setzero_si128();
    // Repeated twice because each 8-lane half holds the channels of two pixels.
    const __m128i color = _mm_setr_epi16(short(s.color[0]), short(s.color[1]), short(s.color[2]), short(s.color[3]),
                                         short(s.color[0]), short(s.color[1]), short(s.color[2]), short(s.color[3]));

    int i = 0;
    // For n = 10, two groups run (i = 0 and 4), and the loop leaves i at 8 for renderRest.
    for (; i + 4 <= n; i += 4) {
        const __m128 xr = _mm_add_ps(_mm_loadu_ps(s.columnCos + i), rowSin);
        const __m128 yr = _mm_mul_ps(_mm_sub_ps(rowCos, _mm_loadu_ps(s.columnSin + i)), ratio);
        const __m128 rr = _mm_mul_ps(_mm_add_ps(_mm_mul_ps(xr, xr), _mm_mul_ps(yr, yr)), inverseRadius2);
        const __m128i inside = _mm_castps_si128(_mm_cmple_ps(rr, one));
        // movemask is zero only when no lane passed the ellipse test.
        if (_mm_movemask_epi8(inside) == 0) {
            if (source != target)
                std::memcpy(target + 4 * i, source + 4 * i, 16);
            continue;
        }
        const __m128i px = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + 4 * i));
        if (s.hard) {
            // One blend for the whole dab; each pixel is one 32-bit lane of
            // the mask, so the mask picks blended or untouched pixels whole.
            const __m128i lo = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(px, zero), hardKeep), hardAdd);
            const __m128i hi = _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(px, zero), hardKeep), hardAdd);
            const __m128i blended = _mm_packus_epi16(divide255(lo), divide255(hi));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(target + 4 * i),
                             _mm_or_si128(_mm_and_si128(inside, blended), _mm_andnot_si128(inside, px)));
            continue;
        }
        // Inner and outer meet at rr = hardness: with hardnessFactor h/(1−h), both give h, so h =
        // 0.5 at rr = 0.25 gives 1.25 − 0.5 = 0.75.
        const __m128 inner = _mm_sub_ps(_mm_add_ps(rr, one), _mm_div_ps(rr, hardness));
        const __m128 outer = _mm_mul_ps(hardnessFactor, _mm_sub_ps(one, rr));
        const __m128 useInner = _mm_cmplt_ps(rr, hardness);
        const __m128 p = _mm_or_ps(_mm_and_ps(useInner, inner), _mm_andnot_ps(useInner, outer));
        // Inside the ellipse 0 <= p <= 1 (to the last bit: p × 255 stays
        // below 256), so only the lanes outside, dropped here, can hold
        // anything else.
        const __m128i a8 = _mm_and_si128(inside, _mm_cvttps_epi32(_mm_mul_ps(_mm_mul_ps(p, opacity), f255)));
        // Outside lanes reach here with a8 = 0 and so e8 = 0; blend4 then gives px × 255 / 255,
        // which is px unchanged.
        const __m128i e8 = _mm_cvttps_epi32(_mm_mul_ps(_mm_cvtepi32_ps(a8), eraserTargetAlpha));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(target + 4 * i), blend4(px, a8, e8, color));
    }
    renderRest(source, target, i, n, s);
}

void renderInsideSse2(unsigned char* pixels, int n, const DabRowShape& s)
{
    // A zero amount returns before any pixel is touched.
    if (s.hardAlpha == 0)
        return;
    const __m128i zero = _mm_setzero_si128();
    const __m128i keep = _mm_set1_epi16(short(255 - s.hardAlpha));
    const __m128i add = hardAddend(s);
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        __m128i* p = reinterpret_cast<__m128i*>(pixels + 4 * i);
        const __m128i px = _mm_loadu_si128(p);
        const __m128i lo = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(px, zero), keep), add);
        const __m128i hi = _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(px, zero), keep), add);
        _mm_storeu_si128(p, _mm_packus_epi16(divide255(lo), divide255(hi)));
    }
    // Fewer than four pixels remain here, blended one at a time with the same amounts.
    for (; i < n; ++i)
        blendPixel(pixels + 4 * i, pixels + 4 * i, s.hardAlpha, s.hardErase, s.color);
}

#endif

} // namespace DabRowKernel::detail
