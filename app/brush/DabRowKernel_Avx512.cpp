#include "DabRowKernelPaths.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

namespace DabRowKernel::detail {

#if defined(DAB_ROW_KERNEL_X86)

// Sixteen pixels at a time with AVX-512 (foundation and byte/word
// instructions): the same steps as the eight-pixel path, with lane masks
// in place of blends.
#define DAB_ROW_KERNEL_AVX512 __attribute__((target("avx512f,avx512bw")))

DAB_ROW_KERNEL_AVX512 inline __m512i divide255x16(__m512i v)
{
    return _mm512_srli_epi16(_mm512_mulhi_epu16(v, _mm512_set1_epi16(short(0x8081))), 7);
}

// Exact v / 255 (truncating) for 0 <= v <= 65025, given v + 1: (v + 1) × 257
// >> 16, one multiply where an addend can carry the 1 for free.
DAB_ROW_KERNEL_AVX512 inline __m512i divide255GivenPlusOne16(__m512i vPlusOne)
{
    return _mm512_mulhi_epu16(vPlusOne, _mm512_set1_epi16(257));
}

DAB_ROW_KERNEL_AVX512 inline __m512i spreadLow16(__m512i v)
{
    return _mm512_shuffle_epi8(v, _mm512_broadcast_i32x4(_mm_setr_epi8(0, -1, 0, -1, 0, -1, 0, -1, 4, -1, 4, -1, 4,
                                                                         -1, 4, -1)));
}

DAB_ROW_KERNEL_AVX512 inline __m512i spreadHigh16(__m512i v)
{
    return _mm512_shuffle_epi8(v, _mm512_broadcast_i32x4(_mm_setr_epi8(8, -1, 8, -1, 8, -1, 8, -1, 12, -1, 12, -1,
                                                                         12, -1, 12, -1)));
}

DAB_ROW_KERNEL_AVX512 inline __m512i blend16(__m512i px, __m512i a8, __m512i e8, __m512i color)
{
    const __m512i zero = _mm512_setzero_si512();
    const __m512i keep = _mm512_sub_epi32(_mm512_set1_epi32(255), a8);
    const __m512i lo = _mm512_add_epi16(_mm512_mullo_epi16(_mm512_unpacklo_epi8(px, zero), spreadLow16(keep)),
                                        _mm512_mullo_epi16(color, spreadLow16(e8)));
    const __m512i hi = _mm512_add_epi16(_mm512_mullo_epi16(_mm512_unpackhi_epi8(px, zero), spreadHigh16(keep)),
                                        _mm512_mullo_epi16(color, spreadHigh16(e8)));
    return _mm512_packus_epi16(divide255x16(lo), divide255x16(hi));
}

// One constant blend of 16 pixels; addPlusOne is C × e8 + 1 per channel.
DAB_ROW_KERNEL_AVX512 inline __m512i blendConstant16(__m512i px, __m512i keep, __m512i addPlusOne)
{
    const __m512i zero = _mm512_setzero_si512();
    const __m512i lo = _mm512_add_epi16(_mm512_mullo_epi16(_mm512_unpacklo_epi8(px, zero), keep), addPlusOne);
    const __m512i hi = _mm512_add_epi16(_mm512_mullo_epi16(_mm512_unpackhi_epi8(px, zero), keep), addPlusOne);
    return _mm512_packus_epi16(divide255GivenPlusOne16(lo), divide255GivenPlusOne16(hi));
}

// The per-dab terms of the sixteen-pixel path, set up once for a row or a box.
struct Avx512Terms
{
    __m512 ratio, inverseRadius2, one, hardness, hardnessFactor, opacity, f255, eraserTargetAlpha;
    __m512 insideLimit;     // hard dab: see insideLimit
    __m512 inverseHardness; // soft dab: 1 / hardness, used only when exact
    __m512i hardKeep, hardAddPlusOne, color;
    __m512i colorEven, colorOdd; // red and blue, green and alpha: see blendSplit16
    __m512i colorEvenLess128, colorOddLess128; // see blendWhole16
    float inverseRadius2Scalar;
    float innerReach2; // soft dab: no lane of a row with dy² / r² at least this is within the hardness
    bool hard, fullTarget;
    bool round;          // ratio 1: the stretch changes no bit and is left out
    bool exactInverse;   // 1 / hardness exact: dividing by hardness is multiplying by it
};

// The blend of 16 pixels with their own amounts (0..255 in 32-bit lanes)
// with no byte moved across lanes: the even bytes of each pixel (red, blue)
// and its odd bytes (green, alpha) each fill 16-bit lanes where they lie.
// One 32-bit multiply by an amount then weighs both channels of a lane: each
// product, and each sum of two, stays below 65536 and so within its half.
// Shuffles would all queue for one execution port.
template <bool SameAmounts>
DAB_ROW_KERNEL_AVX512 inline __m512i blendSplit16(__m512i px, __m512i a8, __m512i e8, const Avx512Terms& t)
{
    const __m512i keep = _mm512_sub_epi32(_mm512_set1_epi32(255), a8);
    const __m512i erase = SameAmounts ? a8 : e8;
    const __m512i even = _mm512_add_epi32(_mm512_mullo_epi32(_mm512_and_si512(px, _mm512_set1_epi16(0x00FF)), keep),
                                          _mm512_mullo_epi32(t.colorEven, erase));
    const __m512i odd = _mm512_add_epi32(_mm512_mullo_epi32(_mm512_srli_epi16(px, 8), keep),
                                         _mm512_mullo_epi32(t.colorOdd, erase));
    // v / 255 is (v × 0x8081) >> 23; the odd quotients go back to the high
    // bytes: (q >> 7) << 8 is (q << 1) with its low byte cleared.
    const __m512i magic = _mm512_set1_epi16(short(0x8081));
    const __m512i evenQuotient = _mm512_srli_epi16(_mm512_mulhi_epu16(even, magic), 7);
    const __m512i oddQuotientHigh = _mm512_slli_epi16(_mm512_mulhi_epu16(odd, magic), 1);
    // evenQuotient | (oddQuotientHigh & 0xFF00)
    return _mm512_ternarylogic_epi32(evenQuotient, oddQuotientHigh, _mm512_set1_epi16(short(0xFF00)), 0xF8);
}

// The blend of groups of 16 pixels whose erase amounts are their opacity
// amounts, with no 32-bit multiply: as keep + a8 is 255, c × keep + C × a8
// is (c − 128) × keep + (C − 128) × a8 + 128 × 255, and the first two terms
// are one byte multiply-add of the unsigned amounts and signed bytes, which
// stays within a signed 16-bit lane (−32640 to 32385). Adding 128 × 255 + 1
// then gives v + 1 for v from 0 to 65025, and (v + 1) × 257 >> 16 is v / 255
// there. The amounts of two groups share one 16-bit vector, where keep and
// a8 of a pixel are its two bytes, a8 << 8 | (a8 ^ 255): pairKeepAndAmount16
// makes it from the amounts in 32-bit lanes (any that are not positive count
// as 0).
DAB_ROW_KERNEL_AVX512 inline __m512i pairKeepAndAmount16(__m512i a0, __m512i a1)
{
    // Per 128-bit lane: a0's four amounts, then a1's; negatives become 0.
    const __m512i amounts = _mm512_packus_epi32(a0, a1);
    // A | (B ^ C)
    return _mm512_ternarylogic_epi32(_mm512_slli_epi16(amounts, 8), amounts, _mm512_set1_epi16(0xFF), 0xF6);
}

// The group at Place (0 or 1) of keepAndAmount blended from its pixels px,
// with no byte moved across 32-bit lanes but the amounts: the even bytes of
// each pixel (red, blue) and its odd bytes (green, alpha) each take the low
// byte of a 16-bit lane, less 128, beside the colour's byte less 128 (one
// bitwise step each: (px & 0x00FF) ^ colourEven, (px >> 8) ^ colourOdd), and
// each pixel's keep and a8 fill both halves of its lane.
template <int Place>
DAB_ROW_KERNEL_AVX512 inline __m512i blendWhole16(__m512i px, __m512i keepAndAmount, const Avx512Terms& t)
{
    constexpr char f = char(8 * Place);
    const __m512i spread = _mm512_shuffle_epi8(
        keepAndAmount, _mm512_broadcast_i32x4(_mm_setr_epi8(f, f + 1, f, f + 1, f + 2, f + 3, f + 2, f + 3, f + 4,
                                                            f + 5, f + 4, f + 5, f + 6, f + 7, f + 6, f + 7)));
    // (A & B) ^ C
    const __m512i even = _mm512_ternarylogic_epi32(px, _mm512_set1_epi16(0x00FF), t.colorEvenLess128, 0x6A);
    const __m512i odd = _mm512_xor_si512(_mm512_srli_epi16(px, 8), t.colorOddLess128);
    const __m512i bias = _mm512_set1_epi16(short(128 * 255 + 1));
    const __m512i by257 = _mm512_set1_epi16(257);
    const __m512i evenQuotient =
        _mm512_mulhi_epu16(_mm512_add_epi16(_mm512_maddubs_epi16(spread, even), bias), by257);
    const __m512i oddQuotient = _mm512_mulhi_epu16(_mm512_add_epi16(_mm512_maddubs_epi16(spread, odd), bias), by257);
    return _mm512_or_si512(evenQuotient, _mm512_slli_epi16(oddQuotient, 8));
}

// C × e8 + 1 of a hard dab for every channel (at most 65026: still 16 bits).
DAB_ROW_KERNEL_AVX512 inline __m512i hardAddendPlusOne16(const DabRowShape& s)
{
    return _mm512_add_epi16(_mm512_broadcast_i32x4(hardAddend(s)), _mm512_set1_epi16(1));
}

inline __mmask16 firstLanes(int count)
{
    return count >= 16 ? __mmask16(0xFFFF) : __mmask16((1u << count) - 1u);
}


DAB_ROW_KERNEL_AVX512 inline void setUpAvx512(Avx512Terms& t, const DabRowShape& s)
{
    t.ratio = _mm512_set1_ps(s.ratio);
    t.inverseRadius2 = _mm512_set1_ps(s.inverseRadius2);
    t.one = _mm512_set1_ps(1.0f);
    t.hardness = _mm512_set1_ps(s.hardness);
    t.hardnessFactor = _mm512_set1_ps(s.hardnessFactor);
    t.opacity = _mm512_set1_ps(s.opacity);
    t.f255 = _mm512_set1_ps(255.0f);
    t.eraserTargetAlpha = _mm512_set1_ps(s.eraserTargetAlpha);
    t.insideLimit = _mm512_set1_ps(s.hard ? lastInsideLimit(s.inverseRadius2) : 0.0f);
    const float inverseHardness = 1.0f / s.hardness;
    t.inverseHardness = _mm512_set1_ps(inverseHardness);
    t.hardKeep = _mm512_set1_epi16(short(255 - s.hardAlpha));
    t.hardAddPlusOne = hardAddendPlusOne16(s);
    t.color = _mm512_broadcast_i32x4(_mm_setr_epi16(short(s.color[0]), short(s.color[1]), short(s.color[2]),
                                                    short(s.color[3]), short(s.color[0]), short(s.color[1]),
                                                    short(s.color[2]), short(s.color[3])));
    t.colorEven = _mm512_set1_epi32(int(uint32_t(s.color[0]) | uint32_t(s.color[2]) << 16));
    t.colorOdd = _mm512_set1_epi32(int(uint32_t(s.color[1]) | uint32_t(s.color[3]) << 16));
    // 128 in the low byte of each 16-bit lane, the colour's byte less 128 in the high one.
    t.colorEvenLess128 = _mm512_set1_epi32(int((uint32_t(s.color[0]) << 8 | uint32_t(s.color[2]) << 24) ^ 0x80808080u));
    t.colorOddLess128 = _mm512_set1_epi32(int((uint32_t(s.color[1]) << 8 | uint32_t(s.color[3]) << 24) ^ 0x80808080u));
    t.inverseRadius2Scalar = s.inverseRadius2;
    t.innerReach2 = s.hardness * 1.001f + 1e-6f;
    t.hard = s.hard;
    t.fullTarget = s.eraserTargetAlpha == 1.0f;
    t.round = s.ratio == 1.0f;
    // The product of two floats is exact in a double: 1 exactly when the
    // inverse is, and then x / h and x × (1 / h) round the same number.
    t.exactInverse = double(inverseHardness) * double(s.hardness) == 1.0;
}

// Blends the pixels of the given lanes (up to 16) of source into target;
// other lanes are neither read nor written.
DAB_ROW_KERNEL_AVX512 inline void blendGroupAvx512(const unsigned char* source, unsigned char* target,
                                                   const float* cosTerms, const float* sinTerms, __mmask16 lanes,
                                                   __m512 rowSin, __m512 rowCos, const Avx512Terms& t)
{
    const __m512 xr = _mm512_add_ps(_mm512_maskz_loadu_ps(lanes, cosTerms), rowSin);
    const __m512 yr = _mm512_mul_ps(_mm512_sub_ps(rowCos, _mm512_maskz_loadu_ps(lanes, sinTerms)), t.ratio);
    const __m512 rr = _mm512_mul_ps(_mm512_add_ps(_mm512_mul_ps(xr, xr), _mm512_mul_ps(yr, yr)), t.inverseRadius2);
    const __mmask16 inside = _mm512_mask_cmp_ps_mask(lanes, rr, t.one, _CMP_LE_OQ);
    if (inside == 0 && source == target)
        return;
    const __m512i px = _mm512_maskz_loadu_epi32(lanes, source);
    __m512i result;
    if (inside == 0) {
        result = px;
    } else if (t.hard) {
        result = _mm512_mask_mov_epi32(px, inside, blendConstant16(px, t.hardKeep, t.hardAddPlusOne));
    } else {
        const __mmask16 useInner = _mm512_cmp_ps_mask(rr, t.hardness, _CMP_LT_OQ);
        __m512 p = _mm512_mul_ps(t.hardnessFactor, _mm512_sub_ps(t.one, rr));
        if (useInner) {
            const __m512 inner = _mm512_sub_ps(_mm512_add_ps(rr, t.one), _mm512_div_ps(rr, t.hardness));
            p = _mm512_mask_mov_ps(p, useInner, inner);
        }
        const __m512i a8 = _mm512_maskz_cvttps_epi32(inside, _mm512_mul_ps(_mm512_mul_ps(p, t.opacity), t.f255));
        const __m512i e8 =
            t.fullTarget ? a8 : _mm512_cvttps_epi32(_mm512_mul_ps(_mm512_cvtepi32_ps(a8), t.eraserTargetAlpha));
        result = blend16(px, a8, e8, t.color);
    }
    _mm512_mask_storeu_epi32(target, lanes, result);
}

DAB_ROW_KERNEL_AVX512 void renderAvx512(const unsigned char* source, unsigned char* target, int n,
                                        const DabRowShape& s)
{
    Avx512Terms t;
    setUpAvx512(t, s);
    const __m512 rowSin = _mm512_set1_ps(s.rowSin);
    const __m512 rowCos = _mm512_set1_ps(s.rowCos);
    for (int i = 0; i < n; i += 16)
        blendGroupAvx512(source + 4 * i, target + 4 * i, s.columnCos + i, s.columnSin + i, firstLanes(n - i), rowSin,
                         rowCos, t);
}

// xr² + yr² of one group of columns, each product and sum rounded on its
// own as in the plain loop. A round dab leaves out the stretch by the ratio:
// × 1 changes no bit.
template <bool Round>
DAB_ROW_KERNEL_AVX512 inline __m512 sumOfSquares16(__m512 columnCos, __m512 columnSin, __m512 rowSin, __m512 rowCos,
                                                   const Avx512Terms& t)
{
    const __m512 xr = _mm512_add_ps(columnCos, rowSin);
    __m512 yr = _mm512_sub_ps(rowCos, columnSin);
    if constexpr (!Round)
        yr = _mm512_mul_ps(yr, t.ratio);
    return _mm512_add_ps(_mm512_mul_ps(xr, xr), _mm512_mul_ps(yr, yr));
}

// In place, the pixels of the given lanes that lie inside a hard dab take
// its one blend; the others are left alone. No branch depends on where the
// ellipse falls, which on small dabs costs more in mispredictions than the
// distances cost to work out. The pixels are loaded under the lanes, which
// are known at once, not under the inside mask: a load that waits for the
// distances holds up the following rows' work (a hard radius-20 dab took
// about a quarter longer so, and at times three times as long). Only the
// store waits for them.
template <bool Round>
DAB_ROW_KERNEL_AVX512 inline void blendHardGroupAvx512(unsigned char* pixels, __m512 columnCos, __m512 columnSin,
                                                       __mmask16 lanes, __m512 rowSin, __m512 rowCos,
                                                       const Avx512Terms& t)
{
    const __m512 squares = sumOfSquares16<Round>(columnCos, columnSin, rowSin, rowCos, t);
    const __mmask16 inside = _mm512_mask_cmp_ps_mask(lanes, squares, t.insideLimit, _CMP_LE_OQ);
    const __m512i px = _mm512_maskz_loadu_epi32(lanes, pixels);
    _mm512_mask_storeu_epi32(pixels, inside, blendConstant16(px, t.hardKeep, t.hardAddPlusOne));
}

// A soft dab's opacity at rr (the squared distance over the squared
// radius): the outer curve, and the inner one where rr is below the
// hardness among the lanes considered. MayBeInner: false where the caller
// knows that no lane comes within the hardness.
template <bool ExactInverse, bool MayBeInner>
DAB_ROW_KERNEL_AVX512 inline __attribute__((always_inline)) __m512 softOpacity16(__m512 rr, __mmask16 considered,
                                                                                const Avx512Terms& t)
{
    __m512 p = _mm512_mul_ps(t.hardnessFactor, _mm512_sub_ps(t.one, rr));
    if constexpr (MayBeInner) {
        const __mmask16 useInner = _mm512_mask_cmp_ps_mask(considered, rr, t.hardness, _CMP_LT_OQ);
        // The inner curve's division only where a lane needs it.
        if constexpr (ExactInverse)
            p = _mm512_mask_sub_ps(p, useInner, _mm512_add_ps(rr, t.one), _mm512_mul_ps(rr, t.inverseHardness));
        else if (useInner)
            p = _mm512_mask_sub_ps(p, useInner, _mm512_add_ps(rr, t.one), _mm512_div_ps(rr, t.hardness));
    }
    return p;
}

// A soft dab's group in place: each lane's opacity worked out and blended.
// SkipOutside: a group wholly outside is left with a jump, which pays where
// such groups come in runs (the rows of a wide box beyond the ellipse's
// span) but not in a narrow box, where they come and go with every row.
// MayBeInner: false where the caller knows that no lane comes within the
// hardness, so that the inner curve is left out.
template <bool Round, bool ExactInverse, bool FullTarget, bool SkipOutside, bool MayBeInner = true>
DAB_ROW_KERNEL_AVX512 inline void blendSoftGroupAvx512(unsigned char* pixels, __m512 columnCos, __m512 columnSin,
                                                       __mmask16 lanes, __m512 rowSin, __m512 rowCos,
                                                       const Avx512Terms& t)
{
    const __m512 rr =
        _mm512_mul_ps(sumOfSquares16<Round>(columnCos, columnSin, rowSin, rowCos, t), t.inverseRadius2);
    const __mmask16 inside = _mm512_mask_cmp_ps_mask(lanes, rr, t.one, _CMP_LE_OQ);
    if (SkipOutside && inside == 0)
        return;
    const __m512 p = softOpacity16<ExactInverse, MayBeInner>(rr, inside, t);
    const __m512i a8 = _mm512_maskz_cvttps_epi32(inside, _mm512_mul_ps(_mm512_mul_ps(p, t.opacity), t.f255));
    // a8 and e8 are 0 outside, where the blend leaves a pixel as it was.
    const __m512i px = _mm512_maskz_loadu_epi32(lanes, pixels);
    __m512i blended;
    if constexpr (FullTarget)
        blended = blendSplit16<true>(px, a8, a8, t);
    else
        blended = blendSplit16<false>(
            px, a8, _mm512_cvttps_epi32(_mm512_mul_ps(_mm512_cvtepi32_ps(a8), t.eraserTargetAlpha)), t);
    _mm512_mask_storeu_epi32(pixels, inside, blended);
}

// One row's span of a box, group by group from the column terms in memory.
template <bool Hard, bool Round, bool ExactInverse, bool FullTarget>
DAB_ROW_KERNEL_AVX512 inline void blendSpanAvx512(unsigned char* line, const float* cosTerms, const float* sinTerms,
                                                  int from, int last, __m512 rowSin, __m512 rowCos,
                                                  const Avx512Terms& t)
{
    for (int i = from; i <= last; i += 16) {
        const __mmask16 lanes = firstLanes(last + 1 - i);
        const __m512 columnCos = _mm512_maskz_loadu_ps(lanes, cosTerms + i);
        const __m512 columnSin = _mm512_maskz_loadu_ps(lanes, sinTerms + i);
        if constexpr (Hard)
            blendHardGroupAvx512<Round>(line + 4 * i, columnCos, columnSin, lanes, rowSin, rowCos, t);
        else
            blendSoftGroupAvx512<Round, ExactInverse, FullTarget, true>(line + 4 * i, columnCos, columnSin, lanes,
                                                                        rowSin, rowCos, t);
    }
}

// Every row of a box with one kind of group, chosen once for the dab. The
// terms are restrict: no pixel store reaches them, so they stay in registers.
template <bool Hard, bool Round, bool ExactInverse, bool FullTarget>
DAB_ROW_KERNEL_AVX512 void renderBoxRowsAvx512(const DabBox& box, const float* cosTerms, const float* sinTerms,
                                               const Avx512Terms& __restrict t)
{
    const DabBox b = box;
    for (int r = 0; r < b.rows; ++r) {
        const DabRowSpan span = rowSpan(b, r);
        unsigned char* line = b.pixels + b.stride * r;
        const __m512 rowSin = _mm512_set1_ps(b.rowSin[r]);
        const __m512 rowCos = _mm512_set1_ps(b.rowCos[r]);
        int from = span.first;
        if (Hard && span.insideLast - span.insideFirst + 1 >= kLongInside) {
            blendSpanAvx512<Hard, Round, ExactInverse, FullTarget>(line, cosTerms, sinTerms, span.first,
                                                                   span.insideFirst - 1, rowSin, rowCos, t);
            int i = span.insideFirst;
            for (; i + 16 <= span.insideLast + 1; i += 16) {
                unsigned char* pixels = line + 4 * i;
                _mm512_storeu_si512(pixels,
                                    blendConstant16(_mm512_loadu_si512(pixels), t.hardKeep, t.hardAddPlusOne));
            }
            from = i;
        }
        blendSpanAvx512<Hard, Round, ExactInverse, FullTarget>(line, cosTerms, sinTerms, from, span.last, rowSin,
                                                               rowCos, t);
    }
}

// a8 of a soft dab's group, unheld: outside the ellipse (rr > 1, or not a
// number) p is the outer curve and not positive, so that a8 is 0 or less
// there, which pairKeepAndAmount16 takes as 0.
template <bool Round, bool ExactInverse, bool MayBeInner>
DAB_ROW_KERNEL_AVX512 inline __m512i softAmountsUnheld16(__m512 columnCos, __m512 columnSin, __m512 rowSin,
                                                         __m512 rowCos, const Avx512Terms& t)
{
    const __m512 rr =
        _mm512_mul_ps(sumOfSquares16<Round>(columnCos, columnSin, rowSin, rowCos, t), t.inverseRadius2);
    const __m512 p = softOpacity16<ExactInverse, MayBeInner>(rr, __mmask16(0xFFFF), t);
    return _mm512_cvttps_epi32(_mm512_mul_ps(_mm512_mul_ps(p, t.opacity), t.f255));
}

// A group of a whole row blended from its pixels px, every lane in the box:
// what the group's pixels become, those outside the ellipse as they were
// (a hard dab keeps them; a soft one blends them with amounts of 0).
template <bool Hard, bool Round, bool ExactInverse, bool FullTarget, bool MayBeInner>
DAB_ROW_KERNEL_AVX512 inline __m512i wholeGroupResult(__m512i px, __m512 columnCos, __m512 columnSin, __m512 rowSin,
                                                      __m512 rowCos, const Avx512Terms& t)
{
    if constexpr (Hard) {
        const __m512 squares = sumOfSquares16<Round>(columnCos, columnSin, rowSin, rowCos, t);
        const __mmask16 inside = _mm512_cmp_ps_mask(squares, t.insideLimit, _CMP_LE_OQ);
        return _mm512_mask_mov_epi32(px, inside, blendConstant16(px, t.hardKeep, t.hardAddPlusOne));
    } else {
        const __m512 rr =
            _mm512_mul_ps(sumOfSquares16<Round>(columnCos, columnSin, rowSin, rowCos, t), t.inverseRadius2);
        const __mmask16 inside = _mm512_cmp_ps_mask(rr, t.one, _CMP_LE_OQ);
        const __m512 p = softOpacity16<ExactInverse, MayBeInner>(rr, inside, t);
        const __m512i a8 = _mm512_maskz_cvttps_epi32(inside, _mm512_mul_ps(_mm512_mul_ps(p, t.opacity), t.f255));
        if constexpr (FullTarget)
            return blendWhole16<0>(px, pairKeepAndAmount16(a8, a8), t);
        else
            return blendSplit16<false>(
                px, a8, _mm512_cvttps_epi32(_mm512_mul_ps(_mm512_cvtepi32_ps(a8), t.eraserTargetAlpha)), t);
    }
}

// A box whose rows all take the whole box, at most 16 × Groups columns:
// the column terms stay in registers for every row, and no row's span is
// read (the terms are restrict as above). Every group is loaded and stored
// whole with plain loads and stores, which cost far less than masked ones:
// a box of 16 columns or more has its last group end at the box's end, over
// pixels of the group before it. Those are loaded before the group before
// it is stored, so both blend the same pixels as they were and write the
// same bytes where they meet. Narrower boxes take masked ones.
template <int Groups, bool Hard, bool Round, bool ExactInverse, bool FullTarget>
DAB_ROW_KERNEL_AVX512 void renderWholeRowsAvx512(const DabBox& box, const float* cosTerms, const float* sinTerms,
                                                 const Avx512Terms& __restrict t)
{
    const float* const rowSinTerms = box.rowSin;
    const float* const rowCosTerms = box.rowCos;
    const long stride = box.stride;
    const int rows = box.rows;
    // One group: masked, its lanes those of the box. More: plain, the last
    // group's place moved back.
    const __mmask16 oneGroupLanes = firstLanes(box.columns);
    const int lastStart = Groups == 1 ? 0 : box.columns - 16;
    __m512 columnCos[Groups], columnSin[Groups];
    for (int g = 0; g < Groups; ++g) {
        const int start = g < Groups - 1 ? 16 * g : lastStart;
        columnCos[g] = _mm512_maskz_loadu_ps(Groups == 1 ? oneGroupLanes : __mmask16(0xFFFF), cosTerms + start);
        columnSin[g] = _mm512_maskz_loadu_ps(Groups == 1 ? oneGroupLanes : __mmask16(0xFFFF), sinTerms + start);
    }
    auto drawRows = [&](int from, int to, auto mayBeInner) DAB_ROW_KERNEL_AVX512 {
        constexpr bool MayBeInner = decltype(mayBeInner)::value;
        unsigned char* line = box.pixels + stride * from;
        for (int r = from; r < to; ++r, line += stride) {
            const __m512 rowSin = _mm512_set1_ps(rowSinTerms[r]);
            const __m512 rowCos = _mm512_set1_ps(rowCosTerms[r]);
            if constexpr (Groups == 1) {
                if constexpr (Hard)
                    blendHardGroupAvx512<Round>(line, columnCos[0], columnSin[0], oneGroupLanes, rowSin, rowCos, t);
                else
                    blendSoftGroupAvx512<Round, ExactInverse, FullTarget, false, MayBeInner>(
                        line, columnCos[0], columnSin[0], oneGroupLanes, rowSin, rowCos, t);
                continue;
            }
            unsigned char* const lastPixels = line + 4 * lastStart;
            const __m512i lastPx = _mm512_loadu_si512(lastPixels);
            if constexpr (!Hard && FullTarget) {
                // Two groups at a time, the last alone where the count is odd.
#pragma GCC unroll 4
                for (int g = 0; g < Groups; g += 2) {
                    const bool alone = g + 1 == Groups;
                    const bool secondIsLast = g + 1 == Groups - 1;
                    unsigned char* const pixels0 = alone ? lastPixels : line + 64 * g;
                    const __m512i a0 = softAmountsUnheld16<Round, ExactInverse, MayBeInner>(
                        columnCos[g], columnSin[g], rowSin, rowCos, t);
                    if (alone) {
                        _mm512_storeu_si512(pixels0, blendWhole16<0>(lastPx, pairKeepAndAmount16(a0, a0), t));
                        continue;
                    }
                    const __m512i a1 = softAmountsUnheld16<Round, ExactInverse, MayBeInner>(
                        columnCos[g + 1], columnSin[g + 1], rowSin, rowCos, t);
                    const __m512i keepAndAmount = pairKeepAndAmount16(a0, a1);
                    unsigned char* const pixels1 = secondIsLast ? lastPixels : line + 64 * (g + 1);
                    const __m512i px1 = secondIsLast ? lastPx : _mm512_loadu_si512(pixels1);
                    _mm512_storeu_si512(pixels0, blendWhole16<0>(_mm512_loadu_si512(pixels0), keepAndAmount, t));
                    _mm512_storeu_si512(pixels1, blendWhole16<1>(px1, keepAndAmount, t));
                }
                continue;
            }
#pragma GCC unroll 4
            for (int g = 0; g < Groups - 1; ++g) {
                unsigned char* const pixels = line + 64 * g;
                _mm512_storeu_si512(pixels, wholeGroupResult<Hard, Round, ExactInverse, FullTarget, MayBeInner>(
                                                _mm512_loadu_si512(pixels), columnCos[g], columnSin[g], rowSin,
                                                rowCos, t));
            }
            _mm512_storeu_si512(lastPixels, wholeGroupResult<Hard, Round, ExactInverse, FullTarget, MayBeInner>(
                                                lastPx, columnCos[Groups - 1], columnSin[Groups - 1], rowSin, rowCos,
                                                t));
        }
    };
    if constexpr (Hard) {
        drawRows(0, rows, std::true_type());
    } else {
        // The rows at the top and bottom that lie farther from the centre
        // than the hardness reaches need no inner curve: rr is at least
        // dy² / r² along such a row, and the margin is far beyond the
        // rounding of either side. Three runs of rows, so that no row asks.
        const float innerReach2 = t.innerReach2;
        auto beyondInner = [&](int r) {
            const float sinTerm = rowSinTerms[r], cosTerm = rowCosTerms[r];
            return (sinTerm * sinTerm + cosTerm * cosTerm) * t.inverseRadius2Scalar >= innerReach2;
        };
        int innerFirst = 0, innerEnd = rows;
        while (innerFirst < innerEnd && beyondInner(innerFirst))
            ++innerFirst;
        while (innerEnd > innerFirst && beyondInner(innerEnd - 1))
            --innerEnd;
        drawRows(0, innerFirst, std::false_type());
        drawRows(innerFirst, innerEnd, std::true_type());
        drawRows(innerEnd, rows, std::false_type());
    }
}

// Inlined where the terms are set up: there the compiler sees that no pixel
// store reaches them.
template <bool Hard, bool Round, bool ExactInverse, bool FullTarget>
DAB_ROW_KERNEL_AVX512 inline __attribute__((always_inline)) void
renderBoxOfKindAvx512(const DabBox& box, const float* cosTerms, const float* sinTerms, const Avx512Terms& t)
{
    if (box.wholeRows) {
        switch ((box.columns + 15) / 16) {
        case 1:
            renderWholeRowsAvx512<1, Hard, Round, ExactInverse, FullTarget>(box, cosTerms, sinTerms, t);
            return;
        case 2:
            renderWholeRowsAvx512<2, Hard, Round, ExactInverse, FullTarget>(box, cosTerms, sinTerms, t);
            return;
        case 3:
            renderWholeRowsAvx512<3, Hard, Round, ExactInverse, FullTarget>(box, cosTerms, sinTerms, t);
            return;
        case 4:
            renderWholeRowsAvx512<4, Hard, Round, ExactInverse, FullTarget>(box, cosTerms, sinTerms, t);
            return;
        default:
            break;
        }
    }
    renderBoxRowsAvx512<Hard, Round, ExactInverse, FullTarget>(box, cosTerms, sinTerms, t);
}

// The soft kinds: whether the inverse of the hardness is exact and whether
// the erase amount is the opacity amount itself.
template <bool Round>
DAB_ROW_KERNEL_AVX512 inline __attribute__((always_inline)) void
renderSoftBoxAvx512(const DabBox& box, const float* cosTerms, const float* sinTerms, const Avx512Terms& t)
{
    if (t.exactInverse) {
        if (t.fullTarget)
            renderBoxOfKindAvx512<false, Round, true, true>(box, cosTerms, sinTerms, t);
        else
            renderBoxOfKindAvx512<false, Round, true, false>(box, cosTerms, sinTerms, t);
    } else {
        if (t.fullTarget)
            renderBoxOfKindAvx512<false, Round, false, true>(box, cosTerms, sinTerms, t);
        else
            renderBoxOfKindAvx512<false, Round, false, false>(box, cosTerms, sinTerms, t);
    }
}

DAB_ROW_KERNEL_AVX512 void renderBoxAvx512(const DabBox& box, const DabRowShape& s)
{
    Avx512Terms t;
    setUpAvx512(t, s);
    if (t.hard && s.hardAlpha == 0)
        return;
    // Held in locals: the pixel stores could otherwise alias them and have
    // them read again for every group.
    const float* cosTerms = s.columnCos;
    const float* sinTerms = s.columnSin;
    DabBox narrowed = box;
    leaveOutColumnsBeyondReach(narrowed, cosTerms, sinTerms, s, 16);
    if (narrowed.wholeRows && narrowed.columns <= 0)
        return;
    if (t.hard) {
        if (t.round)
            renderBoxOfKindAvx512<true, true, false, false>(narrowed, cosTerms, sinTerms, t);
        else
            renderBoxOfKindAvx512<true, false, false, false>(narrowed, cosTerms, sinTerms, t);
    } else if (t.round) {
        renderSoftBoxAvx512<true>(narrowed, cosTerms, sinTerms, t);
    } else {
        renderSoftBoxAvx512<false>(narrowed, cosTerms, sinTerms, t);
    }
}

// A run of 16 or more takes plain stores, its last group ending at the
// run's end over terms already written (each term depends on its pixel
// alone, so it is written again the same): a masked store costs far more,
// and the kernel's loads of the terms just after would wait for it.
DAB_ROW_KERNEL_AVX512 void offsetTermsAvx512(float* cosTerms, float* sinTerms, int first, int count, float centre,
                                             float cs, float sn)
{
    const __m512i laneIndex = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    const __m512 centres = _mm512_set1_ps(centre), half = _mm512_set1_ps(0.5f);
    const __m512 cosines = _mm512_set1_ps(cs), sines = _mm512_set1_ps(sn);
    // The same steps as cellOffset, lane by lane.
    auto offsets = [&](int pixelFirst) DAB_ROW_KERNEL_AVX512 {
        const __m512i pixel = _mm512_add_epi32(_mm512_set1_epi32(pixelFirst), laneIndex);
        const __m512i cellStart = _mm512_slli_epi32(_mm512_srai_epi32(pixel, 3), 3);
        const __m512 centreInCell = _mm512_sub_ps(centres, _mm512_cvtepi32_ps(cellStart));
        const __m512 inCell = _mm512_cvtepi32_ps(_mm512_and_si512(pixel, _mm512_set1_epi32(7)));
        return _mm512_sub_ps(_mm512_add_ps(inCell, half), centreInCell);
    };
    if (count < 16) {
        if (count <= 0)
            return;
        const __mmask16 lanes = firstLanes(count);
        const __m512 offset = offsets(first);
        _mm512_mask_storeu_ps(cosTerms, lanes, _mm512_mul_ps(offset, cosines));
        _mm512_mask_storeu_ps(sinTerms, lanes, _mm512_mul_ps(offset, sines));
        return;
    }
    for (int i = 0;; i += 16) {
        if (i > count - 16)
            i = count - 16;
        const __m512 offset = offsets(first + i);
        _mm512_storeu_ps(cosTerms + i, _mm512_mul_ps(offset, cosines));
        _mm512_storeu_ps(sinTerms + i, _mm512_mul_ps(offset, sines));
        if (i == count - 16)
            return;
    }
}

DAB_ROW_KERNEL_AVX512 void renderInsideAvx512(unsigned char* pixels, int n, const DabRowShape& s)
{
    if (s.hardAlpha == 0)
        return;
    const __m512i keep = _mm512_set1_epi16(short(255 - s.hardAlpha));
    const __m512i add = hardAddendPlusOne16(s);
    for (int i = 0; i < n; i += 16) {
        const __mmask16 lanes = firstLanes(n - i);
        unsigned char* p = pixels + 4 * i;
        _mm512_mask_storeu_epi32(p, lanes, blendConstant16(_mm512_maskz_loadu_epi32(lanes, p), keep, add));
    }
}

#endif

} // namespace DabRowKernel::detail
