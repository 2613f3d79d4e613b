// BlendRgb over a whole row of samples at once, in vector lanes. Every lane
// does BlendRgb's own double operations in its order (a multiply, a
// multiply, an add: never fused), so the bytes are BlendRgb's.
#pragma once

#include <cstdint>

// out[k] = BlendRgb(weight[k], c[k], c[k - 1]) for k in [0, count): c[-1]
// must be readable (the sample before the first). A weight of 0 gives c[k]
// without bits 24-31. `out` must not overlap `c`.
void BlendWithPrevious(const double* weight, const uint32_t* c, uint32_t* out, int count);

// The ways BlendWithPrevious can go: the widest lanes this processor has,
// or a narrower way on request, so that tests reach each on any machine.
enum class BlendLanes { Widest, Sse2, Plain };
void UseBlendLanes(BlendLanes lanes);
// Whether Widest means AVX2 here.
bool BlendAvx2Available();
