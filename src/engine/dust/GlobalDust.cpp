#include "engine/dust/GlobalDust.h"

#include "engine/SimdClones.h"

#include "engine/OnePole.h"
#include "engine/RampFill.h"

#include "engine/FastTanh.h"
#include "engine/StereoLanes.h"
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

void GlobalDust::prepare(double newSampleRate, int maxBlockSize)
{
    noiseAheadL.assign(static_cast<size_t>(std::max(0, maxBlockSize)), 0.0f);
    noiseAheadR.assign(static_cast<size_t>(std::max(0, maxBlockSize)), 0.0f);
    noiseAheadCount = 0;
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
    noiseAheadCount = 0;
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

    // Noise drawn ahead is for this call only.
    const bool drawnAhead = noiseAheadCount == numSamples;
    noiseAheadCount = 0;

    if (!enabledSmooth.isSmoothing() && enabledSmooth.getCurrentValue() <= 0.0002f)
    {
        skipWhileOff(numSamples);
        return;
    }

    for (int start = 0; start < numSamples; start += kChunk)
        processChunk(left + start, right + start, std::min(kChunk, numSamples - start),
                     drawnAhead ? noiseAheadL.data() + start : nullptr,
                     drawnAhead ? noiseAheadR.data() + start : nullptr);
}

HL72_SIMD_CLONES void GlobalDust::processChunk(float* left, float* right, int n, const float* noiseLeft,
                                               const float* noiseRight) noexcept
{
    // Each step runs over the whole chunk with its state in locals, so the stores of one step do
    // not make the compiler reload the state of another; steps without a recursion are plain
    // loops that vectorise, and the recursions of both channels run side by side.
    float dry[2][kChunk] = {}; // zeroed: the compiler cannot tell that the first n are always written
    float wowed[2][kChunk], delayed[2][kChunk], wet[2][kChunk];
    float enable[kChunk], level[kChunk], noiseGain[kChunk];
    float* const io[2] = {left, right};

    // Non-finite input would otherwise stick in the delay lines, the level follower and the dry mix.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < n; ++i)
            dry[ch][i] = std::isfinite(io[ch][i]) ? io[ch][i] : 0.0f;

    // Wow and flutter, then jitter, on every sample.
    drift.process(dry[0], dry[1], wowed[0], wowed[1], n);
    jitter.process(wowed[0], wowed[1], delayed[0], delayed[1], n);

    fillRamp(enabledSmooth, enable, n);
    fillRamp(levelSmooth, level, n);
    fillRamp(noiseSmooth, noiseGain, n);

    // The ramp moves one way within a chunk, so the samples where the degrade runs (enable above
    // 0.0002) are one contiguous run [first, last).
    int first = 0, last = n;
    while (first < n && !(enable[first] > 0.0002f))
        ++first;
    while (last > first && !(enable[last - 1] > 0.0002f))
        --last;

    if (first < last)
    {
        // Saturation, and the crush of every sample (only those where the sample-and-hold takes
        // a new value are used below; computing all of them keeps the loops free of branches).
        const float gain = normalise ? driveNormValue : 1.0f;
        const float driveGain = driveValue;
        crushTable.setLevels(crushLevelsValue, crushStepValue);
        int index[2][kChunk];
        for (int ch = 0; ch < 2; ++ch)
        {
            float* const y = wet[ch];
            for (int i = first; i < last; ++i)
                y[i] = std::clamp(saturate(delayed[ch][i], driveGain, gain), -1.0f, 1.0f);
            for (int i = first; i < last; ++i)
                index[ch][i] = crushTable.indexFor(y[i]);
            for (int i = first; i < last; ++i)
                y[i] = crushTable.valueAt(index[ch][i], y[i]);
        }

        // Sample-and-hold, the gated noise, tone low-pass and DC blocker, both channels at once:
        // in the noise generator's loop, or over the noise drawn ahead.
        const float period = holdPeriodValue, tone = toneCoeff, r = dcR;
        Float2 counter = lanes(holdCounter[0], holdCounter[1]);
        Float2 crushed = lanes(heldCrushed[0], heldCrushed[1]);
        Float2 low = lanes(toneState[0], toneState[1]);
        Float2 prevIn = lanes(dcPrevIn[0], dcPrevIn[1]), prevOut = lanes(dcPrevOut[0], dcPrevOut[1]);
        float* const wetL = wet[0] + first;
        float* const wetR = wet[1] + first;
        const float* const gainAt = noiseGain + first;
        // The noise gate follows the dry input's level: fast attack, slow release.
        float env = envelope;
        const float attack = envAttack, release = envRelease;
        const float* const dryL = dry[0] + first;
        const float* const dryR = dry[1] + first;
        const auto step = [&](int i, Float2 noiseSample) noexcept
        {
            const float x = std::max(std::abs(dryL[i]), std::abs(dryR[i]));
            env += (x - env) * (x > env ? attack : release);
            const float noiseLevel = gainAt[i] * std::clamp(12.0f * env, 0.0f, 1.0f);

            counter += 1.0f;
            const auto update = counter >= period;
            counter = update ? counter - period : counter;
            crushed = update ? lanes(wetL[i], wetR[i]) : crushed;
            const Float2 t = noiseSample * noiseLevel + crushed;
            low += (t - low) * tone;
            const Float2 o = low - prevIn + r * prevOut;
            prevIn = low;
            prevOut = o;
            wetL[i] = o[0];
            wetR[i] = o[1];
        };
        // Noise drawn ahead covers every sample (the stage runs steadily), so [first, last) is the
        // whole chunk.
        if (noiseLeft != nullptr && first == 0 && last == n)
        {
            for (int i = 0; i < n; ++i)
                step(i, lanes(noiseLeft[i], noiseRight[i]));
        }
        else
        {
            noise.generate(last - first, step);
        }
        envelope = env;
        holdCounter[0] = counter[0];
        holdCounter[1] = counter[1];
        heldCrushed[0] = crushed[0];
        heldCrushed[1] = crushed[1];
        toneState[0] = low[0];
        toneState[1] = low[1];
        dcPrevIn[0] = prevIn[0];
        dcPrevIn[1] = prevIn[1];
        dcPrevOut[0] = prevOut[0];
        dcPrevOut[1] = prevOut[1];
    }

    for (int ch = 0; ch < 2; ++ch)
    {
        float* const y = wet[ch];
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
