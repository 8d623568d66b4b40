// Switches that must not click: a second Clear over live input, an era change or a focus move while
// audio plays, and a change of the Stakeout beat shape. Each run is compared with the same signal
// without the switch: the 1 ms level may not move much faster than there, and the switch may not
// put a sample-to-sample step into the signal.

#include "engine/Envelope.h"
#include "engine/StakeoutDynamics.h"
#include "engine/macros/ChannelFilter.h"
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using namespace hl72test;

namespace
{
constexpr double kRate = 48000.0;
constexpr int kWindow = 48; // 1 ms

int ms(double milliseconds)
{
    return static_cast<int>(milliseconds * kRate / 1000.0);
}

// How fast a signal moves over a stretch: the largest rise and fall of the RMS level between
// neighbouring 1 ms windows (dB), and the largest sample-to-sample step.
struct Movement
{
    double riseDb = 0.0, fallDb = 0.0;
    float step = 0.0f;

    double levelDb() const { return std::max(riseDb, fallDb); }
};

Movement movementOf(const std::vector<float>& x, int from, int to)
{
    Movement m;
    double previousDb = 0.0;
    for (int w = from; w + kWindow <= to; w += kWindow)
    {
        double sum = 0.0;
        for (int i = w; i < w + kWindow; ++i)
        {
            const double v = x[static_cast<size_t>(i)];
            sum += v * v;
        }
        const double db = 10.0 * std::log10(sum / kWindow + 1e-12);
        if (w > from)
        {
            m.riseDb = std::max(m.riseDb, db - previousDb);
            m.fallDb = std::max(m.fallDb, previousDb - db);
        }
        previousDb = db;
    }
    for (int i = from + 1; i < to; ++i)
        m.step = std::max(m.step, std::abs(x[static_cast<size_t>(i)] - x[static_cast<size_t>(i - 1)]));
    return m;
}

// Logs a switched run's figures next to the unswitched one's (visible in the XML report).
void record(const std::string& name, const Movement& switched, const Movement& plain)
{
    testing::Test::RecordProperty(name + " level dB", std::to_string(switched.levelDb()) + " (without " +
                                                          std::to_string(plain.levelDb()) + ")");
    testing::Test::RecordProperty(name + " fall dB", std::to_string(switched.fallDb) + " (without " +
                                                         std::to_string(plain.fallDb) + ")");
    testing::Test::RecordProperty(name + " step", std::to_string(switched.step) + " (without " +
                                                      std::to_string(plain.step) + ")");
}

std::vector<float> tone(int samples, double hz, float level)
{
    std::vector<float> v(static_cast<size_t>(samples));
    for (int i = 0; i < samples; ++i)
        v[static_cast<size_t>(i)] =
            level * static_cast<float>(std::sin(2.0 * juce::MathConstants<double>::pi * hz * i / kRate));
    return v;
}
} // namespace

// The live input as the freeze ducks it, with the per-sample order of the engine: clear, envelope,
// duck. The envelope holds from the start; a first Clear releases it, a second wipes it.
TEST(SwitchClicks, SecondClearBringsTheLiveInputBackWithoutReDucking)
{
    struct Case
    {
        float release, freeze;
    };
    const Case cases[] = {{45.0f, 50.0f}, {100.0f, 100.0f}};
    // The wipe ends a quarter period into the tone's cycle, at a crest.
    const int firstClear = ms(300), secondClear = ms(350) + 12, length = ms(700);
    const auto input = tone(length, 1000.0, 0.5f);

    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "release " << c.release << ", freeze " << c.freeze);
        const auto run = [&](bool second)
        {
            hl72::FreezeEnvelope envelope;
            envelope.prepare(kRate);
            envelope.setSettings(hl72::AdsrSettings::fromKnobs(15.0f, 40.0f, 70.0f, c.release, kRate));
            envelope.startAttack();
            std::vector<float> out(input.size());
            for (int i = 0; i < length; ++i)
            {
                if (i == firstClear || (second && i == secondClear))
                    envelope.requestClear();
                envelope.stepClear(true);
                envelope.step();
                const float duck = envelope.stepDuck() * c.freeze / 100.0f;
                out[static_cast<size_t>(i)] = input[static_cast<size_t>(i)] * (1.0f - duck);
            }
            return out;
        };
        const auto wiped = run(true);
        const auto released = run(false);
        const auto switched = movementOf(wiped, secondClear, length);
        const auto plain = movementOf(released, secondClear, length);
        record("clear r" + std::to_string(static_cast<int>(c.release)), switched, plain);

        // The 40 ms wipe only raises the live input; nothing pulls it down again afterwards.
        EXPECT_LT(switched.fallDb, 0.1);
        EXPECT_LE(switched.step, movementOf(input, secondClear, length).step * 1.02f);
        int ducked = 0; // samples after the wipe that differ from the live input
        for (int i = secondClear + ms(41); i < length; ++i)
            ducked += wiped[static_cast<size_t>(i)] != input[static_cast<size_t>(i)] ? 1 : 0;
        EXPECT_EQ(ducked, 0);
    }
}

// End to end: the live input (no capture) through the macro chain and the output stage's focus
// filters, with the era or the focus changed between two host blocks.
TEST(SwitchClicks, EraAndFocusChangesRetuneTheFiltersSmoothly)
{
    struct Setting
    {
        const char* id;
        float value;
    };
    struct Case
    {
        const char* name;
        std::vector<Setting> before;
        Setting change;
    };
    const Case cases[] = {
        {"era at defaults", {}, {"mac_era", 1.0f}},
        {"era back to Custom", {{"mac_era", 1.0f}}, {"mac_era", 0.0f}},
        {"era with macros set", {{"mac_focus", 80.0f}, {"mac_damage", 40.0f}}, {"mac_era", 1.0f}},
        {"focus up", {}, {"mac_focus", 100.0f}},
        {"focus down", {}, {"mac_focus", 0.0f}},
        {"focus up in PM", {{"mac_era", 1.0f}}, {"mac_focus", 100.0f}},
    };

    // Partials whose periods divide 1 ms, so the unswitched 1 ms level is steady. (Motion stays at
    // 0: its fade moves the delay, and the difference to the unswitched run grows at once.)
    const int block = 512, length = 40 * block, switchBlock = 20;
    juce::AudioBuffer<float> input(2, length);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < length; ++i)
        {
            const double t = 2.0 * juce::MathConstants<double>::pi * i / kRate;
            input.setSample(ch, i,
                            static_cast<float>(0.3 * std::sin(1000.0 * t) + 0.1 * std::sin(2000.0 * t + ch) +
                                               0.04 * std::sin(6000.0 * t)));
        }

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto run = [&](bool change)
        {
            Hushlock72Processor p;
            for (const auto& s : c.before)
                setParam(p, s.id, s.value);
            p.prepareToPlay(kRate, block);
            juce::AudioBuffer<float> b;
            b.makeCopyOf(input);
            juce::MidiBuffer midi;
            for (int k = 0; k < length / block; ++k)
            {
                if (change && k == switchBlock)
                    setParam(p, c.change.id, c.change.value);
                juce::AudioBuffer<float> view(b.getArrayOfWritePointers(), 2, k * block, block);
                p.processBlock(view, midi);
            }
            return std::vector<float>(b.getReadPointer(0), b.getReadPointer(0) + length);
        };
        const int from = switchBlock * block - ms(5), to = from + ms(120);
        const auto switchedRun = run(true), plainRun = run(false);
        const auto switched = movementOf(switchedRun, from, to);
        const auto plain = movementOf(plainRun, from, to);
        record(c.name, switched, plain);
        EXPECT_LT(switched.levelDb(), plain.levelDb() + 0.1);

        // A retune that jumps shows as a step in what the switch changed, on the switch's sample; a
        // glide lets the difference grow over its whole length, by little in its first half
        // millisecond.
        std::vector<float> changed(switchedRun.size());
        for (size_t i = 0; i < changed.size(); ++i)
            changed[i] = switchedRun[i] - plainRun[i];
        const int at = switchBlock * block;
        const double clickDb =
            20.0 * std::log10(static_cast<double>(movementOf(changed, at - 1, at + ms(0.5)).step) + 1e-9);
        testing::Test::RecordProperty(std::string(c.name) + " click dBFS", std::to_string(clickDb));
        EXPECT_LT(clickDb, -52.0);
    }
}

// The focus filters' retune on its own: it lasts its glide time and ends on exactly the filter a
// direct setting gives, so nothing differs once a glide is over.
TEST(SwitchClicks, FilterGlideEndsOnTheDirectSetting)
{
    juce::Random rng(5);
    const auto noise = [&rng](int n)
    {
        std::vector<float> v(static_cast<size_t>(n));
        for (auto& x : v)
            x = rng.nextFloat() - 0.5f;
        return v;
    };
    const auto run = [](hl72::ChannelFilter* pair, std::vector<float> l, std::vector<float> r)
    {
        hl72::ChannelFilter::processStereo(pair[0], pair[1], l.data(), r.data(), static_cast<int>(l.size()));
        l.insert(l.end(), r.begin(), r.end());
        return l;
    };

    hl72::ChannelFilter glided[2], direct[2];
    for (auto* f : {&glided[0], &glided[1], &direct[0], &direct[1]})
        f->prepare(kRate);
    for (auto& f : direct)
    {
        f.setLowpass(3500.0f);
        f.setHighpass(280.0f);
    }
    run(glided, noise(ms(5)), noise(ms(5)));
    for (auto& f : glided)
    {
        f.setLowpass(3500.0f);
        f.setHighpass(280.0f);
    }
    int glideLength = 0;
    while (glided[0].isGliding() && glideLength < ms(100))
    {
        run(glided, noise(kWindow), noise(kWindow));
        glideLength += kWindow;
    }
    EXPECT_GE(glideLength, ms(29));
    EXPECT_LE(glideLength, ms(31));

    for (auto* f : {&glided[0], &glided[1], &direct[0], &direct[1]})
        f->reset();
    const auto l = noise(ms(20)), r = noise(ms(20));
    EXPECT_EQ(run(glided, l, r), run(direct, l, r));
}

// The Stakeout gain on a steady tone, the beat clock idle (no tempo), the shape changed mid-run.
TEST(SwitchClicks, BeatShapeChangesKeepTheLevel)
{
    const int length = ms(1500), change = ms(800);
    const auto input = tone(length, 1000.0, 0.25f);
    const auto run = [&](bool pulseFirst, bool switchShape)
    {
        hl72::StakeoutDynamics dynamics;
        dynamics.prepare(kRate);
        hl72::StakeoutDynamics::Settings s;
        s.beat = true;
        s.armOn = true;
        s.adsr =
            hl72::AdsrSettings::fromKnobs(0.0f, 60.0f, 100.0f, 100.0f, kRate); // Pulse up to 4x, 5 s recovery
        std::vector<float> out(input.size());
        for (int start = 0; start < length; start += 480)
        {
            s.pulse = switchShape && start >= change ? !pulseFirst : pulseFirst;
            dynamics.setSlice(s);
            for (int i = start; i < std::min(length, start + 480); ++i)
            {
                const float x = input[static_cast<size_t>(i)];
                out[static_cast<size_t>(i)] = x * dynamics.next(std::abs(x));
            }
        }
        return out;
    };

    for (const bool pulseFirst : {true, false})
    {
        const std::string name = pulseFirst ? "Pulse to Pump" : "Pump to Pulse";
        SCOPED_TRACE(name);
        const auto plainRun = run(pulseFirst, false);
        const auto switched = movementOf(run(pulseFirst, true), change - ms(5), length);
        const auto plain = movementOf(plainRun, change - ms(5), length);
        record(name, switched, plain);
        EXPECT_LT(switched.levelDb(), plain.levelDb() + 0.1);
        EXPECT_LT(switched.step, plain.step * 1.02f);

        if (pulseFirst)
        {
            // Straight after prepare Pulse rests at unity until a division fires.
            const auto startup = movementOf(plainRun, 0, ms(200));
            float peak = 0.0f;
            for (int i = 0; i < ms(200); ++i)
                peak = std::max(peak, std::abs(plainRun[static_cast<size_t>(i)]));
            const double peakDb = 20.0 * std::log10(static_cast<double>(peak) / 0.25);
            testing::Test::RecordProperty("Pulse after prepare peak dB", std::to_string(peakDb));
            EXPECT_NEAR(peakDb, 0.0, 0.01);
            EXPECT_LT(startup.levelDb(), 0.1);
        }
    }
}
