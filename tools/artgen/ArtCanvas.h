#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdint>

// A picture being drawn at its full pixel size while the drawing code works in the panel's design
// units: one design unit is (sx, sy) pixels.
class ArtCanvas
{
public:
    ArtCanvas(int widthPx, int heightPx, float unitsWide, float unitsHigh, juce::Image::PixelFormat format);

    juce::Image image;
    juce::Graphics g;
    float sx;
    float sy;

    juce::AffineTransform toPixels() const { return juce::AffineTransform::scale(sx, sy); }
    juce::Rectangle<int> pixelBounds(juce::Rectangle<float> units) const;

    // Runs draw(g) with the graphics working in design units.
    template <typename Fn> void inUnits(Fn&& draw)
    {
        const juce::Graphics::ScopedSaveState state(g);
        g.addTransform(toPixels());
        draw(g);
    }
};

// How a brushed metal plate looks. Streaks run horizontally; the sheen is a soft vertical band of
// light across the plate, as an overhead lamp makes on brushed metal.
struct Brush
{
    juce::Colour base;
    float streaks = 0.10f; // depth of the long brushing streaks
    float fibres = 0.05f;  // depth of the fine row-to-row grain
    float sheen = 0.10f;   // strength of the light band
    float sheenX = 0.35f;  // centre of the band, as a fraction of the plate's width
    float sheenWidth = 0.5f;
    float topLight = 0.06f; // the top of the plate a little brighter than its bottom
    float flow = 0.45f;     // how much a streak fades in and out along its length (0: even rows)
};

// A plate of brushed metal, w x h pixels. The same seed gives the same plate.
juce::Image brushedMetal(int w, int h, const Brush& brush, std::uint32_t seed);

// Fills a shape given in design units with brushed metal generated at the canvas's pixel size.
void fillBrushed(ArtCanvas& canvas, const juce::Path& shapeInUnits, const Brush& brush, std::uint32_t seed);

// Text cut into the metal: a dark lower-right lip, a faint light upper-left one and the ink.
void drawEngraved(juce::Graphics& g, const juce::String& text, juce::Rectangle<float> box,
                  const juce::Font& font, juce::Colour ink, juce::Justification just, float depth = 0.6f);

// A rounded recess pressed into the panel: dark floor, inner shadow at the top, light lip at the bottom.
void drawRecess(juce::Graphics& g, juce::Rectangle<float> area, float radius, juce::Colour floor,
                float depth = 1.0f);

// A raised plate's bevel: light top-left edge, dark bottom-right edge, brass hairline inside.
void drawBevel(juce::Graphics& g, juce::Rectangle<float> area, float radius, float strength = 1.0f);

// The advance width of a line of text.
float textWidth(const juce::Font& font, const juce::String& text);

// A screw sunk in a small countersink.
void drawSunkScrew(juce::Graphics& g, float x, float y);
