/*
 * Draws the plugin's widgets: colour defaults, buttons, combo boxes, slider value boxes, a
 * vertical fader and several knob styles. The style is chosen by component properties used as
 * flags and, in places, by the slider's name. DragBox replaces each slider's text box. It forwards
 * a press and drag on the number to the slider, and in styles where a press would jump it replays
 * the drag from the thumb's position. A double click opens its editor.
 */
#include "ui/HL72Look.h"

#include "ui/Palette.h"
#include "ui/PanelFonts.h"

#include <cmath>

namespace
{
// A flag counts as set when the property exists; its value is never read.
bool hasFlag(const juce::Component& c, const char* key)
{
    return c.getProperties().contains(juce::Identifier(key));
}

// Alpha is given as a byte, 0..255.
juce::Colour alphaByte(juce::Colour c, int alpha)
{
    return c.withAlpha(static_cast<juce::uint8>(alpha));
}

// A vertical gradient over [top, bottom]; a flat band still gets a non-zero extent so that the
// renderer never divides by zero.
juce::ColourGradient verticalGradient(juce::Colour c1, float top, juce::Colour c2, float bottom)
{
    return juce::ColourGradient(c1, 0.0f, top, c2, 0.0f, juce::jmax(bottom, top + 0.01f), false);
}

// Negative sizes are clamped to zero, so a component too small for its insets yields an empty
// rectangle that callers test with isEmpty.
juce::Rectangle<float> box(float x, float y, float w, float h)
{
    return {x, y, juce::jmax(0.0f, w), juce::jmax(0.0f, h)};
}

// The angle is in radians, clockwise from straight up: 0 gives the point above the centre and π/2
// the point to its right, the same convention as the rotary angles.
juce::Point<float> polar(juce::Point<float> centre, float radius, float angle)
{
    return {centre.x + radius * std::sin(angle), centre.y - radius * std::cos(angle)};
}

// Each channel moved 80 % of the way to full brightness.
juce::Colour lightened(juce::Colour c)
{
    // For example, a channel of 100 becomes 100 + 0.8·155 = 224. Alpha is kept.
    const auto up = [](juce::uint8 v)
    { return static_cast<juce::uint8>(juce::roundToInt(static_cast<float>(v) + 0.8f * (255.0f - v))); };
    return juce::Colour(up(c.getRed()), up(c.getGreen()), up(c.getBlue()), c.getAlpha());
}

// The picture scaled to the circle's square, rotated about its centre and clipped to the circle.
void drawRotatedPicture(juce::Graphics& g, const juce::Image& picture, juce::Rectangle<float> circle,
                        float rotation)
{
    if (circle.isEmpty() || !picture.isValid())
        return;

    // The clip and opacity changes below are undone when this scope ends.
    const juce::Graphics::ScopedSaveState saved(g);
    juce::Path clip;
    clip.addEllipse(circle);
    g.reduceClipRegion(clip);

    g.setOpacity(1.0f); // images take the context's opacity: never the shadow's
    const auto centre = circle.getCentre();
    // The image is scaled to the circle's size, moved to its corner, then rotated about the
    // circle's centre. Rotating first would turn it about the wrong point.
    const auto t = juce::AffineTransform::scale(circle.getWidth() / static_cast<float>(picture.getWidth()),
                                                circle.getHeight() / static_cast<float>(picture.getHeight()))
                       .translated(circle.getX(), circle.getY())
                       .rotated(rotation, centre.x, centre.y);
    g.drawImageTransformed(picture, t, false);
}

void drawValueArcAndPointer(juce::Graphics& g, juce::Point<float> centre, float d, float startAngle,
                            float angle)
{
    // The arc runs 3 px outside the knob edge, from the start angle to the value angle, so its
    // length shows the value.
    const float arcRadius = d / 2.0f + 3.0f;
    juce::Path arc;
    arc.addCentredArc(centre.x, centre.y, arcRadius, arcRadius, 0.0f, startAngle, angle, true);
    // A wide faint stroke under a thin bright one gives the arc a glow.
    g.setColour(alphaByte(HLCol::accent, 0x4C));
    g.strokePath(arc,
                 juce::PathStrokeType(4.4f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    g.setColour(lightened(HLCol::accent));
    g.strokePath(arc,
                 juce::PathStrokeType(1.8f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    juce::Path pointer;
    // The pointer runs along the value angle, from 30 % to 9 % of the diameter out from the
    // centre.
    pointer.startNewSubPath(polar(centre, 0.3f * d, angle));
    pointer.lineTo(polar(centre, 0.09f * d, angle));
    g.setColour(HLCol::white);
    g.strokePath(pointer,
                 juce::PathStrokeType(2.8f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

bool isSilverCap(const juce::String& name)
{
    return name == "texture" || name == "drift" || name == "mix" || name == "chase";
}
} // namespace

HL72Look::HL72Look()
{
    // These colours serve the widgets that keep the default drawing. createSliderTextBox also
    // copies the slider text-box colours from here through the slider's findColour.
    setColour(juce::Slider::textBoxTextColourId, HLCol::ink);
    setColour(juce::Slider::textBoxBackgroundColourId, HLCol::valBg);
    setColour(juce::Slider::textBoxOutlineColourId, HLCol::border);
    setColour(juce::Slider::textBoxHighlightColourId, alphaByte(HLCol::accent, 0x66));
    setColour(juce::Label::textColourId, HLCol::dim);
    setColour(juce::ComboBox::backgroundColourId, HLCol::valBg);
    setColour(juce::ComboBox::textColourId, HLCol::ink);
    setColour(juce::ComboBox::outlineColourId, HLCol::border);
    setColour(juce::ComboBox::arrowColourId, HLCol::dim);
    setColour(juce::PopupMenu::backgroundColourId, HLCol::panelDeep);
    setColour(juce::PopupMenu::textColourId, HLCol::ink);
    setColour(juce::PopupMenu::highlightedBackgroundColourId, HLCol::border);
    setColour(juce::PopupMenu::highlightedTextColourId, HLCol::white);
    setColour(juce::TextButton::buttonColourId, HLCol::panelDeep);
    setColour(juce::TextButton::buttonOnColourId, HLCol::border);
    setColour(juce::TextButton::textColourOffId, HLCol::dim);
    setColour(juce::TextButton::textColourOnId, HLCol::ink);
    setColour(juce::TextEditor::backgroundColourId, HLCol::valBg);
    setColour(juce::TextEditor::textColourId, HLCol::ink);
    setColour(juce::TextEditor::highlightColourId, alphaByte(HLCol::accent, 0x66));
    setColour(juce::CaretComponent::caretColourId, HLCol::ink);
}

void HL72Look::drawButtonBackground(juce::Graphics& g, juce::Button& b, const juce::Colour&, bool highlighted,
                                    bool down)
{
    const bool toggled = b.getToggleState();
    // An artRest button draws no face while idle, so only what lies behind it shows. Hover, press
    // or toggle brings the face back.
    if (hasFlag(b, "artRest") && !highlighted && !down && !toggled)
        return;

    const bool lit = down || toggled;
    const auto w = static_cast<float>(b.getWidth());
    const auto h = static_cast<float>(b.getHeight());
    // The face is inset 1 px on every side. A button 2 px or less across draws nothing.
    const auto r = box(1.0f, 1.0f, w - 2.0f, h - 2.0f);
    if (r.isEmpty())
        return;

    constexpr float radius = 7.0f;
    g.setColour(juce::Colour(0x73000000));
    // The shadow is the same shape moved to y 2.5, 1.5 px below the face.
    g.fillRoundedRectangle(r.withY(2.5f), radius);

    const auto top = lit ? HLCol::border : HLCol::panel;
    const auto bottom = lit ? HLCol::panelDeep : HLCol::panelDeep.darker(0.2f);
    g.setGradientFill(verticalGradient(top, r.getY(), bottom, r.getBottom()));
    g.fillRoundedRectangle(r, radius);

    g.setColour(juce::Colour(0x12FFFFFF));
    g.drawLine(5.0f, 2.2f, w - 5.0f, 2.2f, 1.0f);

    const auto rim = lit ? HLCol::accent : HLCol::borderHi;
    // The rim is opaque when lit or hovered, and otherwise has alpha round(0.65·255) = 166.
    g.setColour(alphaByte(rim, lit || highlighted ? 0xFF : juce::roundToInt(0.65f * 255.0f)));
    g.drawRoundedRectangle(r, radius, 1.2f);
}

void HL72Look::drawButtonText(juce::Graphics& g, juce::TextButton& b, bool highlighted, bool down)
{
    // Same test as drawButtonBackground, so an idle artRest button hides its text too.
    if (hasFlag(b, "artRest") && !highlighted && !down && !b.getToggleState())
        return;
    LookAndFeel_V4::drawButtonText(g, b, highlighted, down);
}

void HL72Look::drawComboBox(juce::Graphics& g, int width, int height, bool, int, int, int, int,
                            juce::ComboBox& cb)
{
    const auto w = static_cast<float>(width);
    const auto h = static_cast<float>(height);
    const auto r = box(0.5f, 0.5f, w - 1.0f, h - 1.0f);
    // Passing true also counts focus inside the box's child components.
    const bool focused = cb.hasKeyboardFocus(true);

    juce::Colour arrow;
    if (hasFlag(cb, "nanoDrawer"))
    {
        auto grad =
            verticalGradient(juce::Colour(0xFF5D5544), r.getY(), juce::Colour(0xFF25242A), r.getBottom());
        // A third colour stop at 38 % of the height is added between the top and bottom colours.
        grad.addColour(0.38, juce::Colour(0xFFB0A06E));
        g.setGradientFill(grad);
        g.fillRoundedRectangle(r, 6.0f);
        g.setColour(juce::Colour(focused ? 0xFFF0D99B : 0xFFC6AE78));
        g.drawRoundedRectangle(r, 6.0f, 1.1f);
        arrow = juce::Colour(0xFF261F17);
    }
    else
    {
        g.setColour(HLCol::valBg);
        g.fillRoundedRectangle(r, 6.0f);
        g.setColour(focused ? HLCol::accent : HLCol::border);
        g.drawRoundedRectangle(r, 6.0f, 1.1f);
        arrow = alphaByte(HLCol::accent, 0xE6);
    }

    // The arrow is a downward triangle, 8 px wide and 6 px tall, centred 13 px in from the right
    // edge.
    const float cx = w - 13.0f;
    juce::Path tri;
    tri.addTriangle(cx - 4.0f, h / 2.0f - 2.5f, cx + 4.0f, h / 2.0f - 2.5f, cx, h / 2.0f + 3.5f);
    g.setColour(arrow);
    g.fillPath(tri);
}

void HL72Look::drawLabel(juce::Graphics& g, juce::Label& label)
{
    // Only labels whose parent is a Slider, which are the value boxes, get the boxed style; every
    // other label is drawn by the default.
    auto* slider = dynamic_cast<juce::Slider*>(label.getParentComponent());
    if (slider == nullptr)
    {
        LookAndFeel_V4::drawLabel(g, label);
        return;
    }

    const auto r = box(0.5f, 0.5f, static_cast<float>(label.getWidth()) - 1.0f,
                       static_cast<float>(label.getHeight()) - 1.0f);
    juce::Colour text;
    if (hasFlag(*slider, "nanoDrawer"))
    {
        auto grad =
            verticalGradient(juce::Colour(0xFF343338), r.getY(), juce::Colour(0xFF151922), r.getBottom());
        grad.addColour(0.42, juce::Colour(0xFF756544));
        g.setGradientFill(grad);
        g.fillRoundedRectangle(r, 5.0f);
        g.setColour(juce::Colour(0xC7CBB57D));
        g.drawRoundedRectangle(r, 5.0f, 1.0f);
        text = juce::Colour(0xFFF0D99B);
    }
    else
    {
        g.setColour(HLCol::valBg);
        g.fillRoundedRectangle(r, 5.0f);
        g.setColour(alphaByte(HLCol::border, 0xE6));
        g.drawRoundedRectangle(r, 5.0f, 1.0f);
        text = HLCol::ink;
    }

    // While editing, the editor child shows the text, so only the box is drawn here.
    if (label.isBeingEdited())
        return;

    g.setColour(text);
    g.setFont(f(12.5f, true));
    g.drawText(label.getText(), label.getLocalBounds(), juce::Justification::centred, true);
}

void HL72Look::drawLinearSlider(juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style,
                                juce::Slider& s)
{
    // Only vertical faders flagged nanoMain get the custom fader; every other linear slider keeps
    // the default drawing.
    if (style == juce::Slider::LinearVertical && hasFlag(s, "nanoMain"))
    {
        drawNanoFader(g, static_cast<float>(x), static_cast<float>(y), static_cast<float>(width),
                      static_cast<float>(height), sliderPos, s);
        return;
    }
    LookAndFeel_V4::drawLinearSlider(g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, s);
}

void HL72Look::drawNanoFader(juce::Graphics& g, float x, float y, float width, float height, float sliderPos,
                             juce::Slider& s) const
{
    // sliderPos is the thumb's y in pixels. The track leaves 4 px at each end.
    const float y0 = y + 4.0f;
    const float y1 = y + height - 4.0f;
    const float len = y1 - y0;
    const float cx = x + width / 2.0f;

    // Slot.
    const auto slot = box(cx - 28.0f, y0 - 2.0f, 56.0f, len + 4.0f);
    g.setColour(juce::Colour(0xFF111925));
    g.fillRoundedRectangle(slot, 4.0f);
    g.setColour(juce::Colour(0x994B5663));
    g.drawRoundedRectangle(slot, 4.0f, 0.8f);

    // Groove: channel, rim, floor.
    g.setColour(juce::Colour(0xCC000000));
    g.fillRoundedRectangle(box(cx - 8.0f, y0, 16.0f, len), 5.0f);
    g.setColour(juce::Colour(0xDBB7BBC0));
    g.drawRoundedRectangle(box(cx - 7.0f, y0, 14.0f, len), 4.0f, 0.9f);
    g.setColour(juce::Colour(0xFF202833));
    g.fillRoundedRectangle(box(cx - 3.2f, y0, 6.4f, len), 2.4f);

    // Value fill from the cap down.
    if (sliderPos < y1 - 2.0f)
    {
        g.setColour(alphaByte(HLCol::fill, 0xDB));
        g.fillRoundedRectangle(box(cx - 1.7f, sliderPos, 3.4f, y1 - sliderPos), 1.7f);
    }

    // Scale ticks; the musical speed view marks its own intervals instead.
    if (!hasFlag(s, "hideTicks"))
    {
        g.setColour(alphaByte(HLCol::white, 0xE6));
        // Nine ticks run from top to bottom, k = 0..8. Even ticks are 8 px long and odd ones 5 px,
        // mirrored 17 px either side of the centre line.
        for (int k = 0; k <= 8; ++k)
        {
            const float ty = y0 + static_cast<float>(k) / 8.0f * len;
            const float tl = (k % 2 == 0) ? 8.0f : 5.0f;
            g.drawLine(cx - 17.0f - tl, ty, cx - 17.0f, ty, 0.9f);
            g.drawLine(cx + 17.0f, ty, cx + 17.0f + tl, ty, 0.9f);
        }
    }

    // Cap.
    const float capW = juce::jmax(0.0f, juce::jmin(static_cast<float>(s.getWidth()) - 14.0f, 43.0f));
    constexpr float capH = 26.0f;
    // The cap is centred on the thumb position, so it overhangs the track by 13 px at each
    // extreme.
    const juce::Rectangle<float> cap(cx - capW / 2.0f, sliderPos - capH / 2.0f, capW, capH);
    if (cap.isEmpty())
        return;

    g.setColour(juce::Colour(0xA8000000));
    g.fillRoundedRectangle(cap.translated(1.8f, 3.0f), 4.0f);

    // The slider's name, not a flag, picks the silver colours over the gold ones.
    const bool silver = isSilverCap(s.getName());
    auto grad = verticalGradient(juce::Colour(silver ? 0xFFC7C3BD : 0xFFE3CC78), cap.getY(),
                                 juce::Colour(silver ? 0xFF46464C : 0xFF68562D), cap.getBottom());
    grad.addColour(0.44, juce::Colour(silver ? 0xFF75777A : 0xFFA88D45));
    g.setGradientFill(grad);
    g.fillRoundedRectangle(cap, 4.0f);
    g.setColour(juce::Colour(0xFF1C1E21));
    g.drawRoundedRectangle(cap, 4.0f, 1.0f);

    // Knurling and the index line.
    const auto inner = cap.reduced(2.0f);
    if (inner.isEmpty())
        return;

    const juce::Graphics::ScopedSaveState saved(g);
    juce::Path clip;
    clip.addRectangle(inner);
    g.reduceClipRegion(clip);

    g.setColour(juce::Colour(0x9E000000));
    // Two sets of diagonals 4 px apart lean opposite ways, dark one way and light the other. Each
    // starts a cap height beyond an edge so the clipped area is covered corner to corner.
    for (float lx = cap.getX() - capH; lx <= cap.getRight(); lx += 4.0f)
        g.drawLine(lx, cap.getBottom(), lx + capH, cap.getY(), 0.65f);
    g.setColour(juce::Colour(0x38FFFFFF));
    for (float lx = cap.getX(); lx <= cap.getRight() + capH; lx += 4.0f)
        g.drawLine(lx, cap.getBottom(), lx - capH, cap.getY(), 0.55f);

    g.setColour(juce::Colour(0x61FFFFFF));
    g.drawLine(cap.getX() + 5.0f, cap.getCentreY(), cap.getRight() - 5.0f, cap.getCentreY(), 0.7f);
}

void HL72Look::drawRotarySlider(juce::Graphics& g, int x, int y, int width, int height, float pos,
                                float start, float end, juce::Slider& s)
{
    const auto fw = static_cast<float>(width);
    const auto fh = static_cast<float>(height);
    // The drawing square is the shorter side less 6 px, centred in the bounds.
    const float side = juce::jmax(0.0f, juce::jmin(fw, fh) - 6.0f);
    if (side <= 0.0f)
        return;

    const juce::Rectangle<float> square(static_cast<float>(x) + (fw - side) / 2.0f,
                                        static_cast<float>(y) + (fh - side) / 2.0f, side, side);
    const float angle = start + pos * (end - start);
    // rest is the middle of the travel, so the pictures turn by angle - rest and stand upright at
    // half value. At pos 0.5 the rotation is 0.
    const float rest = start + (end - start) / 2.0f;

    if (hasFlag(s, "nanoMain"))
    {
        drawArtKnob(g, square, angle - rest, s);
        return;
    }

    const auto centre = square.getCentre();
    g.setColour(alphaByte(HLCol::sub, 0xE6));
    // Eleven ticks, from the start angle to the end angle in tenths of the travel.
    for (int i = 0; i <= 10; ++i)
    {
        const float a = start + static_cast<float>(i) / 10.0f * (end - start);
        g.drawLine(juce::Line<float>(polar(centre, 0.485f * side, a), polar(centre, 0.545f * side, a)), 1.0f);
    }

    // The drawer picture, when loaded, replaces the knob body and draws no value arc.
    if (hasFlag(s, "nanoDrawer") && drawerKnobArt.isValid())
    {
        const auto circle = square.reduced(0.035f * side);
        g.setColour(juce::Colour(0x7A000000));
        g.fillEllipse(circle.translated(0.0f, 2.0f));
        drawRotatedPicture(g, drawerKnobArt, circle, angle - rest);
        return;
    }

    // Otherwise the knob image is used when one is loaded, and the procedural knob when not.
    if (knobImage.isValid())
        drawImageKnob(g, square, start, angle);
    else
        drawProceduralKnob(g, square, start, angle);
}

void HL72Look::drawArtKnob(juce::Graphics& g, juce::Rectangle<float> square, float rotation,
                           juce::Slider& s) const
{
    const auto circle = square.reduced(0.02f * square.getWidth());
    const auto centre = circle.getCentre();
    const float d = circle.getWidth();

    g.setColour(juce::Colour(0xA3000000));
    g.fillEllipse(circle.translated(1.8f, 2.4f));
    g.setColour(juce::Colour(0xFF15191F));
    g.fillEllipse(circle);

    // The slider named out_trim takes the trim picture; every other nanoMain knob takes the macro
    // picture.
    const auto& picture = s.getName() == "out_trim" ? trimKnobArt : macroKnobArt;
    if (picture.isValid())
    {
        drawRotatedPicture(g, picture, circle, rotation);

        // A nanoMacro knob adds an index line, turned with the picture and drawn over a darker
        // copy offset by (0.55, 0.7).
        if (hasFlag(s, "nanoMacro"))
        {
            const auto turn = juce::AffineTransform::rotation(rotation, centre.x, centre.y);
            auto line =
                juce::Line<float>(centre.x, circle.getY() + 0.18f * d, centre.x, circle.getY() + 0.49f * d);
            line = juce::Line<float>(line.getStart().transformedBy(turn), line.getEnd().transformedBy(turn));

            const juce::Point<float> offset(0.55f, 0.7f);
            g.setColour(juce::Colour(0x75171B1F));
            g.drawLine(juce::Line<float>(line.getStart() + offset, line.getEnd() + offset), 2.35f);
            g.setColour(juce::Colour(0x85E8E7DC));
            g.drawLine(line, 1.55f);
        }
    }
    else
    {
        g.setGradientFill(verticalGradient(juce::Colour(0xFF99958A), circle.getY(), juce::Colour(0xFF3F4247),
                                           circle.getBottom()));
        g.fillEllipse(circle);

        // Without a picture there is no pointer of its own to show the value: draw one.
        const auto turn = juce::AffineTransform::rotation(rotation, centre.x, centre.y);
        const juce::Line<float> pointer(
            juce::Point<float>(centre.x, circle.getY() + 0.1f * d).transformedBy(turn),
            juce::Point<float>(centre.x, circle.getY() + 0.42f * d).transformedBy(turn));
        g.setColour(juce::Colour(0xFF1C1E21));
        g.drawLine(pointer, 2.4f);
    }

    g.setColour(alphaByte(HLCol::borderHi, 0xB8));
    g.drawEllipse(circle, 1.0f);
}

void HL72Look::drawImageKnob(juce::Graphics& g, juce::Rectangle<float> square, float startAngle,
                             float angle) const
{
    const auto circle = square.reduced(0.055f * square.getWidth());
    g.setColour(juce::Colour(0x66000000));
    g.fillEllipse(circle.translated(0.0f, 2.0f));
    // As in drawRotatedPicture, opacity returns to full, so the image does not take the shadow's
    // alpha.
    g.setOpacity(1.0f);
    g.drawImage(knobImage, circle);
    drawValueArcAndPointer(g, circle.getCentre(), circle.getWidth(), startAngle, angle);
}

void HL72Look::drawProceduralKnob(juce::Graphics& g, juce::Rectangle<float> square, float startAngle,
                                  float angle)
{
    const auto circle = square.reduced(0.055f * square.getWidth());
    const auto centre = circle.getCentre();
    const float d = circle.getWidth();

    g.setColour(juce::Colour(0xFF05090F));
    g.fillEllipse(circle);

    const auto ring = circle.reduced(0.03f * d);
    g.setGradientFill(
        verticalGradient(juce::Colour(0xFF55697F), ring.getY(), juce::Colour(0xFF04080D), ring.getBottom()));
    g.fillEllipse(ring);

    const auto body = circle.reduced(0.11f * d);
    g.setGradientFill(
        verticalGradient(juce::Colour(0xFF202D3B), body.getY(), juce::Colour(0xFF0B131C), body.getBottom()));
    g.fillEllipse(body);

    // Two faint arcs at the upper left act as gloss on the body.
    const float br = body.getWidth() / 2.0f;
    juce::Path gloss;
    gloss.addCentredArc(centre.x, centre.y, br - 1.0f, br - 1.0f, 0.0f, -1.2f, 0.1f, true);
    g.setColour(juce::Colour(0x80FFFFFF));
    g.strokePath(gloss,
                 juce::PathStrokeType(1.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    juce::Path sheen;
    sheen.addCentredArc(centre.x, centre.y, br - 3.0f, br - 3.0f, 0.0f, -2.0f, 0.8f, true);
    g.setColour(juce::Colour(0x14FFFFFF));
    g.strokePath(sheen,
                 juce::PathStrokeType(3.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    juce::Path groove;
    // The groove runs from -2.4 to 2.4 radians, leaving a gap at the bottom.
    groove.addCentredArc(centre.x, centre.y, 0.36f * d, 0.36f * d, 0.0f, -2.4f, 2.4f, true);
    g.setColour(juce::Colour(0xFF03070C));
    g.strokePath(groove, juce::PathStrokeType(1.4f));

    drawValueArcAndPointer(g, centre, d, startAngle, angle);
}

int HL72Look::getSliderThumbRadius(juce::Slider& s)
{
    switch (s.getSliderStyle())
    {
    case juce::Slider::LinearVertical:
    case juce::Slider::LinearBarVertical:
    case juce::Slider::TwoValueVertical:
    case juce::Slider::ThreeValueVertical:
        // Vertical styles get a fixed radius: 14 px for the nanoMain fader, 20 px otherwise.
        return hasFlag(s, "nanoMain") ? 14 : 20;
    default:
        return LookAndFeel_V4::getSliderThumbRadius(s);
    }
}

juce::Label* HL72Look::createSliderTextBox(juce::Slider& s)
{
    // A DragBox takes the place of the plain label, so the slider owns this label.
    auto* l = new DragBox(s);
    l->setJustificationType(juce::Justification::centred);
    l->setKeyboardType(juce::TextInputTarget::decimalKeyboard);

    // Bar styles show the slider through the box: the label is transparent and its editor has 70 %
    // alpha.
    const bool bar = s.getSliderStyle() == juce::Slider::LinearBar ||
                     s.getSliderStyle() == juce::Slider::LinearBarVertical;
    l->setColour(juce::Label::textColourId, s.findColour(juce::Slider::textBoxTextColourId));
    l->setColour(juce::Label::backgroundColourId,
                 bar ? juce::Colours::transparentBlack
                     : s.findColour(juce::Slider::textBoxBackgroundColourId));
    l->setColour(juce::Label::outlineColourId, s.findColour(juce::Slider::textBoxOutlineColourId));
    l->setColour(juce::TextEditor::textColourId, s.findColour(juce::Slider::textBoxTextColourId));
    l->setColour(juce::TextEditor::backgroundColourId,
                 s.findColour(juce::Slider::textBoxBackgroundColourId).withAlpha(bar ? 0.7f : 1.0f));
    l->setColour(juce::TextEditor::outlineColourId, s.findColour(juce::Slider::textBoxOutlineColourId));
    l->setColour(juce::TextEditor::highlightColourId, s.findColour(juce::Slider::textBoxHighlightColourId));
    return l;
}

juce::Slider::SliderLayout HL72Look::getSliderLayout(juce::Slider& s)
{
    return LookAndFeel_V4::getSliderLayout(s);
}

//==============================================================================
DragBox::DragBox(juce::Slider& owner) : juce::Label({}, {}), slider(owner)
{
}

std::unique_ptr<juce::AccessibilityHandler> DragBox::createAccessibilityHandler()
{
    // The number box stays out of the accessibility tree.
    return createIgnoredAccessibilityHandler(*this);
}

// Styles in which a press sets the slider to the pointer's place: a press on the number must not
// do that, so those drags are replayed from where the thumb stood at the press.
bool DragBox::pressJumpsToPointer() const
{
    // In velocity mode the slider already moves by relative drags, so no replay is needed.
    if (slider.getVelocityBasedMode())
        return false;

    switch (slider.getSliderStyle())
    {
    case juce::Slider::Rotary:
        return true;
    case juce::Slider::LinearHorizontal:
    case juce::Slider::LinearVertical:
        // A linear slider jumps only when it snaps to the mouse position.
        return slider.getSliderSnapsToMousePosition();
    default:
        return false;
    }
}

juce::MouseEvent DragBox::toSliderEvent(const juce::MouseEvent& e) const
{
    const auto se = e.getEventRelativeTo(&slider);
    // In styles that do not jump, the event is only moved into the slider's coordinates.
    if (!relativePress)
        return se;

    const auto delta = se.position - pressPosition;
    // Linear styles move the thumb by the pointer's movement since the press. With the thumb at y
    // 120 and the press at y 200, a drag 10 px up sends y 110.
    if (slider.getSliderStyle() != juce::Slider::Rotary)
        return se.withNewPosition(pressAnchor + delta);

    // Circular rotary: up or right turns the knob up, as a vertical drag on a knob would.
    const auto rotary = slider.getRotaryParameters();
    const auto bounds = slider.getLookAndFeel().getSliderLayout(slider).sliderBounds.toFloat();
    const double sensitivity = juce::jmax(1, slider.getMouseDragSensitivity());
    // The press value plus (dx - dy) / sensitivity, limited to 0..1. With sensitivity 250, a drag
    // 50 px up adds 0.2.
    const auto proportion = static_cast<float>(
        juce::jlimit(0.0, 1.0, pressProportion + static_cast<double>(delta.x - delta.y) / sensitivity));
    const float a =
        rotary.startAngleRadians + proportion * (rotary.endAngleRadians - rotary.startAngleRadians);
    // The synthesised point lies on a circle at least 10 px across the knob's centre, at the angle
    // of the wanted value, so the slider's angle mapping returns that value.
    const float radius = juce::jmax(10.0f, 0.25f * juce::jmin(bounds.getWidth(), bounds.getHeight()));
    return se.withNewPosition(polar(bounds.getCentre(), radius, a));
}

void DragBox::mouseDown(const juce::MouseEvent& e)
{
    // Presses are ignored while the editor is open or on bar sliders, where the box covers the
    // slider.
    if (isBeingEdited() || slider.isBar())
        return;

    pressed = true;
    relativePress = pressJumpsToPointer();
    pressPosition = e.getEventRelativeTo(&slider).position;
    // The value at the press, as a proportion, is the base for rotary replays.
    pressProportion = slider.valueToProportionOfLength(slider.getValue());

    if (relativePress && slider.getSliderStyle() != juce::Slider::Rotary)
    {
        const float thumb = slider.getPositionOfValue(slider.getValue());
        // The anchor takes the thumb's coordinate along the slider axis and keeps the pointer's
        // coordinate across it.
        pressAnchor = slider.isHorizontal() ? juce::Point<float>(thumb, pressPosition.y)
                                            : juce::Point<float>(pressPosition.x, thumb);
    }
    slider.mouseDown(toSliderEvent(e));
}

void DragBox::mouseDrag(const juce::MouseEvent& e)
{
    // Without a forwarded press there is no slider drag to continue.
    if (isBeingEdited() || !pressed)
        return;
    slider.mouseDrag(toSliderEvent(e));
}

void DragBox::mouseUp(const juce::MouseEvent& e)
{
    // A press handed to the slider is always finished there, so that its drag (and the host's
    // change gesture) ends even when a double click opened the editor in between.
    if (pressed)
    {
        pressed = false;
        slider.mouseUp(toSliderEvent(e));
    }
    // While editing, the label handles its own release.
    if (isBeingEdited())
        juce::Label::mouseUp(e);
}

void DragBox::mouseDoubleClick(const juce::MouseEvent&)
{
    // Only a double click opens the editor, so a single press stays a drag.
    if (isEnabled() && isEditable())
        showEditor();
}

void DragBox::textEditorFocusLost(juce::TextEditor& textEditor)
{
    // If the whole window lost focus, the edit stays open; focus moving elsewhere inside the
    // window still ends it as usual.
    if (auto* peer = getPeer(); peer != nullptr && !peer->isFocused())
        return;
    juce::Label::textEditorFocusLost(textEditor);
}

void DragBox::mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // The wheel always goes to the slider, even while editing.
    slider.mouseWheelMove(e.getEventRelativeTo(&slider), wheel);
}

juce::Typeface::Ptr HL72Look::getTypefaceForFont(const juce::Font& font)
{
    // The default sans font is swapped for the panel sans of matching weight, whenever
    // panelSansTypeface returns a face.
    if (font.getTypefaceName() == juce::Font::getDefaultSansSerifFontName())
        if (auto face = panelSansTypeface(font.isBold()))
            return face;
    return LookAndFeel_V4::getTypefaceForFont(font);
}
