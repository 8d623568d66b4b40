#include "DrawerSheetArt.h"

#include "ArtCanvas.h"
#include "KnobArt.h"

namespace sheetart
{
juce::Image draw()
{
    ArtCanvas canvas(widthPx, heightPx, static_cast<float>(widthPx), static_cast<float>(heightPx),
                     juce::Image::RGB);

    // Brushed steel, even across the texture cut so that it tiles and stretches well.
    Brush steel;
    steel.base = juce::Colour(0xFF5C6066);
    steel.streaks = 0.26f;
    steel.fibres = 0.12f;
    steel.sheen = 0.12f;
    steel.sheenX = 0.45f;
    steel.sheenWidth = 0.7f;
    steel.topLight = 0.08f;
    juce::Path all;
    all.addRectangle(canvas.image.getBounds().toFloat());
    fillBrushed(canvas, all, steel, 31);

    // The drawer knob sits in a shallow well.
    const auto knob = drawerKnobCut.toFloat();
    auto& g = canvas.g;
    g.setGradientFill(juce::ColourGradient(juce::Colours::black.withAlpha(0.7f), knob.getCentreX(),
                                           knob.getCentreY(), juce::Colours::transparentBlack,
                                           knob.getCentreX(), knob.getCentreY() + 0.62f * knob.getWidth(),
                                           true));
    g.fillEllipse(knob.expanded(0.12f * knob.getWidth()));
    drawKnob(g, knob, drawerKnobLook());
    return canvas.image;
}
} // namespace sheetart
