// The slice pipeline: what the audio thread does to one slice of host audio, in order.

#include "core/PluginProcessor.h"

#include "engine/FastTanh.h"
#include "engine/HostTransport.h"
#include "engine/Sanitise.h"
#include "engine/macros/FocusFilterCutoffs.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace
{
// True when every sample is finite with |x| <= 1 (compares magnitude bits; vectorises).
bool withinUnitRange(const float* __restrict samples, int n) noexcept
{
    std::uint32_t outside = 0;
    for (int i = 0; i < n; ++i)
    {
        std::uint32_t bits;
        std::memcpy(&bits, samples + i, sizeof bits);
        outside |= static_cast<std::uint32_t>((bits & 0x7fffffffu) > 0x3f800000u);
    }
    return outside == 0;
}

// Folds the range above 1 softly into 1..2 and zeroes non-finite samples; |x| <= 1 passes unchanged.
void guardEngineOutput(float* __restrict samples, int n) noexcept
{
    if (withinUnitRange(samples, n))
        return;
    for (int i = 0; i < n; ++i)
    {
        const float x = hl72::finiteOrZero(samples[i]);
        const float magnitude = std::abs(x);
        const float folded = magnitude > 1.0f ? 1.0f + hl72::fastTanh(magnitude - 1.0f) : magnitude;
        samples[i] = std::copysign(folded, x);
    }
}
} // namespace

void Hushlock72Processor::prepareSoundEngine(double sampleRate, int sliceLength)
{
    dryBuffer.setSize(2, sliceLength, false, true, true);
    workBuffer.setSize(2, sliceLength, false, true, true);
    dryBuffer.clear();
    workBuffer.clear();

    outputStage.prepare(sampleRate, sliceLength, raw(hl72::pOutTrim), raw(hl72::pBypass) > 0.5f);
    focusCache = {};
    meterDecayLength = -1;
}

void Hushlock72Processor::processSlice(juce::AudioBuffer<float>& slice, int sliceOffset)
{
    juce::ignoreUnused(sliceOffset); // shifts the beat-locked computations of the engines

    // 1-3. Denormals off for the whole slice; heartbeat; nothing else for an empty slice.
    juce::ScopedNoDenormals noDenormals;
    published.lastProcessMs.store(juce::Time::getMillisecondCounter(), std::memory_order_relaxed);

    const int n = slice.getNumSamples();
    const int hostChannels = slice.getNumChannels();
    if (n == 0 || hostChannels == 0)
        return;

    // 4. Sanitised dry copy; a mono input feeds both internal channels.
    const int inputChannels = std::min(getTotalNumInputChannels(), hostChannels);
    const float* inL = slice.getReadPointer(0);
    const float* inR = inputChannels > 1 ? slice.getReadPointer(1) : inL;
    hl72::copySanitised(dryBuffer.getWritePointer(0), inL, n);
    hl72::copySanitised(dryBuffer.getWritePointer(1), inR, n);

    // 5. Host transport.
    const auto transport = hl72::HostTransport::read(getPlayHead());
    if (transport.playing != prevPlaying)
    {
        flightRecorder.post(hl72log::transport, transport.playing ? 1 : 0);
        prevPlaying = transport.playing;
    }
    published.tempoValid.store(transport.tempoValid, std::memory_order_relaxed);

    // 6. Tempo readings (the capture length and sync values join them with the engine).
    published.hostBpm.store(static_cast<float>(transport.bpm), std::memory_order_relaxed);
    published.beatsPerBar.store(static_cast<float>(transport.beatsPerBar), std::memory_order_relaxed);

    // 9. Output-stage targets, with the focus filters of the selected era.
    const bool pmEra = raw(hl72::pMacEra) > 0.5f;
    const float focus = raw(hl72::pMacFocus);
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

    // 11. Arm and clear edges.
    prevArm = raw(hl72::pArm) > 0.5f;
    prevClear = raw(hl72::pClear) > 0.5f;

    // 13. The engine works on a copy of the dry signal.
    for (int ch = 0; ch < 2; ++ch)
        workBuffer.copyFrom(ch, 0, dryBuffer, ch, 0, n);

    // 14. Engine stage (none yet: the wet signal is the dry copy).
    const bool rearm = published.rearmNeeded.load(std::memory_order_relaxed);
    if (rearm && !prevRearm)
        flightRecorder.post(hl72log::audioRearm);
    prevRearm = rearm;

    // 15. Engine-output guard, then the macro stage.
    guardEngineOutput(workBuffer.getWritePointer(0), n);
    guardEngineOutput(workBuffer.getWritePointer(1), n);

    // 16. Output stage, with the vault tap while a take records.
    const int rec = recState.load(std::memory_order_acquire);
    const bool recording = rec == 1 || rec == 2;
    hl72::OutputStage::Io io{};
    io.dry[0] = dryBuffer.getReadPointer(0);
    io.dry[1] = dryBuffer.getReadPointer(1);
    io.wet[0] = workBuffer.getReadPointer(0);
    io.wet[1] = workBuffer.getReadPointer(1);
    io.out[0] = slice.getWritePointer(0);
    io.out[1] = getTotalNumOutputChannels() >= 2 && hostChannels >= 2 ? slice.getWritePointer(1) : nullptr;
    io.tapOut[0] = tapBuffer.getWritePointer(0);
    io.tapOut[1] = tapBuffer.getWritePointer(1);
    io.tap = !recording ? hl72::OutputStage::Tap::off
             : takeSource.load(std::memory_order_relaxed) == 1 ? hl72::OutputStage::Tap::fullOutput
                                                               : hl72::OutputStage::Tap::wetOnly;
    const auto peaks = outputStage.process(io, n);

    // 17. Meters.
    publishMeters(peaks, n);
}

void Hushlock72Processor::publishMeters(const hl72::OutputStage::Peaks& peaks, int numSamples) noexcept
{
    if (numSamples != meterDecayLength)
    {
        meterDecayLength = numSamples;
        meterDecay = static_cast<float>(std::exp(-numSamples / (0.058 * currentSampleRate)));
    }
    auto update = [this](std::atomic<float>& meter, float peak)
    { meter.store(std::max(meter.load(std::memory_order_relaxed) * meterDecay, peak), std::memory_order_relaxed); };
    update(published.inputPeakL, peaks.inL);
    update(published.inputPeakR, peaks.inR);
    update(published.outputPeakL, peaks.outL);
    update(published.outputPeakR, peaks.outR);
}
