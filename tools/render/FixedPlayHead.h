#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <optional>

namespace hl72render
{
// A play head for offline rendering: a fixed tempo and time signature (or none) whose position
// advances with the samples rendered.
class FixedPlayHead : public juce::AudioPlayHead
{
public:
    std::optional<double> bpm;
    int numerator = 4;
    int denominator = 4;
    bool playing = true;
    double sampleRate = 48000.0;

    void setSamplePosition(juce::int64 samples) noexcept { position = samples; }

    juce::Optional<PositionInfo> getPosition() const override;

private:
    juce::int64 position = 0;
};
} // namespace hl72render
