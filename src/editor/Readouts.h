#pragma once

#include <juce_core/juce_core.h>

#include <optional>

// The panel's own words for parameter values: value texts of the sliders, typed entry, the capture
// readout of the advanced drawer and the interval badge over the speed fader.
namespace hl72readout
{
juce::String oneDecimalText(double v);  // 45.0
juce::String percentText(double v);     // 50 %
juce::String speedText(double v);       // 1.00x
juce::String integerText(double v);     // 50
juce::String trimText(double v);        // 0.0 dB
juce::String sampleTimeText(double ms); // 850 ms, 1.25 s
juce::String syncDivText(double v);     // 1 Bar
juce::String crossfadeText(double ms);  // 12 ms

double speedFromText(const juce::String& text);
double sampleTimeFromText(const juce::String& text);
// The division index a typed name selects; nothing when no name matches.
std::optional<int> syncDivFromText(const juce::String& text);

struct CaptureReadout
{
    juce::String line1, line2;
    bool warn = false;
};

struct CaptureReadoutInputs
{
    bool syncMode = false;       // "adv_sample_mode" is SYNC
    float sampleTimeMs = 850.0f; // "adv_sample_time"
    float syncDiv = 4.0f;        // "adv_sync_div"
    bool tempoValid = false;
    double hostBpm = 120.0;
    double beatsPerBar = 4.0;
};

CaptureReadout captureReadout(const CaptureReadoutInputs& in);

struct IntervalBadge
{
    juce::String line1, line2;
};

// The interval the effective speed names (with cents) and, for Just Pitch / Just Speed, the second line.
IntervalBadge intervalBadge(float effectiveSpeed, int pitchMode);
} // namespace hl72readout
