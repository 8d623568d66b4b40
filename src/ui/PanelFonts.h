#pragma once

#include <juce_graphics/juce_graphics.h>

// The panel's two typefaces, embedded so that the window looks the same on every machine:
// f() is the sans used for captions and values, titleFont() the bold serif of titles.
juce::Font f(float size, bool bold);
juce::Font titleFont(float size);

// The embedded sans (plain or bold) that stands in for the framework's default typeface; nullptr when the
// build embeds no fonts.
juce::Typeface::Ptr panelSansTypeface(bool bold);

// The font with an extra kerning factor ("kerning k").
juce::Font kerned(juce::Font font, float kerning);
