/*
 * Sends each dab call (a row, a whole box, the known inside of a hard dab, or a set of offset
 * terms) to one of the four code paths. Calls that name a path run it when this processor has it,
 * or else the plain loop. Calls that name none use the widest path the processor has, within the
 * VELUMO_DAB_PATH cap. Each such call picks its function on its first use and keeps it. The Scalar
 * and SSE2 boxes are built here from their row and inside functions; AVX2 and AVX-512 bring box
 * functions of their own.
 */
#include "DabRowKernel.h"

#include "DabRowKernelPaths.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

// Picks a path for the processor at hand and hands each call to it. The
// paths live in DabRowKernel_Scalar.cpp (the plain loop), _Sse2, _Avx2 and
// _Avx512.cpp.

namespace DabRowKernel {

using namespace detail;

namespace {

// The widest path VELUMO_DAB_PATH allows ("scalar", "sse2", "avx2" or
// "avx512"; anything else allows them all), so that each path can be
// measured and tried on a processor that would otherwise take a wider one.
Path widestAllowed()
{
    // Read once only: fastest() keeps the result in a static, so changing the variable after the
    // first dab has no effect.
    const char* name = std::getenv("VELUMO_DAB_PATH");
    if (!name)
        return Path::Avx512;
    if (std::strcmp(name, "scalar") == 0)
        return Path::Scalar;
    if (std::strcmp(name, "sse2") == 0)
        return Path::Sse2;
    if (std::strcmp(name, "avx2") == 0)
        return Path::Avx2;
    return Path::Avx512;
}

Path fastest()
{
    // Only the first call runs widestAllowed; every later call reuses its answer.
    static const Path widest = widestAllowed();
    // Tries the widest path first. The enum order Scalar < Sse2 < Avx2 < Avx512 makes <= a width
    // test. For example, with "avx2" on an AVX-512 processor, Avx512 fails the cap and Avx2 is
    // taken.
    for (Path path : {Path::Avx512, Path::Avx2, Path::Sse2}) {
        if (path <= widest && available(path))
            return path;
    }
    // Reached when the cap is "scalar" or the build has no x86 paths.
    return Path::Scalar;
}

} // namespace

bool available(Path path)
{
    switch (path) {
    case Path::Scalar:
        return true;
#if defined(DAB_ROW_KERNEL_X86)
    // In an x86 build, SSE2 is counted as present without asking the processor.
    case Path::Sse2:
        return true;
    case Path::Avx2: {
        // The feature query runs once; __builtin_cpu_init must come before __builtin_cpu_supports.
        static const bool avx2 = [] {
            __builtin_cpu_init();
            return __builtin_cpu_supports("avx2") != 0;
        }();
        return avx2;
    }
    case Path::Avx512: {
        static const bool avx512 = [] {
            __builtin_cpu_init();
            // The AVX-512 path needs both the foundation and the byte/word instructions.
            return __builtin_cpu_supports("avx512f") != 0 && __builtin_cpu_supports("avx512bw") != 0;
        }();
        return avx512;
    }
#else
    // Builds without x86 paths can run only Scalar.
    default:
        return false;
#endif
    }
    return false;
}

void render(Path path, const unsigned char* source, unsigned char* target, int n, const DabRowShape& shape)
{
    switch (path) {
#if defined(DAB_ROW_KERNEL_X86)
    // SSE2 is taken without a check, matching available().
    case Path::Sse2:
        renderSse2(source, target, n, shape);
        return;
    case Path::Avx2:
        // A named path the processor lacks falls back to the plain loop, so its instructions are
        // never executed.
        if (available(Path::Avx2)) {
            renderAvx2(source, target, n, shape);
            return;
        }
        renderScalar(source, target, n, shape);
        return;
    case Path::Avx512:
        if (available(Path::Avx512)) {
            renderAvx512(source, target, n, shape);
            return;
        }
        renderScalar(source, target, n, shape);
        return;
#endif
    default:
        renderScalar(source, target, n, shape);
        return;
    }
}

namespace {

using RowFunction = void (*)(const unsigned char*, unsigned char*, int, const DabRowShape&);
using InsideFunction = void (*)(unsigned char*, int, const DabRowShape&);

// The fastest path's functions, picked once: a dab calls them for every row.
RowFunction fastestRow()
{
    switch (fastest()) {
#if defined(DAB_ROW_KERNEL_X86)
    case Path::Avx512:
        return renderAvx512;
    case Path::Avx2:
        return renderAvx2;
    case Path::Sse2:
        return renderSse2;
#endif
    default:
        return renderScalar;
    }
}

InsideFunction fastestInside()
{
    switch (fastest()) {
#if defined(DAB_ROW_KERNEL_X86)
    case Path::Avx512:
        return renderInsideAvx512;
    case Path::Avx2:
        return renderInsideAvx2;
    case Path::Sse2:
        return renderInsideSse2;
#endif
    default:
        return renderInsideScalar;
    }
}

} // namespace

void render(const unsigned char* source, unsigned char* target, int n, const DabRowShape& shape)
{
    // Picked on the first call, then kept for every later row.
    static const RowFunction row = fastestRow();
    row(source, target, n, shape);
}

namespace {

// Any path's box: each row's span through its row function, the inside of a
// hard dab through its constant blend.
void renderBoxByRows(RowFunction row, InsideFunction inside, const DabBox& box, const DabRowShape& s)
{
    // A local copy, so that the per-row and per-part terms can change without touching the
    // caller's shape.
    DabRowShape shape = s;
    for (int r = 0; r < box.rows; ++r) {
        const DabRowSpan span = rowSpan(box, r);
        unsigned char* line = box.pixels + box.stride * r;
        shape.rowSin = box.rowSin[r];
        shape.rowCos = box.rowCos[r];
        // Blends columns from..to in place, with the column terms shifted so that index 0 is
        // column from. For example, a span of 3..10 gives n = 8 and columnCos starting at
        // s.columnCos + 3.
        auto part = [&](int from, int to) {
            // An empty part, such as an inside that starts at the span's first column, blends
            // nothing.
            if (from > to)
                return;
            shape.columnCos = s.columnCos + from;
            shape.columnSin = s.columnSin + from;
            row(line + 4 * from, line + 4 * from, to - from + 1, shape);
        };
        // Soft dabs, and hard rows with no known inside, blend their whole span through the row
        // function.
        if (!s.hard || span.insideFirst > span.insideLast) {
            part(span.first, span.last);
            continue;
        }
        // A hard row is split three ways: the left edge per pixel, the inside at one constant
        // blend, and the right edge per pixel.
        part(span.first, span.insideFirst - 1);
        inside(line + 4 * span.insideFirst, span.insideLast - span.insideFirst + 1, shape);
        part(span.insideLast + 1, span.last);
    }
}

using BoxFunction = void (*)(const DabBox&, const DabRowShape&);

void renderBoxScalar(const DabBox& box, const DabRowShape& shape)
{
    renderBoxByRows(renderScalar, renderInsideScalar, box, shape);
}

#if defined(DAB_ROW_KERNEL_X86)
void renderBoxSse2(const DabBox& box, const DabRowShape& shape)
{
    renderBoxByRows(renderSse2, renderInsideSse2, box, shape);
}
#endif

BoxFunction boxFunction(Path path)
{
    switch (path) {
#if defined(DAB_ROW_KERNEL_X86)
    case Path::Sse2:
        return renderBoxSse2;
    case Path::Avx2:
        // Same fallback as render: without AVX2, the box goes to the plain loop.
        return available(Path::Avx2) ? renderBoxAvx2 : renderBoxScalar;
    case Path::Avx512:
        return available(Path::Avx512) ? renderBoxAvx512 : renderBoxScalar;
#endif
    default:
        return renderBoxScalar;
    }
}

} // namespace

void renderBox(Path path, const DabBox& box, const DabRowShape& shape)
{
    boxFunction(path)(box, shape);
}

void renderBox(const DabBox& box, const DabRowShape& shape)
{
    // Picked once, from the capped fastest path.
    static const BoxFunction function = boxFunction(fastest());
    function(box, shape);
}

void renderInside(Path path, unsigned char* pixels, int n, const DabRowShape& shape)
{
    switch (path) {
#if defined(DAB_ROW_KERNEL_X86)
    case Path::Sse2:
        renderInsideSse2(pixels, n, shape);
        return;
    case Path::Avx2:
        if (available(Path::Avx2)) {
            renderInsideAvx2(pixels, n, shape);
            return;
        }
        renderInsideScalar(pixels, n, shape);
        return;
    case Path::Avx512:
        if (available(Path::Avx512)) {
            renderInsideAvx512(pixels, n, shape);
            return;
        }
        renderInsideScalar(pixels, n, shape);
        return;
#endif
    default:
        renderInsideScalar(pixels, n, shape);
        return;
    }
}


namespace {

using OffsetFunction = void (*)(float*, float*, int, int, float, float, float);

OffsetFunction offsetFunction(Path path)
{
#if defined(DAB_ROW_KERNEL_X86)
    // Only the AVX paths have offset functions of their own; SSE2 and Scalar share the plain loop.
    if (path == Path::Avx512 && available(Path::Avx512))
        return offsetTermsAvx512;
    if (path == Path::Avx2 && available(Path::Avx2))
        return offsetTermsAvx2;
#else
    (void)path;
#endif
    return offsetTermsScalar;
}

} // namespace

void offsetTerms(Path path, float* cosTerms, float* sinTerms, int first, int count, float centre, float cs, float sn)
{
    offsetFunction(path)(cosTerms, sinTerms, first, count, centre, cs, sn);
}

void offsetTerms(float* cosTerms, float* sinTerms, int first, int count, float centre, float cs, float sn)
{
    // Picked on the first call, like the other calls that take no path.
    static const OffsetFunction function = offsetFunction(fastest());
    function(cosTerms, sinTerms, first, count, centre, cs, sn);
}

void renderInside(unsigned char* pixels, int n, const DabRowShape& shape)
{
    // Chosen once by fastestInside, following the same path as the rows.
    static const InsideFunction inside = fastestInside();
    inside(pixels, n, shape);
}

} // namespace DabRowKernel
