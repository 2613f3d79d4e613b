// The interlacers' row work in vector lanes: BlendRgb over a whole row of
// samples at once, the samples of a display row, and sub-pixel runs packed
// into pixels. Every lane does the scalar code's own double operations in
// its order (a multiply, a multiply, an add: never fused), so the bytes are
// the scalar code's.
#pragma once

#include <cstdint>

// out[k] = BlendRgb(weight[k], c[k], c[k - 1]) for k in [0, count): c[-1]
// must be readable (the sample before the first). A weight of 0 gives c[k]
// without bits 24-31. `out` must not overlap `c`. `fractions`: every
// weight is in [0, 1] (AllFractions), so no channel needs its clamp.
void BlendWithPrevious(const double* weight, const uint32_t* c, uint32_t* out, int count,
                       bool fractions = false);
bool AllFractions(const double* weight, int count);
// BlendRgb(t, a, b) without a branch, for blends that cannot go in a row.
uint32_t BlendOne(double t, uint32_t a, uint32_t b);

// Samples of one display row for work columns x_j = j + view[j] * S + add,
// j in [0, count): the row's column int(x_j * xScale), as ResampleColumns
// makes it, black where x_j is outside [0, workWidth) or that column
// outside [0, displayWidth). Writes the first ones in lanes and returns how
// many (a multiple of 8; 0 where DisplaySamplesInLanes says no).
int DisplaySamples(const uint32_t* in, int displayWidth, double xScale, int workWidth,
                   const int* view, int S, int add, int count, uint32_t* out);
// Whether DisplaySamples does any here for a work row that wide: it needs
// AVX2 and every x * xScale within int.
bool DisplaySamplesInLanes(double xScale, int workWidth);

// row[p] = s[3p]'s red, s[3p + 1]'s green and s[3p + 2]'s blue for p in
// [0, pixels): a run of sub-pixels, one sample each, into whole pixels.
void PackSubpixels(const uint32_t* s, uint32_t* row, int pixels);

// The ways the row work can go: the widest lanes this processor has, or a
// narrower way on request (SSE2 blends and nothing else in lanes, or none),
// so that tests reach each on any machine.
enum class RowLanes { Widest, Sse2, Plain };
void UseRowLanes(RowLanes lanes);
// Whether Widest means AVX2 here.
bool RowLanesAvx2();
