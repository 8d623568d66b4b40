#include "engine/CaptureTiming.h"

#include "engine/SyncDivisions.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace hl72
{
namespace
{
constexpr double kShortestSeconds = 0.05;
constexpr double kLongestSyncSeconds = 8.0;
constexpr int kCrossfadeFloor = 1024;

// Samples from the slice start to the next beat (or bar) of the host grid, or -1 when captures
// are not quantized.
int quantizeDelay(const CaptureTimingInput& in) noexcept
{
    if (!(in.quantRaw > 0.0f) || !in.hasPpq || !in.playing || !in.tempoValid)
        return -1;

    const bool toBar = in.quantRaw > 1.5f;
    const double ppq = in.ppq;
    double target, stepBeats;
    if (toBar)
    {
        const double bpb = in.beatsPerBar;
        const double barStart = in.hasBarStart ? in.barStartPpq : std::floor(ppq / bpb) * bpb;
        target = (std::floor((ppq - barStart) / bpb) + 1.0) * bpb + barStart;
        stepBeats = bpb;
    }
    else
    {
        target = std::floor(ppq) + 1.0; // a position exactly on a beat waits for the next one
        stepBeats = 1.0;
    }

    // The host position belongs to the block's first sample; later slices of the same block
    // subtract their offset. A grid point that already passed before this slice started is not
    // this slice's to catch: aim at the next one rather than capturing off the grid.
    const double samplesPerBeat = 60.0 / in.hostBpm * in.sampleRate;
    double delay = (target - ppq) * samplesPerBeat - static_cast<double>(in.sliceOffset);
    if (delay <= -1.0)
    {
        const double step = stepBeats * samplesPerBeat;
        delay += std::ceil(-delay / step) * step;
    }
    return static_cast<int>(std::clamp(delay, 0.0, static_cast<double>(std::numeric_limits<int>::max())));
}
} // namespace

CaptureTiming computeCaptureTiming(const CaptureTimingInput& in) noexcept
{
    CaptureTiming t{};
    const double sr = in.sampleRate;

    t.syncActive = in.sampleModeRaw > 0.5f && in.tempoValid;
    double wantedLength;
    if (t.syncActive)
    {
        const double seconds = sync::divisionSeconds(in.syncDivRaw, in.hostBpm, in.beatsPerBar);
        const double clamped = std::clamp(seconds, kShortestSeconds, kLongestSyncSeconds);
        t.syncClamped = std::abs(clamped - seconds) > 1.0e-6;
        wantedLength = std::floor(clamped * sr);
        t.sampleTimeMs = static_cast<float>(clamped * 1000.0);
    }
    else
    {
        t.syncClamped = false;
        wantedLength = std::floor(static_cast<double>(in.sampleTimeMs) * sr / 1000.0);
        t.sampleTimeMs = in.sampleTimeMs;
    }

    // Never shorter than 50 ms, never longer than a voice holds. The comparison is made before
    // the int conversion so that no sample time, however wild, overflows it.
    const int shortest = static_cast<int>(kShortestSeconds * sr);
    if (!(wantedLength >= static_cast<double>(shortest)))
        t.effectiveLength = shortest;
    else
        t.effectiveLength = static_cast<int>(std::min(wantedLength, static_cast<double>(in.maxVoiceLength)));

    const double xfade = std::floor(static_cast<double>(in.loopXfadeMs) * sr / 1000.0);
    t.crossfadeSetting =
        xfade > static_cast<double>(kCrossfadeFloor)
            ? static_cast<int>(std::min(xfade, static_cast<double>(std::numeric_limits<int>::max())))
            : kCrossfadeFloor;

    t.quantDelay = quantizeDelay(in);
    return t;
}
} // namespace hl72
