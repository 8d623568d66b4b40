#pragma once

#include <juce_graphics/juce_graphics.h>

// The panel's pictures, drawn by tools/artgen at build time and embedded as named resources.
// Each process-wide image is decoded once on first use and kept until exit; an image that does not
// decode comes back invalid, and the editor then paints its procedural fallback.

// The main panel artwork (2752 x 1536), decoded and recoloured.
juce::Image nanoMainArt();
// The drawer sheet (2752 x 1536), decoded.
juce::Image nanoAdvancedSheet();
// The 220 x 220 drawer texture cut from the sheet at (1050, 460); invalid when the sheet is.
juce::Image nanoDrawerTexture();
// The 137 x 137 knob and the 54 x 36 fader cap, through the framework's image cache.
juce::Image panelKnobImage();
juce::Image panelCapImage();

// Gives dark neutral areas of the main artwork their blue cast (the wanted card and warm, brass or
// already blue pixels stay as drawn). Converts the image to ARGB first.
void recolourMainArt(juce::Image& art);

// While one of these lives, nanoMainArt() and nanoAdvancedSheet() answer as if the pictures did not
// decode, so that the fallback panel can be built and checked.
class ScopedArtUnavailable
{
public:
    ScopedArtUnavailable();
    ~ScopedArtUnavailable();
    ScopedArtUnavailable(const ScopedArtUnavailable&) = delete;
    ScopedArtUnavailable& operator=(const ScopedArtUnavailable&) = delete;
};
