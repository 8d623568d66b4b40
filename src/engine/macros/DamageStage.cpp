/*
 * Applies the damage macro to a stereo pair in place. setAmount turns the 0..1 amount into a Shape
 * with shapeFor, which sets drive, shaper constants, pre-filter, crush, compression, fold and
 * make-up. apply retargets the drive and make-up ramps, while the mix ramp always follows the
 * amount. process runs the applied shape over 64-sample chunks and keeps the pre-filter, envelope
 * and DC-blocker states across calls in the per-channel arrays. prepare must run first to set the
 * rate-dependent coefficients, the ramp lengths and the crush table.
 */
#include "engine/macros/DamageStage.h"

#include "engine/SimdClones.h"

#include "engine/FastSine.h"
#include "engine/FastTanh.h"
#include "engine/RampFill.h"
#include "engine/StereoLanes.h"
#include "engine/TextureCrush.h"

#include <algorithm>
#include <cmath>

namespace hl72
{
namespace
{
constexpr double kTwoPi = 6.283185307179586;
// A mix below this counts as silent in isActive.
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
    // This is the pole of the DC blocker; at 48000 Hz it is 1 − 2π·10/48000 ≈ 0.99869.
    dcR = static_cast<float>(1.0 - kTwoPi * 10.0 / sampleRate);
    // The envelope smoothing has a 20 ms time constant; at 48000 Hz the coefficient is 1 −
    // e^(−1/960) ≈ 0.00104.
    compCoeff = static_cast<float>(1.0 - std::exp(-1.0 / (0.02 * sampleRate)));
    // The count is floored, so the ramps take 1440 samples at 48000 Hz and 1323 at 44100 Hz.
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
    // lastAmount becomes 0 here, so a later setAmount(0) only retargets the mix.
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
        // requested is always updated. applied changes below only when the amount rises or the
        // stage is already silent.
        requested = shapeFor(amount);
        // Fading out keeps the shape in use; anything else takes the new one (at a mix that
        // starts from where it is).
        if (amount > 0.0f || !isActive())
            apply(requested);
    }
    // The mix target is set even when the amount is unchanged. A move to 0 fades out with the old
    // applied shape until process finds the stage inactive.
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
    // For a = 1: drive 3.6, asymmetry 0.42, kPos = 1.189 and kNeg ≈ 1.066.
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
    // The central difference over ±0.001 approximates 0.002·slope. At a = 0, tanh gives a slope of
    // 1 and slopeNorm ≈ 1; an unshaped drive of 3.6 would give about 0.278. The max keeps the
    // divisor away from zero.
    s.slopeNorm = static_cast<float>(0.002 / std::max(0.000001, saturator(0.001) - saturator(-0.001)));

    // At a = 0 this is 20000 Hz, at 0.5 about 11400 Hz and at 1 it is 6500 Hz. At 44100 Hz the cap
    // 0.45·fs is 19845 Hz and clips the low amounts.
    double fc = 20000.0 * std::pow(0.325, static_cast<double>(a));
    fc = fc < 10.0 ? 10.0 : std::min(fc, 0.45 * sampleRate);
    s.preFilterHz = static_cast<float>(fc);
    shape.preCoeff = static_cast<float>(1.0 - std::exp(-kTwoPi * fc / sampleRate));

    // crushMix is 0 up to a = 0.45 and 0.99 at a = 1. There crushBits = round(16 − 8.91) = 7, so
    // crushLevels = 1 << 6 = 64.
    s.crushMix = std::clamp((a - 0.45f) * 1.8f, 0.0f, 1.0f);
    s.crushBits = std::clamp(static_cast<int>(std::lround(16.0f - 9.0f * s.crushMix)), 2, 16);
    shape.crushLevels = static_cast<float>(1 << (s.crushBits - 1));
    shape.crushStep = 1.0f / shape.crushLevels;

    s.compAmount = 0.5f * a;
    // Fold starts only above 0.82; at a = 1, foldAmount = 2.4·0.18 = 0.432.
    s.foldAmount = 2.4f * std::max(0.0f, a - 0.82f);
    s.makeup = 1.0f + 0.22f * a;
    return shape;
}

bool DamageStage::isActive() const noexcept
{
    // The target is checked as well as the current value, so a fade-in that starts from 0 counts
    // as active before the ramp has moved.
    return mixSmooth.getCurrentValue() >= kActiveFloor || mixSmooth.getTargetValue() >= kActiveFloor;
}

HL72_SIMD_CLONES void DamageStage::process(float* left, float* right, int n) noexcept
{
    if (!isActive())
    {
        // Faded out: the next fade-in starts from the neutral drive and make-up.
        if (applied.settings.amount != requested.settings.amount)
        {
            // This branch runs only when the amounts differ, that is after a fade-out that kept
            // the old shape. The ramps jump so the new shape does not ramp in from the old one.
            apply(requested);
            driveSmooth.setCurrentAndTargetValue(applied.settings.drive);
            makeupSmooth.setCurrentAndTargetValue(applied.settings.makeup);
        }
        return;
    }

    // The chunk code below assumes at least one chunk.
    if (n <= 0)
        return;

    // The stage runs as passes over short chunks: the recursive steps (pre-filter, compressor
    // envelope, DC blocker) one sample after another with both channels side by side, everything
    // in between as plain loops that vectorise. The recursions of neighbouring chunks (the DC
    // blocker of the previous chunk, the envelope of this one, the pre-filter of the next) share
    // one loop, where each fills the others' waiting time. Each sample sees exactly the
    // arithmetic of a sample-by-sample loop.
    const Settings& s = applied.settings;
    const float pre = applied.preCoeff, slopeNorm = s.slopeNorm, dc = dcR;
    const float kPos = applied.asymPos, kNeg = applied.asymNeg;
    const float normPos = applied.asymNormPos, normNeg = applied.asymNormNeg;
    // These flags use the same thresholds as shapeFor, so the passes that have nothing to do are
    // skipped.
    const bool shaped = s.asymmetry > 0.001f;
    const bool compress = s.compAmount > 0.0001f;
    const float compK = 1.6f * s.compAmount, compC = compCoeff;
    const bool crush = s.crushMix > 0.001f;
    const float crushMix = s.crushMix;
    if (crush)
        crushTable.setLevels(applied.crushLevels, applied.crushStep);
    const bool fold = s.foldAmount > 0.0001f;
    // At a = 1, foldGain ≈ 1.562 and foldMix ≈ 0.151.
    const float foldGain = 1.3f * s.foldAmount + 1.0f, foldMix = s.foldAmount * 0.35f;

    // This is ceiling division: n = 150 gives three chunks of 64, 64 and 22.
    const int chunks = (n + kChunk - 1) / kChunk;
    const auto lengthOf = [n](int c) noexcept { return std::min(kChunk, n - c * kChunk); };
    // Any three consecutive chunk indices fall in different slots modulo 3, so the previous,
    // current and next chunks never share a buffer.
    float y[3][2][kChunk]; // chunks c - 1, c and c + 1 at c modulo 3
    const auto work = [&y](int c) noexcept -> float(&)[2][kChunk] { return y[c % 3]; };

    // Saturation of chunk c (after its pre-filter).
    const auto saturatePass = [&](int c) noexcept
    {
        const int len = lengthOf(c);
        float drive[kChunk];
        fillRamp(driveSmooth, drive, len);
        for (auto* const yc : work(c))
        {
            for (int i = 0; i < len; ++i)
                yc[i] = fastTanh(yc[i] * drive[i]);
            if (shaped)
                for (int i = 0; i < len; ++i)
                {
                    const bool positive = yc[i] > 0.0f;
                    // kPos and normPos = 1/tanh(kPos) apply to the positive half, so the shaper
                    // still maps ±1 to ±1.
                    yc[i] = fastTanh((positive ? kPos : kNeg) * yc[i]) * (positive ? normPos : normNeg);
                }
            for (int i = 0; i < len; ++i)
                yc[i] *= slopeNorm;
        }
    };
    // Compression (by chunk c's envelope levels), crush, fold and make-up of chunk c.
    const auto shapePass = [&](int c, const float(&level)[2][kChunk]) noexcept
    {
        const int len = lengthOf(c);
        float makeup[kChunk];
        fillRamp(makeupSmooth, makeup, len);
        for (int ch = 0; ch < 2; ++ch)
        {
            float* const yc = work(c)[ch];
            if (compress)
                for (int i = 0; i < len; ++i)
                    yc[i] *= 1.0f / (1.0f + compK * level[ch][i]);
            if (crush)
            {
                int index[kChunk];
                for (int i = 0; i < len; ++i)
                    index[i] = crushTable.indexFor(std::clamp(yc[i], -1.0f, 1.0f));
                for (int i = 0; i < len; ++i)
                    yc[i] +=
                        (crushTable.valueAt(index[i], std::clamp(yc[i], -1.0f, 1.0f)) - yc[i]) * crushMix;
            }
            if (fold)
                for (int i = 0; i < len; ++i)
                    yc[i] += (sinTaylor(foldGain * yc[i]) - yc[i]) * foldMix;
            for (int i = 0; i < len; ++i)
                yc[i] *= makeup[i];
        }
    };
    // The mix of chunk c (after its DC blocker) into the input.
    const auto mixPass = [&](int c) noexcept
    {
        const int len = lengthOf(c);
        float mix[kChunk];
        fillRamp(mixSmooth, mix, len);
        float* const io[2] = {left + c * kChunk, right + c * kChunk};
        for (int ch = 0; ch < 2; ++ch)
        {
            float* const x = io[ch];
            const float* const yc = work(c)[ch];
            for (int i = 0; i < len; ++i)
                x[i] = x[i] + (yc[i] - x[i]) * mix[i];
        }
    };

    Float2 lpState = lanes(lp[0], lp[1]);
    Float2 envState = lanes(env[0], env[1]);
    Float2 prevIn = lanes(dcPrevIn[0], dcPrevIn[1]), prevOut = lanes(dcPrevOut[0], dcPrevOut[1]);
    const auto preFilter = [&](int c, int i) noexcept
    {
        const int at = c * kChunk + i;
        // One-pole low-pass, with both channels in one pair of lanes.
        lpState += (lanes(left[at], right[at]) - lpState) * pre;
        work(c)[0][i] = lpState[0];
        work(c)[1][i] = lpState[1];
    };
    const auto follow = [&](int c, int i, float(&level)[2][kChunk]) noexcept
    {
        // The envelope follows chunk c after saturation and before compression.
        envState += (lanes(std::abs(work(c)[0][i]), std::abs(work(c)[1][i])) - envState) * compC;
        level[0][i] = envState[0];
        level[1][i] = envState[1];
    };
    const auto block = [&](int c, int i) noexcept
    {
        const Float2 in = lanes(work(c)[0][i], work(c)[1][i]);
        // y = R·y[−1] + x − x[−1]. It runs on a chunk after its shapePass.
        const Float2 out = dc * prevOut + (in - prevIn);
        prevIn = in;
        prevOut = out;
        work(c)[0][i] = out[0];
        work(c)[1][i] = out[1];
    };

    // Chunk 0 is pre-filtered and saturated first, so iteration 0 can follow its envelope.
    for (int i = 0; i < lengthOf(0); ++i)
        preFilter(0, i);
    saturatePass(0);
    for (int c = 0; c < chunks; ++c)
    {
        // Chunks only come shorter at the end: previous >= this >= next.
        const bool hasPrevious = c > 0, hasNext = c + 1 < chunks;
        const int previousLength = hasPrevious ? lengthOf(c - 1) : 0;
        const int thisLength = lengthOf(c);
        const int nextLength = hasNext ? lengthOf(c + 1) : 0;
        // level is zeroed, and shapePass reads it only when compress is set.
        float level[2][kChunk] = {};
        int i = 0;
        // preFilter(c + 1) writes slot (c + 1) % 3, which is the slot of chunk c − 2. That chunk
        // was already mixed in the previous iteration, so nothing is overwritten.
        for (; i < nextLength; ++i)
        {
            if (hasPrevious)
                block(c - 1, i);
            if (compress)
                follow(c, i, level);
            preFilter(c + 1, i);
        }
        for (; i < thisLength; ++i)
        {
            if (hasPrevious)
                block(c - 1, i);
            if (compress)
                follow(c, i, level);
        }
        // For n = 150 at c = 2, the previous chunk has 64 samples, this one 22 and the next 0, so
        // only the DC blocker of chunk 1 continues here.
        for (; i < previousLength; ++i)
            block(c - 1, i);

        if (hasPrevious)
            mixPass(c - 1);
        shapePass(c, level);
        if (hasNext)
            saturatePass(c + 1);
    }
    // The last chunk had its shapePass in the final iteration but has not yet been through the DC
    // blocker.
    for (int i = 0; i < lengthOf(chunks - 1); ++i)
        block(chunks - 1, i);
    mixPass(chunks - 1);

    // The lane states are written back so the next call continues from them.
    lp[0] = lpState[0];
    lp[1] = lpState[1];
    env[0] = envState[0];
    env[1] = envState[1];
    dcPrevIn[0] = prevIn[0];
    dcPrevIn[1] = prevIn[1];
    dcPrevOut[0] = prevOut[0];
    dcPrevOut[1] = prevOut[1];
}

} // namespace hl72
