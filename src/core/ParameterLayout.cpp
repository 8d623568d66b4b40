/*
 * Defines the plug-in's 41 automatable parameters and the id table the audio thread uses to reach
 * them. createParameterLayout registers floats, choices and switches through small helpers, each
 * under parameter-id version 1. The processor's constructor walks kRawParamIds in RawParam order
 * to cache one atomic value pointer per entry, so this table and the enum must stay in step. A
 * choice's raw value is its label index, which is why the pipeline tests choices such as Macro Era
 * against 0.5 or clamps them to an index range.
 */
#include "core/PluginProcessor.h"

#include <cmath>

namespace
{
// Skew that puts `centre` at the middle of the control's travel, computed in single precision.
float skewForCentre(float minimum, float maximum, float centre)
{
    // Solves pow(p, skew) = 0.5 for p, the centre's linear position in the range, so JUCE's skewed
    // range puts the centre at half travel. For sample time, (850 - 50) / (8000 - 50) ≈ 0.1006 and
    // log 0.5 / log 0.1006 ≈ 0.302. For the loop crossfade, 120 / 500 = 0.24 gives ≈ 0.486. The
    // centre must lie strictly between minimum and maximum, or the denominator's log is zero or
    // infinite.
    return std::log(0.5f) / std::log((centre - minimum) / (maximum - minimum));
}

juce::ParameterID pid(const char* id) { return juce::ParameterID{id, 1}; }

// Floats take a step size and a skew; a skew of 1 keeps the control linear.
void addFloat(juce::AudioProcessorValueTreeState::ParameterLayout& layout, const char* id, const char* name,
              float minimum, float maximum, float step, float skew, float defaultValue)
{
    layout.add(std::make_unique<juce::AudioParameterFloat>(
        pid(id), name, juce::NormalisableRange<float>{minimum, maximum, step, skew}, defaultValue));
}

// The audio thread reads a choice as its index into labels, so reordering labels changes what
// saved states and automation select.
void addChoice(juce::AudioProcessorValueTreeState::ParameterLayout& layout, const char* id, const char* name,
               const juce::StringArray& labels, int defaultIndex)
{
    layout.add(std::make_unique<juce::AudioParameterChoice>(pid(id), name, labels, defaultIndex));
}
} // namespace

// One id per RawParam, in enum order, sized kNumRawParams. The constructor indexes this array with
// the same counter it uses for rawParams, so an id added here without its enum entry shifts every
// later lookup.
const char* const Hushlock72Processor::kRawParamIds[hl72::kNumRawParams] = {
    "freeze",          "speed",           "attack",          "decay",
    "sustain",         "release",         "texture",         "drift",
    "mix",             "chase",           "arm",             "clear",
    "mac_blend",       "mac_damage",      "mac_motion",      "mac_space",
    "mac_dust",        "mac_focus",       "mac_output",      "mac_era",
    "speed_blend",     "out_trim",        "bypass",          "adv_sample_mode",
    "adv_sample_time", "adv_sync_div",    "adv_quant",       "adv_musical_speed",
    "adv_musical_mode", "adv_pitch_mode", "adv_mode",        "adv_drift_style",
    "adv_engine",      "adv_stakeout_trig", "adv_stakeout_beat", "adv_loop_xfade",
};

juce::AudioProcessorValueTreeState::ParameterLayout Hushlock72Processor::createParameterLayout()
{
    // A switch that always reads back a clean 0 or 1, whatever in-between value a host wrote.
    struct QuantisedBool : juce::AudioParameterBool
    {
        using juce::AudioParameterBool::AudioParameterBool;
        // get() thresholds the stored value at one half, so a host write of 0.7 reads back as 1.0
        // and a write of 0.3 reads back as 0.0.
        float getValue() const override { return get() ? 1.0f : 0.0f; }
    };

    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    auto addSwitch = [&layout](const char* id, const char* name, bool defaultValue)
    { layout.add(std::make_unique<QuantisedBool>(pid(id), name, defaultValue)); };

    // Computed once per layout. Only the sample-time default equals its centre; the crossfade's
    // default of 0 sits at the bottom of its travel.
    const float sampleTimeSkew = skewForCentre(50.0f, 8000.0f, 850.0f);
    const float loopXfadeSkew = skewForCentre(0.0f, 500.0f, 120.0f);

    addFloat(layout, "freeze", "Freeze", 0.0f, 100.0f, 0.5f, 1.0f, 50.0f);
    addFloat(layout, "speed", "Speed", 0.0f, 100.0f, 0.5f, 1.0f, 50.0f);
    addFloat(layout, "attack", "Attack", 0.0f, 100.0f, 0.5f, 1.0f, 15.0f);
    addFloat(layout, "decay", "Decay", 0.0f, 100.0f, 0.5f, 1.0f, 40.0f);
    addFloat(layout, "sustain", "Sustain", 0.0f, 100.0f, 0.5f, 1.0f, 70.0f);
    addFloat(layout, "release", "Release", 0.0f, 100.0f, 0.5f, 1.0f, 45.0f);
    addFloat(layout, "texture", "Texture", 0.0f, 100.0f, 0.5f, 1.0f, 0.0f);
    addFloat(layout, "drift", "Drift", 0.0f, 100.0f, 0.5f, 1.0f, 0.0f);
    addFloat(layout, "mix", "Mix", 0.0f, 100.0f, 0.5f, 1.0f, 45.0f);
    addFloat(layout, "chase", "Chase", 0.0f, 100.0f, 0.5f, 1.0f, 0.0f);
    addSwitch("arm", "Arm Capture", false);
    addSwitch("clear", "Clear Evidence", false);
    addFloat(layout, "mac_blend", "Macro Blend", 0.0f, 100.0f, 1.0f, 1.0f, 50.0f);
    addFloat(layout, "mac_damage", "Macro Damage", 0.0f, 100.0f, 1.0f, 1.0f, 0.0f);
    addFloat(layout, "mac_motion", "Macro Motion", 0.0f, 100.0f, 1.0f, 1.0f, 0.0f);
    addFloat(layout, "mac_space", "Macro Space", 0.0f, 100.0f, 1.0f, 1.0f, 50.0f);
    addFloat(layout, "mac_dust", "Macro Dust", 0.0f, 100.0f, 1.0f, 1.0f, 0.0f);
    addFloat(layout, "mac_focus", "Macro Focus", 0.0f, 100.0f, 1.0f, 1.0f, 50.0f);
    addFloat(layout, "mac_output", "Macro Output", 0.0f, 100.0f, 1.0f, 1.0f, 50.0f);
    // Index 1, the PM era, is what the slice pipeline detects with raw value > 0.5.
    addChoice(layout, "mac_era", "Macro Era", {"HL72 Custom", "PM (HQ)"}, 0);
    addFloat(layout, "speed_blend", "Speed Blend", 0.0f, 100.0f, 1.0f, 1.0f, 100.0f);
    // Output trim in dB, in 0.1 dB steps, defaulting to 0.
    addFloat(layout, "out_trim", "Output Trim", -24.0f, 24.0f, 0.1f, 1.0f, 0.0f);
    addSwitch("bypass", "Bypass", false);
    addChoice(layout, "adv_sample_mode", "Sample Time Mode", {"Free", "Sync"}, 0);
    addFloat(layout, "adv_sample_time", "Sample Time", 50.0f, 8000.0f, 1.0f, sampleTimeSkew, 850.0f);
    // Default index 13 selects "1 Bar".
    addChoice(layout, "adv_sync_div", "Sync Length",
              {"1/32", "1/16T", "1/16", "1/16D", "1/8T", "1/8", "1/8D", "1/4T", "1/4", "1/4D", "1/2T", "1/2",
               "1/2D", "1 Bar", "2 Bars", "4 Bars"},
              13);
    addChoice(layout, "adv_quant", "Capture Quantize", {"Off", "Beat", "Bar"}, 0);
    addSwitch("adv_musical_speed", "Musical Speed", false);
    // Default index 1 is "Soft Latch".
    addChoice(layout, "adv_musical_mode", "Musical Speed Behaviour", {"Display Only", "Soft Latch", "Hard Snap"}, 1);
    addChoice(layout, "adv_pitch_mode", "Pitch Behaviour", {"Speed + Pitch", "Just Pitch", "Just Speed"}, 0);
    addChoice(layout, "adv_mode", "Freeze Mode", {"Normal", "Reverse", "Swell", "Stutter", "Ghost"}, 0);
    addChoice(layout, "adv_drift_style", "Drift Style", {"Scan (PM)", "Breathe"}, 0);
    addChoice(layout, "adv_engine", "Engine", {"Freeze", "Stakeout"}, 0);
    addChoice(layout, "adv_stakeout_trig", "Stakeout Trigger", {"Shaper", "Beat"}, 0);
    addChoice(layout, "adv_stakeout_beat", "Stakeout Beat Shape", {"Pump", "Pulse"}, 0);
    addFloat(layout, "adv_loop_xfade", "Loop Crossfade", 0.0f, 500.0f, 1.0f, loopXfadeSkew, 0.0f);
    // Safe Random and the four vault choices are outside kRawParamIds and are read by id. Safe
    // Random defaults on, so the shuffle uses its narrower spans until the switch is turned off.
    addSwitch("adv_safe_random", "Safe Random", true);
    addChoice(layout, "vault_source", "Vault Source", {"Wet Only", "Full Output"}, 0);
    addChoice(layout, "vault_rec_mode", "Vault Record Mode", {"Manual", "Fixed Length", "Follow Sample Time"}, 0);
    addChoice(layout, "vault_len_source", "Vault Length Source", {"Follow Sample Time", "Manual"}, 0);
    // Default index 1 is "2 s".
    addChoice(layout, "vault_manual_len", "Vault Fixed Length",
              {"1 s", "2 s", "4 s", "8 s", "1 Bar", "2 Bars", "4 Bars"}, 1);

    return layout;
}
