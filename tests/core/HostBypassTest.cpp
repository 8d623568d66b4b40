// The host's bypass and the plug-in's own bypass parameter, as each plug-in client drives them.
// The LV2 client writes the host's "enabled" port into the processor's bypass parameter before
// every block; the power button and automation write the "bypass" parameter at any time.

#include "support/AllocationCounter.h"
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using namespace hl72test;

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 256;
constexpr int kSegment = 9600;                          // 200 ms per switch setting
constexpr int kRamp = static_cast<int>(0.04 * kRate);   // the bypass crossfade

// Builds the processor the way the named plug-in client does.
std::unique_ptr<Hushlock72Processor> makeProcessorFor(juce::AudioProcessor::WrapperType wrapper)
{
    juce::AudioProcessor::setTypeOfNextNewPlugin(wrapper);
    auto p = std::make_unique<Hushlock72Processor>();
    juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Undefined);
    return p;
}

// One segment run as the LV2 client runs its blocks: the "enabled" port is written into the bypass
// parameter the processor names, then the block is processed.
juce::AudioBuffer<float> runLv2Segment(Hushlock72Processor& p, const juce::AudioBuffer<float>& input, bool hostEnabled)
{
    juce::AudioBuffer<float> out;
    out.makeCopyOf(input);
    juce::MidiBuffer midi;
    for (int start = 0; start < out.getNumSamples(); start += kBlock)
    {
        const int n = std::min(kBlock, out.getNumSamples() - start);
        juce::AudioBuffer<float> view(out.getArrayOfWritePointers(), out.getNumChannels(), start, n);
        p.getBypassParameter()->setValueNotifyingHost(hostEnabled ? 0.0f : 1.0f);
        p.processBlock(view, midi);
    }
    return out;
}

// True when every sample after the crossfade is the input's, bit for bit.
bool passesInputThrough(const juce::AudioBuffer<float>& out, const juce::AudioBuffer<float>& input)
{
    for (int ch = 0; ch < out.getNumChannels(); ++ch)
        for (int i = kRamp; i < out.getNumSamples(); ++i)
            if (out.getSample(ch, i) != input.getSample(ch, i))
                return false;
    return true;
}
} // namespace

TEST(HostBypass, Lv2EnabledPortAndOwnBypassEachBypass)
{
    struct Case
    {
        const char* what;
        bool ownBypass;
        bool hostEnabled;
        bool bypassed;
    };
    const Case cases[] = {
        {"both off: processed", false, true, false},
        {"power button on, host enabled", true, true, true},
        {"host bypass on", false, false, true},
        {"both on", true, false, true},
        {"power button off again", false, true, false},
        {"host bypass on again", false, false, true},
        {"host bypass off again", false, true, false},
    };

    auto p = makeProcessorFor(juce::AudioProcessor::wrapperType_LV2);
    setParam(*p, "out_trim", -24.0f); // processed output is far quieter than the input
    p->prepareToPlay(kRate, kBlock);
    const auto input = sine(2, kSegment, 330.0, kRate, 0.5f);

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        setParam(*p, "bypass", c.ownBypass ? 1.0f : 0.0f);
        const auto out = runLv2Segment(*p, input, c.hostEnabled);
        if (c.bypassed)
            EXPECT_TRUE(passesInputThrough(out, input));
        else
            EXPECT_LT(out.getMagnitude(kRamp, kSegment - kRamp), 0.25f * input.getMagnitude(0, kSegment));
        // The host's port never writes the plug-in's own parameter.
        EXPECT_EQ(rawParam(*p, "bypass"), c.ownBypass ? 1.0f : 0.0f);
    }
}

TEST(HostBypass, Lv2BypassStartsInTheStateTheSwitchesGiveAtPrepare)
{
    for (const bool ownBypass : {false, true})
        for (const bool hostEnabled : {false, true})
        {
            SCOPED_TRACE(testing::Message() << "own " << ownBypass << ", host enabled " << hostEnabled);
            auto p = makeProcessorFor(juce::AudioProcessor::wrapperType_LV2);
            setParam(*p, "out_trim", -24.0f);
            setParam(*p, "bypass", ownBypass ? 1.0f : 0.0f);
            p->getBypassParameter()->setValueNotifyingHost(hostEnabled ? 0.0f : 1.0f);
            p->prepareToPlay(kRate, kBlock);
            const auto input = sine(2, kBlock, 330.0, kRate, 0.5f);
            juce::AudioBuffer<float> out;
            out.makeCopyOf(input);
            juce::MidiBuffer midi;
            p->processBlock(out, midi);
            // No crossfade from the wrong state: the very first block is already bypassed or not.
            const bool passedThrough = out.getSample(1, 0) == input.getSample(1, 0) &&
                                       out.getSample(0, kBlock - 1) == input.getSample(0, kBlock - 1);
            EXPECT_EQ(passedThrough, ownBypass || !hostEnabled);
        }
}

TEST(HostBypass, OtherClientsShareTheOneBypassParameter)
{
    for (const auto wrapper : {juce::AudioProcessor::wrapperType_VST3, juce::AudioProcessor::wrapperType_Standalone,
                               juce::AudioProcessor::wrapperType_Undefined})
    {
        auto p = makeProcessorFor(wrapper);
        EXPECT_EQ(p->getBypassParameter(), p->apvts.getParameter("bypass")) << "wrapper " << static_cast<int>(wrapper);
    }
}

TEST(HostBypass, SwitchingOnTheAudioThreadNeitherAllocatesNorWritesParameters)
{
    auto p = makeProcessorFor(juce::AudioProcessor::wrapperType_LV2);
    p->prepareToPlay(kRate, kBlock);
    juce::AudioBuffer<float> buffer(2, kBlock);
    juce::MidiBuffer midi;
    const auto before = parameterValues(*p);
    {
        const ScopedAllocationCounter allocations;
        for (int block = 0; block < 64; ++block)
        {
            buffer.clear();
            p->getBypassParameter()->setValueNotifyingHost((block / 8) % 2 == 0 ? 1.0f : 0.0f);
            p->processBlock(buffer, midi);
        }
        EXPECT_EQ(allocations.count(), 0);
    }
    EXPECT_EQ(parameterValues(*p), before);
}
