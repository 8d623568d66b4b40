#pragma once

#include "vault/TakeWriter.h"

#include <atomic>
#include <functional>
#include <memory>

namespace hl72log
{
class Recorder;
}

namespace hl72vault
{
class Store;

// What decides the length of the next take: the vault's record settings, the capture settings
// and the host tempo as the slice pipeline last published it.
struct TakeLengthSettings
{
    float recMode = 0.0f;     // "vault_rec_mode": 0 manual, 1 fixed length, 2 follow sample time
    float manualLen = 0.0f;   // "vault_manual_len": 1 s, 2 s, 4 s, 8 s, 1 bar, 2 bars, 4 bars
    float sampleMode = 0.0f;  // "adv_sample_mode": above 0.5 is Sync
    float sampleTimeMs = 850.0f;
    float syncDiv = 13.0f;
    bool tempoValid = false;
    double hostBpm = 120.0;
    double beatsPerBar = 4.0;
};

// Length in samples of the next take at `sampleRate`.
int resolvedTakeLength(const TakeLengthSettings& settings, double sampleRate) noexcept;

// True when the next take's length is in bars but the host gives no tempo (120 BPM is used).
bool takeTempoNeeded(const TakeLengthSettings& settings) noexcept;

// Records takes of the plug-in's sound into the vault folder. The message thread starts, stops,
// cancels and finalises takes; the audio thread feeds tap() once per slice. The two meet only
// through atomics: recState is the hand-over (0 idle, 1 armed, 2 rolling, 3 finished and kept,
// 4 finished and discarded).
class TakeRecorder
{
public:
    static constexpr int kWriterBufferSamples = 1 << 21;
    static constexpr int kOverviewBinSamples = 2048;
    static constexpr int kScratchSamples = 4096;
    static constexpr double kMaxTakeSeconds = 600.0;

    // `instanceTag` keeps take-in-progress names of instances recording at once apart.
    TakeRecorder(juce::TimeSliceThread& vaultThread, hl72log::Recorder& log, juce::pointer_sized_uint instanceTag);
    ~TakeRecorder();

    //==============================================================================
    // prepareToPlay: ends a running take at the sample reached (no fade), then adopts the rate.
    void prepare(double sampleRate);
    // Ends a running take at the sample reached; the finaliser then files it (or drops it).
    void endRunningTake() noexcept;

    //==============================================================================
    // Message thread. The RECORD/STOP button: starts a take when idle, asks a running one to stop.
    // `stopPreviewSilently` runs before a new take starts. Errors land in `vaultError`.
    void recordAction(int lengthSamples, int source, juce::String& vaultError,
                      const std::function<void()>& stopPreviewSilently);
    // The discard button: throws the current take away.
    void cancelAction();
    // Files a finished take into the vault (state 3) or deletes a discarded one (state 4). A take is
    // filed at the length that reached the disk; one that cannot be filed stays on disk under its
    // take-in-progress name, for a rescan to file an hour later.
    void finalizeTake(Store& store, juce::String& vaultError);

    //==============================================================================
    // Audio thread, once per slice after the output (and so the tap) is computed. `right` may be
    // null, in which case the left channel is written to both.
    void tap(const float* left, const float* right, int n) noexcept;

    //==============================================================================
    // Read by the editor (torn or stale values are tolerated there).
    std::atomic<int> recState{0};
    std::atomic<int> takeTargetSamples{0};
    std::atomic<int> takeSource{0};
    std::atomic<int> takeWritten{0};
    std::atomic<int> takeDroppedBlocks{0};
    std::atomic<int> takeOverviewBins{0};
    std::atomic<bool> takeStopRequested{false};
    std::atomic<bool> takeDiscardRequested{false};
    std::atomic<int> takeStopAt{-1};
    std::atomic<int> takeFadeSamples{220};

    double vaultSampleRate = 44100.0;
    double takeSampleRate = 44100.0;
    juce::File takeFile;

    int overviewSize() const noexcept { return overviewLength.load(std::memory_order_relaxed); }
    float overviewBin(int bin) const noexcept
    {
        return bin >= 0 && bin < overviewSize() ? takeOverview[static_cast<std::size_t>(bin)].load(std::memory_order_relaxed) : 0.0f;
    }

    // The take-in-progress file name for a take started at `timeMs`.
    static juce::String takeInProgressName(juce::int64 timeMs, juce::pointer_sized_uint instanceTag);

    // Error texts of a take that the disk refused part or all of.
    static constexpr const char* kTakeCutShort = "Take cut short: the disk write failed (disk full?)";
    static constexpr const char* kTakeNotWritten = "Take could not be written (disk full?)";

private:
    // What the writer put into the file, known once it is closed.
    struct WriterTotals
    {
        juce::int64 samples = 0;
        int failedWrites = 0;
    };

    bool startTake(int lengthSamples, int source, juce::String& error);
    WriterTotals releaseWriter();
    void writeFaded(const float* left, const float* right, int count, int written, int end, int fade) noexcept;

    juce::TimeSliceThread& thread;
    hl72log::Recorder& log;
    const juce::pointer_sized_uint tag;

    std::unique_ptr<TakeWriter> takeWriter;
    std::atomic<TakeWriter*> takeWriterLive{nullptr};
    std::atomic<bool> audioInWriter{false}; // raised by tap() around its use of the live writer

    // Sized once for rates up to 384 kHz so that it never moves while the editor reads it.
    static constexpr int kOverviewCapacity = static_cast<int>(384000.0 * kMaxTakeSeconds / kOverviewBinSamples) + 2;
    std::unique_ptr<std::atomic<float>[]> takeOverview;
    std::atomic<int> overviewLength{0};
    std::unique_ptr<float[]> scratch; // 2 x kScratchSamples

    JUCE_DECLARE_NON_COPYABLE(TakeRecorder)
};
} // namespace hl72vault
