#pragma once

#include "engine/Envelope.h"

#include <cstdint>

namespace hl72
{
// Where the Stakeout beat clock stands at the start of a slice.
struct BeatClock
{
    int period = 0;    // samples per sync division; 0: no clock
    int position = -1; // position inside the division at the slice start; -1: free-running
};

// The beat clock for a slice: one sync division ("adv_sync_div") per period, aligned to the host
// position when the host is playing. No clock without a valid tempo or outside Beat mode.
BeatClock computeBeatClock(bool beatMode, bool tempoValid, float syncDivRaw, double hostBpm, double beatsPerBar,
                           bool hasPpq, double ppq, bool playing, int sliceOffset, double sampleRate) noexcept;

// The gain the Stakeout engine puts on the live signal: a transient shaper weighting the attack,
// decay, sustain and release phases of each sound, or a pump or pulse fired on every division of
// the beat clock; smoothed, and faded in and out by the arm switch.
class StakeoutDynamics
{
public:
    struct Settings
    {
        bool beat = false;  // Beat trigger (else Shaper)
        bool pulse = false; // Pulse shape (else Pump)
        BeatClock clock;
        bool armOn = false;
        AdsrSettings adsr;
        float freezeDepth = 0.5f;                               // "freeze" / 100
        float attack = 0.15f, decay = 0.4f, sustain = 0.7f, release = 0.45f; // knobs / 100
    };

    void prepare(double sampleRate) noexcept;
    void reset() noexcept;

    // Per slice; aligns the beat counter to the host position. A change of shape puts the beat
    // envelope at the new shape's rest.
    void setSlice(const Settings& settings) noexcept;

    // One sample: m is |(L + R) / 2| of the input. Returns the gain to apply (1 while disarmed).
    float next(float m) noexcept;

    float beatEnvelope() const noexcept { return envelope; }
    int beatState() const noexcept { return state; }

private:
    float beatGain() noexcept;
    float shaperGain(float m) noexcept;

    Settings s;
    float weights[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float sharpness = 1.0f; // exponent on the phase energies

    std::int64_t counter = 0;
    int state = 0; // 0 rest, 1 attack, 2 hold, 3 recover
    int hold = 0;
    float envelope = 1.0f;
    bool shapeSet = false; // the envelope rests for the shape in s

    float fast = 0.0f, c1 = 0.0f, c2 = 0.0f, c3 = 0.0f, slow = 0.0f;
    float gain = 1.0f, armMix = 0.0f;

    float fastUp = 0.0f, fastDown = 0.0f, slowCoef = 0.0f, c1Coef = 0.0f, c2Coef = 0.0f, c3Coef = 0.0f;
    float gainCoef = 0.0f, armCoef = 0.0f;
};
} // namespace hl72
