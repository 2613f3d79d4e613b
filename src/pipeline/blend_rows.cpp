// The vector ways of the row work. SSE2 is the baseline of x86-64;
// the AVX2 ways are marked per function and taken only when the processor
// has it. This file is compiled with -ffp-contract=off (CMakeLists.txt):
// a fused multiply-add rounds once where BlendRgb rounds twice.
#include "pipeline/blend_rows.h"

#include <atomic>
#include <cmath>

#include "pipeline/pipeline.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

// Read once per call with relaxed order; a change through UseRowLanes affects the calls that read
// it afterwards.
std::atomic<RowLanes> g_lanes{RowLanes::Widest};

// Finishes samples from `from` up to count after the lanes. At k = 0 it reads c[-1].
void BlendPlain(const double* weight, const uint32_t* c, uint32_t* out, int from, int count) {
    for (int k = from; k < count; ++k) out[k] = BlendRgb(weight[k], c[k], c[k - 1]);
}

#if defined(__x86_64__)

// Four samples: BlendRgb's (1 - t) a + t b per channel, then trunc and the
// clamp to 0..255 as one: clamping first and truncating after gives the
// same integer, and maxpd puts its second operand (0) in place of a NaN,
// which BlendRgb's conversion turns into 0 as well.
int BlendSse2(const double* weight, const uint32_t* c, uint32_t* out, int count) {
    const __m128d one = _mm_set1_pd(1.0), zero = _mm_setzero_pd(), top = _mm_set1_pd(255.0);
    const __m128i byte = _mm_set1_epi32(0xFF);
    // Four samples per pass. The function returns how many it did, a multiple of 4, and leaves the
    // tail to BlendPlain.
    int k = 0;
    for (; k + 4 <= count; k += 4) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c + k));
        // A load starting one word earlier puts each sample's predecessor c[k - 1] in the same
        // lane.
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c + k - 1));
        const __m128d t0 = _mm_loadu_pd(weight + k), t1 = _mm_loadu_pd(weight + k + 2);
        const __m128d s0 = _mm_sub_pd(one, t0), s1 = _mm_sub_pd(one, t1);
        __m128i result = _mm_setzero_si128();
        auto channel = [&](int shift) {
            const __m128i ca = _mm_and_si128(_mm_srli_epi32(a, shift), byte);
            const __m128i cb = _mm_and_si128(_mm_srli_epi32(b, shift), byte);
            auto half = [&](__m128i ia, __m128i ib, __m128d s, __m128d t) {
                // _mm_cvtepi32_pd converts only the low two words, so the shuffle with 0x0E first
                // moves words 2 and 3 down. The two halves use weights k..k+1 and k+2..k+3. For
                // example, t = 0.25 with channel values 200 and 100 gives 0.75 * 200 + 0.25 * 100
                // = 175.
                const __m128d v = _mm_add_pd(_mm_mul_pd(s, _mm_cvtepi32_pd(ia)),
                                             _mm_mul_pd(t, _mm_cvtepi32_pd(ib)));
                return _mm_cvttpd_epi32(_mm_min_pd(_mm_max_pd(v, zero), top));
            };
            const __m128i lo = half(ca, cb, s0, t0);
            const __m128i hi =
                half(_mm_shuffle_epi32(ca, 0x0E), _mm_shuffle_epi32(cb, 0x0E), s1, t1);
            // Each channel's four bytes are shifted back into place and ORed in. Bits 24-31 of the
            // result stay zero.
            result = _mm_or_si128(result, _mm_slli_epi32(_mm_unpacklo_epi64(lo, hi), shift));
        };
        channel(16);
        channel(8);
        channel(0);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k), result);
    }
    return k;
}

// One sample, its three channels (and bits 24-31, dropped) in two
// registers: no branch to mispredict.
uint32_t BlendOneSse2(double t, uint32_t a, uint32_t b) {
    const __m128i zero = _mm_setzero_si128();
    auto words = [&](uint32_t c) {  // blue, green, red, bits 24-31
        // The byte-then-word unpacks widen the four bytes into four 32-bit words.
        return _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(int(c)), zero), zero);
    };
    const __m128i ia = words(a), ib = words(b);
    const __m128d tt = _mm_set1_pd(t), ss = _mm_sub_pd(_mm_set1_pd(1.0), tt);
    auto half = [&](__m128i ja, __m128i jb) {
        const __m128d v =
            _mm_add_pd(_mm_mul_pd(ss, _mm_cvtepi32_pd(ja)), _mm_mul_pd(tt, _mm_cvtepi32_pd(jb)));
        return _mm_cvttpd_epi32(_mm_min_pd(_mm_max_pd(v, _mm_setzero_pd()), _mm_set1_pd(255.0)));
    };
    const __m128i lo = half(ia, ib);
    const __m128i hi = half(_mm_shuffle_epi32(ia, 0x0E), _mm_shuffle_epi32(ib, 0x0E));
    const __m128i w = _mm_unpacklo_epi64(lo, hi);  // each within 0..255
    // Every word is already 0..255, so the two saturating packs only narrow it back to bytes. The
    // mask then drops bits 24-31.
    return uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(_mm_packs_epi32(w, w), w))) & 0xFFFFFF;
}

// The same eight samples at a time. Without kClamp for weights in [0, 1]:
// then each sum lies in [0, 256) and truncates to BlendRgb's byte as it is.
template <bool kClamp>
[[gnu::target("avx2")]] int BlendAvx2(const double* weight, const uint32_t* c, uint32_t* out,
                                      int count) {
    const __m256d one = _mm256_set1_pd(1.0), zero = _mm256_setzero_pd(),
                  top = _mm256_set1_pd(255.0);
    // Byte 2, 1 or 0 of every word into the low byte of its word (0x80: a 0 byte).
    const int z = int(0x80808000);
    // _mm256_shuffle_epi8 works within each 128-bit half, so each half uses byte indices 2, 6, 10,
    // 14 (or 1, 5, … or 0, 4, …) to pick one channel of its four words. The 0x80 bytes zero the
    // rest.
    const __m256i bytes[3] = {
        _mm256_setr_epi32(z | 2, z | 6, z | 10, z | 14, z | 2, z | 6, z | 10, z | 14),
        _mm256_setr_epi32(z | 1, z | 5, z | 9, z | 13, z | 1, z | 5, z | 9, z | 13),
        _mm256_setr_epi32(z | 0, z | 4, z | 8, z | 12, z | 0, z | 4, z | 8, z | 12)};
    int k = 0;
    // Eight samples per pass; the function returns a multiple of 8 and leaves the tail to
    // BlendPlain.
    for (; k + 8 <= count; k += 8) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(c + k));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(c + k - 1));
        const __m256d t0 = _mm256_loadu_pd(weight + k), t1 = _mm256_loadu_pd(weight + k + 4);
        const __m256d s0 = _mm256_sub_pd(one, t0), s1 = _mm256_sub_pd(one, t1);
        __m256i result = _mm256_setzero_si256();
        for (int ch = 0; ch < 3; ++ch) {
            const int shift = 16 - 8 * ch;
            const __m256i ca = _mm256_shuffle_epi8(a, bytes[ch]);
            const __m256i cb = _mm256_shuffle_epi8(b, bytes[ch]);
            // The low four channel words pair with the weights k..k+3 (t0), and the high four with
            // k+4..k+7 (t1).
            const __m256d v0 =
                _mm256_add_pd(_mm256_mul_pd(s0, _mm256_cvtepi32_pd(_mm256_castsi256_si128(ca))),
                              _mm256_mul_pd(t0, _mm256_cvtepi32_pd(_mm256_castsi256_si128(cb))));
            const __m256d v1 = _mm256_add_pd(
                _mm256_mul_pd(s1, _mm256_cvtepi32_pd(_mm256_extracti128_si256(ca, 1))),
                _mm256_mul_pd(t1, _mm256_cvtepi32_pd(_mm256_extracti128_si256(cb, 1))));
            const __m128i lo =
                _mm256_cvttpd_epi32(kClamp ? _mm256_min_pd(_mm256_max_pd(v0, zero), top) : v0);
            const __m128i hi =
                _mm256_cvttpd_epi32(kClamp ? _mm256_min_pd(_mm256_max_pd(v1, zero), top) : v1);
            const __m256i both = _mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1);
            result = _mm256_or_si256(result, _mm256_slli_epi32(both, shift));
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + k), result);
    }
    return k;
}

// Lanes where 0 <= a < end.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i Within(__m256i a, __m256i end) {
    // cmpgt(0, a) marks the negative lanes, and andnot keeps only the lanes that are not negative
    // and below end. Kept lanes are all ones.
    return _mm256_andnot_si256(_mm256_cmpgt_epi32(_mm256_setzero_si256(), a),
                               _mm256_cmpgt_epi32(end, a));
}

[[gnu::target("avx2")]] int DisplaySamplesAvx2(const uint32_t* in, int displayWidth, double xScale,
                                               int workWidth, const int* view, int S, int add,
                                               int count, uint32_t* out) {
    const __m256i zero = _mm256_setzero_si256(), step = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256i s = _mm256_set1_epi32(S), wide = _mm256_set1_epi32(workWidth),
                  dw = _mm256_set1_epi32(displayWidth);
    const __m256d scale = _mm256_set1_pd(xScale);
    int j = 0;
    for (; j + 8 <= count; j += 8) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(view + j));
        // x = view[j] * S + j + add for eight consecutive j. With view all 0, add = 10 and xScale
        // = 0.5, the lanes are x = 10..17, giving columns 5, 5, 6, 6, 7, 7, 8, 8.
        const __m256i x = _mm256_add_epi32(_mm256_add_epi32(_mm256_mullo_epi32(v, s), step),
                                           _mm256_set1_epi32(j + add));
        // int(x * xScale): the same multiply, truncated.
        const __m128i lo = _mm256_cvttpd_epi32(
            _mm256_mul_pd(_mm256_cvtepi32_pd(_mm256_castsi256_si128(x)), scale));
        const __m128i hi = _mm256_cvttpd_epi32(
            _mm256_mul_pd(_mm256_cvtepi32_pd(_mm256_extracti128_si256(x, 1)), scale));
        const __m256i sx = _mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1);
        // A column out of int range converts to INT_MIN, which Within rejects as negative.
        const __m256i inside = _mm256_and_si256(Within(x, wide), Within(sx, dw));
        const __m256i c =
            _mm256_mask_i32gather_epi32(zero, reinterpret_cast<const int*>(in), sx, inside, 4);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + j), c);
    }
    return j;
}

// Eight pixels from 24 sub-pixels: the red of every third word, the green
// and blue of the two after it. Each channel's words are first brought
// together in one register (a word from each of the three loads, by its
// place modulo 3), then put in pixel order.
[[gnu::target("avx2")]] int PackSubpixelsAvx2(const uint32_t* s, uint32_t* row, int pixels) {
    const __m256i toRed = _mm256_setr_epi32(0, 3, 6, 1, 4, 7, 2, 5),
                  toGreen = _mm256_setr_epi32(1, 4, 7, 2, 5, 0, 3, 6),
                  toBlue = _mm256_setr_epi32(2, 5, 0, 3, 6, 1, 4, 7);
    const __m256i red = _mm256_set1_epi32(0xFF0000), green = _mm256_set1_epi32(0x00FF00),
                  blue = _mm256_set1_epi32(0x0000FF);
    int p = 0;
    for (; p + 8 <= pixels; p += 8) {
        const __m256i* in = reinterpret_cast<const __m256i*>(s + 3 * p);
        const __m256i a = _mm256_loadu_si256(in), b = _mm256_loadu_si256(in + 1),
                      c = _mm256_loadu_si256(in + 2);
        // Red sits in words 0, 3, 6 … 21 of the 24: places 0, 3, 6 of a, places 1, 4, 7 of b
        // (blend mask 0x92) and places 2, 5 of c (mask 0x24). u therefore holds all eight reds,
        // and toRed reads places 0, 3, 6, 1, 4, 7, 2, 5 in pixel order. v and w do the same for
        // green and blue.
        const __m256i u = _mm256_blend_epi32(_mm256_blend_epi32(a, b, 0x92), c, 0x24);
        const __m256i v = _mm256_blend_epi32(_mm256_blend_epi32(a, b, 0x24), c, 0x49);
        const __m256i w = _mm256_blend_epi32(_mm256_blend_epi32(a, b, 0x49), c, 0x92);
        const __m256i px = _mm256_or_si256(
            _mm256_or_si256(_mm256_and_si256(_mm256_permutevar8x32_epi32(u, toRed), red),
                            _mm256_and_si256(_mm256_permutevar8x32_epi32(v, toGreen), green)),
            _mm256_and_si256(_mm256_permutevar8x32_epi32(w, toBlue), blue));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(row + p), px);
    }
    return p;
}

#endif

}  // namespace

uint32_t BlendOne(double t, uint32_t a, uint32_t b) {
#if defined(__x86_64__)
    // SSE2 is the x86-64 baseline, so Widest and Sse2 both take the vector way, and only Plain
    // takes BlendRgb.
    if (g_lanes.load(std::memory_order_relaxed) != RowLanes::Plain) return BlendOneSse2(t, a, b);
#endif
    return BlendRgb(t, a, b);
}

void PackSubpixels(const uint32_t* s, uint32_t* row, int pixels) {
    int p = 0;
#if defined(__x86_64__)
    if (g_lanes.load(std::memory_order_relaxed) == RowLanes::Widest && RowLanesAvx2())
        p = PackSubpixelsAvx2(s, row, pixels);
#endif
    // Finishes the pixels past the last full group of 8, or all of them without AVX2.
    for (; p < pixels; ++p)
        row[p] = (s[3 * p] & 0xFF0000) | (s[3 * p + 1] & 0x00FF00) | (s[3 * p + 2] & 0x0000FF);
}

bool DisplaySamplesInLanes(double xScale, int workWidth) {
    return RowLanesAvx2() && g_lanes.load(std::memory_order_relaxed) == RowLanes::Widest &&
           std::fabs(xScale) * double(workWidth) < 2147483647.0;
}

int DisplaySamples(const uint32_t* in, int displayWidth, double xScale, int workWidth,
                   const int* view, int S, int add, int count, uint32_t* out) {
#if defined(__x86_64__)
    if (DisplaySamplesInLanes(xScale, workWidth))
        return DisplaySamplesAvx2(in, displayWidth, xScale, workWidth, view, S, add, count, out);
#endif
    // Returning 0 leaves the whole row to the caller's scalar code.
    return 0;
}

bool RowLanesAvx2() {
#if defined(__x86_64__)
    // The processor is checked once, on the first call.
    static const bool avx2 = __builtin_cpu_supports("avx2");
    return avx2;
#else
    return false;
#endif
}

void UseRowLanes(RowLanes lanes) {
    g_lanes.store(lanes, std::memory_order_relaxed);
}

bool AllFractions(const double* weight, int count) {
    for (int k = 0; k < count; ++k)
        if (!(weight[k] >= 0.0 && weight[k] <= 1.0)) return false;
    return true;
}

void BlendWithPrevious(const double* weight, const uint32_t* c, uint32_t* out, int count,
                       bool fractions) {
    // done counts the samples the lanes wrote. With AVX2 and count 13, 8 go through the lanes and
    // BlendPlain does the remaining 5. Under Plain, or off x86-64, BlendPlain does all of them.
    int done = 0;
#if defined(__x86_64__)
    const RowLanes lanes = g_lanes.load(std::memory_order_relaxed);
    if (lanes == RowLanes::Widest && RowLanesAvx2())
        done = fractions ? BlendAvx2<false>(weight, c, out, count)
                         : BlendAvx2<true>(weight, c, out, count);
    else if (lanes != RowLanes::Plain)
        done = BlendSse2(weight, c, out, count);
#endif
    BlendPlain(weight, c, out, done, count);
}
