#include "engine/VoiceBandLimiter.h"

#include "engine/SimdClones.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace hl72
{
namespace
{
constexpr double kPi = 3.14159265358979323846;
constexpr double kContentTop = 20000.0;  // Hz: the voice is assumed to hold nothing audible above
constexpr double kStopbandDb = 74.0;     // attenuation of each copy above its band
constexpr double kPassbandShare = 0.75;  // a copy's band is flat up to this share of its top
constexpr double kStoredBandLimit = 0.125; // widest band, in cycles per stored frame, worth decimating
constexpr int kOutputGroup = 32;         // outputs filtered side by side
constexpr float kFullScale = 32767.0f;

// Modified Bessel function of the first kind, order 0 (power series), for the Kaiser window.
double besselI0(double x) noexcept
{
    double sum = 1.0, term = 1.0;
    const double q = 0.25 * x * x;
    for (int k = 1; k < 64 && term > 1e-12 * sum; ++k)
    {
        term *= q / (static_cast<double>(k) * static_cast<double>(k));
        sum += term;
    }
    return sum;
}

int wrapInto(long long i, int length) noexcept
{
    const auto w = i % length;
    return static_cast<int>(w < 0 ? w + length : w);
}

// out[a] = sum over d = -half ... half of taps[d] x source[a + half + d] for a < count, count a
// whole number of groups (source holds count + 2 x half values). The taps are symmetric: each
// pair of source values sharing a tap is added first.
HL72_SIMD_CLONES void filterRun(const float* __restrict source, const float* __restrict centreTap, int half,
                                float* __restrict out, int count) noexcept
{
    for (int a0 = 0; a0 < count; a0 += kOutputGroup)
    {
        const float* centre = source + a0 + half;
        float acc[kOutputGroup];
        for (int q = 0; q < kOutputGroup; ++q)
            acc[q] = centreTap[0] * centre[q];
        for (int d = 1; d <= half; ++d)
        {
            const float c = centreTap[d];
            const float* before = centre - d;
            const float* after = centre + d;
            for (int q = 0; q < kOutputGroup; ++q)
                acc[q] += c * (before[q] + after[q]);
        }
        for (int q = 0; q < kOutputGroup; ++q)
            out[a0 + q] = acc[q];
    }
}

// The voice itself as a filter source: count values from `position` on, `spacing` apart, with no
// wrap on the way.
struct VoiceSource
{
    const float* left;
    const float* right;

    void copyRun(int position, int spacing, int count, float* __restrict outL, float* __restrict outR) const noexcept
    {
        const float* l = left + position;
        const float* r = right + position;
        if (spacing == 1)
        {
            std::copy_n(l, count, outL);
            std::copy_n(r, count, outR);
            return;
        }
        for (int i = 0; i < count; ++i)
        {
            outL[i] = l[i * spacing];
            outR[i] = r[i * spacing];
        }
    }
};

// A stored copy (one frame per position) as the source of the next.
struct CopySource
{
    VoiceBandLimiter::Copy copy;

    void copyRun(int position, int spacing, int count, float* __restrict outL, float* __restrict outR) const noexcept
    {
        for (int k = 0, i = position + 1; k < count; ++k, i += spacing)
        {
            const std::int16_t* f = copy.frames + 2 * i;
            const float* s = copy.scales + 2 * (i >> VoiceBandLimiter::kBlockShift);
            outL[k] = static_cast<float>(f[0]) * s[0];
            outR[k] = static_cast<float>(f[1]) * s[1];
        }
    }
};

// Largest magnitude of x[0 ... count).
float blockPeak(const float* x, int count) noexcept
{
    float lanePeak[8] = {};
    for (int i = 0; i + 8 <= count; i += 8)
        for (int k = 0; k < 8; ++k)
            lanePeak[k] = std::max(lanePeak[k], std::abs(x[i + k]));
    for (int i = count / 8 * 8; i < count; ++i)
        lanePeak[0] = std::max(lanePeak[0], std::abs(x[i]));
    float peak = 0.0f;
    for (const float p : lanePeak)
        peak = std::max(peak, p);
    return peak;
}

// x[0 ... count) scaled so that `peak` becomes full scale, rounded to the nearest integer, into
// every second value of out.
void quantise(const float* x, int count, float peak, std::int16_t* out) noexcept
{
    // Adding and taking away 1.5 x 2^23 rounds a float of magnitude below 2^22 to an integer.
    constexpr float kRound = 12582912.0f;
    const float toInt = peak > 0.0f ? kFullScale / peak : 0.0f;
    for (int i = 0; i < count; ++i)
        out[2 * i] = static_cast<std::int16_t>(static_cast<int>((x[i] * toInt + kRound) - kRound));
}

int roundUpToGroup(int n) noexcept
{
    return (n + kOutputGroup - 1) / kOutputGroup * kOutputGroup;
}
} // namespace

void VoiceBandLimiter::prepare(double sampleRate, int maxVoiceLength)
{
    sr = sampleRate > 0.0 ? sampleRate : 44100.0;
    maxLength = std::max(1, maxVoiceLength);

    // A component f read at rate r lands at r f, or folds to sr - r f: it stays at or above `top`
    // while r f <= sr - top. The plain voice holds up to `top`, copy k up to top / 2^k.
    const double top = std::min(kContentTop, 0.5 * sr);
    const double room = sr - top;
    limit[0] = std::max(static_cast<float>(room / top), kZoneRatio);
    copyCount = 0;
    while (copyCount < kMaxCopies && limit[copyCount] < kMaxRate)
    {
        ++copyCount;
        limit[copyCount] = static_cast<float>(room * std::ldexp(1.0, copyCount) / top);
    }
    for (int k = 0; k <= kMaxCopies; ++k)
    {
        if (k > copyCount)
            limit[k] = limit[copyCount];
        zoneStart[k] = limit[k] / kZoneRatio;
        zoneScale[k] = 1.0f / (limit[k] - zoneStart[k]);
    }
    if (copyCount == 0)
        zoneStart[0] = std::numeric_limits<float>::infinity();

    // Kaiser-windowed sinc for copy 1: flat to 0.75 x its top, kStopbandDb down from its top on.
    const double band = 0.5 * top;
    const double transition = (1.0 - kPassbandShare) * band / sr; // cycles per sample
    const double cutoff = 0.5 * (1.0 + kPassbandShare) * band / sr;
    const double beta = 0.1102 * (kStopbandDb - 8.7);
    const auto order = static_cast<int>(std::ceil((kStopbandDb - 7.95) / (14.36 * transition)));
    halfTaps = std::max(1, (order + 1) / 2);
    taps.assign(static_cast<size_t>(2 * halfTaps + 1), 0.0f);
    {
        std::vector<double> h(taps.size());
        double sum = 0.0;
        for (int d = -halfTaps; d <= halfTaps; ++d)
        {
            const double x = 2.0 * cutoff * d;
            const double sinc = d == 0 ? 1.0 : std::sin(kPi * x) / (kPi * x);
            const double ratio = static_cast<double>(d) / halfTaps;
            const double window = besselI0(beta * std::sqrt(std::max(0.0, 1.0 - ratio * ratio))) / besselI0(beta);
            h[static_cast<size_t>(d + halfTaps)] = 2.0 * cutoff * sinc * window;
            sum += h[static_cast<size_t>(d + halfTaps)];
        }
        for (size_t i = 0; i < h.size(); ++i)
            taps[i] = static_cast<float>(h[i] / sum);
    }

    // Storage: every copy but the last feeds the next and keeps every position; the last keeps
    // every second or fourth when its band stays narrow enough per stored frame.
    size_t frameTotal = 0, scaleTotal = 0;
    for (int c = 0; c < copyCount; ++c)
    {
        Stored& s = stored[c];
        s.stride = 1 << c;
        s.decimation = 1;
        if (c == copyCount - 1)
        {
            const double copyBand = band / std::ldexp(1.0, c) / sr;
            while (s.decimation < s.stride && copyBand * 2 * s.decimation <= kStoredBandLimit)
                s.decimation *= 2;
        }
        s.capacity = (maxLength + s.decimation - 1) / s.decimation + 3;
        s.frameOffset = frameTotal;
        s.scaleOffset = scaleTotal;
        frameTotal += 2 * static_cast<size_t>(s.capacity);
        scaleTotal += 2 * static_cast<size_t>((s.capacity + kBlockFrames - 1) / kBlockFrames);
    }
    frameStore.assign(frameTotal, 0);
    scaleStore.assign(scaleTotal, 0.0f);
    for (int c = 0; c < copyCount; ++c)
    {
        copies[c].frames = frameStore.data() + stored[c].frameOffset;
        copies[c].scales = scaleStore.data() + stored[c].scaleOffset;
        copies[c].positionScale = 1.0 / stored[c].decimation;
        copies[c].lastIndex = 0;
    }

    // A phase of a chunk: up to kChunkFrames outputs, rounded up to whole groups, plus the taps.
    const auto gatherSize = static_cast<size_t>(roundUpToGroup(kChunkFrames) + 2 * halfTaps);
    gatherL.assign(gatherSize, 0.0f);
    gatherR.assign(gatherSize, 0.0f);
    phaseL.assign(static_cast<size_t>(roundUpToGroup(kChunkFrames)), 0.0f);
    phaseR.assign(static_cast<size_t>(roundUpToGroup(kChunkFrames)), 0.0f);
    blockL.assign(static_cast<size_t>(kChunkFrames), 0.0f);
    blockR.assign(static_cast<size_t>(kChunkFrames), 0.0f);

    fadeStep = static_cast<float>(1.0 / std::max(1.0, kFadeSeconds * sr));
    reset();
}

void VoiceBandLimiter::reset() noexcept
{
    served = target = -1;
    sourceL = sourceR = nullptr;
    targetLength = 0;
    holdOff = 0;
    started = false;
    pass = nextFrame = credit = 0;
    fade = 1.0f;
}

int VoiceBandLimiter::framesToFill(int length) const noexcept
{
    int frames = 0;
    for (int c = 0; c < copyCount; ++c)
        frames += (length + stored[c].decimation - 1) / stored[c].decimation + 3;
    return frames;
}

std::size_t VoiceBandLimiter::memoryBytes() const noexcept
{
    return frameStore.capacity() * sizeof(std::int16_t) +
           (scaleStore.capacity() + taps.capacity() + gatherL.capacity() + gatherR.capacity() +
            phaseL.capacity() + phaseR.capacity() + blockL.capacity() + blockR.capacity()) *
               sizeof(float);
}

void VoiceBandLimiter::restart(int slot, const float* left, const float* right, int length,
                               int handOverSamples) noexcept
{
    if (copyCount == 0)
        return;
    if (served == slot)
        served = -1; // its copies no longer match the voice
    if (slot < 0 || left == nullptr || right == nullptr || length < 1)
    {
        target = -1;
        return;
    }
    target = slot;
    sourceL = left;
    sourceR = right;
    targetLength = std::min(length, maxLength);
    holdOff = served >= 0 ? std::max(0, handOverSamples) : 0;
    started = false;
    credit = 0;
}

void VoiceBandLimiter::step(int elapsedSamples) noexcept
{
    if (target < 0 || elapsedSamples <= 0)
        return;
    if (holdOff > 0)
    {
        // Counted before the slice it stands for plays: the hand-over is over at the next step.
        holdOff -= elapsedSamples;
        return;
    }
    if (!started)
        beginFill();

    credit += kFillSpeed * std::min(elapsedSamples, 1 << 20);
    while (credit > 0)
    {
        credit -= fillChunk();
        if (pass == copyCount)
        {
            served = target;
            target = -1;
            fade = 0.0f;
            credit = 0;
            return;
        }
    }
}

void VoiceBandLimiter::beginFill() noexcept
{
    served = -1; // the copies are about to be overwritten
    for (int c = 0; c < copyCount; ++c)
    {
        const int positions = (targetLength + stored[c].decimation - 1) / stored[c].decimation;
        stored[c].frameCount = positions + 3;
        copies[c].lastIndex = positions - 1;
    }
    started = true;
    pass = 0;
    nextFrame = 0;
}

template <typename Source>
void VoiceBandLimiter::gather(const Source& source, int first, int count, int spacing) noexcept
{
    // The loop's values at first, first + spacing, ... (wrapped), in runs that do not wrap.
    int p = first;
    for (int q = 0; q < count;)
    {
        const int run = std::min(count - q, (targetLength - 1 - p) / spacing + 1);
        source.copyRun(p, spacing, run, gatherL.data() + q, gatherR.data() + q);
        q += run;
        p = wrapInto(static_cast<long long>(p) + static_cast<long long>(run) * spacing, targetLength);
    }
}

int VoiceBandLimiter::fillChunk() noexcept
{
    const Stored& s = stored[pass];
    const int count = std::min(kChunkFrames, s.frameCount - nextFrame);
    const int tapCount = 2 * halfTaps + 1;

    // Frame j holds position (j - 1) x decimation. The outputs split into stride / decimation
    // phases; in each, consecutive outputs lie `stride` apart, like the taps, so each phase is a
    // plain convolution of the source sampled every `stride` positions.
    const int phases = s.stride / s.decimation;
    const long long firstPosition = static_cast<long long>(nextFrame - 1) * s.decimation;
    for (int phase = 0; phase < phases && phase < count; ++phase)
    {
        const int outputs = (count - phase + phases - 1) / phases;
        const int rounded = roundUpToGroup(outputs);
        const long long start = firstPosition + static_cast<long long>(phase) * s.decimation -
                                static_cast<long long>(halfTaps) * s.stride;
        const int startInLoop = wrapInto(start, targetLength);
        if (pass == 0)
            gather(VoiceSource{sourceL, sourceR}, startInLoop, rounded + tapCount - 1, s.stride);
        else
            gather(CopySource{copies[pass - 1]}, startInLoop, rounded + tapCount - 1, s.stride);
        filterRun(gatherL.data(), taps.data() + halfTaps, halfTaps, phaseL.data(), rounded);
        filterRun(gatherR.data(), taps.data() + halfTaps, halfTaps, phaseR.data(), rounded);
        for (int a = 0; a < outputs; ++a)
        {
            blockL[static_cast<size_t>(phase + a * phases)] = phaseL[static_cast<size_t>(a)];
            blockR[static_cast<size_t>(phase + a * phases)] = phaseR[static_cast<size_t>(a)];
        }
    }

    // Quantise with a scale per channel and block of kBlockFrames.
    auto* frames = frameStore.data() + s.frameOffset + 2 * static_cast<size_t>(nextFrame);
    float* scales = scaleStore.data() + s.scaleOffset + 2 * static_cast<size_t>(nextFrame >> kBlockShift);
    for (int b = 0; b < count; b += kBlockFrames, frames += 2 * kBlockFrames, scales += 2)
    {
        const int n = std::min(kBlockFrames, count - b);
        const float peakL = blockPeak(blockL.data() + b, n), peakR = blockPeak(blockR.data() + b, n);
        quantise(blockL.data() + b, n, peakL, frames);
        quantise(blockR.data() + b, n, peakR, frames + 1);
        scales[0] = peakL / kFullScale;
        scales[1] = peakR / kFullScale;
    }

    nextFrame += count;
    if (nextFrame >= s.frameCount)
    {
        ++pass;
        nextFrame = 0;
    }
    return count;
}
} // namespace hl72
