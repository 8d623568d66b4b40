/*
 * Tests the HL72Look look-and-feel by painting buttons, combo boxes, slider number boxes, faders
 * and rotary knobs into offscreen images and checking chosen pixels for colour and alpha. Most
 * tests are table-driven: a local Case struct pairs inputs with the expected result, and the loop
 * builds a fresh widget for each row. Inputs include component properties (artRest, nanoDrawer,
 * nanoMain, nanoMacro), sizes, styles and knob pictures. A slider that gets the look attached
 * through setLookAndFeel is detached again with setLookAndFeel(nullptr) before it goes out of
 * scope, and the look is declared before the slider so it outlives it.
 */
#include <gtest/gtest.h>

#include "PaintProbe.h"
#include "ui/HL72Look.h"
#include "ui/Palette.h"

#include <cmath>

using namespace paintprobe;

namespace
{
// Returns the first direct child of the slider that is a DragBox, or nullptr if there is none. The
// tests use this box as the slider's number box.
DragBox* valueBoxOf(juce::Slider& s)
{
    for (auto* child : s.getChildren())
        if (auto* box = dynamic_cast<DragBox*>(child))
            return box;
    return nullptr;
}

// Builds a w x h ARGB image filled with one colour. clear() replaces pixels rather than blending,
// so the colour is stored exactly as given.
juce::Image solidImage(int w, int h, juce::Colour c)
{
    juce::Image img(juce::Image::ARGB, w, h, true);
    img.clear(img.getBounds(), c);
    return img;
}

// Gives the point at radius from centre along a clock angle. Angle 0 is straight up, and positive
// angles turn clockwise because y grows downward. Example: centre (53, 53), radius 36 and angle 0
// give (53, 17), while angle pi/2 gives (89, 53).
juce::Point<int> onKnob(juce::Point<float> centre, float radius, float angle)
{
    return {juce::roundToInt(centre.x + radius * std::sin(angle)),
            juce::roundToInt(centre.y - radius * std::cos(angle))};
}
} // namespace

// An artRest button that is idle and untoggled must leave the image fully transparent. Hover,
// press or toggle on such a button, and a plain idle button, must all paint an opaque body.
TEST(LookButtons, ArtRestHidesOnlyTheIdleUntoggledButton)
{
    struct Case
    {
        bool artRest, highlighted, down, toggled, drawn, lit;
    };
    const Case cases[] = {
        {true, false, false, false, false, false}, // idle over the art: nothing
        {true, true, false, false, true, false},   // hover shows the full button
        {true, false, false, true, true, true},    // toggled on: lit
        {true, false, true, false, true, true},    // held down: lit
        {false, false, false, false, true, false}, // a plain idle button
    };

    HL72Look look;
    for (const auto& c : cases)
    {
        juce::TextButton b("VAULT");
        b.setSize(100, 30);
        if (c.artRest)
            b.getProperties().set("artRest", true);
        b.setToggleState(c.toggled, juce::dontSendNotification);

        // Background and text are painted into one image so the emptiness check also covers the
        // label.
        const auto img =
            paintWith(100, 30,
                      [&](juce::Graphics& g)
                      {
                          look.drawButtonBackground(g, b, juce::Colours::red, c.highlighted, c.down);
                          look.drawButtonText(g, b, c.highlighted, c.down);
                      });

        SCOPED_TRACE(testing::Message()
                     << "hl " << c.highlighted << " down " << c.down << " toggled " << c.toggled);
        EXPECT_EQ(isClear(img), !c.drawn);
        if (c.drawn)
        {
            // Near the top the body gradient starts at `border` when lit and at `panel` when not.
            const auto p = img.getPixelAt(50, 6);
            EXPECT_EQ(p.getAlpha(), 255);
            if (c.lit)
                EXPECT_GT(p.getRed(), 28);
            else
                EXPECT_LT(p.getRed(), 26);
        }
    }
}

// Button sizes 0, 1 and 2 must not crash the drawing code, and the background pass must leave the
// 8 x 8 image untouched.
TEST(LookButtons, ZeroSizeButtonPaintsNothingAndSurvives)
{
    HL72Look look;
    for (const int size : {0, 1, 2})
    {
        juce::TextButton b("X");
        b.setSize(size, size);
        const auto img =
            paintWith(8, 8, [&](juce::Graphics& g) { look.drawButtonBackground(g, b, {}, true, true); });
        EXPECT_TRUE(isClear(img)) << size;
        // The text pass runs only to show that it survives and its image is discarded. jmax keeps
        // the image at least 1 x 1 pixel.
        paintWith(juce::jmax(1, size), juce::jmax(1, size),
                  [&](juce::Graphics& g) { look.drawButtonText(g, b, true, true); });
    }
}

// The nanoDrawer property selects the drawer style. Each row gives the colour expected on the top
// outline and the colour expected on the arrow.
TEST(LookComboBox, DrawerStyleIsBrassAndPlainStyleIsNightBlue)
{
    struct Case
    {
        bool drawer;
        juce::Colour outline, arrow;
    };
    const Case cases[] = {{true, juce::Colour(0xFFC6AE78), juce::Colour(0xFF261F17)},
                          {false, HLCol::border, HLCol::accent}};

    HL72Look look;
    for (const auto& c : cases)
    {
        juce::ComboBox cb;
        cb.setSize(120, 24);
        if (c.drawer)
            cb.getProperties().set("nanoDrawer", true);
        const auto img = paintWith(
            120, 24, [&](juce::Graphics& g) { look.drawComboBox(g, 120, 24, false, 0, 0, 0, 0, cb); });

        SCOPED_TRACE(c.drawer ? "drawer" : "plain");
        EXPECT_LE(rgbDistance(img.getPixelAt(60, 0), c.outline), 8);  // unfocused outline
        EXPECT_LE(rgbDistance(img.getPixelAt(107, 11), c.arrow), 20); // arrow at w - 13
        const auto body = img.getPixelAt(20, 9);
        if (c.drawer)
            EXPECT_GT(body.getRed() - body.getBlue(), 30); // brass plate
        else
            EXPECT_LE(rgbDistance(body, HLCol::valBg), 2);
    }
}

// Paints the slider's number box through drawLabel in both styles. Before editing it must show the
// number in the style's text colour. With the editor open it must paint only the background, and
// that background must be identical at the probe.
TEST(LookValueBox, StyleColoursAndOnlyBackgroundWhileEditing)
{
    struct Case
    {
        bool drawer;
        juce::Colour text;
    };
    const Case cases[] = {{true, juce::Colour(0xFFF0D99B)}, {false, HLCol::ink}};

    HL72Look look;
    for (const auto& c : cases)
    {
        juce::Slider s(juce::Slider::RotaryVerticalDrag, juce::Slider::TextBoxBelow);
        s.setLookAndFeel(&look);
        if (c.drawer)
            s.getProperties().set("nanoDrawer", true);
        // The box is 66 x 18, the same size as the image draw() paints into, so probe (4, 9) lies
        // near the box's left edge at mid-height.
        s.setTextBoxStyle(juce::Slider::TextBoxBelow, false, 66, 18);
        s.setBounds(0, 0, 100, 120);
        s.setRange(0.0, 100.0, 1.0);
        s.setValue(88.0, juce::dontSendNotification);

        auto* box = valueBoxOf(s);
        ASSERT_NE(box, nullptr);
        // Paints only what drawLabel produces for the box in its current state, not the whole
        // slider.
        const auto draw = [&]
        { return paintWith(66, 18, [&](juce::Graphics& g) { look.drawLabel(g, *box); }); };

        SCOPED_TRACE(c.drawer ? "drawer" : "plain");
        const auto shown = draw();
        const auto bg = shown.getPixelAt(4, 9);
        if (c.drawer)
            EXPECT_GT(bg.getRed() - bg.getBlue(), 30);
        else
            EXPECT_LE(rgbDistance(bg, HLCol::valBg), 2);
        // More than three opaque pixels within 40 per channel of the text colour count as the
        // number having been painted.
        EXPECT_GT(countNear(shown, c.text, 40), 3);

        // Once the editor is open, drawLabel must paint no text-coloured pixels at all.
        box->showEditor();
        ASSERT_TRUE(box->isBeingEdited());
        const auto editing = draw();
        EXPECT_EQ(countNear(editing, c.text, 40), 0);
        EXPECT_EQ(editing.getPixelAt(4, 9), bg);
        s.setLookAndFeel(nullptr);
    }
}

// The number box must pass gestures on to its slider in the linear style and both rotary styles. A
// press keeps the value, an upward drag raises it, a double click opens typed entry, and an upward
// wheel step raises it.
TEST(LookValueBox, DragDoubleClickAndWheelReachTheSlider)
{
    struct Case
    {
        juce::Slider::SliderStyle style;
        int w, h;
    };
    const Case cases[] = {{juce::Slider::LinearVertical, 80, 300},
                          {juce::Slider::Rotary, 100, 120},
                          {juce::Slider::RotaryVerticalDrag, 100, 120}};

    HL72Look look;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(static_cast<int>(c.style));
        juce::Slider s;
        s.setLookAndFeel(&look);
        s.getProperties().set("nanoMain", true);
        s.setSliderStyle(c.style);
        s.setTextBoxStyle(juce::Slider::TextBoxBelow, false, 60, 18);
        s.setBounds(0, 0, c.w, c.h);
        s.setRange(0.0, 1.0);
        s.setValue(0.5, juce::dontSendNotification);
        // Counts onDragStart and onDragEnd calls so the test can check that each gesture is opened
        // and closed.
        int starts = 0, ends = 0;
        s.onDragStart = [&] { ++starts; };
        s.onDragEnd = [&] { ++ends; };

        auto* box = valueBoxOf(s);
        ASSERT_NE(box, nullptr);
        // Events are built in the box's own coordinates, so the box's local centre serves as both
        // the position and the down position.
        const auto centre = box->getLocalBounds().getCentre().toFloat();

        // A press on the number leaves the value where it was; dragging up raises it.
        box->mouseDown(mouse(*box, centre, centre));
        EXPECT_NEAR(s.getValue(), 0.5, 1e-3);
        // Moves 60 px upward with the dragged flag set. The check that the value passes 0.6 only
        // asks for a rise; it does not fix a pixels-per-unit rate.
        box->mouseDrag(mouse(*box, centre - juce::Point<float>(0.0f, 60.0f), centre, 1, true));
        box->mouseUp(mouse(*box, centre - juce::Point<float>(0.0f, 60.0f), centre, 1, true));
        const double dragged = s.getValue();
        EXPECT_GT(dragged, 0.6);
        EXPECT_EQ(starts, 1);
        EXPECT_EQ(ends, 1);

        // A double click opens typed entry without moving the value, and the drag it began ends.
        box->mouseDown(mouse(*box, centre, centre, 2));
        box->mouseDoubleClick(mouse(*box, centre, centre, 2));
        box->mouseUp(mouse(*box, centre, centre, 2));
        EXPECT_TRUE(box->isBeingEdited());
        EXPECT_NEAR(s.getValue(), dragged, 1e-3);
        // The test compares starts with ends instead of fixed counts: the double-click press may
        // or may not begin a drag, but it must not leave one open.
        EXPECT_EQ(starts, ends);

        // Closes the editor and discards its contents, so the value is still `dragged` before the
        // wheel step.
        box->hideEditor(true);
        juce::MouseWheelDetails wheel{};
        // A positive deltaY is a wheel move upward, which must raise the value by more than 0.01.
        wheel.deltaY = 0.5f;
        box->mouseWheelMove(hover(*box, centre), wheel);
        EXPECT_GT(s.getValue(), dragged + 0.01);
        s.setLookAndFeel(nullptr);
    }
}

// Renders a main fader for each parameter name and averages red minus blue over a 31 x 21 patch
// around the cap. A silver cap must average under 15 and a brass cap over 40.
TEST(LookFader, CapsAreSilverForTextureDriftMixChaseAndBrassOtherwise)
{
    HL72Look look;
    for (const auto* id :
         {"freeze", "speed", "attack", "decay", "sustain", "release", "texture", "drift", "mix", "chase"})
    {
        const juce::String name(id);
        const bool silver = name == "texture" || name == "drift" || name == "mix" || name == "chase";

        juce::Slider s(juce::Slider::LinearVertical, juce::Slider::NoTextBox);
        s.setName(name);
        s.getProperties().set("nanoMain", true);
        s.setLookAndFeel(&look);
        s.setBounds(0, 0, 80, 300);
        s.setRange(0.0, 1.0);
        s.setValue(0.5, juce::dontSendNotification);
        const auto img = render(s);

        // The cap's centre row at value 0.5. The patch spans x 25 to 55 around the middle of the
        // 80 px slider, so n ends at 21 x 31 = 651 pixels.
        const int capY = juce::roundToInt(s.getPositionOfValue(0.5));
        double warmth = 0.0;
        int n = 0;
        for (int y = capY - 10; y <= capY + 10; ++y)
            for (int x = 40 - 15; x <= 40 + 15; ++x, ++n)
                warmth += img.getPixelAt(x, y).getRed() - img.getPixelAt(x, y).getBlue();
        warmth /= n;

        if (silver)
            EXPECT_LT(warmth, 15.0) << id;
        else
            EXPECT_GT(warmth, 40.0) << id;
        s.setLookAndFeel(nullptr);
    }
}

// Each row fixes the thumb radius the look must report for a style, a nanoMain flag and a size. In
// the last two rows the expected value is half the smaller side: 16 / 2 = 8 and 18 / 2 = 9.
TEST(LookSlider, ThumbRadiusByStyle)
{
    struct Case
    {
        juce::Slider::SliderStyle style;
        bool nanoMain;
        int w, h, expected;
    };
    const Case cases[] = {
        {juce::Slider::LinearVertical, true, 80, 300, 14},
        {juce::Slider::LinearVertical, false, 80, 300, 20},
        {juce::Slider::TwoValueVertical, false, 80, 300, 20},
        {juce::Slider::Rotary, true, 80, 60, 12},
        {juce::Slider::RotaryVerticalDrag, false, 16, 60, 8},
        {juce::Slider::LinearHorizontal, false, 200, 18, 9},
    };

    HL72Look look;
    for (const auto& c : cases)
    {
        juce::Slider s(c.style, juce::Slider::NoTextBox);
        if (c.nanoMain)
            s.getProperties().set("nanoMain", true);
        s.setSize(c.w, c.h);
        EXPECT_EQ(look.getSliderThumbRadius(s), c.expected) << static_cast<int>(c.style) << " " << c.w;
    }
}

// An art knob must turn its picture with the value and stand upright at 0.5. The test expects the
// red picture (macroKnobArt) on the nanoMacro slider and the lime one (trimKnobArt) on the other.
// Only the macro knob also draws a light pointer line.
TEST(LookRotary, ArtKnobsTurnTheirPictureAboutTheRestAngle)
{
    // A dark picture with one coloured block at the top: where the block lands shows the rotation.
    const auto withBlock = [](juce::Colour block)
    {
        // A 40 x 40 dark picture with a block at x 16 to 23, y 1 to 10, centred at the top.
        auto img = solidImage(40, 40, juce::Colour(0xFF202020));
        img.clear({16, 1, 8, 10}, block);
        return img;
    };

    struct Case
    {
        const char* name;
        bool macro;
        juce::Colour block;
    };
    const Case cases[] = {{"mac_blend", true, juce::Colours::red}, {"out_trim", false, juce::Colours::lime}};

    HL72Look look;
    look.macroKnobArt = withBlock(juce::Colours::red);
    look.trimKnobArt = withBlock(juce::Colours::lime);

    for (const auto& c : cases)
    {
        juce::Slider s(juce::Slider::Rotary, juce::Slider::NoTextBox);
        s.setName(c.name);
        s.getProperties().set("nanoMain", true);
        if (c.macro)
            s.getProperties().set("nanoMacro", true);
        s.setLookAndFeel(&look);
        s.setBounds(0, 0, 106, 106);
        s.setRange(0.0, 1.0);
        const auto rotary = s.getRotaryParameters();
        const juce::Point<float> centre(53.0f, 53.0f); // knob circle: 96 across, centred

        // A pixel counts as block when it is near the block colour and far from the dark
        // background. The wide 90-per-channel margins allow for blending where the scaled
        // picture's edges are drawn.
        const auto isBlock = [&](juce::Colour p)
        { return rgbDistance(p, c.block) < 90 && rgbDistance(p, juce::Colour(0xFF202020)) > 90; };

        for (const double value : {0.0, 0.5, 1.0})
        {
            s.setValue(value, juce::dontSendNotification);
            const auto img = render(s);
            // The rotation from rest: value 0.5 is upright, so values 0 and 1 turn by minus and
            // plus half the sweep. For example, a 1.6 pi sweep turns value 0 by -0.8 pi.
            const float turn =
                static_cast<float>(value - 0.5) * (rotary.endAngleRadians - rotary.startAngleRadians);
            SCOPED_TRACE(testing::Message() << c.name << " value " << value);

            // Scaled from 40 px to the 96 px circle, the block covers about 24 to 45.6 px from the
            // centre, so a sample at radius 36 falls inside it.
            const auto at = onKnob(centre, 36.0f, turn);
            EXPECT_TRUE(isBlock(img.getPixelAt(at.x, at.y)));
            if (value != 0.5)
            {
                // Away from rest, the upright spot must no longer show the block.
                const auto top = onKnob(centre, 36.0f, 0.0f);
                EXPECT_FALSE(isBlock(img.getPixelAt(top.x, top.y)));
            }
        }

        // The macro pointer: a light line from 0.18 d to 0.49 d below the knob's top, at rest straight up.
        s.setValue(0.5, juce::dontSendNotification);
        const auto img = render(s);
        // With d = 96 and the knob's top at y = 5, the pointer runs from about y 22 to y 52. y =
        // 40 lies on it, 13 px above the centre.
        const auto pointer = img.getPixelAt(53, 40);
        if (c.macro)
            EXPECT_GT(pointer.getGreen(), 0x50) << c.name;
        else
            EXPECT_LT(pointer.getGreen(), 0x40) << c.name;
        s.setLookAndFeel(nullptr);
    }
}

// For a nanoDrawer knob, a decoded drawerKnobArt sheet is drawn without a pointer or a blue value
// arc. Without the sheet, knobImage is drawn with a white pointer and the value arc. Both styles
// draw the tick scale.
TEST(LookRotary, DrawerKnobFallsBackToTheKnobPictureWithArcAndPointer)
{
    struct Case
    {
        bool sheetDecoded;
        bool expectPointer;
    };
    const Case cases[] = {{true, false}, {false, true}};

    for (const auto& c : cases)
    {
        // A fresh look for each case, so the sheet set in the first case does not carry into the
        // second.
        HL72Look look;
        look.knobImage = solidImage(137, 137, juce::Colour(0xFF505050));
        // 0.3 x 89 is about 26.7 px straight up. That is inside the picture and away from the
        // pointer, which at value 1 points along the end angle.
        const auto knobMiddle = onKnob({53.0f, 53.0f}, 0.3f * 89.0f, 0.0f); // on the picture, off the pointer
        if (c.sheetDecoded)
            look.drawerKnobArt = solidImage(28, 28, juce::Colour(0xFFB09050));

        juce::Slider s(juce::Slider::Rotary, juce::Slider::NoTextBox);
        s.getProperties().set("nanoDrawer", true);
        s.setLookAndFeel(&look);
        s.setBounds(0, 0, 106, 106);
        s.setRange(0.0, 1.0);
        s.setValue(1.0, juce::dontSendNotification);
        const auto img = render(s);

        const auto rotary = s.getRotaryParameters();
        const juce::Point<float> centre(53.0f, 53.0f);
        // The knob diameter the test assumes: 100 x (1 - 0.11) = 89 px.
        const float d = 100.0f * (1.0f - 0.11f);
        // Samples the pointer 0.2 d, about 17.8 px, out along the end angle, because the value is
        // 1.
        const auto pointer = onKnob(centre, 0.2f * d, rotary.endAngleRadians);
        // Samples the arc at d / 2 + 3 = 47.5 px, halfway through the sweep.
        const auto arc =
            onKnob(centre, d / 2.0f + 3.0f, (rotary.startAngleRadians + rotary.endAngleRadians) / 2.0f);

        SCOPED_TRACE(c.sheetDecoded ? "sheet" : "no sheet");
        // The scale is drawn in both styles: the third tick, outside the value arc.
        const auto tick =
            onKnob(centre, 53.0f,
                   rotary.startAngleRadians + 0.2f * (rotary.endAngleRadians - rotary.startAngleRadians));
        EXPECT_GT(img.getPixelAt(tick.x, tick.y).getAlpha(), 40);
        EXPECT_LE(rgbDistance(img.getPixelAt(tick.x, tick.y), HLCol::sub), 30);
        if (c.expectPointer)
        {
            EXPECT_LE(rgbDistance(img.getPixelAt(pointer.x, pointer.y), HLCol::white), 40);
            EXPECT_GT(img.getPixelAt(arc.x, arc.y).getBlue(), 0xC0); // the value arc passes the top
            EXPECT_EQ(img.getPixelAt(knobMiddle.x, knobMiddle.y),
                      juce::Colour(0xFF505050)); // picture, opaque
        }
        else
        {
            // Where the sheet is drawn, the pointer spot shows the sheet's colour exactly, so
            // nothing is painted over it.
            EXPECT_EQ(img.getPixelAt(pointer.x, pointer.y),
                      juce::Colour(0xFFB09050)); // the sheet, fully opaque
            EXPECT_LT(img.getPixelAt(arc.x, arc.y).getBlue(), 0x80);
        }
        s.setLookAndFeel(nullptr);
    }
}
