#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

namespace hl72
{
// The bypass the audio thread acts on.
//
// A VST3 host switches the plug-in's own "bypass" parameter, so the host's bypass and the power
// button are one switch. An LV2 host has a separate "enabled" port instead, and the LV2 client
// copies that port into whatever parameter the processor names as its bypass parameter before
// every block. Naming "bypass" there would let the port overwrite the power button (and any
// automation of it) on every block, so under LV2 the processor names hostSwitch() instead: a
// parameter of its own that only the host writes. The output is bypassed while either switch is on.
class HostBypass
{
public:
    // ownBypass: the raw value of the plug-in's "bypass" parameter.
    explicit HostBypass(const std::atomic<float>& ownBypass) noexcept : own(ownBypass) {}

    // The parameter a host's own bypass writes into; not one of the plug-in's parameters. It is
    // mutable state behind a const processor query (getBypassParameter), hence the const access.
    juce::AudioProcessorParameter& hostSwitch() const noexcept { return host; }

    // Audio thread, once per host block: combines both switches. Lock- and allocation-free.
    void update() noexcept
    {
        const bool bypassed = own.load(std::memory_order_relaxed) > 0.5f || host.isOn();
        combined.store(bypassed ? 1.0f : 0.0f, std::memory_order_relaxed);
    }

    // 1 while the output is to be bypassed, else 0: the value the slice pipeline reads as "bypass".
    std::atomic<float>& effective() noexcept { return combined; }

private:
    class HostSwitch final : public juce::AudioProcessorParameter
    {
    public:
        bool isOn() const noexcept { return value.load(std::memory_order_relaxed) > 0.5f; }

        float getValue() const override { return value.load(std::memory_order_relaxed); }
        void setValue(float newValue) override { value.store(newValue >= 0.5f ? 1.0f : 0.0f, std::memory_order_relaxed); }
        float getDefaultValue() const override { return 0.0f; }
        juce::String getName(int maximumLength) const override { return juce::String("Host Bypass").substring(0, maximumLength); }
        juce::String getLabel() const override { return {}; }
        int getNumSteps() const override { return 2; }
        bool isDiscrete() const override { return true; }
        bool isBoolean() const override { return true; }
        bool isAutomatable() const override { return false; }
        juce::String getText(float v, int) const override { return v >= 0.5f ? "On" : "Off"; }
        float getValueForText(const juce::String& text) const override
        {
            return text.trim().equalsIgnoreCase("on") || text.getIntValue() != 0 ? 1.0f : 0.0f;
        }

    private:
        std::atomic<float> value{0.0f};
    };

    const std::atomic<float>& own;
    mutable HostSwitch host;
    std::atomic<float> combined{0.0f};
};
} // namespace hl72
