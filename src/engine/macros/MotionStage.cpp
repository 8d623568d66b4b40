#include "engine/macros/MotionStage.h"

#include "engine/SimdClones.h"

#include "engine/FastSine.h"
#include "engine/RampFill.h"

#include <algorithm>
#include <cmath>

namespace hl72
{
namespace
{
constexpr double kTwoPi = 6.283185307179586;
constexpr float kActiveFloor = 0.0001f;
constexpr int kKeptSamples = 4; // input history kept while bypassed, enough for the first reads

int rampSamples(double sampleRate, double seconds)
{
    return static_cast<int>(std::floor(seconds * sampleRate));
}

// Where a Catmull-Rom read `delay` samples (at least 2) behind writeIndex, the index of the next
// write, falls: tap is the index of the tap before the read point (taps tap - 1 .. tap + 2, not yet
// wrapped to the ring) and t the distance from it.
inline void readPosition(int writeIndex, float delay, int& tap, float& t) noexcept
{
    const int whole = static_cast<int>(delay);
    const float frac = delay - static_cast<float>(whole);
    const bool between = frac > 0.0f;
    tap = writeIndex - whole - (between ? 1 : 0);
    t = between ? 1.0f - frac : 0.0f;
}

// Catmull-Rom interpolation between y1 and y2 at t.
inline float catmullRom(float y0, float y1, float y2, float y3, float t) noexcept
{
    return ((((y3 - y0) * 0.5f + (y1 - y2) * 1.5f) * t + y0 + 2.0f * y2 - 2.5f * y1 - 0.5f * y3) * t +
            (y2 - y0) * 0.5f) *
               t +
           y1;
}
} // namespace

void MotionStage::prepare(double newSampleRate)
{
    sampleRate = newSampleRate;
    length = std::max(8, static_cast<int>(0.05 * sampleRate)) + 8;
    int size = 16;
    while (size < length)
        size *= 2;
    mask = size - 1;
    lineL.assign(static_cast<size_t>(size), 0.0f);
    lineR.assign(static_cast<size_t>(size), 0.0f);
    motionSmooth.reset(rampSamples(sampleRate, 0.05));
    wetSmooth.reset(rampSamples(sampleRate, 0.003));
    reset();
}

void MotionStage::reset() noexcept
{
    std::fill(lineL.begin(), lineL.end(), 0.0f);
    std::fill(lineR.begin(), lineR.end(), 0.0f);
    writeIndex = 0;
    phaseL = phaseR = filterPhase = 0.0;
    rateL = 0.13f;
    rateR = 0.37f;
    filterRate = 0.07f;
    lowCoeff =
        static_cast<float>(1.0 - std::exp(-kTwoPi * std::min(0.45 * sampleRate, 12000.0) / sampleRate));
    lowL = lowR = 0.0f;
    motionSmooth.setCurrentAndTargetValue(0.0f);
    wetSmooth.setCurrentAndTargetValue(0.0f);
}

void MotionStage::setSlice(float motion01, bool pmEra) noexcept
{
    const float m = pmEra ? 0.0f : std::clamp(motion01, 0.0f, 1.0f);
    motionSmooth.setTargetValue(m);
    rateL = 0.13f + 0.85f * m;
    rateR = 0.37f + 1.7f * m;
    filterRate = 0.07f + 0.23f * m;
}

bool MotionStage::isActive() const noexcept
{
    return motionSmooth.getCurrentValue() >= kActiveFloor || motionSmooth.getTargetValue() >= kActiveFloor ||
           wetSmooth.getCurrentValue() > 0.0f || wetSmooth.isSmoothing();
}

void MotionStage::keepRecentInput(const float* left, const float* right, int n) noexcept
{
    for (int i = std::max(0, n - kKeptSamples); i < n; ++i)
    {
        lineL[static_cast<size_t>(writeIndex)] = left[i];
        lineR[static_cast<size_t>(writeIndex)] = right[i];
        writeIndex = (writeIndex + 1) & mask;
    }
}

HL72_SIMD_CLONES void MotionStage::process(float* left, float* right, int n) noexcept
{
    const bool moving =
        motionSmooth.getCurrentValue() >= kActiveFloor || motionSmooth.getTargetValue() >= kActiveFloor;
    wetSmooth.setTargetValue(moving ? 1.0f : 0.0f);
    if (!isActive())
    {
        keepRecentInput(left, right, n);
        return;
    }

    // The low-pass follows the filter LFO once per slice.
    {
        double fc = 9500.0 + 3500.0 * std::sin(kTwoPi * filterPhase);
        fc = fc < 10.0 ? 10.0 : std::min(fc, 0.45 * sampleRate);
        lowCoeff = static_cast<float>(1.0 - std::exp(-kTwoPi * fc / sampleRate));
    }

    for (int offset = 0; offset < n; offset += kChunk)
        processChunk(left + offset, right + offset, std::min(kChunk, n - offset));
}

HL72_INLINE_IN_CLONES void MotionStage::processChunk(float* left, float* right, int n) noexcept
{
    // Passes over a short chunk: the recursions (phases, ring, low-pass) one sample after another,
    // the LFO sines, read positions and interpolation as plain loops that vectorise. Each sample
    // sees exactly the arithmetic of a sample-by-sample loop.
    float m[kChunk], share[kChunk], lfoL[kChunk], lfoR[kChunk];
    fillRamp(motionSmooth, m, n);
    fillRamp(wetSmooth, share, n);

    // LFO phases, in turns.
    double pL = phaseL, pR = phaseR, pF = filterPhase;
    const double incL = static_cast<double>(rateL) / sampleRate;
    const double incR = static_cast<double>(rateR) / sampleRate;
    const double incF = static_cast<double>(filterRate) / sampleRate;
    for (int i = 0; i < n; ++i)
    {
        // The wraps as branches (taken about once a second): the phases then wait on one
        // addition per sample, not on the comparison and subtraction too.
        pL += incL;
        if (pL >= 1.0)
            pL -= 1.0;
        pR += incR;
        if (pR >= 1.0)
            pR -= 1.0;
        pF += incF; // the filter LFO is read once per slice
        if (pF >= 1.0)
            pF -= 1.0;
        lfoL[i] = static_cast<float>(pL);
        lfoR[i] = static_cast<float>(pR);
    }
    phaseL = pL;
    phaseR = pR;
    filterPhase = pF;

    // Delays, as Catmull-Rom read positions: the index of the tap before the read point (taps
    // index - 1 .. index + 2) and the distance from it, both behind the write of that sample.
    const float baseScale = static_cast<float>(0.008 * sampleRate);
    const float depthScale = static_cast<float>(0.0042 * sampleRate);
    const float maxDelay = static_cast<float>(length - 3);
    const int ringMask = mask, w0 = writeIndex;
    int tapL[kChunk], tapR[kChunk];
    float tL[kChunk], tR[kChunk];
    for (int i = 0; i < n; ++i)
    {
        const float base = m[i] * baseScale;
        const float depth = m[i] * depthScale;
        const float fL = lfoL[i], fR = lfoR[i];
        const float modL = 0.6f * sinTurns(fL) + 0.4f * sinTurns(fR);
        const float modR = 0.6f * sinTurns(fL + 0.25f) + 0.4f * sinTurns(fR + 0.25f);
        const float dL = std::min(std::max(modL * depth + base + 2.0f, 2.0f), maxDelay);
        const float dR = std::min(std::max(modR * depth + base + 2.0f, 2.0f), maxDelay);
        const int w = w0 + i + 1;
        readPosition(w, dL, tapL[i], tL[i]);
        readPosition(w, dR, tapR[i], tR[i]);
    }

    // Ring writes and the four taps of each read.
    float* __restrict const ringL = lineL.data();
    float* __restrict const ringR = lineR.data();
    float taps[8][kChunk];
    int w = w0;
    for (int i = 0; i < n; ++i)
    {
        ringL[w] = left[i];
        ringR[w] = right[i];
        w = (w + 1) & ringMask;
        const int a = tapL[i], b = tapR[i];
        taps[0][i] = ringL[(a - 1) & ringMask];
        taps[1][i] = ringL[a & ringMask];
        taps[2][i] = ringL[(a + 1) & ringMask];
        taps[3][i] = ringL[(a + 2) & ringMask];
        taps[4][i] = ringR[(b - 1) & ringMask];
        taps[5][i] = ringR[b & ringMask];
        taps[6][i] = ringR[(b + 1) & ringMask];
        taps[7][i] = ringR[(b + 2) & ringMask];
    }
    writeIndex = w;

    float yL[kChunk], yR[kChunk];
    for (int i = 0; i < n; ++i)
    {
        yL[i] = catmullRom(taps[0][i], taps[1][i], taps[2][i], taps[3][i], tL[i]);
        yR[i] = catmullRom(taps[4][i], taps[5][i], taps[6][i], taps[7][i], tR[i]);
    }

    // The low-pass, both channels side by side.
    float lowOutL[kChunk], lowOutR[kChunk];
    const float coeff = lowCoeff;
    float lpL = lowL, lpR = lowR;
    for (int i = 0; i < n; ++i)
    {
        lpL += (yL[i] - lpL) * coeff;
        lpR += (yR[i] - lpR) * coeff;
        lowOutL[i] = lpL;
        lowOutR[i] = lpR;
    }
    lowL = lpL;
    lowR = lpR;

    for (int i = 0; i < n; ++i)
    {
        const float xL = left[i], xR = right[i];
        const float outL = yL[i] + (lowOutL[i] - yL[i]) * m[i] * 0.5f;
        const float outR = yR[i] + (lowOutR[i] - yR[i]) * m[i] * 0.5f;
        left[i] = xL + (outL - xL) * share[i];
        right[i] = xR + (outR - xR) * share[i];
    }
}
} // namespace hl72
