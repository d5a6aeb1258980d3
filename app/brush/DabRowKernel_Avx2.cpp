#include "DabRowKernelPaths.h"

#include <algorithm>

namespace DabRowKernel::detail {

#if defined(DAB_ROW_KERNEL_X86)

// Eight pixels at a time on processors that have it, picked at run time so
// the build stays plain x86-64. The float steps are the plain loop's, one by
// one in the same order (no fused multiply-add), so every byte comes out the
// same.
#define DAB_ROW_KERNEL_AVX2 __attribute__((target("avx2")))

// Exact v / 255 (truncating) for every 16-bit v: v × 0x8081 >> 23.
DAB_ROW_KERNEL_AVX2 inline __m256i divide255x8(__m256i v)
{
    return _mm256_srli_epi16(_mm256_mulhi_epu16(v, _mm256_set1_epi16(short(0x8081))), 7);
}

// Spreads the low byte of each 32-bit lane over the four 16-bit channels of
// its pixel: pixels 0-1 of each 128-bit half for the low half of the pixels'
// channels, pixels 2-3 for the high half (as the byte unpacks order them).
DAB_ROW_KERNEL_AVX2 inline __m256i spreadLow(__m256i v)
{
    const __m256i order = _mm256_setr_epi8(0, -1, 0, -1, 0, -1, 0, -1, 4, -1, 4, -1, 4, -1, 4, -1,
                                           0, -1, 0, -1, 0, -1, 0, -1, 4, -1, 4, -1, 4, -1, 4, -1);
    return _mm256_shuffle_epi8(v, order);
}

DAB_ROW_KERNEL_AVX2 inline __m256i spreadHigh(__m256i v)
{
    const __m256i order = _mm256_setr_epi8(8, -1, 8, -1, 8, -1, 8, -1, 12, -1, 12, -1, 12, -1, 12, -1,
                                           8, -1, 8, -1, 8, -1, 8, -1, 12, -1, 12, -1, 12, -1, 12, -1);
    return _mm256_shuffle_epi8(v, order);
}

// Blends 8 pixels with their 8 opacity and erase amounts (32-bit lanes,
// 0..255). The unpacks and the pack work within each 128-bit half, pixels
// 0-3 and 4-7.
DAB_ROW_KERNEL_AVX2 inline __m256i blend8(__m256i px, __m256i a8, __m256i e8, __m256i color)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i keep = _mm256_sub_epi32(_mm256_set1_epi32(255), a8);
    const __m256i lo = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(px, zero), spreadLow(keep)),
                                        _mm256_mullo_epi16(color, spreadLow(e8)));
    const __m256i hi = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(px, zero), spreadHigh(keep)),
                                        _mm256_mullo_epi16(color, spreadHigh(e8)));
    return _mm256_packus_epi16(divide255x8(lo), divide255x8(hi));
}

// One constant blend of 8 pixels: c × keep + add, / 255.
DAB_ROW_KERNEL_AVX2 inline __m256i blendConstant8(__m256i px, __m256i keep, __m256i add)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i lo = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(px, zero), keep), add);
    const __m256i hi = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(px, zero), keep), add);
    return _mm256_packus_epi16(divide255x8(lo), divide255x8(hi));
}


// The per-dab terms of the eight-pixel path, set up once for a row or a box.
struct Avx2Terms
{
    __m256 ratio, inverseRadius2, one, hardness, hardnessFactor, opacity, f255, eraserTargetAlpha;
    __m256i hardKeep, hardAdd, color, laneIndex;
    bool hard, fullTarget;
};

DAB_ROW_KERNEL_AVX2 inline void setUpAvx2(Avx2Terms& t, const DabRowShape& s)
{
    t.ratio = _mm256_set1_ps(s.ratio);
    t.inverseRadius2 = _mm256_set1_ps(s.inverseRadius2);
    t.one = _mm256_set1_ps(1.0f);
    t.hardness = _mm256_set1_ps(s.hardness);
    t.hardnessFactor = _mm256_set1_ps(s.hardnessFactor);
    t.opacity = _mm256_set1_ps(s.opacity);
    t.f255 = _mm256_set1_ps(255.0f);
    t.eraserTargetAlpha = _mm256_set1_ps(s.eraserTargetAlpha);
    t.hardKeep = _mm256_set1_epi16(short(255 - s.hardAlpha));
    t.hardAdd = _mm256_broadcastsi128_si256(hardAddend(s));
    t.color = _mm256_broadcastsi128_si256(_mm_setr_epi16(short(s.color[0]), short(s.color[1]), short(s.color[2]),
                                                         short(s.color[3]), short(s.color[0]), short(s.color[1]),
                                                         short(s.color[2]), short(s.color[3])));
    t.laneIndex = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    t.hard = s.hard;
    // With a target alpha of 1 the erase amount is a8 itself.
    t.fullTarget = s.eraserTargetAlpha == 1.0f;
}

// Blends the first `count` (at most 8) pixels of source into target; the
// lanes beyond count are neither read nor written.
DAB_ROW_KERNEL_AVX2 inline void blendGroupAvx2(const unsigned char* source, unsigned char* target,
                                               const float* cosTerms, const float* sinTerms, int count,
                                               __m256 rowSin, __m256 rowCos, const Avx2Terms& t)
{
    const bool whole = count >= 8;
    const __m256i lanes = _mm256_cmpgt_epi32(_mm256_set1_epi32(count), t.laneIndex);
    const __m256 columnCos = whole ? _mm256_loadu_ps(cosTerms) : _mm256_maskload_ps(cosTerms, lanes);
    const __m256 columnSin = whole ? _mm256_loadu_ps(sinTerms) : _mm256_maskload_ps(sinTerms, lanes);
    const __m256 xr = _mm256_add_ps(columnCos, rowSin);
    const __m256 yr = _mm256_mul_ps(_mm256_sub_ps(rowCos, columnSin), t.ratio);
    const __m256 rr = _mm256_mul_ps(_mm256_add_ps(_mm256_mul_ps(xr, xr), _mm256_mul_ps(yr, yr)), t.inverseRadius2);
    const __m256i inside = _mm256_and_si256(lanes, _mm256_castps_si256(_mm256_cmp_ps(rr, t.one, _CMP_LE_OQ)));
    if (_mm256_testz_si256(inside, inside) && source == target)
        return;
    const __m256i px = whole ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(source))
                             : _mm256_maskload_epi32(reinterpret_cast<const int*>(source), lanes);
    __m256i result;
    if (_mm256_testz_si256(inside, inside)) {
        result = px;
    } else if (t.hard) {
        result = _mm256_blendv_epi8(px, blendConstant8(px, t.hardKeep, t.hardAdd), inside);
    } else {
        // The inner curve (and its division) only where a lane needs it.
        const __m256 useInner = _mm256_cmp_ps(rr, t.hardness, _CMP_LT_OQ);
        __m256 p = _mm256_mul_ps(t.hardnessFactor, _mm256_sub_ps(t.one, rr));
        if (!_mm256_testz_ps(useInner, useInner)) {
            const __m256 inner = _mm256_sub_ps(_mm256_add_ps(rr, t.one), _mm256_div_ps(rr, t.hardness));
            p = _mm256_blendv_ps(p, inner, useInner);
        }
        const __m256i a8 =
            _mm256_and_si256(inside, _mm256_cvttps_epi32(_mm256_mul_ps(_mm256_mul_ps(p, t.opacity), t.f255)));
        const __m256i e8 =
            t.fullTarget ? a8 : _mm256_cvttps_epi32(_mm256_mul_ps(_mm256_cvtepi32_ps(a8), t.eraserTargetAlpha));
        result = blend8(px, a8, e8, t.color);
    }
    if (whole)
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(target), result);
    else
        _mm256_maskstore_epi32(reinterpret_cast<int*>(target), lanes, result);
}

// The constant blend of a hard dab's inside for the first `count` (at most 8) pixels.
DAB_ROW_KERNEL_AVX2 inline void blendInsideGroupAvx2(unsigned char* pixels, int count, const Avx2Terms& t)
{
    if (count >= 8) {
        __m256i* p = reinterpret_cast<__m256i*>(pixels);
        _mm256_storeu_si256(p, blendConstant8(_mm256_loadu_si256(p), t.hardKeep, t.hardAdd));
        return;
    }
    const __m256i lanes = _mm256_cmpgt_epi32(_mm256_set1_epi32(count), t.laneIndex);
    int* p = reinterpret_cast<int*>(pixels);
    _mm256_maskstore_epi32(p, lanes, blendConstant8(_mm256_maskload_epi32(p, lanes), t.hardKeep, t.hardAdd));
}

DAB_ROW_KERNEL_AVX2 void renderAvx2(const unsigned char* source, unsigned char* target, int n, const DabRowShape& s)
{
    Avx2Terms t;
    setUpAvx2(t, s);
    const __m256 rowSin = _mm256_set1_ps(s.rowSin);
    const __m256 rowCos = _mm256_set1_ps(s.rowCos);
    for (int i = 0; i < n; i += 8)
        blendGroupAvx2(source + 4 * i, target + 4 * i, s.columnCos + i, s.columnSin + i, n - i, rowSin, rowCos, t);
}

DAB_ROW_KERNEL_AVX2 void renderBoxAvx2(const DabBox& box, const DabRowShape& s)
{
    Avx2Terms t;
    setUpAvx2(t, s);
    if (t.hard && s.hardAlpha == 0)
        return;
    const float* const cosTerms = s.columnCos;
    const float* const sinTerms = s.columnSin;
    const DabBox b = box;
    for (int r = 0; r < b.rows; ++r) {
        const DabRowSpan span = rowSpan(b, r);
        unsigned char* line = b.pixels + b.stride * r;
        const __m256 rowSin = _mm256_set1_ps(b.rowSin[r]);
        const __m256 rowCos = _mm256_set1_ps(b.rowCos[r]);
        const bool longInside = t.hard && span.insideLast - span.insideFirst + 1 >= kLongInside;
        for (int i = span.first; i <= span.last; i += 8) {
            const int count = std::min(8, span.last + 1 - i);
            unsigned char* pixels = line + 4 * i;
            // A group wholly inside a hard dab needs no distance.
            if (longInside && i >= span.insideFirst && i + count - 1 <= span.insideLast)
                blendInsideGroupAvx2(pixels, count, t);
            else
                blendGroupAvx2(pixels, pixels, cosTerms + i, sinTerms + i, count, rowSin, rowCos, t);
        }
    }
}

DAB_ROW_KERNEL_AVX2 void renderInsideAvx2(unsigned char* pixels, int n, const DabRowShape& s)
{
    if (s.hardAlpha == 0)
        return;
    const __m256i keep = _mm256_set1_epi16(short(255 - s.hardAlpha));
    const __m256i add = _mm256_broadcastsi128_si256(hardAddend(s));
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        __m256i* p = reinterpret_cast<__m256i*>(pixels + 4 * i);
        _mm256_storeu_si256(p, blendConstant8(_mm256_loadu_si256(p), keep, add));
    }
    if (i < n) {
        const __m256i lanes = _mm256_cmpgt_epi32(_mm256_set1_epi32(n - i), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
        int* p = reinterpret_cast<int*>(pixels + 4 * i);
        _mm256_maskstore_epi32(p, lanes, blendConstant8(_mm256_maskload_epi32(p, lanes), keep, add));
    }
}

#endif

} // namespace DabRowKernel::detail
