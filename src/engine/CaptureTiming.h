#pragma once

namespace hl72
{
// Everything a slice's capture timing depends on: the raw parameter values, the engine's
// prepared sizes and the host's transport for this host block.
struct CaptureTimingInput
{
    float sampleModeRaw; // "adv_sample_mode": 0 Free, 1 Sync
    float sampleTimeMs;  // "adv_sample_time", 50..8000
    float syncDivRaw;    // "adv_sync_div", 0..15
    float loopXfadeMs;   // "adv_loop_xfade", 0..500
    float quantRaw;      // "adv_quant": 0 Off, 1 Beat, 2 Bar
    double sampleRate;
    int maxVoiceLength; // capacity of a voice in samples
    double hostBpm;
    bool tempoValid;
    double beatsPerBar; // quarter notes per bar
    bool hasPpq;
    double ppq; // at the first sample of the host block
    bool hasBarStart;
    double barStartPpq;
    bool playing;
    int sliceOffset; // index of the slice's first sample in the host block
};

struct CaptureTiming
{
    bool syncActive;      // Sync selected and the host gives a usable tempo
    bool syncClamped;     // the sync length fell outside 0.05..8 s and was clamped
    float sampleTimeMs;   // the sample time in force, for display
    int effectiveLength;  // capture length in samples
    int crossfadeSetting; // loop-seam crossfade in samples, at least 1024
    int quantDelay;       // samples from the slice start to the next beat or bar; -1 when not quantizing
};

// The slice's capture length, seam crossfade and quantize delay. Pure and cheap: recomputed every
// slice from the parameters and the host position.
CaptureTiming computeCaptureTiming(const CaptureTimingInput& in) noexcept;
} // namespace hl72
