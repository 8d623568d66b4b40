#include "engine/dust/MachineDrift.h"

#include "engine/SimdClones.h"

#include <algorithm>

namespace hl72
{
void MachineDrift::prepare(double newSampleRate)
{
    sampleRate = newSampleRate;
    baseDelay = static_cast<float>(0.005 * sampleRate);
    maxDelay = static_cast<float>(0.011 * sampleRate);
    length = static_cast<int>(0.011 * sampleRate) + 4;
    lineL.assign(static_cast<std::size_t>(length), 0.0f);
    lineR.assign(static_cast<std::size_t>(length), 0.0f);
    wowIncrement = kTwoPi * kWowRateHz / sampleRate;
    flutterIncrement = kTwoPi * kFlutterRateHz / sampleRate;
    setAmount(amount);
    reset();
}

void MachineDrift::reset() noexcept
{
    std::fill(lineL.begin(), lineL.end(), 0.0f);
    std::fill(lineR.begin(), lineR.end(), 0.0f);
    writeIndex = 0;
    wowPhase = flutterPhase = 0.0;
    wowDepth = flutterDepth = 0.0f;
}

HL72_SIMD_CLONES void MachineDrift::process(const float* inLeft, const float* inRight, float* outLeft,
                                            float* outRight, int n) noexcept
{
    n = std::min(n, kMaxBlock);
    float wowAt[kMaxBlock], flutterAt[kMaxBlock], wowScale[kMaxBlock], flutterScale[kMaxBlock];
    int writeAt[kMaxBlock], tap[kMaxBlock];
    float frac[kMaxBlock];

    // The phases and depth glides, one sample after another. A glide whose next step leaves it
    // where it is has settled for good (the same value gives the same step): it is not run.
    double wp = wowPhase, fp = flutterPhase;
    float wd = wowDepth, fd = flutterDepth;
    const float wowTarget = wowDepthTarget, flutterTarget = flutterDepthTarget;
    const bool settled = wd + (wowTarget - wd) * 0.0015f == wd && fd + (flutterTarget - fd) * 0.0015f == fd;
    const int len = length;
    int w = writeIndex;
    for (int i = 0; i < n; ++i)
    {
        writeAt[i] = w;
        w = w + 1 < len ? w + 1 : 0;
        // The wraps as branches (taken a few times a second): the phases then wait on one
        // addition per sample, not on the comparison and subtraction too.
        wp += wowIncrement;
        if (wp >= kTwoPi)
            wp -= kTwoPi;
        fp += flutterIncrement;
        if (fp >= kTwoPi)
            fp -= kTwoPi;
        wowAt[i] = static_cast<float>(wp);
        flutterAt[i] = static_cast<float>(fp);
    }
    if (settled)
    {
        for (int i = 0; i < n; ++i)
        {
            wowScale[i] = wd;
            flutterScale[i] = fd;
        }
    }
    else
    {
        for (int i = 0; i < n; ++i)
        {
            wd += (wowTarget - wd) * 0.0015f;
            fd += (flutterTarget - fd) * 0.0015f;
            wowScale[i] = wd;
            flutterScale[i] = fd;
        }
    }
    wowPhase = wp;
    flutterPhase = fp;
    wowDepth = wd;
    flutterDepth = fd;

    // The delays, as the index and fraction of each linear read.
    const float base = baseDelay, longest = maxDelay;
    for (int i = 0; i < n; ++i)
    {
        float d = base + sine(wowAt[i]) * wowScale[i] + sine(flutterAt[i]) * flutterScale[i];
        d = d < 1.0f ? 1.0f : (d > longest ? longest : d);
        float position = static_cast<float>(writeAt[i]) - d;
        position += position < 0.0f ? static_cast<float>(len) : 0.0f;
        int i0 = static_cast<int>(position);
        i0 = i0 >= len ? i0 - len : i0; // a tiny negative position can round up to the length
        frac[i] = position - static_cast<float>(i0);
        tap[i] = i0;
    }

    float* __restrict const ringL = lineL.data();
    float* __restrict const ringR = lineR.data();
    for (int i = 0; i < n; ++i)
    {
        ringL[writeAt[i]] = inLeft[i];
        ringR[writeAt[i]] = inRight[i];
        const int i0 = tap[i];
        const int i1 = i0 + 1 < len ? i0 + 1 : 0;
        outLeft[i] = ringL[i0] + (ringL[i1] - ringL[i0]) * frac[i];
        outRight[i] = ringR[i0] + (ringR[i1] - ringR[i0]) * frac[i];
    }
    writeIndex = w;
}

void MachineDrift::setAmount(float newAmount) noexcept
{
    amount = std::clamp(newAmount, 0.0f, 1.0f);
    const double squared = static_cast<double>(amount) * static_cast<double>(amount);
    wowDepthTarget = static_cast<float>(squared * 0.0035 * sampleRate);
    flutterDepthTarget = static_cast<float>(squared * 0.0003 * sampleRate);
}
} // namespace hl72
