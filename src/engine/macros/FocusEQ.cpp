/*
 * Runs the focus control's three biquad bands, then a mid/side width and output gain, on a stereo
 * pair in place. setFocus maps 0..100 to ramp targets for focus, width and gain. While focus
 * ramps, process runs one sample at a time and updateCoefficients recomputes the coefficients for
 * each sample; the rest of the block then runs at fixed coefficients. settleRungOutBands turns a
 * band whose gain is back near 0 dB into an identity once its states have decayed, which lets
 * isActive skip the stage when everything rests neutral. prepare sets each band's sin and cos and
 * must run before process.
 */
#include "engine/macros/FocusEQ.h"

#include "engine/SimdClones.h"

#include "engine/StereoLanes.h"

#include <algorithm>
#include <cmath>

namespace hl72
{
namespace
{
constexpr double kTwoPi = 6.283185307179586;
constexpr float kUnityTolerance = 0.00001f;
constexpr float kIdentityBelowDb = 0.01f;
constexpr float kRungOut = 0.00001f; // filter state (-100 dB) below which a flat band may stop

// Centre frequencies: presence peak, low-mid dip, high shelf.
constexpr double kBandHz[] = {3000.0, 300.0, 8000.0};

int rampSamples(double sampleRate, double seconds)
{
    return static_cast<int>(std::floor(seconds * sampleRate));
}

bool restsAtUnity(const juce::SmoothedValue<float>& ramp) noexcept
{
    // True only when the ramp has stopped and lies within 1e-5 of 1.
    return !ramp.isSmoothing() && std::abs(ramp.getCurrentValue() - 1.0f) <= kUnityTolerance;
}
} // namespace

void FocusEQ::prepare(double newSampleRate)
{
    sampleRate = newSampleRate;
    for (int b = 0; b < kBands; ++b)
    {
        // Kept below Nyquist so a low host rate cannot fold the shelf over.
        const double w0 = kTwoPi * std::min(kBandHz[b], 0.45 * sampleRate) / sampleRate;
        sinW0[b] = static_cast<float>(std::sin(w0));
        cosW0[b] = static_cast<float>(std::cos(w0));
    }
    const int ramp = rampSamples(sampleRate, 0.03);
    focusSmooth.reset(ramp);
    widthSmooth.reset(ramp);
    gainSmooth.reset(ramp);
    reset();
}

void FocusEQ::reset() noexcept
{
    clearStates();
    for (int b = 0; b < kBands; ++b)
    {
        coeffs[b] = Coeffs{};
        gainsDb[b] = 0.0f;
        identity[b] = true;
    }
    neutral = true;
    // Focus 50 gives f = 0, which means width 1 and gain 1.
    focusSmooth.setCurrentAndTargetValue(50.0f);
    widthSmooth.setCurrentAndTargetValue(1.0f);
    gainSmooth.setCurrentAndTargetValue(1.0f);
}

void FocusEQ::clearStates() noexcept
{
    for (auto& channel : states)
        for (auto& s : channel)
            s = State{};
}

void FocusEQ::setFocus(float focus) noexcept
{
    focus = std::clamp(focus, 0.0f, 100.0f);
    // Comparing with the target keeps a repeated value from restarting the ramp.
    if (focus == focusSmooth.getTargetValue())
        return;
    focusSmooth.setTargetValue(focus);
    const float f = (focus - 50.0f) / 50.0f;
    // Focus 100 gives width 0.85 and −2.2 dB (≈ 0.776); focus 0 gives width 1.4 and +0.8 dB (≈
    // 1.096).
    widthSmooth.setTargetValue(f >= 0.0f ? 1.0f - 0.15f * f : 1.0f - 0.4f * f);
    const float db = f > 0.0f ? -2.2f * f : -0.8f * f;
    gainSmooth.setTargetValue(std::pow(10.0f, db / 20.0f));
}

bool FocusEQ::isActive() const noexcept
{
    return focusSmooth.isSmoothing() || !neutral || !identity[0] || !identity[1] || !identity[2] ||
           !restsAtUnity(widthSmooth) || !restsAtUnity(gainSmooth);
}

bool FocusEQ::rungOut(int band) const noexcept
{
    for (const auto& channel : states)
        if (std::abs(channel[band].s1) > kRungOut || std::abs(channel[band].s2) > kRungOut)
            return false;
    return true;
}

void FocusEQ::settleRungOutBands() noexcept
{
    for (int b = 0; b < kBands; ++b)
        if (!identity[b] && std::abs(gainsDb[b]) < kIdentityBelowDb && rungOut(b))
        {
            identity[b] = true;
            coeffs[b] = Coeffs{};
            for (auto& channel : states)
                channel[b] = State{};
        }
}

void FocusEQ::updateCoefficients(float focus) noexcept
{
    const float f = std::clamp((focus - 50.0f) / 50.0f, -1.0f, 1.0f);
    neutral = std::abs(f) < 0.0001f;
    const float lift = std::max(f, 0.0f);
    // Focus 100 gives +4.5 dB at 3 kHz, −2.5 dB at 300 Hz and a +2.2 dB shelf; below 50 only the
    // shelf moves, down to −2.2 dB at focus 0.
    gainsDb[0] = 4.5f * lift;
    gainsDb[1] = -2.5f * lift;
    gainsDb[2] = 2.2f * f;
    settleRungOutBands();

    for (int b = 0; b < kBands; ++b)
    {
        // A band that is already an identity stays one while its gain stays near 0 dB.
        if (identity[b] && std::abs(gainsDb[b]) < kIdentityBelowDb)
            continue;
        identity[b] = false;
        Coeffs& c = coeffs[b];
        // RBJ cookbook: two peaking filters and a high shelf of slope 1.
        const float a = std::exp(gainsDb[b] * (2.302585093f / 40.0f)); // 10^(gain / 40)
        const float cw = cosW0[b];
        float n0, n1, n2, d0, d1, d2;
        if (b < 2)
        {
            // alpha = sin(w0)/(2Q), with Q = 0.9 for the presence peak and Q = 1 for the dip.
            const float alpha = b == 0 ? sinW0[b] / 1.8f : sinW0[b] * 0.5f;
            n0 = 1.0f + alpha * a;
            n1 = -2.0f * cw;
            n2 = 1.0f - alpha * a;
            d0 = 1.0f + alpha / a;
            d1 = -2.0f * cw;
            d2 = 1.0f - alpha / a;
        }
        else
        {
            const float alpha = sinW0[b] * 0.70710677f;
            const float k = 2.0f * std::sqrt(a) * alpha;
            n0 = a * ((a + 1.0f) + (a - 1.0f) * cw + k);
            n1 = -2.0f * a * ((a - 1.0f) + (a + 1.0f) * cw);
            n2 = a * ((a + 1.0f) + (a - 1.0f) * cw - k);
            d0 = (a + 1.0f) - (a - 1.0f) * cw + k;
            d1 = 2.0f * ((a - 1.0f) - (a + 1.0f) * cw);
            d2 = (a + 1.0f) - (a - 1.0f) * cw - k;
        }
        const float inv = 1.0f / d0;
        // Everything is divided by d0 so the biquad's leading denominator coefficient is 1.
        c = Coeffs{n0 * inv, n1 * inv, n2 * inv, d1 * inv, d2 * inv};
    }
}

HL72_SIMD_CLONES void FocusEQ::process(float* left, float* right, int n) noexcept
{
    // This runs before the isActive check, so a band that has just finished decaying can let this
    // block be skipped.
    settleRungOutBands();
    if (!isActive())
        return;

    int i = 0;
    // While focus glides the coefficients follow it sample by sample.
    while (i < n && focusSmooth.isSmoothing())
    {
        // Each sample takes one focus ramp step and updates the coefficients.
        updateCoefficients(focusSmooth.getNextValue());
        run<true>(left, right, i, i + 1);
        ++i;
    }
    if (i < n)
    {
        if (widthSmooth.isSmoothing() || gainSmooth.isSmoothing())
            run<true>(left, right, i, n);
        else
            run<false>(left, right, i, n);
    }
}

template <bool Ramping>
HL72_INLINE_IN_CLONES void FocusEQ::run(float* left, float* right, int start, int end) noexcept
{
    // The two channels' filters run side by side in a pair of lanes (left in lane 0).
    struct State2
    {
        Float2 s1, s2;
    };
    const Coeffs c0 = coeffs[0], c1 = coeffs[1], c2 = coeffs[2];
    State2 st[kBands];
    for (int b = 0; b < kBands; ++b)
        st[b] = {lanes(states[0][b].s1, states[1][b].s1), lanes(states[0][b].s2, states[1][b].s2)};
    // The ramps are advanced on local copies and written back at the end; in the fixed case they
    // do not advance.
    auto width = widthSmooth;
    auto gain = gainSmooth;
    const float fixedWidth = width.getCurrentValue(), fixedGain = gain.getCurrentValue();

    const auto biquad = [](const Coeffs& c, State2& s, Float2 x) noexcept
    {
        // Transposed direct form II, where s1 and s2 carry the state.
        const Float2 y = c.b0 * x + s.s1;
        s.s1 = c.b1 * x - c.a1 * y + s.s2;
        s.s2 = c.b2 * x - c.a2 * y;
        return y;
    };

    for (int i = start; i < end; ++i)
    {
        const Float2 y = biquad(c2, st[2], biquad(c1, st[1], biquad(c0, st[0], lanes(left[i], right[i]))));
        const float yL = y[0], yR = y[1];
        const float w = Ramping ? width.getNextValue() : fixedWidth;
        const float g = Ramping ? gain.getNextValue() : fixedGain;
        // At width 1 this reduces to left = yL·g and right = yR·g.
        const float mid = (yL + yR) * 0.5f;
        const float side = (yL - yR) * 0.5f * w;
        left[i] = (mid + side) * g;
        right[i] = (mid - side) * g;
    }

    for (int b = 0; b < kBands; ++b)
    {
        states[0][b].s1 = st[b].s1[0];
        states[0][b].s2 = st[b].s2[0];
        states[1][b].s1 = st[b].s1[1];
        states[1][b].s2 = st[b].s2[1];
    }
    widthSmooth = width;
    gainSmooth = gain;
}
} // namespace hl72
