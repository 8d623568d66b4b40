#include "engine/ModernPitchShifter.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>
#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
constexpr double kPi = 3.14159265358979323846;
constexpr double kRate = 48000.0;

std::vector<float> sine(int n, double hz, double sampleRate, float amplitude)
{
    std::vector<float> out(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        out[static_cast<size_t>(i)] =
            amplitude * static_cast<float>(std::sin(2.0 * kPi * hz * i / sampleRate));
    return out;
}

std::vector<float> noise(int n, juce::int64 seed)
{
    juce::Random rng(seed);
    std::vector<float> out(static_cast<size_t>(n));
    for (auto& x : out)
        x = rng.nextFloat() * 2.0f - 1.0f;
    return out;
}

// Runs one channel (channel 1 gets the negated input) and returns channel 0's output.
std::vector<float> run(hl72::ModernPitchShifter& shifter, const std::vector<float>& input)
{
    std::vector<float> out(input.size());
    for (size_t i = 0; i < input.size(); ++i)
    {
        const float r = shifter.advanceAndGetRatio();
        out[i] = shifter.processSample(0, input[i], r);
        const float right = shifter.processSample(1, -input[i], r);
        EXPECT_EQ(right, -out[i]) << i;
    }
    return out;
}

// Magnitude spectrum (bins 0 ... n/2 - 1) of 2^order samples from start under a 4-term
// Blackman-Harris window, whose leakage stays 90 dB down beyond 4 bins from a tone.
std::vector<float> spectrumOf(const std::vector<float>& y, size_t start, int order)
{
    const size_t n = size_t{1} << order;
    std::vector<float> data(2 * n, 0.0f);
    for (size_t i = 0; i < n; ++i)
    {
        const double t = 2.0 * kPi * static_cast<double>(i) / static_cast<double>(n);
        const double w =
            0.35875 - 0.48829 * std::cos(t) + 0.14128 * std::cos(2.0 * t) - 0.01168 * std::cos(3.0 * t);
        data[i] = static_cast<float>(w * static_cast<double>(y[start + i]));
    }
    juce::dsp::FFT(order).performFrequencyOnlyForwardTransform(data.data());
    data.resize(n / 2);
    return data;
}

struct Peak
{
    double bin; // fractional
    float magnitude;
};

// The strongest bin, placed between bins by a parabola through the log magnitudes around it.
Peak strongestPeak(const std::vector<float>& spectrum)
{
    size_t best = 1;
    for (size_t k = 2; k + 1 < spectrum.size(); ++k)
        if (spectrum[k] > spectrum[best])
            best = k;
    const double a = std::log(static_cast<double>(spectrum[best - 1]));
    const double b = std::log(static_cast<double>(spectrum[best]));
    const double c = std::log(static_cast<double>(spectrum[best + 1]));
    return {static_cast<double>(best) + 0.5 * (a - c) / (a - 2.0 * b + c), spectrum[best]};
}

double rms(const std::vector<float>& y, size_t start, size_t length)
{
    double sum = 0.0;
    for (size_t i = start; i < start + length; ++i)
        sum += static_cast<double>(y[i]) * static_cast<double>(y[i]);
    return std::sqrt(sum / static_cast<double>(length));
}
} // namespace

TEST(ModernPitchShifter, RatioForSemitonesStopsAtTwoOctaves)
{
    struct Case
    {
        float semis, ratio;
    };
    const Case cases[] = {{0.0f, 1.0f},    {12.0f, 2.0f},     {-12.0f, 0.5f},  {7.0f, 1.498307f},
                          {24.0f, 4.0f},   {30.0f, 4.0f},     {-24.0f, 0.25f}, {-24.5f, 0.25f},
                          {-90.0f, 0.25f}, {-3.0f, 0.840896f}};
    for (const auto& c : cases)
        EXPECT_NEAR(hl72::shifterRatioForSemis(c.semis), c.ratio, 1.0e-5f) << c.semis;
}

TEST(ModernPitchShifter, IsADelayOfItsLatencyAtUnity)
{
    struct Case
    {
        double sampleRate;
        int latency;
    };
    const Case cases[] = {{48000.0, 1204}, {44100.0, 1106}, {96000.0, 2404}, {8000.0, 260}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.sampleRate);
        hl72::ModernPitchShifter shifter;
        shifter.prepare(c.sampleRate);
        ASSERT_EQ(shifter.latency(), c.latency);

        const auto left = noise(5 * c.latency, 1), right = noise(5 * c.latency, 2);
        for (size_t i = 0; i < left.size(); ++i)
        {
            const float r = shifter.advanceAndGetRatio();
            ASSERT_EQ(r, 1.0f);
            const float outL = shifter.processSample(0, left[i], r);
            const float outR = shifter.processSample(1, right[i], r);
            const auto latency = static_cast<size_t>(c.latency);
            const float expectedL = i >= latency ? left[i - latency] : 0.0f;
            const float expectedR = i >= latency ? right[i - latency] : 0.0f;
            ASSERT_EQ(outL, expectedL) << i;
            ASSERT_EQ(outR, expectedR) << i;
            ASSERT_EQ(shifter.lastDry(0), expectedL) << i;
            ASSERT_EQ(shifter.lastDry(1), expectedR) << i;
        }
    }
}

TEST(ModernPitchShifter, SteadyTonesComeOutAtTheShiftedPitchAlone)
{
    // Splicing the read tap at arbitrary points would turn a tone into a comb of partials around
    // the shifted pitch (or beat two of them against each other); lined-up splices leave the
    // shifted pitch as the one component near it.
    const double rates[] = {44100.0, 96000.0};
    const double tones[] = {100.0, 220.0, 441.0, 1000.0, 2000.0};
    const float ratios[] = {
        0.25f, 0.5f, std::exp2(-7.0f / 12.0f), 0.94f, 1.06f, std::exp2(7.0f / 12.0f), 2.0f, 3.0f, 4.0f};
    for (const double sampleRate : rates)
    {
        const int order = sampleRate > 50000.0 ? 18 : 17; // about 3 s: bins a third of a hertz wide
        const size_t length = size_t{1} << order;
        const auto settle = static_cast<size_t>(0.25 * sampleRate);
        for (const double hz : tones)
        {
            const auto input = sine(static_cast<int>(settle + length), hz, sampleRate, 0.5f);
            for (const float ratio : ratios)
            {
                const double expectedHz = hz * static_cast<double>(ratio);
                SCOPED_TRACE(testing::Message() << sampleRate << " Hz rate, " << hz << " Hz x " << ratio);
                hl72::ModernPitchShifter shifter;
                shifter.prepare(sampleRate);
                shifter.setTargetRatio(ratio); // glides there from 1 while the tone plays
                const auto out = run(shifter, input);

                const auto spectrum = spectrumOf(out, settle, order);
                const double binHz = sampleRate / static_cast<double>(length);
                const auto peak = strongestPeak(spectrum);
                const double measuredHz = peak.bin * binHz;
                EXPECT_NEAR(1200.0 * std::log2(measuredHz / expectedHz), 0.0, 5.0) << measuredHz;

                // Nothing else within 30 Hz comes within 20 dB (the window's own main lobe aside).
                float strongestOther = 0.0f;
                for (size_t k = 1; k < spectrum.size(); ++k)
                {
                    const double offBins = std::abs(static_cast<double>(k) - peak.bin);
                    if (offBins > 5.0 && offBins * binHz <= 30.0)
                        strongestOther = std::max(strongestOther, spectrum[k]);
                }
                EXPECT_GT(juce::Decibels::gainToDecibels(peak.magnitude / strongestOther), 20.0f);

                // The input's own frequency is gone, and the level is kept.
                const auto inputBin = static_cast<size_t>(std::lround(hz / binHz));
                const float atInput = *std::max_element(spectrum.begin() + static_cast<long>(inputBin - 2),
                                                        spectrum.begin() + static_cast<long>(inputBin + 3));
                EXPECT_LT(juce::Decibels::gainToDecibels(atInput / peak.magnitude), -40.0f);

                EXPECT_NEAR(
                    juce::Decibels::gainToDecibels(rms(out, settle, length) / rms(input, settle, length)),
                    0.0, 0.5);
            }
        }
    }
}

TEST(ModernPitchShifter, GlidesBackToUnityWithoutAJump)
{
    // A low sine, so that its own sample-to-sample steps are small and any jump in the delay
    // stands out. Holding the shift for different lengths leaves the tap at different distances
    // from the latency-matched delay when the ratio comes back to 1, some of them mid-splice.
    const double hz = 110.0;
    const float amplitude = 0.5f;
    const int glide = static_cast<int>(std::floor(0.04 * kRate));
    const int settleAfter = glide + static_cast<int>(0.01 * kRate) + 2400;
    for (const float shifted : {2.0f, 0.5f, 4.0f, 0.25f, 1.2f})
        for (int hold = 3000; hold < 5000; hold += 53)
        {
            SCOPED_TRACE(testing::Message() << "ratio " << shifted << ", held " << hold);
            hl72::ModernPitchShifter shifter;
            shifter.setTargetRatio(shifted);
            shifter.prepare(kRate);
            const auto input = sine(hold + settleAfter, hz, kRate, amplitude);

            std::vector<float> out(input.size());
            for (size_t i = 0; i < input.size(); ++i)
            {
                if (i == static_cast<size_t>(hold))
                    shifter.setTargetRatio(1.0f);
                const float r = shifter.advanceAndGetRatio();
                if (i + 2 == static_cast<size_t>(hold + glide))
                {
                    ASSERT_NE(r, 1.0f);
                }
                if (i + 1 >= static_cast<size_t>(hold + glide))
                {
                    ASSERT_EQ(r, 1.0f); // the glide takes 40 ms
                }
                out[i] = shifter.processSample(0, input[i], r);
                shifter.processSample(1, 0.0f, r);
            }

            // The largest step a sine at the highest pitch heard makes, with a margin for the
            // crossfades.
            const double naturalStep =
                2.0 * kPi * hz * static_cast<double>(std::max(1.0f, shifted) * amplitude) / kRate;
            double worstStep = 0.0;
            for (size_t i = 2400; i < out.size(); ++i)
                worstStep = std::max(worstStep, static_cast<double>(std::abs(out[i] - out[i - 1])));
            EXPECT_LT(worstStep, 1.4 * naturalStep + 0.004);

            // Back at unity the output is exactly the delayed input again.
            const auto latency = static_cast<size_t>(shifter.latency());
            for (size_t i = out.size() - 2400; i < out.size(); ++i)
                ASSERT_EQ(out[i], input[i - latency]) << i;
        }
}

TEST(ModernPitchShifter, ResetClearsTheDelayLinesAndJumpsToTheTarget)
{
    hl72::ModernPitchShifter shifter;
    shifter.setTargetRatio(1.5f);
    shifter.prepare(kRate);
    run(shifter, noise(6000, 3));
    shifter.setTargetRatio(0.5f);
    run(shifter, noise(100, 4)); // mid-glide

    shifter.reset();
    EXPECT_EQ(shifter.lastDry(0), 0.0f);
    EXPECT_EQ(shifter.advanceAndGetRatio(), 0.5f);
    const auto out = run(shifter, std::vector<float>(6000, 0.0f));
    for (size_t i = 0; i < out.size(); ++i)
        ASSERT_EQ(out[i], 0.0f) << i;
}

TEST(ModernPitchShifter, PrimedWithThePastItCarriesOnWithoutAClick)
{
    // Switched on in the middle of a sound: primed with what came before, the taps read signal
    // from the first sample, lined up with the dry path, instead of running from silence into it.
    const double hz = 110.0, startPhase = 1.0; // well into the sound: no zero crossing at the switch
    const float amplitude = 0.5f;
    for (const double sampleRate : {44100.0, 96000.0})
        for (const float ratio : {1.0f, 0.5f, 0.94f, std::exp2(7.0f / 12.0f), 2.0f})
        {
            SCOPED_TRACE(testing::Message() << sampleRate << " Hz rate, ratio " << ratio);
            const auto signalAt = [&](long t)
            {
                return amplitude * static_cast<float>(std::sin(
                                       2.0 * kPi * hz * static_cast<double>(t) / sampleRate + startPhase));
            };
            hl72::ModernPitchShifter shifter;
            shifter.setTargetRatio(ratio);
            shifter.prepare(sampleRate);
            const auto latency = static_cast<long>(shifter.latency());

            const auto n = static_cast<long>(0.4 * sampleRate);
            std::vector<float> out(static_cast<size_t>(n));
            {
                hl72test::ScopedAllocationCounter allocations;
                shifter.prime(
                    [&](int k, float& left, float& right)
                    {
                        left = signalAt(-k);
                        right = -left;
                    });
                for (long t = 0; t < n; ++t)
                {
                    const float r = shifter.advanceAndGetRatio();
                    out[static_cast<size_t>(t)] = shifter.processSample(0, signalAt(t), r);
                    ASSERT_EQ(shifter.processSample(1, -signalAt(t), r), -out[static_cast<size_t>(t)]);
                    ASSERT_EQ(shifter.lastDry(0), signalAt(t - latency)) << t;
                }
                EXPECT_EQ(allocations.count(), 0);
            }

            const double naturalStep =
                2.0 * kPi * hz * static_cast<double>(std::max(1.0f, ratio) * amplitude) / sampleRate;
            EXPECT_LT(std::abs(out[0] - signalAt(-latency)), naturalStep); // starts where the dry path is
            double worstStep = 0.0;
            for (size_t i = 1; i < out.size(); ++i)
                worstStep = std::max(worstStep, static_cast<double>(std::abs(out[i] - out[i - 1])));
            EXPECT_LT(worstStep, 1.2 * naturalStep);
            if (ratio == 1.0f)
            {
                for (long t = 0; t < n; ++t)
                    ASSERT_EQ(out[static_cast<size_t>(t)], signalAt(t - latency)) << t;
            }
        }
}
