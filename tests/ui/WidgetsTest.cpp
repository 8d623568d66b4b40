/*
 * Tests the custom widgets by rendering them offscreen and checking pixels, and by calling their
 * mouse and accessibility handlers directly: the snowflake path, WantedCard in its art and poster
 * layouts, IceMeter, TwoLineButton and PowerButton. The art-layout WantedCard tests start from
 * setUpArtCard's fixed size and photo area, then set traceMode, trace, tracePos, glow, level or
 * capDisplay before rendering. A card without hasArt is tested as the poster. The expected pixel
 * rows and columns come from the geometry given in the comment above setUpArtCard.
 */
#include <gtest/gtest.h>

#include "PaintProbe.h"
#include "ui/IceMeter.h"
#include "ui/Palette.h"
#include "ui/PanelDrawing.h"
#include "ui/PowerButton.h"
#include "ui/TwoLineButton.h"
#include "ui/WantedCard.h"

#include <cmath>
#include <limits>
#include <vector>

using namespace paintprobe;

namespace
{
// The card as the editor places it over the art: 140 x 400 with the photo area at (18, 102, 104, 96).
// Inner trace area I = (23, 109, 94, 82), centre line y0 = 150.
void setUpArtCard(WantedCard& card)
{
    card.setSize(140, 400);
    // hasArt selects the art layout. Cards that never set it are tested as the poster.
    card.hasArt = true;
    card.photoArea = {18, 102, 104, 96};
}

// Green between 0x40 and 0x70 counts as neither bright nor dark, so the probe rows stay clear of
// bar edges.
bool brightAt(const juce::Image& img, int x, int y)
{
    return img.getPixelAt(x, y).getGreen() > 0x70;
}

bool darkAt(const juce::Image& img, int x, int y)
{
    return img.getPixelAt(x, y).getGreen() < 0x40;
}
} // namespace

TEST(PanelDrawing, SnowflakeHasSixArmsWithTwoTwigsEach)
{
    // Counts subpath starts: 6 arms plus 4 per arm, 30 in all.
    const auto p = snowflakePath(50.0f, 60.0f, 20.0f);

    int subPaths = 0;
    for (juce::Path::Iterator it(p); it.next();)
        if (it.elementType == juce::Path::Iterator::startNewSubPath)
            ++subPaths;
    EXPECT_EQ(subPaths, 6 + 6 * 4);

    // Arm 0 points straight up, arm 3 straight down; the widest arms sit at +-60 degrees.
    const auto b = p.getBounds();
    EXPECT_NEAR(b.getY(), 40.0f, 1e-3f);
    EXPECT_NEAR(b.getBottom(), 80.0f, 1e-3f);
    EXPECT_NEAR(b.getX(), 50.0f - 20.0f * std::sqrt(3.0f) / 2.0f, 1e-3f);
    EXPECT_NEAR(b.getRight(), 50.0f + 20.0f * std::sqrt(3.0f) / 2.0f, 1e-3f);
}

// The rows assume a half-height of 0.48 x 82 x min(1, 1.4 v) above y0 = 150. For v = 0.25 that is
// 13.8, so the bar top is near row 136. For v = 1 / 1.4 it is the cap of 39.4, so the top is near
// row 111.
TEST(WantedCardTrace, BarHeightsFollowTheTraceWithAFloorAndACap)
{
    struct Case
    {
        float value;
        int row;    // pixel row to probe
        bool inBar; // expected: bar colour there
    };
    const Case cases[] = {
        {0.0f, 149, true},
        {0.0f, 146, false}, // v = 0.02: still a short bar
        {0.25f, 137, true},
        {0.25f, 135, false}, // half = 0.48 * 0.35 * 82 = 13.8
        {1.0f / 1.4f, 111, true},
        {1.0f / 1.4f, 109, false}, // full height, 39.4 above the centre
        {2.0f, 111, true},
        {2.0f, 109, false},                                   // capped at the same height
        {std::numeric_limits<float>::quiet_NaN(), 149, true}, // a bad reading draws the floor
    };

    for (const auto& c : cases)
    {
        WantedCard card;
        setUpArtCard(card);
        // traceMode 1 draws bars from the trace buffer, which is filled with one value so every
        // bar has the same height.
        card.traceMode = 1;
        card.trace.fill(c.value);
        const auto img = render(card);
        SCOPED_TRACE(testing::Message() << "value " << c.value << " row " << c.row);
        if (c.inBar)
            EXPECT_TRUE(brightAt(img, 70, c.row));
        else
            EXPECT_TRUE(darkAt(img, 70, c.row));
    }
}

TEST(WantedCardTrace, PlayheadClampsToTheInnerArea)
{
    struct Case
    {
        float pos;
        int litX, darkX;
    };
    // tracePos is expected to map across the inner area, x 23 to 117, and to clamp. So -0.5 draws
    // like 0 at the left edge, and 1.5 draws like 1 at the right.
    const Case cases[] = {{-0.5f, 23, 117}, {0.0f, 23, 117}, {1.0f, 117, 23}, {1.5f, 117, 23}};

    for (const auto& c : cases)
    {
        WantedCard card;
        setUpArtCard(card);
        card.traceMode = 2;
        card.tracePos = c.pos;
        const auto img = render(card);
        // Takes the brighter of columns x - 1 and x, so a 1 px line passes whichever column it
        // lands on.
        const auto blue = [&](int x)
        { return juce::jmax(img.getPixelAt(x - 1, 130).getBlue(), img.getPixelAt(x, 130).getBlue()); };
        EXPECT_GT(blue(c.litX), 0x60) << c.pos;
        EXPECT_LT(blue(c.darkX), 0x40) << c.pos;
    }
}

TEST(WantedCardArt, ThresholdsAndEmptyPhotoAreaDrawNothing)
{
    struct Case
    {
        float glow, level;
        int traceMode;
        juce::Rectangle<int> photo;
        bool drawsSomething;
    };
    const juce::Rectangle<int> photo(18, 102, 104, 96);
    // Glow must exceed 0.01 or level must exceed 0.02 for anything to be drawn. An active
    // traceMode draws only when the photo area has both width and height.
    const Case cases[] = {
        {0.01f, 0.02f, 0, photo, false}, // both exactly at their thresholds
        {0.02f, 0.0f, 0, photo, true},   // glow just above
        {0.0f, 0.05f, 0, photo, true},   // frost just above
        {0.0f, 0.0f, 1, {18, 102, 0, 96}, false},
        {0.0f, 0.0f, 2, {18, 102, 104, 0}, false},
        {0.0f, 0.0f, 1, photo, true},
    };

    for (const auto& c : cases)
    {
        WantedCard card;
        setUpArtCard(card);
        card.photoArea = c.photo;
        card.glow = c.glow;
        card.level = c.level;
        card.traceMode = c.traceMode;
        EXPECT_EQ(!isClear(render(card)), c.drawsSomething)
            << "glow " << c.glow << " level " << c.level << " mode " << c.traceMode;
    }

    // With capDisplay off, even an active trace leaves the card blank.
    WantedCard hidden;
    setUpArtCard(hidden);
    hidden.traceMode = 1;
    hidden.capDisplay = false;
    EXPECT_TRUE(isClear(render(hidden)));
}

TEST(WantedCardMouse, PhotoClicksToggleTheDisplayOnlyInArtMode)
{
    const juce::Point<float> inPhoto(60.0f, 150.0f), outside(5.0f, 5.0f);

    WantedCard card;
    setUpArtCard(card);
    std::vector<bool> calls;
    card.onCapDisplayChanged = [&](bool on) { calls.push_back(on); };

    // Hovering over the photo area shows a pointing hand; leaving it restores the normal cursor.
    card.mouseMove(hover(card, inPhoto));
    EXPECT_TRUE(card.getMouseCursor() == juce::MouseCursor(juce::MouseCursor::PointingHandCursor));
    card.mouseMove(hover(card, outside));
    EXPECT_TRUE(card.getMouseCursor() == juce::MouseCursor(juce::MouseCursor::NormalCursor));

    card.mouseDown(click(card, outside));
    card.mouseDown(click(card, {122.0f, 150.0f})); // right edge of the area is outside
    EXPECT_TRUE(calls.empty());

    // The card starts with capDisplay on, so two clicks report false and then true, ending on.
    card.mouseDown(click(card, inPhoto));
    card.mouseDown(click(card, inPhoto));
    EXPECT_EQ(calls, (std::vector<bool>{false, true}));
    EXPECT_TRUE(card.capDisplay);

    // No photo area: no target.
    card.photoArea = {18, 102, 0, 96};
    // x = 18 is the left edge of an area that is now empty, so nothing is hit.
    card.mouseDown(click(card, {18.0f, 150.0f}));
    EXPECT_EQ(calls.size(), 2u);

    // Poster mode: the cursor never changes and clicks never toggle.
    WantedCard poster;
    poster.setSize(300, 420);
    poster.photoArea = {18, 102, 104, 96};
    bool called = false;
    poster.onCapDisplayChanged = [&](bool) { called = true; };
    poster.mouseMove(hover(poster, inPhoto));
    EXPECT_TRUE(poster.getMouseCursor() == juce::MouseCursor(juce::MouseCursor::NormalCursor));
    poster.mouseDown(click(poster, inPhoto));
    EXPECT_FALSE(called);
    EXPECT_TRUE(poster.capDisplay);
}

TEST(WantedCardPoster, RepaintsIdenticallyAndTheStampBrightensWithLevel)
{
    WantedCard card;
    card.setSize(300, 420);
    card.traceMode = 1;
    // The poster ignores the trace, so this fill must not change its image.
    card.trace.fill(1.0f); // not used by the poster
    const auto first = render(card);
    const auto second = render(card);
    EXPECT_TRUE(sameImage(first, second));
    EXPECT_FALSE(isClear(first));

    // Inside the stamp body, left of its text (the stamp leans 0.05 rad about (150, 311)).
    const auto brightness = [](juce::Colour c) { return c.getRed() + c.getGreen() + c.getBlue(); };
    card.level = 1.0f;
    const auto frozen = render(card);
    // Raising level to 1 must lift the summed RGB at (96, 299), inside the stamp, by more than 10.
    EXPECT_GT(brightness(frozen.getPixelAt(96, 299)), brightness(first.getPixelAt(96, 299)) + 10);
}

TEST(IceMeterBars, SegmentsLitByRoundedLevel)
{
    struct Case
    {
        float value;
        int lit;
    };
    // The lit count is expected to be value x 30 rounded half up, clamped to 0 to 30, with NaN
    // lighting nothing. 0.05 x 30 = 1.5 gives 2; 28.4 gives 28; 28.5 gives 29; 1.2 gives 30.
    const Case cases[] = {
        {0.0f, 0},           {0.05f, 2},
        {0.5f, 15},          {28.4f / 30.0f, 28},
        {28.5f / 30.0f, 29}, {29.4f / 30.0f, 29},
        {29.5f / 30.0f, 30}, {1.2f, 30},
        {-0.3f, 0},          {std::numeric_limits<float>::quiet_NaN(), 0},
    };

    for (const auto& c : cases)
    {
        // 306 wide: segment pitch 10, segment i centred at x = 8 + 10 i.
        const auto img = paintWith(306, 14,
                                   [&](juce::Graphics& g) {
                                       IceMeter::drawBar(g, {0, 0, 306, 14}, c.value);
                                   });
        int lit = 0;
        for (int i = 0; i < 30; ++i)
        {
            // Samples the middle row of each segment. Segments 28 and 29 are expected in their own
            // colour instead of the meter colour.
            const auto p = img.getPixelAt(8 + 10 * i, 7);
            const auto colour = i >= 28 ? juce::Colour(0xFFE05540) : HLCol::meter;
            if (rgbDistance(p, colour) <= 12)
                ++lit;
            else
                EXPECT_LT(juce::jmax(p.getRed(), p.getGreen()), 0x50) << c.value << " segment " << i;
        }
        EXPECT_EQ(lit, c.lit) << c.value;
    }
}

// levelL is drawn in the upper bar and levelR in the lower one. At x = 108, segment 10, row 7 must
// be lit and row 24 must not be.
TEST(IceMeterBars, LeftAboveRightBelow)
{
    IceMeter meter;
    meter.setSize(306, 31);
    meter.levelL = 1.0f;
    meter.levelR = 0.0f;
    const auto img = render(meter);
    EXPECT_LE(rgbDistance(img.getPixelAt(108, 7), HLCol::meter), 12);
    EXPECT_GT(rgbDistance(img.getPixelAt(108, 24), HLCol::meter), 60);
}

TEST(TwoLineButtonPaint, RedFollowsToggleBlueFollowsPress)
{
    struct Case
    {
        bool red, toggled, down, lit;
    };
    // The red style lights only when toggled, never merely from a press. The blue style lights
    // only while held down, never from the toggle.
    const Case cases[] = {
        {true, false, true, false}, // pressed but not latched: stays dark
        {true, true, false, true},   {true, false, false, false}, {false, false, true, true}, // held: lit
        {false, true, false, false}, // toggle state does not light the blue style
    };

    for (const auto& c : cases)
    {
        TwoLineButton b("ARM", "CAPTURE", c.red);
        b.setSize(160, 60);
        b.setToggleState(c.toggled, juce::dontSendNotification);
        const auto img = paintWith(160, 60, [&](juce::Graphics& g) { b.paintButton(g, false, c.down); });
        // The test expects the lit or dark body colour at (20, 5), near the top edge.
        const auto p = img.getPixelAt(20, 5);
        SCOPED_TRACE(testing::Message() << "red " << c.red << " toggled " << c.toggled << " down " << c.down);
        if (c.red)
            EXPECT_TRUE(c.lit ? p.getRed() > 140 : p.getRed() < 110);
        else
            EXPECT_TRUE(c.lit ? p.getBlue() > 80 : p.getBlue() < 60);
    }
}

TEST(TwoLineButtonText, SetLinesUpdatesTextsAndTitle)
{
    TwoLineButton b("ARM", "CAPTURE", true);
    // The accessibility title is the two lines joined by a single space.
    EXPECT_EQ(b.getTitle(), "ARM CAPTURE");
    b.setLines("RE-ARM", "TAP OFF + ON");
    EXPECT_EQ(b.topText, "RE-ARM");
    EXPECT_EQ(b.bottomText, "TAP OFF + ON");
    EXPECT_EQ(b.getTitle(), "RE-ARM TAP OFF + ON");
}

TEST(PowerButtonPaint, RunningIsLitWithGlowBypassedIsDim)
{
    for (const bool bypassed : {false, true})
    {
        PowerButton b;
        b.setSize(40, 40);
        // A toggle state of true means bypassed.
        b.setToggleState(bypassed, juce::dontSendNotification);
        const auto img = paintWith(40, 40, [&](juce::Graphics& g) { b.paintButton(g, false, false); });
        SCOPED_TRACE(bypassed ? "bypassed" : "running");
        // The symbol's bar runs down the middle above the centre.
        EXPECT_LE(rgbDistance(img.getPixelAt(20, 13), bypassed ? HLCol::sub : HLCol::ink), 10);
        // Column 0 lies outside the button's symbol, so any alpha there can only come from the
        // glow.
        EXPECT_EQ(img.getPixelAt(0, 20).getAlpha() > 0, !bypassed); // outer glow only while running
    }
    EXPECT_EQ(PowerButton().getName(), "power");
}

TEST(WidgetAccessibility, RolesTitlesAndValues)
{
    IceMeter meter;
    meter.levelL = 0.5f;
    meter.levelR = 0.25f;
    const auto meterHandler = meter.createAccessibilityHandler();
    EXPECT_EQ(meterHandler->getRole(), juce::AccessibilityRole::progressBar);
    ASSERT_NE(meterHandler->getValueInterface(), nullptr);
    // Each level is shown as a whole percentage, so 0.5 and 0.25 become 50 % and 25 %.
    EXPECT_EQ(meterHandler->getValueInterface()->getCurrentValueAsString(), "L 50 %, R 25 %");
    EXPECT_TRUE(meterHandler->getValueInterface()->isReadOnly());

    WantedCard card;
    const auto cardHandler = card.createAccessibilityHandler();
    EXPECT_EQ(cardHandler->getRole(), juce::AccessibilityRole::image);
    EXPECT_EQ(cardHandler->getTitle(), "Wanted card");
    EXPECT_TRUE(cardHandler->getHelp().isNotEmpty());

    // Pressing it through the accessibility action toggles the display, as a click would.
    setUpArtCard(card);
    // The handler was created before setUpArtCard, yet the press still toggles. The card's art
    // mode and photo area are therefore read when the action runs, and capDisplay goes from on to
    // off.
    ASSERT_TRUE(cardHandler->getActions().invoke(juce::AccessibilityActionType::press));
    EXPECT_FALSE(card.capDisplay);
}
