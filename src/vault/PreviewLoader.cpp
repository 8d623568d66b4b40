#include "vault/PreviewLoader.h"

#include "engine/Sanitise.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace hl72vault
{
namespace
{
const char* const kMissing = "Capture file is missing on disk";
const char* const kUnreadable = "Capture file could not be read";
const char* const kEmpty = "Capture file is empty";
const char* const kNoMemory = "Not enough memory to load the take";

// Sample rates a take can really have. A rate outside them comes from a forged or broken header, and
// resampling from it would ask for absurd amounts of memory (or divide by nothing).
constexpr double kLowestFileRate = 1000.0;
constexpr double kHighestFileRate = 768000.0;

bool isPlausibleRate(double rate) noexcept
{
    return rate >= kLowestFileRate && rate <= kHighestFileRate; // false for NaN too
}
} // namespace

PreviewLoader::PreviewLoader() = default;

PreviewLoader::~PreviewLoader()
{
    closeReader();
}

int PreviewLoader::maxSamplesFor(double sampleRate) noexcept
{
    const double cap = std::min(536870912.0, sampleRate * 600.0); // 2^29, or ten minutes
    return cap >= 1.0 ? static_cast<int>(cap) : 1;
}

void PreviewLoader::begin(const juce::File& file, double rate, int slot)
{
    jassert(getState() == idle);
    path = file;
    targetRate = rate > 0.0 ? rate : 44100.0;
    maxSamples = maxSamplesFor(targetRate);
    targetSlot = slot;
    ok = false;
    error.clear();
    total = 0;
    loaded = 0;
    fileRate = 0.0;
    cancel.store(false, std::memory_order_relaxed);
    state.store(loading, std::memory_order_release);
}

void PreviewLoader::reset()
{
    jassert(getState() != loading);
    closeReader();
    audio = juce::AudioBuffer<float>(2, 0);
    cancel.store(false, std::memory_order_relaxed);
    state.store(idle, std::memory_order_release);
}

int PreviewLoader::useTimeSlice()
{
    if (state.load(std::memory_order_acquire) != loading)
        return 50;

    if (cancel.load(std::memory_order_acquire))
    {
        closeReader();
        return finish(false);
    }

    try
    {
        if (reader == nullptr && !open())
            return finish(false);

        decodeChunk();
    }
    catch (const std::bad_alloc&)
    {
        // A take too long for the memory left: report it rather than take the host down.
        closeReader();
        audio = juce::AudioBuffer<float>(2, 0);
        error = kNoMemory;
        return finish(false);
    }

    if (loaded < total)
        return 0;

    closeReader();
    return finish(true);
}

bool PreviewLoader::open()
{
    std::unique_ptr<juce::FileInputStream> stream;
    if (path.existsAsFile())
    {
        stream = std::make_unique<juce::FileInputStream>(path);
        if (!stream->openedOk())
            stream.reset();
    }

    if (stream != nullptr)
    {
        juce::WavAudioFormat wav;
        reader.reset(wav.createReaderFor(stream.get(), false));
        if (reader != nullptr)
            stream.release(); // the reader owns it now
    }

    if (reader != nullptr && !isPlausibleRate(reader->sampleRate))
    {
        error = kUnreadable;
        closeReader();
        return false;
    }

    if (reader != nullptr && reader->lengthInSamples > 0)
    {
        fileRate = reader->sampleRate;
        const double ratio = fileRate / targetRate;
        const double wanted = std::ceil(static_cast<double>(reader->lengthInSamples) / ratio);
        total = static_cast<int>(std::min(static_cast<double>(std::max(maxSamples, 1)), wanted));
        audio.setSize(2, total, false, false, false); // every sample is written below

        if (std::abs(ratio - 1.0) > 1e-9)
        {
            readerSource = std::make_unique<juce::AudioFormatReaderSource>(reader.get(), false);
            resampler = std::make_unique<juce::ResamplingAudioSource>(readerSource.get(), false, 2);
            resampler->setResamplingRatio(std::max(ratio, 0.0));
            resampler->prepareToPlay(kChunk, targetRate);
        }
        return true;
    }

    if (reader != nullptr)
        error = kEmpty;
    else if (path == juce::File() || !path.exists() || path.isDirectory())
        error = kMissing;
    else
        error = kUnreadable;

    closeReader();
    return false;
}

void PreviewLoader::decodeChunk()
{
    const int n = std::min(total - loaded, kChunk);
    if (n <= 0)
        return;

    if (resampler != nullptr)
        resampler->getNextAudioBlock(juce::AudioSourceChannelInfo(&audio, loaded, n));
    else
        (void)reader->read(&audio, loaded, n, loaded, true, true); // a mono file fills both channels

    // Any WAV can be dropped into the vault folder: a float file's NaN or infinity must not reach the
    // output.
    for (int ch = 0; ch < 2; ++ch)
    {
        float* data = audio.getWritePointer(ch, loaded);
        for (int i = 0; i < n; ++i)
            data[i] = hl72::finiteOrZero(data[i]);
    }
    loaded += n;
}

void PreviewLoader::closeReader() noexcept
{
    if (resampler != nullptr)
        resampler->releaseResources();
    resampler.reset();
    readerSource.reset();
    reader.reset();
}

int PreviewLoader::finish(bool success)
{
    ok = success;
    state.store(finished, std::memory_order_release);
    return 0;
}
} // namespace hl72vault
