#include "engine/SpeedAndPitch.h"

#include "engine/MusicalIntervals.h"

#include <algorithm>
#include <cmath>

namespace hl72
{
namespace
{
enum PitchMode : int
{
    speedAndPitch = 0,
    justPitch = 1,
    justSpeed = 2
};

// A choice parameter's raw value as an index 0 ... 2 (truncated; a NaN reads 0).
int choiceIndex(float raw) noexcept
{
    return static_cast<int>(std::max(0.0f, std::min(raw, 2.0f)));
}
} // namespace

SpeedAndPitch resolveSpeedAndPitch(float speed, bool musicalSpeedOn, float musicalModeRaw,
                                   float pitchModeRaw) noexcept
{
    float s = speed;
    if (musicalSpeedOn)
        s = musical::applyBehaviour(s, static_cast<musical::Behaviour>(choiceIndex(musicalModeRaw)));

    const float semis = musical::semisFromSpeed(s);
    switch (choiceIndex(pitchModeRaw))
    {
    case justPitch: // the voice keeps its speed; the shifter does the pitch
        return {s, 50.0f, true, semis};
    case justSpeed: // varispeed, with its pitch change shifted back
        return {s, s, true, -semis};
    default:
        return {s, s, false, 0.0f};
    }
}

float speedRatioForSpeed(float speed) noexcept
{
    if (!(speed > 0.0f)) // also catches a NaN
        return 0.25f;
    return std::exp2(4.0f * std::min(speed, 100.0f) / 100.0f - 2.0f);
}
} // namespace hl72
