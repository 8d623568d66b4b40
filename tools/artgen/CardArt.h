#pragma once

#include "ArtCanvas.h"

// The wanted poster in the middle of the main panel. The plug-in draws its live parts over it: the
// trace in the photo window (card coordinates 18, 102, 104, 96) and the frost and recording lamp
// over the "ON ICE" stamp (card y 282 to 354, centred).
void drawCard(ArtCanvas& canvas, juce::Rectangle<float> cardInUnits);
