#pragma once

#include "core/PluginProcessor.h"

#include <optional>
#include <vector>

namespace hl72test
{
// A play head whose fields a test sets directly.
class TestPlayHead : public juce::AudioPlayHead
{
public:
    std::optional<double> bpm;
    std::optional<TimeSignature> timeSignature;
    std::optional<double> ppq;
    bool playing = false;
    bool empty = false; // report no position at all

    juce::Optional<PositionInfo> getPosition() const override
    {
        if (empty)
            return {};
        PositionInfo info;
        info.setIsPlaying(playing);
        if (bpm)
            info.setBpm(*bpm);
        if (timeSignature)
            info.setTimeSignature(*timeSignature);
        if (ppq)
            info.setPpqPosition(*ppq);
        return info;
    }
};

// Sets a parameter the way a host does: normalised value, notifying listeners.
inline void setParam(Hushlock72Processor& p, const char* id, float realValue)
{
    auto* param = p.apvts.getParameter(id);
    param->setValueNotifyingHost(param->convertTo0to1(realValue));
}

inline float rawParam(Hushlock72Processor& p, const char* id) { return p.apvts.getRawParameterValue(id)->load(); }

// Every parameter's normalised value, in parameter order.
inline std::vector<float> parameterValues(Hushlock72Processor& p)
{
    std::vector<float> values;
    for (auto* parameter : p.getParameters())
        values.push_back(parameter->getValue());
    return values;
}

// Processes a whole buffer in host blocks of blockSize samples.
inline void processInBlocks(Hushlock72Processor& p, juce::AudioBuffer<float>& buffer, int blockSize)
{
    juce::MidiBuffer midi;
    for (int start = 0; start < buffer.getNumSamples(); start += blockSize)
    {
        const int n = std::min(blockSize, buffer.getNumSamples() - start);
        juce::AudioBuffer<float> view(buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, n);
        p.processBlock(view, midi);
    }
}

inline juce::AudioBuffer<float> sine(int channels, int samples, double hz, double sampleRate, float level)
{
    juce::AudioBuffer<float> b(channels, samples);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < samples; ++i)
            b.setSample(ch, i, level * static_cast<float>(std::sin(2.0 * juce::MathConstants<double>::pi * hz * i / sampleRate + ch)));
    return b;
}
} // namespace hl72test
