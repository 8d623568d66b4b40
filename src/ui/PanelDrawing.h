#pragma once

#include <juce_graphics/juce_graphics.h>

// A panel screw centred on (x, y): a 9-unit head with a diagonal slot.
void drawScrew(juce::Graphics& g, float x, float y);

// A six-armed snowflake of radius r around (cx, cy), each segment its own sub-path: stroke it.
juce::Path snowflakePath(float cx, float cy, float r);

// The wanted card's "ON ICE" stamp in the box `s` (its halo, ring, body and word), brighter as `level`
// (0 to 1) rises. The caller rotates it.
void drawOnIceStamp(juce::Graphics& g, juce::Rectangle<float> s, float level);
