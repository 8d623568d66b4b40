// The freeze engine driven directly, slice by slice, as the processor drives it.

#include "engine/FreezeEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace
{
constexpr double kRate = 48000.0;
constexpr int kSlice = 480; // 10 ms

int ms(double milliseconds) { return static_cast<int>(milliseconds * kRate / 1000.0); }

class FreezeEngineTest : public ::testing::Test
{
protected:
    hl72::PublishedValues published;
    hl72::FreezeEngine engine{published};
    hl72::FreezeEngine::SliceSettings settings;
    long long clock = 0; // samples processed so far

    void SetUp() override
    {
        engine.prepare(kRate, kSlice);
        settings.effectiveLength = ms(850);
        settings.crossfadeSetting = 1024;
        settings.adsr = hl72::AdsrSettings::fromKnobs(15.0f, 40.0f, 70.0f, 45.0f, kRate);
        settings.armOn = true;
        settings.mix = 100.0f;
        settings.freeze = 100.0f; // the live input is ducked away while holding: output = held sound
    }

    // Runs `samples` samples of input produced by source(t) (t = absolute sample index), calling
    // perSlice after each slice. Returns the output.
    std::vector<float> run(int samples, const std::function<float(long long)>& source,
                           const std::function<void()>& perSlice = {})
    {
        std::vector<float> out;
        out.reserve(static_cast<size_t>(samples));
        float l[kSlice], r[kSlice];
        for (int done = 0; done < samples; done += kSlice)
        {
            const int n = std::min(kSlice, samples - done);
            for (int i = 0; i < n; ++i)
                l[i] = r[i] = source(clock + i);
            engine.setSlice(settings);
            engine.advanceBackgroundWork(n);
            engine.process(l, r, n);
            out.insert(out.end(), l, l + n);
            clock += n;
            if (perSlice)
                perSlice();
        }
        return out;
    }

    static std::function<float(long long)> sine(double hz, float level, long long from = 0, long long to = -1)
    {
        return [=](long long t)
        {
            if (t < from || (to >= 0 && t >= to))
                return 0.0f;
            return level * static_cast<float>(std::sin(2.0 * juce::MathConstants<double>::pi * hz * static_cast<double>(t) / kRate));
        };
    }

    int captures() const { return published.captureCount.load(); }
};
} // namespace

TEST_F(FreezeEngineTest, CapturesOnlyAfterTheSoundHasLastedAndHoldsItsEnd)
{
    const long long onset = ms(100);
    long long capturedAt = -1;
    int firstLength = 0;
    run(ms(400), sine(440.0, 0.5f, onset),
        [&]
        {
            if (capturedAt < 0 && captures() > 0)
            {
                capturedAt = clock;
                firstLength = engine.activeVoice().length;
            }
        });
    ASSERT_GE(capturedAt, 0);
    // Not before 0.18 s of sound (the slice in which it happened ends after that).
    EXPECT_GT(capturedAt, onset + ms(180));
    EXPECT_LE(capturedAt, onset + ms(180) + kSlice);

    // The voice is 90 % of the phrase heard so far, and at least 150 ms.
    EXPECT_TRUE(engine.activeVoice().valid);
    EXPECT_EQ(firstLength, std::max(static_cast<int>(0.9 * (ms(180) + 1)), ms(150)));
    EXPECT_EQ(engine.getEnvelope().getState(), hl72::FreezeEnvelope::decay);
}

TEST_F(FreezeEngineTest, TheVoiceIsTheMostRecentAudioWithASeamlessLoop)
{
    // A slowly rising ramp makes every sample's origin recognisable.
    const long long onset = ms(50);
    auto ramp = [&](long long t) { return t < onset ? 0.0f : 0.2f + 0.5f * static_cast<float>(t - onset) / 48000.0f; };
    long long captureSample = -1;
    std::vector<float> heard;
    settings.freeze = 0.0f; // no ducking: the engine passes the input through while we watch
    settings.mix = 0.0f;
    // Find the sample of capture by processing one sample per slice.
    float l, r;
    for (long long t = 0; t < ms(400) && captureSample < 0; ++t)
    {
        l = r = ramp(t);
        engine.setSlice(settings);
        engine.advanceBackgroundWork(1);
        engine.process(&l, &r, 1);
        if (captures() > 0)
            captureSample = t;
    }
    ASSERT_GE(captureSample, 0);
    const auto& v = engine.activeVoice();
    const int xf = engine.getCurrentCrossfade();
    EXPECT_EQ(xf, std::max(64, std::min(v.length / 2, 1024)));
    for (int k = 0; k < v.length - xf; ++k)
        ASSERT_FLOAT_EQ(v.left[static_cast<size_t>(k)], ramp(captureSample - v.length + 1 + k)) << k;
    // The seam ends on the sample that precedes the loop's start, so wrapping is continuous.
    EXPECT_FLOAT_EQ(v.left[static_cast<size_t>(v.length - 1)], ramp(captureSample - v.length));
}

TEST_F(FreezeEngineTest, ShortGapsKeepOnePhraseAndLongGapsStartANewOne)
{
    auto bursts = [](int gapMs)
    {
        return [gapMs](long long t)
        {
            const long long period = ms(100 + gapMs);
            return (t % period) < ms(100) ? 0.3f : 0.0f;
        };
    };
    settings.armOn = false;
    run(ms(1000), bursts(200));
    EXPECT_EQ(engine.getPhraseCount(), 1);          // one phrase through 200 ms gaps...
    EXPECT_GT(engine.getPhraseLength(), ms(900));   // ...counted through them

    engine.reset();
    clock = 0;
    run(ms(1000), bursts(300));
    EXPECT_EQ(engine.getPhraseCount(), 3); // bursts at 0, 400 and 800 ms, each a phrase of its own
}

TEST_F(FreezeEngineTest, ALongPhraseGrowsItsVoiceUpToTheSampleTime)
{
    std::vector<int> lengths;
    run(ms(4000), sine(220.0, 0.4f),
        [&]
        {
            const int len = engine.activeVoice().length;
            if (lengths.empty() || lengths.back() != len)
                lengths.push_back(len);
        });
    ASSERT_GE(lengths.size(), 3u);
    EXPECT_EQ(lengths.back(), settings.effectiveLength);
    for (size_t i = 1; i < lengths.size(); ++i)
        EXPECT_GT(lengths[i], lengths[i - 1]);
    // Growing never restarted the envelope.
    EXPECT_EQ(engine.getEnvelope().getState(), hl72::FreezeEnvelope::decay);
}

TEST_F(FreezeEngineTest, AResliceKeepsThePlayPositionOnTheSameAudio)
{
    // Hold a long rising ramp, then shorten the sample time: the re-cut voice must read the same
    // audio as the voice it replaces.
    auto ramp = [](long long t) { return 0.1f + 0.8f * static_cast<float>(t) / (3.0f * 48000.0f); };
    settings.effectiveLength = ms(2000);
    run(ms(3000), ramp);
    run(ms(500), [](long long) { return 0.0f; }); // the master copy completes, the phrase ends
    ASSERT_GT(engine.getMasterFilled(), ms(1500));
    const int before = captures();

    settings.effectiveLength = ms(700);
    run(kSlice, [](long long) { return 0.0f; });
    ASSERT_EQ(captures(), before + 1);
    const auto& now = engine.activeVoice();
    const auto& old = engine.previousVoice();
    ASSERT_EQ(now.length, ms(700));
    const int xf = engine.getCurrentCrossfade();
    const int shift = old.length - now.length;
    ASSERT_GT(shift, 0);
    // The new voice is the end of the old one (away from its seam)...
    for (int k = 0; k < now.length - xf; k += 97)
        ASSERT_EQ(now.left[static_cast<size_t>(k)], old.left[static_cast<size_t>(k + shift)]) << k;
    // ...and it reads the same spot of it: the phases differ by exactly the samples dropped.
    const double gap = std::fmod(old.phase - static_cast<double>(shift) - now.phase + 10.0 * now.length, now.length);
    EXPECT_NEAR(std::min(gap, now.length - gap), 0.0, 1e-3);
}

TEST_F(FreezeEngineTest, TheHeldLoopHasNoClickAtItsSeam)
{
    for (const int crossfadeMs : {0, 50, 400})
    {
        SCOPED_TRACE(crossfadeMs);
        engine.reset();
        clock = 0;
        settings.crossfadeSetting = std::max(1024, ms(crossfadeMs));
        settings.effectiveLength = ms(300);
        const double hz = 331.0; // not a whole number of cycles in the loop
        // The input keeps sounding but is ducked away: only the held loop is heard.
        auto out = run(ms(1500), sine(hz, 0.5f));
        const double expectedStep = 2.0 * juce::MathConstants<double>::pi * hz / kRate * 0.5 * 0.7;
        float worst = 0.0f;
        for (size_t i = static_cast<size_t>(ms(1000)); i + 1 < out.size(); ++i)
            worst = std::max(worst, std::abs(out[i + 1] - out[i]));
        EXPECT_LT(worst, 1.3 * expectedStep);
        EXPECT_GT(worst, 0.5 * expectedStep); // still playing
    }
}

TEST_F(FreezeEngineTest, EnvelopeTimesFollowTheKnobs)
{
    struct Case
    {
        float attack;
        double expectedMs; // time to reach full level: T * ln 21
    };
    for (const auto& c : {Case{0.0f, 2.0 * std::log(21.0)}, Case{50.0f, 0.002 * std::sqrt(1500.0) * std::log(21.0) * 1000.0}})
    {
        SCOPED_TRACE(c.attack);
        engine.reset();
        clock = 0;
        settings.adsr = hl72::AdsrSettings::fromKnobs(c.attack, 40.0f, 70.0f, 45.0f, kRate);
        long long attackStart = -1, attackEnd = -1;
        float l, r;
        for (long long t = 0; t < ms(1500) && attackEnd < 0; ++t)
        {
            l = r = sine(200.0, 0.5f)(t);
            engine.setSlice(settings);
            engine.process(&l, &r, 1);
            const auto state = engine.getEnvelope().getState();
            if (attackStart < 0 && state == hl72::FreezeEnvelope::attack)
                attackStart = t;
            if (attackStart >= 0 && state == hl72::FreezeEnvelope::decay)
                attackEnd = t;
        }
        ASSERT_GE(attackEnd, 0);
        EXPECT_NEAR(static_cast<double>(attackEnd - attackStart) / kRate * 1000.0, c.expectedMs, c.expectedMs * 0.02 + 0.1);
    }
}

TEST_F(FreezeEngineTest, ArmOffReleasesAndAHostStopReleasesFast)
{
    auto holdThenMeasureRelease = [&](const std::function<void()>& letGo)
    {
        engine.reset();
        clock = 0;
        settings.armOn = true;
        run(ms(600), sine(300.0, 0.5f, 0, ms(400)));
        EXPECT_EQ(engine.getEnvelope().getState(), hl72::FreezeEnvelope::decay);
        letGo();
        long long idleAt = -1;
        const long long start = clock;
        run(ms(8000), [](long long) { return 0.0f; },
            [&]
            {
                if (idleAt < 0 && engine.getEnvelope().isIdle())
                    idleAt = clock;
            });
        return static_cast<double>(idleAt - start) / kRate;
    };

    // Release knob 100: 5 s time constant; sustain 0.7 falls below 0.0001 after 5 * ln(7000) s > 8 s.
    settings.adsr = hl72::AdsrSettings::fromKnobs(15.0f, 0.0f, 70.0f, 20.0f, kRate);
    const double tr = 0.01 * std::pow(500.0, 0.2);
    const double armOff = holdThenMeasureRelease([&] { settings.armOn = false; });
    EXPECT_NEAR(armOff, tr * std::log(0.7 / 0.0001), 0.02);

    settings.adsr = hl72::AdsrSettings::fromKnobs(15.0f, 0.0f, 70.0f, 100.0f, kRate);
    const double hostStop = holdThenMeasureRelease([&] { engine.hostStopped(); });
    EXPECT_NEAR(hostStop, 0.15 * std::log(0.7 / 0.0001), 0.03);
    EXPECT_FALSE(engine.activeVoice().valid);
}

// With Arm off and nothing held the input passes untouched, and the engine keeps listening: arming in
// the middle of a phrase captures at once, with the phrase heard while disarmed.
TEST_F(FreezeEngineTest, DisarmedItPassesTheInputAndKeepsTrackOfThePhrase)
{
    settings.armOn = false;
    settings.effectiveLength = ms(2000);
    const auto tone = sine(330.0, 0.4f, ms(100));
    std::vector<float> expected;
    for (long long t = 0; t < ms(1100); ++t)
        expected.push_back(tone(t));
    const auto out = run(ms(1100), tone);
    ASSERT_EQ(out.size(), expected.size());
    for (size_t i = 0; i < out.size(); ++i)
        ASSERT_EQ(out[i], expected[i]) << i;
    EXPECT_EQ(captures(), 0);
    const int phrase = engine.getPhraseLength();
    EXPECT_NEAR(phrase, ms(1000), 10); // from the tone's first sample above the quiet floor

    settings.armOn = true;
    engine.armRisingEdge();
    float l = tone(clock), r = l;
    engine.setSlice(settings);
    engine.process(&l, &r, 1);
    ASSERT_EQ(captures(), 1);
    EXPECT_EQ(engine.activeVoice().length, static_cast<int>(0.9 * (phrase + 1)));
}

TEST_F(FreezeEngineTest, OneClearReleasesASecondWipesAndArmMustBeToggled)
{
    settings.adsr = hl72::AdsrSettings::fromKnobs(15.0f, 0.0f, 70.0f, 100.0f, kRate); // slow release
    run(ms(600), sine(300.0, 0.5f, 0, ms(400)));
    ASSERT_EQ(engine.getEnvelope().getState(), hl72::FreezeEnvelope::decay);
    const int heldCaptures = captures();

    engine.requestClear();
    run(kSlice, [](long long) { return 0.0f; });
    EXPECT_EQ(engine.getEnvelope().getState(), hl72::FreezeEnvelope::release);
    EXPECT_TRUE(engine.activeVoice().valid);
    EXPECT_TRUE(published.rearmNeeded.load());

    engine.requestClear();
    run(ms(40) + kSlice, [](long long) { return 0.0f; });
    EXPECT_TRUE(engine.getEnvelope().isIdle());
    EXPECT_FALSE(engine.activeVoice().valid);
    EXPECT_FALSE(engine.previousVoice().valid);

    // Loud sound with Arm still on: nothing is captured.
    run(ms(800), sine(300.0, 0.5f));
    EXPECT_EQ(captures(), heldCaptures);
    EXPECT_TRUE(published.rearmNeeded.load());

    // Arm off and on again: the next sound is captured.
    settings.armOn = false;
    run(kSlice, [](long long) { return 0.0f; });
    EXPECT_FALSE(published.rearmNeeded.load());
    settings.armOn = true;
    engine.armRisingEdge();
    run(ms(800), sine(300.0, 0.5f, clock + ms(300)));
    EXPECT_GT(captures(), heldCaptures);
}

TEST_F(FreezeEngineTest, StutterGatesAtTheTempoWithA62PercentDuty)
{
    settings.freezeMode = hl72::FreezeModes::stutter;
    settings.stutterRateHz = 4.0f; // 120 BPM
    settings.adsr = hl72::AdsrSettings::fromKnobs(0.0f, 0.0f, 100.0f, 45.0f, kRate);
    auto out = run(ms(3500), sine(1000.0, 0.5f)); // the live input is ducked away

    // Level in 1 ms windows over two seconds of the held sound.
    std::vector<float> level;
    for (size_t w = static_cast<size_t>(ms(1000)); w + 48 <= static_cast<size_t>(ms(3000)); w += 48)
    {
        float peak = 0.0f;
        for (size_t i = w; i < w + 48; ++i)
            peak = std::max(peak, std::abs(out[i]));
        level.push_back(peak);
    }
    const float top = *std::max_element(level.begin(), level.end());
    int on = 0, rises = 0;
    for (size_t i = 0; i < level.size(); ++i)
    {
        const bool isOn = level[i] > 0.5f * top;
        on += isOn ? 1 : 0;
        if (i > 0 && isOn && level[i - 1] <= 0.5f * top)
            ++rises;
    }
    EXPECT_NEAR(static_cast<double>(on) / static_cast<double>(level.size()), 0.62, 0.03);
    EXPECT_NEAR(rises, 8, 1); // 4 Hz over two seconds
}

TEST_F(FreezeEngineTest, ReverseTurnsThePlaybackAroundThroughZero)
{
    run(ms(600), sine(300.0, 0.5f, 0, ms(400)));
    settings.freezeMode = hl72::FreezeModes::reverse;
    std::vector<float> directions;
    run(ms(300), [](long long) { return 0.0f; }, [&] { directions.push_back(published.playDirection.load()); });
    for (size_t i = 1; i < directions.size(); ++i)
        EXPECT_LT(directions[i], directions[i - 1]);
    // The smoothed direction crosses zero after about 50 ms x ln 2.
    size_t crossing = 0;
    while (crossing < directions.size() && directions[crossing] > 0.0f)
        ++crossing;
    EXPECT_NEAR(static_cast<double>(crossing + 1) * kSlice / kRate, 0.05 * std::log(2.0), 0.011);
    EXPECT_LT(directions.back(), -0.99f);
}

TEST_F(FreezeEngineTest, TheCaptureOutlineIsBuiltOverTwelveSlicesAndTheInputHistoryScrolls)
{
    // A tone whose level rises through the voice gives an outline with a shape to check.
    auto swell = [](long long t) { return static_cast<float>(t) / 48000.0f * static_cast<float>(std::sin(0.05 * static_cast<double>(t))); };
    int slicesAfterCapture = -1, versionAtCapture = 0;
    run(ms(330), swell,
        [&]
        {
            if (slicesAfterCapture >= 0)
                ++slicesAfterCapture;
            else if (captures() > 0)
            {
                slicesAfterCapture = 0;
                versionAtCapture = published.overviewVersion.load();
            }
        });
    ASSERT_GE(slicesAfterCapture, 12);
    EXPECT_EQ(published.overviewVersion.load(), versionAtCapture + 1);

    const auto& v = engine.activeVoice();
    for (int bin = 0; bin < 96; bin += 19)
    {
        const long long len = v.length;
        const auto begin = static_cast<int>(bin * len / 96);
        const auto end = static_cast<int>((bin + 1) * len / 96);
        float peak = 0.0f;
        for (int i = begin; i < end; ++i)
            peak = std::max({peak, std::abs(v.left[static_cast<size_t>(i)]), std::abs(v.right[static_cast<size_t>(i)])});
        EXPECT_EQ(published.captureOverview[static_cast<size_t>(bin)].load(), peak) << bin;
    }

    // The input outline writes one column per max(64, sample time / 96) samples.
    const int column = std::max(64, settings.effectiveLength / 96);
    EXPECT_EQ(published.inputHistoryIndex.load(), static_cast<int>((clock / column) % 96));
}
