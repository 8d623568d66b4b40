/*
 * Reports the stored fields as a PositionInfo, with seconds derived as position / sampleRate.
 * Tempo and musical positions are added only when bpm is set.
 */
#include "FixedPlayHead.h"

namespace hl72render
{
juce::Optional<juce::AudioPlayHead::PositionInfo> FixedPlayHead::getPosition() const
{
    PositionInfo info;
    info.setIsPlaying(playing);
    info.setTimeInSamples(position);
    info.setTimeInSeconds(static_cast<double>(position) / sampleRate);
    info.setTimeSignature(TimeSignature{numerator, denominator});
    if (bpm.has_value())
    {
        const double quarterNotesPerBar = 4.0 * numerator / denominator;
        const double ppq = static_cast<double>(position) / sampleRate * *bpm / 60.0;
        info.setBpm(*bpm);
        info.setPpqPosition(ppq);
        // In 6/8 a bar is 4 × 6 / 8 = 3 quarter notes, so a ppq of 7.5 gives a last bar start of
        // 6.
        info.setPpqPositionOfLastBarStart(std::floor(ppq / quarterNotesPerBar) * quarterNotesPerBar);
    }
    return info;
}
} // namespace hl72render
