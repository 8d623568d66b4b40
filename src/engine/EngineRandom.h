#pragma once

#include <cstdint>

namespace hl72
{
// The engine's random source: a 32-bit linear congruential generator. Each use owns one, seeded
// with a fixed value on prepare, so the same settings and input always render the same sound.
struct EngineRandom
{
    std::uint32_t seed;

    // Advances the state and returns it read as a signed 32-bit integer scaled by 2^-31:
    // uniform in [-1, 1] (the float conversion can round the largest states up to exactly 1).
    float next() noexcept
    {
        seed = seed * 1664525u + 1013904223u; // unsigned: wraps modulo 2^32
        return static_cast<float>(static_cast<std::int32_t>(seed)) * 4.656613e-10f;
    }
};
} // namespace hl72
