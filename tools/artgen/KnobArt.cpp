/*
 * Builds the knob and fader-cap pictures. Four factory functions fill a KnobLook with colours and
 * proportions. drawKnob paints any look into a square: a knurled skirt, an optional rim shade, an
 * optional collar, a spun cap with two light lobes and turning rings, then an optional pointer
 * pointing straight up. Every size is a fraction of the knob's radius, so one look serves any
 * scale. drawKnobImage and drawCapImage render fixed-size images on transparent backgrounds. The
 * fixed seed for the turning rings makes every run repeat.
 */
#include "KnobArt.h"

#include <cmath>

namespace
{
constexpr float twoPi = juce::MathConstants<float>::twoPi;

// JUCE measures the pie angles in radians, clockwise from 12 o'clock. An inner radius of 0 makes
// the slice reach the centre.
void fillWedge(juce::Graphics& g, juce::Point<float> c, float r, float a0, float a1)
{
    juce::Path wedge;
    wedge.addPieSegment(c.x - r, c.y - r, 2.0f * r, 2.0f * r, a0, a1, 0.0f);
    g.fillPath(wedge);
}
} // namespace

KnobLook macroKnobLook()
{
    KnobLook k;
    k.skirtTop = juce::Colour(0xFF2B313A);
    k.skirtBottom = juce::Colour(0xFF0A0D12);
    k.ring = juce::Colour(0xFF8C7A56);
    k.capLight = juce::Colour(0xFF9AA3AD);
    k.capDark = juce::Colour(0xFF3A414B);
    k.pointer = juce::Colour(0xFFF2EEDD);
    // The pointer runs from 0.76 to 0.96 of the radius, outside the 0.70 cap. It crosses the
    // collar's outer edge (0.70 + 0.09 = 0.79) onto the skirt.
    k.capRadius = 0.70f;
    k.pointerFrom = 0.76f;
    k.pointerTo = 0.96f;
    k.edgeShade = 0.75f;
    return k;
}

KnobLook trimKnobLook()
{
    KnobLook k;
    k.skirtTop = juce::Colour(0xFF2A2F36);
    k.skirtBottom = juce::Colour(0xFF08090C);
    k.ring = juce::Colour(0xFFC9AE72);
    k.capLight = juce::Colour(0xFF3A4350);
    k.capDark = juce::Colour(0xFF10151C);
    k.pointer = juce::Colour(0xFFF3E3B5);
    // A small cap on a wide skirt: the plug-in shows this picture smaller than the panel does and a
    // little off its centre, so everything bright stays well inside.
    k.capRadius = 0.34f;
    k.pointerWidth = 0.05f;
    k.pointerFrom = 0.42f;
    k.pointerTo = 0.74f;
    k.edgeShade = 0.9f;
    return k;
}

KnobLook drawerKnobLook()
{
    KnobLook k;
    k.skirtTop = juce::Colour(0xFF2E2A24);
    k.skirtBottom = juce::Colour(0xFF0B0A09);
    k.ring = juce::Colour(0xFFD3B778);
    k.capLight = juce::Colour(0xFF403A33);
    k.capDark = juce::Colour(0xFF121110);
    k.pointer = juce::Colour(0xFFF0D99B);
    // Its pointer (0.22 to 0.64) lies wholly on the 0.68 cap. edgeShade keeps its default of 0, so
    // drawKnob skips the rim shade.
    k.capRadius = 0.68f;
    k.pointerWidth = 0.065f;
    k.pointerFrom = 0.22f;
    k.pointerTo = 0.64f;
    return k;
}

KnobLook plainKnobLook()
{
    KnobLook k;
    k.skirtTop = juce::Colour(0xFF2C3542);
    k.skirtBottom = juce::Colour(0xFF070B10);
    // The ring is 80% opaque rather than transparent, so drawKnob still draws the collar. The
    // transparent pointer makes it skip the pointer.
    k.ring = juce::Colour(0xFF3F6A92).withAlpha(0.8f);
    k.capLight = juce::Colour(0xFF33414F);
    k.capDark = juce::Colour(0xFF0D141C);
    k.pointer = juce::Colours::transparentBlack;
    k.capRadius = 0.74f;
    return k;
}

void drawKnob(juce::Graphics& g, juce::Rectangle<float> square, const KnobLook& look)
{
    const auto c = square.getCentre();
    // r is half the shorter side, so a rectangle that is not square still gets a round knob
    // centred in it.
    const float r = 0.5f * std::min(square.getWidth(), square.getHeight());
    const auto circle = [c](float radius)
    { return juce::Rectangle<float>(c.x - radius, c.y - radius, 2.0f * radius, 2.0f * radius); };

    // Skirt: a dark body lit from above, with fine knurling around its edge.
    g.setGradientFill(
        juce::ColourGradient(look.skirtTop, c.x, c.y - r, look.skirtBottom, c.x, c.y + r, false));
    g.fillEllipse(circle(r));
    {
        const juce::Graphics::ScopedSaveState state(g);
        juce::Path edge;
        edge.addEllipse(circle(r));
        g.reduceClipRegion(edge);
        // Each of the 96 wedges covers half of its 1/96 turn, so lit and unlit teeth alternate.
        // lit peaks at a = 2π − 0.6 (about 34° anticlockwise from 12 o'clock) and reaches 0
        // opposite it, giving alpha 0.03 to 0.13.
        const int teeth = 96;
        for (int i = 0; i < teeth; ++i)
        {
            const float a = twoPi * static_cast<float>(i) / static_cast<float>(teeth);
            const float lit = 0.5f + 0.5f * std::cos(a + 0.6f); // lamp at the upper left
            g.setColour(juce::Colours::white.withAlpha(0.03f + 0.10f * lit));
            fillWedge(g, c, r, a, a + twoPi / static_cast<float>(teeth * 2));
        }
        g.setColour(look.skirtBottom.withAlpha(0.55f));
        // The teeth reach the centre, so this darkened disc of 0.86 r leaves them showing only as
        // a band at the edge.
        g.fillEllipse(circle(r * 0.86f));
    }
    if (look.edgeShade > 0.0f)
    {
        // A radial gradient, transparent at the centre up to 80% of r, then darkening to edgeShade
        // alpha at the edge. Only the outer fifth of the skirt is shaded.
        juce::ColourGradient rim(juce::Colours::transparentBlack, c.x, c.y,
                                 juce::Colours::black.withAlpha(look.edgeShade), c.x + r, c.y, true);
        rim.addColour(0.8, juce::Colours::transparentBlack);
        g.setGradientFill(rim);
        g.fillEllipse(circle(r));
    }
    g.setColour(juce::Colours::black.withAlpha(0.8f));
    g.drawEllipse(circle(r - 0.6f), 1.2f);

    // Collar.
    const float capR = look.capRadius * r;
    if (!look.ring.isTransparent())
    {
        // The collar reaches 0.09 r past the cap. For the macro look that is 0.70 r + 0.09 r =
        // 0.79 r. The cap, painted next, covers all but that band.
        const float ringR = capR + 0.09f * r;
        g.setGradientFill(juce::ColourGradient(look.ring.brighter(0.45f), c.x - ringR, c.y - ringR,
                                               look.ring.darker(0.9f), c.x + ringR, c.y + ringR, false));
        g.fillEllipse(circle(ringR));
        g.setColour(juce::Colours::black.withAlpha(0.6f));
        g.drawEllipse(circle(ringR), 0.012f * r + 0.4f);
    }

    // Cap: a shallow dome of spun metal. Concentric turning marks and the two light lobes that a
    // spun surface throws.
    g.setGradientFill(juce::ColourGradient(look.capLight, c.x - 0.5f * capR, c.y - 0.7f * capR, look.capDark,
                                           c.x + 0.5f * capR, c.y + 0.8f * capR, false));
    g.fillEllipse(circle(capR));
    {
        const juce::Graphics::ScopedSaveState state(g);
        juce::Path face;
        face.addEllipse(circle(capR));
        g.reduceClipRegion(face);
        const int slices = 180;
        for (int i = 0; i < slices; ++i)
        {
            const float a = twoPi * static_cast<float>(i) / static_cast<float>(slices);
            // The lobe value peaks twice per turn, at a = −0.75 and π − 0.75, which are opposite
            // each other. The sixth power narrows each peak. Each slice is 0.002 rad wider than
            // its step, so neighbouring wedges overlap slightly.
            const float lobe = std::pow(0.5f + 0.5f * std::cos(2.0f * (a + 0.75f)), 6.0f);
            g.setColour(juce::Colours::white.withAlpha(0.16f * lobe));
            fillWedge(g, c, capR, a, a + twoPi / static_cast<float>(slices) + 0.002f);
        }
        juce::Random turning(72);
        // The ring spacing is 1.8% of the cap radius, never less than 0.6. For the 137-pixel
        // picture, r = 68 and capR ≈ 50.3, giving a step of about 0.91 and roughly 55 rings. The
        // loop stops once the radius falls to 1 or below.
        for (float rr = capR; rr > 1.0f; rr -= std::max(0.6f, 0.018f * capR))
        {
            // Two draws per ring, in this order. Changing the order or the count changes every
            // later ring.
            const bool light = turning.nextBool();
            g.setColour((light ? juce::Colours::white : juce::Colours::black)
                            .withAlpha(0.025f + 0.035f * turning.nextFloat()));
            g.drawEllipse(circle(rr), std::max(0.5f, 0.008f * capR));
        }
        // A radial highlight centred up and left of the cap's middle. It fades to transparent 0.65
        // capR below that point.
        juce::ColourGradient dome(juce::Colours::white.withAlpha(0.18f), c.x - 0.35f * capR,
                                  c.y - 0.45f * capR, juce::Colours::transparentWhite, c.x - 0.35f * capR,
                                  c.y + 0.2f * capR, true);
        g.setGradientFill(dome);
        g.fillEllipse(circle(capR));
    }
    g.setColour(juce::Colours::black.withAlpha(0.55f));
    g.drawEllipse(circle(capR), 0.02f * r);
    g.setColour(juce::Colours::white.withAlpha(0.14f));
    g.drawEllipse(circle(capR - 0.025f * r), 0.012f * r);

    // Pointer, straight up.
    if (!look.pointer.isTransparent())
    {
        // The pointer spans from pointerTo × r above the centre down to pointerFrom × r. For the
        // drawer look in its 280 cut (r = 140), it is 9.1 wide and runs from 89.6 to 30.8 above
        // the centre. The shadow sits 0.15 w right and 0.3 w down, grown by 0.2 w.
        const float w = look.pointerWidth * r;
        const float top = c.y - r * look.pointerTo;
        const float bottom = c.y - r * look.pointerFrom;
        const juce::Rectangle<float> line(c.x - 0.5f * w, top, w, bottom - top);
        g.setColour(juce::Colours::black.withAlpha(0.55f));
        g.fillRoundedRectangle(line.translated(0.15f * w, 0.3f * w).expanded(0.2f * w), 0.5f * w);
        g.setColour(look.pointer);
        g.fillRoundedRectangle(line, 0.5f * w);
    }
}

juce::Image drawKnobImage()
{
    // The square is reduced by 0.5, so r = 68 and the antialiased outer edge stays inside the 137
    // by 137 image.
    juce::Image img(juce::Image::ARGB, 137, 137, true);
    juce::Graphics g(img);
    drawKnob(g, juce::Rectangle<float>(0.0f, 0.0f, 137.0f, 137.0f).reduced(0.5f), plainKnobLook());
    return img;
}

juce::Image drawCapImage()
{
    // The 48 by 28 body sits 3 units in from the top-left. Its shadow (1.5 right, 2.5 down) then
    // ends at x 52.5 and y 33.5, inside the 54 by 36 image.
    juce::Image img(juce::Image::ARGB, 54, 36, true);
    juce::Graphics g(img);
    const juce::Rectangle<float> body(3.0f, 3.0f, 48.0f, 28.0f);

    g.setColour(juce::Colours::black.withAlpha(0.6f));
    g.fillRoundedRectangle(body.translated(1.5f, 2.5f), 4.0f);

    juce::ColourGradient brass(juce::Colour(0xFFE3CC78), body.getX(), body.getY(), juce::Colour(0xFF68562D),
                               body.getX(), body.getBottom(), false);
    brass.addColour(0.44, juce::Colour(0xFFA88D45));
    g.setGradientFill(brass);
    g.fillRoundedRectangle(body, 4.0f);

    {
        const juce::Graphics::ScopedSaveState state(g);
        // The clip, rounded to whole pixels (5, 5, 44, 24), keeps the diagonal grooves 2 units
        // inside the body's edge.
        g.reduceClipRegion(body.reduced(2.0f).toNearestInt());
        // x starts one body height left of the body (3 − 28 = −25), so lines that slant across the
        // 28-unit height still cover its left end. Steps of 4 pair a dark line rising to the right
        // with a light line falling to the right, 2 units over, forming a cross-hatch.
        for (float x = body.getX() - body.getHeight(); x < body.getRight(); x += 4.0f)
        {
            g.setColour(juce::Colours::black.withAlpha(0.38f));
            g.drawLine(x, body.getBottom(), x + body.getHeight(), body.getY(), 0.65f);
            g.setColour(juce::Colours::white.withAlpha(0.2f));
            g.drawLine(x + 2.0f, body.getY(), x + 2.0f + body.getHeight(), body.getBottom(), 0.55f);
        }
    }
    g.setColour(juce::Colours::white.withAlpha(0.4f));
    // A highlight along the middle and another 1 unit below the top, both inset from the ends. The
    // dark outline goes last so it covers every earlier edge.
    g.drawLine(body.getX() + 5.0f, body.getCentreY(), body.getRight() - 5.0f, body.getCentreY(), 0.9f);
    g.setColour(juce::Colours::white.withAlpha(0.35f));
    g.drawLine(body.getX() + 4.0f, body.getY() + 1.0f, body.getRight() - 4.0f, body.getY() + 1.0f, 0.8f);
    g.setColour(juce::Colour(0xFF1C1E21));
    g.drawRoundedRectangle(body, 4.0f, 1.0f);
    return img;
}
