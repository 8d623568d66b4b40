#pragma once

#include "engine/StereoLanes.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace hl72
{
// Band-limited copies of a held voice, for reads faster than the captured speed.
//
// A voice read at rate r folds every component above (sample rate / 2) / r back below Nyquist: at
// rate 4 a 10 kHz partial comes back at 8 kHz. The engine reads one of these copies instead. Copy k
// (k = 1, 2, 3) keeps at most 20 kHz / 2^k (Nyquist / 2^k below 40 kHz) and is at least 74 dB down
// above that, so that up to its rate limit everything that still folds lands above 20 kHz (or at
// Nyquist). The plain voice serves rates up to its own limit, (sample rate - 20 kHz) / 20 kHz (1.205 at
// 44.1 kHz, 1.4 at 48 kHz, never below 1.09); each copy doubles the limit, and only as many copies
// are kept as reach 6x (4x speed with Breathe bending it up by 2^0.5, and a margin): three at 44.1
// and 48 kHz, one at 88.2 and 96 kHz, none from 140 kHz up. Just below each limit the read crossfades
// linearly to the next copy over a rate ratio of 2^(1/8), so a gliding rate never switches abruptly.
//
// The copies are zero-phase and circular: the copy of a loop is itself a loop, lined up sample for
// sample with the voice, so a copy read at the voice's phase and the plain voice mix without combing.
// Copy 1 is filtered from the voice, each further copy from the one before with the same taps spread
// twice as wide (the previous copy already holds nothing where the wider taps repeat their passband).
// Copies are stored as 16-bit integers with a scale per block of 128 frames and channel (the noise
// floor sits about 98 dB under each block's peak); the last copy is stored at every second sample
// when its band is narrow enough for the Catmull-Rom read of it to stay clean.
//
// One set of copies serves one voice slot. restart() hands the set to new content: the slot it
// served keeps it for a hand-over time (the engine's voice crossfade), then step() refills it a
// chunk at a time from the engine's background work and serves the new slot once every copy is
// complete, fading the copies in over 10 ms of reads. Until then that slot reads the plain voice.
//
// prepare() is the only call that allocates. Everything else is audio-thread safe.
class VoiceBandLimiter
{
public:
    static constexpr int kMaxCopies = 3;
    static constexpr int kBlockShift = 7;
    static constexpr int kBlockFrames = 1 << kBlockShift; // frames sharing one scale per channel
    static constexpr int kChunkFrames = 4 * kBlockFrames; // frames step() filters at a time
    static constexpr int kFillSpeed = 32;                 // frames filtered per elapsed sample
    static constexpr float kMaxRate = 6.0f;               // the copies reach at least this rate
    static constexpr float kZoneRatio = 1.0905077f;       // 2^(1/8): crossfade width below a limit
    static constexpr double kFadeSeconds = 0.01;          // a newly completed set fades in over this

    // One stored copy, as a reader needs it: interleaved left/right frames, frame i holding the
    // copy at position (i - 1) x d wrapped into the loop (d = 1, or 2 for a narrow last copy), so
    // that the four neighbours of a read never wrap.
    struct Copy
    {
        const std::int16_t* frames = nullptr;
        const float* scales = nullptr; // left, right per block of kBlockFrames frames
        double positionScale = 1.0;    // 1 / (positions per frame)
        int lastIndex = 0;             // highest first-neighbour index a read in the loop can reach
    };

    // Which buffers a read takes and how it mixes them. plainOnly(): the plain voice alone, exactly
    // as without this unit. Otherwise out = plainWeight x plain read + readCopies().
    struct ReadPlan
    {
        float plainWeight = 1.0f;
        const Copy* first = nullptr;
        float firstWeight = 0.0f;
        const Copy* second = nullptr;
        float secondWeight = 0.0f;

        bool plainOnly() const noexcept { return first == nullptr; }
    };

    // Sizes the copies for voices of up to maxVoiceLength samples and designs the filter.
    void prepare(double sampleRate, int maxVoiceLength);

    // No copies served or pending.
    void reset() noexcept;

    // The voice in `slot` now holds `length` samples at left/right (the buffers must stay unchanged
    // until the next restart of that slot). The slot served so far, if another, keeps its copies for
    // handOverSamples more samples of step() time; pass the length of the voice crossfade, or 0
    // when nothing fades out.
    void restart(int slot, const float* left, const float* right, int length, int handOverSamples) noexcept;

    // Background work of one slice of elapsedSamples: counts down the hand-over, then filters up to
    // kFillSpeed x elapsedSamples frames.
    void step(int elapsedSamples) noexcept;

    // The read plan for `slot` read at `rate` samples per sample (its sign is ignored). Rates up to
    // plainRateLimit() / kZoneRatio, a slot not served and a NaN give the plain voice alone. Every
    // other call advances the served set's fade-in by one sample: call it once per sample per voice.
    ReadPlan select(int slot, float rate) noexcept
    {
        const float r = std::abs(rate);
        if (!(r > zoneStart[0]) || slot != served)
            return {};
        if (fade < 1.0f)
            fade = fade + fadeStep < 1.0f ? fade + fadeStep : 1.0f;

        // Rung 0 is the plain voice, rung k the copy k. r lies in rung k's range, or in the zone just
        // below its limit where rung k + 1 takes over.
        int k = 0;
        while (k < copyCount && r > limit[k])
            ++k;
        float low = 1.0f;
        if (k < copyCount && r > zoneStart[k])
            low = (limit[k] - r) * zoneScale[k];
        const float high = 1.0f - low;

        ReadPlan plan;
        if (k == 0)
        {
            plan.first = &copies[0];
            plan.firstWeight = high * fade;
            plan.plainWeight = low + high * (1.0f - fade);
        }
        else
        {
            plan.first = &copies[k - 1];
            plan.firstWeight = low * fade;
            if (high > 0.0f)
            {
                plan.second = &copies[k];
                plan.secondWeight = high * fade;
            }
            plan.plainWeight = 1.0f - fade;
        }
        return plan;
    }

    // The weighted sum of the plan's copies at `position` (in voice samples, 0 <= position < length).
    static void readCopies(const ReadPlan& plan, double position, float& outL, float& outR) noexcept
    {
        Float2 sum = readCopy(*plan.first, position) * plan.firstWeight;
        if (plan.second != nullptr)
            sum += readCopy(*plan.second, position) * plan.secondWeight;
        outL = sum[0];
        outR = sum[1];
    }

    // Catmull-Rom read of one copy at `position` (in voice samples).
    static Float2 readCopy(const Copy& c, double position) noexcept
    {
        const double u = position * c.positionScale;
        auto i = static_cast<int>(u);
        i = i < 0 ? 0 : (i > c.lastIndex ? c.lastIndex : i);
        const auto t = static_cast<float>(u - static_cast<double>(i));

        // The four neighbours, converted side by side; one scale serves them unless they straddle
        // two blocks.
        const std::int16_t* f = c.frames + 2 * i;
        float v[8];
        for (int k = 0; k < 8; ++k)
            v[k] = static_cast<float>(f[k]);
        const float* s = c.scales + 2 * (i >> kBlockShift);
        Float2 s0 = lanes(s[0], s[1]), s1 = s0, s2 = s0, s3 = s0;
        if (((i + 3) >> kBlockShift) != (i >> kBlockShift))
        {
            const float* n = s + 2;
            s1 = ((i + 1) & (kBlockFrames - 1)) == 0 ? lanes(n[0], n[1]) : s0;
            s2 = ((i + 2) & (kBlockFrames - 1)) <= 1 ? lanes(n[0], n[1]) : s0;
            s3 = lanes(n[0], n[1]);
        }
        return catmullRom(lanes(v[0], v[1]) * s0, lanes(v[2], v[3]) * s1, lanes(v[4], v[5]) * s2,
                          lanes(v[6], v[7]) * s3, t);
    }

    // The Catmull-Rom polynomial through y1 (t = 0) and y2 (t = 1), both channels side by side.
    static Float2 catmullRom(Float2 y0, Float2 y1, Float2 y2, Float2 y3, float t) noexcept
    {
        return ((((y3 - y0) * 0.5f + (y1 - y2) * 1.5f) * t + y0 + 2.0f * y2 - 2.5f * y1 - 0.5f * y3) * t +
                (y2 - y0) * 0.5f) *
                   t +
               y1;
    }

    bool isServing(int slot) const noexcept { return slot >= 0 && slot == served; }
    bool isFilling() const noexcept { return target >= 0; }
    int getCopyCount() const noexcept { return copyCount; }
    // Highest rate rung k reads alone (0: the plain voice; k: the copy k).
    float rateLimit(int rung) const noexcept { return limit[rung]; }
    float plainRateLimit() const noexcept { return limit[0]; }
    // Frames step() filters, in all, for a voice of `length` samples.
    int framesToFill(int length) const noexcept;
    // Heap bytes held after prepare().
    std::size_t memoryBytes() const noexcept;

private:
    struct Stored
    {
        int decimation = 1;    // frames keep every decimation-th position
        int stride = 1;        // spacing of the taps on the source
        int capacity = 0;      // frames
        int frameCount = 0;    // frames of the content being filled or served
        std::size_t frameOffset = 0, scaleOffset = 0;
    };

    void beginFill() noexcept;
    int fillChunk() noexcept; // returns the frames written
    template <typename Source>
    void gather(const Source& source, int first, int count, int spacing) noexcept;

    double sr = 44100.0;
    int maxLength = 1;

    // Rungs: limit[k] the highest rate rung k serves alone, zoneStart[k] where the crossfade into
    // rung k + 1 begins, zoneScale[k] = 1 / (limit[k] - zoneStart[k]).
    int copyCount = 0;
    float limit[kMaxCopies + 1] = {}, zoneStart[kMaxCopies + 1] = {}, zoneScale[kMaxCopies + 1] = {};

    std::vector<float> taps; // symmetric low-pass, 2 x halfTaps + 1 long, unity gain at DC
    int halfTaps = 0;

    Stored stored[kMaxCopies];
    Copy copies[kMaxCopies];
    std::vector<std::int16_t> frameStore;
    std::vector<float> scaleStore;

    // Scratch for one chunk: the gathered source of each channel, one phase's outputs and the frames.
    std::vector<float> gatherL, gatherR, blockL, blockR, phaseL, phaseR;

    // Serving and filling.
    int served = -1;                // slot whose content the copies hold, complete
    int target = -1;                // slot whose content is pending or being filled
    const float* sourceL = nullptr; // the target's voice
    const float* sourceR = nullptr;
    int targetLength = 0;
    int holdOff = 0; // hand-over samples left before the fill may overwrite the served copies
    bool started = false;
    int pass = 0, nextFrame = 0, credit = 0;
    float fade = 1.0f, fadeStep = 1.0f;
};
} // namespace hl72
