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

// One step of a one-pole follower that arrives: within 1e-6 of the target, or once a step no longer
// changes the value in single precision (it would stall just short of the target for good), the
// value lands on the target.
inline float followOnePole(float value, float target, float coefficient) noexcept
{
    const float next = value + (target - value) * coefficient;
    return next == value || std::abs(target - next) <= 1e-6f ? target : next;
}
} // namespace hl72
