#pragma once

namespace hl72
{
// sin(x) for |x| <= 2 as the odd Taylor polynomial to x^13: within 3e-8 of the library sine
// there, and inline so sample loops need no call.
inline float sinTaylor(float x) noexcept
{
    const float x2 = x * x;
    float p = x2 * (1.0f / 6227020800.0f);
    p = x2 * (p - 1.0f / 39916800.0f);
    p = x2 * (p + 1.0f / 362880.0f);
    p = x2 * (p - 1.0f / 5040.0f);
    p = x2 * (p + 1.0f / 120.0f);
    p = x2 * (p - 1.0f / 6.0f);
    return x + x * p;
}

// sin(2 pi p) for a phase p in [0, 1) counted in turns (within 1e-9 of the library sine): the
// phase is folded into a quarter turn, where the polynomial is at its most accurate.
inline float sinTurns(float p) noexcept
{
    float x = p >= 0.5f ? p - 1.0f : p; // [-0.5, 0.5)
    x = x > 0.25f ? 0.5f - x : x;       // sin(pi - a) = sin(a)
    x = x < -0.25f ? -0.5f - x : x;     // [-0.25, 0.25]
    return sinTaylor(x * 6.28318530717958648f);
}
} // namespace hl72
