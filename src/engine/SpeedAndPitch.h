#pragma once

namespace hl72
{
// What the speed knob does this slice, after the musical and pitch behaviours.
struct SpeedAndPitch
{
    float effectiveSpeed;  // the knob after the musical behaviour: what the editor reads
    float speedForRatio;   // the knob value that sets the voice's playback speed
    bool pitchActive;      // the pitch shifter is in the path
    float pitchShiftSemis; // the shifter's pitch change
};

// Resolves the knob (0 ... 100) with the musical speed switch, the musical mode choice (Display
// Only, Soft Latch, Hard Snap) and the pitch mode choice (Speed + Pitch, Just Pitch, Just Speed).
// The choices are raw parameter values, truncated and clamped to their index range.
SpeedAndPitch resolveSpeedAndPitch(float speed, bool musicalSpeedOn, float musicalModeRaw,
                                   float pitchModeRaw) noexcept;

// The voice's playback rate for a knob value: 0.25 at 0, 1 at 50, 4 at 100 and above, 0.25 below 0.
float speedRatioForSpeed(float speed) noexcept;
} // namespace hl72
