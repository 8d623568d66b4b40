#pragma once

#include <juce_core/juce_core.h>

// Loads the panel's font files (sans, sans bold, serif bold) for the drawing code's fonts. Answers
// false when a file cannot be read; the fonts then fall back to the framework's.
bool loadArtgenFonts(const juce::File& sans, const juce::File& sansBold, const juce::File& serifBold);
