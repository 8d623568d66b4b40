#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace hl72
{
// The shifter ratio for a pitch change in semitones: at most two octaves up, and two octaves down
// for anything at or below -24.
float shifterRatioForSemis(float semis) noexcept;

// A stereo delay-line pitch shifter. One read tap slides through each channel's delay line at the
// pitch ratio (its delay shrinks by ratio - 1 samples per sample). When the delay leaves the band
// around latency() the tap is spliced: a second tap is placed about half a sweep window away, at
// the offset where the line correlates best with what the outgoing tap is reading (a coarse search
// on a box-decimated copy of the line, refined at full rate to a fraction of a sample), and the
// two are crossfaded. Because the jump is a whole number of the signal's periods, a steady tone
// keeps its shifted pitch across splices instead of beating.
//
// At ratio 1 the output is the input delayed by latency() exactly. Whenever the ratio comes near 1
// the tap is re-aligned to the delay latency(), crossfading to it when the jump would be audible,
// so that moving between shifted and unshifted output is seamless.
//
// prepare() before anything else; then per sample: advanceAndGetRatio() once, and processSample()
// for channels 0 and 1 with the ratio it returned. Nothing but prepare() allocates. The search runs
// once per splice, in the sample that starts it, and its work is bounded: about 30,000
// multiply-adds at 44.1 and 48 kHz, a few microseconds (at 192 kHz at most about 160,000).
class ModernPitchShifter
{
public:
    // Sizes the delay lines for the sample rate (the only call that allocates) and resets.
    void prepare(double sampleRate);

    // Clears the delay lines and the sweep; the ratio jumps to the last target without a ramp.
    void reset() noexcept;

    // Like reset(), but fills both delay lines with the signal that came before now, so that the
    // shifter starts as if it had been running all along rather than reading silence into signal.
    // sampleBefore(k, left, right) stores the input k samples before the next processSample() call,
    // for k = 1 ... the line length, into the float references left and right.
    template <typename PastSample> void prime(PastSample&& sampleBefore) noexcept;

    // Glides the ratio to newRatio over 40 ms.
    void setTargetRatio(float newRatio) noexcept;

    // Advances the ratio ramp and the tap delays by one sample and returns the ratio for this
    // sample. Starts a splice when the tap leaves its band.
    float advanceAndGetRatio() noexcept;

    // Writes x into the channel's delay line and returns the shifted sample. currentRatio is the
    // value advanceAndGetRatio() returned for this sample.
    float processSample(int channel, float x, float currentRatio) noexcept;

    // The channel's input of the last processSample() call delayed by latency(): the unshifted
    // signal that lines up with the shifted one.
    float lastDry(int channel) const noexcept { return lastDrySample[channel]; }

    // Delay of the unshifted path in samples.
    int latency() const noexcept { return latencySamples; }

    // Samples each delay line holds: how far back prime() asks for the past.
    int lineLength() const noexcept { return bufferLength; }

private:
    static constexpr double minDelay = 4.0;

    // 1 within 0.0012 of unity, falling linearly to 0 at 0.0145 away.
    static float nearUnity(float r) noexcept
    {
        const float away = (std::abs(r - 1.0f) - 0.0012f) * (1.0f / 0.0133f);
        return 1.0f - std::min(std::max(away, 0.0f), 1.0f);
    }

    // (1 - cos(pi p)) / 2 for p in [0, 1] with a polynomial cosine: the splice crossfade's shape.
    static float halfCosineRise(float p) noexcept
    {
        const float y = 1.5707963267948966f * (p - 1.0f);
        const float z = y * y;
        const float c =
            1.0f + z * (-0.5f + z * (1.0f / 24.0f + z * (-1.0f / 720.0f +
                                                         z * (1.0f / 40320.0f + z * (-1.0f / 3628800.0f)))));
        return c * c;
    }

    // One tap: the linearly interpolated sample tapDelay samples before the sample just written at
    // writePosition. line is the channel's mirrored line, so no index wraps.
    float readTap(const float* line, int writePosition, double tapDelay) const noexcept
    {
        const int whole = static_cast<int>(tapDelay);
        const auto fraction = static_cast<float>(tapDelay - static_cast<double>(whole));
        const int newer = writePosition + bufferLength - whole;
        return line[newer] + (line[newer - 1] - line[newer]) * fraction;
    }

    void clearSweep() noexcept;
    void rebuildBlocks() noexcept;
    void startSplice(double delayRate) noexcept;
    void startResync() noexcept;
    // The offset (new delay - old delay) within searchRadius of direction x spliceJump at which the
    // line best matches the stretch the tap is reading.
    double findSpliceOffset(int direction) const noexcept;
    // Normalised correlation, over both channels, of the matchLength samples at delays refDelay and
    // older with the stretch offset samples further back.
    double matchAt(int refDelay, int offset) const noexcept;

    double sampleRate = 44100.0;
    int bufferLength = 0; // samples per channel line (each stored twice, back to back)
    int latencySamples = 260;
    int spliceJump = 256;         // nominal distance between an outgoing and an incoming tap
    double lowDelay = 132.0;      // with the ratio above 1 a splice starts when the delay falls to this
    double highDelay = 388.0;     // with the ratio below 1, when it rises to this
    double maxDelay = 1000.0;     // the furthest a tap may read back
    int searchRadius = 48;        // samples either side of spliceJump that a splice searches
    int matchLength = 40;         // samples compared per candidate offset
    int blockSize = 1;            // samples per block of the decimated lines
    int blockCount = 0;           // blocks per decimated line
    int maxSpliceLength = 80;     // longest splice crossfade
    float resyncThreshold = 2.0f; // samples of delay jump that call for a crossfade to latency
    int resyncLength = 32;        // samples of that crossfade

    double delay = 260.0;       // the tap's delay
    double spliceDelay = 260.0; // the incoming tap's delay while a splice runs
    int spliceCounter = -1;     // -1 while no splice runs
    int spliceLength = 32;
    float spliceMix = 0.0f;
    double resyncDelay = 260.0; // the latency-matched tap a resync fades to
    int resyncCounter = -1;     // -1 while no resync runs
    float resyncMix = 0.0f;
    float targetRatio = 1.0f;
    bool wasNearUnity = false;

    std::vector<float> lines[2];  // bufferLength samples, then the same again
    std::vector<float> blocks[2]; // box sums of blockSize samples, blockCount of them, then again
    int writeIndex[2] = {0, 0};
    int blockIndex[2] = {0, 0}; // the block being summed
    int blockFill[2] = {0, 0};  // samples already in it
    float blockSum[2] = {0.0f, 0.0f};
    float lastDrySample[2] = {0.0f, 0.0f};
    juce::SmoothedValue<float> ratio{1.0f};
};

template <typename PastSample> void ModernPitchShifter::prime(PastSample&& sampleBefore) noexcept
{
    clearSweep();
    float* const left = lines[0].data();
    float* const right = lines[1].data();
    for (int k = 1; k <= bufferLength; ++k)
    {
        float l = 0.0f, r = 0.0f;
        sampleBefore(k, l, r);
        const int i = bufferLength - k;
        left[i] = left[i + bufferLength] = l;
        right[i] = right[i + bufferLength] = r;
    }
    rebuildBlocks();
    const int dryIndex = bufferLength - 1 - latencySamples;
    lastDrySample[0] = left[dryIndex];
    lastDrySample[1] = right[dryIndex];
}

inline float ModernPitchShifter::advanceAndGetRatio() noexcept
{
    const float r = ratio.getNextValue();

    // Finished fades hand their tap over; a resync replaces a splice still under way.
    if (resyncCounter >= resyncLength)
    {
        delay = resyncDelay;
        resyncCounter = spliceCounter = -1;
        spliceMix = 0.0f;
    }
    if (spliceCounter >= spliceLength)
    {
        delay = spliceDelay;
        spliceCounter = -1;
        spliceMix = 0.0f;
    }
    const bool splicing = spliceCounter >= 0;
    const bool resyncing = resyncCounter >= 0;
    const double rate = 1.0 - static_cast<double>(r);
    delay = std::min(std::max(delay + rate, minDelay), maxDelay);
    if (splicing)
    {
        spliceDelay = std::min(std::max(spliceDelay + rate, minDelay), maxDelay);
        ++spliceCounter;
        spliceMix = halfCosineRise(static_cast<float>(spliceCounter) / static_cast<float>(spliceLength));
    }
    if (resyncing)
        resyncDelay = std::min(std::max(resyncDelay + rate, minDelay), maxDelay);

    const float n = nearUnity(r);
    const auto latencyDelay = static_cast<double>(latencySamples);
    if (n > 0.0f && !resyncing && !wasNearUnity)
    {
        wasNearUnity = true;
        if (splicing || std::abs(delay - latencyDelay) > static_cast<double>(resyncThreshold))
        {
            startResync();
            return r;
        }
    }
    else
    {
        wasNearUnity = n > 0.0f;
        if (resyncing)
        {
            ++resyncCounter;
            resyncMix = static_cast<float>(resyncCounter) / static_cast<float>(resyncLength);
            return r;
        }
    }

    resyncMix = 0.0f;
    if (splicing)
        return r;
    if (n > 0.999f)
        delay = latencyDelay;
    else if (rate < 0.0 ? delay <= lowDelay : (rate > 0.0 && delay >= highDelay))
        startSplice(rate);
    return r;
}

inline float ModernPitchShifter::processSample(int channel, float x, float currentRatio) noexcept
{
    float* const line = lines[channel].data();
    const int w = writeIndex[channel];
    line[w] = x;
    line[w + bufferLength] = x;
    writeIndex[channel] = w + 1 < bufferLength ? w + 1 : 0;

    const float sum = blockSum[channel] + x;
    if (++blockFill[channel] == blockSize)
    {
        float* const blockLine = blocks[channel].data();
        const int b = blockIndex[channel];
        blockLine[b] = sum;
        blockLine[b + blockCount] = sum;
        blockIndex[channel] = b + 1 < blockCount ? b + 1 : 0;
        blockFill[channel] = 0;
        blockSum[channel] = 0.0f;
    }
    else
    {
        blockSum[channel] = sum;
    }

    const float dry = line[w + bufferLength - latencySamples];
    lastDrySample[channel] = dry;

    const float n = nearUnity(currentRatio);
    if (n > 0.999f && resyncMix <= 0.0f)
        return dry;
    float shifted = readTap(line, w, delay);
    if (spliceMix > 0.0f)
        shifted += (readTap(line, w, spliceDelay) - shifted) * spliceMix;
    if (resyncMix > 0.0f)
        return shifted + (readTap(line, w, resyncDelay) - shifted) * resyncMix;
    return shifted * (1.0f - n) + dry * n;
}
} // namespace hl72
