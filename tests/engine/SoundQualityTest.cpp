// Measurements of the held sound as a careful listener would take them: the pitch of a long held
// voice, the pitch behaviour's crossfade arriving, the capture order, the engine switch and the
// Stakeout wow read.

#include "engine/FreezeEngine.h"
#include "engine/SpeedAndPitch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace
{
constexpr double kPi = 3.14159265358979323846;

double sineAt(double hz, double rate, long long t) { return std::sin(2.0 * kPi * hz * static_cast<double>(t) / rate); }

// The engine at a given rate, driven slice by slice as the processor drives it.
struct EngineRig
{
    double rate;
    hl72::PublishedValues published;
    hl72::FreezeEngine engine{published};
    hl72::FreezeEngine::SliceSettings settings;
    long long clock = 0;

    explicit EngineRig(double sampleRate, int maxSlice = 512) : rate(sampleRate)
    {
        engine.prepare(rate, maxSlice);
        settings.effectiveLength = static_cast<int>(0.85 * rate);
        settings.adsr = hl72::AdsrSettings::fromKnobs(15.0f, 40.0f, 100.0f, 45.0f, rate);
        settings.armOn = true;
        settings.mix = 100.0f;
        settings.freeze = 100.0f;
    }

    int samples(double seconds) const { return static_cast<int>(seconds * rate); }

    // Runs `count` samples of source(t) in slices of `slice`; returns the left output.
    std::vector<float> run(int count, const std::function<float(long long)>& source, int slice = 512,
                           const std::function<void(long long)>& beforeSlice = {})
    {
        std::vector<float> out;
        out.reserve(static_cast<size_t>(count));
        std::vector<float> l(static_cast<size_t>(slice)), r(static_cast<size_t>(slice));
        for (int done = 0; done < count; done += slice)
        {
            const int n = std::min(slice, count - done);
            for (int i = 0; i < n; ++i)
                l[static_cast<size_t>(i)] = r[static_cast<size_t>(i)] = source(clock + i);
            if (beforeSlice)
                beforeSlice(clock);
            engine.setSlice(settings);
            engine.advanceBackgroundWork(n);
            engine.run(l.data(), r.data(), n);
            out.insert(out.end(), l.begin(), l.begin() + n);
            clock += n;
        }
        return out;
    }
};

// Strongest level (amplitude) of v within +-spanHz of hz, from Hann-windowed correlations 5 Hz apart.
double levelNear(const std::vector<float>& v, double hz, double spanHz, double rate)
{
    double best = 0.0;
    const auto n = v.size();
    for (double f = hz - spanHz; f <= hz + spanHz; f += 5.0)
    {
        double re = 0.0, im = 0.0;
        for (size_t i = 0; i < n; ++i)
        {
            const double w = 0.5 - 0.5 * std::cos(2.0 * kPi * static_cast<double>(i) / static_cast<double>(n));
            const double x = static_cast<double>(v[i]) * w;
            re += x * std::cos(2.0 * kPi * f * static_cast<double>(i) / rate);
            im -= x * std::sin(2.0 * kPi * f * static_cast<double>(i) / rate);
        }
        best = std::max(best, 4.0 * std::sqrt(re * re + im * im) / static_cast<double>(n));
    }
    return best;
}

// Largest second difference of v over [from, to): a sine's is small and smooth, a click's is not.
float largestKink(const std::vector<float>& v, size_t from, size_t to)
{
    float kink = 0.0f;
    for (size_t i = std::max<size_t>(from, 2); i < to; ++i)
        kink = std::max(kink, std::abs(v[i] - 2.0f * v[i - 1] + v[i - 2]));
    return kink;
}

// Largest sample-to-sample step of v over [from, to).
float largestStep(const std::vector<float>& v, size_t from, size_t to)
{
    float step = 0.0f;
    for (size_t i = std::max<size_t>(from, 1); i < to; ++i)
        step = std::max(step, std::abs(v[i] - v[i - 1]));
    return step;
}

} // namespace

// A held voice of 0.8 s is read at the speed's ratio all the way through each loop pass: its pitch
// in the last fifth of the loop equals that in the first and the ratio asked for, within half a cent,
// at every rate.
TEST(SoundQuality, ALongHeldVoiceKeepsItsPitchThroughTheLoop)
{
    struct Case
    {
        double rate;
        float speed;
    };
    for (const Case c : {Case{44100.0, 11.0f}, Case{48000.0, 37.0f}, Case{96000.0, 11.0f}, Case{192000.0, 37.0f},
                         Case{192000.0, 100.0f}})
    {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, speed " << c.speed);
        EngineRig rig(c.rate);
        rig.settings.effectiveLength = rig.samples(0.8);
        rig.settings.speedForRatio = c.speed;
        // A long phrase grows the voice to the full 0.8 s.
        rig.run(rig.samples(2.5), [&](long long t) { return 0.5f * static_cast<float>(sineAt(220.0, c.rate, t)); });
        ASSERT_EQ(rig.engine.activeVoice().length, rig.samples(0.8));
        rig.run(rig.samples(0.2), [](long long) { return 0.0f; }); // the reslices and crossfades settle

        const double wanted = std::exp2(4.0 * static_cast<double>(c.speed) / 100.0 - 2.0);
        const auto length = static_cast<double>(rig.engine.activeVoice().length);
        // Unwrapped advance of the read phase over the first and the last fifth of the loop.
        double advance[2] = {0.0, 0.0};
        long long steps[2] = {0, 0};
        double previous = rig.engine.activeVoice().phase;
        const int pass = static_cast<int>(length / wanted) + 1;
        float l = 0.0f, r = 0.0f;
        for (int i = 0; i < pass; ++i)
        {
            l = r = 0.0f;
            rig.engine.setSlice(rig.settings);
            rig.engine.run(&l, &r, 1);
            const double phase = rig.engine.activeVoice().phase;
            double delta = phase - previous;
            if (delta < 0.0)
                delta += length;
            const double where = previous / length;
            const int zone = where < 0.2 ? 0 : where >= 0.8 ? 1 : -1;
            if (zone >= 0)
            {
                advance[zone] += delta;
                ++steps[zone];
            }
            previous = phase;
        }
        for (int zone = 0; zone < 2; ++zone)
        {
            ASSERT_GT(steps[zone], 0);
            const double cents = 1200.0 * std::log2(advance[zone] / static_cast<double>(steps[zone]) / wanted);
            EXPECT_LT(std::abs(cents), 0.5) << (zone == 0 ? "first" : "last") << " fifth";
        }
    }
}

// The pitch behaviour's crossfade arrives: once on, the shifted path's share reaches exactly 1 and
// once off exactly 0, so the other path does not leak for good.
TEST(SoundQuality, ThePitchBehaviourCrossfadeArrives)
{
    EngineRig rig(48000.0);
    rig.run(rig.samples(0.5), [&](long long t) { return 0.5f * static_cast<float>(sineAt(440.0, 48000.0, t)); });
    ASSERT_TRUE(rig.published.holding.load());
    rig.settings.pitchActive = true;
    rig.settings.shifterRatio = 1.5f;
    rig.run(rig.samples(3.0), [](long long) { return 0.0f; });
    EXPECT_EQ(rig.engine.getPitchBehaviourMix(), 1.0f);
    rig.settings.pitchActive = false;
    rig.run(rig.samples(3.0), [](long long) { return 0.0f; });
    EXPECT_EQ(rig.engine.getPitchBehaviourMix(), 0.0f);
}

// Switching a pitch behaviour on mid-hold brings the shifted read in smoothly: no kink (second
// difference) larger than the held tone's and the shifted tone's own together, in the freeze and in
// the Stakeout engine.
TEST(SoundQuality, APitchBehaviourEntersAHoldWithoutAClick)
{
    constexpr double rate = 48000.0;
    for (const bool stakeout : {false, true})
    {
        SCOPED_TRACE(stakeout ? "Stakeout" : "freeze");
        EngineRig rig(rate);
        rig.settings.stakeoutEngine = stakeout;
        rig.settings.stakeout.armOn = true;
        rig.settings.stakeout.adsr = rig.settings.adsr;
        rig.settings.speedBlend = 1.0f;
        // The freeze holds the tone over silence; the Stakeout shapes the tone as it goes on.
        const auto toneEnd = stakeout ? rig.samples(10.0) : rig.samples(0.6);
        auto input = [&](long long t) { return t < toneEnd ? 0.5f * static_cast<float>(sineAt(440.0, rate, t)) : 0.0f; };
        auto out = rig.run(rig.samples(1.0), input);
        const auto switchAt = out.size();
        if (stakeout)
            rig.settings.stakeoutSemis = 7.0f;
        else
        {
            rig.settings.pitchActive = true;
            rig.settings.shifterRatio = hl72::shifterRatioForSemis(7.0f);
        }
        const auto after = rig.run(rig.samples(1.0), input);
        out.insert(out.end(), after.begin(), after.end());

        const auto ms = static_cast<size_t>(rate / 1000.0);
        const float before = largestKink(out, switchAt - 100 * ms, switchAt);
        const float shifted = largestKink(out, out.size() - 100 * ms, out.size());
        ASSERT_GT(before, 0.0f);
        EXPECT_LT(largestKink(out, switchAt, switchAt + 400 * ms), 1.1f * (before + shifted));
    }
}

// A held tone comes out at the pitch the behaviour names, as the strongest sound near it: Just Speed
// shifts a slowed or sped voice back to its own pitch, Just Pitch shifts it by the interval, and the
// Stakeout's shift holds its interval while the freeze's behaviour is Just Speed.
TEST(SoundQuality, HeldTonesSoundAtThePitchTheBehaviourNames)
{
    constexpr double rate = 48000.0;
    struct Case
    {
        const char* name;
        float speed;
        int pitchMode; // 1 Just Pitch, 2 Just Speed
        bool stakeout;
        double tone, expected;
    };
    const double fifth = std::exp2(7.0 / 12.0);
    const float plusFifth = 50.0f + 7.0f * 25.0f / 12.0f;
    for (const Case c : {Case{"Just Speed at speed 0", 0.0f, 2, false, 441.0, 441.0},
                         Case{"Just Speed at speed 25", 25.0f, 2, false, 1000.0, 1000.0},
                         Case{"Just Speed at speed 90", 90.0f, 2, false, 300.0, 300.0},
                         Case{"Just Pitch up a fifth", plusFifth, 1, false, 440.0, 440.0 * fifth},
                         Case{"Stakeout up a fifth over Just Speed", plusFifth, 2, true, 440.0, 440.0 * fifth}})
    {
        SCOPED_TRACE(c.name);
        EngineRig rig(rate);
        const auto resolved = hl72::resolveSpeedAndPitch(c.speed, false, 0.0f, static_cast<float>(c.pitchMode));
        rig.settings.speedForRatio = resolved.speedForRatio;
        rig.settings.pitchActive = resolved.pitchActive;
        rig.settings.shifterRatio = hl72::shifterRatioForSemis(resolved.pitchShiftSemis);
        rig.settings.stakeoutEngine = c.stakeout;
        rig.settings.stakeoutSemis = (resolved.effectiveSpeed - 50.0f) * 12.0f / 25.0f;
        rig.settings.stakeout.armOn = true;
        rig.settings.stakeout.adsr = rig.settings.adsr;
        // The freeze holds the tone over silence; the Stakeout shifts the tone as it goes on.
        const auto toneEnd = c.stakeout ? rig.samples(10.0) : rig.samples(1.2);
        auto input = [&](long long t) { return t < toneEnd ? 0.4f * static_cast<float>(sineAt(c.tone, rate, t)) : 0.0f; };
        rig.run(rig.samples(2.0), input);
        const auto out = rig.run(rig.samples(1.0), input);

        // The strongest component within 3 Hz of the expected pitch, in 0.1 Hz steps.
        double peakHz = c.expected, peak = 0.0;
        for (double f = c.expected - 3.0; f <= c.expected + 3.0; f += 0.1)
        {
            const double level = levelNear(out, f, 0.0, rate);
            if (level > peak)
            {
                peak = level;
                peakHz = f;
            }
        }
        ASSERT_GT(peak, 0.01);
        EXPECT_LT(std::abs(1200.0 * std::log2(peakHz / c.expected)), 5.0) << "at " << peakHz << " Hz";
        // Nothing else within 30 Hz (outside the window's main lobe) comes within 20 dB of it.
        const double neighbours = std::max(levelNear(out, c.expected - 17.0, 13.0, rate),
                                           levelNear(out, c.expected + 17.0, 13.0, rate));
        EXPECT_LT(20.0 * std::log10(neighbours / peak), -20.0);
    }
}

// A held voice read four times faster (speed 100) does not fold its treble back into the band: the
// alias of a bright partial stays 60 dB below the held tone.
TEST(SoundQuality, AFastReadDoesNotAlias)
{
    constexpr double rate = 48000.0;
    for (const double bright : {10000.0, 15000.0, 20000.0})
    {
        SCOPED_TRACE(testing::Message() << bright << " Hz partial");
        EngineRig rig(rate);
        rig.settings.speedForRatio = 100.0f;
        const auto toneEnd = rig.samples(1.2);
        auto input = [&](long long t)
        {
            if (t >= toneEnd)
                return 0.0f;
            return static_cast<float>(0.3 * sineAt(1000.0, rate, t) + 0.3 * sineAt(bright, rate, t));
        };
        rig.run(rig.samples(2.0), input);
        ASSERT_TRUE(rig.published.holding.load());
        const auto out = rig.run(rig.samples(0.25), input);

        // At four times the speed the tone lands at 4 kHz; the partial, far above half the rate,
        // would fold to its alias.
        double alias = 4.0 * bright;
        while (alias > rate)
            alias -= rate;
        alias = std::abs(alias > rate / 2.0 ? rate - alias : alias);
        const double held = levelNear(out, 4000.0, 20.0, rate);
        ASSERT_GT(held, 0.01);
        EXPECT_LT(20.0 * std::log10(levelNear(out, alias, 50.0, rate) / held), -60.0) << "alias at " << alias << " Hz";
    }
}

// A pending quantized capture that comes due on the sample where the phrase would also grow fires
// alone: one capture, never two on one sample (the second would replace the voice just captured).
TEST(SoundQuality, APendingCaptureFiresBeforeTheGrowthTest)
{
    constexpr double rate = 48000.0;
    // A long tone, a quiet dip that re-arms the chase (too soon after the capture for the chase to
    // fire as the level falls), a short loud hit, then quiet again.
    auto input = [](long long t)
    {
        const double s = static_cast<double>(t) / rate;
        const float level = s < 1.2 ? 0.5f : s < 1.3 ? 0.05f : s < 1.32 ? 1.0f : 0.05f;
        return level * static_cast<float>(sineAt(330.0, rate, t));
    };
    const auto armAt = static_cast<long long>(1.0 * rate);
    const auto end = static_cast<long long>(2.2 * rate);

    // Without the chase, the voice captured at arm time grows at sample `growth`.
    long long growth = -1;
    {
        EngineRig rig(rate);
        rig.settings.effectiveLength = rig.samples(3.0);
        rig.settings.armOn = false;
        int before = 0;
        rig.run(static_cast<int>(end), input, 1,
                [&](long long t)
                {
                    if (t == armAt)
                    {
                        rig.settings.armOn = true;
                        rig.engine.armRisingEdge();
                    }
                    const int now = rig.published.captureCount.load();
                    if (t > armAt + 1 && now > before && growth < 0)
                        growth = t - 1;
                    before = now;
                });
        ASSERT_GT(growth, static_cast<long long>(1.35 * rate)) << "the growth must come after the hit";
    }

    // With the chase, the hit sets a quantized capture pending that comes due on that very sample.
    EngineRig rig(rate);
    rig.settings.effectiveLength = rig.samples(3.0);
    rig.settings.armOn = false;
    rig.settings.chase = 100.0f;
    int before = 0, largestJump = 0, firedAtGrowth = 0;
    bool wasPending = false;
    rig.run(static_cast<int>(end), input, 1,
            [&](long long t)
            {
                if (t == armAt)
                {
                    rig.settings.armOn = true;
                    rig.engine.armRisingEdge();
                }
                rig.settings.quantDelay = t < static_cast<long long>(1.25 * rate) ? -1 : static_cast<int>(growth - t);
                const int now = rig.published.captureCount.load();
                largestJump = std::max(largestJump, now - before);
                if (t == growth + 1)
                    firedAtGrowth = now - before;
                if (t == growth)
                    wasPending = rig.engine.isCapturePending();
                before = now;
            });
    EXPECT_TRUE(wasPending);
    EXPECT_EQ(firedAtGrowth, 1);
    EXPECT_EQ(largestJump, 1);
}

// Switching engine crossfades the two outputs over a few milliseconds: a hold over silence neither
// drops away nor jumps in, in either direction.
TEST(SoundQuality, SwitchingEngineCrossfades)
{
    constexpr double rate = 48000.0;
    for (const bool toStakeout : {true, false})
    {
        SCOPED_TRACE(toStakeout ? "freeze to Stakeout" : "Stakeout to freeze");
        EngineRig rig(rate);
        rig.settings.stakeout.armOn = true;
        rig.settings.stakeout.adsr = rig.settings.adsr;
        const auto captureEnd = rig.samples(0.6);
        auto input = [&](long long t)
        { return t < captureEnd ? 0.5f * static_cast<float>(sineAt(440.0, rate, t)) : 0.0f; };
        rig.run(captureEnd, input);
        ASSERT_TRUE(rig.published.holding.load());
        rig.settings.stakeoutEngine = !toStakeout;
        auto out = rig.run(rig.samples(0.3), input);
        const auto switchAt = out.size();
        rig.settings.stakeoutEngine = toStakeout;
        const auto after = rig.run(rig.samples(0.3), input);
        out.insert(out.end(), after.begin(), after.end());

        // The held tone's own largest step, where it plays alone.
        const auto ms = static_cast<size_t>(rate / 1000.0);
        const float holdStep = toStakeout ? largestStep(out, switchAt - 50 * ms, switchAt)
                                          : largestStep(out, switchAt + 50 * ms, switchAt + 100 * ms);
        ASSERT_GT(holdStep, 0.01f);
        EXPECT_LT(largestStep(out, switchAt - 10 * ms, switchAt + 20 * ms), 1.05f * holdStep);
        if (toStakeout)
        {
            auto rms = [&](size_t from, size_t to)
            {
                double sum = 0.0;
                for (size_t i = from; i < to; ++i)
                    sum += static_cast<double>(out[i]) * static_cast<double>(out[i]);
                return std::sqrt(sum / static_cast<double>(to - from));
            };
            const double dropDb = 20.0 * std::log10(rms(switchAt, switchAt + 2 * ms) / rms(switchAt - 2 * ms, switchAt));
            EXPECT_GT(dropDb, -3.0) << "the hold must fade, not drop";
        }
    }
}

// The Stakeout wow read at a delay below two samples never reaches past the newest sample into the
// oldest one of the history: after 8.6 s of loud input and then silence, the output is silent.
TEST(SoundQuality, TheWowReadNeverReachesTheOldestSample)
{
    constexpr double rate = 48000.0;
    EngineRig rig(rate);
    rig.settings.stakeoutEngine = true;
    // A depth whose wow delay lies near 0.75 samples about 8.7 s in (the wow LFO runs at 0.04 Hz).
    const double wow = 0.022 * std::sin(2.0 * kPi * 0.04 * 8.7) + 0.03;
    rig.settings.drift = static_cast<float>(100.0 * 0.75 / (wow * rate));
    const int loud = static_cast<int>(8.6 * rate) + 64;
    rig.run(loud, [](long long t) { return (t & 1) != 0 ? 0.9f : -0.9f; });
    const auto out = rig.run(rig.samples(0.2), [](long long) { return 0.0f; });
    float tail = 0.0f;
    for (size_t i = static_cast<size_t>(rig.samples(0.1)); i < out.size(); ++i)
        tail = std::max(tail, std::abs(out[i]));
    EXPECT_EQ(tail, 0.0f);
}
