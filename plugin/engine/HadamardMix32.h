#pragma once

#include "plugin/engine/FastMath.h"

namespace tarnwhistle
{

/** In-place 32-point fast Walsh-Hadamard transform in natural (Sylvester)
    order, normalised by 1/sqrt(32) so that it preserves energy. Any value that
    comes out non-finite is set to 0, so one bad line cannot poison the rest. */
inline void hadamardMix32(float* v) noexcept
{
    for (int h = 1; h < 32; h *= 2)
    {
        for (int start = 0; start < 32; start += 2 * h)
        {
            for (int i = start; i < start + h; ++i)
            {
                const float a = v[i];
                const float b = v[i + h];
                v[i] = a + b;
                v[i + h] = a - b;
            }
        }
    }

    for (int i = 0; i < 32; ++i)
    {
        const float scaled = v[i] * 0.17677669529663688f;
        v[i] = fastmath::isFinite(scaled) ? scaled : 0.0f;
    }
}

} // namespace tarnwhistle
