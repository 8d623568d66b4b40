/*
 * Paints the wanted card in one of two modes chosen by hasArt. Over existing art it draws only the
 * live overlays: the trace inside photoArea, a pulsing glow, and frost over the stamp. Otherwise
 * it draws the whole poster from fixed y offsets, centred on the width. The owner sets the public
 * fields and repaints. A click or an accessibility press on photoArea flips capDisplay, repaints
 * only that area and reports the new value through onCapDisplayChanged.
 */
#include "ui/WantedCard.h"

#include "ui/Palette.h"
#include "ui/PanelDrawing.h"
#include "ui/PanelFonts.h"

#include <cmath>
#include <cstdint>

namespace
{
juce::Colour alphaByte(juce::Colour c, int alpha)
{
    return c.withAlpha(static_cast<juce::uint8>(alpha));
}

juce::Rectangle<float> box(float x, float y, float w, float h)
{
    // Negative sizes clamp to zero, so a component smaller than the insets yields an empty
    // rectangle instead of an inverted one.
    return {x, y, juce::jmax(0.0f, w), juce::jmax(0.0f, h)};
}

float unit(float v)
{
    // Clamps to 0..1 and turns NaN or infinity into 0: 1.7 gives 1, and -0.3 gives 0.
    return std::isfinite(v) ? juce::jlimit(0.0f, 1.0f, v) : 0.0f;
}

juce::PathStrokeType roundStroke(float width)
{
    return juce::PathStrokeType(width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
}

// The paper's blotches come from a fixed-seed generator so that every repaint shows the same paper.
class BlotchRandom
{
public:
    float next() noexcept
    {
        // A linear congruential step that wraps modulo 2^64; bits 16 to 47 of the new state become
        // the 32-bit sample.
        state = state * 25214903917ULL + 11ULL;
        const auto bits = static_cast<std::uint32_t>((state >> 16) & 0xFFFFFFFFULL);
        // Dividing by 2^32 gives a value in [0, 1) as a double, but the float cast can round up.
        // For example, bits 0xFFFFFFFF give 0.99999999977, which becomes 1.0f, so the cap keeps
        // every result below 1.
        return juce::jmin(static_cast<float>(static_cast<double>(bits) / 4294967296.0), 0.99999988f);
    }

private:
    // Each paintBlotches call makes a fresh instance, so the sequence restarts from this seed on
    // every repaint.
    std::uint64_t state = 0x484C3732ULL;
};

constexpr juce::uint32 kFrost = 0xFF9FE2FF;
} // namespace

WantedCard::WantedCard()
{
    setWantsKeyboardFocus(false);
    setTitle("Wanted card");
    setHelpText("Click the photo to show or hide the audio trace.");
}

std::unique_ptr<juce::AccessibilityHandler> WantedCard::createAccessibilityHandler()
{
    return std::make_unique<juce::AccessibilityHandler>(
        *this, juce::AccessibilityRole::image,
        juce::AccessibilityActions().addAction(juce::AccessibilityActionType::press,
                                               [this]
                                               {
                                                   // A press carries no position, so it acts as a click
                                                   // on the photo and requires a non-empty photoArea.
                                                   if (hasArt && !photoArea.isEmpty())
                                                       toggleCapDisplay();
                                               }));
}

void WantedCard::paint(juce::Graphics& g)
{
    if (hasArt)
        paintArtMode(g);
    else
        paintPoster(g);
}

bool WantedCard::photoContains(juce::Point<int> p) const
{
    return photoArea.contains(p);
}

void WantedCard::mouseMove(const juce::MouseEvent& e)
{
    setMouseCursor(hasArt && photoContains(e.getPosition()) ? juce::MouseCursor::PointingHandCursor
                                                            : juce::MouseCursor::NormalCursor);
}

void WantedCard::mouseDown(const juce::MouseEvent& e)
{
    if (hasArt && photoContains(e.getPosition()))
        toggleCapDisplay();
}

void WantedCard::toggleCapDisplay()
{
    capDisplay = !capDisplay;
    // Only the photo area, grown by 2 px and kept inside the card, is repainted; the flag flips
    // first so that this repaint shows the new state.
    const auto area = photoArea.expanded(2).getIntersection(getLocalBounds());
    if (!area.isEmpty())
        repaint(area);
    if (onCapDisplayChanged)
        onCapDisplayChanged(capDisplay);
}

//==============================================================================
void WantedCard::paintArtMode(juce::Graphics& g)
{
    const auto w = static_cast<float>(getWidth());
    const auto h = static_cast<float>(getHeight());
    const float cx = w / 2.0f;

    // The trace is painted first so the glow and frost lie over it. It needs the display on, a
    // mode above 0 and a photo area with width and height.
    if (capDisplay && traceMode > 0 && photoArea.getWidth() > 0 && photoArea.getHeight() > 0)
        paintTrace(g);

    if (glow > 0.01f)
    {
        const float G = unit(glow);
        const auto inner = box(4.0f, 4.0f, w - 8.0f, h - 8.0f);
        g.setColour(juce::Colour(0xFF1F6FC6).withAlpha(0.46f * G));
        g.fillRoundedRectangle(inner, 10.0f);
        g.setGradientFill(juce::ColourGradient(juce::Colour(0xFF54BCFF).withAlpha(0.32f * G), cx, 4.0f,
                                               juce::Colour(0xFF124C8C).withAlpha(0.26f * G), cx,
                                               juce::jmax(h - 4.0f, 4.01f), false));
        g.fillRoundedRectangle(inner, 10.0f);
        g.setColour(juce::Colour(0xFF6FC8FF).withAlpha(0.7f * G));
        g.drawRoundedRectangle(box(2.5f, 2.5f, w - 5.0f, h - 5.0f), 11.0f, 2.8f);
        g.setColour(juce::Colour(0xFF6FC8FF).withAlpha(0.3f * G));
        g.drawRoundedRectangle(box(-0.5f, -0.5f, w + 1.0f, h + 1.0f), 12.5f, 5.5f);

        const float phase = std::isfinite(glowPhase) ? glowPhase : 0.0f;
        // p follows the phase between 0 and 1. A phase of 0.25 gives p = 1, so the lamp fill alpha
        // is 0.3 × G and its ring 0.52 × G; a non-finite phase counts as 0, which gives p = 0.5.
        const float p = 0.5f * std::sin(juce::MathConstants<float>::twoPi * phase) + 0.5f;
        g.setColour(juce::Colour(0xFF8FDCFF).withAlpha((0.1f + 0.2f * p) * G));
        // Both lamp shapes stay inside glowLampArea (x from width/2 − 74, y 281, 148 × 74), so
        // repainting that rectangle covers every pixel the pulse changes.
        g.fillRoundedRectangle({cx - 71.0f, 284.0f, 142.0f, 68.0f}, 13.0f);
        g.setColour(juce::Colour(0xFF8FDCFF).withAlpha((0.18f + 0.34f * p) * G));
        g.drawRoundedRectangle({cx - 65.0f, 290.0f, 130.0f, 56.0f}, 10.0f, 3.2f);
    }

    if (level > 0.02f)
    {
        const float L = unit(level);
        const juce::Graphics::ScopedSaveState saved(g);
        // The frost is tilted by −0.05 rad about (cx, 318), the centre of its 72 px tall patch.
        g.addTransform(juce::AffineTransform::rotation(-0.05f, cx, 318.0f));
        g.setColour(juce::Colour(kFrost).withAlpha(0.16f * L));
        g.fillRoundedRectangle({cx - 73.0f, 282.0f, 146.0f, 72.0f}, 14.0f);
        g.setColour(juce::Colour(kFrost).withAlpha(0.3f * L));
        g.drawRoundedRectangle({cx - 66.0f, 289.0f, 132.0f, 58.0f}, 10.0f, 4.0f);
    }
}

void WantedCard::paintTrace(juce::Graphics& g)
{
    const auto P = photoArea.toFloat().reduced(1.0f);
    g.setColour(juce::Colour(0xEB0A1826));
    g.fillRoundedRectangle(P, 2.5f);
    g.setColour(juce::Colour(0xFF2E4A66));
    g.drawRoundedRectangle(P, 2.5f, 1.0f);

    const auto I = box(P.getX() + 4.0f, P.getY() + 6.0f, P.getWidth() - 8.0f, P.getHeight() - 12.0f);
    const float y0 = I.getY() + I.getHeight() / 2.0f;
    // Each of the 96 bins gets an equal column: an inner width of 192 gives step = 2 and a stroke
    // of 1.2 px.
    const float step = I.getWidth() / static_cast<float>(kTraceBins);

    g.setColour(alphaByte(HLCol::accent, 0x40));
    g.drawLine(I.getX(), y0, I.getRight(), y0, 0.8f);

    juce::Path bars;
    for (int i = 0; i < kTraceBins; ++i)
    {
        // Readings are scaled by 1.4 and capped at 1, so 0.5 draws at 0.7 and 0.8 draws at 1.
        // Anything below 0.02 after scaling draws as a 0.02 tick, so silent bins stay visible.
        float v = 1.4f * trace[static_cast<size_t>(i)];
        v = (v >= 0.02f) ? juce::jmin(v, 1.0f) : 0.02f; // also catches a non-finite reading
        const float half = 0.48f * v * I.getHeight();
        const float x = I.getX() + (static_cast<float>(i) + 0.5f) * step;
        bars.startNewSubPath(x, y0 - half);
        bars.lineTo(x, y0 + half);
    }
    // Mode 1 draws dimmer bars and a red dot. Mode 2 draws brighter bars with a playhead and an
    // arrow. Any other positive mode takes mode 2's colour and draws no marker.
    g.setColour(traceMode == 1 ? alphaByte(HLCol::accent, 0xBF) : HLCol::accent.brighter(0.15f));
    g.strokePath(bars, juce::PathStrokeType(juce::jmax(1.0f, 0.6f * step), juce::PathStrokeType::mitered,
                                            juce::PathStrokeType::butt));

    if (traceMode == 2)
    {
        const float x = I.getX() + unit(tracePos) * I.getWidth();
        g.setColour(juce::Colour(0xD9FFFFFF));
        g.drawLine(x, P.getY() + 1.5f, x, P.getBottom() - 1.5f, 1.2f);

        juce::Path arrow;
        // A non-negative or NaN traceDir puts the arrow at the right edge, pointing right; only a
        // negative value puts it at the left edge.
        if (!(traceDir < 0.0f))
            arrow.addTriangle(P.getRight() - 15.0f, P.getY() + 3.5f, P.getRight() - 15.0f, P.getY() + 10.5f,
                              P.getRight() - 8.0f, P.getY() + 7.0f);
        else
            arrow.addTriangle(P.getX() + 15.0f, P.getY() + 3.5f, P.getX() + 15.0f, P.getY() + 10.5f,
                              P.getX() + 8.0f, P.getY() + 7.0f);
        g.setColour(HLCol::accent.brighter(0.3f));
        g.fillPath(arrow);
    }
    else if (traceMode == 1)
    {
        g.setColour(alphaByte(HLCol::ledRed, 0xE6));
        g.fillEllipse(P.getX() + 5.0f, P.getY() + 5.0f, 6.0f, 6.0f);
    }
}

//==============================================================================
void WantedCard::paintPoster(juce::Graphics& g)
{
    const auto w = static_cast<float>(getWidth());
    const auto h = static_cast<float>(getHeight());
    // W and H are the card's size inside 2 px margins; Wr is W rounded for the integer text boxes,
    // which all start at x = 2.
    const float W = w - 4.0f;
    const float H = h - 4.0f;
    const int Wr = juce::jmax(0, juce::roundToInt(W));

    g.setColour(juce::Colour(0x99000000));
    g.fillRoundedRectangle(box(1.5f, 4.5f, w - 3.0f, h - 3.0f), 12.0f);

    const auto card = box(2.0f, 2.0f, W, H);
    g.setGradientFill(juce::ColourGradient(juce::Colour(0xFF203850), 0.0f, 2.0f, juce::Colour(0xFF0C1A2A),
                                           0.0f, juce::jmax(H + 2.0f, 2.01f), false));
    g.fillRoundedRectangle(card, 12.0f);

    g.setColour(juce::Colour(0x0FFFFFFF));
    g.drawLine(14.0f, 3.2f, W - 10.0f, 3.2f, 1.0f);

    g.setColour(alphaByte(HLCol::borderHi, 0xCC));
    g.drawRoundedRectangle(card, 12.0f, 1.2f);

    drawScrew(g, 11.0f, 11.0f);
    drawScrew(g, w - 11.0f, 11.0f);
    drawScrew(g, 11.0f, h - 11.0f);
    drawScrew(g, w - 11.0f, h - 11.0f);

    g.setColour(juce::Colour(0x59000000));
    g.fillRoundedRectangle(box(12.0f, 13.5f, w - 24.0f, h - 24.0f), 8.0f);

    // Q is the paper, inset 13 px; when the card is too small for it, the paper, blotches and
    // vignette are all skipped.
    const auto Q = box(13.0f, 13.0f, w - 26.0f, h - 26.0f);
    if (!Q.isEmpty())
    {
        juce::ColourGradient paper(HLCol::iceLight, 13.0f, 13.0f, HLCol::iceDeep, w - 13.0f, h - 13.0f,
                                   false);
        paper.addColour(0.55, HLCol::iceLight.interpolatedWith(HLCol::iceDeep, 0.45f));
        g.setGradientFill(paper);
        g.fillRoundedRectangle(Q, 8.0f);

        paintBlotches(g);

        // A radial gradient runs from a transparent centre to the edge tone at the top-left
        // corner, darkening the paper towards its edges over the blotches.
        g.setGradientFill(juce::ColourGradient(juce::Colours::transparentBlack, Q.getCentreX(),
                                               Q.getCentreY(), alphaByte(HLCol::iceEdge, 0x47), 13.0f, 13.0f,
                                               true));
        g.fillRoundedRectangle(Q, 8.0f);

        g.setColour(HLCol::iceEdge);
        g.drawRoundedRectangle(Q, 8.0f, 1.4f);
    }

    g.setColour(alphaByte(HLCol::navy, 0x4C));
    g.drawRoundedRectangle(box(19.0f, 19.0f, w - 38.0f, h - 38.0f), 6.0f, 1.0f);
    g.setColour(juce::Colour(0x66FFFFFF));
    g.drawRoundedRectangle(box(19.0f, 20.0f, w - 38.0f, h - 38.0f), 6.0f, 0.6f);

    g.setColour(alphaByte(HLCol::navy, 0xD9));
    g.setFont(kerned(f(13.0f, true), 0.55f));
    // Text rows sit at fixed y offsets and are centred across the card; only the reward line is
    // placed from the bottom, 48 px up.
    g.drawText("WANTED", juce::Rectangle<int>(2, 34, Wr, 16), juce::Justification::centredTop, true);

    g.setColour(HLCol::navy);
    g.setFont(kerned(titleFont(22.0f), 0.08f));
    g.drawText("HUSHLOCK", juce::Rectangle<int>(2, 56, Wr, 28), juce::Justification::centredTop, true);

    paintPhoto(g, W);

    g.setColour(alphaByte(HLCol::navy, 0xD9));
    // The small snowflake sits 78% across the card, opposite the photo at 24%.
    g.strokePath(snowflakePath(0.78f * W + 2.0f, 167.0f, 30.0f), roundStroke(2.0f));

    g.setColour(alphaByte(HLCol::navy, 0xCC));
    g.setFont(kerned(f(9.5f, true), 0.14f));
    g.drawText("HOLD IT. BEND IT. LET IT GO.", juce::Rectangle<int>(2, 260, Wr, 14),
               juce::Justification::centredTop, true);

    paintStamp(g, W);

    g.setColour(alphaByte(HLCol::navy, 0xD9));
    g.setFont(kerned(f(11.0f, true), 0.3f));
    g.drawText("REWARD: 72 CENTS", juce::Rectangle<int>(2, getHeight() - 48, Wr, 14),
               juce::Justification::centredTop, true);
}

void WantedCard::paintBlotches(juce::Graphics& g)
{
    const auto w = static_cast<float>(getWidth());
    const auto h = static_cast<float>(getHeight());

    const juce::Graphics::ScopedSaveState saved(g);
    juce::Path paper;
    paper.addRoundedRectangle(box(13.0f, 13.0f, w - 26.0f, h - 26.0f), 8.0f);
    // Clipping to the paper's rounded shape stops blotches that straddle its edge from spilling
    // onto the frame.
    g.reduceClipRegion(paper);

    BlotchRandom random;
    const auto blotch = [&](juce::Colour colour, float baseW, float spanW, float baseH, float spanH)
    {
        const float ux = random.next();
        const float uy = random.next();
        const float uw = random.next();
        const float uh = random.next();
        const float ua = random.next();
        const juce::Point<float> centre(13.0f + ux * (w - 26.0f), 13.0f + uy * (h - 26.0f));
        g.setColour(colour.withAlpha(0.05f + 0.06f * ua));
        // The white pass gives ellipses 26 to 106 px wide and 10 to 44 px tall, with alpha between
        // 0.05 and 0.11.
        g.fillEllipse(juce::Rectangle<float>(baseW + spanW * uw, baseH + spanH * uh).withCentre(centre));
    };

    for (int i = 0; i < 26; ++i)
        blotch(juce::Colours::white, 26.0f, 80.0f, 10.0f, 34.0f);
    for (int i = 0; i < 18; ++i)
        blotch(HLCol::iceEdge, 20.0f, 60.0f, 8.0f, 22.0f);
}

void WantedCard::paintPhoto(juce::Graphics& g, float W)
{
    // The photo's centre line lies 24% across the card plus the 2 px margin, and the print is
    // tilted −0.07 rad about (X, 110).
    const float X = 0.24f * W + 2.0f;
    const juce::Graphics::ScopedSaveState saved(g);
    g.addTransform(juce::AffineTransform::rotation(-0.07f, X, 110.0f));

    g.setColour(juce::Colour(0x59000000));
    g.fillRoundedRectangle({X - 56.0f, 109.5f, 116.0f, 130.0f}, 3.0f);
    g.setColour(juce::Colour(0xFFF5F3EC));
    g.fillRoundedRectangle({X - 58.0f, 106.0f, 116.0f, 130.0f}, 3.0f);

    const juce::Rectangle<float> picture(X - 49.0f, 115.0f, 98.0f, 88.0f);
    g.setGradientFill(juce::ColourGradient(juce::Colour(0xFFAFD0EA), picture.getX(), picture.getY(),
                                           juce::Colour(0xFF6E9DC6), picture.getRight(), picture.getBottom(),
                                           false));
    g.fillRect(picture);

    g.setColour(alphaByte(HLCol::navy, 0xE6));
    g.strokePath(snowflakePath(X, 159.0f, 29.92f), roundStroke(1.6f));
}

void WantedCard::paintStamp(juce::Graphics& g, float W)
{
    const juce::Graphics::ScopedSaveState saved(g);
    // The stamp is tilted 0.05 rad about its own centre: its 124 × 42 box at y = 290 is centred on
    // (W/2 + 2, 311).
    g.addTransform(juce::AffineTransform::rotation(0.05f, W / 2.0f + 2.0f, 311.0f));
    drawOnIceStamp(g, {W / 2.0f - 60.0f, 290.0f, 124.0f, 42.0f}, unit(level));
}
