/*
 * Paints a take's peak overview as bars scaled by displayGain. When not live, it also dims the
 * area outside the trim region and draws the fade ramps, the handles and the playhead. mouseDown
 * hit-tests the handles within kHandleReach to pick a dragMode and then runs mouseDrag at once.
 * mouseDrag maps x to a 0–1 fraction, then either moves a trim or fade value and reports all four
 * values through onEdit, or in seek mode reports the fraction through onSeek. While live, or while
 * the overview is empty, presses do nothing.
 */
#include "editor/VaultWaveLane.h"

#include "ui/Palette.h"
#include "ui/PanelFonts.h"

// The lane keeps 3 pixels clear at each end: a fraction f sits at x = f * (width - 6) + 3.

namespace
{
constexpr float kHandleReach = 7.0f;
// The trim region is kept at least 2% of the take wide.
constexpr float kMinRegion = 0.02f;
} // namespace

VaultWaveLane::VaultWaveLane()
{
    setTitle("Take waveform");
    setOpaque(false);
}

void VaultWaveLane::paint(juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    // The usable width is clamped to at least 1 so that a very narrow lane still maps fractions.
    const float r = std::max(1.0f, bounds.getWidth() - 6.0f);
    auto xOf = [r](float fraction) { return fraction * r + 3.0f; };

    g.setColour(HLCol::valBg);
    g.fillRoundedRectangle(bounds, 4.0f);

    const float h = bounds.getHeight();
    const float mid = h * 0.5f;
    if (overview.empty())
    {
        g.setColour(HLCol::border);
        g.drawRoundedRectangle(bounds.reduced(0.5f), 4.0f, 1.0f);
        g.setColour(failed ? juce::Colour(0xFFE0A040) : HLCol::sub);
        g.setFont(kerned(f(9.0f, true), 0.12f));
        g.drawText(failed ? "TAKE COULD NOT BE READ" : "SELECT A CAPTURE / RECORD A TAKE", bounds,
                   juce::Justification::centred, true);
        return;
    }

    // The overview as bars over the usable width.
    const auto n = overview.size();
    // Bars share the usable width equally. For example, a lane 886 px wide with 880 columns gives
    // 1 px per bar.
    const float step = r / static_cast<float>(n);
    juce::RectangleList<float> bars;
    for (size_t i = 0; i < n; ++i)
    {
        const float v = juce::jlimit(0.0f, 1.0f, overview[i] * displayGain);
        // Silent columns still get a hairline that is at least 1 px tall.
        const float half = std::max(0.5f, v * (mid - 3.0f));
        bars.addWithoutMerging(
            {3.0f + static_cast<float>(i) * step, mid - half, std::max(step, 0.6f), 2.0f * half});
    }
    g.setColour(live ? HLCol::ledRed.withAlpha(0.75f) : HLCol::accent.withAlpha(0.85f));
    g.fillRectList(bars);

    if (live)
    {
        // Recording: how far the take has come.
        const float x = xOf(juce::jlimit(0.0f, 1.0f, playhead));
        g.setColour(HLCol::ledRed);
        g.fillRect(x - 0.5f, 2.0f, 1.5f, h - 4.0f);
    }
    else
    {
        // Outside the trim region is dimmed.
        const float s = xOf(trimStart), e = xOf(trimEnd);
        g.setColour(juce::Colour(0xA0000000));
        g.fillRect(0.0f, 0.0f, s, h);
        g.fillRect(e, 0.0f, bounds.getWidth() - e, h);

        // Fades: ramps in the top third, with a handle at each knee.
        const float span = trimEnd - trimStart;
        // Fade lengths are fractions of the trim span. For example, a trim from 0.2 to 0.8 with
        // fadeIn 0.25 puts the knee at 0.2 + 0.25 × 0.6 = 0.35.
        const float fi = xOf(trimStart + fadeIn * span), fo = xOf(trimEnd - fadeOut * span);
        const float top = 3.0f, third = h / 3.0f;
        juce::Path ramps;
        ramps.startNewSubPath(s, third);
        ramps.lineTo(fi, top);
        ramps.lineTo(fo, top);
        ramps.lineTo(e, third);
        g.setColour(juce::Colour(0xFFE6C979).withAlpha(0.9f));
        g.strokePath(ramps, juce::PathStrokeType(1.2f));
        g.fillEllipse(fi - 3.0f, top - 3.0f + 0.5f, 6.0f, 6.0f);
        g.fillEllipse(fo - 3.0f, top - 3.0f + 0.5f, 6.0f, 6.0f);

        // Trim handles.
        g.setColour(HLCol::white);
        g.fillRect(s - 1.0f, 0.0f, 2.0f, h);
        g.fillRect(e - 1.0f, 0.0f, 2.0f, h);

        // The preview playhead is drawn only once it has moved past the very start.
        if (playhead > 0.0001f)
        {
            g.setColour(HLCol::white.withAlpha(0.85f));
            g.fillRect(xOf(juce::jlimit(0.0f, 1.0f, playhead)) - 0.5f, 1.0f, 1.2f, h - 2.0f);
        }
    }

    g.setColour(HLCol::border);
    g.drawRoundedRectangle(bounds.reduced(0.5f), 4.0f, 1.0f);
}

void VaultWaveLane::mouseDown(const juce::MouseEvent& e)
{
    dragMode = 0;
    if (live || overview.empty())
        return;

    const float r = static_cast<float>(getWidth() - 6);
    const float x = e.position.x;
    const float sx = trimStart * r + 3.0f, ex = trimEnd * r + 3.0f;
    // A press defaults to the end handle when it lands within reach, and to seeking otherwise. In
    // the top third, the fade knees are tested first and then the start handle. Below it, the
    // start handle takes priority over the end handle.
    int mode = std::abs(x - ex) < kHandleReach ? 2 : 5;
    if (e.position.y < static_cast<float>(getHeight()) / 3.0f)
    {
        const float fiX = (fadeIn * (trimEnd - trimStart) + trimStart) * r + 3.0f;
        const float foX = (trimEnd - (trimEnd - trimStart) * fadeOut) * r + 3.0f;
        if (std::abs(x - fiX) < kHandleReach)
            mode = 3;
        else if (std::abs(x - foX) < kHandleReach)
            mode = 4;
        else if (std::abs(x - sx) < kHandleReach)
            mode = 1;
    }
    else if (std::abs(x - sx) < kHandleReach)
    {
        mode = 1;
    }
    dragMode = mode;
    // Running mouseDrag straight away means that a click alone seeks or moves a handle, with no
    // motion needed.
    mouseDrag(e);
}

void VaultWaveLane::mouseDrag(const juce::MouseEvent& e)
{
    if (dragMode == 0 || live)
        return;
    const float r = static_cast<float>(getWidth() - 6);
    // For example, with a width of 886, an x of 443 gives p = 440 / 880 = 0.5.
    const float p = juce::jlimit(0.0f, 1.0f, (e.position.x - 3.0f) / std::max(r, 1.0f));

    if (dragMode == 5)
    {
        seekFraction = p;
        if (onSeek)
            onSeek(p);
    }
    else
    {
        // The span has a floor so the fade divisions never divide by zero or by a negative region.
        const float span = std::max(trimEnd - trimStart, kMinRegion);
        switch (dragMode)
        {
        case 1:
            // Each trim edge stays kMinRegion away from the other edge.
            trimStart = std::min(p, trimEnd - kMinRegion);
            break;
        case 2:
            trimEnd = std::max(p, trimStart + kMinRegion);
            break;
        case 3:
            fadeIn = juce::jlimit(0.0f, 1.0f, (p - trimStart) / span);
            break;
        case 4:
            fadeOut = juce::jlimit(0.0f, 1.0f, (trimEnd - p) / span);
            break;
        default:
            break;
        }
        // The two fades together never exceed the region; the fade not being dragged gives way,
        // except in fade-in mode. For example, with fadeOut at 0.6, dragging fadeIn to 0.7 sets
        // fadeIn to 0.4.
        if (fadeIn + fadeOut > 1.0f)
        {
            if (dragMode == 3)
                fadeIn = 1.0f - fadeOut;
            else
                fadeOut = 1.0f - fadeIn;
        }
        if (onEdit)
            onEdit(trimStart, trimEnd, fadeIn, fadeOut);
    }
    repaint();
}
