#pragma once

#include "vault/PreviewLoader.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <array>
#include <atomic>

namespace hl72log
{
class Recorder;
}

namespace hl72vault
{
class Store;

// Plays a take of the vault through the plug-in's output: two decoded slots, the loader that fills
// them on the vault thread, the message-thread requests, and the audio-thread mix with the take's trim
// region, fades and optional loop.
//
// Threads: the message thread calls the request operations and handOver() (from vaultPump); the audio
// thread calls prepare(), hostStopped() and mixInto(). Requests reach the audio thread only through
// atomics. A slot is claimed by the audio thread while it plays it and by the message thread while it
// refills it, so a slot being read is never freed or overwritten.
class TakePreview
{
public:
    static constexpr int kMinRegion = 64;         // shortest trim region played, in samples
    static constexpr float kPlayGain = 0.9f;      // preview level
    static constexpr float kSilentGain = 0.0001f; // below this a fade-out ends

    // recState: the take recorder's state (1 armed, 2 rolling silence the preview).
    TakePreview(Store& store, hl72log::Recorder& recorder, juce::TimeSliceThread& vaultThread,
                const std::atomic<int>& recState);
    ~TakePreview();

    //==============================================================================
    // Message thread.

    // Starts the take at `row`: at once from a slot that already holds it, else after a background
    // load (or later, when the loader or the target slot is busy).
    void vaultPreview(int row);

    // Fades the preview out and drops any deferred request; posts "stop-preview".
    void vaultStopPreview();

    // The same without the event (the record and clear actions).
    void stopSilently();

    // Seek from the waveform lane for the selected row (−1 when none): plays that take if it is not
    // the one playing and moves to `fraction` (0..1) of it. Returns the row used (row 0 when none was
    // selected; the caller selects it), or −1 when the list is empty (the caller shows
    // "RECORD A TAKE FIRST").
    int vaultSeek(int selectedRow, float fraction);

    // The LOOP switch: posts "loop". The caller stores "vaultLoop" in the plug-in state.
    void setLoop(bool shouldLoop);
    // The loop state read back from the plug-in state: no event.
    void restoreLoop(bool shouldLoop) noexcept { previewLoop.store(shouldLoop); }

    // Live edit of `row`'s trim and fades (fractions, as in Item): applied to the playback at once when
    // that row is the previewed take.
    void updateRegion(int row, float trimStart, float trimEnd, float fadeIn, float fadeOut);

    // Step 3 of vaultPump: takes a finished load over, starts it or reports its failure in vaultError,
    // and retries a deferred request.
    void handOver(juce::String& vaultError);

    // Abandons any load and unregisters the loader from the vault thread; no load starts afterwards.
    // Called first in the processor's destructor (and by this destructor).
    void shutdown();

    // Readings for the drawer (message thread).
    bool isLoadPending() const noexcept { return previewLoadPending; }
    int getRow() const noexcept { return previewRow; }
    int getCurrentSlot() const noexcept { return previewCurrentSlot; }
    const juce::File& getSlotPath(int slot) const noexcept { return previewSlotPath[slotAt(slot)]; }
    int getSlotLength(int slot) const noexcept { return previewSlotLength[slotAt(slot)]; }

    // Readings for the editor (any thread).
    bool isIdle() const noexcept { return previewIdle.load(std::memory_order_acquire); }
    int getPlayingSlot() const noexcept { return previewPlayingSlot.load(std::memory_order_acquire); }
    int getPosition() const noexcept { return previewPosition.load(std::memory_order_relaxed); }
    int getLength() const noexcept { return previewLength.load(std::memory_order_relaxed); }
    bool isLooping() const noexcept { return previewLoop.load(std::memory_order_relaxed); }

    //==============================================================================
    // Audio thread (or wherever the host prepares; never during mixInto).

    // Ends any playback at once and sets the fade smoother for the sample rate. Slots decoded for
    // another rate are reloaded on their next request.
    void prepare(double sampleRate) noexcept;

    // The host's transport has just stopped: a playing preview fades out.
    void hostStopped() noexcept;

    // Once per slice, after the output stage: picks up requests, then mixes the preview into the
    // slice's final output, out = 0.977 tanh((out + k preview) / 0.977). right == nullptr for a mono
    // output, which receives the mean of the take's two channels.
    void mixInto(float* left, float* right, int numSamples) noexcept;

private:
    static int slotIndex(int slot) noexcept { return slot > 0 ? 1 : 0; }
    static size_t slotAt(int slot) noexcept { return slot > 0 ? 1u : 0u; }
    double currentRate() const noexcept { return sampleRate.load(std::memory_order_acquire); }
    int cachedSlotFor(const juce::File& file, double rate) const;
    int findRow(const juce::File& file) const;
    void setRegion(float trimStart, float trimEnd, float fadeIn, float fadeOut, int length) noexcept;
    void publishRequest(int row, int slot);
    void post(int event, int a, int b) noexcept;

    bool claimSlotForWriting(int slot) noexcept;
    void releaseSlotFromWriting(int slot) noexcept;

    // Audio thread
    void beginSlice() noexcept;
    void startRequest(int count) noexcept;
    bool acquirePlaySlot(int slot) noexcept;
    void releasePlaySlot() noexcept;
    void goIdle() noexcept;
    int regionStart() const noexcept;
    int regionEnd(int start) const noexcept;

    Store& store;
    hl72log::Recorder& log;
    juce::TimeSliceThread& thread;
    const std::atomic<int>& recState;

    // Slots. Written by the message thread only while it holds the slot's claim.
    std::array<juce::AudioBuffer<float>, 2> previewSlotAudio;
    std::array<juce::File, 2> previewSlotPath;
    std::array<int, 2> previewSlotLength{};
    std::array<double, 2> previewSlotRate{};
    // Per slot: 0 free, 1 played by the audio thread, 2 being refilled by the message thread.
    std::array<std::atomic<int>, 2> slotUse{};

    // Message-thread state
    int previewCurrentSlot = 0;
    int previewRow = -1;
    juce::File previewPendingPath;
    bool previewLoadPending = false;
    bool previewLoadSuperseded = false;
    bool isShutDown = false;

    // Request block, read by the audio thread
    std::atomic<int> previewRequestCount{0};
    std::atomic<int> previewReqSlot{0};
    std::atomic<int> previewReqLength{0};
    std::atomic<int> previewLength{0};
    std::atomic<int> previewRegionStart{0};
    std::atomic<int> previewRegionEnd{0};
    std::atomic<int> previewFadeInSamples{0};
    std::atomic<int> previewFadeOutSamples{0};
    std::atomic<float> previewSeek{-1.0f};
    std::atomic<bool> previewStopFlag{false};
    std::atomic<bool> previewLoop{true};
    std::atomic<double> sampleRate{44100.0};

    // Published by the audio thread
    std::atomic<bool> previewIdle{true};
    std::atomic<int> previewPlayingSlot{-1};
    std::atomic<int> previewPosition{0};

    // Audio-thread private
    int lastSeenRequest = 0;
    bool previewing = false;
    int playSlot = -1; // slot claimed for playing, −1 when none
    int playLength = 0;
    int playPosition = 0;
    const float* playLeft = nullptr;
    const float* playRight = nullptr;
    float gain = 0.0f, gainTarget = 0.0f;
    float gainCoefficient = 0.01f;

    PreviewLoader loader;

    JUCE_DECLARE_NON_COPYABLE(TakePreview)
};
} // namespace hl72vault
