#pragma once

#include <cstdint>
#include <cstring>

namespace hl72
{
// Natural logarithm for positive, finite, normal floats: within 3e-7 relative of std::log.
// Branch-free and inline (exponent from the bits, an odd series in (m - 1) / (m + 1) for the
// mantissa), so sample loops that use it vectorise; std::log is a library call per sample.
inline float fastLn(float v) noexcept
{
    std::uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    auto exponent = static_cast<float>(static_cast<int>((bits >> 23) & 0xffu) - 127);
    bits = (bits & 0x007fffffu) | 0x3f800000u; // mantissa in [1, 2)
    float m;
    std::memcpy(&m, &bits, sizeof m);
    // Centre the mantissa on 1: [sqrt(1/2), sqrt(2)) keeps the series short.
    const bool high = m > 1.41421356f;
    m = high ? m * 0.5f : m;
    exponent += high ? 1.0f : 0.0f;
    const float s = (m - 1.0f) / (m + 1.0f);
    const float s2 = s * s;
    const float series = s * (2.0f + s2 * (0.666666667f + s2 * (0.4f + s2 * (0.285714286f + s2 * 0.222222222f))));
    return exponent * 0.693147181f + series;
}
} // namespace hl72
