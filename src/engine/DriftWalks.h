#pragma once

#include "engine/EngineRandom.h"

#include <cmath>
#include <cstdint>

namespace hl72
{
// The slow and fast random walks behind the drift and texture knobs, and the drift depth and
// Breathe/Scan mix that follow their per-slice targets. The voice renderer and the Stakeout wow
// read the values; the engine advances the walks once per active sample.
class DriftWalks
{
public:
    static constexpr std::uint32_t kDriftSeed = 18386;
    static constexpr std::uint32_t kJitterSeed = 7405;

    struct State
    {
        float driftDepth = 0.0f;        // follows the drift amount, snapped on every capture
        float breatheMix = 0.0f;        // 0 Scan, 1 Breathe, gliding between them
        float driftWander = 0.0f;       // slow walk towards driftWanderTarget
        float driftWanderTarget = 0.0f; // redrawn at the end of each drift period
        int driftCounter = 0;
        int driftPeriod = 1; // samples; 1 after a reset so the first draw comes on the first sample
        EngineRandom driftSeed{kDriftSeed};
        float jitterWander = 0.0f;       // fast walk towards jitterWanderTarget
        float jitterWanderTarget = 0.0f; // redrawn every 50 ms
        float jitterCounter = 0.0f;
        EngineRandom jitterSeed{kJitterSeed};
    };

    // Sets the sample rate and resets the walks.
    void prepare(double sampleRate) noexcept;

    // Restarts both walks from their seeds. The depth and mix jump to the last slice's targets:
    // nothing glides after a reset.
    void reset() noexcept;

    // This slice's drift amount (0..100, already scaled for the era) and style.
    void setSlice(float driftAmount0to100, bool breathe) noexcept;

    // One sample of the texture jitter walk (frozen voice only).
    void advanceJitter() noexcept
    {
        st.jitterCounter += 1.0f;
        if (st.jitterCounter >= jitterInterval)
        {
            st.jitterCounter = 0.0f;
            st.jitterWanderTarget = st.jitterSeed.next();
        }
        st.jitterWander += (st.jitterWanderTarget - st.jitterWander) * 0.0006f;
    }

    // One sample of the drift walk, then the depth and mix followers.
    void advanceDrift() noexcept
    {
        if (++st.driftCounter >= st.driftPeriod)
        {
            st.driftCounter = 0;
            st.driftPeriod = periodForAmount;
            st.driftWanderTarget = st.driftSeed.next();
        }
        st.driftWander += (st.driftWanderTarget - st.driftWander) * 0.0004f;
        follow(st.driftDepth, driftTarget, 0.00001f);
        follow(st.breatheMix, breatheTarget, 0.0001f);
    }

    // A capture starts its voice at the full drift depth rather than gliding into it.
    void snapDepthToTarget() noexcept { st.driftDepth = driftTarget; }

    // Depth and style jump to this slice's targets (the first slice after a reset).
    void snapToTargets() noexcept
    {
        st.driftDepth = driftTarget;
        st.breatheMix = breatheTarget;
    }

    float driftDepth() const noexcept { return st.driftDepth; }
    float breatheMix() const noexcept { return st.breatheMix; }
    float driftWander() const noexcept { return st.driftWander; }
    float jitterWander() const noexcept { return st.jitterWander; }
    float lfoRate() const noexcept { return rateHz; } // scan and wow LFO, Hz

    const State& state() const noexcept { return st; }

private:
    // Moves value 0.0005 of the way to target and lands on it once within snapWithin. Near a
    // target of about 0.13 or more the step drops below a float's resolution before the value is
    // that close, and the value would stall just short of it for good: it lands then too.
    static void follow(float& value, float target, float snapWithin) noexcept
    {
        if (value == target)
            return;
        const float next = value + (target - value) * 0.0005f;
        value = next == value || std::abs(target - next) <= snapWithin ? target : next;
    }

    void updatePeriod() noexcept;

    State st;
    double sampleRate = 44100.0;
    float amount = 0.0f; // drift 0..1
    float driftTarget = 0.0f, breatheTarget = 0.0f, rateHz = 0.04f;
    float jitterInterval = 2205.0f; // 50 ms in samples
    int periodForAmount = 1;        // drift period for the current amount, taken at each period end
};
} // namespace hl72
