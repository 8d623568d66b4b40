/*
 * Reads the host play head into a HostTransport. Each field keeps its default when there is no
 * play head, no position, or the host leaves that value out.
 */
#include "engine/HostTransport.h"

#include <algorithm>

namespace hl72
{
HostTransport HostTransport::read(juce::AudioPlayHead* playHead)
{
    HostTransport t;
    if (playHead == nullptr)
        return t;

    const auto position = playHead->getPosition();
    if (!position.hasValue())
        return t;

    if (const auto bpm = position->getBpm())
    {
        t.bpm = *bpm;
        // A tempo of 1 BPM or less is still stored but marked invalid.
        t.tempoValid = *bpm > 1.0;
    }
    if (const auto ppq = position->getPpqPosition())
    {
        t.ppqPosition = *ppq;
        t.hasPpqPosition = true;
    }
    if (const auto barStart = position->getPpqPositionOfLastBarStart())
    {
        t.ppqLastBarStart = *barStart;
        t.hasPpqLastBarStart = true;
    }
    if (const auto sig = position->getTimeSignature())
    {
        const double numerator = std::max(1, sig->numerator);
        const double denominator = std::max(1, sig->denominator);
        // Quarter notes per bar: a 6/8 signature gives 4 × 6 / 8 = 3.
        t.beatsPerBar = 4.0 * numerator / denominator;
    }
    t.playing = position->getIsPlaying();
    return t;
}
} // namespace hl72
