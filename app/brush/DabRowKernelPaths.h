#pragma once

// What the paths of the dab row kernel share: the plain loop's per-pixel
// steps that every vector path falls back on for its remainder, and each
// path's entry points for the dispatch in DabRowKernel.cpp. Only the kernel's
// own sources include this.

#include "DabRowKernel.h"

#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#define DAB_ROW_KERNEL_X86 1
#include <immintrin.h>
#endif

namespace DabRowKernel::detail {

// Opacity and erase amount (0..255) of one pixel; both 0 outside the ellipse.
inline void pixelAmounts(int i, const DabRowShape& s, int& a8, int& e8)
{
    const float xr = s.columnCos[i] + s.rowSin;
    const float yr = (s.rowCos - s.columnSin[i]) * s.ratio;
    const float rr = (xr * xr + yr * yr) * s.inverseRadius2;
    a8 = 0;
    e8 = 0;
    if (!(rr <= 1.0f))
        return;
    if (s.hard) {
        a8 = s.hardAlpha;
        e8 = s.hardErase;
        return;
    }
    float p;
    if (rr < s.hardness)
        p = rr + 1.0f - rr / s.hardness;
    else
        p = s.hardnessFactor * (1.0f - rr);
    a8 = int(p * s.opacity * 255.0f);
    if (a8 > 255)
        a8 = 255;
    e8 = int(float(a8) * s.eraserTargetAlpha);
}

// With C = 255 for alpha the formula gives a × (255 − a8) / 255 + e8, which
// never exceeds 255 because e8 ≤ a8.
inline void blendPixel(const unsigned char* src, unsigned char* dst, int a8, int e8, const uint16_t* color)
{
    const int keep = 255 - a8;
    for (int k = 0; k < 4; ++k) {
        const int v = (int(src[k]) * keep + int(color[k]) * e8) / 255;
        dst[k] = static_cast<unsigned char>(v > 255 ? 255 : v);
    }
}

// Row r's span: the whole box where the box says its rows all take it.
inline DabRowSpan rowSpan(const DabBox& box, int r)
{
    return box.wholeRows ? DabRowSpan {0, box.columns - 1, 0, -1} : box.spans[r];
}

// Narrows a box whose rows all take the whole box by the columns at either
// end that lie beyond the dab's reach, whose pixels would all keep their
// bytes (amounts of 0), where that leaves fewer groups of groupWidth to a
// row (else the groups would only move). Down such a column rr is at
// least dx² / r²: the row's and the column's terms are at right angles, and
// the stretch by the ratio (at least 1) only adds. The margin is far beyond
// the rounding of either side.
inline void leaveOutColumnsBeyondReach(DabBox& box, const float*& cosTerms, const float*& sinTerms,
                                       const DabRowShape& s, int groupWidth)
{
    // A box reaches at most about two columns past the radius at either end:
    // where the last group holds more than four, none can go, and the scan
    // is left out.
    if (!box.wholeRows || !(s.ratio >= 1.0f) || (box.columns - 1) % groupWidth >= 4)
        return;
    auto beyondReach = [&](int c) {
        return (cosTerms[c] * cosTerms[c] + sinTerms[c] * sinTerms[c]) * s.inverseRadius2 >= 1.001f;
    };
    int first = 0, end = box.columns;
    while (first < end && beyondReach(first))
        ++first;
    while (end > first && beyondReach(end - 1))
        --end;
    auto groups = [&](int columns) { return (columns + groupWidth - 1) / groupWidth; };
    if (groups(end - first) == groups(box.columns))
        return;
    box.pixels += 4 * first;
    box.columns = end - first;
    cosTerms += first;
    sinTerms += first;
}

// Rows whose known inside spans this many pixels take the constant blend
// there; on shorter ones the changing split would cost more than it saves.
constexpr int kLongInside = 64;

// The plain loop (DabRowKernel_Scalar.cpp).
void renderScalar(const unsigned char* source, unsigned char* target, int n, const DabRowShape& shape);
void renderInsideScalar(unsigned char* pixels, int n, const DabRowShape& shape);
void renderRest(const unsigned char* source, unsigned char* target, int done, int n, const DabRowShape& s);
void offsetTermsScalar(float* __restrict cosTerms, float* __restrict sinTerms, int first, int count, float centre,
                       float cs, float sn);
float insideLimit(float inverseRadius2);
float lastInsideLimit(float inverseRadius2);

#if defined(DAB_ROW_KERNEL_X86)

// C × e8 of a hard dab for the four channels of two pixels. Up to 255 × 255,
// which fills a 16-bit lane (the arithmetic is unsigned modulo 2^16).
inline __m128i hardAddend(const DabRowShape& s)
{
    const short r = short(s.color[0] * s.hardErase), g = short(s.color[1] * s.hardErase);
    const short b = short(s.color[2] * s.hardErase), a = short(s.color[3] * s.hardErase);
    return _mm_setr_epi16(r, g, b, a, r, g, b, a);
}

// Four pixels at a time (DabRowKernel_Sse2.cpp).
void renderSse2(const unsigned char* source, unsigned char* target, int n, const DabRowShape& s);
void renderInsideSse2(unsigned char* pixels, int n, const DabRowShape& s);

// Eight pixels at a time (DabRowKernel_Avx2.cpp); callers check available().
void renderAvx2(const unsigned char* source, unsigned char* target, int n, const DabRowShape& s);
void renderBoxAvx2(const DabBox& box, const DabRowShape& s);
void renderInsideAvx2(unsigned char* pixels, int n, const DabRowShape& s);
void offsetTermsAvx2(float* cosTerms, float* sinTerms, int first, int count, float centre, float cs, float sn);

// Sixteen pixels at a time (DabRowKernel_Avx512.cpp); callers check available().
void renderAvx512(const unsigned char* source, unsigned char* target, int n, const DabRowShape& s);
void renderBoxAvx512(const DabBox& box, const DabRowShape& s);
void renderInsideAvx512(unsigned char* pixels, int n, const DabRowShape& s);
void offsetTermsAvx512(float* cosTerms, float* sinTerms, int first, int count, float centre, float cs, float sn);

#endif

} // namespace DabRowKernel::detail
