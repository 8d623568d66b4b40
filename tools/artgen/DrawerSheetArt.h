#pragma once

#include <juce_graphics/juce_graphics.h>

// The drawer sheet: 2752 x 1536 pixels of brushed metal, opaque. The plug-in cuts the drawers' texture
// from it (220 x 220 at 1050, 460) and the drawer knob picture (280 x 280 at 120, 260).
namespace sheetart
{
constexpr int widthPx = 2752;
constexpr int heightPx = 1536;

inline const juce::Rectangle<int> textureCut{1050, 460, 220, 220};
inline const juce::Rectangle<int> drawerKnobCut{120, 260, 280, 280};

juce::Image draw();
} // namespace sheetart
