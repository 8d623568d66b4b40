/*
 * Applies factory presets and the random shuffle by writing parameters in real units. Every write
 * goes through a begin/set/end gesture, so the host sees each change as a user edit.
 * currentPresetIndex records the last preset applied.
 */
#include "core/FactoryPresets.h"
#include "core/PluginProcessor.h"

void Hushlock72Processor::setParameterInRealUnits(const juce::String& id, float value)
{
    auto* parameter = apvts.getParameter(id);
    if (parameter == nullptr)
        return;
    parameter->beginChangeGesture();
    // Converts from real units to 0..1 and clamps. For example, an Output Trim of 30 dB lands at
    // 1.0, which is +24 dB. Ids the tree does not know are ignored.
    parameter->setValueNotifyingHost(juce::jlimit(0.0f, 1.0f, parameter->convertTo0to1(value)));
    parameter->endChangeGesture();
}

void Hushlock72Processor::applyPreset(int index)
{
    const auto& presets = hlpre::factoryPresets();
    if (index < 0 || index >= static_cast<int>(presets.size()))
        return;
    currentPresetIndex.exchange(index);

    // Every parameter, bypass and vault choices included, returns to its default first, so
    // anything a preset leaves out does not carry over from the previous sound.
    for (auto* parameter : getParameters())
    {
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost(parameter->getDefaultValue());
        parameter->endChangeGesture();
    }
    for (const auto& [id, value] : presets[static_cast<std::size_t>(index)].values)
        setParameterInRealUnits(id, value);
}

void Hushlock72Processor::evidenceShuffle() { evidenceShuffle(juce::Random::getSystemRandom()); }

void Hushlock72Processor::evidenceShuffle(juce::Random& random)
{
    const bool safe = apvts.getRawParameterValue(hl72::ids::safeRandom)->load() > 0.5f;

    struct Span
    {
        const char* id;
        float safeLow, safeSpan, wildLow, wildSpan;
    };
    // Each entry maps a uniform u in [0, 1) to low + u * span. Safe Macro Space, for example,
    // covers 38 to 62, and wild Sample Time covers 50 to 8000 ms.
    static constexpr Span spans[] = {
        {"texture", 0.0f, 55.0f, 0.0f, 100.0f},        {"drift", 0.0f, 45.0f, 0.0f, 100.0f},
        {"mac_damage", 0.0f, 45.0f, 0.0f, 100.0f},     {"mac_motion", 0.0f, 55.0f, 0.0f, 100.0f},
        {"mac_space", 38.0f, 24.0f, 0.0f, 100.0f},     {"mac_dust", 0.0f, 35.0f, 0.0f, 80.0f},
        {"mac_focus", 32.0f, 36.0f, 15.0f, 75.0f},     {"speed_blend", 60.0f, 40.0f, 0.0f, 100.0f},
        {"adv_sample_time", 150.0f, 2850.0f, 50.0f, 7950.0f},
    };
    for (const auto& s : spans)
    {
        const float u = random.nextFloat();
        setParameterInRealUnits(s.id, safe ? s.safeLow + u * s.safeSpan : s.wildLow + u * s.wildSpan);
    }

    // Safe mode changes Freeze Mode on only about 35% of shuffles; wild mode always picks one of
    // the five modes, indices 0 to 4.
    if (!safe || random.nextFloat() < 0.35f)
        setParameterInRealUnits("adv_mode", static_cast<float>(random.nextInt(5)));

    const float u = random.nextFloat();
    setParameterInRealUnits("speed", safe ? 25.0f + u * 50.0f : u * 100.0f);
}
