/*
 * Paints the two-channel level meter and reads it out to assistive technology. paint splits the
 * component into two bars with a 3-unit gap and passes each one to drawBar with levelL or levelR.
 * These are public fields read at paint time. drawBar asks litSegments how many of the 30 cells to
 * light. MeterValue reads the same two fields, so the spoken and painted levels agree.
 */
#include "ui/IceMeter.h"

#include "ui/Palette.h"

#include <cmath>

namespace
{
constexpr int kSegments = 30;

// Reads both bars as text for assistive technology, e.g. "L 42 %, R 40 %".
class MeterValue : public juce::AccessibilityTextValueInterface
{
public:
    // Holds a reference, so the meter must outlive the handler that owns this interface.
    explicit MeterValue(const IceMeter& m) : meter(m) {}

    bool isReadOnly() const override { return true; }
    juce::String getCurrentValueAsString() const override
    {
        const auto pct = [](float v)
        { return juce::String(juce::roundToInt(100.0f * juce::jlimit(0.0f, 1.0f, v))); };
        return "L " + pct(meter.levelL) + " %, R " + pct(meter.levelR) + " %";
    }
    // The value is read-only, so typed input is ignored.
    void setValueAsString(const juce::String&) override {}

private:
    const IceMeter& meter;
};
} // namespace

IceMeter::IceMeter()
{
    setWantsKeyboardFocus(false);
    // Clicks pass through to whatever lies beneath the meter.
    setInterceptsMouseClicks(false, false);
    setTitle("Level meter");
}

std::unique_ptr<juce::AccessibilityHandler> IceMeter::createAccessibilityHandler()
{
    return std::make_unique<juce::AccessibilityHandler>(
        *this, juce::AccessibilityRole::progressBar, juce::AccessibilityActions(),
        juce::AccessibilityHandler::Interfaces(std::make_unique<MeterValue>(*this)));
}

int IceMeter::litSegments(float value) noexcept
{
    // Example: 0.5 gives 15, 0.49 gives 14.7 and rounds to 15, and 0.016 gives 0.48 and rounds to
    // 0.
    const float n = std::round(value * static_cast<float>(kSegments)); // halves away from zero
    // The negated test also sends NaN to zero, not only negative levels.
    if (!(n > 0.0f))
        return 0;
    return n >= static_cast<float>(kSegments) ? kSegments : static_cast<int>(n);
}

void IceMeter::paint(juce::Graphics& g)
{
    const auto w = static_cast<float>(getWidth());
    const auto h = static_cast<float>(getHeight());
    // Each bar gets half of the height left after a 3-unit gap. For example, h = 23 gives bh = 10,
    // and the right bar starts at 13.
    const float bh = juce::jmax(0.0f, (h - 3.0f) / 2.0f);
    drawBar(g, {0.0f, 0.0f, w, bh}, levelL);
    drawBar(g, {0.0f, h - bh, w, bh}, levelR);
}

void IceMeter::drawBar(juce::Graphics& g, juce::Rectangle<float> area, float value)
{
    g.setColour(juce::Colour(0xFF03070C));
    g.fillRoundedRectangle(area, 2.5f);
    g.setColour(HLCol::border.withAlpha(static_cast<juce::uint8>(0x8C)));
    g.drawRoundedRectangle(area, 2.5f, 0.8f);

    const int n = litSegments(value);
    // The cells sit in a 3-unit inset on each side. For example, width 186 gives step 6 and cell
    // width 4.5.
    const float step = (area.getWidth() - 6.0f) / static_cast<float>(kSegments);
    const float sw = juce::jmax(0.0f, step - 1.5f);
    const float sh = juce::jmax(0.0f, area.getHeight() - 5.0f);
    const float cy = area.getY() + area.getHeight() / 2.0f;

    for (int i = 0; i < kSegments; ++i)
    {
        const bool lit = i < n;
        // The top two cells are red, whether lit or not.
        const auto c = i >= kSegments - 2 ? juce::Colour(0xFFE05540) : HLCol::meter;
        const auto halo = c.withAlpha(static_cast<juce::uint8>(0x66));
        const auto off = c.withAlpha(static_cast<juce::uint8>(0x29));
        const float left = area.getX() + 3.0f + static_cast<float>(i) * step;

        // The first three cells are dots 80% of the cell height across, centred in their step.
        if (i < 3)
        {
            const auto dot =
                juce::Rectangle<float>(0.8f * sh, 0.8f * sh).withCentre({left + step / 2.0f, cy});
            if (lit)
            {
                g.setColour(halo);
                g.fillEllipse(dot.expanded(1.6f));
                g.setColour(c);
            }
            else
            {
                g.setColour(off);
            }
            g.fillEllipse(dot);
        }
        else
        {
            const juce::Rectangle<float> seg(left + 0.6f, cy - sh / 2.0f, sw, sh);
            if (lit)
            {
                g.setColour(halo);
                g.fillRoundedRectangle(seg.expanded(1.4f), 2.2f);
                g.setColour(c);
            }
            else
            {
                g.setColour(off);
            }
            g.fillRoundedRectangle(seg, 1.6f);
        }
    }
}
