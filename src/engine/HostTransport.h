#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace hl72
{
// What the slice pipeline needs from the host's play head, with the defaults used when the host
// gives no play head or leaves a field out.
struct HostTransport
{
    double bpm = 120.0;
    bool tempoValid = false;
    double ppqPosition = 0.0;
    bool hasPpqPosition = false;
    double ppqLastBarStart = 0.0;
    bool hasPpqLastBarStart = false;
    bool playing = false;
    double beatsPerBar = 4.0; // 4 x numerator / denominator, each at least 1

    static HostTransport read(juce::AudioPlayHead* playHead);
};
} // namespace hl72
