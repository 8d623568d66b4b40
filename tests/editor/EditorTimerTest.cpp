// The window's 33 ms poll: what each tick shows for what the audio side published, and that a steady
// signal repaints nothing.

#include "editor/EditorTestAccess.h"
#include "support/ProcessorHarness.h"

namespace
{
using hl72test::EditorWorld;

// Counts entries of the given kind from index from up to the recorder's posted count. lastValue
// gets the a field of the last match and is left unchanged when nothing matches. Passing the count
// taken at test start ignores earlier events.
int eventsOfKind(const hl72log::Recorder& recorder, int kind, int from, int& lastValue)
{
    int count = 0;
    for (int n = from; n < recorder.posted(); ++n)
        if (recorder.entry(n).event.load() == kind)
        {
            ++count;
            lastValue = recorder.entry(n).a.load();
        }
    return count;
}

// Calls the poll directly, so each tick runs at once without a running timer or message loop.
void tick(Hushlock72Editor& e, int times = 1)
{
    for (int i = 0; i < times; ++i)
        e.timerCallback();
}
} // namespace

TEST(EditorTimer, ASteadySignalRepaintsNothing)
{
    EditorWorld world;
    auto editor = world.open();
    // Both drawers are open so that their controls take part in the no-repaint check.
    editor->setAdvancedOpen(true, false);
    editor->setVaultOpen(true, false);
    EditorTestAccess a(*editor);
    auto& pv = world.proc.published;
    pv.inputPeakL = 0.5f;
    pv.inputPeakR = 0.25f;
    pv.outputPeakL = 0.7f;
    pv.outputPeakR = 0.7f;
    pv.envelopeLevel = 0.6f;
    pv.holding = true;
    pv.playheadFraction = 0.3f;
    pv.effectiveSpeed = 62.5f;
    hl72test::setParam(world.proc, "adv_musical_speed", 1.0f);

    tick(*editor, 3); // the first ticks bring everything up to date
    // The baseline comes after the first ticks, which may repaint while the controls catch up with
    // the published values.
    const int settled = a.repaintRequests();
    tick(*editor, 20);
    EXPECT_EQ(a.repaintRequests(), settled);

    pv.outputPeakL = 0.1f; // one meter moves
    tick(*editor);
    EXPECT_GT(a.repaintRequests(), settled);
    const int afterMeter = a.repaintRequests();
    // Speed moves by 0.02 and the playhead by 0.003. Neither may ask for a repaint over five
    // ticks.
    pv.effectiveSpeed = 62.52f;   // below the speed marker's threshold
    pv.playheadFraction = 0.303f; // below the trace threshold
    tick(*editor, 5);
    EXPECT_EQ(a.repaintRequests(), afterMeter);
}

TEST(EditorTimer, MetersShowPeaksOnTheirDecibelScale)
{
    EditorWorld world;
    auto editor = world.open();
    EditorTestAccess a(*editor);
    struct Case
    {
        float peak, level;
    };
    // The expected level is 1 minus the peak's decibels below full scale divided by 66. For 0.5
    // (-6.02 dB) that gives 0.909, and for 0.001 (-60 dB) it gives 0.091. A peak of 0.0005 is
    // about -66 dB and reads 0. Peaks of 1 and above read 1.
    const Case cases[] = {{0.0f, 0.0f},
                          {0.0001f, 0.0f},
                          {0.0005f, 0.0f},
                          {1.0f, 1.0f},
                          {2.0f, 1.0f},
                          {0.5f, 1.0f - 6.0206f / 66.0f},
                          {0.001f, 1.0f - 60.0f / 66.0f}};
    for (const auto& c : cases)
    {
        world.proc.published.inputPeakL = c.peak;
        world.proc.published.outputPeakR = c.peak;
        tick(*editor);
        // Only the left input and right output peaks are published, so only those meter levels are
        // checked.
        EXPECT_NEAR(a.inputMeter().levelL, c.level, 0.0045f) << c.peak;
        EXPECT_NEAR(a.outputMeter().levelR, c.level, 0.0045f) << c.peak;
    }
}

TEST(EditorTimer, CaptionsFollowTheProcessor)
{
    EditorWorld world;
    auto editor = world.open();
    EditorTestAccess a(*editor);

    world.proc.published.rearmNeeded = true;
    tick(*editor);
    EXPECT_EQ(a.arm().topText, "RE-ARM");
    EXPECT_EQ(a.arm().bottomText, "TAP OFF + ON");
    world.proc.published.rearmNeeded = false;
    tick(*editor);
    EXPECT_EQ(a.arm().topText, "ARM");
    EXPECT_EQ(a.arm().bottomText, "CAPTURE");

    // The index is set to 0 and ticked first so that the next tick sees a change. Box ids are the
    // index plus 1, so index 6 selects id 7.
    world.proc.applyPreset(6);
    world.proc.currentPresetIndex = 0;
    tick(*editor);
    world.proc.currentPresetIndex = 6;
    tick(*editor);
    EXPECT_EQ(a.presetBox().getSelectedId(), 7);
}

TEST(EditorTimer, CardTraceShowsTheLiveInputOldestFirstThenTheCapture)
{
    EditorWorld world;
    auto editor = world.open();
    ASSERT_TRUE(editor->hasArt());
    EditorTestAccess a(*editor);
    auto& pv = world.proc.published;
    // A ramp of i/96 makes each slot's value show where it came from. With inputHistoryIndex 10
    // the trace starts at slot 10 and wraps round to end at slot 9.
    for (size_t i = 0; i < 96; ++i)
    {
        pv.inputHistory[i] = static_cast<float>(i) / 96.0f;
        pv.captureOverview[i] = 0.5f;
    }
    pv.inputHistoryIndex = 10;
    // Armed and not holding gives trace mode 1, the live input.
    hl72test::setParam(world.proc, "arm", 1.0f);
    tick(*editor);
    EXPECT_EQ(a.card().traceMode, 1);
    EXPECT_FLOAT_EQ(a.card().trace[0], 10.0f / 96.0f);
    EXPECT_FLOAT_EQ(a.card().trace[95], 9.0f / 96.0f);

    // Holding switches the trace to mode 2, the capture overview, and passes the playhead position
    // and direction through unchanged.
    pv.holding = true;
    pv.playheadFraction = 0.4f;
    pv.playDirection = -1.0f;
    tick(*editor);
    EXPECT_EQ(a.card().traceMode, 2);
    EXPECT_FLOAT_EQ(a.card().trace[3], 0.5f);
    EXPECT_FLOAT_EQ(a.card().tracePos, 0.4f);
    EXPECT_FLOAT_EQ(a.card().traceDir, -1.0f);

    // Neither armed nor holding gives mode 0.
    pv.holding = false;
    hl72test::setParam(world.proc, "arm", 0.0f);
    tick(*editor);
    EXPECT_EQ(a.card().traceMode, 0);

    pv.envelopeLevel = 0.75f;
    tick(*editor);
    EXPECT_FLOAT_EQ(a.card().level, 0.75f);
}

TEST(EditorTimer, HostPauseIsShownAndLoggedOnceAndClearedOnResume)
{
    EditorWorld world;
    auto editor = world.open();
    EditorTestAccess a(*editor);
    auto& recorder = world.proc.flightRecorder;
    const int from = recorder.posted();
    int value = -1;

    // A value of 0 means the processor has never run, so no pause is shown however old it is.
    world.proc.published.lastProcessMs = 0; // never processed: not paused
    tick(*editor, 3);
    EXPECT_TRUE(a.vaultStatus().isEmpty());

    // The last process is 1600 ms in the past, so the pause is shown. Across three ticks only one
    // hostStall event is logged, with value 1.
    world.proc.published.lastProcessMs = juce::Time::getMillisecondCounter() - 1600;
    tick(*editor, 3);
    EXPECT_EQ(a.vaultStatus(),
              juce::String::fromUTF8("HOST PAUSED HL72 \xe2\x80\x94 PRESS PLAY / DISABLE VST SUSPEND"));
    EXPECT_EQ(eventsOfKind(recorder, hl72log::hostStall, from, value), 1);
    EXPECT_EQ(value, 1);

    // Resuming clears the status and logs a second hostStall event, this time with value 0.
    world.proc.published.lastProcessMs = juce::Time::getMillisecondCounter();
    tick(*editor, 3);
    EXPECT_TRUE(a.vaultStatus().isEmpty());
    EXPECT_EQ(eventsOfKind(recorder, hl72log::hostStall, from, value), 2);
    EXPECT_EQ(value, 0);
}

TEST(EditorTimer, RecordingShowsTheElapsedTimeOnTheVaultButtonAndLightsTheLamp)
{
    EditorWorld world;
    auto editor = world.open();
    EditorTestAccess a(*editor);
    auto& rec = world.proc.takeRecorder;
    const double rate = rec.vaultSampleRate;
    // The test sets recState 2 and watches the button. Elapsed time is takeWritten divided by
    // vaultSampleRate, and 59.5 s shows as 00:59, so the seconds are cut off, not rounded.
    rec.recState = 2;
    rec.takeWritten = static_cast<int>(59.5 * rate);
    tick(*editor);
    EXPECT_EQ(a.vaultButton().getButtonText(), "REC 00:59");
    rec.takeWritten = static_cast<int>(60.2 * rate);
    // Thirty ticks give both glows time to climb above 0.95.
    tick(*editor, 30);
    EXPECT_EQ(a.vaultButton().getButtonText(), "REC 01:00");
    EXPECT_GT(a.recGlow(), 0.95f);
    EXPECT_GT(a.card().glow, 0.95f);

    // Once recording stops, the button text returns, the rest flag comes back, and sixty ticks
    // fade the glow to exactly zero.
    rec.recState = 0;
    tick(*editor);
    EXPECT_EQ(a.vaultButton().getButtonText(), "VAULT");
    EXPECT_TRUE(a.vaultButton().getProperties().contains("artRest"));
    tick(*editor, 60);
    EXPECT_EQ(a.recGlow(), 0.0f);
}

TEST(EditorTimer, SyncWithoutTempoDimsTheSyncControls)
{
    EditorWorld world;
    auto editor = world.open();
    editor->setAdvancedOpen(true, false);
    EditorTestAccess a(*editor);
    // Sample mode 1 with no valid tempo dims the sync controls to 0.45 alpha but leaves them
    // visible.
    hl72test::setParam(world.proc, "adv_sample_mode", 1.0f);
    world.proc.published.tempoValid = false;
    tick(*editor);
    EXPECT_NEAR(a.syncDivBox().getAlpha(), 0.45f, 0.002f);
    EXPECT_NEAR(a.syncDiv().getAlpha(), 0.45f, 0.002f);
    EXPECT_TRUE(a.syncDiv().isVisible());
    world.proc.published.tempoValid = true;
    tick(*editor);
    EXPECT_FLOAT_EQ(a.syncDivBox().getAlpha(), 1.0f);

    // The musical mode box stays hidden until musical speed is on. Turning it on also sets the
    // speed slider's hideTicks property.
    EXPECT_FALSE(a.musicalModeBox().isVisible());
    hl72test::setParam(world.proc, "adv_musical_speed", 1.0f);
    tick(*editor);
    EXPECT_TRUE(a.musicalModeBox().isVisible());
    EXPECT_TRUE(a.speed().getProperties().contains("hideTicks"));
}
