#include "DabRowKernelPaths.h"

#include <cstdint>
#include <cstring>

// The plain loop: the reference every vector path matches byte for byte,
// and what they fall back on for their remainders.

namespace DabRowKernel::detail {

void renderScalar(const unsigned char* source, unsigned char* target, int n, const DabRowShape& shape)
{
    for (int i = 0; i < n; ++i) {
        int a8, e8;
        pixelAmounts(i, shape, a8, e8);
        const unsigned char* src = source + 4 * i;
        unsigned char* dst = target + 4 * i;
        if (a8 == 0) {
            if (src != dst)
                std::memcpy(dst, src, 4);
            continue;
        }
        blendPixel(src, dst, a8, e8, shape.color);
    }
}

void renderInsideScalar(unsigned char* pixels, int n, const DabRowShape& shape)
{
    if (shape.hardAlpha == 0)
        return;
    for (int i = 0; i < n; ++i)
        blendPixel(pixels + 4 * i, pixels + 4 * i, shape.hardAlpha, shape.hardErase, shape.color);
}

// The largest sum of squares s whose scaled distance s × inverseRadius2
// still rounds to at most 1 (-1 when none does). Rounding keeps the product
// in the order of s, so comparing s with this limit decides every pixel as
// the product does, without the product. Worked out for every hard dab, so
// it is sought first a few steps from 1 / inverseRadius2, where it lies in
// the usual case (often a step below it: r² itself may scale to just over 1);
// otherwise by halving over the bit patterns of the non-negative floats
// (ordered as the floats are), which takes 31 steps at most.
float insideLimit(float inverseRadius2)
{
    auto inside = [inverseRadius2](uint32_t bits) {
        float s;
        std::memcpy(&s, &bits, 4);
        return s * inverseRadius2 <= 1.0f;
    };
    auto toFloat = [](uint32_t bits) {
        float s;
        std::memcpy(&s, &bits, 4);
        return s;
    };
    constexpr uint32_t kInfinity = 0x7F800000u;
    const float guess = 1.0f / inverseRadius2;
    uint32_t bits;
    std::memcpy(&bits, &guess, 4);
    if (guess > 0.0f && bits < kInfinity) {
        // inside() holds up to the limit and not beyond it: walk towards the
        // edge from the guess.
        constexpr int kSteps = 8;
        if (inside(bits)) {
            for (int step = 0; step < kSteps; ++step, ++bits) {
                if (!inside(bits + 1))
                    return toFloat(bits);
            }
        } else {
            for (int step = 0; step < kSteps && bits > 0; ++step) {
                --bits;
                if (inside(bits))
                    return toFloat(bits);
            }
        }
    }
    if (!inside(0))
        return -1.0f;
    uint32_t lo = 0, hi = kInfinity; // inside(lo); past hi nothing counts
    if (inside(hi))
        lo = hi;
    while (lo < hi) {
        const uint32_t mid = lo + (hi - lo + 1) / 2;
        if (inside(mid))
            lo = mid;
        else
            hi = mid - 1;
    }
    float limit;
    std::memcpy(&limit, &lo, 4);
    return limit;
}

// insideLimit of the last hard dab drawn on this thread, found again only
// when the size changes: the dabs of a stroke mostly share it.
float lastInsideLimit(float inverseRadius2)
{
    thread_local struct
    {
        uint32_t inverseBits = 0;
        float limit = 0.0f;
        bool valid = false;
    } last;
    uint32_t bits;
    std::memcpy(&bits, &inverseRadius2, 4);
    if (!last.valid || last.inverseBits != bits) {
        last.inverseBits = bits;
        last.limit = insideLimit(inverseRadius2);
        last.valid = true;
    }
    return last.limit;
}

// Continues a vector loop's remainder with the plain loop.
void renderRest(const unsigned char* source, unsigned char* target, int done, int n, const DabRowShape& s)
{
    if (done >= n)
        return;
    DabRowShape rest = s;
    rest.columnCos += done;
    rest.columnSin += done;
    renderScalar(source + 4 * done, target + 4 * done, n - done, rest);
}

void offsetTermsScalar(float* __restrict cosTerms, float* __restrict sinTerms, int first, int count, float centre,
                       float cs, float sn)
{
    for (int i = 0; i < count; ++i) {
        const float d = cellOffset(first + i, centre);
        cosTerms[i] = d * cs;
        sinTerms[i] = d * sn;
    }
}

} // namespace DabRowKernel::detail
