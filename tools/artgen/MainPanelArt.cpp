/*
 * Paints the main panel picture. mainart::draw makes an opaque canvas of widthPx by heightPx
 * pixels mapped onto unitsWide by unitsHigh design units. It calls the background, header, panels,
 * card, macros and footer painters in that order, each painting over the ones before. The
 * rectangles at the top give the plug-in's control layout; wells, sockets, captions and scales are
 * drawn at those spots for the live controls to sit on. Most drawing happens in canvas.inUnits
 * callbacks in design units. The knob pictures go straight onto canvas.g at the trim and macro
 * cuts, or at macro centres mapped through canvas.toPixels().
 */
#include "MainPanelArt.h"

#include "ArtCanvas.h"
#include "CardArt.h"
#include "KnobArt.h"

#include "ui/Palette.h"
#include "ui/PanelDrawing.h"
#include "ui/PanelFonts.h"

#include <array>
#include <cmath>

namespace mainart
{
namespace
{
using R = juce::Rectangle<float>;

// The layout the plug-in places its controls in (design units).
const R headerRect{0, 0, 1180, 91};
// Motion and output share x 964 and stack with a 4-unit gap. 222 + 4 + 172 = 398, the same height
// as the plates beside them, so all bottoms meet at y 495.
const R freezePanel{34, 97, 300, 398};
const R cardPanel{339, 97, 257, 398};
const R envelopePanel{600, 97, 360, 398};
const R motionPanel{964, 97, 186, 222};
const R outputPanel{964, 323, 186, 172};
const R macroPanel{34, 519, 1112, 105};
const R footerRect{0, 626, 1180, 33};
const R freezeLed{226, 105, 12, 12};
const R headerLed{1127, 20, 13, 13};
// The card is inset 8 units from the card plate on every side: 339 + 8 = 347, 257 − 16 = 241, 398
// − 16 = 382.
const R wantedCard{347, 105, 241, 382};
const R inputMeter{851, 24, 140, 12};
const R outputMeter{851, 51, 140, 12};

// One slider's bounds, its engraved caption, and the icon code that drawIcon chooses its glyph by.
struct Fader
{
    R bounds;
    const char* caption;
    int icon;
};

// The last two faders sit at y 392, inside the output plate. drawPanels tells them apart by y >
// 300 to place their captions and icons.
const std::array<Fader, 10> faders{{
    {{70, 166, 98, 270}, "FREEZE", 1},
    {{202, 166, 98, 270}, "SPEED", 2},
    {{607, 166, 84, 313}, "ATTACK", 3},
    {{690, 166, 84, 313}, "DECAY", 4},
    {{773, 166, 84, 313}, "SUSTAIN", 5},
    {{856, 166, 84, 313}, "RELEASE", 6},
    {{967, 166, 78, 172}, "TEXTURE", 7},
    {{1052, 166, 78, 172}, "DRIFT", 8},
    {{967, 392, 78, 93}, "MIX", 9},
    {{1052, 392, 78, 93}, "CHASE", 10},
}};

// Indexed by macro knob number 0 to 6, left to right.
const std::array<const char*, 7> macroNames{"BLEND", "DAMAGE", "MOTION", "SPACE", "DUST", "FOCUS", "OUTPUT"};

const juce::Colour brassInk{0xFFE7D1A0};
const juce::Colour brassDim{0xFFC6B587};

// The well behind a fader: the track the look draws (inset by the thumb radius, 14) plus a margin,
// above the 20-unit value box at the bottom of the slider.
R slotOf(const R& fader)
{
    // For FREEZE (70, 166, 98, 270), the centre x is 119, so the well spans x 89 to 149 and y 174
    // to 404. That ends 12 units above the value box, which starts at 166 + 270 − 20 = 416.
    return {fader.getCentreX() - 30.0f, fader.getY() + 8.0f, 60.0f, fader.getHeight() - 40.0f};
}

R valueBoxOf(const R& fader)
{
    // A 74 by 20 box over the bottom 20 units of the slider, centred on its middle.
    return {fader.getCentreX() - 37.0f, fader.getBottom() - 20.0f, 74.0f, 20.0f};
}

// x is the slider's centre (61 + 158 i + 104 / 2). y is the middle of the slider above its value
// box: 533 + (94 − 18) / 2 = 571. Knob 0 is at x 113, knob 6 at x 1061.
juce::Point<float> macroKnobCentre(int i)
{
    // Knob i's slider is (61 + 158 i, 533, 104, 94); its value box takes the bottom 18 units.
    return {61.0f + 158.0f * static_cast<float>(i) + 52.0f, 571.0f};
}

void drawRule(juce::Graphics& g, float x0, float x1, float y)
{
    g.setColour(juce::Colours::black.withAlpha(0.5f));
    g.drawLine(x0, y + 0.8f, x1, y + 0.8f, 1.0f);
    g.setColour(juce::Colour(0xA6C2A66E));
    g.drawLine(x0, y, x1, y, 1.0f);
}

void drawPanelTitle(juce::Graphics& g, const R& panel, const juce::String& title, bool ruleRight)
{
    const auto font = kerned(f(13.5f, true), 0.28f);
    // The box is the measured title plus 4 units of padding, 16 high and 5 below the plate's top.
    // Each rule is 22 long with an 8-unit gap from the box. The right rule is drawn only when
    // ruleRight is set.
    const float w = textWidth(font, title) + 4.0f;
    const R box(panel.getCentreX() - 0.5f * w, panel.getY() + 5.0f, w, 16.0f);
    drawEngraved(g, title, box, font, brassInk, juce::Justification::centred, 0.7f);
    const float y = box.getCentreY();
    drawRule(g, box.getX() - 30.0f, box.getX() - 8.0f, y);
    if (ruleRight)
        drawRule(g, box.getRight() + 8.0f, box.getRight() + 30.0f, y);
}

void drawPanelPlate(ArtCanvas& canvas, const R& panel, std::uint32_t seed, float sheenX)
{
    // The shadow layers go from widest to narrowest. i = 4 spreads 3.2 units and drops 4.84 with a
    // radius of 16.4; i = 1 spreads 0.8 and drops 1.96. Each layer is 0.16 black, so the area
    // under all four reaches about 1 − 0.84⁴ ≈ 0.50.
    canvas.inUnits(
        [&](juce::Graphics& gu)
        {
            // Soft drop shadow.
            for (int i = 4; i >= 1; --i)
            {
                const float spread = static_cast<float>(i) * 1.6f;
                gu.setColour(juce::Colours::black.withAlpha(0.16f));
                gu.fillRoundedRectangle(panel.expanded(spread * 0.5f).translated(0.0f, 1.0f + spread * 0.6f),
                                        10.0f + spread);
            }
        });

    juce::Path body;
    body.addRoundedRectangle(panel, 10.0f);
    Brush brush;
    brush.base = juce::Colour(0xFF1A2B3E);
    brush.sheenX = sheenX;
    brush.sheen = 0.16f;
    brush.sheenWidth = 0.4f;
    brush.streaks = 0.15f;
    brush.fibres = 0.08f;
    // Each plate's brushing gets its own seed and sheen position from the caller. The shading,
    // bevel and screws that follow are the same for every plate.
    fillBrushed(canvas, body, brush, seed);

    canvas.inUnits(
        [&](juce::Graphics& gu)
        {
            // Both gradient ends have x = 0, so the shading varies only from the plate's top
            // (slightly lighter) to its bottom (darker).
            juce::ColourGradient light(juce::Colours::white.withAlpha(0.05f), 0.0f, panel.getY(),
                                       juce::Colours::black.withAlpha(0.22f), 0.0f, panel.getBottom(), false);
            gu.setGradientFill(light);
            gu.fillPath(body);
            drawBevel(gu, panel, 10.0f);
            for (const auto& corner : {panel.getTopLeft() + juce::Point<float>(11, 11),
                                       panel.getTopRight() + juce::Point<float>(-11, 11),
                                       panel.getBottomLeft() + juce::Point<float>(11, -11),
                                       panel.getBottomRight() + juce::Point<float>(-11, -11)})
                drawSunkScrew(gu, corner.x, corner.y);
        });
}

void drawIcon(juce::Graphics& g, int icon, float cx, float cy)
{
    const float r = 7.0f;
    juce::Path p;
    // The icon codes match the Fader table. An unknown code returns before any stroke, so nothing
    // is drawn.
    switch (icon)
    {
    case 1:
        p = snowflakePath(cx, cy, r + 0.5f);
        break;
    case 2:
        // A dial: the face circle, a hand 4.5 units straight up, and a short hand down to the
        // right.
        p.addEllipse(cx - r, cy - r, 2 * r, 2 * r);
        p.startNewSubPath(cx, cy - 4.5f);
        p.lineTo(cx, cy);
        p.lineTo(cx + 3.5f, cy + 1.8f);
        break;
    case 3: // attack: a rise from the floor
        p.startNewSubPath(cx - 9, cy + 5);
        p.quadraticTo(cx - 2, cy + 4, cx + 1, cy - 5);
        p.lineTo(cx + 9, cy - 5);
        break;
    case 4: // decay: a fall from the peak to a level
        p.startNewSubPath(cx - 9, cy - 6);
        p.quadraticTo(cx - 6, cy + 1, cx + 1, cy + 1);
        p.lineTo(cx + 9, cy + 1);
        break;
    case 5: // sustain: a held level
        p.startNewSubPath(cx - 9, cy + 5);
        p.lineTo(cx - 6, cy - 3);
        p.lineTo(cx + 6, cy - 3);
        p.lineTo(cx + 9, cy + 5);
        break;
    case 6: // release: a fall to silence
        p.startNewSubPath(cx - 9, cy - 4);
        p.lineTo(cx - 4, cy - 4);
        p.quadraticTo(cx - 1, cy + 5, cx + 9, cy + 5);
        break;
    case 7: // texture: a grid of grains
        // Nine 2.2-unit dots on a 3 × 3 grid 5 units apart. They are filled as well as stroked
        // below.
        for (int i = -1; i <= 1; ++i)
            for (int j = -1; j <= 1; ++j)
                p.addEllipse(cx + 5.0f * static_cast<float>(i) - 1.1f,
                             cy + 5.0f * static_cast<float>(j) - 1.1f, 2.2f, 2.2f);
        break;
    case 8: // drift: two waves
        for (float dy : {-3.0f, 3.0f})
        {
            p.startNewSubPath(cx - 9, cy + dy);
            p.cubicTo(cx - 5, cy + dy - 4, cx - 1, cy + dy + 4, cx + 3, cy + dy);
            p.quadraticTo(cx + 6, cy + dy - 3, cx + 9, cy + dy);
        }
        break;
    case 9: // mix: two linked rings
        p.addEllipse(cx - 9, cy - 5, 10, 10);
        p.addEllipse(cx - 1, cy - 5, 10, 10);
        break;
    case 10: // chase: a target
        p.addEllipse(cx - r, cy - r, 2 * r, 2 * r);
        p.addEllipse(cx - 3, cy - 3, 6, 6);
        p.startNewSubPath(cx - r - 2.5f, cy);
        p.lineTo(cx - r + 2.0f, cy);
        p.startNewSubPath(cx + r - 2.0f, cy);
        p.lineTo(cx + r + 2.5f, cy);
        p.startNewSubPath(cx, cy - r - 2.5f);
        p.lineTo(cx, cy - r + 2.0f);
        break;
    default:
        return;
    }
    const juce::PathStrokeType stroke(1.4f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
    g.setColour(juce::Colours::black.withAlpha(0.6f));
    // The shadow copy is stroked 0.5 right and 0.8 down, then the accent stroke is drawn in place
    // over it.
    g.strokePath(p, stroke, juce::AffineTransform::translation(0.5f, 0.8f));
    g.setColour(HLCol::accent.withAlpha(static_cast<juce::uint8>(0xE6)));
    g.strokePath(p, stroke);
    // Only the texture icon is filled, which makes its grains solid dots. The other icons are line
    // work, where a fill would close their open curves.
    if (icon == 7)
        g.fillPath(p);
}

void drawFaderHeader(juce::Graphics& g, const Fader& fader, float captionY, float iconY)
{
    const float cx = fader.bounds.getCentreX();
    // The caption box is 100 units wide, centred on the fader.
    drawEngraved(g, fader.caption, {cx - 50.0f, captionY, 100.0f, 14.0f}, kerned(f(11.5f, true), 0.16f),
                 HLCol::white.withAlpha(static_cast<juce::uint8>(0xF2)), juce::Justification::centred);
    drawIcon(g, fader.icon, cx, iconY);
}

void drawFaderWell(juce::Graphics& g, const Fader& fader)
{
    const auto slot = slotOf(fader.bounds);
    drawRecess(g, slot, 7.0f, juce::Colour(0xFF0B141E));
    drawRecess(g, valueBoxOf(fader.bounds).expanded(2.0f), 6.0f, juce::Colour(0xFF050B12), 0.7f);

    // Scale numerals beside the well, on the track's range: 10 at the top, 0 at the bottom.
    if (fader.bounds.getHeight() > 150.0f)
    {
        // Only faders taller than 150 units get numerals. Of the ten faders, MIX and CHASE (93
        // high) are the two that do not.
        const auto font = f(7.5f, true);
        const float x = slot.getRight() + 1.5f;
        const float top = fader.bounds.getY() + 18.0f;
        const float bottom = fader.bounds.getBottom() - 38.0f;
        for (int k = 0; k <= 5; ++k)
        {
            // Six numerals, 10, 8, … 0, evenly spaced from 18 below the fader's top to 38 above
            // its bottom. For FREEZE (y 166, height 270) that is y 184 to 398, a step of 42.8.
            const float y = top + (bottom - top) * static_cast<float>(k) / 5.0f;
            drawEngraved(g, juce::String(10 - 2 * k), {x, y - 5.0f, 14.0f, 10.0f}, font,
                         HLCol::dim.withAlpha(0.75f), juce::Justification::centredLeft, 0.4f);
        }
    }
}

// The bezel is 3 units wider than the lamp all round. Layers go on in this order: bezel shadow,
// metal gradient, a black ring 0.6 past the glass, radial glass shading, then a small white
// highlight up and to the left.
void drawLampSocket(juce::Graphics& g, const R& lamp, juce::Colour glass)
{
    const auto c = lamp.getCentre();
    const float r = 0.5f * lamp.getWidth();
    const R bezel(c.x - r - 3.0f, c.y - r - 3.0f, 2 * r + 6.0f, 2 * r + 6.0f);
    g.setColour(juce::Colours::black.withAlpha(0.6f));
    g.fillEllipse(bezel.translated(0.4f, 1.2f));
    g.setGradientFill(juce::ColourGradient(juce::Colour(0xFFB9C2CC), bezel.getX(), bezel.getY(),
                                           juce::Colour(0xFF2A313A), bezel.getRight(), bezel.getBottom(),
                                           false));
    g.fillEllipse(bezel);
    g.setColour(juce::Colours::black);
    g.fillEllipse(lamp.expanded(0.6f));
    g.setGradientFill(juce::ColourGradient(glass.brighter(0.3f), c.x - 0.3f * r, c.y - 0.5f * r,
                                           glass.darker(1.2f), c.x + r, c.y + r, true));
    g.fillEllipse(lamp);
    g.setColour(juce::Colours::white.withAlpha(0.35f));
    g.fillEllipse(c.x - 0.55f * r, c.y - 0.7f * r, 0.6f * r, 0.4f * r);
}

void drawBackground(ArtCanvas& canvas)
{
    Brush chassis;
    chassis.base = juce::Colour(0xFF0E1926);
    chassis.streaks = 0.14f;
    chassis.fibres = 0.08f;
    chassis.sheen = 0.10f;
    chassis.sheenX = 0.42f;
    chassis.sheenWidth = 0.6f;
    juce::Path all;
    all.addRectangle(R(0, 0, unitsWide, unitsHigh));
    // The chassis covers the whole unit rectangle first. The header and footer fills then paint
    // over their own bands.
    fillBrushed(canvas, all, chassis, 1);

    // Header plate.
    Brush header = chassis;
    header.base = juce::Colour(0xFF132335);
    header.sheen = 0.16f;
    header.sheenX = 0.5f;
    header.sheenWidth = 0.35f;
    header.topLight = 0.12f;
    juce::Path headerPath;
    // The header fill stops at y 90, one unit short of headerRect. The brass strip drawn below
    // starts at headerRect's bottom − 1 = 90.
    headerPath.addRectangle(headerRect.withHeight(90.0f));
    fillBrushed(canvas, headerPath, header, 2);

    // Footer band: even rows only, so that any stretch of it can stand in for any other.
    Brush footer;
    footer.base = juce::Colour(0xFF0C1623);
    footer.streaks = 0.12f;
    footer.fibres = 0.07f;
    footer.sheen = 0.0f;
    footer.topLight = 0.10f;
    footer.flow = 0.0f;
    juce::Path footerPath;
    footerPath.addRectangle(footerRect);
    fillBrushed(canvas, footerPath, footer, 3);

    canvas.inUnits(
        [](juce::Graphics& gu)
        {
            // Brass trims under the header and over the footer, with their shadows.
            const auto brassStrip = [&gu](float y, bool shadowBelow)
            {
                // The shadow is 8 units deep. It fades from the strip toward the side away from
                // it: from y + 2 down when shadowBelow is set, otherwise from y up. The brass band
                // is 2.2 high, with a 0.6 black edge under it.
                juce::ColourGradient shade(juce::Colours::black.withAlpha(0.55f), 0.0f,
                                           shadowBelow ? y + 2.0f : y, juce::Colours::transparentBlack, 0.0f,
                                           shadowBelow ? y + 10.0f : y - 8.0f, false);
                gu.setGradientFill(shade);
                gu.fillRect(R(0.0f, shadowBelow ? y + 2.0f : y - 8.0f, unitsWide, 8.0f));
                juce::ColourGradient brass(juce::Colour(0xFFE9D39A), 0.0f, y, juce::Colour(0xFF6E5A34), 0.0f,
                                           y + 2.2f, false);
                gu.setGradientFill(brass);
                gu.fillRect(R(0.0f, y, unitsWide, 2.2f));
                gu.setColour(juce::Colours::black.withAlpha(0.7f));
                gu.fillRect(R(0.0f, y + 2.2f, unitsWide, 0.6f));
            };
            // The header strip sits at y 90 with its shadow at 92 to 100. The footer strip sits at
            // y 626 with its shadow at 618 to 626.
            brassStrip(headerRect.getBottom() - 1.0f, true);
            brassStrip(footerRect.getY(), false);

            // The chassis plates are screwed down at their ends.
            for (const float x : {14.0f, unitsWide - 14.0f})
            {
                // Screws 14 units in from each side, at y 16, 74 and the footer's middle plus 1:
                // 626 + 16.5 + 1 = 643.5.
                drawSunkScrew(gu, x, 16.0f);
                drawSunkScrew(gu, x, 74.0f);
                drawSunkScrew(gu, x, footerRect.getCentreY() + 1.0f);
            }

            // A soft vignette toward the window's edges.
            juce::ColourGradient left(juce::Colours::black.withAlpha(0.35f), 0.0f, 0.0f,
                                      juce::Colours::transparentBlack, 40.0f, 0.0f, false);
            // Each vignette is 40 units wide, fading from 0.35 black at the outer edge to nothing.
            gu.setGradientFill(left);
            gu.fillRect(R(0, 0, 40, unitsHigh));
            juce::ColourGradient right(juce::Colours::black.withAlpha(0.35f), unitsWide, 0.0f,
                                       juce::Colours::transparentBlack, unitsWide - 40.0f, 0.0f, false);
            gu.setGradientFill(right);
            gu.fillRect(R(unitsWide - 40.0f, 0, 40, unitsHigh));
        });
}

void drawHeader(ArtCanvas& canvas)
{
    canvas.inUnits(
        [](juce::Graphics& gu)
        {
            // Trim: a well for the knob, its caption, and the power lamp.
            const juce::Point<float> trimCentre(1042.0f, 45.0f);
            // A 48-unit radial shadow around (1042, 45) forms the trim knob's well.
            gu.setGradientFill(juce::ColourGradient(juce::Colours::black.withAlpha(0.7f), trimCentre.x,
                                                    trimCentre.y, juce::Colours::transparentBlack,
                                                    trimCentre.x, trimCentre.y + 48.0f, true));
            gu.fillEllipse(trimCentre.x - 48.0f, trimCentre.y - 48.0f, 96.0f, 96.0f);
            drawEngraved(gu, "TRIM", {1090.0f, 66.0f, 40.0f, 10.0f}, kerned(f(8.0f, true), 0.2f), brassDim,
                         juce::Justification::centredLeft, 0.5f);
        });
    // The trim knob at its cut, drawn at pixel scale, under the meters' bezels.
    drawKnob(canvas.g, trimKnobCut.toFloat(), trimKnobLook());

    canvas.inUnits(
        [](juce::Graphics& gu)
        {
            // Power button socket and the preset tray.
            drawRecess(gu, {39.0f, 24.0f, 44.0f, 44.0f}, 10.0f, juce::Colour(0xFF08101A));
            // The power socket is 44 by 44 at x 39. The preset tray starts where the socket ends
            // (x 83) and runs 350 units.
            drawRecess(gu, {83.0f, 26.0f, 350.0f, 36.0f}, 9.0f, juce::Colour(0xFF08101A));
            drawEngraved(gu, "CASE FILE", {92.0f, 12.0f, 200.0f, 11.0f}, kerned(f(8.5f, true), 0.22f),
                         brassDim, juce::Justification::centredLeft, 0.5f);
            drawEngraved(gu, "POWER", {28.0f, 12.0f, 66.0f, 11.0f}, kerned(f(8.0f, true), 0.2f), brassDim,
                         juce::Justification::centred, 0.5f);

            // Maker's line, title and motto.
            const float cx = 590.0f;
            drawEngraved(gu, "THE QUIET LANTERN", {cx - 170.0f, 8.0f, 340.0f, 13.0f},
                         kerned(f(11.0f, true), 0.3f), brassInk, juce::Justification::centred, 0.6f);
            const auto titleFontK = kerned(titleFont(33.0f), 0.04f);
            const R titleBox(cx - 210.0f, 22.0f, 420.0f, 38.0f);
            gu.setFont(titleFontK);
            // The title's dark copy is drawn 0.8 right and 2 down first. The gradient-filled copy
            // goes over it, light at the top and deep at the bottom.
            gu.setColour(juce::Colour(0xD904090F));
            gu.drawText("HUSHLOCK 72", titleBox.translated(0.8f, 2.0f), juce::Justification::centred, false);
            gu.setGradientFill(juce::ColourGradient(HLCol::white, 0.0f, titleBox.getY() + 6.0f,
                                                    HLCol::iceDeep, 0.0f, titleBox.getBottom() - 6.0f,
                                                    false));
            gu.drawText("HUSHLOCK 72", titleBox, juce::Justification::centred, false);

            const float titleW = textWidth(titleFontK, "HUSHLOCK 72");
            const juce::PathStrokeType flakeStroke(1.3f, juce::PathStrokeType::curved,
                                                   juce::PathStrokeType::rounded);
            for (const float side : {-1.0f, 1.0f})
            {
                // Each flake sits 24 units beyond the measured end of the title, left and right.
                // Its shadow is 0.5 right and 0.8 down.
                const float fx = cx + side * (0.5f * titleW + 24.0f);
                gu.setColour(juce::Colours::black.withAlpha(0.6f));
                gu.strokePath(snowflakePath(fx + 0.5f, 42.8f, 10.0f), flakeStroke);
                gu.setColour(HLCol::accent.withAlpha(0.85f));
                gu.strokePath(snowflakePath(fx, 42.0f, 10.0f), flakeStroke);
            }
            const float ruleY = 14.5f;
            const float makerW = textWidth(kerned(f(11.0f, true), 0.3f), "THE QUIET LANTERN");
            // The rules sit 10 to 60 units beyond each end of the maker's line, at y 14.5, the
            // middle of its 8 to 21 box.
            drawRule(gu, cx - 0.5f * makerW - 60.0f, cx - 0.5f * makerW - 10.0f, ruleY);
            drawRule(gu, cx + 0.5f * makerW + 10.0f, cx + 0.5f * makerW + 60.0f, ruleY);
            drawEngraved(gu, "CAPTURE. HOLD. REVEAL.", {cx - 170.0f, 63.0f, 340.0f, 13.0f},
                         kerned(f(10.5f, true), 0.32f), HLCol::accent, juce::Justification::centred, 0.5f);

            // Meters: bezels, captions and the dB scale (-66 dB empty, 0 dB full).
            for (const auto& meter : {inputMeter, outputMeter})
                drawRecess(gu, meter.expanded(3.0f, 3.0f), 4.5f, juce::Colour(0xFF03070C));
            const auto labelFont = kerned(f(10.0f, true), 0.12f);
            drawEngraved(gu, "INPUT", {inputMeter.getX() - 58.0f, inputMeter.getY(), 52.0f, 12.0f}, labelFont,
                         HLCol::dim, juce::Justification::centredRight, 0.5f);
            drawEngraved(gu, "OUTPUT", {outputMeter.getX() - 58.0f, outputMeter.getY(), 52.0f, 12.0f},
                         labelFont, HLCol::dim, juce::Justification::centredRight, 0.5f);
            const auto scaleFont = f(7.5f, false);
            for (const int db : {-66, -48, -36, -24, -18, -12, -6, 0})
            {
                // db / 66 + 1 maps −66 to 0 and 0 to 1 across the meter's inner 134 units,
                // starting 3 units in. So −66 lands at x 854, 0 at 988, and −12 at 854 + 0.818 ×
                // 134 ≈ 963.6.
                const float x = inputMeter.getX() + 3.0f +
                                (static_cast<float>(db) / 66.0f + 1.0f) * (inputMeter.getWidth() - 6.0f);
                gu.setColour(HLCol::dim.withAlpha(0.9f));
                gu.setFont(scaleFont);
                // The labels go in a 10-unit row at y 10.5, above the input meter, which starts at
                // y 24.
                gu.drawText(db == 0 ? "0" : juce::String(db), R(x - 10.0f, 10.5f, 20.0f, 10.0f),
                            juce::Justification::centred, false);
                gu.setColour(HLCol::sub);
                gu.drawLine(x, outputMeter.getBottom() + 4.0f, x,
                            outputMeter.getBottom() + (db % 12 == 0 ? 8.0f : 6.5f), 1.0f);
                gu.drawLine(x, inputMeter.getBottom() + 4.5f, x, inputMeter.getBottom() + 6.5f, 0.8f);
            }

            // Seat of the trim's value box.
            drawRecess(gu, {1007.0f, 66.0f, 70.0f, 20.0f}, 5.0f, juce::Colour(0xFF050B12), 0.7f);
            // The header lamp gets a red glass; the freeze lamp in drawPanels gets a blue one.
            drawLampSocket(gu, headerLed, juce::Colour(0xFF3A0E0A));
            drawEngraved(gu, "ON", {headerLed.getX() - 10.0f, headerLed.getBottom() + 5.0f, 33.0f, 9.0f},
                         kerned(f(7.5f, true), 0.2f), brassDim, juce::Justification::centred, 0.4f);
        });
}

void drawPanels(ArtCanvas& canvas)
{
    // Six plates, each with a different seed (11 to 16) and a different sheen position.
    drawPanelPlate(canvas, freezePanel, 11, 0.3f);
    drawPanelPlate(canvas, cardPanel, 12, 0.5f);
    drawPanelPlate(canvas, envelopePanel, 13, 0.62f);
    drawPanelPlate(canvas, motionPanel, 14, 0.4f);
    drawPanelPlate(canvas, outputPanel, 15, 0.6f);
    drawPanelPlate(canvas, macroPanel, 16, 0.35f);

    canvas.inUnits(
        [](juce::Graphics& gu)
        {
            drawPanelTitle(gu, freezePanel, "FREEZE", false);
            drawLampSocket(gu, freezeLed, juce::Colour(0xFF163250));
            drawPanelTitle(gu, envelopePanel, "ENVELOPE", true);
            drawPanelTitle(gu, motionPanel, "MOTION", true);
            // The output panel carries no title: the value boxes of TEXTURE and DRIFT hang over its top.

            for (std::size_t i = 0; i < faders.size(); ++i)
            {
                const auto& fader = faders[i];
                drawFaderWell(gu, fader);
                // Faders below y 300 (MIX and CHASE) put their caption at 349 and icon at 375,
                // inside the output plate that starts at 323. The others use 134 and 159.
                const bool output = fader.bounds.getY() > 300.0f;
                drawFaderHeader(gu, fader, output ? 349.0f : 134.0f, output ? 375.0f : 159.0f);
            }

            // The ARM and CLEAR buttons sit in one tray.
            drawRecess(gu, {53.0f, 437.0f, 269.0f, 55.0f}, 10.0f, juce::Colour(0xFF08101A));
        });
}

void drawMacros(ArtCanvas& canvas)
{
    canvas.inUnits(
        [](juce::Graphics& gu)
        {
            const auto captionFont = kerned(f(10.5f, true), 0.16f);
            for (int i = 0; i < 7; ++i)
            {
                // Each socket has three layers: a radial shadow of radius 44, a dark disc of
                // radius 37.5, and a thin ring at radius 38.
                const auto c = macroKnobCentre(i);
                drawEngraved(gu, macroNames[static_cast<std::size_t>(i)],
                             {c.x - 60.0f, 521.0f, 120.0f, 12.0f}, captionFont,
                             HLCol::ink.withAlpha(static_cast<juce::uint8>(0xF2)),
                             juce::Justification::centred, 0.5f);
                // The knob's socket and the scale around it.
                gu.setGradientFill(juce::ColourGradient(juce::Colours::black.withAlpha(0.75f), c.x, c.y,
                                                        juce::Colours::transparentBlack, c.x, c.y + 44.0f,
                                                        true));
                gu.fillEllipse(c.x - 44.0f, c.y - 44.0f, 88.0f, 88.0f);
                gu.setColour(juce::Colour(0xFF05090E));
                gu.fillEllipse(c.x - 37.5f, c.y - 37.5f, 75.0f, 75.0f);
                gu.setColour(juce::Colour(0x99B49A70));
                gu.drawEllipse(c.x - 38.0f, c.y - 38.0f, 76.0f, 76.0f, 0.8f);
                if (i > 0)
                {
                    // A groove between neighbouring knobs.
                    const float x = macroPanel.getX() + macroPanel.getWidth() * static_cast<float>(i) / 7.0f;
                    gu.setColour(juce::Colours::black.withAlpha(0.55f));
                    gu.drawLine(x, 532.0f, x, 612.0f, 1.2f);
                    gu.setColour(juce::Colours::white.withAlpha(0.07f));
                    gu.drawLine(x + 1.0f, 532.0f, x + 1.0f, 612.0f, 0.8f);
                }
            }

            // Panel name along the left edge.
            const juce::Graphics::ScopedSaveState state(gu);
            // The quarter turn anticlockwise about (52, 571) stands the text box on end around
            // that point, so the word reads from bottom to top. The save state removes the turn
            // when the lambda returns.
            gu.addTransform(
                juce::AffineTransform::rotation(-juce::MathConstants<float>::halfPi, 52.0f, 571.0f));
            drawEngraved(gu, "MACROS", {52.0f - 45.0f, 571.0f - 7.0f, 90.0f, 14.0f},
                         kerned(f(10.0f, true), 0.3f), brassInk, juce::Justification::centred, 0.5f);
        });

    // Knob pictures: the first at its cut, the others centred on their sockets.
    const auto picture = macroKnobCut.toFloat();
    // Every macro knob uses the first cut's pixel size. For knobs 1 to 6, only the rectangle's
    // centre moves, to the socket centre converted from units into canvas.g's pixel coordinates.
    drawKnob(canvas.g, picture, macroKnobLook());
    for (int i = 1; i < 7; ++i)
    {
        const auto c = macroKnobCentre(i).transformedBy(canvas.toPixels());
        drawKnob(canvas.g, picture.withCentre(c), macroKnobLook());
    }
}

void drawFooter(ArtCanvas& canvas)
{
    canvas.inUnits(
        [](juce::Graphics& gu)
        {
            const auto font = kerned(f(11.0f, true), 0.22f);
            // Both taglines sit 9 units below the footer's top, in 15-unit boxes. The right one
            // ends 24 units from the right edge, mirroring the left one's 24-unit inset.
            const float y = footerRect.getY() + 9.0f;
            drawEngraved(gu, "DETECT. CAPTURE. TRANSFORM.", {24.0f, y, 270.0f, 15.0f}, font, HLCol::dim,
                         juce::Justification::centredLeft, 0.6f);
            drawEngraved(gu, "FREEZE TIME. REVEAL TRUTH.", {unitsWide - 24.0f - 270.0f, y, 270.0f, 15.0f},
                         font, HLCol::dim, juce::Justification::centredRight, 0.6f);
        });
}
} // namespace

juce::Image draw()
{
    // The image is RGB with no alpha, so the panel is opaque. Each call below paints over the ones
    // before it, which sets the layering: background, header, plates, card, macros, footer.
    ArtCanvas canvas(widthPx, heightPx, unitsWide, unitsHigh, juce::Image::RGB);
    drawBackground(canvas);
    drawHeader(canvas);
    drawPanels(canvas);
    drawCard(canvas, wantedCard);
    drawMacros(canvas);
    drawFooter(canvas);
    return canvas.image;
}
} // namespace mainart
