/*
 * Builds a fixed stereo test buffer of kLengthSeconds by adding each kNotes entry into a zeroed
 * buffer. Each note is a sine with two quieter harmonics, shaped by an exponential decay and short
 * linear fades, and split to left and right with an equal-power pan. Overlapping notes, like the
 * three starting at 4.00 s, simply sum.
 */
#include "DemoPhrase.h"

#include <cmath>

namespace hl72render
{
namespace
{
struct Note
{
    double start;    // seconds
    double length;   // seconds
    double hz;
    float level;
    double decay;    // seconds to fall by 1/e
    float pan;       // -1 left .. +1 right
};

constexpr Note kNotes[] = {
    {0.25, 0.45, 220.00, 0.45f, 0.25, -0.3f}, {0.75, 0.45, 261.63, 0.40f, 0.25, 0.3f},
    {1.25, 0.45, 329.63, 0.40f, 0.25, -0.2f}, {1.75, 1.60, 392.00, 0.50f, 1.20, 0.0f},
    {4.00, 2.40, 196.00, 0.35f, 3.00, -0.4f}, {4.00, 2.40, 246.94, 0.30f, 3.00, 0.4f},
    {4.00, 2.40, 293.66, 0.30f, 3.00, 0.0f},  {7.25, 0.30, 440.00, 0.45f, 0.15, 0.2f},
};

constexpr double kLengthSeconds = 9.0;
} // namespace

juce::AudioBuffer<float> makeDemoPhrase(double sampleRate)
{
    const int total = static_cast<int>(kLengthSeconds * sampleRate);
    juce::AudioBuffer<float> buffer(2, total);
    buffer.clear();

    constexpr double twoPi = 6.283185307179586;
    for (const auto& note : kNotes)
    {
        const int first = static_cast<int>(note.start * sampleRate);
        // Clips the note at the buffer end. If a note started past the end, count would be zero or
        // negative and the loop would not run.
        const int count = std::min(total - first, static_cast<int>(note.length * sampleRate));
        // Equal-power pan: at pan 0 both gains are level × √0.5 ≈ 0.707 × level; at pan +1 the
        // left gain is 0.
        const float gainL = note.level * std::sqrt(0.5f * (1.0f - note.pan));
        const float gainR = note.level * std::sqrt(0.5f * (1.0f + note.pan));
        const int fade = static_cast<int>(0.005 * sampleRate);
        for (int i = 0; i < count; ++i)
        {
            const double t = i / sampleRate;
            // The second factor ramps linearly over 5 ms at each end of the note (240 samples at
            // 48 kHz), so the note starts and ends at zero.
            const double env = std::exp(-t / note.decay) * std::min(1.0, std::min(i, count - 1 - i) / double(fade));
            const double phase = twoPi * note.hz * t;
            const double tone = std::sin(phase) + 0.35 * std::sin(2.0 * phase) + 0.15 * std::sin(3.0 * phase);
            // Harmonic amplitudes sum to 1 + 0.35 + 0.15 = 1.5, so dividing by 1.5 keeps the tone
            // within ±1 before level and pan are applied.
            const auto s = static_cast<float>(tone * env / 1.5);
            buffer.addSample(0, first + i, s * gainL);
            buffer.addSample(1, first + i, s * gainR);
        }
    }
    return buffer;
}
} // namespace hl72render
