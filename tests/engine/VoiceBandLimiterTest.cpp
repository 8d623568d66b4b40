// The band-limited copies of a held voice, driven as the freeze engine drives them: filled a slice
// at a time, then read with Catmull-Rom at a fixed rate over the loop.

#include "engine/VoiceBandLimiter.h"

#include "engine/EngineRandom.h"
#include "support/AllocationCounter.h"

#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <vector>

namespace
{
using hl72::VoiceBandLimiter;

constexpr double kPi = 3.14159265358979323846;
constexpr int kSlice = 512;

double toDb(double ratio) { return 20.0 * std::log10(std::max(ratio, 1e-12)); }

// A looped stereo voice of `length` samples.
struct LoopVoice
{
    std::vector<float> left, right;
    int length = 0;

    LoopVoice(int samples, const std::function<float(int, int)>& sample) : length(samples)
    {
        for (int i = 0; i < samples; ++i)
        {
            left.push_back(sample(0, i));
            right.push_back(sample(1, i));
        }
    }

    // The engine's plain read: Catmull-Rom with neighbours wrapping around the loop.
    hl72::Float2 read(double p) const
    {
        const auto i = std::min(static_cast<int>(p), length - 1);
        const auto t = static_cast<float>(p - i);
        const auto at = [this](int k) {
            k %= length;
            k += k < 0 ? length : 0;
            return hl72::lanes(left[static_cast<size_t>(k)], right[static_cast<size_t>(k)]);
        };
        return VoiceBandLimiter::catmullRom(at(i - 1), at(i), at(i + 1), at(i + 2), t);
    }
};

// A sine with a whole number of cycles in a loop of `length` samples.
float loopSine(double hz, double sampleRate, int i) { return static_cast<float>(std::sin(2.0 * kPi * hz * i / sampleRate)); }

// Hands `voice` to `slot` with nothing fading out, and gives it background work slice by slice
// until the slot is served. Returns the slices it took, or -1.
int serve(VoiceBandLimiter& limiter, int slot, const LoopVoice& voice, int maxSlices = 10000)
{
    limiter.restart(slot, voice.left.data(), voice.right.data(), voice.length, 0);
    for (int slices = 0; slices < maxSlices; ++slices)
    {
        if (limiter.isServing(slot))
            return slices;
        limiter.step(kSlice);
    }
    return -1;
}

// The engine's read of `slot` at a fixed rate: `count` left-channel samples after `skip` samples
// (which also let the fade-in finish).
std::vector<float> readAtRate(VoiceBandLimiter& limiter, int slot, const LoopVoice& voice, float rate, int count,
                              int skip = 4096)
{
    std::vector<float> out;
    double p = 0.37;
    for (int n = 0; n < skip + count; ++n)
    {
        p += static_cast<double>(rate);
        while (p >= voice.length)
            p -= voice.length;
        const auto plan = limiter.select(slot, rate);
        float l = 0.0f, r = 0.0f;
        if (plan.plainOnly())
            l = voice.read(p)[0];
        else
        {
            VoiceBandLimiter::readCopies(plan, p, l, r);
            l += plan.plainWeight * voice.read(p)[0];
        }
        if (n >= skip)
            out.push_back(l);
    }
    return out;
}

// A rate that copy `copy` (1, 2, ...) serves alone: above the previous rung's limit, below the
// crossfade into the next copy.
float soloRate(const VoiceBandLimiter& limiter, int copy)
{
    return 0.5f * (limiter.rateLimit(copy - 1) + limiter.rateLimit(copy) / VoiceBandLimiter::kZoneRatio);
}

// Least-squares amplitude of a sine of `hz` in x.
double toneAmplitude(const std::vector<float>& x, double hz, double sampleRate)
{
    double ss = 0.0, cc = 0.0, sc = 0.0, xs = 0.0, xc = 0.0;
    for (size_t n = 0; n < x.size(); ++n)
    {
        const double w = 2.0 * kPi * hz * static_cast<double>(n) / sampleRate;
        const double s = std::sin(w), c = std::cos(w);
        ss += s * s;
        cc += c * c;
        sc += s * c;
        xs += static_cast<double>(x[n]) * s;
        xc += static_cast<double>(x[n]) * c;
    }
    const double det = ss * cc - sc * sc;
    const double a = (xs * cc - xc * sc) / det, b = (xc * ss - xs * sc) / det;
    return std::sqrt(a * a + b * b);
}

constexpr int kFftOrder = 15;

// The strongest component of x below min(20 kHz, Nyquist) other than the one at wantedHz, in dB
// relative to that one (Blackman-Harris window: its sidelobes stay 92 dB down).
double worstAliasDb(const std::vector<float>& x, double wantedHz, double sampleRate)
{
    constexpr int n = 1 << kFftOrder;
    std::vector<float> data(2 * n, 0.0f);
    for (int i = 0; i < n; ++i)
    {
        const double u = 2.0 * kPi * i / n;
        const double w = 0.35875 - 0.48829 * std::cos(u) + 0.14128 * std::cos(2.0 * u) - 0.01168 * std::cos(3.0 * u);
        data[static_cast<size_t>(i)] = static_cast<float>(static_cast<double>(x[static_cast<size_t>(i)]) * w);
    }
    juce::dsp::FFT(kFftOrder).performFrequencyOnlyForwardTransform(data.data());
    const int wantedBin = static_cast<int>(std::lround(wantedHz / sampleRate * n));
    double wanted = 0.0, worst = 0.0;
    for (int k = 1; k < n / 2 && k * sampleRate / n <= std::min(20000.0, 0.5 * sampleRate); ++k)
    {
        const auto m = static_cast<double>(data[static_cast<size_t>(k)]);
        if (std::abs(k - wantedBin) <= 6)
            wanted = std::max(wanted, m);
        else
            worst = std::max(worst, m);
    }
    return toDb(worst / wanted);
}
} // namespace

// A 1 kHz tone with a high partial of the same level, looped and read faster than captured: the
// plain voice folds the partial back into the audible band, the copies leave every folded product
// at least 60 dB under the tone, and the tone keeps its level.
TEST(VoiceBandLimiter, FastReadsLeaveNoAudibleAlias)
{
    for (const double sampleRate : {44100.0, 48000.0})
    {
        VoiceBandLimiter limiter;
        limiter.prepare(sampleRate, static_cast<int>(8.0 * sampleRate));
        for (const double highHz : {10000.0, 15000.0, 20000.0})
        {
            const LoopVoice voice(static_cast<int>(sampleRate), [&](int, int i) {
                return 0.5f * loopSine(1000.0, sampleRate, i) + 0.5f * loopSine(highHz, sampleRate, i);
            });
            ASSERT_GE(serve(limiter, 0, voice), 0);
            for (const double rate : {2.5, 3.3, 4.0, 5.5})
            {
                SCOPED_TRACE(testing::Message() << sampleRate << " Hz, partial " << highHz << " Hz, rate " << rate);
                const auto out = readAtRate(limiter, 0, voice, static_cast<float>(rate), 1 << kFftOrder);
                EXPECT_LT(worstAliasDb(out, 1000.0 * rate, sampleRate), -60.0);
                EXPECT_NEAR(toDb(toneAmplitude(out, 1000.0 * rate, sampleRate) / 0.5), 0.0, 0.5);
            }

            // The same read of the plain voice (slot 1 is not served) shows the fault the copies cure.
            const auto plain = readAtRate(limiter, 1, voice, 4.0f, 1 << kFftOrder);
            EXPECT_GT(worstAliasDb(plain, 4000.0, sampleRate), -20.0) << sampleRate << " Hz, partial " << highHz;
        }
    }
}

// Tones in the flat part of each copy's band, and a tone read in the crossfades between the plain
// voice and copy 1 and between copies, keep their level within 0.5 dB.
TEST(VoiceBandLimiter, TonesInTheBandKeepTheirLevel)
{
    struct Case
    {
        double hz;
        float rate;
    };
    const Case cases[] = {
        {1000.0, 1.35f}, // plain voice to copy 1 at 48 kHz; copy 1 at 44.1 kHz
        {6000.0, 2.0f},  // copy 1
        {1000.0, 2.7f},  // copy 1 to copy 2 at 48 kHz; copy 2 at 44.1 kHz
        {3000.0, 4.0f},  // copy 2
        {1500.0, 5.5f},  // copy 2 to 3 at 48 kHz; copy 3 at 44.1 kHz
    };
    for (const double sampleRate : {44100.0, 48000.0})
    {
        VoiceBandLimiter limiter;
        limiter.prepare(sampleRate, static_cast<int>(8.0 * sampleRate));
        for (const auto& c : cases)
        {
            SCOPED_TRACE(testing::Message() << sampleRate << " Hz, " << c.hz << " Hz at rate " << c.rate);
            const LoopVoice voice(static_cast<int>(sampleRate),
                                  [&](int, int i) { return 0.5f * loopSine(c.hz, sampleRate, i); });
            ASSERT_GE(serve(limiter, 0, voice), 0);
            const auto out = readAtRate(limiter, 0, voice, c.rate, 1 << 14);
            EXPECT_NEAR(toDb(toneAmplitude(out, c.hz * static_cast<double>(c.rate), sampleRate) / 0.5), 0.0, 0.5);
        }
    }
}

// Each copy read at the voice's own positions, whole and in between, all round the loop and across
// its seam, gives the voice back within -60 dB for content in the copy's band: the copies are
// circular and carry no delay. Loops shorter than the filters wrap several times over.
TEST(VoiceBandLimiter, CopiesLineUpWithTheVoice)
{
    constexpr double sampleRate = 48000.0;
    VoiceBandLimiter limiter;
    limiter.prepare(sampleRate, static_cast<int>(8.0 * sampleRate));
    ASSERT_EQ(limiter.getCopyCount(), 3);

    for (const int length : {100, 12347, 48001})
    {
        // Partials with whole numbers of cycles in the loop, below 1.5 kHz, different per channel.
        const LoopVoice voice(length, [&](int channel, int i) {
            float v = 0.0f;
            for (int k = 1; k <= 4; ++k)
            {
                const int cycles = std::max(1, static_cast<int>(k * 350.0 * length / sampleRate)) + channel;
                v += 0.2f * static_cast<float>(std::sin(2.0 * kPi * cycles * i / length + k + channel));
            }
            return v;
        });
        ASSERT_GE(serve(limiter, 0, voice), 0);
        for (int copy = 1; copy <= 3; ++copy)
        {
            SCOPED_TRACE(testing::Message() << "loop of " << length << ", copy " << copy);
            const float rate = soloRate(limiter, copy);
            for (int i = 0; i < 2000; ++i)
                limiter.select(0, rate); // let the fade-in finish
            const auto plan = limiter.select(0, rate);
            ASSERT_FALSE(plan.plainOnly());
            ASSERT_EQ(plan.second, nullptr);
            ASSERT_FLOAT_EQ(plan.firstWeight, 1.0f);

            float worst = 0.0f;
            for (int i = 0; i < length; ++i)
                for (const double frac : {0.0, 0.31, 0.77})
                {
                    const double p = std::min(i + frac, std::nextafter(static_cast<double>(length), 0.0));
                    const auto diff = VoiceBandLimiter::readCopy(*plan.first, p) - voice.read(p);
                    worst = std::max({worst, std::abs(diff[0]), std::abs(diff[1])});
                }
            EXPECT_LT(worst, 1e-3f); // the voice peaks at 0.8
        }
    }
}

// Rates up to the plain voice's own limit read the voice untouched, and so does every rate while
// nothing is served; from there the weights always sum to 1 and move smoothly with the rate, in
// either direction; a NaN rate reads the plain voice.
TEST(VoiceBandLimiter, SelectsCopiesSmoothlyByRate)
{
    for (const double sampleRate : {44100.0, 48000.0, 96000.0})
    {
        SCOPED_TRACE(sampleRate);
        VoiceBandLimiter limiter;
        limiter.prepare(sampleRate, static_cast<int>(sampleRate));
        EXPECT_TRUE(limiter.select(0, 4.0f).plainOnly()); // nothing served yet

        const LoopVoice voice(static_cast<int>(0.2 * sampleRate), [](int, int) { return 0.0f; });
        ASSERT_GE(serve(limiter, 0, voice), 0);
        for (int i = 0; i < 10000; ++i)
            limiter.select(0, 4.0f); // let the fade-in finish

        EXPECT_GE(limiter.plainRateLimit() / VoiceBandLimiter::kZoneRatio, 1.0f);
        EXPECT_GE(limiter.rateLimit(limiter.getCopyCount()), VoiceBandLimiter::kMaxRate);
        for (const float rate : {0.0f, 0.25f, 1.0f, -1.0f, limiter.plainRateLimit() / VoiceBandLimiter::kZoneRatio,
                                 std::numeric_limits<float>::quiet_NaN()})
            EXPECT_TRUE(limiter.select(0, rate).plainOnly()) << rate;
        EXPECT_TRUE(limiter.select(1, 4.0f).plainOnly()); // the other slot

        // Weight of the plain voice and of each copy at a rate.
        std::vector<const VoiceBandLimiter::Copy*> copies;
        for (int c = 1; c <= limiter.getCopyCount(); ++c)
            copies.push_back(limiter.select(0, soloRate(limiter, c)).first);
        const auto weights = [&](float rate) {
            const auto plan = limiter.select(0, rate);
            std::vector<float> w(copies.size() + 1, 0.0f);
            w[0] = plan.plainWeight;
            for (size_t c = 0; c < copies.size(); ++c)
                w[c + 1] = (plan.first == copies[c] ? plan.firstWeight : 0.0f) +
                           (plan.second == copies[c] ? plan.secondWeight : 0.0f);
            return w;
        };
        std::vector<float> previous = weights(1.0f);
        for (float rate = 1.0f; rate < 8.0f; rate += 0.001f)
        {
            const auto now = weights(rate);
            const auto backwards = weights(-rate);
            float sum = 0.0f, jump = 0.0f;
            for (size_t k = 0; k < now.size(); ++k)
            {
                sum += now[k];
                jump = std::max(jump, std::abs(now[k] - previous[k]));
                EXPECT_EQ(now[k], backwards[k]) << rate;
            }
            EXPECT_NEAR(sum, 1.0f, 1e-5f) << rate;
            EXPECT_LT(jump, 0.02f) << rate;
            previous = now;
        }
    }
}

// An 8 s voice is filtered a slice at a time: not served after the first slice's work, served
// within 0.7 s of slices, and neither restart(), step(), select() nor the reads allocate.
TEST(VoiceBandLimiter, FillsASliceAtATimeWithoutAllocating)
{
    constexpr double sampleRate = 48000.0;
    VoiceBandLimiter limiter;
    limiter.prepare(sampleRate, static_cast<int>(8.0 * sampleRate));
    hl72::EngineRandom noise{1};
    const LoopVoice voice(static_cast<int>(8.0 * sampleRate), [&](int, int) { return 0.5f * noise.next(); });

    bool servedAfterOneSlice = true, plainWhileFilling = false;
    int slices = 1;
    long allocations = 0;
    {
        hl72test::ScopedAllocationCounter counter;
        limiter.restart(0, voice.left.data(), voice.right.data(), voice.length, 0);
        limiter.step(kSlice);
        servedAfterOneSlice = limiter.isServing(0);
        plainWhileFilling = limiter.select(0, 4.0f).plainOnly();
        while (!limiter.isServing(0) && slices < 10000)
        {
            limiter.step(kSlice);
            ++slices;
        }
        float l = 0.0f, r = 0.0f;
        for (int i = 0; i < 1000; ++i)
            VoiceBandLimiter::readCopies(limiter.select(0, 4.0f), 17.0 * i, l, r);
        allocations = counter.count();
    }
    EXPECT_FALSE(servedAfterOneSlice);
    EXPECT_TRUE(plainWhileFilling);
    EXPECT_LE(slices * kSlice, static_cast<int>(0.7 * sampleRate));
    EXPECT_EQ(allocations, 0);
}

// A new voice in the other slot: the slot served so far keeps its copies through the hand-over
// (while the engine crossfades it out), then the new slot is filled and its copies fade in over
// 10 ms of reads. New content in the served slot itself drops its copies at once.
TEST(VoiceBandLimiter, HandsTheCopiesOverToTheNewVoice)
{
    constexpr double sampleRate = 48000.0;
    VoiceBandLimiter limiter;
    limiter.prepare(sampleRate, static_cast<int>(8.0 * sampleRate));
    const LoopVoice first(4800, [](int, int i) { return 0.5f * loopSine(1000.0, sampleRate, i); });
    const LoopVoice second(9600, [](int, int i) { return 0.5f * loopSine(500.0, sampleRate, i); });
    ASSERT_GE(serve(limiter, 0, first), 0);

    const int handOver = static_cast<int>(0.08 * sampleRate);
    limiter.restart(1, second.left.data(), second.right.data(), second.length, handOver);
    for (int elapsed = 0; elapsed < handOver; elapsed += kSlice)
    {
        EXPECT_FALSE(limiter.select(0, 4.0f).plainOnly()) << elapsed;
        EXPECT_TRUE(limiter.select(1, 4.0f).plainOnly()) << elapsed;
        limiter.step(kSlice);
    }
    int slices = 0;
    while (!limiter.isServing(1) && slices < 1000)
    {
        limiter.step(kSlice);
        ++slices;
        EXPECT_TRUE(limiter.select(0, 4.0f).plainOnly());
    }
    ASSERT_TRUE(limiter.isServing(1));

    const int fadeReads = static_cast<int>(VoiceBandLimiter::kFadeSeconds * sampleRate);
    float previous = 0.0f;
    for (int i = 0; i < fadeReads + 10; ++i)
    {
        const auto plan = limiter.select(1, 4.0f);
        ASSERT_FALSE(plan.plainOnly());
        EXPECT_NEAR(plan.firstWeight + plan.plainWeight, 1.0f, 1e-6f);
        EXPECT_GE(plan.firstWeight, previous);
        EXPECT_LE(plan.firstWeight - previous, 1.01f / static_cast<float>(fadeReads));
        previous = plan.firstWeight;
    }
    EXPECT_FLOAT_EQ(previous, 1.0f);

    limiter.restart(1, first.left.data(), first.right.data(), first.length, handOver);
    EXPECT_TRUE(limiter.select(1, 4.0f).plainOnly());
    EXPECT_TRUE(limiter.select(0, 4.0f).plainOnly());
}
