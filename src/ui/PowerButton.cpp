/*
 * Paints the bypass toggle: a dark rounded body, a rim whose colour follows the toggle state (and,
 * when on, the hover highlight), a power symbol made of an open arc and a stem, and, only when
 * off, an outer glow ring.
 */
#include "ui/PowerButton.h"

#include "ui/Palette.h"

PowerButton::PowerButton() : juce::Button("power")
{
    // Clicking must not take the keyboard away from the host; the button stays reachable by Tab.
    setMouseClickGrabsKeyboardFocus(false);
    setTitle("Bypass");
    setHelpText("On: the plug-in passes its input through untouched.");
}

void PowerButton::paintButton(juce::Graphics& g, bool highlighted, bool)
{
    const bool on = getToggleState();
    const auto w = static_cast<float>(getWidth());
    const auto h = static_cast<float>(getHeight());
    const juce::Rectangle<float> r(2.0f, 2.0f, juce::jmax(0.0f, w - 4.0f), juce::jmax(0.0f, h - 4.0f));

    g.setColour(HLCol::panelDeep);
    g.fillRoundedRectangle(r, 6.0f);

    if (on)
        g.setColour(highlighted ? HLCol::border : HLCol::border.withAlpha(0.7f));
    else
        g.setColour(HLCol::accent);
    g.drawRoundedRectangle(r, 6.0f, 1.3f);

    const float cx = w / 2.0f;
    const float cy = h / 2.0f + 1.0f;
    // At a width of 30 the radius is 0.26 × 26 = 6.76; at a width of 4 px or less no symbol is
    // stroked.
    const float radius = 0.26f * (w - 4.0f);
    if (radius > 0.0f)
    {
        juce::Path symbol;
        symbol.addCentredArc(cx, cy, radius, radius, 0.0f, 0.6f, juce::MathConstants<float>::twoPi - 0.6f,
                             true);
        // The stem starts 3 px above the arc's top and stops 2 px above its centre, passing
        // through the gap left at the top of the arc.
        symbol.startNewSubPath(cx, h / 2.0f - radius - 2.0f);
        symbol.lineTo(cx, h / 2.0f - 1.0f);
        g.setColour(on ? HLCol::sub : HLCol::ink);
        g.strokePath(symbol,
                     juce::PathStrokeType(2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    if (!on)
    {
        g.setColour(HLCol::accent.withAlpha(static_cast<juce::uint8>(0x4C)));
        g.drawRoundedRectangle(
            juce::Rectangle<float>(0.5f, 0.5f, juce::jmax(0.0f, w - 1.0f), juce::jmax(0.0f, h - 1.0f)), 7.0f,
            2.0f);
    }
}
