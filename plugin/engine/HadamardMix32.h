#pragma once

#include "plugin/engine/FastMath.h"

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define TARNWHISTLE_HADAMARD_SSE2 1
#endif

namespace tarnwhistle
{

/** The 32-point fast Walsh-Hadamard transform in natural (Sylvester) order,
    in place, normalised by 1/sqrt(32) so that it preserves energy. Leaves
    non-finite values as they come out; see hadamardMix32. */
inline void hadamardTransform32(float* v) noexcept
{
    constexpr float scale = 0.17677669529663688f;
#if TARNWHISTLE_HADAMARD_SSE2
    // Butterflies of span 1 and 2 inside each group of four, by shuffles; the
    // spans 4, 8 and 16 pair whole groups.
    const __m128 signOdd = _mm_setr_ps(1.0f, -1.0f, 1.0f, -1.0f);
    const __m128 signHigh = _mm_setr_ps(1.0f, 1.0f, -1.0f, -1.0f);
    __m128 x[8];
    for (int g = 0; g < 8; ++g)
    {
        const __m128 p = _mm_loadu_ps(v + 4 * g);
        const __m128 span1 = _mm_add_ps(_mm_shuffle_ps(p, p, _MM_SHUFFLE(2, 3, 0, 1)), _mm_mul_ps(p, signOdd));
        x[g] = _mm_add_ps(_mm_shuffle_ps(span1, span1, _MM_SHUFFLE(1, 0, 3, 2)), _mm_mul_ps(span1, signHigh));
    }
    for (int h = 1; h < 8; h *= 2)
        for (int start = 0; start < 8; start += 2 * h)
            for (int g = start; g < start + h; ++g)
            {
                const __m128 a = x[g];
                const __m128 b = x[g + h];
                x[g] = _mm_add_ps(a, b);
                x[g + h] = _mm_sub_ps(a, b);
            }
    const __m128 s = _mm_set1_ps(scale);
    for (int g = 0; g < 8; ++g)
        _mm_storeu_ps(v + 4 * g, _mm_mul_ps(x[g], s));
#else
    for (int h = 1; h < 32; h *= 2)
        for (int start = 0; start < 32; start += 2 * h)
            for (int i = start; i < start + h; ++i)
            {
                const float a = v[i];
                const float b = v[i + h];
                v[i] = a + b;
                v[i + h] = a - b;
            }
    for (int i = 0; i < 32; ++i)
        v[i] *= scale;
#endif
}

/** hadamardTransform32, then any value that is not finite is set to 0, so one
    bad line cannot poison the rest. */
inline void hadamardMix32(float* v) noexcept
{
    hadamardTransform32(v);
    for (int i = 0; i < 32; ++i)
        v[i] = fastmath::isFinite(v[i]) ? v[i] : 0.0f;
}

} // namespace tarnwhistle
