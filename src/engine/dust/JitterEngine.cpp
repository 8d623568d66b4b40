/*
 * Adds a small random, transient-sensitive delay to each of two channels: every sample is written
 * into a per-channel ring buffer and read back by linear interpolation at the base delay plus a
 * random walk's value, and that value is widened while a fast level follower rises above a slow
 * one. prepare sizes the lines and coefficients and must run before any processing. reset restores
 * the walks and reseeds the generators. process handles whole blocks in chunks, keeps the
 * followers and walks in locals, and writes them back so that later calls of either path continue
 * the same state.
 */
#include "engine/dust/JitterEngine.h"

#include "engine/SimdClones.h"

#include "engine/StereoLanes.h"

#include <algorithm>
#include <utility>

namespace hl72
{
namespace
{
// One-pole coefficient 1 - e^(-1/(seconds x rate)): at 44100 Hz, 2 ms spans 88.2 samples and gives
// about 0.0113, while 50 ms gives about 0.00045.
float followerCoeff(double seconds, double sampleRate) noexcept
{
    return static_cast<float>(1.0 - std::exp(-1.0 / (seconds * sampleRate)));
}
} // namespace

void JitterEngine::prepare(double newSampleRate)
{
    sampleRate = newSampleRate;
    // At 48 kHz these are 72 and 192 samples, and the lines are 196 long, so even the longest read
    // and its second tap stay inside the ring.
    baseDelay = static_cast<float>(0.0015 * sampleRate);
    maxDelay = static_cast<float>(0.004 * sampleRate);
    length = static_cast<int>(0.004 * sampleRate) + 4;
    for (auto& c : channels)
        c.line.assign(static_cast<std::size_t>(length), 0.0f);
    fastCoeff = followerCoeff(0.002, sampleRate);
    slowCoeff = followerCoeff(0.05, sampleRate);
    // reset follows the resize because it zeroes the new lines and recomputes the step period from
    // the new rate.
    reset();
}

void JitterEngine::reset() noexcept
{
    for (auto& c : channels)
    {
        std::fill(c.line.begin(), c.line.end(), 0.0f);
        c.fast = c.slow = 0.0f;
        c.value = c.step = 0.0f;
        c.countdown = 0;
        c.tapMix = 1.0f;
    }
    // Fixed seeds, so the walks repeat after every reset.
    channels[0].random.seed = kSeedLeft;
    channels[1].random.seed = kSeedRight;
    writeIndex[0] = writeIndex[1] = 0;
    updateStepPeriod();
}

HL72_SIMD_CLONES void JitterEngine::process(const float* inLeft, const float* inRight, float* outLeft,
                                            float* outRight, int n) noexcept
{
    // In passes over chunks: the followers and walks sample by sample (both channels side by
    // side, the walks on local copies), the read positions as a loop that vectorises, then the
    // line writes and reads.
    struct Walk
    {
        float value, step, tapMix;
        int countdown;
        EngineRandom random;
    };
    // Walks, followers and write positions are copied into locals for the loop and are stored back
    // into the members at the end.
    Channel& cl = channels[0];
    Channel& cr = channels[1];
    Walk wl{cl.value, cl.step, cl.tapMix, cl.countdown, cl.random};
    Walk wr{cr.value, cr.step, cr.tapMix, cr.countdown, cr.random};
    float* __restrict const lineL = cl.line.data();
    float* __restrict const lineR = cr.line.data();
    const int len = length, period = stepPeriod;
    int pL = writeIndex[0], pR = writeIndex[1];
    Float2 fast = lanes(cl.fast, cr.fast), slow = lanes(cl.slow, cr.slow);
    const float fastC = fastCoeff, slowC = slowCoeff, base = baseDelay, longest = maxDelay, walkDepth = depth;
    const bool walking = active;

    // Linear interpolation at delay samples behind index p (read() on a raw line).
    const auto readLine = [len](const float* line, int p, float delay) noexcept
    {
        float position = static_cast<float>(p) - delay;
        // A single wrap is enough because p is below len and delay is at most maxDelay: p 3, delay
        // 72.5, len 196 gives -69.5, then 126.5, so i0 is 126 and frac is 0.5.
        position += position < 0.0f ? static_cast<float>(len) : 0.0f;
        int i0 = static_cast<int>(position);
        i0 = i0 >= len ? i0 - len : i0; // a tiny negative position can round up to the length
        const float frac = position - static_cast<float>(i0);
        const int i1 = i0 + 1 < len ? i0 + 1 : 0;
        const float a = line[i0];
        return a + (line[i1] - a) * frac;
    };
    // One sample of one channel's walk (as in processSample).
    const auto advance = [walking, period, walkDepth](Walk& w) noexcept
    {
        if (walking)
        {
            // After reset the countdown is 0, so the first sample draws at once; after that a draw
            // happens when the countdown reads 1, which is every period samples.
            if (w.countdown-- <= 1)
            {
                w.countdown = period;
                const float target = w.random.next() * walkDepth;
                // The step reaches the target in exactly period samples: from 0 to 20 over 786
                // samples it is about 0.0254 per sample.
                w.step = (target - w.value) / static_cast<float>(period);
            }
        }
        else
        {
            // While inactive, each sample removes 0.2 % of the remaining value, so the walk eases
            // back to 0.
            w.step = (0.0f - w.value) * 0.002f;
        }
        w.value += w.step;
        if (w.tapMix != 1.0f) // at 1 the glide stays there
            w.tapMix += (1.0f - w.tapMix) * 0.001f;
    };

    for (int start = 0; start < n; start += kChunk)
    {
        // The stack arrays hold kChunk entries, so any n is worked through in pieces of at most
        // 128.
        const int count = std::min(kChunk, n - start);
        float x[2][kChunk], delay[2][kChunk], mixAt[2][kChunk];
        int writeAt[2][kChunk];
        bool crossfading = false;
        for (int i = 0; i < count; ++i)
        {
            // Non-finite input becomes 0 before it reaches the line or the followers.
            const float xL = std::isfinite(inLeft[start + i]) ? inLeft[start + i] : 0.0f;
            const float xR = std::isfinite(inRight[start + i]) ? inRight[start + i] : 0.0f;
            x[0][i] = xL;
            x[1][i] = xR;
            writeAt[0][i] = pL;
            writeAt[1][i] = pR;
            pL = pL + 1 < len ? pL + 1 : 0;
            pR = pR + 1 < len ? pR + 1 : 0;

            const Float2 level = lanes(std::abs(xL), std::abs(xR));
            fast += (level - fast) * fastC;
            slow += (level - slow) * slowC;
            // A jump from silence to level 0.2 moves fast to about 0.00226 and slow to about
            // 0.00009 after one sample, giving a transient of about 0.013.
            Float2 trans = (fast - slow) * 6.0f;
            trans = trans < 0.0f ? Float2{0.0f, 0.0f} : (trans > 1.0f ? Float2{1.0f, 1.0f} : trans);

            advance(wl);
            advance(wr);
            // The walk's scale runs from 1 with no transient up to 1 + 0.35 x 3 = 2.05 at a full
            // one.
            const Float2 offset = (trans * kTransientBoost * 3.0f + 1.0f) * lanes(wl.value, wr.value);
            Float2 d = offset + base;
            // At 48 kHz a delay of 72 + 150 = 222 is held at 192.
            d = d < 1.0f ? Float2{1.0f, 1.0f} : (d > longest ? Float2{longest, longest} : d);
            delay[0][i] = d[0];
            delay[1][i] = d[1];
            mixAt[0][i] = wl.tapMix;
            mixAt[1][i] = wr.tapMix;
            // When neither channel is below 1 for the whole chunk, this flag lets the second loop
            // skip the extra base-delay read.
            crossfading = crossfading || wl.tapMix < 1.0f || wr.tapMix < 1.0f;
        }

        float* const out[2] = {outLeft + start, outRight + start};
        float* const lines[2] = {lineL, lineR};
        for (int ch = 0; ch < 2; ++ch)
        {
            // Linear interpolation at delay samples behind the write (read()), as index and fraction.
            int tap[kChunk];
            float frac[kChunk];
            // This loop touches no ring memory, which keeps it free to vectorise.
            for (int i = 0; i < count; ++i)
            {
                float position = static_cast<float>(writeAt[ch][i]) - delay[ch][i];
                position += position < 0.0f ? static_cast<float>(len) : 0.0f;
                int i0 = static_cast<int>(position);
                i0 = i0 >= len ? i0 - len : i0; // a tiny negative position can round up to the length
                frac[i] = position - static_cast<float>(i0);
                tap[i] = i0;
            }

            float* __restrict const line = lines[ch];
            float* const y = out[ch];
            for (int i = 0; i < count; ++i)
            {
                // The write comes before the read, in the order processSample uses.
                line[writeAt[ch][i]] = x[ch][i];
                const int i0 = tap[i];
                const int i1 = i0 + 1 < len ? i0 + 1 : 0;
                const float a = line[i0];
                y[i] = a + (line[i1] - a) * frac[i];
                if (crossfading && mixAt[ch][i] < 1.0f)
                    y[i] = y[i] * mixAt[ch][i] + readLine(line, writeAt[ch][i], base) * (1.0f - mixAt[ch][i]);
            }
        }
    }

    // Storing the state back lets the next call, block or per-sample, continue seamlessly.
    writeIndex[0] = pL;
    writeIndex[1] = pR;
    cl.fast = fast[0];
    cr.fast = fast[1];
    cl.slow = slow[0];
    cr.slow = slow[1];
    for (auto [c, w] : {std::pair<Channel*, const Walk*>{&cl, &wl}, {&cr, &wr}})
    {
        c->value = w->value;
        c->step = w->step;
        c->tapMix = w->tapMix;
        c->countdown = w->countdown;
        c->random = w->random;
    }
}

void JitterEngine::setAmount(float amount) noexcept
{
    const float j = std::clamp(amount, 0.0f, 1.0f);
    // Depth in samples grows with amount squared: at 48 kHz, amount 0.5 gives 0.0007 x 48000 x
    // 0.25 = 8.4, and full amount gives 33.6.
    depth = static_cast<float>(0.0007 * sampleRate * static_cast<double>(j * j));
    // Amount 0 gives depth 0, which always stops the walk.
    active = depth > 0.0001f;
    stepPeriodAt44k = 786.0; // 1600 - 1480 x 0.55
    updateStepPeriod();
}

void JitterEngine::updateStepPeriod() noexcept
{
    // The period is scaled from its 44.1 kHz value and floored at 8: 786 becomes int(1.0884 x 786)
    // = 855 at 48 kHz.
    stepPeriod = std::max(8, static_cast<int>(sampleRate / 44100.0 * stepPeriodAt44k));
}
} // namespace hl72
