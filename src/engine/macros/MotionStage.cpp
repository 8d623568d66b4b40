#include "engine/macros/MotionStage.h"

#include "engine/FastSine.h"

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

// Catmull-Rom read of a power-of-two ring `delay` samples (at least 2) behind writeIndex, the
// index of the next write.
inline float readDelayed(const float* ring, int ringMask, int writeIndex, float delay) noexcept
{
    const int whole = static_cast<int>(delay);
    const float frac = delay - static_cast<float>(whole);
    const bool between = frac > 0.0f;
    const int i = writeIndex - whole - (between ? 1 : 0);
    const float t = between ? 1.0f - frac : 0.0f;
    const float y0 = ring[(i - 1) & ringMask];
    const float y1 = ring[i & ringMask];
    const float y2 = ring[(i + 1) & ringMask];
    const float y3 = ring[(i + 2) & ringMask];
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

void MotionStage::process(float* left, float* right, int n) noexcept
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

    auto motion = motionSmooth;
    auto wet = wetSmooth;
    float* ringL = lineL.data();
    float* ringR = lineR.data();
    const int ringMask = mask;
    int w = writeIndex;
    double pL = phaseL, pR = phaseR, pF = filterPhase;
    const double incL = static_cast<double>(rateL) / sampleRate;
    const double incR = static_cast<double>(rateR) / sampleRate;
    const double incF = static_cast<double>(filterRate) / sampleRate;
    const float baseScale = static_cast<float>(0.008 * sampleRate);
    const float depthScale = static_cast<float>(0.0042 * sampleRate);
    const float maxDelay = static_cast<float>(length - 3);
    const float coeff = lowCoeff;
    float lpL = lowL, lpR = lowR;

    for (int i = 0; i < n; ++i)
    {
        const float m = motion.getNextValue();
        const float share = wet.getNextValue();
        pL += incL;
        pL = pL >= 1.0 ? pL - 1.0 : pL;
        pR += incR;
        pR = pR >= 1.0 ? pR - 1.0 : pR;
        pF += incF;
        pF = pF >= 1.0 ? pF - 1.0 : pF;

        const float base = m * baseScale;
        const float depth = m * depthScale;
        const auto fL = static_cast<float>(pL);
        const auto fR = static_cast<float>(pR);
        const float modL = 0.6f * sinTurns(fL) + 0.4f * sinTurns(fR);
        const float modR = 0.6f * sinTurns(fL + 0.25f) + 0.4f * sinTurns(fR + 0.25f);

        const float xL = left[i], xR = right[i];
        ringL[w] = xL;
        ringR[w] = xR;
        w = (w + 1) & ringMask;

        const float dL = std::min(std::max(modL * depth + base + 2.0f, 2.0f), maxDelay);
        const float dR = std::min(std::max(modR * depth + base + 2.0f, 2.0f), maxDelay);
        const float yL = readDelayed(ringL, ringMask, w, dL);
        const float yR = readDelayed(ringR, ringMask, w, dR);

        lpL += (yL - lpL) * coeff;
        lpR += (yR - lpR) * coeff;
        const float outL = yL + (lpL - yL) * m * 0.5f;
        const float outR = yR + (lpR - yR) * m * 0.5f;
        left[i] = xL + (outL - xL) * share;
        right[i] = xR + (outR - xR) * share;
    }

    writeIndex = w;
    phaseL = pL;
    phaseR = pR;
    filterPhase = pF;
    lowL = lpL;
    lowR = lpR;
    motionSmooth = motion;
    wetSmooth = wet;
}
} // namespace hl72
