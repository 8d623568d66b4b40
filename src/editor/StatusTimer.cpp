/*
 * timerCallback runs its steps in a fixed order each tick; every step keeps the last state it
 * painted in an editor field and compares against it before asking for a repaint. Repaints go
 * through repaintCanvasRect or repaintControl, except where a button's setLines repaints it, and
 * then the step bumps repaintRequests itself. The advanced and vault steps run only while their
 * drawer is shown. The recording state is read once for the lamp and caption and read again after
 * vaultPump for the vault drawer.
 */
#include "editor/PluginEditor.h"

#include <cmath>

// The editor's 33 ms poll of the processor: each step reads what the audio side published, compares it
// with what is on screen and repaints only what moved past its threshold, so a steady signal repaints
// nothing.

namespace
{
// A peak as a meter level: -66 dB and below is empty, 0 dB full.
float meterLevel(float peak)
{
    // The floor keeps log10 away from zero (it gives -80 dB). Example: a peak of 0.5 is -6.02 dB,
    // a level of about 0.909.
    const float x = std::max(peak, 0.0001f);
    const float db = std::max(20.0f * std::log10(x), -100.0f);
    return juce::jlimit(0.0f, 1.0f, db / 66.0f + 1.0f);
}

bool isRecordingState(int state)
{
    // The unsigned wrap makes state 0 a huge value, so only states 1 and 2 count as recording.
    return static_cast<unsigned>(state - 1) < 2u;
}

// A component keeps its alpha in eight bits: compare within that step, so that an unchanged alpha
// never causes a repaint.
void setAlphaIfChanged(juce::Component& c, float alpha)
{
    // Half of one 8-bit step (about 0.002) plus a margin for rounding.
    if (std::abs(c.getAlpha() - alpha) > 0.5f / 255.0f + 1.0e-4f)
        c.setAlpha(alpha);
}
} // namespace

void Hushlock72Editor::timerCallback()
{
    ++tickCount;
    tickMeters();
    tickArmCaption();
    tickLevel();
    tickCardTrace();
    const bool recording = isRecordingState(proc.takeRecorder.recState.load());
    tickRecordingLamp(recording);
    tickVaultCaption(recording);
    tickPresetBox();
    if (advOpen)
        tickAdvancedDrawer();
    proc.vaultPump();
    tickHostPaused();
    tickVaultError();
    // The full-size vault view needs the drawer's updates even when vaultOpen is false.
    if (vaultOpen || vaultFull)
        tickVaultDrawer(isRecordingState(proc.takeRecorder.recState.load()));
    tickSpeedMarkers();
}

void Hushlock72Editor::tickMeters()
{
    auto feed = [this](IceMeter& meter, float peakL, float peakR)
    {
        const float l = meterLevel(peakL), r = meterLevel(peakR);
        // A meter repaints only when either channel moves more than 0.004 of its height.
        if (std::abs(l - meter.levelL) > 0.004f || std::abs(r - meter.levelR) > 0.004f)
        {
            meter.levelL = l;
            meter.levelR = r;
            repaintControl(meter);
        }
    };
    const auto& pv = proc.published;
    feed(inputMeter, pv.inputPeakL.load(std::memory_order_relaxed),
         pv.inputPeakR.load(std::memory_order_relaxed));
    feed(outputMeter, pv.outputPeakL.load(std::memory_order_relaxed),
         pv.outputPeakR.load(std::memory_order_relaxed));
}

void Hushlock72Editor::tickArmCaption()
{
    const bool rearm = proc.published.rearmNeeded.load(std::memory_order_relaxed);
    const juce::String top = rearm ? "RE-ARM" : "ARM";
    const juce::String bottom = rearm ? "TAP OFF + ON" : "CAPTURE";
    if (armButton.topText != top || armButton.bottomText != bottom)
    {
        // setLines bypasses repaintControl, so the request is counted here.
        armButton.setLines(top, bottom);
        ++repaintRequests;
    }
}

void Hushlock72Editor::tickLevel()
{
    const float level = proc.published.envelopeLevel.load(std::memory_order_relaxed);
    // The card uses the clamped level while the LEDs compare the raw one; each has its own 0.02
    // threshold.
    const float a = juce::jlimit(0.0f, 1.0f, level);
    if (std::abs(a - wantedCard.level) > 0.02f)
    {
        wantedCard.level = a;
        repaintControl(wantedCard);
    }
    if (std::abs(level - lastLedLevel) > 0.02f)
    {
        lastLedLevel = level;
        const auto bounds = canvas.getLocalBounds();
        // Six units of margin cover the LEDs' glow; the intersection keeps the area on the canvas.
        repaintCanvasRect(freezeLed.expanded(6).getIntersection(bounds));
        repaintCanvasRect(headerLed.expanded(6).getIntersection(bounds));
    }
}

void Hushlock72Editor::tickCardTrace()
{
    // Without card art the trace is not drawn, so nothing is copied.
    if (!wantedCard.hasArt)
        return;
    const auto& pv = proc.published;
    auto& card = wantedCard;
    constexpr int n = WantedCard::kTraceBins;

    // Mode 2 shows the captured overview with its playhead, mode 1 the live input history while
    // armed, mode 0 an empty trace.
    if (pv.holding.load(std::memory_order_relaxed))
    {
        const float pos = pv.playheadFraction.load(std::memory_order_relaxed);
        const int version = pv.overviewVersion.load(std::memory_order_relaxed);
        // A held capture repaints only when the playhead moves more than 0.004 or the overview is
        // republished.
        if (card.traceMode == 2 && std::abs(pos - card.tracePos) <= 0.004f && version == card.traceVersion)
            return;
        for (int i = 0; i < n; ++i)
            card.trace[static_cast<size_t>(i)] =
                pv.captureOverview[static_cast<size_t>(i)].load(std::memory_order_relaxed);
        card.tracePos = pos;
        card.traceDir = pv.playDirection.load(std::memory_order_relaxed);
        card.traceMode = 2;
        card.traceVersion = version;
    }
    else if (rawParam("arm") > 0.5f)
    {
        const int index = pv.inputHistoryIndex.load(std::memory_order_relaxed);
        // Copies the ring buffer oldest first: bin i reads slot (i + index) mod n, kept
        // non-negative by the double modulo.
        for (int i = 0; i < n; ++i)
            card.trace[static_cast<size_t>(i)] =
                pv.inputHistory[static_cast<size_t>(((i + index) % n + n) % n)].load(
                    std::memory_order_relaxed);
        card.tracePos = 0.0f;
        card.traceDir = 1.0f;
        card.traceMode = 1;
        card.traceVersion = index;
    }
    else
    {
        // -2 marks that the idle trace was already painted, so the idle state repaints once.
        if (card.traceMode == 0 && card.traceVersion == -2)
            return;
        card.tracePos = 0.0f;
        card.traceDir = 1.0f;
        card.traceMode = 0;
        card.traceVersion = -2;
    }
    // Only the photo area plus two units is redrawn.
    repaintControl(card, card.photoArea.expanded(2));
}

void Hushlock72Editor::tickRecordingLamp(bool recording)
{
    if (recording)
    {
        // 1/30 per tick makes one pulse about 990 ms at 33 ms ticks.
        recPhase += 1.0f / 30.0f;
        if (recPhase >= 1.0f)
            recPhase -= 1.0f;
    }
    const float target = recording ? 1.0f : 0.0f;
    // The glow closes 12% of the gap each tick, reaching about 0.72 after ten ticks from 0; the
    // snap to 0 lets the fade end.
    recGlow += (target - recGlow) * 0.12f;
    if (!recording && recGlow < 0.005f)
        recGlow = 0.0f;
    // Testing the card's glow as well lets the tick after the snap still write 0 and repaint the
    // card once.
    if (recGlow > 0.005f || wantedCard.glow > 0.005f)
    {
        wantedCard.glow = recGlow;
        wantedCard.glowPhase = recPhase;
        // Once the glow has settled only the pulsing lamp over the stamp changes.
        if (std::abs(recGlow - cardGlowPainted) > 0.004f || recGlow <= 0.005f)
        {
            cardGlowPainted = recGlow;
            repaintControl(wantedCard);
        }
        else
        {
            repaintControl(wantedCard, wantedCard.glowLampArea());
        }
    }
}

juce::Rectangle<int> Hushlock72Editor::lampStrip() const
{
    const auto b = vaultButton.getBounds();
    // A strip up to 26 units wide left of the vault button, cut at the canvas edge: a button at x
    // 10 gives width 10.
    const int left = std::max(0, b.getX() - 26);
    return {left, b.getY(), b.getX() - left, b.getHeight()};
}

void Hushlock72Editor::tickVaultCaption(bool recording)
{
    if (recording)
    {
        vaultButton.getProperties().remove("artRest");
        // Falls back to 44100 when the rate is unknown. Example: 2,646,000 written samples at
        // 44100 show "REC 01:00".
        const double rate =
            proc.takeRecorder.vaultSampleRate > 0.0 ? proc.takeRecorder.vaultSampleRate : 44100.0;
        const int s = static_cast<int>(proc.takeRecorder.takeWritten.load() / rate);
        const auto text = juce::String::formatted("REC %02d:%02d", s / 60, s % 60);
        if (vaultButton.getButtonText() != text)
        {
            vaultButton.setButtonText(text);
            repaintControl(vaultButton);
        }
        // The strip repaints every recording tick because its lamp pulses.
        repaintCanvasRect(lampStrip());
    }
    else if (wasRecording)
    {
        // Runs on the first tick after recording stops and restores the button's caption for the
        // drawer state.
        if (wantedCard.hasArt)
            vaultButton.getProperties().set("artRest", true);
        vaultButton.setButtonText(vaultOpen ? "HIDE VAULT" : "VAULT");
        repaintControl(vaultButton);
        repaintCanvasRect(lampStrip());
    }
    else if (recGlow > 0.0f)
    {
        repaintCanvasRect(lampStrip());
    }
    wasRecording = recording;
}

void Hushlock72Editor::tickPresetBox()
{
    const int index = proc.currentPresetIndex.load();
    if (index != lastPresetIndex)
    {
        lastPresetIndex = index;
        // Box ids are index + 1 because a ComboBox id of 0 means nothing selected; the box's
        // listeners are not notified.
        presetBox.setSelectedId(index + 1, juce::dontSendNotification);
    }
}

void Hushlock72Editor::tickAdvancedDrawer()
{
    const auto& pv = proc.published;
    const bool pending = pv.capturePending.load(std::memory_order_relaxed);
    // The lamp repaints while pending and once more after, so its off state is drawn. Negative
    // trims grow the LED by 8 units on three sides and 26 below.
    if (pending || lastPendingLamp)
        repaintCanvasRect(
            queuedLed.withTrimmedLeft(-8).withTrimmedRight(-8).withTrimmedTop(-8).withTrimmedBottom(-26));
    lastPendingLamp = pending;

    const bool tempoValid = pv.tempoValid.load(std::memory_order_relaxed);
    if (tempoValid != lastTempoValid)
    {
        lastTempoValid = tempoValid;
        repaintCanvasRect(advCapturePanel);
    }

    const auto readout = captureReadout();
    if (readout.line1 != readoutLine1 || readout.line2 != readoutLine2)
    {
        readoutLine1 = readout.line1;
        readoutLine2 = readout.line2;
        repaintCanvasRect(advCapturePanel);
    }

    // Id 2 is the sync entry; the capture knobs are re-laid only when the mode changes.
    const bool sync = sampleModeBox.getSelectedId() == 2;
    if (sync != lastSyncMode)
    {
        lastSyncMode = sync;
        updateCaptureKnobVisibility();
        repaintCanvasRect(advCapturePanel);
    }

    const bool arm = rawParam("arm") > 0.5f;
    if (arm != lastArm)
    {
        lastArm = arm;
        repaintCanvasRect(advCapturePanel);
    }

    // Without a valid tempo the sync controls dim to 0.45; the division box is also full strength
    // under the beat-triggered stakeout engine.
    const float dim = tempoValid ? 1.0f : 0.45f;
    const bool stakeoutBeat = rawParam("adv_engine") > 0.5f && rawParam("adv_stakeout_trig") > 0.5f;
    const float syncBoxAlpha = (sync || stakeoutBeat) ? dim : 0.45f;
    setAlphaIfChanged(syncDivBox, syncBoxAlpha);
    setAlphaIfChanged(*syncDivSlider, dim);

    musicalModeBox.setVisible(rawParam("adv_musical_speed") > 0.5f);
}

void Hushlock72Editor::tickHostPaused()
{
    const juce::uint32 last = proc.published.lastProcessMs.load(std::memory_order_relaxed);
    const juce::uint32 now = juce::Time::getMillisecondCounter();
    // Paused means processing last ran over 1499 ms ago; 0 means it never ran. Unsigned
    // subtraction survives the millisecond counter wrapping.
    const bool paused = last != 0 && (now - last) > 1499u;
    if (paused == hostPausedShown)
        return;
    hostPausedShown = paused;
    vaultStatus =
        paused ? juce::String::fromUTF8("HOST PAUSED HL72 \xe2\x80\x94 PRESS PLAY / DISABLE VST SUSPEND")
               : juce::String();
    proc.flightRecorder.post(hl72log::hostStall, paused ? 1 : 0, 0);
    repaintCanvasRect(vaultBrowsePanel);
}

void Hushlock72Editor::tickVaultError()
{
    if (proc.vaultError.isEmpty())
        return;
    juce::String error;
    // Swapping empties the processor's string, so each error is shown once.
    std::swap(error, proc.vaultError);
    vaultStatus = error.toUpperCase();
    repaintCanvasRect(vaultBrowsePanel);
}

void Hushlock72Editor::tickVaultDrawer(bool recording)
{
    const int n = getNumRows();
    // When the row count changes with no take recording and at least one row, the preview stops
    // and row 0 is selected and loaded.
    if (n != lastRowCount)
    {
        lastRowCount = n;
        takeList.updateContent();
        repaintCanvasRect(vaultBrowsePanel);
        if (!recording && n >= 1)
        {
            proc.preview.vaultStopPreview();
            takeList.selectRow(0);
            loadOverviewForRow(0);
        }
    }

    recordButton.setToggleState(recording, juce::dontSendNotification);
    const juce::String top = recording ? "STOP" : "RECORD";
    const juce::String bottom = recording ? "RECORDING" : "TO VAULT";
    if (recordButton.topText != top || recordButton.bottomText != bottom)
    {
        recordButton.setLines(top, bottom);
        ++repaintRequests;
    }

    cancelTakeButton.setEnabled(recording);
    setAlphaIfChanged(cancelTakeButton, recording ? 1.0f : 0.45f);

    auto& rec = proc.takeRecorder;
    if (recording)
    {
        repaintCanvasRect(recordCaptionArea());
        constexpr int kBins = 440;
        // The live overview is read only up to the bins the recorder reports filled.
        const int c = std::min(rec.overviewSize(), rec.takeOverviewBins.load());
        std::vector<float> bins(kBins, 0.0f);
        float largest = 0.0f;
        for (int i = 0; i < kBins && c > 0; ++i)
        {
            // Bin i covers source bins [c*i/440, c*(i+1)/440), at least one and never past c: with
            // c = 880, bin 3 covers 6 and 7. The 64-bit product avoids overflow.
            const int start = static_cast<int>(static_cast<juce::int64>(c) * i / kBins);
            const int end = std::min(
                std::max(static_cast<int>(static_cast<juce::int64>(c) * (i + 1) / kBins), start + 1), c);
            float peak = 0.0f;
            for (int k = start; k < end; ++k)
                peak = std::max(peak, rec.overviewBin(k));
            bins[static_cast<size_t>(i)] = peak;
            largest = std::max(largest, peak);
        }
        const int target = rec.takeTargetSamples.load();
        waveLane.overview = std::move(bins);
        waveLane.live = true;
        waveLane.failed = false;
        // The playhead is the written fraction of the target length; a target below 1 gives 0.
        waveLane.playhead =
            target < 1 ? 0.0f : static_cast<float>(rec.takeWritten.load()) / static_cast<float>(target);
        // The largest peak is scaled to full height, with the gain capped at 4: a peak of 0.1 gets
        // 4, 0.5 gets 2.
        waveLane.displayGain = 1.0f / std::max(largest, 0.25f);
        repaintControl(waveLane);
    }
    else if (wasTakeRecording)
    {
        // After a take ends, the live view is replaced by the selected row's overview.
        repaintCanvasRect(vaultRecPanel);
        loadOverviewForRow(takeList.getSelectedRow());
    }
    wasTakeRecording = recording;

    const bool loading = proc.preview.isLoadPending();
    if (loading != lastPreviewLoading)
    {
        lastPreviewLoading = loading;
        if (loading)
            vaultStatus = "LOADING TAKE...";
        else if (vaultStatus == "LOADING TAKE...")
            vaultStatus = {};
        repaintCanvasRect(vaultBrowsePanel);
    }

    // The manual length box is full strength only in record mode id 2.
    const float lenAlpha = vaultRecModeBox.getSelectedId() == 2 ? 1.0f : 0.45f;
    setAlphaIfChanged(vaultManualLenBox, lenAlpha);

    stopButton.setEnabled(loading || !proc.preview.isIdle());

    if (!recording && !proc.preview.isIdle())
    {
        const int length = proc.preview.getLength();
        waveLane.playhead =
            length < 1 ? 0.0f : static_cast<float>(proc.preview.getPosition()) / static_cast<float>(length);
        repaintControl(waveLane);
    }

    if (editsDirty)
    {
        // The edits are saved on the 31st drawer tick after editsDirty is set, about one second.
        const int previous = editsDirtyTicks++;
        if (previous >= 30)
        {
            editsDirty = false;
            editsDirtyTicks = 0;
            proc.vaultStore.saveEdits();
        }
    }
}

void Hushlock72Editor::tickSpeedMarkers()
{
    const bool musical = rawParam("adv_musical_speed") > 0.5f;
    const bool justPitch = static_cast<int>(rawParam("adv_pitch_mode")) == 1;
    const float speed = proc.published.effectiveSpeed.load(std::memory_order_relaxed);
    if (musical != lastMusical || justPitch != lastJustPitch)
    {
        lastMusical = musical;
        lastJustPitch = justPitch;
        // Musical speed hides the slider's tick marks through the "hideTicks" property; a mode
        // change redraws the slider and both panels.
        if (musical)
            speedSlider->getProperties().set("hideTicks", true);
        else
            speedSlider->getProperties().remove("hideTicks");
        repaintControl(*speedSlider);
        repaintCanvasRect(advSpeedPanel);
        repaintCanvasRect(freezePanel);
    }
    else if ((musical || justPitch) && std::abs(speed - lastSpeedMark) > 0.05f)
    {
        lastSpeedMark = speed;
        repaintCanvasRect(advSpeedPanel);
        repaintCanvasRect(freezePanel);
    }
}

hl72readout::CaptureReadout Hushlock72Editor::captureReadout() const
{
    hl72readout::CaptureReadoutInputs in;
    // Any sample mode value above 0.5 counts as sync; the other values pass through raw.
    in.syncMode = rawParam("adv_sample_mode") > 0.5f;
    in.sampleTimeMs = rawParam("adv_sample_time");
    in.syncDiv = rawParam("adv_sync_div");
    in.tempoValid = proc.published.tempoValid.load(std::memory_order_relaxed);
    in.hostBpm = static_cast<double>(proc.published.hostBpm.load(std::memory_order_relaxed));
    in.beatsPerBar = static_cast<double>(proc.published.beatsPerBar.load(std::memory_order_relaxed));
    return hl72readout::captureReadout(in);
}
