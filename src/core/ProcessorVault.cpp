// The processor's side of the Evidence Vault: the drawer's record actions, the take length rules
// and the periodic pump that files takes and drains the flight recorder.

#include "core/PluginProcessor.h"

#include "vault/Export.h"

hl72vault::TakeLengthSettings Hushlock72Processor::takeLengthSettings() const noexcept
{
    const auto value = [this](const char* id) { return apvts.getRawParameterValue(id)->load(std::memory_order_relaxed); };
    hl72vault::TakeLengthSettings s;
    s.recMode = value(hl72::ids::vaultRecMode);
    s.manualLen = value(hl72::ids::vaultManualLen);
    s.sampleMode = raw(hl72::pAdvSampleMode);
    s.sampleTimeMs = raw(hl72::pAdvSampleTime);
    s.syncDiv = raw(hl72::pAdvSyncDiv);
    s.tempoValid = published.tempoValid.load(std::memory_order_relaxed);
    s.hostBpm = published.hostBpm.load(std::memory_order_relaxed);
    s.beatsPerBar = published.beatsPerBar.load(std::memory_order_relaxed);
    return s;
}

int Hushlock72Processor::vaultResolvedLenSamples() const noexcept
{
    return hl72vault::resolvedTakeLength(takeLengthSettings(), takeRecorder.vaultSampleRate);
}

bool Hushlock72Processor::vaultTempoNeeded() const noexcept { return hl72vault::takeTempoNeeded(takeLengthSettings()); }

juce::File Hushlock72Processor::vaultExportFolder() const { return hl72vault::vaultExportFolder(apvts.state); }

void Hushlock72Processor::recordAction()
{
    const int source = static_cast<int>(apvts.getRawParameterValue(hl72::ids::vaultSource)->load());
    takeRecorder.recordAction(vaultResolvedLenSamples(), juce::jlimit(0, 1, source), vaultError,
                              [this] { preview.stopSilently(); });
}

void Hushlock72Processor::cancelAction() { takeRecorder.cancelAction(); }

void Hushlock72Processor::vaultFinalizeTake() { takeRecorder.finalizeTake(vaultStore, vaultError); }

void Hushlock72Processor::vaultPump()
{
    const int state = takeRecorder.recState.load();
    const int displayed = state == 1 || state == 2 ? 1 : state == 3 ? 2 : state == 4 ? 3 : 0;
    if (displayed != lastDisplayedRecState)
    {
        lastDisplayedRecState = displayed;
        flightRecorder.post(hl72log::recState, displayed);
    }
    vaultFinalizeTake();
    preview.handOver(vaultError);
    // A failure of the store that its caller could not show (an edits save, a take the Trash
    // refused) reaches the drawer's status line like every other vault error.
    if (vaultError.isEmpty())
        vaultError = vaultStore.takeUnreportedError();
    flightRecorder.drain();
}
