#pragma once

#include <algorithm>
#include <cmath>

namespace hl72
{
// The five freeze modes: the smoothed playback direction (Reverse) and the smoothed shares of
// Swell, Stutter and Ghost, with the colour and gain each applies to the held sound.
class FreezeModes
{
public:
    enum Mode : int
    {
        normal = 0,
        reverse = 1,
        swell = 2,
        stutter = 3,
        ghost = 4
    };

    void prepare(double sampleRate) noexcept;
    void reset() noexcept;

    // Per slice: the selected mode and the stutter rate in Hz.
    void setSlice(int mode, float stutterRateHz) noexcept;

    // A fresh capture in Swell restarts the post-capture fade-in.
    void restartSwellRamp() noexcept
    {
        if (currentMode == swell)
            swellRamp = 0.0f;
    }

    // Once per sample after the trigger stage. Once a step leaves all four values where they are,
    // they have come to rest for good (the same values give the same step) until the mode changes,
    // and the steps are skipped.
    void smooth() noexcept
    {
        if (atRest)
            return;
        const float directionNext =
            reverseDirection + ((currentMode == reverse ? -1.0f : 1.0f) - reverseDirection) * directionCoef;
        const float swellNext =
            swellAmount + ((currentMode == swell ? 1.0f : 0.0f) - swellAmount) * shareCoef;
        const float stutterNext =
            stutterAmount + ((currentMode == stutter ? 1.0f : 0.0f) - stutterAmount) * shareCoef;
        const float ghostNext =
            ghostAmount + ((currentMode == ghost ? 1.0f : 0.0f) - ghostAmount) * shareCoef;
        atRest = directionNext == reverseDirection && swellNext == swellAmount &&
                 stutterNext == stutterAmount && ghostNext == ghostAmount;
        reverseDirection = directionNext;
        swellAmount = swellNext;
        stutterAmount = stutterNext;
        ghostAmount = ghostNext;
    }

    // smooth() for each of n samples.
    void smooth(int n) noexcept
    {
        for (int i = 0; i < n && !atRest; ++i)
            smooth();
    }

    // Ghost colour on a rendered sample (before the gain).
    void colour(float& left, float& right) noexcept { colour(left, right, ghostAmount); }
    // ...at the share ghostShareNow that ghostShare() gave for that sample.
    void colour(float& left, float& right, float ghostShareNow) noexcept;

    // The envelope gain g shaped by the swell ramp, swell, stutter and ghost level.
    float shapeGain(float g) noexcept;

    float direction() const noexcept { return reverseDirection; }
    float ghostShare() const noexcept { return ghostAmount; }
    float stutterShare() const noexcept { return stutterAmount; }
    float swellShare() const noexcept { return swellAmount; }

private:
    int currentMode = normal;
    float stutterRate = 4.0f;
    double sampleRate = 44100.0;

    float directionCoef = 0.0f, shareCoef = 0.0f, gateCoef = 0.0f, swellRampCoef = 0.0f, ghostCoef = 0.0f;
    float swellPhaseStep = 0.0f, stutterPhaseStep = 0.0f;

    bool atRest = false; // smooth() has nothing left to do for the current mode
    float reverseDirection = 1.0f;
    float swellAmount = 0.0f, stutterAmount = 0.0f, ghostAmount = 0.0f;
    float swellRamp = 1.0f, swellPhase = 0.0f, stutterPhase = 0.0f, stutterGate = 1.0f;
    float ghostLowL = 0.0f, ghostLowR = 0.0f;
};

inline void FreezeModes::colour(float& left, float& right, float ghostShareNow) noexcept
{
    if (ghostShareNow <= 0.0001f)
        return;
    ghostLowL += (left - ghostLowL) * ghostCoef;
    ghostLowR += (right - ghostLowR) * ghostCoef;
    left += ghostShareNow * (ghostLowL - left);
    right += ghostShareNow * (ghostLowR - right);
}

inline float FreezeModes::shapeGain(float g) noexcept
{
    if (swellRamp < 1.0f)
    {
        swellRamp = std::min(1.0f, swellRamp + (1.02f - swellRamp) * swellRampCoef);
        g *= swellRamp;
    }
    if (swellAmount > 0.0001f)
    {
        swellPhase += swellPhaseStep;
        if (swellPhase >= 1.0f)
            swellPhase -= 1.0f;
        g *= 1.0f - 0.08f * swellAmount * (0.5f + 0.5f * std::sin(6.2831853f * swellPhase));
    }
    if (stutterAmount > 0.0001f)
    {
        stutterPhase += stutterPhaseStep;
        if (stutterPhase >= 1.0f)
            stutterPhase -= 1.0f;
        const float gate = stutterPhase < 0.62f ? 1.0f : 0.0f;
        stutterGate += (gate - stutterGate) * gateCoef;
        g *= 1.0f - stutterAmount * (1.0f - stutterGate);
    }
    if (ghostAmount > 0.0001f)
        g *= 1.0f - 0.1f * ghostAmount;
    return g;
}
} // namespace hl72
