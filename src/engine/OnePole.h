#pragma once

#include <cmath>

namespace hl72
{
// Coefficient of a one-pole follower with time constant `seconds`: each sample it moves
// (target - value) x coefficient, reaching 1 - 1/e of a step after `seconds`.
inline float onePoleCoefficient(double seconds, double sampleRate) noexcept
{
    return static_cast<float>(1.0 - std::exp(-1.0 / (seconds * sampleRate)));
}
} // namespace hl72
