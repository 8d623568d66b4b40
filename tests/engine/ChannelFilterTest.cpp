/*
 * Tests a per-channel filter in three ways. It must match a JUCE low-pass then high-pass
 * state-variable pair, both at resonance 0.65, sample for sample. At rest, its cutoffs and
 * passband must hold at several sample rates. The cutoffs that focusFilterCutoffs returns for the
 * focus macro must be right in both eras. A helper measures steady-state gain by driving the
 * filter with a sine.
 */
#include "engine/macros/ChannelFilter.h"
#include "engine/macros/FocusFilterCutoffs.h"

#include <juce_dsp/juce_dsp.h>
#include <gtest/gtest.h>

#include <cmath>

namespace
{
// Resets the filter and feeds it one second of a unit sine at hz. Only the peak over the second
// half is kept, so the start-up transient is left out; 0 dB means unity gain.
double gainAt(hl72::ChannelFilter& f, double hz, double sampleRate)
{
    f.reset();
    double peak = 0.0;
    const int n = static_cast<int>(sampleRate); // one second, measure the last half
    for (int i = 0; i < n; ++i)
    {
        const float y = f.processSample(static_cast<float>(std::sin(2.0 * juce::MathConstants<double>::pi * hz * i / sampleRate)));
        if (i > n / 2)
            peak = std::max(peak, static_cast<double>(std::abs(y)));
    }
    return juce::Decibels::gainToDecibels(peak);
}
} // namespace

TEST(ChannelFilter, MatchesTheFrameworkFilterPairSampleForSample)
{
    const double sr = 48000.0;
    hl72::ChannelFilter ours;
    ours.prepare(sr);
    ours.setLowpass(3000.0f);
    ours.setHighpass(120.0f);

    juce::dsp::StateVariableTPTFilter<float> lp, hp;
    const juce::dsp::ProcessSpec spec{sr, 64, 1};
    for (auto* f : {&lp, &hp})
    {
        f->prepare(spec);
        f->setResonance(0.65f);
    }
    lp.setType(juce::dsp::StateVariableTPTFilterType::lowpass);
    hp.setType(juce::dsp::StateVariableTPTFilterType::highpass);
    lp.setCutoffFrequency(3000.0f);
    hp.setCutoffFrequency(120.0f);

    juce::Random rng(7);
    for (int i = 0; i < 4000; ++i)
    {
        const float x = rng.nextFloat() * 2.0f - 1.0f;
        // The low-pass runs first and its output feeds the high-pass, so the filter under test
        // must keep the same order to match within 1e-6.
        const float expected = hp.processSample(0, lp.processSample(0, x));
        ASSERT_NEAR(ours.processSample(x), expected, 1e-6f) << i;
    }
}

TEST(ChannelFilter, AtRestPassesTheAudioBandAndCutsOutsideIt)
{
    for (const double sr : {44100.0, 48000.0, 96000.0})
    {
        SCOPED_TRACE(sr);
        hl72::ChannelFilter f;
        f.prepare(sr);
        // The rest low-pass is 0.49 of the rate, capped at 20 kHz: at 44.1 kHz, 0.49 × 44100 =
        // 21609, which is capped to 20000.
        EXPECT_EQ(f.lastLowpass(), std::min(static_cast<float>(0.49 * sr), 20000.0f));
        EXPECT_EQ(f.lastHighpass(), 20.0f);
        EXPECT_NEAR(gainAt(f, 1000.0, sr), 0.0, 0.1);
        // 5 Hz is two octaves below the 20 Hz rest high-pass, so it must fall by more than 12 dB.
        EXPECT_LT(gainAt(f, 5.0, sr), -12.0);
    }
}

TEST(FocusFilterCutoffs, FollowTheFocusMacroInBothEras)
{
    struct Case
    {
        bool pm;
        float focus;
        float lowpass, highpass;
    };
    const Case cases[] = {
        {false, 50.0f, 20000.0f, 20.0f}, {false, 100.0f, 20000.0f, 90.0f}, {false, 0.0f, 5000.0f, 20.0f},
        {false, 25.0f, 10000.0f, 20.0f}, {true, 100.0f, 3500.0f, 280.0f},  {true, 0.0f, 20000.0f, 20.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << (c.pm ? "PM " : "Custom ") << c.focus);
        // The third argument is the ceiling on the low-pass; here it lies above every expected
        // cutoff, so no case is capped.
        const auto cut = hl72::focusFilterCutoffs(c.pm, c.focus, 23520.0f);
        EXPECT_NEAR(cut.lowpassHz, c.lowpass, 0.5f);
        EXPECT_NEAR(cut.highpassHz, c.highpass, 0.01f);
    }
    // The sample rate's limit caps the low-pass.
    EXPECT_EQ(hl72::focusFilterCutoffs(false, 50.0f, 10780.0f).lowpassHz, 10780.0f);
}
