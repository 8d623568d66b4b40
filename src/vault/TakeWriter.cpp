/*
 * Buffers stereo audio in a wrapping AudioBuffer indexed by an AbstractFifo. write() fills it from
 * the audio thread, while the time-slice callback, or finish() at the end, drains everything ready
 * into the AudioFormatWriter, counting accepted samples and refused blocks. finish() detaches from
 * the thread before draining, so the two drains never overlap.
 */
#include "vault/TakeWriter.h"

namespace hl72vault
{
TakeWriter::TakeWriter(std::unique_ptr<juce::AudioFormatWriter> w, juce::TimeSliceThread& t, int bufferSamplesPerChannel)
    : fifo(bufferSamplesPerChannel), buffer(2, bufferSamplesPerChannel), thread(t), writer(std::move(w))
{
    buffer.clear();
    thread.addTimeSliceClient(this);
}

TakeWriter::~TakeWriter()
{
    finish();
}

void TakeWriter::finish()
{
    if (finished)
        return;
    finished = true;
    // After removal the background thread is not inside useTimeSlice() and never calls it again.
    thread.removeTimeSliceClient(this);
    // writePending() returns false only once the FIFO is empty.
    while (writePending())
    {
    }
    writer.reset();
}

bool TakeWriter::write(const float* left, const float* right, int numSamples) noexcept
{
    if (numSamples <= 0)
        return true;
    if (fifo.getFreeSpace() < numSamples)
        return false;
    const auto scope = fifo.write(numSamples);
    const float* source[2] = {left, right};
    for (int ch = 0; ch < 2; ++ch)
    {
        if (scope.blockSize1 > 0)
            buffer.copyFrom(ch, scope.startIndex1, source[ch], scope.blockSize1);
        if (scope.blockSize2 > 0)
            buffer.copyFrom(ch, scope.startIndex2, source[ch] + scope.blockSize1, scope.blockSize2);
    }
    return true;
}

bool TakeWriter::writePending()
{
    const int ready = fifo.getNumReady();
    if (ready <= 0)
        return false;
    const auto scope = fifo.read(ready);
    const int starts[2] = {scope.startIndex1, scope.startIndex2};
    const int sizes[2] = {scope.blockSize1, scope.blockSize2};
    for (int part = 0; part < 2; ++part)
    {
        if (sizes[part] <= 0)
            continue;
        if (writer->writeFromAudioSampleBuffer(buffer, starts[part], sizes[part]))
            written.fetch_add(sizes[part], std::memory_order_release);
        else
            failed.fetch_add(1, std::memory_order_release);
    }
    return true;
}

// Polls again after 1 ms when samples were written, else after 10 ms.
int TakeWriter::useTimeSlice() { return writePending() ? 1 : 10; }
} // namespace hl72vault
