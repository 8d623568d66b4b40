#pragma once

#include <cstdint>
#include <cstring>

namespace hl72
{
// True when x is neither infinite nor NaN: its magnitude bits are at most those of the largest finite float.
inline bool isFiniteSample(float x) noexcept
{
    std::uint32_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return (bits & 0x7fffffffu) <= 0x7f7fffffu;
}

// Branch-free (an integer mask), so loops that use it vectorise.
inline float finiteOrZero(float x) noexcept
{
    std::uint32_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    bits &= 0u - static_cast<std::uint32_t>((bits & 0x7fffffffu) <= 0x7f7fffffu);
    std::memcpy(&x, &bits, sizeof x);
    return x;
}

// Copies n samples replacing every infinity and NaN by 0.
inline void copySanitised(float* dest, const float* src, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        dest[i] = finiteOrZero(src[i]);
}
} // namespace hl72
