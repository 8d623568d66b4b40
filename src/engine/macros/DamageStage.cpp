#include "engine/macros/DamageStage.h"

#include "engine/FastSine.h"
#include "engine/FastTanh.h"
#include "engine/TextureCrush.h"

#include <algorithm>
#include <cmath>

namespace hl72
{
namespace
{
constexpr double kTwoPi = 6.283185307179586;
constexpr float kActiveFloor = 0.0001f;

int rampSamples(double sampleRate, double seconds)
{
    return static_cast<int>(std::floor(seconds * sampleRate));
}
} // namespace

void DamageStage::prepare(double newSampleRate)
{
    crushTable.prepare();
    sampleRate = newSampleRate;
    dcR = static_cast<float>(1.0 - kTwoPi * 10.0 / sampleRate);
    compCoeff = static_cast<float>(1.0 - std::exp(-1.0 / (0.02 * sampleRate)));
    const int ramp = rampSamples(sampleRate, 0.03);
    mixSmooth.reset(ramp);
    driveSmooth.reset(ramp);
    makeupSmooth.reset(ramp);
    reset();
}

void DamageStage::reset() noexcept
{
    std::fill(std::begin(lp), std::end(lp), 0.0f);
    std::fill(std::begin(env), std::end(env), 0.0f);
    std::fill(std::begin(dcPrevIn), std::end(dcPrevIn), 0.0f);
    std::fill(std::begin(dcPrevOut), std::end(dcPrevOut), 0.0f);
    lastAmount = 0.0f;
    requested = applied = shapeFor(0.0f);
    mixSmooth.setCurrentAndTargetValue(0.0f);
    driveSmooth.setCurrentAndTargetValue(1.0f);
    makeupSmooth.setCurrentAndTargetValue(1.0f);
}

void DamageStage::setAmount(float amount) noexcept
{
    amount = std::clamp(amount, 0.0f, 1.0f);
    if (amount != lastAmount)
    {
        lastAmount = amount;
        requested = shapeFor(amount);
        // Fading out keeps the shape in use; anything else takes the new one (at a mix that
        // starts from where it is).
        if (amount > 0.0f || !isActive())
            apply(requested);
    }
    mixSmooth.setTargetValue(amount);
}

void DamageStage::apply(const Shape& shape) noexcept
{
    applied = shape;
    driveSmooth.setTargetValue(shape.settings.drive);
    makeupSmooth.setTargetValue(shape.settings.makeup);
}

DamageStage::Shape DamageStage::shapeFor(float a) const noexcept
{
    Shape shape;
    Settings& s = shape.settings;
    s.amount = a;
    s.drive = 1.0f + 2.6f * a;
    s.asymmetry = 0.42f * a;

    // The asymmetric shaper: tanh(k y) / tanh(k), with a steeper k for the positive half.
    const bool shaped = s.asymmetry > 0.001f;
    const double kPos = 1.0 + 0.45 * static_cast<double>(s.asymmetry);
    const double kNeg = 1.0 + 0.45 * 0.35 * static_cast<double>(s.asymmetry);
    if (shaped)
    {
        shape.asymPos = static_cast<float>(kPos);
        shape.asymNeg = static_cast<float>(kNeg);
        shape.asymNormPos = static_cast<float>(1.0 / std::tanh(kPos));
        shape.asymNormNeg = static_cast<float>(1.0 / std::tanh(kNeg));
    }

    // 1 / the saturator's slope at zero, so small signals keep unity gain whatever the drive.
    const auto saturator = [&](double u)
    {
        double y = std::tanh(u * static_cast<double>(s.drive));
        if (shaped)
        {
            const double k = y > 0.0 ? kPos : kNeg;
            y = std::tanh(k * y) / std::tanh(k);
        }
        return y;
    };
    s.slopeNorm = static_cast<float>(0.002 / std::max(0.000001, saturator(0.001) - saturator(-0.001)));

    double fc = 20000.0 * std::pow(0.325, static_cast<double>(a));
    fc = fc < 10.0 ? 10.0 : std::min(fc, 0.45 * sampleRate);
    s.preFilterHz = static_cast<float>(fc);
    shape.preCoeff = static_cast<float>(1.0 - std::exp(-kTwoPi * fc / sampleRate));

    s.crushMix = std::clamp((a - 0.45f) * 1.8f, 0.0f, 1.0f);
    s.crushBits = std::clamp(static_cast<int>(std::lround(16.0f - 9.0f * s.crushMix)), 2, 16);
    shape.crushLevels = static_cast<float>(1 << (s.crushBits - 1));
    shape.crushStep = 1.0f / shape.crushLevels;

    s.compAmount = 0.5f * a;
    s.foldAmount = 2.4f * std::max(0.0f, a - 0.82f);
    s.makeup = 1.0f + 0.22f * a;
    return shape;
}

bool DamageStage::isActive() const noexcept
{
    return mixSmooth.getCurrentValue() >= kActiveFloor || mixSmooth.getTargetValue() >= kActiveFloor;
}

void DamageStage::process(float* left, float* right, int n) noexcept
{
    if (!isActive())
    {
        // Faded out: the next fade-in starts from the neutral drive and make-up.
        if (applied.settings.amount != requested.settings.amount)
        {
            apply(requested);
            driveSmooth.setCurrentAndTargetValue(applied.settings.drive);
            makeupSmooth.setCurrentAndTargetValue(applied.settings.makeup);
        }
        return;
    }

    for (int offset = 0; offset < n; offset += kChunk)
        processChunk(left + offset, right + offset, std::min(kChunk, n - offset));
}

void DamageStage::processChunk(float* left, float* right, int n) noexcept
{
    // The stage runs as passes over a short chunk: the recursive steps (pre-filter, compressor
    // envelope, DC blocker) one sample after another, everything in between as plain loops over
    // the chunk, which the compiler vectorises. Each sample sees exactly the same arithmetic as
    // a sample-by-sample loop would give it.
    float mix[kChunk], drive[kChunk], makeup[kChunk];
    for (int i = 0; i < n; ++i)
    {
        mix[i] = mixSmooth.getNextValue();
        drive[i] = driveSmooth.getNextValue();
        makeup[i] = makeupSmooth.getNextValue();
    }

    const Settings& s = applied.settings;
    const float pre = applied.preCoeff, slopeNorm = s.slopeNorm, dc = dcR;
    const float kPos = applied.asymPos, kNeg = applied.asymNeg;
    const float normPos = applied.asymNormPos, normNeg = applied.asymNormNeg;
    const bool shaped = s.asymmetry > 0.001f;
    const bool compress = s.compAmount > 0.0001f;
    const float compK = 1.6f * s.compAmount, compC = compCoeff;
    const bool crush = s.crushMix > 0.001f;
    const float crushMix = s.crushMix;
    if (crush)
        crushTable.setLevels(applied.crushLevels, applied.crushStep);
    const bool fold = s.foldAmount > 0.0001f;
    const float foldGain = 1.3f * s.foldAmount + 1.0f, foldMix = s.foldAmount * 0.35f;

    float* const io[2] = {left, right};
    for (int ch = 0; ch < 2; ++ch)
    {
        float* const x = io[ch];
        float y[kChunk];

        float lpState = lp[ch];
        for (int i = 0; i < n; ++i)
        {
            lpState += (x[i] - lpState) * pre;
            y[i] = lpState;
        }
        lp[ch] = lpState;

        for (int i = 0; i < n; ++i)
            y[i] = fastTanh(y[i] * drive[i]);
        if (shaped)
            for (int i = 0; i < n; ++i)
            {
                const bool positive = y[i] > 0.0f;
                y[i] = fastTanh((positive ? kPos : kNeg) * y[i]) * (positive ? normPos : normNeg);
            }
        for (int i = 0; i < n; ++i)
            y[i] *= slopeNorm;

        if (compress)
        {
            float envState = env[ch];
            float level[kChunk];
            for (int i = 0; i < n; ++i)
            {
                envState += (std::abs(y[i]) - envState) * compC;
                level[i] = envState;
            }
            env[ch] = envState;
            for (int i = 0; i < n; ++i)
                y[i] *= 1.0f / (1.0f + compK * level[i]);
        }
        if (crush)
            for (int i = 0; i < n; ++i)
                y[i] += (crushTable.crush(std::clamp(y[i], -1.0f, 1.0f)) - y[i]) * crushMix;
        if (fold)
            for (int i = 0; i < n; ++i)
                y[i] += (sinTaylor(foldGain * y[i]) - y[i]) * foldMix;
        for (int i = 0; i < n; ++i)
            y[i] *= makeup[i];

        float prevIn = dcPrevIn[ch], prevOut = dcPrevOut[ch];
        for (int i = 0; i < n; ++i)
        {
            const float out = dc * prevOut + (y[i] - prevIn);
            prevIn = y[i];
            prevOut = out;
            y[i] = out;
        }
        dcPrevIn[ch] = prevIn;
        dcPrevOut[ch] = prevOut;

        for (int i = 0; i < n; ++i)
            x[i] = x[i] + (y[i] - x[i]) * mix[i];
    }
}
} // namespace hl72
