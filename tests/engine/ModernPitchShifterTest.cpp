#include "engine/ModernPitchShifter.h"

#include <gtest/gtest.h>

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

// A stretch of the signal under a Hann window.
std::vector<double> windowed(const std::vector<float>& y, size_t start, size_t length)
{
    std::vector<double> out(length);
    for (size_t i = 0; i < length; ++i)
        out[i] = (0.5 - 0.5 * std::cos(2.0 * kPi * static_cast<double>(i) / static_cast<double>(length))) *
                 static_cast<double>(y[start + i]);
    return out;
}

// Magnitude of one frequency in a windowed stretch (Goertzel).
double magnitudeAt(const std::vector<double>& x, double hz)
{
    const double coef = 2.0 * std::cos(2.0 * kPi * hz / kRate);
    double s1 = 0.0, s2 = 0.0;
    for (const double v : x)
    {
        const double s0 = v + coef * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return std::sqrt(std::max(0.0, s1 * s1 + s2 * s2 - coef * s1 * s2));
}

// The strongest frequency between lo and hi: a coarse scan, then a fine one around its peak.
double dominantFrequency(const std::vector<double>& x, double lo, double hi)
{
    auto scan = [&](double from, double to, double step)
    {
        double best = from, bestMagnitude = -1.0;
        for (double hz = from; hz <= to; hz += step)
        {
            const double m = magnitudeAt(x, hz);
            if (m > bestMagnitude)
            {
                bestMagnitude = m;
                best = hz;
            }
        }
        return best;
    };
    const double coarse = scan(lo, hi, 4.0);
    return scan(coarse - 4.0, coarse + 4.0, 0.1);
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

TEST(ModernPitchShifter, ShiftsASinesFrequencyByTheRatio)
{
    struct Case
    {
        float ratio;
        double inputHz;
    };
    // The delay sweep repeats |1 - ratio| x 20 times a second (a 50 ms window), so a sine comes out
    // as a line spectrum spaced that far apart around the input frequency, and the two taps, 25 ms
    // apart, meet in or out of phase. Inputs at multiples of 40 Hz put a line exactly at input x
    // ratio and keep the taps in phase.
    const Case cases[] = {
        {std::exp2(7.0f / 12.0f), 440.0}, {0.5f, 440.0}, {2.0f, 320.0}, {0.25f, 800.0}, {4.0f, 240.0},
        {std::exp2(-1.0f / 12.0f), 520.0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "ratio " << c.ratio << ", " << c.inputHz << " Hz");
        hl72::ModernPitchShifter shifter;
        shifter.setTargetRatio(c.ratio);
        shifter.prepare(kRate); // starts at the target without a glide
        const size_t settle = 4800, length = 24000;
        const auto input = sine(static_cast<int>(settle + length), c.inputHz, kRate, 0.5f);
        const auto out = run(shifter, input);

        const double expectedHz = c.inputHz * static_cast<double>(c.ratio);
        const auto analysed = windowed(out, settle, length);
        const double measured = dominantFrequency(analysed, 60.0, 2500.0);
        EXPECT_NEAR(measured, expectedHz, 0.003 * expectedHz);

        // The input's own frequency is gone, and the level is kept.
        EXPECT_LT(magnitudeAt(analysed, c.inputHz), 0.01 * magnitudeAt(analysed, measured));
        EXPECT_NEAR(juce::Decibels::gainToDecibels(rms(out, settle, length) / rms(input, settle, length)),
                    0.0, 0.5);
    }
}

TEST(ModernPitchShifter, GlidesBackToUnityWithoutAJump)
{
    // A low sine, so that its own sample-to-sample steps are small and any jump in the delay
    // stands out. Holding the shift for different lengths leaves the sweep at different distances
    // from the latency-matched phase when the ratio comes back to 1.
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
