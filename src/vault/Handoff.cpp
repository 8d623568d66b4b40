#include "vault/Handoff.h"

#include "vault/SafeFiles.h"
#include "vault/TakeRepair.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace hl72vault
{
namespace
{
constexpr int kChunkSamples = 65536;
constexpr juce::int64 kShortestRegion = 64;
constexpr size_t kOutputBufferBytes = 32768;

const char* const kMissing = "Capture file is missing on disk";
const char* const kUnreadable = "Capture file could not be read";
const char* const kCannotOpen = "Could not open the render file";
const char* const kNoWriter = "WAV writer could not be created";
const char* const kWriteFailed = "Render write failed (disk full?)";

// The render works on 24-bit values held the way the framework's integer reads and writes hold
// them: left-justified in 32 bits (value × 256).
constexpr double kLeftJustify = 256.0;
constexpr double kFloatTo24 = 8388608.0;

inline int toLeftJustified24(double value24) noexcept
{
    const long rounded = std::clamp(std::lround(value24), -8388608L, 8388607L);
    return static_cast<int>(rounded) * 256;
}

// Float WAV sources arrive as float bit patterns in the integer buffer; bring them to 24 bits.
void floatBitsTo24(int* samples, int count) noexcept
{
    for (int i = 0; i < count; ++i)
    {
        float value = 0.0f;
        std::memcpy(&value, samples + i, sizeof(value));
        samples[i] = std::isfinite(value) ? toLeftJustified24(static_cast<double>(value) * kFloatTo24) : 0;
    }
}

// Linear fades over the kept region of n samples: fade-in gains (1/fi, 2/fi … 1), fade-out gains
// (… 2/fo, 1/fo), the current sample counted in the remainder.
struct Fades
{
    juce::int64 n = 0, fadeIn = 0, fadeOut = 0;

    double gainAt(juce::int64 pos) const noexcept
    {
        double gain = 1.0;
        if (fadeIn > 0 && pos < fadeIn)
            gain = static_cast<double>(pos + 1) / static_cast<double>(fadeIn);
        const auto remaining = n - pos;
        if (fadeOut > 0 && remaining <= fadeOut)
            gain *= static_cast<double>(remaining) / static_cast<double>(fadeOut);
        return gain;
    }

    // Applies the gains to the chunk holding region positions [first, first + count); only the
    // samples inside a fade are touched.
    void apply(int* const* channels, juce::int64 first, int count) const noexcept
    {
        const auto last = first + count;
        const auto inEnd = std::clamp(fadeIn, first, last);
        const auto outBegin = std::clamp(n - fadeOut, inEnd, last);

        auto scale = [&](juce::int64 from, juce::int64 to)
        {
            for (auto pos = from; pos < to; ++pos)
            {
                const double gain = gainAt(pos);
                if (gain >= 1.0)
                    continue;
                const auto i = static_cast<size_t>(pos - first);
                for (int ch = 0; ch < 2; ++ch)
                    channels[ch][i] =
                        toLeftJustified24(static_cast<double>(channels[ch][i]) / kLeftJustify * gain);
            }
        };
        scale(first, inEnd);
        scale(outBegin, last);
    }
};
} // namespace

juce::File editRenderFile(const Item& item)
{
    return childFile(Store::vaultDir().getChildFile("Edits"), item.name + "_edit.wav");
}

juce::File fileForHandoff(const Store& store, int row, juce::String& error)
{
    const auto* item = store.item(row);

    if (item == nullptr)
    {
        error = "No capture selected";
        return {};
    }

    if (!hasEdits(*item))
        return item->file;

    const auto output = editRenderFile(*item);
    if (output != juce::File())
        output.getParentDirectory().createDirectory(); // a failure shows when the render file is opened

    return renderEdit(*item, output, error) ? output : juce::File();
}

bool renderEdit(const Item& item, const juce::File& output, juce::String& error)
{
    if (!item.file.existsAsFile())
    {
        error = kMissing;
        return false;
    }

    auto input = std::make_unique<juce::FileInputStream>(item.file);

    if (!input->openedOk())
    {
        error = kMissing;
        return false;
    }

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader(wav.createReaderFor(input.get(), false));

    if (reader == nullptr)
    {
        error = kUnreadable;
        return false;
    }

    input.release(); // owned by the reader now

    const auto len = reader->lengthInSamples;
    const auto start =
        std::clamp(static_cast<juce::int64>(static_cast<double>(item.trimStart) * static_cast<double>(len)),
                   juce::int64{0}, len);
    auto end = static_cast<juce::int64>(static_cast<double>(item.trimEnd) * static_cast<double>(len));
    end = std::min(std::max(end, start + kShortestRegion), len);

    // The render is written beside its final name and moved there only when complete, so that the
    // final name never holds a partial file. A folder in the way cannot be replaced.
    const auto tempFile =
        output == juce::File() || output.isDirectory() ? juce::File() : hiddenTempFileFor(output);

    if (tempFile == juce::File())
    {
        error = kCannotOpen;
        return false;
    }

    const juce::TemporaryFile temp(output, tempFile); // removes the temporary on every path
    const auto n = std::max<juce::int64>(0, end - start);
    {
        auto stream = std::make_unique<juce::FileOutputStream>(tempFile, kOutputBufferBytes);

        if (!stream->openedOk() || !stream->setPosition(0) || stream->truncate().failed())
        {
            error = kCannotOpen;
            return false;
        }

        auto* const streamView = stream.get();
        std::unique_ptr<juce::AudioFormatWriter> writer(
            wav.createWriterFor(stream.get(), reader->sampleRate, 2, 24, {}, 0));

        if (writer == nullptr)
        {
            error = kNoWriter;
            return false;
        }

        stream.release(); // owned by the writer now

        const Fades fades{
            n, static_cast<juce::int64>(static_cast<double>(item.fadeIn) * static_cast<double>(n)),
            static_cast<juce::int64>(static_cast<double>(item.fadeOut) * static_cast<double>(n))};
        const bool floatSource = reader->usesFloatingPointData;

        std::vector<int> work(2 * static_cast<size_t>(kChunkSamples));
        int* const channels[2] = {work.data(), work.data() + kChunkSamples};
        const int* toWrite[3] = {channels[0], channels[1], nullptr};

        for (juce::int64 done = 0; done < n;)
        {
            const auto count = static_cast<int>(std::min<juce::int64>(n - done, kChunkSamples));

            if (!reader->read(channels, 2, start + done, count, true))
            {
                error = kUnreadable;
                return false;
            }

            if (floatSource)
                for (auto* channel : channels)
                    floatBitsTo24(channel, count);

            fades.apply(channels, done, count);

            if (!writer->write(toWrite, count))
            {
                error = kWriteFailed;
                return false;
            }

            done += count;
        }

        // Catch a failure of the last buffered bytes too, not only of the chunk writes.
        if (!writer->flush() || streamView->getStatus().failed())
        {
            error = kWriteFailed;
            return false;
        }
    }

    // A last buffered write that the disk cut short reports no error of its own: count what arrived.
    if (repairTakeHeader(tempFile) != n)
    {
        error = kWriteFailed;
        return false;
    }

    if (!tempFile.replaceFileIn(output))
    {
        error = kCannotOpen;
        return false;
    }

    return true;
}
} // namespace hl72vault
