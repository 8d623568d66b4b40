#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

// The vault drawer's waveform lane: the selected take's overview (or the live outline of a take being
// recorded), its trim region and fades, and the preview playhead.
class VaultWaveLane : public juce::Component
{
public:
    VaultWaveLane();

    void paint(juce::Graphics& g) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;

    std::vector<float> overview;
    bool live = false;
    bool failed = false;
    float playhead = 0.0f;
    float displayGain = 1.0f;
    float trimStart = 0.0f, trimEnd = 1.0f, fadeIn = 0.0f, fadeOut = 0.0f;
    int dragMode = 0; // 0 none, 1 trim start, 2 trim end, 3 fade-in, 4 fade-out, 5 seek
    float seekFraction = 0.0f;
    std::function<void(float, float, float, float)> onEdit;
    std::function<void(float)> onSeek;
};
