#pragma once

#include <juce_graphics/juce_graphics.h>

// The knob pictures of the panel. Each knob fills the square it is given (in the graphics' current
// units) and, where it has one, shows its pointer straight up: the look turns the picture about its
// centre so that the pointer follows the value, and the middle of the range is at rest.
struct KnobLook
{
    juce::Colour skirtTop, skirtBottom; // knurled outer skirt
    juce::Colour ring;                  // collar between skirt and cap; transparent for none
    juce::Colour capLight, capDark;     // the machined top
    juce::Colour pointer;               // transparent for no pointer
    float capRadius = 0.72f;            // cap radius as a fraction of the knob's radius
    float pointerWidth = 0.07f;         // pointer width as a fraction of the radius
    float pointerFrom = 0.25f;          // the pointer's inner and outer ends, as fractions of the radius
    float pointerTo = 0.68f;
    float edgeShade = 0.0f; // how dark the skirt's outer rim turns (0 to 1)
};

KnobLook macroKnobLook();
KnobLook trimKnobLook();
KnobLook drawerKnobLook();
KnobLook plainKnobLook();

void drawKnob(juce::Graphics& g, juce::Rectangle<float> square, const KnobLook& look);

// The 137 x 137 knob picture (no pointer: the look draws pointer and value arc over it).
juce::Image drawKnobImage();
// The 54 x 36 fader cap.
juce::Image drawCapImage();
