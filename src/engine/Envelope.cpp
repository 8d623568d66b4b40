/*
 * Maps the envelope knobs to one-pole coefficients and sets the freeze envelope's fixed rates. The
 * transition methods here only change state; step(), stepClear() and stepDuck() then follow that
 * state sample by sample.
 */
#include "engine/Envelope.h"

#include "engine/OnePole.h"

#include <algorithm>
#include <cmath>

namespace hl72
{
namespace
{

// Knob values above 100 count as 100; negative ones give the knob-at-0 time.
double knobTime(float knob, double shortest, double range)
{
    const double k = std::clamp(static_cast<double>(knob), 0.0, 100.0) / 100.0;
    // The knob law is exponential: attack runs from 2 ms to 3 s, and at knob 50 it is 0.002 *
    // sqrt(1500), about 77 ms.
    return shortest * std::pow(range, k);
}
} // namespace

AdsrSettings AdsrSettings::fromKnobs(float attack, float decay, float sustain, float release, double sampleRate) noexcept
{
    const double ta = knobTime(attack, 0.002, 1500.0);
    const double td = knobTime(decay, 0.01, 300.0);
    const double tr = knobTime(release, 0.01, 500.0);
    AdsrSettings s;
    s.attackCoef = onePoleCoefficient(std::max(ta, 0.0001), sampleRate);
    s.decayCoef = onePoleCoefficient(std::max(td, 0.0001), sampleRate);
    s.releaseCoef = onePoleCoefficient(std::max(tr, 0.0001), sampleRate);
    s.sustainLevel = std::min(sustain, 100.0f) / 100.0f;
    s.decaySamples = static_cast<int>(td * sampleRate);
    return s;
}

void FreezeEnvelope::prepare(double sampleRate) noexcept
{
    // The clear fade drops by this much per sample, so a wipe lasts 40 ms, which is 1920 samples
    // at 48 kHz.
    clearStep = static_cast<float>(1.0 / (0.04 * sampleRate));
    fastReleaseCoef = onePoleCoefficient(0.15, sampleRate);
    reset();
}

void FreezeEnvelope::reset() noexcept
{
    state = idle;
    envValue = 0.0f;
    duckLevel = 0.0f;
    fastRelease = false;
    clearRequest = false;
    clearing = false;
    clearFade = 1.0f;
    postClearBlock = false;
}

void FreezeEnvelope::startAttack() noexcept
{
    state = attack;
    clearing = false;
    clearFade = 1.0f;
    fastRelease = false;
}

void FreezeEnvelope::releaseIfHeld() noexcept
{
    if (state == attack || state == decay)
        state = release;
}

void FreezeEnvelope::releaseFast() noexcept
{
    if (state == idle)
        return;
    // step() then uses the larger of the 150 ms coefficient and the knob's release coefficient, so
    // a release knob slower than 150 ms is overridden until the envelope goes idle.
    state = release;
    fastRelease = true;
}


} // namespace hl72
