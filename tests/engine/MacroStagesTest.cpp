/*
 * Drives four processing stages and the chain that combines them with synthetic stereo signals,
 * then measures what comes out. The helpers build sine tones and run a process callback in place
 * over a sample range in 256-sample slices. They also measure one frequency's amplitude with a
 * single-bin correlation, and find the largest sample-to-sample step or the interpolated upward
 * zero crossings. Stage state carries from one slice and call to the next, so within a test the
 * order of the setAmount, setSlice or setFocus calls and the process calls decides what is
 * measured. The tests check derived settings, levels, delays, bit-exact bypass, click bounds and
 * the absence of allocation.
 */
#include "engine/macros/ChannelFilter.h"
#include "engine/macros/DamageStage.h"
#include "engine/macros/FocusEQ.h"
#include "engine/macros/MacroChain.h"
#include "engine/macros/MotionStage.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

namespace
{
// Also converts times to samples throughout, e.g. 4800 samples is 100 ms and 1440 is 30 ms.
constexpr double kSampleRate = 48000.0;
// Block size handed to each process call; the last slice of a range may be shorter.
constexpr int kSlice = 256;
constexpr double kTwoPi = 6.283185307179586;

// size() reads only the left channel, so both vectors must keep the same length, as every
// construction here does.
struct Stereo
{
    std::vector<float> l, r;
    explicit Stereo(size_t n = 0) : l(n, 0.0f), r(n, 0.0f) {}
    size_t size() const { return l.size(); }
};

// rightSign sets the stereo image: +1 gives a pure mid signal (L = R), -1 a pure side signal (R =
// -L), and -0.5 a mix of both. Phase is zero at index 0.
Stereo sine(double hz, float amp, int n, float rightSign = 1.0f)
{
    Stereo s(static_cast<size_t>(n));
    for (size_t i = 0; i < s.size(); ++i)
    {
        // The phase is computed from the index in double rather than accumulated, so it does not
        // drift over the 480000 samples of the motion test.
        s.l[i] = amp * static_cast<float>(std::sin(kTwoPi * hz * static_cast<double>(i) / kSampleRate));
        s.r[i] = rightSign * s.l[i];
    }
    return s;
}

// Runs a stage over the signal in slices, in place.
template <typename Process> void inSlices(Stereo& s, Process&& process, size_t from = 0, size_t to = SIZE_MAX)
{
    // With the default SIZE_MAX the range runs to the end; if from is at or past the end, process
    // is never called.
    to = std::min(to, s.size());
    for (size_t i = from; i < to; i += kSlice)
    {
        // E.g. from 1440 to 9600 is 8160 samples: 31 full slices (7936) and a final slice of 224.
        const auto n = static_cast<int>(std::min<size_t>(kSlice, to - i));
        process(s.l.data() + i, s.r.data() + i, n);
    }
}

// Amplitude of the hz component of x over [from, from + count) (a whole number of cycles).
double amplitudeAt(const std::vector<float>& x, double hz, size_t from, size_t count)
{
    // Starts at zero; it accumulates one DFT bin at hz.
    std::complex<double> acc;
    // The phase uses the absolute index i, so the result does not depend on from. A whole number
    // of cycles keeps leakage from DC and other tones small, e.g. 200 Hz over 12000 samples is
    // exactly 50 cycles.
    for (size_t i = from; i < from + count; ++i)
        acc +=
            static_cast<double>(x[i]) * std::polar(1.0, -kTwoPi * hz * static_cast<double>(i) / kSampleRate);
    // A sine of amplitude A gives |acc| of about A·count/2, so 2/count turns the bin magnitude
    // back into peak amplitude.
    return 2.0 * std::abs(acc) / static_cast<double>(count);
}

double toDb(double gain)
{
    // A gain of 0 would give minus infinity; callers pass measured amplitude ratios.
    return 20.0 * std::log10(gain);
}

// Works as a click detector: a discontinuity shows up as a step larger than the tone's own
// steepest slope.
float largestStep(const std::vector<float>& x, size_t from, size_t to)
{
    float step = 0.0f;
    // Starting at max(from, 1) keeps i - 1 in range; when from > 0, the step into x[from] is
    // included.
    for (size_t i = std::max<size_t>(from, 1); i < to; ++i)
        step = std::max(step, std::abs(x[i] - x[i - 1]));
    return step;
}

// Times of upward zero crossings, linearly interpolated, in samples.
std::vector<double> upwardCrossings(const std::vector<float>& x, size_t from)
{
    std::vector<double> t;
    for (size_t i = from + 1; i < x.size(); ++i)
        if (x[i - 1] < 0.0f && x[i] >= 0.0f)
            t.push_back(static_cast<double>(i - 1) + static_cast<double>(x[i - 1] / (x[i - 1] - x[i])));
    return t;
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Damage

TEST(DamageStage, DerivedSettingsFollowTheAmount)
{
    struct Case
    {
        float amount;
        float drive, preFilterHz, crushMix;
        int bits;
        float fold, makeup;
    };
    // In these rows drive = 1 + 2.6·amount (0.82 → 3.132) and makeup = 1 + 0.22·amount (0.45 →
    // 1.099). 3.0 yields the same settings as 1.0, and -1.0 yields drive 1, 16 bits, no crush or
    // fold, and makeup 1.
    const Case cases[] = {
        {1.00f, 3.6f, 6500.0f, 0.99f, 7, 0.432f, 1.22f},
        {0.82f, 3.132f, 7957.5f, 0.666f, 10, 0.0f, 1.1804f}, // fold starts just above
        {0.45f, 2.17f, 12060.8f, 0.0f, 16, 0.0f, 1.099f},    // crush starts just above
        {0.46f, 2.196f, 11926.0f, 0.018f, 16, 0.0f, 1.1012f},
        {3.00f, 3.6f, 6500.0f, 0.99f, 7, 0.432f, 1.22f}, // clamped
        {-1.0f, 1.0f, 20000.0f, 0.0f, 16, 0.0f, 1.0f},
    };
    // A single stage serves every case; only settings are read and no audio is processed, so each
    // case depends only on its setAmount.
    hl72::DamageStage damage;
    damage.prepare(kSampleRate);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.amount);
        damage.setAmount(c.amount);
        const auto& s = damage.settings();
        EXPECT_NEAR(s.drive, c.drive, 1e-4f);
        // The filter frequency gets a 2 Hz tolerance, against 1e-4 for the other fields.
        EXPECT_NEAR(s.preFilterHz, c.preFilterHz, 2.0f);
        EXPECT_NEAR(s.crushMix, c.crushMix, 1e-4f);
        EXPECT_EQ(s.crushBits, c.bits);
        EXPECT_NEAR(s.foldAmount, c.fold, 1e-4f);
        EXPECT_NEAR(s.makeup, c.makeup, 1e-4f);
    }
    damage.setAmount(1.0f);
    EXPECT_NEAR(damage.settings().compAmount, 0.5f, 1e-6f);
    EXPECT_NEAR(damage.settings().asymmetry, 0.42f, 1e-6f);
}

TEST(DamageStage, SmallSignalsKeepTheirLevelApartFromTheMakeUp)
{
    // The saturator is normalised to unity slope at zero, so a quiet tone only sees the make-up
    // gain, mixed in by the amount: 1 + 0.22 a^2 (below the crush range).
    for (const float amount : {0.25f, 0.45f})
    {
        SCOPED_TRACE(amount);
        hl72::DamageStage damage;
        damage.prepare(kSampleRate);
        damage.setAmount(amount);
        // Half a second of a quiet tone; only the second half is measured, after the glide and
        // filters have settled.
        auto s = sine(200.0, 0.001f, 24000);
        inSlices(s, [&](float* l, float* r, int n) { damage.process(l, r, n); });
        // E.g. amount 0.25 expects 1.01375 and 0.45 expects 1.04455.
        const double expected = 1.0 + 0.22 * static_cast<double>(amount * amount);
        EXPECT_NEAR(amplitudeAt(s.l, 200.0, 12000, 12000) / 0.001, expected, 0.003);
        EXPECT_NEAR(amplitudeAt(s.r, 200.0, 12000, 12000) / 0.001, expected, 0.003);
    }
}

TEST(DamageStage, FullDamageSaturatesAndGlidesBackToAnExactBypass)
{
    hl72::DamageStage damage;
    damage.prepare(kSampleRate);

    // Untouched after prepare.
    auto dry = sine(440.0, 0.9f, 4800);
    // A copy, so dry stays as the untouched reference.
    auto s = dry;
    inSlices(s, [&](float* l, float* r, int n) { damage.process(l, r, n); });
    // Exact equality: after prepare and before any setAmount the stage passes samples bit for bit.
    EXPECT_EQ(s.l, dry.l);

    // Full damage: a loud tone is pressed down hard and stays bounded.
    damage.setAmount(1.0f);
    // 300 ms; the peak search skips the first 100 ms, where the amount is still gliding up.
    s = sine(440.0, 0.9f, 14400);
    inSlices(s, [&](float* l, float* r, int n) { damage.process(l, r, n); });
    const auto peak = std::max_element(s.l.begin() + 4800, s.l.end(),
                                       [](float a, float b) { return std::abs(a) < std::abs(b); });
    EXPECT_LT(std::abs(*peak), 0.6f);
    EXPECT_GT(std::abs(*peak), 0.05f);

    // Back to 0: after the 30 ms glide the stage is bypassed exactly.
    damage.setAmount(0.0f);
    s = sine(440.0, 0.9f, 9600);
    // Only the first 1440 samples (30 ms) go through, covering the glide back to zero.
    inSlices(
        s, [&](float* l, float* r, int n) { damage.process(l, r, n); }, 0, 1440);
    // The snapshot is taken after the glide slices, so samples from 1440 on are still the
    // unprocessed input and become the reference for the rest.
    dry = s;
    inSlices(
        s, [&](float* l, float* r, int n) { damage.process(l, r, n); }, 1440);
    EXPECT_EQ(s.l, dry.l);
    EXPECT_EQ(s.r, dry.r);
    // The stage must also report itself inactive once the glide has finished.
    EXPECT_FALSE(damage.isActive());
}

// ---------------------------------------------------------------------------------------------
// Motion

TEST(MotionStage, FullMotionSwingsTheDelayAroundEightMilliseconds)
{
    hl72::MotionStage motion;
    motion.prepare(kSampleRate);
    motion.setSlice(1.0f, false);

    // A 40 Hz tone: its 25 ms period is longer than any delay, so each output zero crossing
    // pairs with the input crossing before it.
    const int n = static_cast<int>(10.0 * kSampleRate);
    const auto dry = sine(40.0, 0.5f, n);
    auto s = dry;
    inSlices(s, [&](float* l, float* r, int k) { motion.process(l, r, k); });

    // Crossings are found in ascending order, which std::upper_bound needs.
    const auto in = upwardCrossings(dry.l, 0);
    const auto settle = static_cast<size_t>(0.1 * kSampleRate);
    auto delaysOf = [&](const std::vector<float>& out)
    {
        std::vector<double> ms;
        for (const double t : upwardCrossings(out, settle))
        {
            // The element before the first input crossing later than t is the paired input
            // crossing. The 0.1 s settle guarantees several input crossings come before t, so
            // before - 1 is valid.
            const auto before = std::upper_bound(in.begin(), in.end(), t);
            // Samples to milliseconds, e.g. 400 samples is 8.333 ms.
            ms.push_back((t - *(before - 1)) * 1000.0 / kSampleRate);
        }
        return ms;
    };
    const auto left = delaysOf(s.l);
    const auto right = delaysOf(s.r);
    ASSERT_GT(left.size(), 350u);
    // Equal counts let left[i] and right[i] be compared pairwise below.
    ASSERT_EQ(left.size(), right.size());

    // 2 samples at 48 kHz is about 0.0417 ms.
    const double offset = 2.0 * 1000.0 / kSampleRate; // the two-sample minimum
    const auto [minL, maxL] = std::minmax_element(left.begin(), left.end());
    // Bounds of 8 ± 4.2 ms plus the offset, with 0.05 ms slack: about 3.79 to 12.29 ms.
    EXPECT_GE(*minL, 8.0 - 4.2 + offset - 0.05);
    EXPECT_LE(*maxL, 8.0 + 4.2 + offset + 0.05);
    EXPECT_GT(*maxL - *minL, 6.0); // a real pitch wobble, not a fixed delay
    double mean = 0.0, stereo = 0.0;
    for (size_t i = 0; i < left.size(); ++i)
    {
        mean += left[i] / static_cast<double>(left.size());
        // Mean absolute delay difference between the channels at matching crossings.
        stereo += std::abs(left[i] - right[i]) / static_cast<double>(left.size());
    }
    EXPECT_NEAR(mean, 8.0 + offset, 0.5);
    EXPECT_GT(stereo, 1.0); // the right channel's LFOs run a quarter cycle ahead
}

TEST(MotionStage, ZeroMotionIsAnExactBypassAndLeavingItDoesNotJump)
{
    // Bright tones at a few frequencies, so that some hand-over lands where a jump would show.
    for (const double hz : {1700.0, 2300.0, 3100.0})
    {
        SCOPED_TRACE(hz);
        hl72::MotionStage motion;
        motion.prepare(kSampleRate);
        // Motion starts at zero, so the first 100 ms must pass through unchanged.
        motion.setSlice(0.0f, false);
        const auto dry = sine(hz, 0.5f, 48000);
        auto s = dry;
        inSlices(
            s, [&](float* l, float* r, int n) { motion.process(l, r, n); }, 0, 4800);
        EXPECT_TRUE(std::equal(dry.l.begin(), dry.l.begin() + 4800, s.l.begin()));

        // On for half a second, then off: switching on, the glide to zero and the hand-over to the
        // bypass stay as smooth as the tone itself (the stage's two-sample minimum delay must not
        // come or go with a jump).
        motion.setSlice(1.0f, false);
        // Samples 4800 to 28800, i.e. half a second with full motion.
        inSlices(
            s, [&](float* l, float* r, int n) { motion.process(l, r, n); }, 4800, 28800);
        motion.setSlice(0.0f, false);
        inSlices(
            s, [&](float* l, float* r, int n) { motion.process(l, r, n); }, 28800);
        // A 0.5 sine's largest natural step is about 0.5·2π·hz/48000, e.g. about 0.203 at 3100 Hz;
        // the checks allow 30% above that.
        const float natural = largestStep(dry.l, 0, dry.size());
        EXPECT_LT(largestStep(s.l, 4800, 48000), 1.3f * natural);
        EXPECT_LT(largestStep(s.r, 4800, 48000), 1.3f * natural);

        // 50 ms glide + 3 ms hand-over later the input passes untouched again.
        const size_t bypassed = 28800 + 3000;
        EXPECT_TRUE(std::equal(dry.l.begin() + bypassed, dry.l.end(), s.l.begin() + bypassed));
        EXPECT_TRUE(std::equal(dry.r.begin() + bypassed, dry.r.end(), s.r.begin() + bypassed));
        EXPECT_FALSE(motion.isActive());
    }
}

// ---------------------------------------------------------------------------------------------
// Focus EQ

TEST(FocusEQ, ShapesToneWidthAndLevel)
{
    // Mid (L = R) response including the level change, and the side-to-mid ratio (the width).
    struct Case
    {
        float focus;
        // midDb is the gain in dB of a mid-only tone at hz.
        double hz, midDb;
        // width is the ratio of the side-only gain to the mid-only gain.
        double width;
    };
    // At focus 50 the stage is neutral: 0 dB and width 1.
    const Case cases[] = {
        {100.0f, 3000.0, 2.306, 0.85},                                 // +4.5 dB presence peak, -2.2 dB level
        {100.0f, 300.0, -4.643, 0.85},                                 // -2.5 dB dip
        {100.0f, 10000.0, -0.133, 0.85}, {0.0f, 300.0, 0.8, 1.4},      // only the level
        {0.0f, 3000.0, 0.769, 1.4},      {0.0f, 10000.0, -0.864, 1.4}, // the shelf cut
        {50.0f, 3000.0, 0.0, 1.0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "focus " << c.focus << " at " << c.hz << " Hz");
        double amplitude[2];
        // Both runs measure only the left channel, which carries the same input tone in each run,
        // so amplitude[1] / amplitude[0] compares the side-only response with the mid-only one.
        for (const float rightSign : {1.0f, -1.0f})
        {
            // A fresh EQ for each run, so no filter state carries over between mid and side.
            hl72::FocusEQ eq;
            eq.prepare(kSampleRate);
            eq.setFocus(c.focus);
            auto s = sine(c.hz, 0.25f, 24000, rightSign);
            inSlices(s, [&](float* l, float* r, int n) { eq.process(l, r, n); });
            // Skips the first 100 ms; 19200 samples is a whole number of cycles at 300, 3000 and
            // 10000 Hz.
            amplitude[rightSign > 0.0f ? 0 : 1] = amplitudeAt(s.l, c.hz, 4800, 19200) / 0.25;
        }
        EXPECT_NEAR(toDb(amplitude[0]), c.midDb, 0.03);
        EXPECT_NEAR(amplitude[1] / amplitude[0], c.width, 0.002);
    }
}

TEST(FocusEQ, ReturningToFiftyBypassesExactly)
{
    hl72::FocusEQ eq;
    eq.prepare(kSampleRate);
    // rightSign -0.5 gives a signal with both mid and side content.
    const auto dry = sine(1000.0, 0.5f, 9600, -0.5f);
    auto s = dry;
    inSlices(s, [&](float* l, float* r, int n) { eq.process(l, r, n); });
    // No setFocus has been called yet, and output must already be bit-exact.
    EXPECT_EQ(s.l, dry.l);
    EXPECT_FALSE(eq.isActive());

    eq.setFocus(100.0f);
    s = dry;
    inSlices(s, [&](float* l, float* r, int n) { eq.process(l, r, n); });
    EXPECT_NE(s.l, dry.l);

    // A 30 ms glide, and the flattened filters ring out, well within 50 ms.
    eq.setFocus(50.0f);
    s = dry;
    // 2400 samples is 50 ms.
    const size_t settled = 2400;
    inSlices(
        s, [&](float* l, float* r, int n) { eq.process(l, r, n); }, 0, settled);
    // Checked between the two ranges, so the stage must be inactive within the first 50 ms.
    EXPECT_FALSE(eq.isActive());
    inSlices(
        s, [&](float* l, float* r, int n) { eq.process(l, r, n); }, settled);
    EXPECT_TRUE(std::equal(dry.l.begin() + settled, dry.l.end(), s.l.begin() + settled));
    EXPECT_TRUE(std::equal(dry.r.begin() + settled, dry.r.end(), s.r.begin() + settled));
}

// ---------------------------------------------------------------------------------------------
// The chain

TEST(MacroChain, AtDefaultsIsExactlyTheBandLimitFilters)
{
    // Rates other than 48 kHz, so the identity does not depend on a single sample rate.
    for (const double sr : {44100.0, 96000.0})
    {
        SCOPED_TRACE(sr);
        hl72::MacroChain chain;
        chain.prepare(sr, 512);
        // One filter per channel, driven through processStereo, serves as the reference.
        hl72::ChannelFilter reference[2];
        for (auto& f : reference)
            f.prepare(sr);

        // Fixed seed for a repeatable uniform noise signal in [-1, 1).
        juce::Random rng(11);
        Stereo s(9000), expected(9000);
        for (size_t i = 0; i < s.size(); ++i)
        {
            s.l[i] = expected.l[i] = rng.nextFloat() * 2.0f - 1.0f;
            s.r[i] = expected.r[i] = rng.nextFloat() * 2.0f - 1.0f;
        }
        inSlices(s,
                 [&](float* l, float* r, int n)
                 {
                     // Set before every block; the arguments are damage, motion, focus, dust and
                     // the PM flag, as in the later tests.
                     chain.setSlice(0.0f, 0.0f, 50.0f, 0.0f, false);
                     chain.process(l, r, n);
                 });
        inSlices(expected, [&](float* l, float* r, int n)
                 { hl72::ChannelFilter::processStereo(reference[0], reference[1], l, r, n); });
        // Exact equality: at these settings the chain adds nothing beyond the band-limit filters.
        EXPECT_EQ(s.l, expected.l);
        EXPECT_EQ(s.r, expected.r);
    }
}

TEST(MacroChain, PmDriveKeepsSmallSignalsAtUnityAndPressesLoudOnes)
{
    hl72::MacroChain chain;
    chain.prepare(kSampleRate, 512);
    // After prepare and before any setSlice, pmDrive reads -1.
    EXPECT_EQ(chain.pmDrive(), -1.0f);

    struct Case
    {
        float damage;
        float drive;
        // Upper bound for the measured gain of a 0.8 tone.
        double loudGainBelow; // a 0.8 tone
    };
    // Drive follows 1 + 0.012·damage: 100 → 2.2, 50 → 1.6, 0 → 1.0.
    const Case cases[] = {{100.0f, 2.2f, 0.65}, {50.0f, 1.6f, 0.85}, {0.0f, 1.0f, 1.01}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.damage);
        // A single chain is reused across cases, so it is reset before each one.
        chain.reset();
        for (const float amp : {0.001f, 0.8f})
        {
            auto s = sine(1000.0, amp, 19200);
            inSlices(s,
                     [&](float* l, float* r, int n)
                     {
                         chain.setSlice(c.damage, 0.0f, 50.0f, 0.0f, true);
                         chain.process(l, r, n);
                     });
            // 9600 samples is 200 cycles of 1000 Hz, measured after the first 200 ms.
            const double gain = amplitudeAt(s.l, 1000.0, 9600, 9600) / static_cast<double>(amp);
            if (amp < 0.01f)
                EXPECT_NEAR(gain, 1.0, 0.002);
            else
                EXPECT_LT(gain, c.loudGainBelow);
        }
        EXPECT_NEAR(chain.pmDrive(), c.drive, 1e-5f);
        EXPECT_EQ(chain.pmDriveOn(), c.damage > 0.0f);
    }

    // The drive is only re-derived when it moves by more than 0.0001.
    chain.setSlice(100.0f, 0.0f, 50.0f, 0.0f, true);
    chain.setSlice(100.005f, 0.0f, 50.0f, 0.0f, true);
    EXPECT_EQ(chain.pmDrive(), 1.0f + 0.012f * 100.0f);
}

TEST(MacroChain, SwitchingEraWhileATonePlaysDoesNotClick)
{
    // Custom, then PM (HQ), then Custom again. Each switch may change the sound but not faster
    // than the settled sound of either era changes from sample to sample.
    struct Case
    {
        float damage, motion, focus;
    };
    const Case cases[] = {
        {0.0f, 100.0f, 50.0f}, {100.0f, 0.0f, 50.0f}, {0.0f, 0.0f, 100.0f}, {60.0f, 100.0f, 0.0f}};
    // Each era lasts 19200 samples (0.4 s), exactly 75 slices, so each switch lands on a slice
    // boundary.
    const int third = static_cast<int>(0.4 * kSampleRate);
    for (const auto& c : cases)
        for (const double hz : {150.0, 1100.0, 2300.0})
        {
            SCOPED_TRACE(testing::Message() << "damage " << c.damage << ", motion " << c.motion << ", focus "
                                            << c.focus << ", " << hz << " Hz");
            hl72::MacroChain chain;
            chain.prepare(kSampleRate, kSlice);
            auto s = sine(hz, 0.7f, 3 * third);
            // Sample index at the start of the current slice; PM is chosen per slice from it.
            size_t pos = 0;
            inSlices(s,
                     [&](float* l, float* r, int n)
                     {
                         const bool pm =
                             pos >= static_cast<size_t>(third) && pos < static_cast<size_t>(2 * third);
                         chain.setSlice(c.damage, c.motion, c.focus, 0.0f, pm);
                         chain.process(l, r, n);
                         pos += static_cast<size_t>(n);
                     });
            const auto t = static_cast<size_t>(third);
            // Compares 100 ms just before each switch with 100 ms just after.
            const size_t window = static_cast<size_t>(0.1 * kSampleRate);
            for (const auto* x : {&s.l, &s.r})
            {
                // The larger of the two pre-switch steps, one settled in Custom and one settled in
                // PM, sets the reference for both transitions.
                const float steady =
                    std::max(largestStep(*x, t - window, t), largestStep(*x, 2 * t - window, 2 * t));
                EXPECT_LT(largestStep(*x, t, t + window), 1.3f * steady) << "into PM (HQ)";
                EXPECT_LT(largestStep(*x, 2 * t, 2 * t + window), 1.3f * steady) << "back to Custom";
            }
        }
}

TEST(MacroChain, EverySettingStaysBoundedWithoutAllocating)
{
    hl72::MacroChain chain;
    // The chain is never reset, so state carries across all 162 combinations (2 × 3^4).
    chain.prepare(kSampleRate, 512);
    juce::Random rng(3);
    Stereo s(2048);
    const float knobs[] = {0.0f, 50.0f, 100.0f};
    for (const bool pm : {false, true})
        for (const float damage : knobs)
            for (const float motion : knobs)
                for (const float focus : knobs)
                    for (const float dust : knobs)
                    {
                        // A loud tone with noise, up to the engine guard's limit of 2.
                        for (size_t i = 0; i < s.size(); ++i)
                        {
                            // Tone 1.6 plus noise up to ±0.4 keeps |L| at most 2; R is the
                            // inverted tone without noise.
                            const float tone = 1.6f * std::sin(static_cast<float>(i) * 0.05f);
                            s.l[i] = tone + 0.4f * (rng.nextFloat() * 2.0f - 1.0f);
                            s.r[i] = -tone;
                        }
                        long allocations = 0;
                        {
                            // Only allocations inside this block are counted, which covers just
                            // the processing.
                            hl72test::ScopedAllocationCounter counter;
                            inSlices(s,
                                     [&](float* l, float* r, int n)
                                     {
                                         chain.setSlice(damage, motion, focus, dust, pm);
                                         chain.process(l, r, n);
                                     });
                            allocations = counter.count();
                        }
                        // Built after counting, so the trace message's own allocation falls
                        // outside the count.
                        SCOPED_TRACE(testing::Message() << (pm ? "PM " : "Custom ") << damage << " " << motion
                                                        << " " << focus << " " << dust);
                        ASSERT_EQ(allocations, 0);
                        for (size_t i = 0; i < s.size(); ++i)
                        {
                            ASSERT_TRUE(std::isfinite(s.l[i]) && std::isfinite(s.r[i])) << i;
                            // The output must stay below 4, twice the input limit.
                            ASSERT_LT(std::max(std::abs(s.l[i]), std::abs(s.r[i])), 4.0f) << i;
                        }
                    }
}
