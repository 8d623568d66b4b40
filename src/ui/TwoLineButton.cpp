/*
 * Paints a push button with a large bold caption over a small second line, in a red or a plain
 * style fixed at construction. The layers are drawn in order: a shadow, a vertical gradient body,
 * a rim, an extra glow for a lit red button, then the two text lines. setLines changes both lines
 * and the title together.
 */
#include "ui/TwoLineButton.h"

#include "ui/Palette.h"
#include "ui/PanelFonts.h"

TwoLineButton::TwoLineButton(const juce::String& top, const juce::String& bottom, bool redStyle)
    : juce::Button(top), topText(top), bottomText(bottom), redToggle(redStyle)
{
    // Clicking must not take the keyboard away from the host; the button stays reachable by Tab.
    setMouseClickGrabsKeyboardFocus(false);
    setTitle(top + " " + bottom);
}

void TwoLineButton::setLines(const juce::String& top, const juce::String& bottom)
{
    topText = top;
    bottomText = bottom;
    setTitle(top + " " + bottom);
    repaint();
}

void TwoLineButton::paintButton(juce::Graphics& g, bool highlighted, bool down)
{
    // Red buttons light from the toggle state; plain ones light only while the mouse holds them
    // down.
    const bool lit = redToggle ? getToggleState() : down;
    const auto w = static_cast<float>(getWidth());
    const auto h = static_cast<float>(getHeight());
    const juce::Rectangle<float> r(1.5f, 1.5f, juce::jmax(0.0f, w - 3.0f), juce::jmax(0.0f, h - 3.0f));

    const auto base = redToggle ? (lit ? HLCol::red : HLCol::redDeep.darker(0.2f))
                                : (lit ? HLCol::border : HLCol::panelDeep);

    g.setColour(juce::Colour(0x80000000));
    // The shadow is the body moved 2 px down and painted first, so only its lower edge shows below
    // the body.
    g.fillRoundedRectangle(r.withY(3.5f), 7.0f);

    g.setGradientFill(juce::ColourGradient(base, 0.0f, r.getY(), base.darker(0.55f), 0.0f,
                                           juce::jmax(r.getBottom(), r.getY() + 0.01f), false));
    g.fillRoundedRectangle(r, 7.0f);

    const auto rim = redToggle ? HLCol::red.brighter(0.3f) : HLCol::borderHi;
    g.setColour(highlighted ? rim.withAlpha(1.0f) : rim.withAlpha(0.7f));
    g.drawRoundedRectangle(r, 7.0f, 1.3f);

    if (redToggle && lit)
    {
        g.setColour(HLCol::ledRed.withAlpha(static_cast<juce::uint8>(0x40)));
        g.drawRoundedRectangle({-0.5f, -0.5f, w + 1.0f, h + 1.0f}, 8.0f, 2.5f);
    }

    const auto textColour =
        redToggle ? juce::Colour(0xFFF4E4E0) : (lit ? HLCol::white : HLCol::dim.brighter(0.25f));
    // The text splits at 58% of the inner height. At h = 40 the split is 21.46, so the caption box
    // ends at y = 23 and the second line starts at 23; the two lines are justified towards each
    // other.
    const float split = 0.58f * (h - 3.0f);
    const int textW = juce::jmax(0, getWidth() - 3);

    g.setColour(textColour);
    g.setFont(f(16.0f, true));
    g.drawText(topText, juce::Rectangle<int>(2, 2, textW, juce::jmax(0, juce::roundToInt(split))),
               juce::Justification::centredBottom, true);

    const int bottomTop = juce::roundToInt(split + 1.5f);
    const int bottomEdge = juce::roundToInt(h - 1.5f);
    g.setColour(textColour.withAlpha(static_cast<juce::uint8>(0xBF)));
    g.setFont(f(9.5f, true));
    g.drawText(bottomText, juce::Rectangle<int>(2, bottomTop, textW, juce::jmax(0, bottomEdge - bottomTop)),
               juce::Justification::centredTop, true);
}
