#include "DabRowKernelPaths.h"

#include <algorithm>
#include <type_traits>

namespace DabRowKernel::detail {

#if defined(DAB_ROW_KERNEL_X86)

// Eight pixels at a time on processors that have it, picked at run time so
// the build stays plain x86-64. The float steps are the plain loop's, one by
// one in the same order (no fused multiply-add), so every byte comes out the
// same. Boxes take the steps the sixteen-pixel path takes: one kind of group
// chosen per dab, no branch on where the ellipse falls, column terms held in
// registers for boxes whose rows all take the whole box, and a blend that
// moves no byte across lanes.
#define DAB_ROW_KERNEL_AVX2 __attribute__((target("avx2")))

// Exact v / 255 (truncating) for every 16-bit v: v × 0x8081 >> 23.
DAB_ROW_KERNEL_AVX2 inline __m256i divide255x8(__m256i v)
{
    return _mm256_srli_epi16(_mm256_mulhi_epu16(v, _mm256_set1_epi16(short(0x8081))), 7);
}

// Exact v / 255 (truncating) for 0 <= v <= 65025, given v + 1: (v + 1) × 257
// >> 16, one multiply where an addend can carry the 1 for free.
DAB_ROW_KERNEL_AVX2 inline __m256i divide255GivenPlusOne8(__m256i vPlusOne)
{
    return _mm256_mulhi_epu16(vPlusOne, _mm256_set1_epi16(257));
}

// One constant blend of 8 pixels; addPlusOne is C × e8 + 1 per channel.
DAB_ROW_KERNEL_AVX2 inline __m256i blendConstant8(__m256i px, __m256i keep, __m256i addPlusOne)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i lo = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(px, zero), keep), addPlusOne);
    const __m256i hi = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(px, zero), keep), addPlusOne);
    return _mm256_packus_epi16(divide255GivenPlusOne8(lo), divide255GivenPlusOne8(hi));
}

// The per-dab terms of the eight-pixel path, set up once for a row or a box.
struct Avx2Terms
{
    __m256 ratio, inverseRadius2, one, hardness, hardnessFactor, opacity, f255, eraserTargetAlpha;
    __m256 insideLimit;     // hard dab: see insideLimit
    __m256 inverseHardness; // soft dab: 1 / hardness, used only when exact
    __m256i hardKeep, hardAddPlusOne, laneIndex;
    __m256i colorEven, colorOdd; // red and blue, green and alpha: see blendSplit8
    __m256i colorLess128;        // each pixel's colour bytes less 128: see blendPairWhole8
    float inverseRadius2Scalar;
    float innerReach2; // soft dab: no lane of a row with dy² / r² at least this is within the hardness
    bool hard, fullTarget;
    bool round;        // ratio 1: the stretch changes no bit and is left out
    bool exactInverse; // 1 / hardness exact: dividing by hardness is multiplying by it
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
    t.insideLimit = _mm256_set1_ps(s.hard ? lastInsideLimit(s.inverseRadius2) : 0.0f);
    const float inverseHardness = 1.0f / s.hardness;
    t.inverseHardness = _mm256_set1_ps(inverseHardness);
    t.hardKeep = _mm256_set1_epi16(short(255 - s.hardAlpha));
    // C × e8 + 1 of a hard dab for every channel (at most 65026: still 16 bits).
    t.hardAddPlusOne = _mm256_add_epi16(_mm256_broadcastsi128_si256(hardAddend(s)), _mm256_set1_epi16(1));
    t.laneIndex = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    t.colorEven = _mm256_set1_epi32(int(uint32_t(s.color[0]) | uint32_t(s.color[2]) << 16));
    t.colorOdd = _mm256_set1_epi32(int(uint32_t(s.color[1]) | uint32_t(s.color[3]) << 16));
    t.colorLess128 = _mm256_set1_epi32(int((uint32_t(s.color[0]) | uint32_t(s.color[1]) << 8
                                            | uint32_t(s.color[2]) << 16 | uint32_t(s.color[3]) << 24)
                                           ^ 0x80808080u));
    t.inverseRadius2Scalar = s.inverseRadius2;
    t.innerReach2 = s.hardness * 1.001f + 1e-6f;
    t.hard = s.hard;
    // With a target alpha of 1 the erase amount is a8 itself.
    t.fullTarget = s.eraserTargetAlpha == 1.0f;
    t.round = s.ratio == 1.0f;
    // The product of two floats is exact in a double: 1 exactly when the
    // inverse is, and then x / h and x × (1 / h) round the same number.
    t.exactInverse = double(inverseHardness) * double(s.hardness) == 1.0;
}

// All ones in the first `count` 32-bit lanes.
DAB_ROW_KERNEL_AVX2 inline __m256i firstLanes8(int count, const Avx2Terms& t)
{
    return _mm256_cmpgt_epi32(_mm256_set1_epi32(count), t.laneIndex);
}

// Each 32-bit lane's amount (0..255) in both of its 16-bit halves.
DAB_ROW_KERNEL_AVX2 inline __m256i bothHalves(__m256i amounts)
{
    return _mm256_or_si256(amounts, _mm256_slli_epi32(amounts, 16));
}

// The blend of 8 pixels with their own amounts (0..255 in 32-bit lanes)
// with no byte moved across lanes: the even bytes of each pixel (red, blue)
// and its odd bytes (green, alpha) each fill 16-bit lanes where they lie,
// and each is weighed by its pixel's amount spread over both halves of the
// pixel's lane. Each product, and each sum of two, stays below 65536.
// Byte shuffles would all queue for one execution port.
template <bool SameAmounts>
DAB_ROW_KERNEL_AVX2 inline __m256i blendSplit8(__m256i px, __m256i a8, __m256i e8, const Avx2Terms& t)
{
    // 255 − a8 in both halves is 0x00FF00FF less a8 in both halves.
    const __m256i amountBoth = bothHalves(a8);
    const __m256i keep = _mm256_sub_epi16(_mm256_set1_epi32(0x00FF00FF), amountBoth);
    const __m256i erase = SameAmounts ? amountBoth : bothHalves(e8);
    const __m256i even = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_and_si256(px, _mm256_set1_epi16(0x00FF)), keep),
                                          _mm256_mullo_epi16(t.colorEven, erase));
    const __m256i odd = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_srli_epi16(px, 8), keep),
                                         _mm256_mullo_epi16(t.colorOdd, erase));
    // v / 255 is (v × 0x8081) >> 23; the odd quotients go back to the high
    // bytes: (q >> 7) << 8 is (q << 1) with its low byte cleared.
    const __m256i magic = _mm256_set1_epi16(short(0x8081));
    const __m256i evenQuotient = _mm256_srli_epi16(_mm256_mulhi_epu16(even, magic), 7);
    const __m256i oddQuotientHigh = _mm256_slli_epi16(_mm256_mulhi_epu16(odd, magic), 1);
    return _mm256_or_si256(evenQuotient, _mm256_and_si256(oddQuotientHigh, _mm256_set1_epi16(short(0xFF00))));
}

// The blend of two groups of 8 pixels whose erase amounts are their opacity
// amounts, with fewer steps than two blendSplit8: as keep + a8 is 255,
// c × keep + C × a8 is (c − 128) × keep + (C − 128) × a8 + 128 × 255, and
// the first two terms are one byte multiply-add of unsigned amounts and
// signed bytes, which stays within a signed 16-bit lane (−32640 to 32385).
// The amounts of both groups share one 16-bit vector, where keep and a8 of
// a pixel are the two bytes of 255 × (a8 + 1): pairKeepAndAmount makes it
// from the amounts in 32-bit lanes (any that are not positive count as 0).
DAB_ROW_KERNEL_AVX2 inline __m256i pairKeepAndAmount(__m256i a0, __m256i a1)
{
    // Per 128-bit half: a0's four amounts, then a1's; negatives become 0.
    const __m256i amounts = _mm256_packus_epi32(a0, a1);
    return _mm256_mullo_epi16(_mm256_add_epi16(amounts, _mm256_set1_epi16(1)), _mm256_set1_epi16(255));
}

// One or two groups: with Both false, px0 alone, its amounts those of a0.
template <bool Both = true>
DAB_ROW_KERNEL_AVX2 inline __attribute__((always_inline)) void blendPairWhole8(__m256i& px0, __m256i& px1,
                                                                              __m256i keepAndAmount,
                                                                              const Avx2Terms& t)
{
    // Each unpacked half holds two pixels of four channels: their 16-bit
    // keepAndAmount, each four times.
    auto spread = [&](int first) DAB_ROW_KERNEL_AVX2 {
        const char a = char(2 * first), b = char(2 * first + 1), c = char(2 * first + 2), d = char(2 * first + 3);
        return _mm256_shuffle_epi8(keepAndAmount, _mm256_setr_epi8(a, b, a, b, a, b, a, b, c, d, c, d, c, d, c, d,
                                                                   a, b, a, b, a, b, a, b, c, d, c, d, c, d, c, d));
    };
    const __m256i flip = _mm256_set1_epi8(char(0x80));
    // v + 1 from the multiply-add: + 128 × 255 + 1; then v / 255 as (v + 1) × 257 >> 16.
    const __m256i bias = _mm256_set1_epi16(short(128 * 255 + 1));
    const __m256i by257 = _mm256_set1_epi16(257);
    auto blendHalf = [&](__m256i amountsSpread, __m256i channels) DAB_ROW_KERNEL_AVX2 {
        return _mm256_mulhi_epu16(_mm256_add_epi16(_mm256_maddubs_epi16(amountsSpread, channels), bias), by257);
    };
    const __m256i pxs0 = _mm256_xor_si256(px0, flip), pxs1 = Both ? _mm256_xor_si256(px1, flip) : px1;
    px0 = _mm256_packus_epi16(blendHalf(spread(0), _mm256_unpacklo_epi8(pxs0, t.colorLess128)),
                              blendHalf(spread(2), _mm256_unpackhi_epi8(pxs0, t.colorLess128)));
    if constexpr (Both)
        px1 = _mm256_packus_epi16(blendHalf(spread(4), _mm256_unpacklo_epi8(pxs1, t.colorLess128)),
                                  blendHalf(spread(6), _mm256_unpackhi_epi8(pxs1, t.colorLess128)));
}

// A group of eight pixels in a box, or fewer at the end of a run, which
// take masked loads and stores. (A short group moved back over pixels
// already drawn, to keep plain stores, must load them before the group
// before it stores them: loaded after, the load waits for that store, which
// costs more than the masked store. Whole rows do so; see
// renderWholeRowsAvx2.)
enum class GroupKind { Full, Masked };

struct GroupPlace
{
    int start;       // first column of the lanes
    __m256i active;  // the lanes of the group (all for Full)
    GroupKind kind;
};

// Where the group of `count` pixels from column i goes.
DAB_ROW_KERNEL_AVX2 inline GroupPlace placeGroup(int i, int count, const Avx2Terms& t)
{
    if (count >= 8)
        return {i, _mm256_set1_epi32(-1), GroupKind::Full};
    return {i, firstLanes8(count, t), GroupKind::Masked};
}

DAB_ROW_KERNEL_AVX2 inline __m256i loadGroup(const unsigned char* p, GroupKind kind, __m256i active)
{
    return kind != GroupKind::Masked ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p))
                                     : _mm256_maskload_epi32(reinterpret_cast<const int*>(p), active);
}

DAB_ROW_KERNEL_AVX2 inline void storeGroup(unsigned char* p, GroupKind kind, __m256i active, __m256i value)
{
    if (kind != GroupKind::Masked)
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), value);
    else
        _mm256_maskstore_epi32(reinterpret_cast<int*>(p), active, value);
}

DAB_ROW_KERNEL_AVX2 inline __m256 loadTerms(const float* p, GroupKind kind, __m256i active)
{
    return kind != GroupKind::Masked ? _mm256_loadu_ps(p) : _mm256_maskload_ps(p, active);
}

// The lanes of mask that belong to the group.
DAB_ROW_KERNEL_AVX2 inline __m256i withinGroup(__m256i mask, GroupKind kind, __m256i active)
{
    return kind == GroupKind::Full ? mask : _mm256_and_si256(mask, active);
}

// Blends the first `count` (at most 8) pixels of source into target, any
// kind of dab: the row function's group.
DAB_ROW_KERNEL_AVX2 inline void blendGroupAvx2(const unsigned char* source, unsigned char* target,
                                               const float* cosTerms, const float* sinTerms, int count,
                                               __m256 rowSin, __m256 rowCos, const Avx2Terms& t)
{
    const GroupPlace place = placeGroup(0, count, t);
    const __m256i lanes = place.active;
    const __m256 xr = _mm256_add_ps(loadTerms(cosTerms, place.kind, lanes), rowSin);
    const __m256 yr = _mm256_mul_ps(_mm256_sub_ps(rowCos, loadTerms(sinTerms, place.kind, lanes)), t.ratio);
    const __m256 rr = _mm256_mul_ps(_mm256_add_ps(_mm256_mul_ps(xr, xr), _mm256_mul_ps(yr, yr)), t.inverseRadius2);
    const __m256i inside = _mm256_and_si256(lanes, _mm256_castps_si256(_mm256_cmp_ps(rr, t.one, _CMP_LE_OQ)));
    if (_mm256_testz_si256(inside, inside) && source == target)
        return;
    const __m256i px = loadGroup(source, place.kind, lanes);
    __m256i result;
    if (_mm256_testz_si256(inside, inside)) {
        result = px;
    } else if (t.hard) {
        result = _mm256_blendv_epi8(px, blendConstant8(px, t.hardKeep, t.hardAddPlusOne), inside);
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
        if (t.fullTarget) {
            result = blendSplit8<true>(px, a8, a8, t);
        } else {
            const __m256i e8 = _mm256_cvttps_epi32(_mm256_mul_ps(_mm256_cvtepi32_ps(a8), t.eraserTargetAlpha));
            result = blendSplit8<false>(px, a8, e8, t);
        }
    }
    storeGroup(target, place.kind, lanes, result);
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

// xr² + yr² of one group of columns, each product and sum rounded on its
// own as in the plain loop. A round dab leaves out the stretch by the ratio:
// × 1 changes no bit.
template <bool Round>
DAB_ROW_KERNEL_AVX2 inline __m256 sumOfSquares8(__m256 columnCos, __m256 columnSin, __m256 rowSin, __m256 rowCos,
                                                const Avx2Terms& t)
{
    const __m256 xr = _mm256_add_ps(columnCos, rowSin);
    __m256 yr = _mm256_sub_ps(rowCos, columnSin);
    if constexpr (!Round)
        yr = _mm256_mul_ps(yr, t.ratio);
    return _mm256_add_ps(_mm256_mul_ps(xr, xr), _mm256_mul_ps(yr, yr));
}

// The pixels of the group that lie inside a hard dab take its one blend;
// the others come back as they were. No branch depends on where the
// ellipse falls, which on small dabs costs more in mispredictions than the
// distances cost to work out.
template <bool Round>
DAB_ROW_KERNEL_AVX2 inline __m256i hardGroupResult(__m256i px, __m256 columnCos, __m256 columnSin, GroupKind kind,
                                                   __m256i active, __m256 rowSin, __m256 rowCos, const Avx2Terms& t)
{
    const __m256 squares = sumOfSquares8<Round>(columnCos, columnSin, rowSin, rowCos, t);
    const __m256i inside =
        withinGroup(_mm256_castps_si256(_mm256_cmp_ps(squares, t.insideLimit, _CMP_LE_OQ)), kind, active);
    return _mm256_blendv_epi8(px, blendConstant8(px, t.hardKeep, t.hardAddPlusOne), inside);
}

// The same in place, the group's pixels loaded here.
template <bool Round>
DAB_ROW_KERNEL_AVX2 inline void blendHardGroupAvx2(unsigned char* pixels, __m256 columnCos, __m256 columnSin,
                                                   GroupKind kind, __m256i active, __m256 rowSin, __m256 rowCos,
                                                   const Avx2Terms& t)
{
    const __m256i px = loadGroup(pixels, kind, active);
    storeGroup(pixels, kind, active, hardGroupResult<Round>(px, columnCos, columnSin, kind, active, rowSin, rowCos, t));
}

// The same for a soft dab: each lane's opacity worked out and blended; a
// lane outside gets amounts of 0, which leave its pixel as it was.
// MayBeInner: false where the caller knows that no lane comes within the
// hardness, so that the inner curve is left out.
template <bool ExactInverse, bool MayBeInner>
DAB_ROW_KERNEL_AVX2 inline __m256 softOpacity(__m256 rr, const Avx2Terms& t)
{
    __m256 p = _mm256_mul_ps(t.hardnessFactor, _mm256_sub_ps(t.one, rr));
    if constexpr (MayBeInner) {
        const __m256 useInner = _mm256_cmp_ps(rr, t.hardness, _CMP_LT_OQ);
        // The inner curve's division only where a lane needs it.
        if constexpr (ExactInverse) {
            p = _mm256_blendv_ps(p, _mm256_sub_ps(_mm256_add_ps(rr, t.one), _mm256_mul_ps(rr, t.inverseHardness)),
                                 useInner);
        } else if (!_mm256_testz_ps(useInner, useInner)) {
            p = _mm256_blendv_ps(p, _mm256_sub_ps(_mm256_add_ps(rr, t.one), _mm256_div_ps(rr, t.hardness)),
                                 useInner);
        }
    }
    return p;
}

// a8 of each lane, unheld: outside the ellipse (rr > 1, or not a number)
// p is the outer curve and not positive, so that a8 is 0 or less there.
template <bool ExactInverse, bool MayBeInner>
DAB_ROW_KERNEL_AVX2 inline __m256i softAmountsUnheld(__m256 rr, const Avx2Terms& t)
{
    const __m256 p = softOpacity<ExactInverse, MayBeInner>(rr, t);
    return _mm256_cvttps_epi32(_mm256_mul_ps(_mm256_mul_ps(p, t.opacity), t.f255));
}

template <bool ExactInverse, bool FullTarget, bool MayBeInner>
DAB_ROW_KERNEL_AVX2 inline __m256i softGroupResult(__m256i px, __m256 rr, __m256i inside, const Avx2Terms& t)
{
    const __m256i a8 = _mm256_and_si256(inside, softAmountsUnheld<ExactInverse, MayBeInner>(rr, t));
    if constexpr (FullTarget)
        return blendSplit8<true>(px, a8, a8, t);
    else
        return blendSplit8<false>(
            px, a8, _mm256_cvttps_epi32(_mm256_mul_ps(_mm256_cvtepi32_ps(a8), t.eraserTargetAlpha)), t);
}

// rr of a group's lanes, and which of them lie inside the ellipse.
template <bool Round>
DAB_ROW_KERNEL_AVX2 inline __m256 softDistances(__m256 columnCos, __m256 columnSin, GroupKind kind, __m256i active,
                                                __m256 rowSin, __m256 rowCos, const Avx2Terms& t, __m256i& inside)
{
    const __m256 rr = _mm256_mul_ps(sumOfSquares8<Round>(columnCos, columnSin, rowSin, rowCos, t), t.inverseRadius2);
    inside = withinGroup(_mm256_castps_si256(_mm256_cmp_ps(rr, t.one, _CMP_LE_OQ)), kind, active);
    return rr;
}

// The soft group in place, the group's pixels loaded here. SkipOutside: a
// group wholly outside is left with a jump, which pays where such groups
// come in runs (the rows of a wide box beyond the ellipse's span) but not in
// a narrow box, where they come and go with every row.
template <bool Round, bool ExactInverse, bool FullTarget, bool SkipOutside, bool MayBeInner = true>
DAB_ROW_KERNEL_AVX2 inline void blendSoftGroupAvx2(unsigned char* pixels, __m256 columnCos, __m256 columnSin,
                                                   GroupKind kind, __m256i active, __m256 rowSin, __m256 rowCos,
                                                   const Avx2Terms& t)
{
    __m256i inside;
    const __m256 rr = softDistances<Round>(columnCos, columnSin, kind, active, rowSin, rowCos, t, inside);
    if (SkipOutside && _mm256_testz_si256(inside, inside))
        return;
    const __m256i px = loadGroup(pixels, kind, active);
    storeGroup(pixels, kind, active, softGroupResult<ExactInverse, FullTarget, MayBeInner>(px, rr, inside, t));
}

// One row's span of a box, group by group from the column terms in memory.
template <bool Hard, bool Round, bool ExactInverse, bool FullTarget>
DAB_ROW_KERNEL_AVX2 inline void blendSpanAvx2(unsigned char* line, const float* cosTerms, const float* sinTerms,
                                              int from, int last, __m256 rowSin, __m256 rowCos, const Avx2Terms& t)
{
    for (int i = from; i <= last; i += 8) {
        const GroupPlace place = placeGroup(i, last + 1 - i, t);
        const __m256 columnCos = loadTerms(cosTerms + place.start, place.kind, place.active);
        const __m256 columnSin = loadTerms(sinTerms + place.start, place.kind, place.active);
        unsigned char* pixels = line + 4 * place.start;
        if constexpr (Hard)
            blendHardGroupAvx2<Round>(pixels, columnCos, columnSin, place.kind, place.active, rowSin, rowCos, t);
        else
            blendSoftGroupAvx2<Round, ExactInverse, FullTarget, true>(pixels, columnCos, columnSin, place.kind,
                                                                      place.active, rowSin, rowCos, t);
    }
}

// Every row of a box with one kind of group, chosen once for the dab. The
// terms are restrict: no pixel store reaches them, so they stay in registers.
template <bool Hard, bool Round, bool ExactInverse, bool FullTarget>
DAB_ROW_KERNEL_AVX2 void renderBoxRowsAvx2(const DabBox& box, const float* cosTerms, const float* sinTerms,
                                           const Avx2Terms& __restrict t)
{
    const DabBox b = box;
    for (int r = 0; r < b.rows; ++r) {
        const DabRowSpan span = rowSpan(b, r);
        unsigned char* line = b.pixels + b.stride * r;
        const __m256 rowSin = _mm256_set1_ps(b.rowSin[r]);
        const __m256 rowCos = _mm256_set1_ps(b.rowCos[r]);
        int from = span.first;
        if (Hard && span.insideLast - span.insideFirst + 1 >= kLongInside) {
            blendSpanAvx2<Hard, Round, ExactInverse, FullTarget>(line, cosTerms, sinTerms, span.first,
                                                                 span.insideFirst - 1, rowSin, rowCos, t);
            int i = span.insideFirst;
            for (; i + 8 <= span.insideLast + 1; i += 8) {
                __m256i* pixels = reinterpret_cast<__m256i*>(line + 4 * i);
                _mm256_storeu_si256(pixels,
                                    blendConstant8(_mm256_loadu_si256(pixels), t.hardKeep, t.hardAddPlusOne));
            }
            from = i;
        }
        blendSpanAvx2<Hard, Round, ExactInverse, FullTarget>(line, cosTerms, sinTerms, from, span.last, rowSin,
                                                             rowCos, t);
    }
}

// A box whose rows all take the whole box, at most 8 × Groups columns: the
// column terms and the last group's place are set up once for every row,
// and no row's span is read (the terms are restrict as above). A box of 8
// columns or more has its last group end at the box's end, over pixels of
// the group before it: it takes plain loads and stores where a masked store
// would cost far more. Its pixels are loaded before the group before it is
// stored, so both blend the same pixels as they were and write the same
// bytes where they meet; loaded after, they would wait for that store.
template <int Groups, bool Hard, bool Round, bool ExactInverse, bool FullTarget>
DAB_ROW_KERNEL_AVX2 void renderWholeRowsAvx2(const DabBox& box, const float* cosTerms, const float* sinTerms,
                                             const Avx2Terms& __restrict t)
{
    __m256 columnCos[Groups], columnSin[Groups];
    const int lastFirst = 8 * (Groups - 1);
    const GroupPlace last = box.columns >= 8 ? GroupPlace {box.columns - 8, _mm256_set1_epi32(-1), GroupKind::Full}
                                             : placeGroup(lastFirst, box.columns - lastFirst, t);
    for (int g = 0; g < Groups - 1; ++g) {
        columnCos[g] = _mm256_loadu_ps(cosTerms + 8 * g);
        columnSin[g] = _mm256_loadu_ps(sinTerms + 8 * g);
    }
    columnCos[Groups - 1] = loadTerms(cosTerms + last.start, last.kind, last.active);
    columnSin[Groups - 1] = loadTerms(sinTerms + last.start, last.kind, last.active);
    const float* const rowSinTerms = box.rowSin;
    const float* const rowCosTerms = box.rowCos;
    const long stride = box.stride;
    const int rows = box.rows;
    auto drawRows = [&](int from, int to, auto mayBeInner) DAB_ROW_KERNEL_AVX2 __attribute__((always_inline)) {
        constexpr bool MayBeInner = decltype(mayBeInner)::value;
        // A soft dab whose erase amount is its opacity amount blends its
        // groups two at a time (blendPairWhole8); the others one at a time.
        constexpr bool Pairs = !Hard && FullTarget && Groups >= 2;
        constexpr int Singles = Pairs ? 0 : Groups - 1;
        unsigned char* line = box.pixels + stride * from;
        // Pairs: keep and a8 of each pair of groups of the row at hand.
        auto pairAmounts = [&](__m256 cos0, __m256 sin0, __m256 cos1, __m256 sin1, __m256 rowSin,
                               __m256 rowCos) DAB_ROW_KERNEL_AVX2 {
            const __m256 rr0 = _mm256_mul_ps(sumOfSquares8<Round>(cos0, sin0, rowSin, rowCos, t), t.inverseRadius2);
            const __m256 rr1 = _mm256_mul_ps(sumOfSquares8<Round>(cos1, sin1, rowSin, rowCos, t), t.inverseRadius2);
            return pairKeepAndAmount(softAmountsUnheld<ExactInverse, MayBeInner>(rr0, t),
                                     softAmountsUnheld<ExactInverse, MayBeInner>(rr1, t));
        };
        __m256i rowAmounts[Pairs ? Groups / 2 : 1];
        if constexpr (Pairs) {
            if (from < to) {
                const __m256 rowSin = _mm256_set1_ps(rowSinTerms[from]);
                const __m256 rowCos = _mm256_set1_ps(rowCosTerms[from]);
                for (int pair = 0; pair < Groups / 2; ++pair)
                    rowAmounts[pair] = pairAmounts(columnCos[2 * pair], columnSin[2 * pair], columnCos[2 * pair + 1],
                                                   columnSin[2 * pair + 1], rowSin, rowCos);
            }
        }
        for (int r = from; r < to; ++r, line += stride) {
            const __m256 rowSin = _mm256_set1_ps(rowSinTerms[r]);
            const __m256 rowCos = _mm256_set1_ps(rowCosTerms[r]);
            unsigned char* const lastPixels = line + 4 * last.start;
            const __m256i lastPx = loadGroup(lastPixels, last.kind, last.active);
            if constexpr (Pairs) {
                // Two groups at a time, and the last alone where the count
                // is odd. The amounts of the next row are worked out between
                // the blends of this one (from this row again on the last), so
                // that the long float steps of one overlap the blends of the
                // other rather than queue behind them.
                const int next = r + 1 < to ? r + 1 : r;
                const __m256 nextRowSin = _mm256_set1_ps(rowSinTerms[next]);
                const __m256 nextRowCos = _mm256_set1_ps(rowCosTerms[next]);
#pragma GCC unroll 8
                for (int pair = 0; pair < Groups / 2; ++pair) {
                    const int g = 2 * pair;
                    const __m256i nextAmounts =
                        pairAmounts(columnCos[g], columnSin[g], columnCos[g + 1], columnSin[g + 1], nextRowSin,
                                    nextRowCos);
                    const bool secondIsLast = g + 1 == Groups - 1;
                    unsigned char* const pixels0 = line + 32 * g;
                    unsigned char* const pixels1 = secondIsLast ? lastPixels : line + 32 * (g + 1);
                    __m256i px0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pixels0));
                    __m256i px1 =
                        secondIsLast ? lastPx : _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pixels1));
                    blendPairWhole8(px0, px1, rowAmounts[pair], t);
                    _mm256_storeu_si256(reinterpret_cast<__m256i*>(pixels0), px0);
                    _mm256_storeu_si256(reinterpret_cast<__m256i*>(pixels1), px1);
                    rowAmounts[pair] = nextAmounts;
                }
                if constexpr (Groups % 2 == 1) {
                    // The last group alone, in the first half of a pair.
                    const __m256 rr = _mm256_mul_ps(
                        sumOfSquares8<Round>(columnCos[Groups - 1], columnSin[Groups - 1], rowSin, rowCos, t),
                        t.inverseRadius2);
                    const __m256i a = softAmountsUnheld<ExactInverse, MayBeInner>(rr, t);
                    __m256i px = lastPx, unused = lastPx;
                    blendPairWhole8<false>(px, unused, pairKeepAndAmount(a, a), t);
                    storeGroup(lastPixels, last.kind, last.active, px);
                }
                continue;
            }
#pragma GCC unroll 8
            for (int g = 0; g < Singles; ++g) {
                unsigned char* pixels = line + 32 * g;
                if constexpr (Hard)
                    blendHardGroupAvx2<Round>(pixels, columnCos[g], columnSin[g], GroupKind::Full, last.active,
                                              rowSin, rowCos, t);
                else
                    blendSoftGroupAvx2<Round, ExactInverse, FullTarget, false, MayBeInner>(
                        pixels, columnCos[g], columnSin[g], GroupKind::Full, last.active, rowSin, rowCos, t);
            }
            __m256i result;
            if constexpr (Hard) {
                result = hardGroupResult<Round>(lastPx, columnCos[Groups - 1], columnSin[Groups - 1], last.kind,
                                                last.active, rowSin, rowCos, t);
            } else {
                __m256i inside;
                const __m256 rr = softDistances<Round>(columnCos[Groups - 1], columnSin[Groups - 1], last.kind,
                                                       last.active, rowSin, rowCos, t, inside);
                result = softGroupResult<ExactInverse, FullTarget, MayBeInner>(lastPx, rr, inside, t);
            }
            storeGroup(lastPixels, last.kind, last.active, result);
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
DAB_ROW_KERNEL_AVX2 inline __attribute__((always_inline)) void
renderBoxOfKindAvx2(const DabBox& box, const float* cosTerms, const float* sinTerms, const Avx2Terms& t)
{
    if (box.wholeRows) {
        switch ((box.columns + 7) / 8) {
        case 1:
            renderWholeRowsAvx2<1, Hard, Round, ExactInverse, FullTarget>(box, cosTerms, sinTerms, t);
            return;
        case 2:
            renderWholeRowsAvx2<2, Hard, Round, ExactInverse, FullTarget>(box, cosTerms, sinTerms, t);
            return;
        case 3:
            renderWholeRowsAvx2<3, Hard, Round, ExactInverse, FullTarget>(box, cosTerms, sinTerms, t);
            return;
        case 4:
            renderWholeRowsAvx2<4, Hard, Round, ExactInverse, FullTarget>(box, cosTerms, sinTerms, t);
            return;
        case 5:
            renderWholeRowsAvx2<5, Hard, Round, ExactInverse, FullTarget>(box, cosTerms, sinTerms, t);
            return;
        case 6:
            renderWholeRowsAvx2<6, Hard, Round, ExactInverse, FullTarget>(box, cosTerms, sinTerms, t);
            return;
        case 7:
            renderWholeRowsAvx2<7, Hard, Round, ExactInverse, FullTarget>(box, cosTerms, sinTerms, t);
            return;
        case 8:
            renderWholeRowsAvx2<8, Hard, Round, ExactInverse, FullTarget>(box, cosTerms, sinTerms, t);
            return;
        default:
            break;
        }
    }
    renderBoxRowsAvx2<Hard, Round, ExactInverse, FullTarget>(box, cosTerms, sinTerms, t);
}

// The soft kinds: whether the inverse of the hardness is exact and whether
// the erase amount is the opacity amount itself.
template <bool Round>
DAB_ROW_KERNEL_AVX2 inline __attribute__((always_inline)) void
renderSoftBoxAvx2(const DabBox& box, const float* cosTerms, const float* sinTerms, const Avx2Terms& t)
{
    if (t.exactInverse) {
        if (t.fullTarget)
            renderBoxOfKindAvx2<false, Round, true, true>(box, cosTerms, sinTerms, t);
        else
            renderBoxOfKindAvx2<false, Round, true, false>(box, cosTerms, sinTerms, t);
    } else {
        if (t.fullTarget)
            renderBoxOfKindAvx2<false, Round, false, true>(box, cosTerms, sinTerms, t);
        else
            renderBoxOfKindAvx2<false, Round, false, false>(box, cosTerms, sinTerms, t);
    }
}

DAB_ROW_KERNEL_AVX2 void renderBoxAvx2(const DabBox& box, const DabRowShape& s)
{
    Avx2Terms t;
    setUpAvx2(t, s);
    if (t.hard && s.hardAlpha == 0)
        return;
    // Held in locals: the pixel stores could otherwise alias them and have
    // them read again for every group.
    const float* cosTerms = s.columnCos;
    const float* sinTerms = s.columnSin;
    DabBox narrowed = box;
    leaveOutColumnsBeyondReach(narrowed, cosTerms, sinTerms, s, 8);
    if (narrowed.wholeRows && narrowed.columns <= 0)
        return;
    if (t.hard) {
        if (t.round)
            renderBoxOfKindAvx2<true, true, false, false>(narrowed, cosTerms, sinTerms, t);
        else
            renderBoxOfKindAvx2<true, false, false, false>(narrowed, cosTerms, sinTerms, t);
    } else if (t.round) {
        renderSoftBoxAvx2<true>(narrowed, cosTerms, sinTerms, t);
    } else {
        renderSoftBoxAvx2<false>(narrowed, cosTerms, sinTerms, t);
    }
}

DAB_ROW_KERNEL_AVX2 void renderInsideAvx2(unsigned char* pixels, int n, const DabRowShape& s)
{
    if (s.hardAlpha == 0)
        return;
    const __m256i keep = _mm256_set1_epi16(short(255 - s.hardAlpha));
    const __m256i addPlusOne = _mm256_add_epi16(_mm256_broadcastsi128_si256(hardAddend(s)), _mm256_set1_epi16(1));
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        __m256i* p = reinterpret_cast<__m256i*>(pixels + 4 * i);
        _mm256_storeu_si256(p, blendConstant8(_mm256_loadu_si256(p), keep, addPlusOne));
    }
    if (i < n) {
        const __m256i lanes = _mm256_cmpgt_epi32(_mm256_set1_epi32(n - i), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
        int* p = reinterpret_cast<int*>(pixels + 4 * i);
        _mm256_maskstore_epi32(p, lanes, blendConstant8(_mm256_maskload_epi32(p, lanes), keep, addPlusOne));
    }
}

// The terms of eight pixels from pixel on, with the same steps as
// cellOffset lane by lane.
DAB_ROW_KERNEL_AVX2 inline void offsetTerms8(int pixelFirst, __m256 centres, __m256 cosines, __m256 sines,
                                             __m256& cosTerms, __m256& sinTerms)
{
    const __m256i pixel = _mm256_add_epi32(_mm256_set1_epi32(pixelFirst), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    const __m256i cellStart = _mm256_slli_epi32(_mm256_srai_epi32(pixel, 3), 3);
    const __m256 centreInCell = _mm256_sub_ps(centres, _mm256_cvtepi32_ps(cellStart));
    const __m256 inCell = _mm256_cvtepi32_ps(_mm256_and_si256(pixel, _mm256_set1_epi32(7)));
    const __m256 offset = _mm256_sub_ps(_mm256_add_ps(inCell, _mm256_set1_ps(0.5f)), centreInCell);
    cosTerms = _mm256_mul_ps(offset, cosines);
    sinTerms = _mm256_mul_ps(offset, sines);
}

// A run of 8 or more ends with a group that ends at the run's end, over
// terms already written: each term depends on its pixel alone, so it is
// written again the same, with plain stores where a masked one would cost
// far more. Groups 8 pixels apart have the same place in their cells, so
// the offset within the cell is set up once; the cell's start moves by 8
// and is a whole number, which floats hold exactly below 2^24, where adding
// 8 to it gives what converting it would.
DAB_ROW_KERNEL_AVX2 void offsetTermsAvx2(float* cosTerms, float* sinTerms, int first, int count, float centre,
                                         float cs, float sn)
{
    const __m256 centres = _mm256_set1_ps(centre);
    const __m256 cosines = _mm256_set1_ps(cs), sines = _mm256_set1_ps(sn);
    __m256 cosGroup, sinGroup;
    if (count < 8) {
        if (count <= 0)
            return;
        const __m256i lanes = _mm256_cmpgt_epi32(_mm256_set1_epi32(count), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
        offsetTerms8(first, centres, cosines, sines, cosGroup, sinGroup);
        _mm256_maskstore_ps(cosTerms, lanes, cosGroup);
        _mm256_maskstore_ps(sinTerms, lanes, sinGroup);
        return;
    }
    constexpr int kExactWhole = 1 << 24;
    if (first < -kExactWhole + 8 || first > kExactWhole - 8 - count) {
        for (int i = 0;; i += 8) {
            if (i > count - 8)
                i = count - 8;
            offsetTerms8(first + i, centres, cosines, sines, cosGroup, sinGroup);
            _mm256_storeu_ps(cosTerms + i, cosGroup);
            _mm256_storeu_ps(sinTerms + i, sinGroup);
            if (i == count - 8)
                return;
        }
    }
    const __m256i pixel = _mm256_add_epi32(_mm256_set1_epi32(first), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    const __m256 inCell = _mm256_add_ps(_mm256_cvtepi32_ps(_mm256_and_si256(pixel, _mm256_set1_epi32(7))),
                                        _mm256_set1_ps(0.5f));
    const __m256 cellStart = _mm256_cvtepi32_ps(_mm256_slli_epi32(_mm256_srai_epi32(pixel, 3), 3));
    auto store = [&](int i, __m256 start) DAB_ROW_KERNEL_AVX2 {
        const __m256 offset = _mm256_sub_ps(inCell, _mm256_sub_ps(centres, start));
        _mm256_storeu_ps(cosTerms + i, _mm256_mul_ps(offset, cosines));
        _mm256_storeu_ps(sinTerms + i, _mm256_mul_ps(offset, sines));
    };
    __m256 start = cellStart;
    int i = 0;
    for (; i + 8 <= count; i += 8, start = _mm256_add_ps(start, _mm256_set1_ps(8.0f)))
        store(i, start);
    if (i < count) {
        // The last group from the run's end: its own place in the cells.
        offsetTerms8(first + count - 8, centres, cosines, sines, cosGroup, sinGroup);
        _mm256_storeu_ps(cosTerms + count - 8, cosGroup);
        _mm256_storeu_ps(sinTerms + count - 8, sinGroup);
    }
}

#endif

} // namespace DabRowKernel::detail
