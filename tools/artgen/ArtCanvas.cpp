/*
 * Drawing helpers for making panel artwork at full pixel size. `ArtCanvas` pairs an image with a
 * Graphics that draws into it, plus a per-axis scale from design units to pixels. `brushedMetal`
 * builds a brushed-metal texture pixel by pixel from seeded per-row randoms and two smooth noise
 * lines. `fillBrushed` generates that texture at a shape's pixel bounds and paints it clipped to
 * the shape. The other functions build engraving, recesses, bevels and sunk screws from layered
 * translucent fills, where each later layer paints over the earlier ones.
 */
#include "ArtCanvas.h"

#include "ui/Palette.h"
#include "ui/PanelDrawing.h"

#include <algorithm>
#include <cmath>
#include <vector>

// The image starts cleared to transparent. `g` is built after `image` because of the member order
// in the header. The scale is pixels per unit, e.g. 1200 px over 600 units gives sx 2.
ArtCanvas::ArtCanvas(int widthPx, int heightPx, float unitsWide, float unitsHigh,
                     juce::Image::PixelFormat format)
    : image(format, widthPx, heightPx, true), g(image), sx(static_cast<float>(widthPx) / unitsWide),
      sy(static_cast<float>(heightPx) / unitsHigh)
{
    // High-quality resampling applies whenever an image is drawn through the unit scale.
    g.setImageResamplingQuality(juce::Graphics::highResamplingQuality);
}

// Rounds outward: units 10.3 to 20.2 at sx 2 become 20.6 to 40.4 px, contained by 20 to 41.
juce::Rectangle<int> ArtCanvas::pixelBounds(juce::Rectangle<float> units) const
{
    return units.transformedBy(toPixels()).getSmallestIntegerContainer();
}

namespace
{
// Smooth value noise along one axis: random values at every `period` samples, eased in between.
class LineNoise
{
public:
    // Two extra knots keep `at` in range up to `length`, plus one for rounding. For example,
    // length 100 at period 38 gives 2 + 3 = 5 knots, and x 99 reads knots 2 and 3. Knot values lie
    // in [-1, 1).
    LineNoise(juce::Random& random, int length, float periodIn) : period(periodIn)
    {
        const auto knots = static_cast<std::size_t>(static_cast<float>(length) / period) + 3;
        values.resize(knots);
        for (auto& v : values)
            v = random.nextFloat() * 2.0f - 1.0f;
    }

    // Smoothstep easing, 3t² - 2t³, gives zero slope at each knot so there are no visible corners;
    // x must be non-negative and no more than the length.
    float at(float x) const
    {
        const float p = x / period;
        const auto i = static_cast<std::size_t>(p);
        const float t = p - static_cast<float>(i);
        const float s = t * t * (3.0f - 2.0f * t);
        return values[i] + (values[i + 1] - values[i]) * s;
    }

private:
    float period;
    std::vector<float> values;
};
} // namespace

// Sizes below 1 are raised to 1. All random draws come in a fixed order (per-row values, then
// `bands`, then `drift`), so the same seed gives the same plate, and reordering them changes every
// plate.
juce::Image brushedMetal(int w, int h, const Brush& brush, std::uint32_t seed)
{
    juce::Image img(juce::Image::ARGB, std::max(w, 1), std::max(h, 1), false);
    juce::Random random(static_cast<juce::int64>(seed) * 7919 + 17);

    const auto rows = static_cast<std::size_t>(img.getHeight());
    std::vector<float> fibre(rows), streak(rows), phase(rows), freq(rows);
    for (std::size_t y = 0; y < rows; ++y)
    {
        fibre[y] = random.nextFloat() * 2.0f - 1.0f;
        streak[y] = random.nextFloat() * 2.0f - 1.0f;
        phase[y] = random.nextFloat() * 6.2831853f;
        // Each row's streak wave has a frequency of 0.004 to 0.016 radians per pixel and a random
        // phase.
        freq[y] = 0.004f + random.nextFloat() * 0.012f;
    }
    // Streaks a few rows thick: soften the streak column a little.
    for (int pass = 0; pass < 2; ++pass)
        for (std::size_t y = 1; y + 1 < rows; ++y)
            streak[y] = 0.25f * streak[y - 1] + 0.5f * streak[y] + 0.25f * streak[y + 1];

    // `bands` shifts brightness row by row on a 38-pixel scale; `drift` ripples the sheen across
    // columns on a 240-pixel scale.
    LineNoise bands(random, img.getHeight(), 38.0f);
    LineNoise drift(random, img.getWidth(), 240.0f);

    const float width = static_cast<float>(img.getWidth());
    const float height = static_cast<float>(img.getHeight());
    const float sheenCentre = brush.sheenX * width;
    // The spread is kept at least 1 pixel so a zero sheenWidth cannot divide by zero.
    const float sheenSpread = std::max(1.0f, brush.sheenWidth * width);

    const float br = brush.base.getFloatRed();
    const float bgc = brush.base.getFloatGreen();
    const float bb = brush.base.getFloatBlue();

    // Write-only access is enough because every pixel below is set.
    const juce::Image::BitmapData data(img, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < img.getHeight(); ++y)
    {
        const auto row = static_cast<std::size_t>(y);
        const float fy = static_cast<float>(y);
        // The topLight term runs from +topLight/2 at the top row down to nearly -topLight/2 at the
        // bottom.
        const float rowLight = brush.topLight * (0.5f - fy / height) + 0.35f * brush.streaks * bands.at(fy);
        auto* line = reinterpret_cast<juce::PixelARGB*>(data.getLinePointer(y));
        for (int x = 0; x < img.getWidth(); ++x)
        {
            const float fx = static_cast<float>(x);
            const float d = (fx - sheenCentre) / sheenSpread;
            // A Gaussian band: one spread from the centre, exp(-1) ≈ 0.37 of full sheen remains.
            const float sheen = brush.sheen * std::exp(-d * d) + 0.3f * brush.sheen * drift.at(fx);
            // `along` ranges from 1 - 2·flow to 1, so flow 0.45 lets a streak fade to 0.1 of its
            // depth, and flow 0 keeps it even.
            const float along = 1.0f - brush.flow + brush.flow * std::sin(fx * freq[row] + phase[row]);
            // A single factor scales all three base channels, e.g. k 1.1 on red 0.5 gives
            // 0.5·1.1·255 + 0.5 = 140.75, stored as 140.
            const float k =
                1.0f + rowLight + sheen + brush.streaks * streak[row] * along + brush.fibres * fibre[row];
            const auto channel = [k](float c)
            { return static_cast<juce::uint8>(juce::jlimit(0.0f, 255.0f, c * k * 255.0f + 0.5f)); };
            line[x].setARGB(255, channel(br), channel(bgc), channel(bb));
        }
    }
    return img;
}

void fillBrushed(ArtCanvas& canvas, const juce::Path& shapeInUnits, const Brush& brush, std::uint32_t seed)
{
    // The plate is generated only for the visible part of the shape's bounds; nothing is drawn
    // when that part is empty.
    const auto px = canvas.pixelBounds(shapeInUnits.getBounds()).getIntersection(canvas.image.getBounds());
    if (px.isEmpty())
        return;
    const auto plate = brushedMetal(px.getWidth(), px.getHeight(), brush, seed);
    const juce::Graphics::ScopedSaveState state(canvas.g);
    // Both the clip and `drawImageAt` are given in pixels, so this expects `canvas.g` without the
    // `inUnits` transform; the saved state undoes the clip afterwards.
    canvas.g.reduceClipRegion(shapeInUnits, canvas.toPixels());
    canvas.g.drawImageAt(plate, px.getX(), px.getY());
}

// Three passes: a dark copy shifted down-right, a faint light copy shifted up-left, then the ink
// unshifted on top.
void drawEngraved(juce::Graphics& g, const juce::String& text, juce::Rectangle<float> box,
                  const juce::Font& font, juce::Colour ink, juce::Justification just, float depth)
{
    g.setFont(font);
    g.setColour(juce::Colours::black.withAlpha(0.75f));
    g.drawText(text, box.translated(depth * 0.6f, depth), just, false);
    g.setColour(juce::Colours::white.withAlpha(0.10f));
    g.drawText(text, box.translated(-depth * 0.4f, -depth * 0.6f), just, false);
    g.setColour(ink);
    g.drawText(text, box, just, false);
}

// The lip is drawn 0.9 down and then mostly covered by a dark shape 0.5 up, leaving a light strip
// at the bottom and a dark edge at the top. A floor gradient, darker at the top, follows, then a
// top shadow fading within 10 units or half the height, whichever is less, and a dark outline
// last.
void drawRecess(juce::Graphics& g, juce::Rectangle<float> area, float radius, juce::Colour floor, float depth)
{
    // Light lip along the lower edge, where the cut catches the lamp.
    g.setColour(juce::Colours::white.withAlpha(0.07f * depth));
    g.fillRoundedRectangle(area.translated(0.0f, 0.9f), radius);
    g.setColour(juce::Colours::black.withAlpha(0.8f));
    g.fillRoundedRectangle(area.translated(0.0f, -0.5f), radius);
    g.setGradientFill(juce::ColourGradient(floor.darker(0.5f), area.getX(), area.getY(),
                                           floor.brighter(0.08f), area.getX(), area.getBottom(), false));
    g.fillRoundedRectangle(area.reduced(0.6f), radius);
    // Inner shadow under the top edge.
    juce::ColourGradient shade(juce::Colours::black.withAlpha(0.55f * depth), area.getX(), area.getY(),
                               juce::Colours::transparentBlack, area.getX(),
                               area.getY() + std::min(10.0f, area.getHeight() * 0.5f), false);
    g.setGradientFill(shade);
    g.fillRoundedRectangle(area.reduced(0.6f), radius);
    g.setColour(juce::Colours::black.withAlpha(0.7f));
    g.drawRoundedRectangle(area.reduced(0.3f), radius, 0.8f);
}

void drawBevel(juce::Graphics& g, juce::Rectangle<float> area, float radius, float strength)
{
    // Layers run from outside in: a dark outer ring, a rim gradient from light top-left to dark
    // bottom-right, then two inner hairlines. Each radius shrinks with its inset so the corners
    // stay concentric; `strength` scales every alpha.
    g.setColour(juce::Colour(0xF205070A).withMultipliedAlpha(strength));
    g.drawRoundedRectangle(area, radius, 1.4f);

    juce::ColourGradient rim(juce::Colours::white.withAlpha(0.22f * strength), area.getX(), area.getY(),
                             juce::Colours::black.withAlpha(0.45f * strength), area.getRight(),
                             area.getBottom(), false);
    rim.addColour(0.45, juce::Colours::white.withAlpha(0.03f * strength));
    g.setGradientFill(rim);
    g.drawRoundedRectangle(area.reduced(1.0f), radius - 1.0f, 1.3f);

    g.setColour(juce::Colour(0x99B49A70).withMultipliedAlpha(strength));
    g.drawRoundedRectangle(area.reduced(2.6f), radius - 2.4f, 0.7f);
    g.setColour(juce::Colour(0xE01B2835).withMultipliedAlpha(strength));
    g.drawRoundedRectangle(area.reduced(3.4f), radius - 3.0f, 0.8f);
}

// Picks the width call by JUCE major version, since the two branches use different APIs.
float textWidth(const juce::Font& font, const juce::String& text)
{
#if JUCE_MAJOR_VERSION >= 8
    return juce::GlyphArrangement::getStringWidth(font, text);
#else
    return font.getStringWidthFloat(text);
#endif
}

// A 12.4-unit countersink centred on (x, y), shaded dark top-left to light bottom-right;
// `drawScrew` draws the head over it, and the glint goes last so it sits on top.
void drawSunkScrew(juce::Graphics& g, float x, float y)
{
    const juce::Rectangle<float> sink(x - 6.2f, y - 6.2f, 12.4f, 12.4f);
    g.setGradientFill(juce::ColourGradient(juce::Colours::black.withAlpha(0.75f), sink.getX(), sink.getY(),
                                           juce::Colours::white.withAlpha(0.12f), sink.getRight(),
                                           sink.getBottom(), false));
    g.fillEllipse(sink);
    drawScrew(g, x, y);
    // A small glint on the head.
    g.setColour(juce::Colours::white.withAlpha(0.18f));
    g.fillEllipse(x - 3.0f, y - 3.4f, 2.6f, 1.8f);
}
