#pragma once

#include "engine/dust/GlobalDust.h"
#include "engine/macros/ChannelFilter.h"
#include "engine/macros/DamageStage.h"
#include "engine/macros/FocusEQ.h"
#include "engine/macros/MotionStage.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace hl72
{
// The colour stages between the engine and the output stage, in either era.
//
// HL72 Custom: motion, damage, the fixed band-limit filters, dust (Custom character), focus EQ.
// PM (HQ): a soft drive with a 10 Hz DC blocker, the band-limit filters, dust (PM character).
//
// Both eras run through one path: each stage bypasses itself while neutral, so after an era change
// the Custom stages glide to neutral and stop, and the PM drive fades in or out over 30 ms; an era
// switch never clicks.
class MacroChain
{
public:
    // Sizes every stage and resets; the only call that allocates.
    void prepare(double sampleRate, int maxSliceLength);
    // Returns every stage to silence and neutral settings without a glide.
    void reset() noexcept;

    // Per slice, before process: the macro knobs (0..100) and the era.
    void setSlice(float macDamage, float macMotion, float macFocus, float macDust, bool pmEra) noexcept;

    // In place.
    void process(float* left, float* right, int numSamples) noexcept;

    // Last applied PM drive (-1 until the first slice after a reset), whether it is on, and the
    // gain that keeps the driven signal's small-signal level at unity.
    float pmDrive() const noexcept { return pmDriveValue; }
    bool pmDriveOn() const noexcept { return pmDriveActive; }
    float pmDriveNorm() const noexcept { return pmDriveNormValue; }

    const DamageStage& damage() const noexcept { return damageStage; }
    const MotionStage& motion() const noexcept { return motionStage; }
    const FocusEQ& focusEQ() const noexcept { return focusStage; }
    const ChannelFilter& bandLimit(int channel) const noexcept { return bandLimitFilters[channel]; }

private:
    void processPmDrive(float* left, float* right, int numSamples) noexcept;

    MotionStage motionStage;
    DamageStage damageStage;
    ChannelFilter bandLimitFilters[2];
    GlobalDust dust;
    FocusEQ focusStage;

    double sampleRate = 44100.0;

    // PM drive: the setting as last applied, and the saturator the fade uses (kept through a
    // fade-out after the drive has been switched off).
    float pmDriveValue = -1.0f, pmDriveNormValue = 1.0f;
    bool pmDriveActive = false;
    float shapeDrive = 1.0f, shapeNorm = 1.0f;
    juce::SmoothedValue<float> pmMix;
    float dcR = 1.0f, dcPrevIn[2] = {0.0f, 0.0f}, dcPrevOut[2] = {0.0f, 0.0f};

    // Dust parameters are handed over only when the dust knob or the era changed.
    float lastDust = -1.0f;
    bool lastDustPm = false;
};
} // namespace hl72
