// The vault drawer: the waveform lane's handles, the take rows' texts, and the drawer's actions on a
// vault of real files (rename, play, edits saving, recording, clearing).

#include "editor/EditorTestAccess.h"
#include "support/ProcessorHarness.h"

namespace
{
using hl72test::EditorWorld;

// Writes a stereo 24-bit WAV of a sine at half scale. It creates the parent folder first, so a
// take can be written into a vault folder that does not exist yet.
void writeTake(const juce::File& file, int samples, double rate = 48000.0)
{
    file.getParentDirectory().createDirectory();
    auto stream = std::make_unique<juce::FileOutputStream>(file);
    juce::WavAudioFormat wav;
    // The writer is handed the raw stream pointer. ASSERT_NE returns from this void helper on
    // failure, and at that point the unique_ptr still owns the stream.
    std::unique_ptr<juce::AudioFormatWriter> writer(wav.createWriterFor(stream.get(), rate, 2, 24, {}, 0));
    ASSERT_NE(writer, nullptr);
    // The stream is released only after the writer exists, so from here the writer alone holds it.
    stream.release();
    juce::AudioBuffer<float> buffer(2, samples);
    for (int i = 0; i < samples; ++i)
        for (int ch = 0; ch < 2; ++ch)
            buffer.setSample(ch, i, 0.5f * std::sin(static_cast<float>(i) * 0.05f));
    writer->writeFromAudioSampleBuffer(buffer, 0, samples);
}

juce::MouseEvent clickOn(juce::Component& c)
{
    // Builds a left-button event at the component's origin with a click count of 2, as a
    // double-click passes to listBoxItemDoubleClicked.
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent(source, {}, juce::ModifierKeys::leftButtonModifier, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                            &c, &c, now, {}, now, 2, false);
}

// A lane 406 wide (400 usable) and 60 high, with a region from 0.2 to 0.8 and fades of a quarter.
struct Lane
{
    // The fixture records every onEdit call's four values in the order they arrive, and every seek
    // position.
    VaultWaveLane lane;
    std::vector<std::array<float, 4>> edits;
    std::vector<float> seeks;

    Lane()
    {
        // The 3-pixel margin on each side leaves 400 usable pixels, so position p sits at x = 3 +
        // 400p: trim start 0.2 is x 83 and trim end 0.8 is x 323.
        lane.setBounds(0, 0, 406, 60);
        // The overview must not be empty: the lane refuses presses when it is.
        lane.overview.assign(100, 0.5f);
        lane.trimStart = 0.2f;
        lane.trimEnd = 0.8f;
        lane.fadeIn = 0.25f;  // knee at 0.2 + 0.25 * 0.6 = 0.35 -> x 143
        lane.fadeOut = 0.25f; // knee at 0.8 - 0.15 = 0.65 -> x 263
        lane.onEdit = [this](float a, float b, float c, float d) { edits.push_back({a, b, c, d}); };
        lane.onSeek = [this](float p) { seeks.push_back(p); };
    }

    // The event uses the same point as its current and mouse-down position. drag marks a mouseDrag
    // event.
    juce::MouseEvent event(float x, float y, bool drag = false)
    {
        auto source = juce::Desktop::getInstance().getMainMouseSource();
        return juce::MouseEvent(source, {x, y}, juce::ModifierKeys::leftButtonModifier, 1.0f, 0.0f, 0.0f,
                                0.0f, 0.0f, &lane, &lane, juce::Time::getCurrentTime(), {x, y},
                                juce::Time::getCurrentTime(), 1, drag);
    }

    // Returns the dragMode that mouseDown chose. In these tests 0 means refused, 1 trim start, 2
    // trim end, 3 the fade-in knee, 4 the fade-out knee and 5 a seek.
    int press(float x, float y)
    {
        lane.mouseDown(event(x, y));
        return lane.dragMode;
    }
};
} // namespace

TEST(VaultWaveLane, APressPicksTheNearestHandleOrSeeks)
{
    // Trim start at x 83, trim end at 323; fade knees at 143 and 263. Top third: y < 20.
    struct Case
    {
        float x, y;
        int mode;
    };
    // Trim start reaches 89.9 (6.9 px away) but not 90 (exactly 7 px), so the reach is under 7
    // pixels. The trim end is grabbed from the top third as well (316.5 at y 10). The fade-in knee
    // reaches 149 (6 px) at y 10, but a press at y 40 on the knee seeks instead.
    const Case cases[] = {
        {83.0f, 40.0f, 1},  {89.9f, 40.0f, 1},  {90.0f, 40.0f, 5},  // trim start within 7 pixels, lower part
        {323.0f, 40.0f, 2}, {316.5f, 10.0f, 2},                     // trim end, anywhere
        {143.0f, 10.0f, 3}, {149.0f, 10.0f, 3}, {143.0f, 40.0f, 5}, // fade-in knee only in the top third
        {263.0f, 10.0f, 4}, {83.0f, 10.0f, 1},  {200.0f, 10.0f, 5}, {200.0f, 50.0f, 5},
    };
    for (const auto& c : cases)
    {
        // Each case gets a new lane, because a press leaves drag state behind.
        Lane l;
        EXPECT_EQ(l.press(c.x, c.y), c.mode) << c.x << "," << c.y;
    }

    // A fade knee beats a trim handle it sits on.
    Lane l;
    // A fade-in of 0 puts the fade-in knee on the trim start at x 83, so both handles compete for
    // the same press.
    l.lane.fadeIn = 0.0f;
    EXPECT_EQ(l.press(83.0f, 10.0f), 3);

    // Recording, or nothing loaded: the lane refuses.
    Lane live;
    live.lane.live = true;
    EXPECT_EQ(live.press(200.0f, 40.0f), 0);
    Lane empty;
    empty.lane.overview.clear();
    EXPECT_EQ(empty.press(200.0f, 40.0f), 0);
    // A refused press does not seek either.
    EXPECT_TRUE(empty.seeks.empty());
}

TEST(VaultWaveLane, DragsStayInsideTheirLimitsAndFadesNeverSumPastOne)
{
    Lane l;
    l.press(83.0f, 40.0f); // trim start
    // x 400 would be position 0.9925. The start stops 0.02 before the trim end, which keeps a
    // minimum region width.
    l.lane.mouseDrag(l.event(400.0f, 40.0f, true));
    EXPECT_FLOAT_EQ(l.lane.trimStart, 0.8f - 0.02f);

    Lane e;
    e.press(323.0f, 40.0f); // trim end
    // The mirror case: the end stops 0.02 after the trim start.
    e.lane.mouseDrag(e.event(-50.0f, 40.0f, true));
    EXPECT_FLOAT_EQ(e.lane.trimEnd, 0.2f + 0.02f);

    Lane f;
    f.press(143.0f, 10.0f); // fade-in dragged into the fade-out
    // Dragging the fade-in toward x 300 stops at 1 - fadeOut = 0.75, so the two fades never
    // overlap.
    f.lane.mouseDrag(f.event(300.0f, 10.0f, true));
    EXPECT_FLOAT_EQ(f.lane.fadeIn, 0.75f);
    EXPECT_LE(f.lane.fadeIn + f.lane.fadeOut, 1.0f);
    ASSERT_FALSE(f.edits.empty());
    // The third value reported to onEdit is the fade-in.
    EXPECT_FLOAT_EQ(f.edits.back()[2], 0.75f);

    Lane o;
    o.press(263.0f, 10.0f); // fade-out dragged past the region's start
    // The fade-out stops at 1 - fadeIn = 0.75.
    o.lane.mouseDrag(o.event(0.0f, 10.0f, true));
    EXPECT_FLOAT_EQ(o.lane.fadeOut, 0.75f);

    Lane s;
    s.press(200.0f, 50.0f);
    ASSERT_EQ(s.seeks.size(), 1u);
    // A press at x 200 reports (200 - 3) / 400 = 0.4925 through onSeek and sends no edit.
    EXPECT_FLOAT_EQ(s.seeks[0], (200.0f - 3.0f) / 400.0f);
    EXPECT_TRUE(s.edits.empty());
}

TEST(VaultRows, DetailsShowLengthSourceOtherRatesAndTime)
{
    // The separator placed between the detail fields.
    const auto dot = juce::String::fromUTF8("  \xc2\xb7  ");
    // A fixed local time, so the expected clock text is always 12:34.
    const juce::int64 noon = juce::Time(2026, 11, 13, 12, 34).toMilliseconds();
    struct Case
    {
        double seconds, rate;
        bool full;
        juce::String expected;
    };
    // Under a second the length shows as rounded milliseconds, and 0.9996 s stays as "1000 ms".
    // From a second up it shows seconds with two decimals (12.346 is "12.35 s"). A full-output
    // take shows OUT and any other shows WET. A rate differing from the session's 48000 appears in
    // kHz with one decimal, but 48000.5 and a rate of 0 add no rate field.
    const Case cases[] = {
        {0.25, 48000.0, false, "250 ms" + dot + "WET" + dot + "12:34"},
        {0.9996, 48000.0, true, "1000 ms" + dot + "OUT" + dot + "12:34"},
        {12.346, 48000.5, false, "12.35 s" + dot + "WET" + dot + "12:34"},
        {2.0, 96000.0, true, "2.00 s" + dot + "OUT" + dot + "96.0K" + dot + "12:34"},
        {2.0, 44100.0, false, "2.00 s" + dot + "WET" + dot + "44.1K" + dot + "12:34"},
        {2.0, 0.0, false, "2.00 s" + dot + "WET" + dot + "12:34"},
    };
    for (const auto& c : cases)
    {
        hl72vault::Item item;
        item.seconds = c.seconds;
        item.sampleRate = c.rate;
        item.isFullOutput = c.full;
        item.modifiedMs = noon;
        // The second argument is the session rate that each take's rate is compared against.
        EXPECT_EQ(Hushlock72Editor::takeRowDetails(item, 48000.0), c.expected);
    }
}

TEST(VaultDrawer, PlayWithAnEmptyVaultAsksForATake)
{
    EditorWorld world;
    auto editor = world.open();
    editor->setVaultOpen(true, false);
    EditorTestAccess a(*editor);
    // onClick is called directly, so the handler runs without a mouse event.
    a.playButton().onClick();
    EXPECT_EQ(a.vaultStatus(), "RECORD A TAKE FIRST");
}

TEST(VaultDrawer, RenamesByTheFieldAndInPlace)
{
    EditorWorld world;
    // Both takes exist before the editor opens, so the drawer lists them from the start.
    writeTake(world.vault.vault.getChildFile("Hushlock_72_001_WET.wav"), 4800);
    writeTake(world.vault.vault.getChildFile("Hushlock_72_002_OUT.wav"), 4800);
    auto editor = world.open();
    editor->setVaultOpen(true, false);
    EditorTestAccess a(*editor);
    ASSERT_EQ(editor->getNumRows(), 2);

    // Row 1 is selected, and the name field renames that take's file, keeping the .wav extension.
    a.takeList().selectRow(1);
    a.nameField().setText("kick riser");
    a.nameField().onReturnKey();
    EXPECT_EQ(a.vaultStatus(), "RENAMED");
    EXPECT_TRUE(world.vault.vault.getChildFile("kick riser.wav").existsAsFile());

    // A name of only spaces is rejected.
    a.nameField().setText("   ");
    a.nameField().onReturnKey();
    EXPECT_EQ(a.vaultStatus(), "NAME IS EMPTY");

    // A double-click opens the in-place field, filled with the take's current name.
    editor->listBoxItemDoubleClicked(0, clickOn(a.takeList()));
    EXPECT_TRUE(a.renameField().isVisible());
    EXPECT_EQ(a.renameField().getText(), world.proc.vaultStore.item(0)->name);
    a.renameField().setText("never");
    // Escape hides the field without renaming anything.
    a.renameField().onEscapeKey();
    EXPECT_FALSE(a.renameField().isVisible());
    EXPECT_FALSE(world.vault.vault.getChildFile("never.wav").exists());

    editor->listBoxItemDoubleClicked(0, clickOn(a.takeList()));
    a.renameField().setText("snare tail");
    a.renameField().onReturnKey();
    EXPECT_FALSE(a.renameField().isVisible());
    EXPECT_TRUE(world.vault.vault.getChildFile("snare tail.wav").existsAsFile());
    // The name field shows the new name after an in-place rename.
    EXPECT_EQ(a.nameField().getText(), "snare tail");
}

TEST(VaultDrawer, QuickEditsAreSavedOnceAboutASecondAfterTheFirst)
{
    EditorWorld world;
    writeTake(world.vault.vault.getChildFile("Hushlock_72_001_WET.wav"), 48000);
    auto editor = world.open();
    editor->setVaultOpen(true, false);
    EditorTestAccess a(*editor);
    // One timer tick makes the drawer select the newest take and load its overview.
    editor->timerCallback(); // selects the newest take
    ASSERT_EQ(a.takeList().getSelectedRow(), 0);
    ASSERT_FALSE(a.lane().overview.empty());

    const auto editsFile = world.vault.vault.getChildFile(".hl72_edits.json");
    // Three quick edits in a row: only the last one, with a start of 0.3, should reach the file.
    for (float start : {0.1f, 0.2f, 0.3f})
        a.lane().onEdit(start, 0.9f, 0.0f, 0.0f);
    // After 30 ticks nothing has been written. The 31st tick writes the file.
    for (int tick = 1; tick <= 30; ++tick)
        editor->timerCallback();
    EXPECT_FALSE(editsFile.exists());
    editor->timerCallback();
    ASSERT_TRUE(editsFile.existsAsFile());
    EXPECT_TRUE(editsFile.loadFileAsString().contains("0.3"));
    const auto written = editsFile.getLastModificationTime();
    for (int tick = 0; tick < 40; ++tick)
        editor->timerCallback();
    // An unchanged modification time after 40 more ticks shows the burst was written only once.
    EXPECT_EQ(editsFile.getLastModificationTime(), written);
}

TEST(VaultDrawer, RecordingShowsTheLiveOutlineAndSurvivesClosingTheDrawer)
{
    EditorWorld world;
    auto& proc = world.proc;
    // The source is set before prepareToPlay, so the processor is prepared with it in place.
    hl72test::setParam(proc, "vault_source", 1.0f);
    proc.prepareToPlay(48000.0, 512);
    auto editor = world.open();
    editor->setVaultOpen(true, false);
    EditorTestAccess a(*editor);

    a.record().onClick(); // RECORD
    // 96000 samples at 48 kHz is two seconds of a 220 Hz stereo sine, fed in 512-sample blocks.
    auto input = hl72test::sine(2, 96000, 220.0, 48000.0, 0.5f);
    hl72test::processInBlocks(proc, input, 512);
    editor->timerCallback();
    EXPECT_TRUE(a.record().getToggleState());
    EXPECT_EQ(a.record().topText, "STOP");
    ASSERT_TRUE(a.lane().live);
    // The live outline holds 440 bins while recording. Each must be above zero, since the input is
    // never silent.
    ASSERT_EQ(a.lane().overview.size(), 440u);
    for (float bin : a.lane().overview)
        ASSERT_GT(bin, 0.0f);

    // Clearing is refused while a take rolls.
    a.askToClearVault();
    EXPECT_EQ(a.vaultStatus(), "STOP RECORDING FIRST");
    EXPECT_FALSE(a.clearDialogOpen());

    // Closing the drawer stops a preview (its event) but not the recording.
    const int before = proc.flightRecorder.posted();
    editor->setVaultOpen(false, false);
    // A recState of 2 after closing shows the take is still being recorded.
    EXPECT_EQ(proc.takeRecorder.recState.load(), 2);
    bool stopPosted = false;
    for (int n = before; n < proc.flightRecorder.posted(); ++n)
        stopPosted |= proc.flightRecorder.entry(n).event.load() == hl72log::stopPreview;
    EXPECT_TRUE(stopPosted);

    // STOP files the take: it lands at the top of the list, selected, with its overview.
    editor->setVaultOpen(true, false);
    // recordAction stops the take. More audio is then processed so the recorder can finish it.
    proc.recordAction();
    hl72test::processInBlocks(proc, input, 512);
    // Polls up to 200 times, 5 ms apart, ticking the timer until the filed take shows up as a row.
    for (int i = 0; i < 200 && editor->getNumRows() == 0; ++i)
    {
        juce::Thread::sleep(5);
        editor->timerCallback();
    }
    editor->timerCallback();
    ASSERT_EQ(editor->getNumRows(), 1);
    EXPECT_EQ(a.takeList().getSelectedRow(), 0);
    EXPECT_FALSE(a.lane().live);
    // The filed take's overview is 880 bins, against the 440 of the live outline.
    EXPECT_EQ(a.lane().overview.size(), 880u);
    EXPECT_EQ(a.record().topText, "RECORD");

    // Archive mode empties the list and clears the lane's overview. The status text reports the
    // count of takes archived.
    a.clearVault(hl72vault::Store::ClearMode::archive);
    EXPECT_EQ(editor->getNumRows(), 0);
    EXPECT_EQ(a.vaultStatus(), "ARCHIVED 1 TAKES");
    EXPECT_TRUE(a.lane().overview.empty());
}
