#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

// The wanted poster in the middle of the main panel. Over the panel art (hasArt) it paints only its
// live elements: the audio trace in the photo area, the recording glow and the frost over the stamp;
// without art it paints the whole poster. A click on the photo area toggles the trace display.
class WantedCard : public juce::Component
{
public:
    static constexpr int kTraceBins = 96;

    WantedCard();

    void paint(juce::Graphics& g) override;
    void mouseMove(const juce::MouseEvent& e) override;
    void mouseDown(const juce::MouseEvent& e) override;

    // Where the recording lamp over the stamp pulses (card coordinates): all that changes while a
    // settled glow pulses.
    juce::Rectangle<int> glowLampArea() const noexcept { return {getWidth() / 2 - 74, 281, 148, 74}; }
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    bool hasArt = false;
    juce::Rectangle<int> photoArea;
    bool capDisplay = true;
    std::function<void(bool)> onCapDisplayChanged;
    float level = 0.0f;
    float glow = 0.0f;
    float glowPhase = 0.0f;
    std::array<float, kTraceBins> trace{};
    float tracePos = 0.0f;
    float traceDir = 1.0f;
    int traceMode = 0;
    int traceVersion = -1;

private:
    void paintArtMode(juce::Graphics& g);
    void paintPoster(juce::Graphics& g);
    void paintTrace(juce::Graphics& g);
    void paintPhoto(juce::Graphics& g, float W);
    void paintStamp(juce::Graphics& g, float W);
    void paintBlotches(juce::Graphics& g);
    bool photoContains(juce::Point<int> p) const;
    void toggleCapDisplay();
};
