#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace hl72render
{
// A short built-in stereo phrase for rendering without an input file: plucked notes, a held chord
// and gaps of silence, so capture, hold and release can all be heard. Always the same samples for
// the same sample rate.
juce::AudioBuffer<float> makeDemoPhrase(double sampleRate);
} // namespace hl72render
