/*
 * Runs the macro stages on one stereo slice in a fixed order: motion, damage, the PM drive, the
 * band-limit filters, dust, then the focus EQ. Where it can, the band-limit filters run inside the
 * dust's noise loop. Call setSlice before each process call. It hands targets to the stages,
 * recomputes the drive and its normaliser only when the drive value moves, and passes new dust
 * parameters only when the dust knob or the era changes. The PM drive's saturator, DC-blocker
 * history and 30 ms fade are kept here; every other stage keeps its own state.
 */
#include "engine/macros/MacroChain.h"

#include "engine/SimdClones.h"

#include "engine/FastTanh.h"

#include <algorithm>
#include <cmath>

namespace hl72
{
namespace
{
constexpr double kTwoPi = 6.283185307179586;
}

void MacroChain::prepare(double newSampleRate, int maxSliceLength)
{
    sampleRate = newSampleRate;
    motionStage.prepare(sampleRate);
    damageStage.prepare(sampleRate);
    for (auto& f : bandLimitFilters)
        f.prepare(sampleRate);
    dust.prepare(sampleRate, maxSliceLength);
    focusStage.prepare(sampleRate);
    // Pole of the 10 Hz DC blocker, 1 - 2π·10/fs: about 0.99858 at 44.1 kHz.
    dcR = static_cast<float>(1.0 - kTwoPi * 10.0 / sampleRate);
    // The drive fade takes floor(0.03·fs) steps, which is 1323 at 44.1 kHz.
    pmMix.reset(static_cast<int>(std::floor(0.03 * sampleRate)));
    // Runs last, so a new prepare also drops the drive fade, the blocker history and every stage's
    // filter state.
    reset();
}

void MacroChain::reset() noexcept
{
    motionStage.reset();
    damageStage.reset();
    for (auto& f : bandLimitFilters)
        f.reset();
    dust.reset();
    focusStage.reset();
    // A damage knob of 0..100 always gives a drive of at least 1, so -1 fails the change test on
    // the first slice and the drive and normaliser are computed then.
    pmDriveValue = -1.0f;
    pmDriveNormValue = 1.0f;
    pmDriveActive = false;
    shapeDrive = shapeNorm = 1.0f;
    pmMix.setCurrentAndTargetValue(0.0f);
    std::fill(std::begin(dcPrevIn), std::end(dcPrevIn), 0.0f);
    std::fill(std::begin(dcPrevOut), std::end(dcPrevOut), 0.0f);
    // Below any 0..100 knob value, so the first slice after a reset always hands parameters to the
    // dust.
    lastDust = -1.0f;
    lastDustPm = false;
}

void MacroChain::setSlice(float macDamage, float macMotion, float macFocus, float macDust,
                          bool pmEra) noexcept
{
    // In the PM era, damage 0 and focus 50 are the neutral settings, so those Custom stages glide
    // out and bypass themselves.
    damageStage.setAmount(pmEra ? 0.0f : macDamage / 100.0f);
    motionStage.setSlice(macMotion / 100.0f, pmEra);
    focusStage.setFocus(pmEra ? 50.0f : macFocus);

    // The drive rises 0.012 per damage step: damage 50 gives 1.6 and damage 100 gives 2.2. Outside
    // PM it is 1, which keeps the drive off.
    const float d = pmEra ? 1.0f + 0.012f * macDamage : 1.0f;
    if (std::abs(d - pmDriveValue) > 0.0001f)
    {
        pmDriveValue = d;
        pmDriveActive = d > 1.001f;
        pmDriveNormValue = 1.0f;
        if (pmDriveActive)
        {
            // The reciprocal of the saturator's slope at zero: small signals keep unity gain.
            const double dd = static_cast<double>(d);
            // The difference over ±0.001 is the slope at zero, about 0.002·d, so the norm is about
            // 1/d. For d = 2.2 it is about 0.4545. The max keeps the divisor above zero.
            pmDriveNormValue = static_cast<float>(
                0.002 / std::max(0.000001, std::tanh(0.001 * dd) - std::tanh(-0.001 * dd)));
            shapeDrive = d;
            shapeNorm = pmDriveNormValue;
        }
    }
    // This only sets the target; processPmDrive steps the 30 ms ramp.
    pmMix.setTargetValue(pmDriveActive ? 1.0f : 0.0f);

    if (macDust != lastDust || pmEra != lastDustPm)
    {
        lastDust = macDust;
        lastDustPm = pmEra;
        dust.setParams(GlobalDust::paramsFor(macDust, pmEra));
    }
}

HL72_SIMD_CLONES void MacroChain::process(float* left, float* right, int n) noexcept
{
    motionStage.process(left, right, n);
    damageStage.process(left, right, n);
    processPmDrive(left, right, n);
    // The band limit runs in the dust's noise loop when it can: both are chains of filters that
    // wait on their own last results, and side by side (in shared lanes) each fills the other's
    // waiting time.
    ChannelFilter::StereoRun bandLimit(bandLimitFilters[0], bandLimitFilters[1]);
    if (!dust.drawNoiseAheadAlongside(n, bandLimit.lowpassLanes(), bandLimit.highpassLanes(), left, right))
        for (int i = 0; i < n; ++i)
            bandLimit.process(left[i], right[i]);
    bandLimit.store();
    dust.process(left, right, n);
    focusStage.process(left, right, n);
}

HL72_SIMD_CLONES void MacroChain::processPmDrive(float* left, float* right, int n) noexcept
{
    const bool fading = pmMix.isSmoothing();
    // The blocker history is cleared while fully off, so a later fade-in starts from rest and not
    // from old values.
    if (!fading && pmMix.getCurrentValue() <= 0.0f)
    {
        dcPrevIn[0] = dcPrevIn[1] = dcPrevOut[0] = dcPrevOut[1] = 0.0f;
        return;
    }

    const float drive = shapeDrive, norm = shapeNorm, r = dcR;
    float inL = dcPrevIn[0], inR = dcPrevIn[1], outL = dcPrevOut[0], outR = dcPrevOut[1];
    // Per sample: saturate, scale by norm, then a one-pole DC blocker out = y - yPrev + r·outPrev,
    // updating the locals captured by reference.
    const auto drivenL = [&](float x) noexcept
    {
        const float y = fastTanh(x * drive) * norm;
        outL = y - inL + r * outL;
        inL = y;
        return outL;
    };
    const auto drivenR = [&](float x) noexcept
    {
        const float y = fastTanh(x * drive) * norm;
        outR = y - inR + r * outR;
        inR = y;
        return outR;
    };

    if (fading)
    {
        // Switching the drive on or off crossfades with the undriven signal.
        auto mix = pmMix;
        for (int i = 0; i < n; ++i)
        {
            const float m = mix.getNextValue();
            const float xL = left[i], xR = right[i];
            // m = 0 gives the dry input and m = 1 the driven output. The blocker runs on every
            // sample, so its history stays current through the fade.
            left[i] = xL + (drivenL(xL) - xL) * m;
            right[i] = xR + (drivenR(xR) - xR) * m;
        }
        pmMix = mix;
    }
    else
    {
        for (int i = 0; i < n; ++i)
        {
            left[i] = drivenL(left[i]);
            right[i] = drivenR(right[i]);
        }
    }

    // Blocker history carried into the next slice.
    dcPrevIn[0] = inL;
    dcPrevIn[1] = inR;
    dcPrevOut[0] = outL;
    dcPrevOut[1] = outR;
}
} // namespace hl72
