#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <memory>

namespace hl72vault
{
// A background file writer for takes. The audio thread hands it stereo samples through a
// single-producer FIFO; a client of the vault's time-slice thread moves them into the WAV writer.
// Unlike the framework's threaded writer it never wakes the background thread from write(), so
// the audio thread takes no lock at all: the background thread polls every few milliseconds, which
// the large buffer (tens of seconds) absorbs easily.
class TakeWriter : private juce::TimeSliceClient
{
public:
    // Takes ownership of `writer` and starts draining on `thread` (which must be running for the
    // samples to reach the disk before destruction; destruction writes whatever is left anyway).
    TakeWriter(std::unique_ptr<juce::AudioFormatWriter> writer, juce::TimeSliceThread& thread,
               int bufferSamplesPerChannel);

    // Stops draining, writes every sample still buffered and closes the file (completing its
    // header). Call only when no thread can call write() any more. The counts below are final after it.
    void finish();

    // finish(), when it has not run yet.
    ~TakeWriter() override;

    // Audio thread. Queues numSamples of both channels; false (nothing queued) when the buffer
    // lacks room. Never blocks, allocates or locks.
    bool write(const float* left, const float* right, int numSamples) noexcept;

    // Samples that the WAV writer accepted so far.
    juce::int64 samplesWritten() const noexcept { return written.load(std::memory_order_acquire); }

    // Blocks the WAV writer refused (a disk that is full or failing); their samples are lost. Once
    // one write has failed the framework's writer refuses every later one, so the file holds the
    // samples accepted before the first failure, as far as the disk took them.
    int failedWrites() const noexcept { return failed.load(std::memory_order_acquire); }

private:
    int useTimeSlice() override;
    bool writePending();

    juce::AbstractFifo fifo;
    juce::AudioBuffer<float> buffer;
    juce::TimeSliceThread& thread;
    std::unique_ptr<juce::AudioFormatWriter> writer;
    std::atomic<juce::int64> written{0};
    std::atomic<int> failed{0};
    bool finished = false;

    JUCE_DECLARE_NON_COPYABLE(TakeWriter)
};
} // namespace hl72vault
