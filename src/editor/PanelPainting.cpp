/*
 * Paints everything on the canvas that is not a control. paintCanvas chooses between the
 * full-vault layout, where the whole window is one cached layer, and the normal layout, which
 * paints the main art or its procedural fallback when the art is invalid, then the speed badge,
 * markers and recording lamp, and a cached drawer layer when a drawer is open. Captions and
 * readouts that carry live values are painted uncached on top. Two editor-owned images are reused
 * between paints: scaledArt, remade when the physical scale changes, and drawerLayer, remade when
 * the scale, area or state key changes. Parameters are read through rawParam and live engine
 * values from proc.published atomics.
 */
#include "editor/PluginEditor.h"

#include "editor/PanelArt.h"
#include "editor/Readouts.h"
#include "ui/Palette.h"
#include "ui/PanelDrawing.h"
#include "ui/PanelFonts.h"

#include <cmath>

// Everything on the canvas that is not a control: the panel art (or the painted fallback panel), the
// speed badge and musical markers, the lamps, the drawers' backgrounds and their captions and readouts.

namespace
{
using juce::Colour;
using juce::Justification;

// Separator placed between the parts of a title, such as the vault name and the track name.
const juce::String kDot = juce::String::fromUTF8("\xc2\xb7");

// Draws one line of text; the trailing true makes text too wide for its box end in an ellipsis
// instead of spilling out.
void text(juce::Graphics& g, const juce::String& s, juce::Rectangle<float> box, juce::Font font,
          Colour colour, Justification just = Justification::centred)
{
    g.setColour(colour);
    g.setFont(font);
    g.drawText(s, box, just, true);
}

void text(juce::Graphics& g, const juce::String& s, juce::Rectangle<int> box, juce::Font font, Colour colour,
          Justification just = Justification::centred)
{
    text(g, s, box.toFloat(), font, colour, just);
}

// The drawer texture laid over an area at the given opacity; nothing when the sheet did not decode.
void drawTexture(juce::Graphics& g, juce::Rectangle<float> area, float opacity)
{
    // Goes through nanoDrawerTexture, so under ScopedArtUnavailable the panels get no texture
    // either.
    const auto texture = nanoDrawerTexture();
    if (!texture.isValid() || area.isEmpty())
        return;
    // The tiling is anchored at the canvas origin, so the texture lines up across neighbouring
    // areas that are filled separately.
    g.setTiledImageFill(texture, 0, 0, opacity);
    g.fillRect(area);
}

// A round panel lamp lit to `level` (0 to 1) in `lit`, with a halo `haloSize` units wide.
void drawLamp(juce::Graphics& g, juce::Rectangle<float> r, float level, Colour lit = HLCol::ink,
              float haloSize = 3.5f, float haloAlpha = 0.35f)
{
    const float l = juce::jlimit(0.0f, 1.0f, level);
    // Below 2% the halo is left out entirely; at level 0.5 the halo takes alpha 0.35 * 0.5 =
    // 0.175.
    if (l > 0.02f)
    {
        g.setColour(lit.withAlpha(haloAlpha * l));
        g.fillEllipse(r.expanded(haloSize));
    }
    // The body blends from an unlit dark colour to the lit colour in proportion to the level.
    g.setColour(Colour(0xFF122A40).interpolatedWith(lit, l));
    g.fillEllipse(r);
    g.setColour(HLCol::border);
    g.drawEllipse(r, 1.0f);
}

// Builds the small icon drawn above a fader, centred on (cx, cy); unknown numbers give an empty
// path.
juce::Path iconPath(int icon, float cx, float cy)
{
    juce::Path p;
    switch (icon)
    {
    case 1:
        return snowflakePath(cx, cy, 7.0f);
    case 2: // clock
        p.addEllipse(cx - 6.5f, cy - 6.5f, 13.0f, 13.0f);
        p.startNewSubPath(cx, cy);
        p.lineTo(cx, cy - 4.5f);
        p.startNewSubPath(cx, cy);
        p.lineTo(cx + 3.5f, cy + 1.5f);
        return p;
    case 3: // attack: a rise
        p.startNewSubPath(cx - 9.0f, cy + 5.0f);
        p.quadraticTo(cx - 2.0f, cy + 3.0f, cx + 1.0f, cy - 5.0f);
        p.lineTo(cx + 9.0f, cy - 5.0f);
        return p;
    case 4: // decay: a fall to a level
        p.startNewSubPath(cx - 9.0f, cy - 5.0f);
        p.quadraticTo(cx - 5.0f, cy + 2.0f, cx + 1.0f, cy + 1.0f);
        p.lineTo(cx + 9.0f, cy + 1.0f);
        return p;
    case 5: // sustain: a held level
        p.startNewSubPath(cx - 9.0f, cy + 5.0f);
        p.lineTo(cx - 6.0f, cy - 2.0f);
        p.lineTo(cx + 6.0f, cy - 2.0f);
        p.lineTo(cx + 9.0f, cy + 5.0f);
        return p;
    case 6: // release: a long tail
        p.startNewSubPath(cx - 9.0f, cy - 4.0f);
        p.quadraticTo(cx - 4.0f, cy + 5.0f, cx + 9.0f, cy + 5.0f);
        return p;
    case 7: // dot grid
        // A 3 x 3 grid of dots, 5 units apart across and 4 apart down.
        for (int i = -1; i <= 1; ++i)
            for (int j = -1; j <= 1; ++j)
                p.addEllipse(cx + static_cast<float>(i) * 5.0f - 1.2f,
                             cy + static_cast<float>(j) * 4.0f - 1.2f, 2.4f, 2.4f);
        return p;
    case 8: // waves
        for (int row = 0; row < 2; ++row)
        {
            const float y = cy - 2.5f + static_cast<float>(row) * 5.0f;
            p.startNewSubPath(cx - 9.0f, y);
            // Eighteen one-unit steps span x from -9 to +9 around the centre, each lifted by a
            // sine of amplitude 2.
            for (int k = 1; k <= 18; ++k)
                p.lineTo(cx - 9.0f + static_cast<float>(k),
                         y + 2.0f * std::sin(static_cast<float>(k) * 0.7f));
        }
        return p;
    case 9: // linked rings
        p.addEllipse(cx - 8.0f, cy - 4.5f, 9.0f, 9.0f);
        p.addEllipse(cx - 1.0f, cy - 4.5f, 9.0f, 9.0f);
        return p;
    case 10: // target
        p.addEllipse(cx - 6.5f, cy - 6.5f, 13.0f, 13.0f);
        p.addEllipse(cx - 3.0f, cy - 3.0f, 6.0f, 6.0f);
        return p;
    default:
        return p;
    }
}

// A case-sensitive substring test; "SAVE FAILED" counts as a warning through "FAIL", and "NOT "
// keeps its space so that only the separate word matches.
bool statusIsWarning(const juce::String& s)
{
    return s.contains("FAIL") || s.contains("MISSING") || s.contains("NOT ") || s.contains("EMPTY");
}

// A non-positive rate gives zero seconds and so "0 ms". At 44100 Hz, 22050 samples is 0.5 s and
// shows as "500 ms", while 88200 samples shows as "2.00 s".
juce::String takeLengthText(int samples, double rate)
{
    const double seconds = rate > 0.0 ? static_cast<double>(samples) / rate : 0.0;
    if (seconds < 1.0)
        return juce::String(juce::roundToInt(seconds * 1000.0)) + " ms";
    return juce::String(seconds, 2) + " s";
}
} // namespace

//==============================================================================
void Hushlock72Editor::paintCanvas(juce::Graphics& g)
{
    g.fillAll(HLCol::bg);
    const auto trackName = proc.getTrackName().toUpperCase();
    const auto vaultTitle =
        trackName.isNotEmpty() ? "EVIDENCE VAULT " + kDot + " " + trackName : juce::String("EVIDENCE VAULT");
    // Encodes every state the cached layer's look depends on; with the advanced drawer open, the
    // vault shut, no full vault, shift 0 and no track name it reads "a--0EVIDENCE VAULT", and any
    // change to it forces a redraw of the layer.
    const auto layerKey = juce::String(advOpen ? "a" : "-") + (vaultOpen ? "v" : "-") +
                          (vaultFull ? "f" : "-") + juce::String(drawerShift()) + vaultTitle;

    if (vaultFull)
    {
        // In full-vault mode the whole 1180 x 800 window, background and vault panels alike, is
        // one cached picture.
        paintCachedLayer(g, {0, 0, 1180, 800}, layerKey,
                         [&](juce::Graphics& lg)
                         {
                             paintFullVaultBackground(lg);
                             drawVaultPanels(lg, vaultTitle);
                         });
    }
    else
    {
        // When the repaint touches only the drawers below the art and its strip, the main art is
        // not painted at all.
        if (!g.clipRegionIntersects({0, 0, 1180, footerRect.getBottom() + 54}))
        {
            // Only the drawers need painting.
        }
        else if (art.isValid())
            paintMainArt(g);
        else
            paintMainFallback(g);
        // The badge, the markers and the lamp change with live values, so they are painted on each
        // paint, outside any cache.
        paintSpeedBadge(g);
        if (rawParam("adv_musical_speed") > 0.5f)
            drawSpeedMusicalMarkers(g);
        paintRecordingLamp(g);
        if (advOpen || vaultOpen)
        {
            // Both drawers open stack to 504 units; one alone is 252, the same extent
            // paintDrawerBackground fills.
            const int extent = (advOpen && vaultOpen) ? 504 : 252;
            // The full vault and the drawers share the same single cache slot, so switching
            // between them redraws the layer each time.
            paintCachedLayer(g, {0, advDrawerRect.getY(), 1180, extent}, layerKey,
                             [&](juce::Graphics& lg)
                             {
                                 paintDrawerBackground(lg);
                                 if (advOpen)
                                 {
                                     drawPanel(lg, advCapturePanel, "CAPTURE");
                                     drawPanel(lg, advSpeedPanel, "SPEED");
                                     drawPanel(lg, advModePanel, "MODE");
                                     drawPanel(lg, advRandomPanel, "RANDOM");
                                 }
                                 if (vaultOpen)
                                     drawVaultPanels(lg, vaultTitle);
                             });
        }
    }
    // Captions are painted after the cached layer because they carry live values; each block is
    // skipped when the repaint region misses its panels.
    if ((vaultOpen || vaultFull) && g.clipRegionIntersects(vaultRecPanel.getUnion(vaultBrowsePanel)))
        paintVaultCaptions(g, trackName);
    if (advOpen && !vaultFull && g.clipRegionIntersects(advDrawerRect))
        paintAdvancedCaptions(g);
}

juce::Rectangle<int> Hushlock72Editor::recordCaptionArea() const
{
    const auto& a = vaultRecPanel;
    // Inset by 16 on each side and 34 tall; the full vault places it 12 units lower in the panel
    // than the drawer layout.
    return {a.getX() + 16, a.getY() + (vaultFull ? 196 : 184), a.getWidth() - 32, 34};
}

void Hushlock72Editor::paintCachedLayer(juce::Graphics& g, juce::Rectangle<int> area, const juce::String& key,
                                        const std::function<void(juce::Graphics&)>& draw)
{
    // The drawers' backgrounds and panels change only with the drawer state and the scale, and tiling
    // their texture is the costliest part of a paint: keep them as a picture at the painted scale.
    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    // The scale is compared with a small tolerance so tiny floating differences do not rebuild the
    // layer on every paint.
    if (!drawerLayer.isValid() || std::abs(scale - drawerLayerScale) > 1.0e-3f || key != drawerLayerKey ||
        area != drawerLayerArea)
    {
        drawerLayerScale = scale;
        drawerLayerKey = key;
        drawerLayerArea = area;
        // Sized in physical pixels: a 1180 x 252 area at scale 2 becomes 2360 x 504. The max with
        // 1 keeps an empty area from asking for a zero-sized image.
        drawerLayer = juce::Image(
            juce::Image::RGB, std::max(1, juce::roundToInt(static_cast<float>(area.getWidth()) * scale)),
            std::max(1, juce::roundToInt(static_cast<float>(area.getHeight()) * scale)), true);
        juce::Graphics lg(drawerLayer);
        // Translating first and then scaling lets the draw callback use canvas coordinates: a
        // point at the area's top-left lands on pixel (0, 0).
        lg.addTransform(juce::AffineTransform::translation(static_cast<float>(-area.getX()),
                                                           static_cast<float>(-area.getY()))
                            .scaled(scale));
        // The layer has no alpha channel, so it is first filled with the background colour that
        // the canvas itself shows.
        lg.fillAll(HLCol::bg);
        draw(lg);
    }
    // Already at the painted scale: a plain copy of pixels (nearest pixel, no resampling).
    juce::Graphics::ScopedSaveState save(g);
    g.setOpacity(1.0f); // an image is drawn at the current colour's opacity
    g.setImageResamplingQuality(juce::Graphics::lowResamplingQuality);
    g.drawImage(drawerLayer, area.toFloat());
}

void Hushlock72Editor::drawVaultPanels(juce::Graphics& g, const juce::String& title) const
{
    drawPanel(g, vaultRecPanel, title);
    drawPanel(g, vaultBrowsePanel, "CAPTURED EVIDENCE");
}

void Hushlock72Editor::paintMainArt(juce::Graphics& g)
{
    // The art is kept resampled to the size it shows at, so a repaint copies pixels instead of shrinking
    // the full-size picture every time; the copy is remade when the scale changes.
    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    // Remade only on a scale change; the costly high-quality resampling from the full-size picture
    // happens then and not on each paint.
    if (!scaledArt.isValid() || std::abs(scale - scaledArtScale) > 1.0e-3f)
    {
        scaledArtScale = scale;
        // The art fills the top 1180 x 659 canvas units, measured in physical pixels at the
        // current scale.
        scaledArt = art.rescaled(std::max(1, juce::roundToInt(1180.0f * scale)),
                                 std::max(1, juce::roundToInt(659.0f * scale)),
                                 juce::Graphics::highResamplingQuality);
    }
    // Physical pixels per canvas unit, needed to address regions of scaledArt in its own pixels;
    // they equal the scale up to rounding.
    const float kx = static_cast<float>(scaledArt.getWidth()) / 1180.0f;
    const float ky = static_cast<float>(scaledArt.getHeight()) / 659.0f;
    {
        juce::Graphics::ScopedSaveState save(g);
        g.setOpacity(1.0f); // an image is drawn at the current colour's opacity
        g.setImageResamplingQuality(juce::Graphics::lowResamplingQuality);
        g.drawImage(scaledArt, juce::Rectangle<float>(0.0f, 0.0f, 1180.0f, 659.0f));
    }

    // Version patch: plain footer from the left of the footer, then the version.
    g.drawImage(scaledArt, 505, 629, 150, 22, juce::roundToInt(305.0f * kx), juce::roundToInt(629.0f * ky),
                juce::roundToInt(150.0f * kx), juce::roundToInt(22.0f * ky));
    // Written over the 150 x 22 piece of the same row, taken from x 305, that was just copied over
    // x 505, so the text replaces what the art shows there.
    text(g, "VER 1.29.3", juce::Rectangle<int>(505, 629, 150, 22), kerned(f(9.5f, true), 0.18f),
         Colour(0xD98DA2B8));

    // Lower strip under the art.
    const juce::Rectangle<float> strip(0.0f, 659.0f, 1180.0f, 54.0f);
    // The 54-unit strip below the art: a dark fill, a faint texture, then a dark rule with a thin
    // light line just under it.
    g.setColour(Colour(0xFF07111C));
    g.fillRect(strip);
    drawTexture(g, strip, 0.22f);
    g.setColour(Colour(0xD9000000));
    g.fillRect(0.0f, 659.0f, 1180.0f, 1.2f);
    g.setColour(Colour(0x80B49A70));
    g.fillRect(0.0f, 660.2f, 1180.0f, 1.0f);

    const auto captionFont = kerned(f(8.5f, true), 0.12f);
    text(g, "SPEED BLEND", juce::Rectangle<int>(192, 679, 94, 12), captionFont, Colour(0xC7E6D1A0),
         Justification::centredRight);
    text(g, "MODEL HL-72  " + kDot + "  V1.29.3", juce::Rectangle<int>(916, 679, 240, 12), captionFont,
         Colour(0xA8E6D1A0), Justification::centredRight);

    // The VAULT button's resting plate: while the button itself stays undrawn at rest, the strip shows it.
    if (vaultButton.getProperties().contains("artRest") && vaultButton.isVisible())
    {
        // The plate sits 1 unit inside the button, with a shadow shifted 1.5 units down, so it
        // reads as the button at rest.
        const auto b = vaultButton.getBounds().toFloat().reduced(1.0f);
        g.setColour(Colour(0x73000000));
        g.fillRoundedRectangle(b.translated(0.0f, 1.5f), 7.0f);
        g.setGradientFill(juce::ColourGradient(
            HLCol::panel, b.getX(), b.getY(), HLCol::panelDeep.darker(0.2f), b.getX(), b.getBottom(), false));
        g.fillRoundedRectangle(b, 7.0f);
        g.setColour(HLCol::borderHi.withAlpha(0.65f));
        g.drawRoundedRectangle(b, 7.0f, 1.2f);
        text(g, vaultButton.getButtonText(), b, f(15.0f, false), HLCol::dim);
    }

    // Lamps: the freeze envelope and the power state.
    drawLamp(g, freezeLed.toFloat(), proc.published.envelopeLevel.load(std::memory_order_relaxed));
    // The bypass parameter counts as on from 0.5, and the red halo is shown only while the plug-in
    // runs.
    const bool bypassed = rawParam("bypass") >= 0.5f;
    const auto led = headerLed.toFloat();
    if (!bypassed)
    {
        g.setColour(HLCol::ledRed.withAlpha(static_cast<juce::uint8>(0x2E)));
        g.fillEllipse(led.expanded(3.0f));
    }
    g.setColour(bypassed ? Colour(0xFF54221C) : HLCol::ledRed);
    g.fillEllipse(led);
    g.setColour(Colour(0xFF1E2C3C));
    g.drawEllipse(led, 1.0f);
}

void Hushlock72Editor::paintMainFallback(juce::Graphics& g)
{
    // The fallback fills only the visible canvas height, with a darker gradient over the lower
    // 45%.
    const float h = static_cast<float>(visibleCanvasHeight());
    g.setGradientFill(
        juce::ColourGradient(Colour(0xFF0A1521), 0.0f, 0.0f, Colour(0xFF04070C), 0.0f, h, false));
    g.fillRect(0.0f, 0.0f, 1180.0f, h);
    g.setGradientFill(
        juce::ColourGradient(Colour(0x00000000), 0.0f, h * 0.55f, Colour(0x6614273A), 0.0f, h, false));
    g.fillRect(0.0f, h * 0.55f, 1180.0f, h * 0.45f);

    // Header.
    const auto header = headerRect.toFloat();
    g.setGradientFill(juce::ColourGradient(Colour(0xFF142436), 0.0f, header.getY(), Colour(0xFF08111B), 0.0f,
                                           header.getBottom(), false));
    g.fillRect(header);
    g.setColour(HLCol::border);
    g.fillRect(header.getX(), header.getBottom() - 1.0f, header.getWidth(), 1.0f);
    text(g, "THE QUIET LANTERN", juce::Rectangle<int>(420, 8, 340, 13), kerned(f(11.0f, true), 0.3f),
         HLCol::dim);
    const auto titleF = kerned(titleFont(33.0f), 0.04f);
    // The title is drawn twice: a dark copy 2 units lower as a shadow, then the white title on
    // top.
    text(g, "HUSHLOCK 72", juce::Rectangle<int>(380, 24, 420, 38), titleF, Colour(0xD904090F));
    text(g, "HUSHLOCK 72", juce::Rectangle<int>(380, 22, 420, 38), titleF, HLCol::white);
    text(g, "CAPTURE. HOLD. REVEAL.", juce::Rectangle<int>(420, 62, 340, 14), kerned(f(12.0f, true), 0.32f),
         HLCol::accent);
    text(g, "MODEL HL-72  " + kDot + "  V1.29.3", juce::Rectangle<int>(420, 76, 340, 12),
         kerned(f(9.0f, true), 0.18f), HLCol::dim);

    // Meter captions and scale.
    const auto meterFont = kerned(f(10.0f, true), 0.12f);
    text(g, "INPUT", juce::Rectangle<int>(796, 26, 52, 13), meterFont, HLCol::dim,
         Justification::centredRight);
    text(g, "OUTPUT", juce::Rectangle<int>(796, 54, 52, 13), meterFont, HLCol::dim,
         Justification::centredRight);
    // Both arrays must keep eight entries to match the loop count below; each label is centred at
    // its fixed x on the meter.
    const char* const scale[] = {"-66", "-48", "-36", "-24", "-18", "-12", "-6", "0"};
    const int scaleX[] = {842, 881, 908, 934, 948, 961, 974, 988};
    for (int i = 0; i < 8; ++i)
        text(g, scale[i], juce::Rectangle<int>(scaleX[i], 12, 20, 10), f(7.5f, false), HLCol::dim);

    // Power lamp.
    {
        const auto r = headerLed.toFloat();
        const bool running = rawParam("bypass") < 0.5f;
        g.setColour(Colour(0xFF0A121C));
        g.fillEllipse(r);
        g.setColour(Colour(0xFF1E2C3C));
        g.drawEllipse(r, 1.2f);
        const float cx = r.getCentreX(), cy = r.getCentreY(), radius = 0.28f * r.getWidth();
        juce::Path symbol;
        // JUCE measures arc angles clockwise from twelve o'clock, so the arc from 0.62 to 5.66
        // radians leaves a gap of about 1.24 radians at the top, where the line from above the
        // circle down towards the centre goes.
        symbol.addCentredArc(cx, cy, radius, radius, 0.0f, 0.62f, 5.66f, true);
        symbol.startNewSubPath(cx, cy - radius - 2.0f);
        symbol.lineTo(cx, cy - 1.0f);
        const juce::PathStrokeType stroke(1.8f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
        // While running, a wider, faint stroke of the same symbol is drawn under the sharp one as
        // a glow.
        if (running)
        {
            g.setColour(HLCol::ledRed.withAlpha(static_cast<juce::uint8>(0x2E)));
            g.fillEllipse(r.reduced(3.0f));
            g.setColour(HLCol::ledRed.withAlpha(static_cast<juce::uint8>(0x4C)));
            g.strokePath(symbol, juce::PathStrokeType(4.5f, juce::PathStrokeType::curved,
                                                      juce::PathStrokeType::rounded));
        }
        g.setColour(running ? HLCol::ledRed : Colour(0xFF54221C));
        g.strokePath(symbol, stroke);
    }

    drawPanel(g, freezePanel, "FREEZE");
    drawPanel(g, cardPanel, {});
    drawPanel(g, envelopePanel, "ENVELOPE");
    drawPanel(g, motionPanel, "MOTION");
    drawPanel(g, outputPanel, "OUTPUT");
    drawPanel(g, macroPanel, "MACROS");

    drawLamp(g, freezeLed.toFloat(), proc.published.envelopeLevel.load(std::memory_order_relaxed));

    // When the speed badge is shown, icon 0 makes drawFaderHeader stop after the caption, so no
    // icon is drawn where the badge sits above the speed fader.
    const bool badge = rawParam("adv_musical_speed") > 0.5f || rawParam("adv_pitch_mode") >= 1.0f;
    drawFaderHeader(g, *freezeSlider, "FREEZE", 1);
    drawFaderHeader(g, *speedSlider, "SPEED", badge ? 0 : 2);
    drawFaderHeader(g, *attackSlider, "ATTACK", 3);
    drawFaderHeader(g, *decaySlider, "DECAY", 4);
    drawFaderHeader(g, *sustainSlider, "SUSTAIN", 5);
    drawFaderHeader(g, *releaseSlider, "RELEASE", 6);
    drawFaderHeader(g, *textureSlider, "TEXTURE", 7);
    drawFaderHeader(g, *driftSlider, "DRIFT", 8);
    drawFaderHeader(g, *mixSlider, "MIX", 9);
    drawFaderHeader(g, *chaseSlider, "CHASE", 10);

    const auto blend = speedBlendSlider->getBounds();
    const auto smallFont = kerned(f(9.0f, true), 0.08f);
    const auto inkCaption = HLCol::ink.withAlpha(static_cast<juce::uint8>(0xE6));
    text(g, "SPEED", juce::Rectangle<int>(blend.getCentreX() - 40, blend.getY() - 26, 80, 11), smallFont,
         inkCaption);
    text(g, "BLEND", juce::Rectangle<int>(blend.getCentreX() - 40, blend.getY() - 15, 80, 11), smallFont,
         inkCaption);

    const char* const macroNames[] = {"BLEND", "DAMAGE", "MOTION", "SPACE", "DUST", "FOCUS", "OUTPUT"};
    const auto macroFont = kerned(f(11.0f, true), 0.16f);
    // At most seven names exist, so any macro slider past the seventh gets no caption.
    for (size_t i = 0; i < macroSliders.size() && i < 7; ++i)
    {
        const auto k = macroSliders[i]->getBounds();
        text(g, macroNames[i], juce::Rectangle<int>(k.getCentreX() - 60, macroPanel.getY() + 28, 120, 14),
             macroFont, HLCol::ink.withAlpha(static_cast<juce::uint8>(0xF2)));
    }

    const auto footerFont = kerned(f(11.0f, true), 0.22f);
    const auto footer = footerRect.withTrimmedLeft(24).withTrimmedRight(24);
    // Both mottos share one box, one justified to each side.
    text(g, "DETECT. CAPTURE. TRANSFORM.", footer, footerFont, HLCol::dim, Justification::centredLeft);
    text(g, "FREEZE TIME. REVEAL TRUTH.", footer, footerFont, HLCol::dim, Justification::centredRight);
}

void Hushlock72Editor::paintSpeedBadge(juce::Graphics& g)
{
    const bool musical = rawParam("adv_musical_speed") > 0.5f;
    // The float parameter is truncated to an int, so 1.0 is pitch mode 1 and anything below 1
    // counts as mode 0.
    const int pitchMode = static_cast<int>(rawParam("adv_pitch_mode"));
    if (!musical && pitchMode < 1)
        return;

    const auto badge =
        hl72readout::intervalBadge(proc.published.effectiveSpeed.load(std::memory_order_relaxed), pitchMode);
    const bool twoLines = pitchMode != 0;
    const auto fader = speedSlider->getBounds();
    juce::Rectangle<float> box;
    // Over the art the badge sits at a fixed height; in the fallback it sits 38 units above the
    // fader, where the fader's icon would otherwise be.
    if (art.isValid())
        box = {static_cast<float>(fader.getCentreX()) - 56.0f, 152.0f, 112.0f, twoLines ? 36.0f : 30.0f};
    else
        box = {static_cast<float>(fader.getCentreX()) - 56.0f, static_cast<float>(fader.getY() - 38), 112.0f,
               twoLines ? 34.0f : 24.0f};

    g.setColour(HLCol::valBg);
    g.fillRoundedRectangle(box, 5.0f);
    g.setColour(HLCol::accent.withAlpha(static_cast<juce::uint8>(0xCC)));
    g.drawRoundedRectangle(box, 5.0f, 1.2f);

    // With two lines the first takes 18 units starting 2 units down, and the second, 10 tall, sits
    // 20 units below it.
    const auto lineBox = twoLines ? box.withHeight(18.0f).translated(0.0f, 2.0f) : box;
    text(g, badge.line1, lineBox, kerned(f(12.5f, true), 0.04f), HLCol::white);
    if (badge.line2.isNotEmpty())
        text(g, badge.line2, lineBox.translated(0.0f, 20.0f).withHeight(10.0f), kerned(f(7.5f, true), 0.16f),
             HLCol::accent);
}

void Hushlock72Editor::drawSpeedMusicalMarkers(juce::Graphics& g) const
{
    const auto& fader = *speedSlider;
    const float cx = static_cast<float>(fader.getX()) + static_cast<float>(fader.getWidth()) * 0.5f;
    const float speed = proc.published.effectiveSpeed.load(std::memory_order_relaxed);
    // Speed 50 is unison and 25 units make 12 semitones; speed 64.58 gives (14.58 * 12 / 25) = 7,
    // so the +5th mark is lit. Clamped to two octaves either way.
    const int active = juce::jlimit(-24, 24, juce::roundToInt((speed - 50.0f) * 12.0f / 25.0f));
    const auto idle = HLCol::sub.withAlpha(static_cast<juce::uint8>(0xE6));

    auto yOf = [&](int semitones)
    {
        // The inverse of the line above: 12 semitones maps to value 75, which the fader turns into
        // a y position.
        const double value = 50.0 + static_cast<double>(semitones) * 25.0 / 12.0;
        return static_cast<float>(fader.getY()) + static_cast<float>(fader.getPositionOfValue(value));
    };

    // The lesser intervals get short unlabelled ticks, highlighted when active.
    for (int s : {-9, -5, -4, -3, 3, 4, 5, 9})
    {
        const float y = yOf(s);
        g.setColour(s == active ? HLCol::accent : idle);
        g.drawLine(cx + 11.0f, y, cx + 17.0f, y, s == active ? 1.6f : 1.0f);
    }

    struct Strong
    {
        int semitones;
        const char* label;
    };
    const Strong strong[] = {{-24, "-2Oct"}, {-12, "-Oct"}, {-7, "-5th"}, {0, "Uni"},
                             {7, "+5th"},    {12, "+Oct"},  {24, "+2Oct"}};
    for (const auto& mark : strong)
    {
        const float y = yOf(mark.semitones);
        // The remainder is 0 for unison as well as for the octaves, so the unison mark also gets
        // the thicker line and larger label.
        const bool octave = mark.semitones % 12 == 0;
        const auto colour = mark.semitones == active ? HLCol::accent : idle;
        g.setColour(colour);
        g.drawLine(cx + 11.0f, y, cx + 17.0f, y, octave ? 2.2f : 1.6f);
        text(g, mark.label, juce::Rectangle<float>(cx + 19.0f, y - 6.0f, 40.0f, 12.0f),
             f(octave ? 8.5f : 7.5f, true), colour, Justification::centredLeft);
        if (mark.semitones == active)
        {
            g.setColour(HLCol::accent.withAlpha(static_cast<juce::uint8>(0x59)));
            g.fillEllipse(cx + 5.0f, y - 2.5f, 5.0f, 5.0f);
        }
    }
}

void Hushlock72Editor::paintRecordingLamp(juce::Graphics& g)
{
    if (recGlow <= 0.01f)
        return;
    // recPhase below 0.5 gives full brightness, the rest of the cycle 30%, so the lamp blinks
    // while recGlow fades it as a whole.
    const float pulse = recPhase < 0.5f ? 1.0f : 0.3f;
    const auto b = vaultButton.getBounds().toFloat();
    const float x = b.getX(), cy = b.getCentreY();
    g.setColour(HLCol::ledRed.withAlpha(recGlow * pulse * 0.3f));
    // The halo and the dot share a centre 14 units left of the vault button.
    g.fillEllipse(x - 21.0f, cy - 7.0f, 14.0f, 14.0f);
    g.setColour(HLCol::ledRed.withAlpha(pulse * recGlow));
    g.fillEllipse(x - 18.0f, cy - 4.0f, 8.0f, 8.0f);
}

void Hushlock72Editor::paintFullVaultBackground(juce::Graphics& g)
{
    const juce::Rectangle<float> area(0.0f, 0.0f, 1180.0f, 800.0f);
    g.setColour(Colour(0xFF0D1927));
    g.fillRect(area);
    drawTexture(g, area, 0.34f);
    // A soft 8-unit shadow along the top, then a thin rule under it.
    g.setGradientFill(
        juce::ColourGradient(Colour(0x661B3046), 0.0f, 0.0f, Colour(0x001B3046), 0.0f, 8.0f, false));
    g.fillRect(0.0f, 0.0f, 1180.0f, 8.0f);
    g.setColour(Colour(0x73C3A870));
    g.fillRect(0.0f, 8.0f, 1180.0f, 1.0f);
    text(g, "HUSHLOCK 72  /  EVIDENCE VAULT EDITOR", juce::Rectangle<int>(452, 42, 480, 14),
         kerned(f(11.0f, true), 0.24f), Colour(0xBDE6D1A0), Justification::centredLeft);
    text(g, "MODEL HL-72  " + kDot + "  V1.29.3", juce::Rectangle<int>(452, 60, 480, 12),
         kerned(f(9.0f, true), 0.18f), HLCol::dim, Justification::centredLeft);
}

void Hushlock72Editor::paintDrawerBackground(juce::Graphics& g)
{
    const float top = static_cast<float>(advDrawerRect.getY());
    // Must match the extent paintCanvas uses for the cached area, or the layer would cut off or
    // leave unfilled the background.
    const float extent = (advOpen && vaultOpen) ? 504.0f : 252.0f;
    const juce::Rectangle<float> area(0.0f, top, 1180.0f, extent);
    g.setGradientFill(
        juce::ColourGradient(Colour(0xFF0E1A28), 0.0f, top, Colour(0xFF060C14), 0.0f, top + extent, false));
    g.fillRect(area);
    drawTexture(g, area, 0.24f);
    // A 12-unit shadow at the drawer's top edge, then rules along the top and both sides at x 0
    // and 1179.
    g.setGradientFill(
        juce::ColourGradient(Colour(0x99000000), 0.0f, top, Colour(0x00000000), 0.0f, top + 12.0f, false));
    g.fillRect(0.0f, top, 1180.0f, 12.0f);
    g.setColour(HLCol::borderHi.withAlpha(static_cast<juce::uint8>(0x99)));
    g.fillRect(0.0f, top, 1180.0f, 1.0f);
    g.setColour(HLCol::border.withAlpha(static_cast<juce::uint8>(0x73)));
    g.fillRect(0.0f, top, 1.0f, extent);
    g.fillRect(1179.0f, top, 1.0f, extent);
}

void Hushlock72Editor::paintVaultCaptions(juce::Graphics& g, const juce::String& trackName)
{

    const auto labelFont = kerned(f(9.5f, true), 0.14f);
    const Colour labelColour(0xFFC6B587);
    // Each caption sits 15 units above its combo box, 13 tall.
    const std::pair<const juce::ComboBox*, const char*> labels[] = {
        {&vaultSourceBox, "SOURCE"}, {&vaultRecModeBox, "RECORD MODE"}, {&vaultManualLenBox, "FIXED LENGTH"}};
    for (const auto& [box, caption] : labels)
        text(g, caption, box->getBounds().translated(0, -15).withHeight(13), labelFont, labelColour,
             Justification::centredLeft);

    const int state = proc.takeRecorder.recState.load();
    // recState values 1 and 2 both count as recording; any other value shows the idle caption.
    const bool recording = state == 1 || state == 2;
    const auto captionBox = recordCaptionArea().withHeight(20);
    if (recording)
    {
        // A non-positive sample rate falls back to 44100 so the division below never divides by
        // zero.
        const double rate =
            proc.takeRecorder.vaultSampleRate > 0.0 ? proc.takeRecorder.vaultSampleRate : 44100.0;
        const double seconds = proc.takeRecorder.takeWritten.load() / rate;
        // At 75.5 s this is 7550, shown as "REC 01:15.50": 7550 / 6000 = 1 minute, (75 % 60) = 15
        // seconds and 50 hundredths.
        const int hundredths = static_cast<int>(seconds * 100.0);
        const auto timer = juce::String::formatted("REC %02d:%02d.%02d", hundredths / 6000,
                                                   (hundredths / 100) % 60, hundredths % 100);
        const auto timerFont = titleFont(15.0f);
        // The dot is shown for eight ticks, then hidden for eight.
        if ((tickCount / 8) % 2 == 0)
        {
            g.setColour(HLCol::ledRed);
            g.fillEllipse(static_cast<float>(captionBox.getX()) + 4.0f,
                          static_cast<float>(captionBox.getCentreY()) - 4.5f, 9.0f, 9.0f);
        }
        text(g, timer, captionBox.withTrimmedLeft(20), timerFont, HLCol::ledRed, Justification::centredLeft);

        const auto statusBox = captionBox.translated(0, 22).withHeight(12);
        const auto statusFont = kerned(f(9.0f, true), 0.1f);
        // From 585 s, 15 s before the 10-minute limit the caption names, the status line turns
        // into a warning.
        if (seconds > 585.0)
            text(g, "NEAR THE 10 MIN LIMIT - STOPPING SOON", statusBox, statusFont, Colour(0xFFE0A040),
                 Justification::centredLeft);
        else
            text(g,
                 "RECORDING " +
                     juce::String(vaultSourceBox.getSelectedItemIndex() == 1 ? "FULL OUTPUT" : "WET ONLY") +
                     (trackName.isNotEmpty() ? " " + kDot + " " + trackName : juce::String(" - TWEAK AWAY")),
                 statusBox, statusFont, HLCol::dim, Justification::centredLeft);
    }
    else
    {
        const auto font = titleFont(13.0f);
        // Index 0, or -1 with nothing chosen, is the until-stop mode; other modes report the tempo
        // warning or the next take's length.
        if (vaultRecModeBox.getSelectedItemIndex() <= 0)
            text(g, "UNTIL STOP - MAX 10 MIN", captionBox, font, HLCol::accent, Justification::centredLeft);
        else if (proc.vaultTempoNeeded())
            text(g, "TEMPO UNAVAILABLE - USING 120 BPM", captionBox, font, Colour(0xFFE0A040),
                 Justification::centredLeft);
        else
            text(g,
                 "NEXT TAKE: " +
                     takeLengthText(proc.vaultResolvedLenSamples(), proc.takeRecorder.vaultSampleRate),
                 captionBox, font, HLCol::accent, Justification::centredLeft);
    }

    // The browse panel's bottom line: what happened last, or how the vault works.
    const auto& b = vaultBrowsePanel;
    juce::Rectangle<int> lineBox;
    // The status line's position follows the layout: full vault, zoomed vault or the normal
    // drawer.
    if (vaultFull)
        lineBox = {36, 633, 1108, 12};
    else if (vaultZoom)
        lineBox = {b.getX() + 12, b.getY() + 202, 724, 12};
    else
        lineBox = {b.getX() + 12, b.getY() + 214, 724, 11};
    if (vaultStatus.isNotEmpty())
        text(g, vaultStatus, lineBox, kerned(f(9.5f, true), 0.1f),
             statusIsWarning(vaultStatus) ? Colour(0xFFE0A040) : HLCol::dim, Justification::centredLeft);
    else
        text(g, "EVERY TAKE IS A 24-BIT WAV IN THE VAULT FOLDER / DRAG THE CHIP INTO YOUR DAW", lineBox,
             kerned(f(9.5f, true), 0.24f), HLCol::sub, Justification::centredLeft);
    // The rename hint has room only in the normal drawer layout.
    if (!vaultFull && !vaultZoom)
        text(g, "TYPE + ENTER TO RENAME", juce::Rectangle<int>(b.getX() + 474, b.getY() + 193, 262, 14),
             kerned(f(9.5f, true), 0.24f), HLCol::sub, Justification::centredLeft);
}

void Hushlock72Editor::paintAdvancedCaptions(juce::Graphics& g)
{
    // Each of the first three parameters is treated as a switch from above 0.5.
    const bool stakeout = rawParam("adv_engine") > 0.5f;
    const bool beat = rawParam("adv_stakeout_trig") > 0.5f;
    const bool musical = rawParam("adv_musical_speed") > 0.5f;
    const int pitchMode = static_cast<int>(rawParam("adv_pitch_mode"));

    const auto knobFont = kerned(f(10.5f, true), 0.16f);
    const Colour knobColour(0xFFE6D1A0);
    auto knobTitle = [&](const juce::Component& knob, const char* caption) {
        text(g, caption, juce::Rectangle<int>(knob.getX() - 8, knob.getY() - 16, 112, 12), knobFont,
             knobColour);
    };
    // Stakeout mode hides the sample time caption; its combo boxes below get other captions.
    if (!stakeout)
        knobTitle(*sampleTimeSlider, "SAMPLE TIME");
    knobTitle(*loopXfadeSlider, "LOOP XFADE");

    const auto labelFont = kerned(f(9.5f, true), 0.14f);
    const Colour labelColour(0xFFC8B789);
    auto label = [&](const juce::Component& box, const juce::String& caption)
    {
        text(g, caption, box.getBounds().translated(0, -15).withHeight(13), labelFont, labelColour,
             Justification::centredLeft);
    };
    label(sampleModeBox, stakeout ? "TRIGGER" : "MODE");
    label(syncDivBox, stakeout ? "RATE" : "LENGTH");
    if (!stakeout)
        label(quantBox, "QUANTIZE");
    else if (beat)
        label(stakeoutBeatBox, "SHAPE");
    label(engineBox, "ENGINE");
    label(freezeModeBox, "FREEZE MODE");
    label(eraBox, "MACRO ERA");
    label(driftStyleBox, "DRIFT STYLE");
    label(pitchModeBox, "PITCH BEHAVIOUR");

    if (rawParam("mac_era") > 0.5f)
        text(g, "PM: MOTION 50 / FOCUS 0 = FLAT",
             eraBox.getBounds().translated(0, 28).withHeight(12).withWidth(220), f(8.5f, false), labelColour,
             Justification::centredLeft);

    // Capture readout, under the capture controls.
    const auto& c = advCapturePanel;
    const juce::Rectangle<int> line1Box(c.getX() + 124, c.getY() + 172, 300, 18);
    if (stakeout)
    {
        // Not armed takes precedence; once armed, the hint tells beat pump from shaper.
        const char* hint = rawParam("arm") <= 0.5f ? "ON THE WIRE - PRESS ARM TO SHAPE"
                           : beat                  ? "ON THE WIRE - BEAT PUMP"
                                                   : "ON THE WIRE - SHAPER (SLIDERS: 50 = FLAT)";
        text(g, hint, line1Box.withX(c.getX() + 16).withWidth(c.getWidth() - 32), titleFont(13.0f),
             Colour(0xFFE6C979), Justification::centredLeft);
    }
    else
    {
        const auto readout = captureReadout();
        // Readouts of 15 characters or more use the smaller 13-unit font so they fit the 300-unit
        // box.
        text(g, readout.line1, line1Box, titleFont(readout.line1.length() >= 15 ? 13.0f : 15.0f),
             readout.warn ? Colour(0xFFE0A040) : Colour(0xFFE6C979), Justification::centredLeft);
        text(g, readout.line2, line1Box.translated(0, 20).withHeight(14), kerned(f(10.0f, true), 0.08f),
             labelColour, Justification::centredLeft);
    }

    // QUEUED lamp.
    {
        const auto r = queuedLed.toFloat();
        const bool pending = proc.published.capturePending.load(std::memory_order_relaxed);
        // While a capture is pending the lamp breathes between 0.1 and 1.0, advancing 0.35 radians
        // per tick, about 18 ticks per cycle.
        const float glow = pending ? 0.55f + 0.45f * std::sin(static_cast<float>(tickCount) * 0.35f) : 0.0f;
        drawLamp(g, r, glow, HLCol::accent, 4.0f, 0.3f);
        text(g, "QUEUED", juce::Rectangle<float>(r.getCentreX() - 30.0f, r.getBottom() + 3.0f, 60.0f, 11.0f),
             kerned(f(9.0f, true), 0.12f), labelColour);
    }

    // Shown only outside stakeout, with sample mode id 2 selected and no valid host tempo.
    if (!stakeout && sampleModeBox.getSelectedId() == 2 &&
        !proc.published.tempoValid.load(std::memory_order_relaxed))
        text(g, "NO HOST TEMPO - USING FREE",
             syncDivBox.getBounds().translated(0, 30).withHeight(12).withWidth(300),
             kerned(f(9.5f, true), 0.1f), Colour(0xFFE0A040), Justification::centredLeft);

    // Speed panel.
    const auto& s = advSpeedPanel;
    // Pitch modes take precedence over the musical speed switch; the grey colour below marks the
    // all-off case.
    const char* hint = pitchMode == 1   ? "SLIDER SHIFTS PITCH - TIME LOCKED"
                       : pitchMode == 2 ? "SLIDER SHIFTS TIME - PITCH LOCKED"
                       : musical        ? "SPEED LANDS ON MUSICAL INTERVALS"
                                        : "SNAP SPEED TO MUSICAL INTERVALS";
    text(g, hint, juce::Rectangle<int>(s.getX() + 12, s.getY() + 24, s.getWidth() - 24, 12),
         kerned(f(9.0f, true), 0.1f), (!musical && pitchMode == 0) ? HLCol::sub : HLCol::accent);

    if (musical || pitchMode != 0)
    {
        const float speed = proc.published.effectiveSpeed.load(std::memory_order_relaxed);
        const auto badge = hl72readout::intervalBadge(speed, pitchMode);
        const auto under = pitchModeBox.getBounds();
        text(g, badge.line1, juce::Rectangle<int>(s.getX() + 8, under.getBottom() + 4, s.getWidth() - 16, 20),
             titleFont(16.0f), HLCol::ink);
        // Speed 75 is +12 semitones and shows "2.00x"; speed 25 is -12 and shows "0.500x", ratios
        // under 1 getting three decimals.
        const double semitones = (static_cast<double>(speed) - 50.0) * 12.0 / 25.0;
        const double ratio = std::pow(2.0, semitones / 12.0);
        const char* unit = pitchMode == 1 ? "x PITCH" : pitchMode == 2 ? "x TIME" : "x SPEED";
        text(g, juce::String(ratio, ratio < 1.0 ? 3 : 2) + unit,
             juce::Rectangle<int>(s.getX() + 8, under.getBottom() + 24, s.getWidth() - 16, 14),
             f(10.5f, true), HLCol::accent);
    }

    // A fixed footer caption across the bottom 12 units of the drawer.
    text(g, "EVIDENCE DRAWER / DEFAULTS = THE PM PEDAL, UNTOUCHED",
         juce::Rectangle<int>(0, advDrawerRect.getBottom() - 12, 1180, 12), kerned(f(9.5f, true), 0.24f),
         Colour(0xFF9A8966));
}

//==============================================================================
void Hushlock72Editor::drawPanel(juce::Graphics& g, juce::Rectangle<int> area,
                                 const juce::String& title) const
{
    const auto r = area.toFloat();
    g.setColour(Colour(0xB2000000));
    // A dark copy of the panel 3 units lower serves as its drop shadow.
    g.fillRoundedRectangle(r.translated(0.0f, 3.0f), 10.0f);

    juce::Path body;
    body.addRoundedRectangle(r, 10.0f);
    g.setColour(Colour(0xFF111C2A));
    g.fillPath(body);
    {
        juce::Graphics::ScopedSaveState save(g);
        // The texture and the shading are clipped to the rounded body, so they do not cover the
        // corners.
        g.reduceClipRegion(body);
        drawTexture(g, r, 0.3f);
        g.setGradientFill(juce::ColourGradient(Colour(0x14FFFFFF), 0.0f, r.getY(), Colour(0x33000000), 0.0f,
                                               r.getBottom(), false));
        g.fillRect(r);
    }

    // Four outlines, each 1 unit further in with a radius 1 smaller, so the corners stay
    // concentric.
    g.setColour(Colour(0xF205070A));
    g.drawRoundedRectangle(r, 10.0f, 1.5f);
    g.setColour(Colour(0x99B49A70));
    g.drawRoundedRectangle(r.reduced(1.0f), 9.0f, 1.0f);
    g.setColour(Colour(0x1FFFFFFF));
    g.drawRoundedRectangle(r.reduced(2.0f), 8.0f, 0.8f);
    g.setColour(Colour(0xE01B2835));
    g.drawRoundedRectangle(r.reduced(3.0f), 7.0f, 1.0f);

    // One screw 11 units in from each corner.
    drawScrew(g, r.getX() + 11.0f, r.getY() + 11.0f);
    drawScrew(g, r.getRight() - 11.0f, r.getY() + 11.0f);
    drawScrew(g, r.getX() + 11.0f, r.getBottom() - 11.0f);
    drawScrew(g, r.getRight() - 11.0f, r.getBottom() - 11.0f);

    if (title.isNotEmpty())
    {
        const auto font = kerned(f(13.5f, true), 0.28f);
        // The title box is capped at the panel width less 60, leaving 30 units on each side for
        // the rules drawn beside it.
        const float w = std::min(font.getStringWidthFloat(title) + 4.0f, r.getWidth() - 60.0f);
        const juce::Rectangle<float> box(r.getCentreX() - w * 0.5f, r.getY() + 5.0f, w, 16.0f);
        text(g, title, box, font, Colour(0xFFE7D1A0));
        g.setColour(Colour(0xA6C2A66E));
        g.fillRect(box.getX() - 30.0f, box.getCentreY(), 22.0f, 1.0f);
        g.fillRect(box.getRight() + 8.0f, box.getCentreY(), 22.0f, 1.0f);
    }
}

void Hushlock72Editor::drawFaderHeader(juce::Graphics& g, const juce::Slider& fader,
                                       const juce::String& caption, int icon) const
{
    const auto b = fader.getBounds();
    // The caption sits 40 units above the fader and is 20 units wider than it, so short faders
    // keep their caption whole.
    text(g, caption, juce::Rectangle<int>(b.getX() - 10, b.getY() - 40, b.getWidth() + 20, 14),
         kerned(f(11.5f, true), 0.16f), HLCol::white.withAlpha(static_cast<juce::uint8>(0xF2)));
    if (icon <= 0)
        return;
    // The icon is centred 15 units above the fader, below the caption.
    const auto path = iconPath(icon, static_cast<float>(b.getCentreX()), static_cast<float>(b.getY() - 15));
    g.setColour(HLCol::accent.withAlpha(static_cast<juce::uint8>(0xE6)));
    // The dot grid is made of closed ellipses and is filled; all other icons are open lines and
    // are stroked.
    if (icon == 7)
        g.fillPath(path);
    else
        g.strokePath(path,
                     juce::PathStrokeType(1.4f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}
