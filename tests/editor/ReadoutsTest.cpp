/*
 * Checks the editor's readout helpers: the value-to-text formatters, the typed-entry parsers, the
 * capture and interval readouts, and the speed fader's snapping. Each test is a table of cases,
 * held in a local Case struct, that a loop checks under SCOPED_TRACE so a failure names its row.
 * The speed and sync-division parsers are also fed their own formatters' output, so what a box
 * shows must read back as the value it came from. The snapping and interval cases are computed
 * through hl72::musical, which keeps the editor's numbers tied to the engine's.
 */
#include "editor/Readouts.h"
#include "editor/MusicalSpeedSlider.h"
#include "engine/MusicalIntervals.h"

#include <gtest/gtest.h>

#include <optional>

namespace
{
using hl72readout::CaptureReadoutInputs;
} // namespace

TEST(Readouts, ValueTexts)
{
    struct Case
    {
        // A plain function pointer lets one table mix every formatter, since all of them share the
        // signature String(double).
        juce::String (*text)(double);
        double value;
        const char* expected;
    };
    // The speed rows fit 50 at 1.00x with a doubling every 25 steps (0 is 0.25x, 75 is 2.00x, 100
    // is 4.00x). trimText shows -0.04 as "0.0 dB" with no minus sign. sampleTimeText switches from
    // whole milliseconds to seconds with two decimals at 1000. syncDivText rounds 12.5 up to index
    // 13, "1 Bar", and clamps -3 to the first entry and 40 to the last, "4 Bars".
    const Case cases[] = {
        {hl72readout::oneDecimalText, 45.0, "45.0"},
        {hl72readout::oneDecimalText, 0.0, "0.0"},
        {hl72readout::percentText, 50.0, "50 %"},
        {hl72readout::percentText, 0.5, "1 %"}, // halves away from zero, not to even
        {hl72readout::percentText, 49.4, "49 %"},
        {hl72readout::speedText, 0.0, "0.25x"},
        {hl72readout::speedText, 50.0, "1.00x"},
        {hl72readout::speedText, 75.0, "2.00x"},
        {hl72readout::speedText, 100.0, "4.00x"},
        {hl72readout::integerText, 2.5, "3"},
        {hl72readout::integerText, -2.5, "-3"},
        {hl72readout::integerText, 64.49, "64"},
        {hl72readout::trimText, 0.0, "0.0 dB"},
        {hl72readout::trimText, -0.04, "0.0 dB"},
        {hl72readout::trimText, -6.0, "-6.0 dB"},
        {hl72readout::sampleTimeText, 850.0, "850 ms"},
        {hl72readout::sampleTimeText, 50.5, "51 ms"},
        {hl72readout::sampleTimeText, 1000.0, "1.00 s"},
        {hl72readout::sampleTimeText, 1250.0, "1.25 s"},
        {hl72readout::sampleTimeText, 8000.0, "8.00 s"},
        {hl72readout::syncDivText, 0.0, "1/32"},
        {hl72readout::syncDivText, 12.5, "1 Bar"},
        {hl72readout::syncDivText, 13.0, "1 Bar"},
        {hl72readout::syncDivText, -3.0, "1/32"},
        {hl72readout::syncDivText, 40.0, "4 Bars"},
        {hl72readout::crossfadeText, 12.5, "13 ms"},
        {hl72readout::crossfadeText, 0.0, "0 ms"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "value " << c.value << ", expected " << c.expected);
        EXPECT_EQ(c.text(c.value), juce::String(c.expected));
    }
}

TEST(Readouts, TypedEntry)
{
    struct NumberCase
    {
        // The cases show the parsing rules. speedFromText falls back to 50 (1.00x) on zero,
        // negative or unreadable text. It clamps below 0.25x to 0 and above 4x to 100, and it
        // ignores whitespace and the case of the x suffix. sampleTimeFromText multiplies an "s"
        // suffix by 1000 and reads a bare number as milliseconds.
        double (*value)(const juce::String&);
        const char* text;
        double expected;
    };
    const NumberCase numbers[] = {
        {hl72readout::speedFromText, "0", 50.0},
        {hl72readout::speedFromText, "-3", 50.0},
        {hl72readout::speedFromText, "fast", 50.0},
        {hl72readout::speedFromText, "0.1", 0.0},
        {hl72readout::speedFromText, "0.25x", 0.0},
        {hl72readout::speedFromText, "1.00x", 50.0},
        {hl72readout::speedFromText, "2", 75.0},
        {hl72readout::speedFromText, " 2 X ", 75.0},
        {hl72readout::speedFromText, "4", 100.0},
        {hl72readout::speedFromText, "8x", 100.0},
        {hl72readout::speedFromText, "10", 100.0},
        {hl72readout::sampleTimeFromText, "2s", 2000.0},
        {hl72readout::sampleTimeFromText, "1.25 S", 1250.0},
        {hl72readout::sampleTimeFromText, "2 ms", 2.0},
        {hl72readout::sampleTimeFromText, "850 MS", 850.0},
        {hl72readout::sampleTimeFromText, "2", 2.0},
    };
    for (const auto& c : numbers)
    {
        SCOPED_TRACE(testing::Message() << "typed \"" << c.text << "\"");
        // The tolerance only absorbs floating-point error: each typed text must land on its value
        // exactly.
        EXPECT_NEAR(c.value(c.text), c.expected, 1.0e-9);
    }

    // What the speed box shows reads back as the value it came from (to the shown precision).
    for (const double v : {0.0, 12.5, 50.0, 81.0, 100.0})
        EXPECT_NEAR(hl72readout::speedFromText(hl72readout::speedText(v)), v, 0.5) << v;

    struct DivisionCase
    {
        const char* text;
        std::optional<int> expected;
    };
    // Parsing ignores case and surrounding spaces ("1 bar" is 13, " 4 BARS " is 15, "1/16t" is 1).
    // Text that names no entry gives nullopt: a time signature such as "3/4", an empty string, or
    // "1 Bars" with the wrong plural.
    const DivisionCase divisions[] = {
        {"1 bar", 13}, {" 4 BARS ", 15},      {"1/16t", 1},       {"1/32", 0},
        {"1/2D", 12},  {"3/4", std::nullopt}, {"", std::nullopt}, {"1 Bars", std::nullopt},
    };
    for (const auto& c : divisions)
        EXPECT_EQ(hl72readout::syncDivFromText(c.text), c.expected) << "typed \"" << c.text << "\"";
    // Each of the 16 indices must survive a round trip through its own label.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(hl72readout::syncDivFromText(hl72readout::syncDivText(i)), i);
}

TEST(Readouts, SpeedFaderSnapsOnlyWhileDragged)
{
    MusicalSpeedSlider slider;
    // With no snapModeProvider set, even a drag passes through untouched.
    EXPECT_EQ(slider.snapValue(52.0, juce::Slider::absoluteDrag), 52.0); // no provider installed

    int mode = 2;
    // The lambda captures mode by reference, so later assignments to mode change what the slider
    // sees without installing a new provider.
    slider.snapModeProvider = [&mode] { return mode; };

    // HARD SNAP: 52 is 0.96 semitones, one semitone is 52.0833; the range ends clamp.
    EXPECT_NEAR(slider.snapValue(52.0, juce::Slider::absoluteDrag), 52.0833, 1.0e-4);
    // A velocity drag snaps too. 55 is 2.4 semitones on the 12-per-25-steps scale, the nearest
    // semitone is 2, and that maps back to 50 + 2 × 25/12 = 54.1667.
    EXPECT_NEAR(slider.snapValue(55.0, juce::Slider::velocityDrag), 54.1667, 1.0e-4);
    // 99 is 23.52 semitones, which rounds to 24, the top of the range at 100. At the other end 0.5
    // is -23.76, which rounds to -24 and lands on 0.
    EXPECT_EQ(slider.snapValue(99.0, juce::Slider::absoluteDrag), 100.0);
    EXPECT_EQ(slider.snapValue(0.5, juce::Slider::absoluteDrag), 0.0);
    // Typed values, the host and the attachment arrive as notDragging and are never moved.
    EXPECT_EQ(slider.snapValue(52.0, juce::Slider::notDragging), 52.0);

    // SOFT LATCH pulls as the engine does: inside the unison latch the value moves, outside none is.
    mode = 1;
    for (const double v : {52.0, 47.5, 65.625, 53.4})
    {
        // The expected value is the engine's own soft latch on a float. The 1e-5 tolerance covers
        // the float-to-double difference.
        const auto latched = hl72::musical::applyBehaviour(static_cast<float>(v), hl72::musical::softLatch);
        EXPECT_NEAR(slider.snapValue(v, juce::Slider::absoluteDrag), static_cast<double>(latched), 1.0e-5)
            << v;
    }
    // 52 is pulled past 51.2 toward unison at 50, so the latch is more than a rounding.
    EXPECT_LT(slider.snapValue(52.0, juce::Slider::absoluteDrag), 51.2);
    EXPECT_EQ(slider.snapValue(52.0, juce::Slider::notDragging), 52.0);

    // Off / DISPLAY, and anything unknown, leave the value alone.
    for (const int m : {0, 3, -1})
    {
        // Mode 0, an unused value (3) and a negative value all leave 52 unchanged.
        mode = m;
        EXPECT_EQ(slider.snapValue(52.0, juce::Slider::absoluteDrag), 52.0) << "mode " << m;
    }
}

TEST(Readouts, CaptureReadout)
{
    // The brace order of CaptureReadoutInputs follows the comment above the table. warn expects
    // the readout to flag a clamped or unavailable tempo.
    struct Case
    {
        const char* what;
        CaptureReadoutInputs in;
        const char* line1;
        const char* line2;
        bool warn;
    };
    // Inputs: syncMode, sampleTimeMs, syncDiv, tempoValid, hostBpm, beatsPerBar.
    const Case cases[] = {
        {"free", {false, 850.0f, 8.0f, true, 120.0, 4.0}, "850 ms", "", false},
        {"free, long", {false, 1250.0f, 8.0f, false, 120.0, 4.0}, "1.25 s", "", false},
        {"1/4", {true, 850.0f, 8.0f, true, 120.0, 4.0}, "1/4 @ 120 BPM", "500 ms", false},
        {"1 Bar, 4/4", {true, 850.0f, 13.0f, true, 120.0, 4.0}, "1 Bar @ 120 BPM", "2.00 s", false},
        {"1 Bar, 6/8", {true, 850.0f, 13.0f, true, 120.0, 3.0}, "1 Bar @ 120 BPM", "1.50 s", false},
        {"at the limit", {true, 850.0f, 15.0f, true, 120.0, 4.0}, "4 Bars @ 120 BPM", "8.00 s", false},
        {"too short", {true, 850.0f, 0.0f, true, 300.0, 4.0}, "1/32 @ 300 BPM", "50 ms MAX", true},
        {"too long", {true, 850.0f, 15.0f, true, 60.0, 4.0}, "4 Bars @ 60 BPM", "8.00 s MAX", true},
        {"half BPM", {true, 850.0f, 8.7f, true, 127.5, 4.0}, "1/4 @ 128 BPM", "471 ms", false},
        {"no bpm", {true, 850.0f, 8.0f, false, 120.0, 4.0}, "TEMPO UNAVAILABLE", "USING FREE: 850 ms", true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Worked cases from the table. With "half BPM", 127.5 is shown rounded as 128, but the 1/4
        // length uses 127.5 itself: 60/127.5 = 0.4706 s, shown as 471 ms. Raw 8.7 reads as "1/4"
        // (index 8), not rounded up as syncDivText would round it. A 1/32 at 300 BPM would last 25
        // ms and shows "50 ms MAX". 4 Bars at 60 BPM would last 16 s and shows "8.00 s MAX". Free
        // mode leaves line2 empty and no warning, even without a tempo.
        const auto r = hl72readout::captureReadout(c.in);
        EXPECT_EQ(r.line1, juce::String(c.line1));
        EXPECT_EQ(r.line2, juce::String(c.line2));
        EXPECT_EQ(r.warn, c.warn);
    }
}

TEST(Readouts, IntervalBadge)
{
    struct Case
    {
        float semis;
        int pitchMode;
        const char* line1;
        const char* line2;
    };
    // 0.96 semitones rounds to the minor second, 1 semitone, leaving -0.04 semitones, or -4 cents.
    // 7.034 gives +5th with 3.4 cents shown as +3c. 19 is shown as "+1 Oct+5th". pitchMode 1 adds
    // PITCH ONLY, 2 adds SPEED ONLY and 0 leaves line2 empty.
    const Case cases[] = {
        {0.0f, 0, "Unison", ""},   {7.034f, 1, "+5th +3c", "PITCH ONLY"}, {-12.0f, 2, "-1 Oct", "SPEED ONLY"},
        {0.96f, 0, "+m2 -4c", ""}, {19.0f, 0, "+1 Oct+5th", ""},          {-24.0f, 1, "-2 Oct", "PITCH ONLY"},
        {24.0f, 0, "+2 Oct", ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.semis << " semitones, pitch mode " << c.pitchMode);
        // The badge takes a speed ratio, so each case's semitones go through speedFromSemis first.
        const auto badge = hl72readout::intervalBadge(hl72::musical::speedFromSemis(c.semis), c.pitchMode);
        EXPECT_EQ(badge.line1, juce::String(c.line1));
        EXPECT_EQ(badge.line2, juce::String(c.line2));
    }
}
