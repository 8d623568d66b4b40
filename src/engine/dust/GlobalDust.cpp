#include "engine/dust/GlobalDust.h"

#include "engine/OnePole.h"

#include "engine/FastTanh.h"
#include "engine/TextureCrush.h"

#include <algorithm>
#include <cmath>

namespace hl72
{
namespace
{
constexpr double kTwoPi = 6.283185307179586;

// The saturator's asymmetric shaper A(s) = tanh(k s) / tanh(k): a little harder on the positive
// side (k = 1.081) than on the negative (k = 1.02835).
constexpr double kShapePositive = 1.081;
constexpr double kShapeNegative = 1.02835;
const float kShapePositiveNorm = static_cast<float>(1.0 / std::tanh(kShapePositive));
const float kShapeNegativeNorm = static_cast<float>(1.0 / std::tanh(kShapeNegative));

double shape(double s) noexcept
{
    const double k = s > 0.0 ? kShapePositive : kShapeNegative;
    return std::tanh(k * s) / std::tanh(k);
}

// The saturator of one sample: tanh at the drive, then the asymmetric shaper, times the gain.
inline float saturate(float x, float driveGain, float gain) noexcept
{
    const float s = fastTanh(x * driveGain);
    const bool positive = s > 0.0f;
    const float k = positive ? static_cast<float>(kShapePositive) : static_cast<float>(kShapeNegative);
    const float norm = positive ? kShapePositiveNorm : kShapeNegativeNorm;
    return fastTanh(k * s) * norm * gain;
}

} // namespace

GlobalDust::Params GlobalDust::paramsFor(float macDust, bool pmEra) noexcept
{
    Params p;
    p.normalise = true;
    p.level = 100.0f;
    if (pmEra)
    {
        p.enabled = macDust > 0.25f;
        p.intensity = std::clamp(macDust / 50.0f * 25.0f, 0.0f, 100.0f);
        p.crush = 30.0f;
        p.rateReduce = 30.0f;
        p.noise = 25.0f;
        p.wow = 30.0f;
        p.jitter = 20.0f;
        p.tone = 60.0f;
        return p;
    }
    const float d = std::clamp(macDust / 100.0f, 0.0f, 1.0f);
    p.enabled = macDust > 0.5f;
    p.intensity = 30.0f + 55.0f * d;
    p.crush = 18.0f + 34.0f * d;
    p.rateReduce = 12.0f + 40.0f * d;
    p.noise = 42.0f * d;
    p.wow = 24.0f + 34.0f * d;
    p.jitter = 28.0f * d;
    p.tone = 42.0f - 22.0f * d;
    return p;
}

void GlobalDust::prepare(double newSampleRate)
{
    crushTable.prepare();
    sampleRate = newSampleRate;
    drift.prepare(sampleRate);
    jitter.prepare(sampleRate);
    noise.prepare(sampleRate);
    enabledSmooth.reset(sampleRate, 0.03);
    levelSmooth.reset(sampleRate, 0.03);
    noiseSmooth.reset(sampleRate, 0.05);
    envAttack = onePoleCoefficient(0.005, sampleRate);
    envRelease = onePoleCoefficient(0.3, sampleRate);
    dcR = static_cast<float>(1.0 - kTwoPi * 10.0 / sampleRate);
    applyParams(lastParams, true);
    reset();
}

void GlobalDust::reset() noexcept
{
    drift.reset();
    jitter.reset();
    noise.reset();
    for (auto* ramp : {&enabledSmooth, &levelSmooth, &noiseSmooth})
        ramp->setCurrentAndTargetValue(ramp->getTargetValue());
    for (int ch = 0; ch < 2; ++ch)
    {
        holdCounter[ch] = heldCrushed[ch] = 0.0f;
        toneState[ch] = dcPrevIn[ch] = dcPrevOut[ch] = 0.0f;
    }
    envelope = 0.0f;
}

void GlobalDust::setParams(const Params& params) noexcept
{
    applyParams(params, false);
}

void GlobalDust::applyParams(const Params& p, bool force) noexcept
{
    enabledSmooth.setTargetValue(p.enabled ? 1.0f : 0.0f);
    levelSmooth.setTargetValue(p.level / 100.0f);

    const bool intensityChanged = force || p.intensity != lastParams.intensity;
    const float u = std::clamp(p.intensity / 50.0f, 0.0f, 2.0f);

    if (intensityChanged || p.wow != lastParams.wow)
        drift.setAmount(std::clamp(p.wow * u / 100.0f, 0.0f, 1.0f));

    // Always: the jitter walk's step period changes with the first settings after a prepare.
    jitter.setAmount(std::clamp(p.jitter * u / 100.0f, 0.0f, 1.0f));

    if (intensityChanged || p.crush != lastParams.crush)
    {
        const float c = p.crush * u;
        const int bits =
            c < 0.0f ? 16
                     : std::clamp(static_cast<int>(std::lround(16.0f - 12.0f * std::min(c, 100.0f) / 100.0f)),
                                  2, 16);
        crushLevelsValue = static_cast<float>(1 << (bits - 1));
        crushStepValue = 1.0f / crushLevelsValue;
    }

    if (intensityChanged || p.rateReduce != lastParams.rateReduce)
    {
        const double r = static_cast<double>(p.rateReduce * u);
        const double rate =
            std::max(10.0, sampleRate * (r < 0.0 ? 1.0 : 1.0 - 0.857 * std::min(r, 100.0) / 100.0));
        holdPeriodValue = static_cast<float>(sampleRate / rate);
    }

    if (intensityChanged || p.normalise != lastParams.normalise)
    {
        const double driveGain = 1.0 + 0.4 * std::clamp(static_cast<double>(p.intensity) / 100.0, 0.0, 1.0);
        driveValue = static_cast<float>(driveGain);
        const double slope = shape(std::tanh(0.001 * driveGain)) - shape(std::tanh(-0.001 * driveGain));
        driveNormValue = static_cast<float>(0.002 / std::max(0.000001, slope));
        normalise = p.normalise;
    }

    if (intensityChanged || p.noise != lastParams.noise)
    {
        const float n = u * p.noise;
        noiseSmooth.setTargetValue(n < 0.0f ? 0.0f : 0.12f * std::pow(std::min(n, 100.0f) / 100.0f, 1.5f));
    }

    if (force || p.tone != lastParams.tone)
    {
        const double cutoff = 2200.0 * std::pow(9.090909, static_cast<double>(p.tone) / 100.0);
        toneHz = static_cast<float>(cutoff);
        toneCoeff =
            static_cast<float>(1.0 - std::exp(-kTwoPi * std::min(cutoff, 0.45 * sampleRate) / sampleRate));
        noise.setLowpass(toneHz);
    }

    lastParams = p;
}

void GlobalDust::skipWhileOff(int numSamples) noexcept
{
    // The dust is off and silent: the output is the input and nothing runs. The wow and jitter
    // lines keep their older audio, which the 30 ms fade-in covers when the dust comes back.
    levelSmooth.skip(numSamples);
    noiseSmooth.skip(numSamples);
}

void GlobalDust::process(float* left, float* right, int numSamples) noexcept
{
    if (!drift.isPrepared() || numSamples <= 0)
        return;

    if (!enabledSmooth.isSmoothing() && enabledSmooth.getCurrentValue() <= 0.0002f)
    {
        skipWhileOff(numSamples);
        return;
    }

    for (int start = 0; start < numSamples; start += kChunk)
        processChunk(left + start, right + start, std::min(kChunk, numSamples - start));
}

void GlobalDust::processChunk(float* left, float* right, int n) noexcept
{
    // Each step runs over the whole chunk with its state in locals, so the stores of one step do
    // not make the compiler reload the state of another.
    float dry[2][kChunk], delayed[2][kChunk], wet[2][kChunk];
    float enable[kChunk], level[kChunk], noiseGain[kChunk];
    float* const io[2] = {left, right};

    // Wow and flutter, then jitter, on every sample. Non-finite input would otherwise stick in the
    // level follower and the dry mix.
    for (int i = 0; i < n; ++i)
    {
        const float l = std::isfinite(left[i]) ? left[i] : 0.0f;
        const float r = std::isfinite(right[i]) ? right[i] : 0.0f;
        dry[0][i] = l;
        dry[1][i] = r;
        float wowL = l, wowR = r;
        drift.processSample(wowL, wowR);
        delayed[0][i] = jitter.processSample(0, wowL);
        delayed[1][i] = jitter.processSample(1, wowR);
    }

    for (int i = 0; i < n; ++i)
    {
        enable[i] = enabledSmooth.getNextValue();
        level[i] = levelSmooth.getNextValue();
        noiseGain[i] = noiseSmooth.getNextValue();
    }

    // The ramp moves one way within a chunk, so the samples where the degrade runs (enable above
    // 0.0002) are one contiguous run [first, last).
    int first = 0, last = n;
    while (first < n && !(enable[first] > 0.0002f))
        ++first;
    while (last > first && !(enable[last - 1] > 0.0002f))
        --last;

    // The noise gate follows the dry input's level: fast attack, slow release.
    float env = envelope;
    for (int i = first; i < last; ++i)
    {
        const float x = std::max(std::abs(dry[0][i]), std::abs(dry[1][i]));
        env += (x - env) * (x > env ? envAttack : envRelease);
        noiseGain[i] *= std::clamp(12.0f * env, 0.0f, 1.0f);
    }
    envelope = env;

    const float gain = normalise ? driveNormValue : 1.0f;
    const float driveGain = driveValue, period = holdPeriodValue;
    crushTable.setLevels(crushLevelsValue, crushStepValue);
    const float tone = toneCoeff, r = dcR;
    for (int ch = 0; ch < 2; ++ch)
    {
        float* const y = wet[ch];
        for (int i = first; i < last; ++i)
            y[i] = saturate(delayed[ch][i], driveGain, gain);

        // The crush runs only when the held value changes: between updates its result is the same.
        float counter = holdCounter[ch], crushed = heldCrushed[ch], low = toneState[ch];
        float prevIn = dcPrevIn[ch], prevOut = dcPrevOut[ch];
        for (int i = first; i < last; ++i)
        {
            counter += 1.0f;
            if (counter >= period)
            {
                counter -= period;
                crushed = crushTable.crush(std::clamp(y[i], -1.0f, 1.0f));
            }
            const float t = noise.process(ch) * noiseGain[i] + crushed;
            low += (t - low) * tone;
            const float o = low - prevIn + r * prevOut;
            prevIn = low;
            prevOut = o;
            y[i] = o;
        }
        holdCounter[ch] = counter;
        heldCrushed[ch] = crushed;
        toneState[ch] = low;
        dcPrevIn[ch] = prevIn;
        dcPrevOut[ch] = prevOut;

        // Outside [first, last) the degrade rests and the delayed signal goes through.
        for (int i = 0; i < first; ++i)
            y[i] = delayed[ch][i];
        for (int i = first; i < last; ++i)
            y[i] = delayed[ch][i] + level[i] * (y[i] - delayed[ch][i]);
        for (int i = last; i < n; ++i)
            y[i] = delayed[ch][i];

        float* const out = io[ch];
        for (int i = 0; i < n; ++i)
            out[i] = dry[ch][i] + (y[i] - dry[ch][i]) * enable[i];
    }
}
} // namespace hl72
