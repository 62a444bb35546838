#pragma once

#include "plugin/engine/FastMath.h"

#include <cstring>

#if defined(__GNUC__) && !defined(__clang__)
#define TARNWHISTLE_HADAMARD_VECTOR_EXTENSIONS 1
#elif defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define TARNWHISTLE_HADAMARD_SSE2 1
#endif

namespace tarnwhistle
{

#if TARNWHISTLE_HADAMARD_VECTOR_EXTENSIONS
/** Eight lanes of the transform: one register each where the caller is built
    for 256-bit vectors, a pair of 128-bit ones elsewhere. */
typedef float HadamardLanes8 __attribute__((vector_size(32)));

/** hadamardTransform32 on values already held as four groups of eight, so a
    caller that goes on with vectors of its own needs no trip through memory
    (where a wide load of narrower stores just made stalls). */
inline void hadamardTransform32(HadamardLanes8* g) noexcept
{
    typedef HadamardLanes8 Vec8;
    typedef int Lanes8 __attribute__((vector_size(32)));
    constexpr float scale = 0.17677669529663688f;
    // Spans 1, 2 and 4 pair lanes inside a vector (each lane adds its partner,
    // the upper one of a pair negated first); spans 8 and 16 pair vectors.
    const Vec8 sign1{1.0f, -1.0f, 1.0f, -1.0f, 1.0f, -1.0f, 1.0f, -1.0f};
    const Vec8 sign2{1.0f, 1.0f, -1.0f, -1.0f, 1.0f, 1.0f, -1.0f, -1.0f};
    const Vec8 sign4{1.0f, 1.0f, 1.0f, 1.0f, -1.0f, -1.0f, -1.0f, -1.0f};
    for (int i = 0; i < 4; ++i)
    {
        Vec8 p = g[i];
        p = __builtin_shuffle(p, Lanes8{1, 0, 3, 2, 5, 4, 7, 6}) + p * sign1;
        p = __builtin_shuffle(p, Lanes8{2, 3, 0, 1, 6, 7, 4, 5}) + p * sign2;
        p = __builtin_shuffle(p, Lanes8{4, 5, 6, 7, 0, 1, 2, 3}) + p * sign4;
        g[i] = p;
    }
    const Vec8 a0 = g[0], a1 = g[1], a2 = g[2], a3 = g[3];
    const Vec8 b0 = a0 + a1, b1 = a0 - a1, b2 = a2 + a3, b3 = a2 - a3;
    const Vec8 s{scale, scale, scale, scale, scale, scale, scale, scale};
    g[0] = (b0 + b2) * s;
    g[1] = (b1 + b3) * s;
    g[2] = (b0 - b2) * s;
    g[3] = (b1 - b3) * s;
}
#endif

/** The 32-point fast Walsh-Hadamard transform in natural (Sylvester) order,
    in place, normalised by 1/sqrt(32) so that it preserves energy. Leaves
    non-finite values as they come out; see hadamardMix32. */
inline void hadamardTransform32(float* v) noexcept
{
#if TARNWHISTLE_HADAMARD_VECTOR_EXTENSIONS
    HadamardLanes8 g[4];
    std::memcpy(g, v, sizeof(g));
    hadamardTransform32(g);
    std::memcpy(v, g, sizeof(g));
#elif TARNWHISTLE_HADAMARD_SSE2
    constexpr float scale = 0.17677669529663688f;
    // Butterflies of span 1 and 2 inside each group of four, by shuffles; the
    // spans 4, 8 and 16 pair whole groups.
    const __m128 signOdd = _mm_setr_ps(1.0f, -1.0f, 1.0f, -1.0f);
    const __m128 signHigh = _mm_setr_ps(1.0f, 1.0f, -1.0f, -1.0f);
    const auto inGroup = [&](int g)
    {
        const __m128 p = _mm_loadu_ps(v + 4 * g);
        const __m128 span1 =
            _mm_add_ps(_mm_shuffle_ps(p, p, _MM_SHUFFLE(2, 3, 0, 1)), _mm_mul_ps(p, signOdd));
        return _mm_add_ps(_mm_shuffle_ps(span1, span1, _MM_SHUFFLE(1, 0, 3, 2)), _mm_mul_ps(span1, signHigh));
    };
    const __m128 g0 = inGroup(0), g1 = inGroup(1), g2 = inGroup(2), g3 = inGroup(3);
    const __m128 g4 = inGroup(4), g5 = inGroup(5), g6 = inGroup(6), g7 = inGroup(7);

    // Span 4 (neighbouring groups), written out so the groups stay in registers.
    const __m128 a0 = _mm_add_ps(g0, g1), a1 = _mm_sub_ps(g0, g1);
    const __m128 a2 = _mm_add_ps(g2, g3), a3 = _mm_sub_ps(g2, g3);
    const __m128 a4 = _mm_add_ps(g4, g5), a5 = _mm_sub_ps(g4, g5);
    const __m128 a6 = _mm_add_ps(g6, g7), a7 = _mm_sub_ps(g6, g7);
    // Span 8.
    const __m128 b0 = _mm_add_ps(a0, a2), b2 = _mm_sub_ps(a0, a2);
    const __m128 b1 = _mm_add_ps(a1, a3), b3 = _mm_sub_ps(a1, a3);
    const __m128 b4 = _mm_add_ps(a4, a6), b6 = _mm_sub_ps(a4, a6);
    const __m128 b5 = _mm_add_ps(a5, a7), b7 = _mm_sub_ps(a5, a7);
    // Span 16, then the scale.
    const __m128 s = _mm_set1_ps(scale);
    _mm_storeu_ps(v + 0, _mm_mul_ps(_mm_add_ps(b0, b4), s));
    _mm_storeu_ps(v + 4, _mm_mul_ps(_mm_add_ps(b1, b5), s));
    _mm_storeu_ps(v + 8, _mm_mul_ps(_mm_add_ps(b2, b6), s));
    _mm_storeu_ps(v + 12, _mm_mul_ps(_mm_add_ps(b3, b7), s));
    _mm_storeu_ps(v + 16, _mm_mul_ps(_mm_sub_ps(b0, b4), s));
    _mm_storeu_ps(v + 20, _mm_mul_ps(_mm_sub_ps(b1, b5), s));
    _mm_storeu_ps(v + 24, _mm_mul_ps(_mm_sub_ps(b2, b6), s));
    _mm_storeu_ps(v + 28, _mm_mul_ps(_mm_sub_ps(b3, b7), s));
#else
    constexpr float scale = 0.17677669529663688f;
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
