#pragma once

#include <juce_graphics/juce_graphics.h>

// The main panel artwork: 2752 x 1536 pixels, opaque, showing the whole static panel of the
// 1180 x 659 design (plates, captions, fader wells, the wanted card, knob pictures, footer). The
// controls and the live parts of the card are drawn over it by the plug-in.
namespace mainart
{
constexpr int widthPx = 2752;
constexpr int heightPx = 1536;
constexpr float unitsWide = 1180.0f;
constexpr float unitsHigh = 659.0f;

// Where the plug-in cuts its knob pictures (pixels).
inline const juce::Rectangle<int> macroKnobCut{175, 1255, 155, 155};
inline const juce::Rectangle<int> trimKnobCut{2310, 0, 210, 210};

juce::Image draw();
} // namespace mainart
