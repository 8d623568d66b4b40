#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <memory>

namespace hl72vault
{
// Decodes one take for preview on the vault's background thread, in chunks of 65536 samples, into a
// 2-channel float buffer at the host's sample rate (resampling when the file's rate differs), capped at
// ten minutes.
//
// Hand-over protocol: the message thread sets a load up with begin() while the loader is idle and then
// registers it with the time-slice thread; the loader works only while its state is `loading` and
// touches nothing but its own members; it ends in `finished` (success or failure), after which the
// message thread reads the result, takes the audio (by swapping, never copying) and calls reset().
class PreviewLoader : public juce::TimeSliceClient
{
public:
    enum State : int
    {
        idle = 0,
        loading = 1,
        finished = 2
    };

    static constexpr int kChunk = 65536;

    PreviewLoader();
    ~PreviewLoader() override;

    // The ten-minute cap at a sample rate: min(2^29, rate x 600), at least 1.
    static int maxSamplesFor(double sampleRate) noexcept;

    // Message thread, only while idle: prepares a load of `file` decoded for `targetRate` into `slot`.
    // The caller then registers the loader with its time-slice thread.
    void begin(const juce::File& file, double targetRate, int slot);

    // Any thread: stop the running load as soon as possible (it finishes without success or error).
    void requestCancel() noexcept { cancel.store(true, std::memory_order_release); }

    State getState() const noexcept { return static_cast<State>(state.load(std::memory_order_acquire)); }

    // Message thread. The request: valid from begin() until the next begin().
    const juce::File& getPath() const noexcept { return path; }
    double getTargetRate() const noexcept { return targetRate; }
    int getTargetSlot() const noexcept { return targetSlot; }

    // Message thread, once finished: the result.
    bool succeeded() const noexcept { return ok; }
    const juce::String& getError() const noexcept { return error; }
    int getTotal() const noexcept { return total; }
    double getFileRate() const noexcept { return fileRate; }
    juce::AudioBuffer<float>& getAudio() noexcept { return audio; }

    // Message thread, once finished: frees the decoded audio (or whatever was swapped into it) and
    // returns the loader to idle.
    void reset();

    // vaultThread.
    int useTimeSlice() override;

private:
    bool open();
    void decodeChunk();
    void closeReader() noexcept;
    int finish(bool success);

    // Request (written by the message thread while idle)
    juce::File path;
    double targetRate = 44100.0;
    int maxSamples = 1;
    int targetSlot = 0;

    std::atomic<int> state{idle};
    std::atomic<bool> cancel{false};

    // Work and result (loader thread while loading; message thread once finished)
    juce::AudioBuffer<float> audio{2, 0};
    int total = 0;
    double fileRate = 0.0;
    bool ok = false;
    juce::String error;
    std::unique_ptr<juce::AudioFormatReader> reader;
    std::unique_ptr<juce::AudioFormatReaderSource> readerSource;
    std::unique_ptr<juce::ResamplingAudioSource> resampler;
    int loaded = 0;

    JUCE_DECLARE_NON_COPYABLE(PreviewLoader)
};
} // namespace hl72vault
