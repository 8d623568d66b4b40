// The slice pipeline: what the audio thread does to one slice of host audio, in order.

#include "core/PluginProcessor.h"

#include "engine/CaptureTiming.h"
#include "engine/FastTanh.h"
#include "engine/HostTransport.h"
#include "engine/ModernPitchShifter.h"
#include "engine/SpeedAndPitch.h"
#include "engine/StakeoutDynamics.h"
#include "engine/Sanitise.h"
#include "engine/macros/FocusFilterCutoffs.h"
#include "engine/macros/MacroChain.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace
{
// True when every sample is finite with |x| <= 1 (compares magnitude bits; vectorises).
bool withinUnitRange(const float* __restrict samples, int n) noexcept
{
    // Bits are OR-ed across the whole run with no early exit, keeping the loop branch-free.
    std::uint32_t outside = 0;
    for (int i = 0; i < n; ++i)
    {
        std::uint32_t bits;
        // memcpy is the defined way to read a float's bits as an integer.
        std::memcpy(&bits, samples + i, sizeof bits);
        // With the sign bit cleared, a finite float's bits grow with its magnitude, and infinities
        // and NaNs sort above every finite value. One unsigned compare against the threshold
        // therefore flags both overs and non-finite samples.
        outside |= static_cast<std::uint32_t>((bits & 0x7fffffffu) > 0x3f800000u);
    }
    return outside == 0;
}

// Folds the range above 1 softly into 1..2 and zeroes non-finite samples; |x| <= 1 passes unchanged.
void guardEngineOutput(float* __restrict samples, int n) noexcept
{
    // Fast path: a slice with nothing out of range is left byte-for-byte as it was.
    if (withinUnitRange(samples, n))
        return;
    for (int i = 0; i < n; ++i)
    {
        const float x = hl72::finiteOrZero(samples[i]);
        const float magnitude = std::abs(x);
        // For x = -1.5, magnitude 1.5 folds to 1 + fastTanh(0.5), and copysign restores the minus
        // sign. A NaN first becomes 0 and passes through as 0.
        const float folded = magnitude > 1.0f ? 1.0f + hl72::fastTanh(magnitude - 1.0f) : magnitude;
        samples[i] = std::copysign(folded, x);
    }
}
} // namespace

void Hushlock72Processor::prepareSoundEngine(double sampleRate, int sliceLength)
{
    // Both scratch buffers hold two channels of one slice, even for mono hosts, because readInput
    // always fills both internal channels.
    dryBuffer.setSize(2, sliceLength, false, true, true);
    workBuffer.setSize(2, sliceLength, false, true, true);
    dryBuffer.clear();
    workBuffer.clear();

    freezeEngine.prepare(sampleRate, sliceLength);
    macroChain.prepare(sampleRate, sliceLength);
    // Resetting the caches forces the first slice after a prepare to recompute the ADSR settings
    // and focus cutoffs. The -1 focus and the -1 meter length cannot match a real slice, so both
    // recompute too.
    adsrCache = {};
    outputStage.prepare(sampleRate, sliceLength, raw(hl72::pOutTrim), raw(hl72::pBypass) > 0.5f);
    focusCache = {};
    meterDecayLength = -1;
}

void Hushlock72Processor::processSlice(juce::AudioBuffer<float>& slice, int sliceOffset)
{
    // Denormals off for the whole slice; heartbeat; nothing else for an empty slice.
    juce::ScopedNoDenormals noDenormals;
    // The heartbeat is stored before the empty-slice check, so even an empty slice updates
    // lastProcessMs.
    published.lastProcessMs.store(juce::Time::getMillisecondCounter(), std::memory_order_relaxed);
    const int n = slice.getNumSamples();
    if (n == 0 || slice.getNumChannels() == 0)
        return;

    // Order matters: dryBuffer must be filled before the engine copies it, timing feeds
    // setEngineSlice, and arm/clear edges act on the settings just set. The take tap reads
    // tapBuffer only after the output stage has written it.
    readInput(slice, n);
    const auto transport = readTransport();
    const auto timing = updateCaptureTiming(transport, sliceOffset);
    const bool pmEra = setOutputAndMacroTargets();
    setEngineSlice(transport, timing, pmEra, sliceOffset);
    handleArmAndClear();
    runEngine(n);
    runMacroStage(n);
    publishMeters(runOutputStage(slice, n), n);
    runTakeTap(n);
}

void Hushlock72Processor::readInput(const juce::AudioBuffer<float>& slice, int n) noexcept
{
    // A sanitised copy of the input; a mono input feeds both internal channels.
    const int inputChannels = std::min(getTotalNumInputChannels(), slice.getNumChannels());
    const float* inL = slice.getReadPointer(0);
    // With a mono bus, or a slice of one channel, the right input reuses the left pointer.
    const float* inR = inputChannels > 1 ? slice.getReadPointer(1) : inL;
    hl72::copySanitised(dryBuffer.getWritePointer(0), inL, n);
    hl72::copySanitised(dryBuffer.getWritePointer(1), inR, n);
}

hl72::HostTransport Hushlock72Processor::readTransport() noexcept
{
    // A host that has just stopped releases the freeze quickly.
    const auto transport = hl72::HostTransport::read(getPlayHead());
    // Logged only on a change. hostStopped is sent only on the playing-to-stopped edge, not when
    // play starts.
    if (transport.playing != prevPlaying)
    {
        flightRecorder.post(hl72log::transport, transport.playing ? 1 : 0);
        if (prevPlaying)
        {
            freezeEngine.hostStopped();
            preview.hostStopped();
        }
        prevPlaying = transport.playing;
    }
    // Published every slice; ProcessorVault's take-length rules read tempoValid, hostBpm and
    // beatsPerBar from these published values.
    published.tempoValid.store(transport.tempoValid, std::memory_order_relaxed);
    return transport;
}

hl72::CaptureTiming Hushlock72Processor::updateCaptureTiming(const hl72::HostTransport& transport,
                                                             int sliceOffset) noexcept
{
    // Sample time, sync and the loop crossfade.
    hl72::CaptureTimingInput timingIn;
    timingIn.sampleModeRaw = raw(hl72::pAdvSampleMode);
    timingIn.sampleTimeMs = raw(hl72::pAdvSampleTime);
    timingIn.syncDivRaw = raw(hl72::pAdvSyncDiv);
    timingIn.loopXfadeMs = raw(hl72::pAdvLoopXfade);
    timingIn.quantRaw = raw(hl72::pAdvQuant);
    timingIn.sampleRate = currentSampleRate;
    timingIn.maxVoiceLength = freezeEngine.getMaxVoiceLength();
    timingIn.hostBpm = transport.bpm;
    timingIn.tempoValid = transport.tempoValid;
    timingIn.beatsPerBar = transport.beatsPerBar;
    timingIn.hasPpq = transport.hasPpqPosition;
    timingIn.ppq = transport.ppqPosition;
    timingIn.hasBarStart = transport.hasPpqLastBarStart;
    timingIn.barStartPpq = transport.ppqLastBarStart;
    timingIn.playing = transport.playing;
    // The offset lets timing place beat and bar positions inside the host block rather than at its
    // start.
    timingIn.sliceOffset = sliceOffset;
    const auto timing = hl72::computeCaptureTiming(timingIn);
    published.sampleTimeMs.store(timing.sampleTimeMs, std::memory_order_relaxed);
    published.syncActive.store(timing.syncActive, std::memory_order_relaxed);
    published.syncClamped.store(timing.syncClamped, std::memory_order_relaxed);
    published.hostBpm.store(static_cast<float>(transport.bpm), std::memory_order_relaxed);
    published.beatsPerBar.store(static_cast<float>(transport.beatsPerBar), std::memory_order_relaxed);

    return timing;
}

bool Hushlock72Processor::setOutputAndMacroTargets() noexcept
{
    // Output-stage targets with the focus filters of the selected era, then the macro stages.
    const bool pmEra = raw(hl72::pMacEra) > 0.5f;
    const float focus = raw(hl72::pMacFocus);
    // Cutoffs are recomputed only when the era or the exact focus value changes; an unmoved knob
    // reuses the cached pair.
    if (pmEra != focusCache.pmEra || focus != focusCache.focus)
        focusCache = {pmEra, focus, hl72::focusFilterCutoffs(pmEra, focus, outputStage.maxFocusCutoff())};
    const auto& focusCutoffs = focusCache.cutoffs;
    hl72::OutputStage::Settings output;
    output.macBlend = raw(hl72::pMacBlend);
    output.macOutput = raw(hl72::pMacOutput);
    output.outTrimDb = raw(hl72::pOutTrim);
    output.bypass = raw(hl72::pBypass) > 0.5f;
    output.focusLowpassHz = focusCutoffs.lowpassHz;
    output.focusHighpassHz = focusCutoffs.highpassHz;
    outputStage.setTargets(output);
    macroChain.setSlice(raw(hl72::pMacDamage), raw(hl72::pMacMotion), focus, raw(hl72::pMacDust), pmEra);

    return pmEra;
}

void Hushlock72Processor::setEngineSlice(const hl72::HostTransport& transport, const hl72::CaptureTiming& timing,
                                         bool pmEra, int sliceOffset) noexcept
{
    hl72::FreezeEngine::SliceSettings engine;
    engine.effectiveLength = timing.effectiveLength;
    engine.crossfadeSetting = timing.crossfadeSetting;
    engine.quantDelay = timing.quantDelay;
    // Clamped to the five Freeze Mode labels, indices 0 to 4.
    engine.freezeMode = std::clamp(static_cast<int>(raw(hl72::pAdvMode)), 0, 4);
    // One stutter per two beats at the host tempo: 120 BPM gives 4 Hz and 600 BPM gives 20 Hz,
    // clamped to 16. Without a valid tempo the rate is 4 Hz.
    engine.stutterRateHz = transport.tempoValid ? std::clamp(static_cast<float>(transport.bpm) / 30.0f, 0.5f, 16.0f) : 4.0f;
    engine.speedBlend = std::clamp(raw(hl72::pSpeedBlend) / 100.0f, 0.0f, 1.0f);
    engine.freeze = raw(hl72::pFreeze);
    // Macro Space scales Mix around 50. At Space 50, Mix is unchanged; Mix 45 with Space 100 gives
    // 90; Mix 80 with Space 100 gives 160, clamped to 100.
    engine.mix = std::clamp(raw(hl72::pMix) * raw(hl72::pMacSpace) / 50.0f, 0.0f, 100.0f);
    engine.chase = raw(hl72::pChase);
    engine.texture = raw(hl72::pTexture);
    // In the PM era, Macro Motion scales Drift the same way, so with Motion at its default of 0
    // the drift reaching the engine is 0.
    engine.drift = pmEra ? std::clamp(raw(hl72::pDrift) * raw(hl72::pMacMotion) / 50.0f, 0.0f, 100.0f) : raw(hl72::pDrift);
    engine.breathe = raw(hl72::pAdvDriftStyle) > 0.5f;
    engine.armOn = raw(hl72::pArm) > 0.5f;

    const auto speed = hl72::resolveSpeedAndPitch(raw(hl72::pSpeed), raw(hl72::pAdvMusicalSpeed) > 0.5f,
                                                  raw(hl72::pAdvMusicalMode), raw(hl72::pAdvPitchMode));
    published.effectiveSpeed.store(speed.effectiveSpeed, std::memory_order_relaxed);
    engine.speedForRatio = speed.speedForRatio;
    engine.pitchActive = speed.pitchActive;
    engine.shifterRatio = hl72::shifterRatioForSemis(speed.pitchShiftSemis);

    const float knobs[4] = {raw(hl72::pAttack), raw(hl72::pDecay), raw(hl72::pSustain), raw(hl72::pRelease)};
    // ADSR settings are rebuilt only when one of the four knobs differs exactly from the cached
    // values.
    if (!adsrCache.valid || !std::equal(knobs, knobs + 4, adsrCache.knobs))
    {
        adsrCache.valid = true;
        std::copy(knobs, knobs + 4, adsrCache.knobs);
        adsrCache.settings = hl72::AdsrSettings::fromKnobs(knobs[0], knobs[1], knobs[2], knobs[3], currentSampleRate);
    }
    engine.adsr = adsrCache.settings;

    // The Stakeout engine's beat clock and dynamics.
    const bool stakeout = static_cast<int>(raw(hl72::pAdvEngine)) >= 1;
    auto& so = engine.stakeout;
    so.beat = raw(hl72::pAdvStakeoutTrig) > 0.5f;
    so.pulse = raw(hl72::pAdvStakeoutBeat) > 0.5f;
    // The beat clock is enabled only when the Stakeout engine and the Beat trigger are both
    // selected.
    so.clock = hl72::computeBeatClock(stakeout && so.beat, transport.tempoValid, raw(hl72::pAdvSyncDiv), transport.bpm,
                                      transport.beatsPerBar, transport.hasPpqPosition, transport.ppqPosition,
                                      transport.playing, sliceOffset, currentSampleRate);
    so.armOn = engine.armOn;
    so.adsr = engine.adsr;
    so.freezeDepth = engine.freeze / 100.0f;
    so.attack = knobs[0] / 100.0f;
    so.decay = knobs[1] / 100.0f;
    so.sustain = knobs[2] / 100.0f;
    so.release = knobs[3] / 100.0f;
    // Maps effective speed to ±24 semitones around 50. Speed 75 gives +12, 25 gives -12 and 0
    // gives -24.
    engine.stakeoutSemis = (speed.effectiveSpeed - 50.0f) * 12.0f / 25.0f;
    engine.stakeoutEngine = stakeout;
    freezeEngine.setSlice(engine);

}

void Hushlock72Processor::handleArmAndClear() noexcept
{
    const bool armOn = raw(hl72::pArm) > 0.5f;
    const bool clearOn = raw(hl72::pClear) > 0.5f;
    // Only rising edges act, so a held Arm or Clear does not retrigger. Since prevArm starts
    // false, an Arm already on at the first slice counts as an edge.
    if (armOn && !prevArm)
        freezeEngine.armRisingEdge();
    if (clearOn && !prevClear)
        freezeEngine.requestClear();
    prevArm = armOn;
    prevClear = clearOn;

}

void Hushlock72Processor::runEngine(int n) noexcept
{
    // The engine works on a copy of the dry signal, after the freeze's background work.
    for (int ch = 0; ch < 2; ++ch)
        workBuffer.copyFrom(ch, 0, dryBuffer, ch, 0, n);
    freezeEngine.advanceBackgroundWork(n);

    freezeEngine.run(workBuffer.getWritePointer(0), workBuffer.getWritePointer(1), n);

    const bool rearm = published.rearmNeeded.load(std::memory_order_relaxed);
    // A rearm request is logged once, when it first appears, not on every slice while it persists.
    if (rearm && !prevRearm)
        flightRecorder.post(hl72log::audioRearm);
    prevRearm = rearm;
}

void Hushlock72Processor::runMacroStage(int n) noexcept
{
    // The engine-output guard keeps the chain's input finite and folds overs softly.
    guardEngineOutput(workBuffer.getWritePointer(0), n);
    guardEngineOutput(workBuffer.getWritePointer(1), n);
    macroChain.process(workBuffer.getWritePointer(0), workBuffer.getWritePointer(1), n);
}

hl72::OutputStage::Peaks Hushlock72Processor::runOutputStage(juce::AudioBuffer<float>& slice, int n) noexcept
{
    // Blend, focus filters, gain, trim, soft clip and bypass, with the vault tap while a take records.
    const int rec = takeRecorder.recState.load(std::memory_order_acquire);
    // States 1 and 2 are the recording states, the same pair that vaultPump shows as recording.
    // The same test sets tapFilled for runTakeTap.
    const bool recording = rec == 1 || rec == 2;
    tapFilled = recording;
    hl72::OutputStage::Io io{};
    io.dry[0] = dryBuffer.getReadPointer(0);
    io.dry[1] = dryBuffer.getReadPointer(1);
    io.wet[0] = workBuffer.getReadPointer(0);
    io.wet[1] = workBuffer.getReadPointer(1);
    io.out[0] = slice.getWritePointer(0);
    // A mono output gets a null right pointer, and only the left output channel is written.
    io.out[1] = getTotalNumOutputChannels() >= 2 && slice.getNumChannels() >= 2 ? slice.getWritePointer(1) : nullptr;
    io.tapOut[0] = tapBuffer.getWritePointer(0);
    io.tapOut[1] = tapBuffer.getWritePointer(1);
    // takeSource 1 taps the full output; any other value taps the wet signal only.
    io.tap = !recording ? hl72::OutputStage::Tap::off
             : takeRecorder.takeSource.load(std::memory_order_relaxed) == 1 ? hl72::OutputStage::Tap::fullOutput
                                                               : hl72::OutputStage::Tap::wetOnly;
    // A capture-less lambda converts to a plain function pointer, with the preview passed as
    // context for its mixInto.
    io.mixAfterTap = [](void* context, float* left, float* right, int count) noexcept
    { static_cast<hl72vault::TakePreview*>(context)->mixInto(left, right, count); };
    io.mixContext = &preview;
    return outputStage.process(io, n);
}

void Hushlock72Processor::runTakeTap(int n) noexcept
{
    // The take writer runs only on slices whose tap the output stage filled.
    if (tapFilled)
        takeRecorder.tap(tapBuffer.getReadPointer(0), tapBuffer.getReadPointer(1), n);
}

void Hushlock72Processor::publishMeters(const hl72::OutputStage::Peaks& peaks, int numSamples) noexcept
{
    if (numSamples != meterDecayLength)
    {
        meterDecayLength = numSamples;
        // The held peak decays by e^-1 every 58 ms. For 512 samples at 48 kHz this is exp(-512 /
        // 2784) ≈ 0.832 per slice. It is recomputed only when the slice length changes, and
        // prepareSoundEngine's reset covers sample-rate changes.
        meterDecay = static_cast<float>(std::exp(-numSamples / (0.058 * currentSampleRate)));
    }
    auto update = [this](std::atomic<float>& meter, float peak)
    { meter.store(std::max(meter.load(std::memory_order_relaxed) * meterDecay, peak), std::memory_order_relaxed); };
    update(published.inputPeakL, peaks.inL);
    update(published.inputPeakR, peaks.inR);
    update(published.outputPeakL, peaks.outL);
    update(published.outputPeakR, peaks.outR);
}
