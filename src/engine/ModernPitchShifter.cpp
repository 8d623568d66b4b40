#include "engine/ModernPitchShifter.h"

#include <algorithm>
#include <cmath>

namespace hl72
{
namespace
{
// Sum of a[i] * b[i]; four partial sums keep the additions independent.
float dot(const float* a, const float* b, int n) noexcept
{
    float s0 = 0.0f, s1 = 0.0f, s2 = 0.0f, s3 = 0.0f;
    int i = 0;
    for (; i + 4 <= n; i += 4)
    {
        s0 += a[i] * b[i];
        s1 += a[i + 1] * b[i + 1];
        s2 += a[i + 2] * b[i + 2];
        s3 += a[i + 3] * b[i + 3];
    }
    for (; i < n; ++i)
        s0 += a[i] * b[i];
    return (s0 + s1) + (s2 + s3);
}

int floorDiv(int a, int b) noexcept
{
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

int ceilDiv(int a, int b) noexcept
{
    return -floorDiv(-a, b);
}

double square(float x) noexcept
{
    return static_cast<double>(x) * static_cast<double>(x);
}
} // namespace

float shifterRatioForSemis(float semis) noexcept
{
    if (!(semis >= -24.0f)) // also catches a NaN
        return 0.25f;
    return std::exp2(std::min(semis, 24.0f) / 12.0f);
}

void ModernPitchShifter::prepare(double newSampleRate)
{
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 44100.0;
    const float window = std::max(512.0f, static_cast<float>(0.05 * sampleRate));
    latencySamples = static_cast<int>(0.5f * window + 4.0f);

    // The tap lives in a band half a window wide around the latency; a splice moves it half a
    // window, give or take the search radius (a little over the period of a 100 Hz tone).
    spliceJump = static_cast<int>(0.5f * window);
    lowDelay = static_cast<double>(latencySamples) - 0.5 * static_cast<double>(spliceJump);
    highDelay = static_cast<double>(latencySamples) + 0.5 * static_cast<double>(spliceJump);
    searchRadius = std::min(spliceJump / 2, std::max(1, static_cast<int>(std::lround(0.006 * sampleRate))));
    blockSize = std::max(1, static_cast<int>(std::lround(sampleRate / 12000.0)));
    matchLength = std::max(2, static_cast<int>(0.005 * sampleRate) / blockSize) * blockSize;
    maxSpliceLength = std::max(16, static_cast<int>(0.01 * sampleRate));

    bufferLength = static_cast<int>(2.0f * window) + 16;
    bufferLength = (bufferLength + blockSize - 1) / blockSize * blockSize;
    blockCount = bufferLength / blockSize;
    maxDelay = static_cast<double>(bufferLength - 2);

    resyncThreshold = std::max(2.0f, static_cast<float>(0.0005 * sampleRate));
    resyncLength = std::max(32, static_cast<int>(0.005 * sampleRate));

    for (auto& line : lines)
        line.assign(static_cast<size_t>(2 * bufferLength), 0.0f);
    for (auto& line : blocks)
        line.assign(static_cast<size_t>(2 * blockCount), 0.0f);
    ratio.reset(sampleRate, 0.04);
    reset();
}

void ModernPitchShifter::clearSweep() noexcept
{
    delay = spliceDelay = resyncDelay = static_cast<double>(latencySamples);
    spliceCounter = resyncCounter = -1;
    spliceLength = maxSpliceLength;
    spliceMix = resyncMix = 0.0f;
    wasNearUnity = false;
    for (int c = 0; c < 2; ++c)
    {
        writeIndex[c] = 0;
        blockIndex[c] = 0;
        blockFill[c] = 0;
        blockSum[c] = 0.0f;
        lastDrySample[c] = 0.0f;
    }
    ratio.setCurrentAndTargetValue(targetRatio);
}

void ModernPitchShifter::reset() noexcept
{
    clearSweep();
    for (auto& line : lines)
        std::fill(line.begin(), line.end(), 0.0f);
    for (auto& line : blocks)
        std::fill(line.begin(), line.end(), 0.0f);
}

void ModernPitchShifter::rebuildBlocks() noexcept
{
    for (int c = 0; c < 2; ++c)
    {
        const float* const line = lines[c].data();
        float* const blockLine = blocks[c].data();
        for (int b = 0; b < blockCount; ++b)
        {
            float sum = 0.0f;
            for (int i = b * blockSize; i < (b + 1) * blockSize; ++i)
                sum += line[i];
            blockLine[b] = blockLine[b + blockCount] = sum;
        }
    }
}

void ModernPitchShifter::setTargetRatio(float newRatio) noexcept
{
    targetRatio = newRatio;
    ratio.setTargetValue(newRatio);
}

void ModernPitchShifter::startResync() noexcept
{
    resyncDelay = static_cast<double>(latencySamples);
    resyncCounter = 1;
    resyncMix = 1.0f / static_cast<float>(resyncLength);
}

void ModernPitchShifter::startSplice(double delayRate) noexcept
{
    // Both taps move delayRate samples per sample during the fade; sizing it by the faster of the
    // current and the target rate keeps the outgoing tap on the line while a glide speeds it up.
    const double speed = std::max(std::abs(delayRate), std::abs(1.0 - static_cast<double>(targetRatio)));
    const double longest = 0.45 * static_cast<double>(spliceJump) / std::max(speed, 1.0e-6);
    spliceLength = std::max(8, static_cast<int>(std::min(static_cast<double>(maxSpliceLength), longest)));
    const int direction = delayRate < 0.0 ? 1 : -1; // pitch up: the delay shrinks, so jump back
    spliceDelay = std::min(std::max(delay + findSpliceOffset(direction), minDelay), maxDelay);
    spliceCounter = 1;
    spliceMix = halfCosineRise(1.0f / static_cast<float>(spliceLength));
}

double ModernPitchShifter::matchAt(int refDelay, int offset) const noexcept
{
    double correlation = 0.0, energy = 0.0;
    for (int c = 0; c < 2; ++c)
    {
        const float* const reference =
            lines[c].data() + writeIndex[c] + bufferLength - (refDelay + matchLength - 1);
        const float* const candidate = reference - offset;
        correlation += static_cast<double>(dot(reference, candidate, matchLength));
        energy += static_cast<double>(dot(candidate, candidate, matchLength));
    }
    return energy > 1.0e-20 ? correlation / std::sqrt(energy) : 0.0;
}

double ModernPitchShifter::findSpliceOffset(int direction) const noexcept
{
    // Offsets are new delay - old delay; the stretch compared is matchLength samples centred on the
    // tap (delays refDelay ... refDelay + matchLength - 1), kept within what the lines hold.
    // The coarse search covers nominal +- searchRadius; the refinement may step a little past it
    // when the best match sits at its edge.
    const int nominal = direction * spliceJump;
    const int lowest = nominal - searchRadius, highest = nominal + searchRadius;
    const int reach = blockSize + 2;
    const int refDelay =
        std::min(std::max(static_cast<int>(delay) - matchLength / 2, std::max(1, 1 - (lowest - reach))),
                 bufferLength - matchLength + 1 - (highest + reach));

    // Coarse: normalised correlation over the box-decimated lines, one block per step. Block delay
    // q is the block q blocks older than the one being summed.
    const int span = matchLength / blockSize;
    const int firstStep = ceilDiv(lowest, blockSize), lastStep = floorDiv(highest, blockSize);
    const int refBlock = std::min(std::max(ceilDiv(refDelay - blockFill[0], blockSize), 1 - firstStep),
                                  blockCount - span - lastStep);
    const float* reference[2];
    double referenceEnergy = 0.0;
    for (int c = 0; c < 2; ++c)
    {
        reference[c] = blocks[c].data() + blockIndex[c] + blockCount - (refBlock + span - 1);
        referenceEnergy += static_cast<double>(dot(reference[c], reference[c], span));
    }
    if (!(referenceEnergy > 1.0e-18))
        return static_cast<double>(nominal); // silence: nothing to line up

    double candidateEnergy = 0.0;
    for (int c = 0; c < 2; ++c)
    {
        const float* const candidate = reference[c] - firstStep;
        candidateEnergy += static_cast<double>(dot(candidate, candidate, span));
    }
    const double energyFloor = 1.0e-9 * referenceEnergy + 1.0e-30;
    int bestStep = firstStep;
    double bestScore = -1.0e300;
    for (int step = firstStep; step <= lastStep; ++step)
    {
        double correlation = 0.0;
        for (int c = 0; c < 2; ++c)
        {
            const float* const candidate = reference[c] - step;
            if (step > firstStep) // the window moved one block older
                candidateEnergy += square(candidate[0]) - square(candidate[span]);
            correlation += static_cast<double>(dot(reference[c], candidate, span));
        }
        // Among equally good matches (a steady tone has one every period) the one nearest the
        // nominal jump keeps the tap in the middle of its band.
        const double away =
            static_cast<double>(step * blockSize - nominal) / static_cast<double>(searchRadius);
        const double score =
            correlation / std::sqrt(std::max(candidateEnergy, energyFloor)) * (1.0 - 0.05 * away * away);
        if (score > bestScore)
        {
            bestScore = score;
            bestStep = step;
        }
    }

    // Fine: climb the full-rate correlation from the coarse pick, then place the peak between
    // samples with a parabola through it and its neighbours.
    int at = bestStep * blockSize;
    double here = matchAt(refDelay, at);
    double below = matchAt(refDelay, at - 1);
    double above = matchAt(refDelay, at + 1);
    for (int steps = 0; steps < 2 * blockSize + 2; ++steps)
    {
        if (above > here && at + 1 < highest + reach)
        {
            ++at;
            below = here;
            here = above;
            above = matchAt(refDelay, at + 1);
        }
        else if (below > here && at - 1 > lowest - reach)
        {
            --at;
            above = here;
            here = below;
            below = matchAt(refDelay, at - 1);
        }
        else
        {
            break;
        }
    }
    const double curvature = below - 2.0 * here + above;
    double fraction = curvature < 0.0 ? 0.5 * (below - above) / curvature : 0.0;
    fraction = std::min(std::max(fraction, -0.5), 0.5);
    return static_cast<double>(at) + fraction;
}
} // namespace hl72
