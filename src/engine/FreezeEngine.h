#pragma once

#include "engine/DriftWalks.h"
#include "engine/Envelope.h"
#include "engine/FreezeModes.h"
#include "engine/ModernPitchShifter.h"
#include "engine/PublishedValues.h"
#include "engine/StakeoutDynamics.h"
#include "engine/TextureCrush.h"
#include "engine/VoiceBandLimiter.h"
#include "engine/ToneFilter.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace hl72
{
// The freeze: keeps a rolling history of the input, listens for a sound that is loud and long
// enough while Arm Capture is on, cuts the end of it out as a seamless loop and plays it under the
// envelope at the chosen speed and pitch, coloured by the freeze modes, texture and drift.
class FreezeEngine
{
public:
    static constexpr int kCap = 1 << 30; // counters stop here
    static constexpr int kChunk = 64;    // samples per pass of the sample loop

    struct Voice
    {
        std::vector<float> left, right;
        int length = 0;
        double phase = 0.0;
        double phaseUnshifted = 0.0;
        float lfoPhase = 0.0f;
        bool valid = false;
    };

    // Everything the engine reads from the parameters and the host, once per slice.
    struct SliceSettings
    {
        int effectiveLength = 0;   // capture length in samples
        int crossfadeSetting = 1024;
        int quantDelay = -1;       // samples to the next beat or bar; -1: capture at once
        float freeze = 50.0f;
        float mix = 45.0f;         // already scaled by the space macro
        float chase = 0.0f;
        AdsrSettings adsr;
        int freezeMode = 0;
        float stutterRateHz = 4.0f;
        float speedForRatio = 50.0f; // after the musical and pitch behaviours
        float speedBlend = 1.0f;     // 0..1
        bool pitchActive = false;
        float shifterRatio = 1.0f;
        float texture = 0.0f;
        float drift = 0.0f;          // already scaled by the motion macro in the PM era
        bool breathe = false;
        bool armOn = false;

        // The Stakeout engine's share.
        StakeoutDynamics::Settings stakeout;
        float stakeoutSemis = 0.0f; // pitch shift of the live signal, whatever the pitch behaviour
        bool stakeoutEngine = false; // which engine run() plays
    };

    explicit FreezeEngine(PublishedValues& published);

    // Allocates the history, voices and master copy for the sample rate; the only allocating call.
    void prepare(double sampleRate, int maxSliceLength);
    // Back to silence: no voice, no history, every follower at rest, random walks re-seeded.
    void reset() noexcept;

    void setSlice(const SliceSettings& settings) noexcept;

    // Block-rate events.
    void armRisingEdge() noexcept;
    void requestClear() noexcept { envelope.requestClear(); }
    void hostStopped() noexcept;

    // Background work spread over slices: the master copy and the capture outline.
    void advanceBackgroundWork(int numSamples) noexcept;

    // Runs the engine the slice settings choose over one slice of the work buffer, in place. After a
    // switch both engines run for engineFadeSeconds and their outputs crossfade, so that the switch
    // never cuts a hold or the shaped signal; each engine keeps its state while the other runs.
    void run(float* __restrict left, float* __restrict right, int numSamples) noexcept;

    // Runs the freeze over one slice of the work buffer, in place.
    void process(float* __restrict left, float* __restrict right, int numSamples) noexcept;

    // Runs the Stakeout engine instead: the live signal shaped, pitch-shifted, wowed and crushed.
    void processStakeout(float* __restrict left, float* __restrict right, int numSamples) noexcept;

    static constexpr double engineFadeSeconds = 0.01;

    // Inspection (tests, the editor's readings).
    const Voice& activeVoice() const noexcept { return voices[static_cast<size_t>(active)]; }
    const Voice& previousVoice() const noexcept { return voices[static_cast<size_t>(1 - active)]; }
    const FreezeEnvelope& getEnvelope() const noexcept { return envelope; }
    const StakeoutDynamics& getStakeout() const noexcept { return stakeout; }
    int getPhraseLength() const noexcept { return phraseLength; }
    int getPhraseCount() const noexcept { return phraseCount; }
    int getMasterFilled() const noexcept { return masterFilled; }
    int getCurrentCrossfade() const noexcept { return currentCrossfade; }
    int getMaxVoiceLength() const noexcept { return maxVoiceLength; }
    float getThreshold() const noexcept { return threshold; }
    bool isCapturePending() const noexcept { return pendingCapture; }
    // The share of the pitch behaviour's shifted path, 0 ... 1, following the behaviour over 80 ms.
    float getPitchBehaviourMix() const noexcept { return pitchFlag; }
    bool isEngineFading() const noexcept { return engineFadeDone < engineFadeLength; }

private:
    void capture(bool fresh, int sliceLength) noexcept;
    void masterCopyStep(int budget) noexcept;
    void reslice(int requestedLength) noexcept;
    void maybeReslice(int numSamples) noexcept;
    void buildOverviewBins() noexcept;
    void restartOverview() noexcept;
    void restartPhraseTracking() noexcept;
    void dropVoices() noexcept;

    // One sample of a voice: advances its phases and reads it (inlined into the sample loop), and
    // the same as a call, for the voice that fades out.
    void readVoice(Voice& v, float rate, float direction, float blend, float& outL, float& outR) noexcept;
    void renderVoice(Voice& v, float rate, float direction, float blend, float& outL, float& outR) noexcept;

    int captureLength() const noexcept;

    // The engines over a slice. A listening engine feeds the history, the level followers and the
    // input outline, runs the capture decisions and publishes its readings; the engine that fades
    // out after a switch runs after the listening one, on its own copy of the input, and only
    // renders: it reads the history the listening engine has just written.
    template <bool listening>
    void processFreeze(float* __restrict left, float* __restrict right, int numSamples) noexcept;
    template <bool listening>
    void processStakeoutT(float* __restrict left, float* __restrict right, int numSamples) noexcept;

    // The sample loop of processFreeze(), with or without the texture crush.
    template <bool textured, bool listening>
    void processSamples(float* __restrict left, float* __restrict right, int n) noexcept;

    // True while nothing can sound or duck the input on this slice: Arm Capture off, the envelope
    // idle with no clear fade, the dry ducking at rest at 0.
    bool onlyListening() const noexcept
    {
        return !settings.armOn && envelope.isIdle() && !envelope.isClearing() && envelope.getDuckLevel() == 0.0f;
    }
    // The sample loop of processFreeze() for such a slice: the listening work, the phrase tracking
    // and the reference relax run per sample, everything else once per slice; the input passes.
    void listenOnly(float* __restrict left, float* __restrict right, int n) noexcept;

    // Every sample of either engine: the level followers, the history ring and the input outline.
    // Returns the input level |(x + y) / 2|.
    float listen(float x, float y, float* __restrict ringL, float* __restrict ringR, int historyColumn) noexcept
    {
        const float m = std::abs((x + y) * 0.5f);
        fastLevel += (m - fastLevel) * coef4ms;
        slowLevel += (m - slowLevel) * (m > slowLevel ? coef4ms : coef800ms);
        ringL[ringWrite] = x;
        ringR[ringWrite] = y;
        if (++ringWrite == ringSize)
            ringWrite = 0;

        historyPeak = std::max({historyPeak, std::abs(x), std::abs(y)});
        if (++historyCount >= historyColumn)
        {
            publishHistoryColumn(historyPeak);
            historyPeak = 0.0f;
            historyCount = 0;
        }
        return m;
    }

    // Appends one column (the input's peak over it) to the scrolling input outline.
    void publishHistoryColumn(float peak) noexcept
    {
        const int index = published.inputHistoryIndex.load(std::memory_order_relaxed);
        published.inputHistory[static_cast<size_t>(index)].store(peak, std::memory_order_relaxed);
        published.inputHistoryIndex.store((index + 1) % PublishedValues::kOverviewBins, std::memory_order_relaxed);
    }

    PublishedValues& published;
    double sr = 44100.0;
    int sliceCapacity = 16;

    // History ring
    std::vector<float> historyL, historyR;
    int ringSize = 0, ringWrite = 0, maxVoiceLength = 0;

    // Voices
    Voice voices[2];
    int active = 0;
    float voiceCrossfade = 1.0f, voiceCrossfadeStep = 0.0f;
    int currentCrossfade = 64;

    // Band-limited copies of the held voice for reads faster than the captured speed
    VoiceBandLimiter bandLimiter;
    int voiceHandOver = 0; // samples the outgoing voice keeps its copies: its crossfade

    // Master copy
    std::vector<float> masterPreL, masterPreR, masterMainL, masterMainR;
    int masterPreLength = 0, masterLength = 0, masterFilled = 0;
    int copyRemaining = 0, copyRead = 0, copyWrite = 0;
    int sinceReslice = kCap;

    // Detector, trigger and phrase tracking
    float fastLevel = 0.0f, slowLevel = 0.0f, referenceLevel = 1.0f;
    bool rearmReady = true;
    int phraseLength = 0, silenceRun = kCap, phraseCount = 0, capturedPhrase = -1;
    int sinceCapture = kCap;
    bool freshArm = false;
    bool pendingCapture = false;
    int quantCountdown = -1;
    float coef4ms = 0.0f, coef800ms = 0.0f, coef2500ms = 0.0f;
    int minPhrase = 0, phraseGap = 0, growSilence = 0, growInterval = 0, resliceInterval = 0;

    // Input history outline
    float historyPeak = 0.0f;
    int historyCount = 0;

    // Capture outline
    bool overviewBuilding = false;
    int overviewBin = 0;

    // Per-slice settings and the values derived from them
    SliceSettings settings;
    bool derivedValid = false; // the values below were computed from `settings`
    float threshold = 0.12f, chaseAmount = 0.0f, chaseFloorFactor = 3.0f;
    int chaseMinInterval = 0;
    float freezeDepth = 0.5f, wetGain = 1.0f, wetMix = 0.45f;

    // Sound of the held voice
    FreezeEnvelope envelope;
    FreezeModes modes;
    juce::SmoothedValue<float> speedRatio, speedBlend;
    bool pitchActive = false;
    float pitchFlag = 0.0f, pitchFlagCoef = 0.0f;
    ModernPitchShifter shifter;
    ToneFilter tone;
    TextureCrusher texture;
    DriftWalks drift;
    float lastReadPosition = 0.0f; // read position of the voice rendered last, as a fraction
    double lastRead = 0.0;         // ...in samples, and that voice's length
    int lastReadLength = 0;
    float lfoStep = 0.0f;          // scan LFO advance per sample

    // Engine switch crossfade
    bool stakeoutRunning = false;
    int engineFadeLength = 441, engineFadeDone = 441;
    std::vector<float> fadeL, fadeR; // the outgoing engine's slice

    // Stakeout, with a pitch shifter of its own so that each shifter glides to one target
    StakeoutDynamics stakeout;
    ModernPitchShifter stakeoutShifter;
    float stakeoutPitchMix = 0.0f, wowPhase = 0.0f;
    bool stakeoutPitchActive = false;
};
} // namespace hl72
