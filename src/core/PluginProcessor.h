#pragma once

#include "core/HostBypass.h"
#include "core/ParameterIds.h"
#include "engine/CaptureTiming.h"
#include "engine/FreezeEngine.h"
#include "engine/HostTransport.h"
#include "engine/OutputStage.h"
#include "engine/macros/MacroChain.h"
#include "engine/PublishedValues.h"
#include "engine/macros/FocusFilterCutoffs.h"
#include "vault/Store.h"
#include "vault/TakePreview.h"
#include "vault/TakeRecorder.h"
#include "vault/log/Recorder.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>

// The plug-in's audio processor: owns the parameters, the sound engine, the vault machinery and
// the flight recorder. processBlock cuts each host block into slices of at most the prepared length
// and runs the slice pipeline (SlicePipeline.cpp) on each.
class Hushlock72Processor : public juce::AudioProcessor, private juce::Timer
{
public:
    static const char* const kRawParamIds[hl72::kNumRawParams];
    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    Hushlock72Processor();
    ~Hushlock72Processor() override;

    //==============================================================================
    const juce::String getName() const override { return "Hushlock 72"; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    double getTailLengthSeconds() const override;

    void prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override {}
    bool isBusesLayoutSupported(const BusesLayout& layouts) const override;
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;

    // The "bypass" parameter; under LV2 the host's own switch instead (see HostBypass.h).
    juce::AudioProcessorParameter* getBypassParameter() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram(int) override {}
    const juce::String getProgramName(int) override { return {}; }
    void changeProgramName(int, const juce::String&) override {}

    void getStateInformation(juce::MemoryBlock& destData) override;
    void setStateInformation(const void* data, int sizeInBytes) override;

    // The live state as the XML document that host states and case files hold, "hl72_version" set.
    std::unique_ptr<juce::XmlElement> createStateXml();
    // Upgrades a state tree written by an older version to the current layout, in place.
    static void migrateState(juce::ValueTree& state);

    //==============================================================================
    // Factory presets and the shuffle (message thread). Each parameter write is a host gesture.
    void applyPreset(int index);
    void evidenceShuffle();
    void evidenceShuffle(juce::Random& random);

    // Case files (message thread). The folder the dialogs open on; the file a chosen name is saved
    // as (extension forced to ".hl72case"). Save and load return false, changing nothing, when the
    // file cannot be written or does not hold a valid state.
    static juce::File userPresetDir();
    static juce::File caseFileTarget(const juce::File& chosen);
    bool saveCaseFile(const juce::File& chosen);
    bool loadCaseFile(const juce::File& file);

    void updateTrackProperties(const TrackProperties& properties) override;

    //==============================================================================
    // Runs the slice pipeline over one slice of host audio; sliceOffset is the slice's first
    // sample inside the host block.
    void processSlice(juce::AudioBuffer<float>& slice, int sliceOffset);

    //==============================================================================
    // Evidence vault (message thread).
    // Periodic service: recorder-state logging, filing finished takes, preview hand-over and the
    // flight recorder's drain. Called by the 400 ms timer and by the editor's timer.
    void vaultPump();
    // The RECORD/STOP button and the discard button of the vault drawer.
    void recordAction();
    void cancelAction();
    // Files a finished take into the vault or deletes a discarded one.
    void vaultFinalizeTake();
    // Length in samples of the next take, and whether it needs a host tempo that is missing.
    int vaultResolvedLenSamples() const noexcept;
    bool vaultTempoNeeded() const noexcept;
    // Where exports go: the state's "vaultExportDir", else Documents / Quiet Lantern / Hushlock 72 Exports.
    juce::File vaultExportFolder() const;

    juce::String getTrackName() const;
    double getSampleRateInUse() const noexcept { return currentSampleRate; }
    int getSliceLength() const noexcept { return dryBuffer.getNumSamples(); }

    juce::AudioProcessorValueTreeState apvts;
    hl72::PublishedValues published;

    hl72log::Recorder flightRecorder;
    std::atomic<int> currentPresetIndex{0};

    const hl72::FreezeEngine& getFreezeEngine() const noexcept { return freezeEngine; }

    // The tapped signal of the last slice (filled only while a take records).
    const juce::AudioBuffer<float>& getTapBuffer() const noexcept { return tapBuffer; }

private:
    void timerCallback() override { vaultPump(); }

    // Checks, migrates and installs a parsed state; false (nothing changed) when it is not one.
    bool restoreStateXml(const juce::XmlElement& xml);
    void setParameterInRealUnits(const juce::String& id, float value);

    float raw(hl72::RawParam p) const noexcept { return rawParams[static_cast<std::size_t>(p)]->load(std::memory_order_relaxed); }
    void prepareSoundEngine(double sampleRate, int sliceLength);

    // The steps of the slice pipeline, in the order processSlice runs them.
    void readInput(const juce::AudioBuffer<float>& slice, int numSamples) noexcept;
    hl72::HostTransport readTransport() noexcept;
    hl72::CaptureTiming updateCaptureTiming(const hl72::HostTransport& transport, int sliceOffset) noexcept;
    bool setOutputAndMacroTargets() noexcept;
    void setEngineSlice(const hl72::HostTransport& transport, const hl72::CaptureTiming& timing, bool pmEra,
                        int sliceOffset) noexcept;
    void handleArmAndClear() noexcept;
    void runEngine(int numSamples) noexcept;
    void runMacroStage(int numSamples) noexcept;
    hl72::OutputStage::Peaks runOutputStage(juce::AudioBuffer<float>& slice, int numSamples) noexcept;
    void publishMeters(const hl72::OutputStage::Peaks& peaks, int numSamples) noexcept;

    std::array<std::atomic<float>*, hl72::kNumRawParams> rawParams{};
    // The slice pipeline's "bypass" entry of rawParams points at hostBypass.effective().
    hl72::HostBypass hostBypass{*apvts.getRawParameterValue(hl72::ids::bypass)};

    // Sound engine
    hl72::FreezeEngine freezeEngine{published};
    struct AdsrCache
    {
        bool valid = false;
        float knobs[4] = {};
        hl72::AdsrSettings settings;
    } adsrCache;
    hl72::MacroChain macroChain;
    hl72::OutputStage outputStage;
    struct FocusCache
    {
        bool pmEra = false;
        float focus = -1.0f; // no slice seen yet
        hl72::FocusFilterCutoffs cutoffs{};
    } focusCache;
    bool prevPlaying = false, prevArm = false, prevClear = false, prevRearm = false;
    float meterDecay = 1.0f;
    int meterDecayLength = -1;

    // Slice scratch
    juce::AudioBuffer<float> workBuffer, dryBuffer;

    juce::AudioBuffer<float> tapBuffer;
    bool tapFilled = false; // the output stage filled tapBuffer in this slice

    juce::TimeSliceThread vaultThread{"HL72 Vault IO"};

public:
    // The take recorder with its writer (recState, takeWritten, takeOverview, ... for the editor).
    hl72vault::TakeRecorder takeRecorder{vaultThread, flightRecorder, reinterpret_cast<juce::pointer_sized_uint>(this)};

private:
    mutable juce::SpinLock trackNameLock;
    juce::String trackName;

public:
    hl72vault::Store vaultStore;
    // Last vault error; the editor shows it in upper case and then empties it.
    juce::String vaultError;
    // Take preview: vaultPreview(row), vaultStopPreview(), vaultSeek(...), setLoop(...), updateRegion(...).
    hl72vault::TakePreview preview{vaultStore, flightRecorder, vaultThread, takeRecorder.recState};

private:
    hl72vault::TakeLengthSettings takeLengthSettings() const noexcept;
    void runTakeTap(int numSamples) noexcept;
    int lastDisplayedRecState = 0;

    double currentSampleRate = 44100.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Hushlock72Processor)
};
