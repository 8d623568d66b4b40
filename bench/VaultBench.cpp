// Hand-off render speed: a ten-minute stereo 48 kHz take with trims and fades, rendered the way a
// drag or an export of an edited take renders it. Reported as a real-time factor: seconds of audio
// rendered per wall-clock second (the "rtf" counter). Run: build/bench/hl72_bench --benchmark_filter=Handoff

#include "vault/Handoff.h"
#include "vault/Store.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace
{
constexpr double kRate = 48000.0;
constexpr juce::int64 kTakeFrames = static_cast<juce::int64>(10 * 60 * kRate);

// A vault folder in the temporary directory holding one ten-minute take of busy 24-bit noise,
// written once for all runs and removed at exit.
class BenchVault
{
public:
    BenchVault()
    {
        folder = juce::File::getSpecialLocation(juce::File::tempDirectory)
                     .getNonexistentChildFile("hl72-vault-bench", {}, false);
        ok = folder.createDirectory().wasOk() && writeTake(folder.getChildFile("Hushlock_72_001_WET.wav"));
    }

    ~BenchVault() { folder.deleteRecursively(); }

    juce::File folder;
    bool ok = false;

private:
    static bool writeTake(const juce::File& file)
    {
        auto stream = std::make_unique<juce::FileOutputStream>(file);
        if (!stream->openedOk())
            return false;
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer(
            wav.createWriterFor(stream.get(), kRate, 2, 24, {}, 0));
        if (writer == nullptr)
            return false;
        stream.release();

        constexpr int block = 65536;
        std::vector<int> samples(2 * block);
        const int* channels[3] = {samples.data(), samples.data() + block, nullptr};
        std::uint32_t x = 1;
        for (juce::int64 done = 0; done < kTakeFrames; done += block)
        {
            const int count = static_cast<int>(std::min<juce::int64>(block, kTakeFrames - done));
            for (auto& s : samples)
            {
                x = x * 1664525u + 1013904223u;
                s = static_cast<int>(x & 0xffffff00u) / 1024 * 256; // -12 dBFS peaks, 24 bits left-justified
            }
            if (!writer->write(channels, count))
                return false;
        }
        return true;
    }
};

void HandoffRenderTenMinuteTake(benchmark::State& state)
{
    static BenchVault vault;
    if (!vault.ok)
    {
        state.SkipWithError("could not write the fixture take");
        return;
    }

    hl72vault::Store::dirOverride() = vault.folder;
    hl72vault::Store store;
    store.rescan();
    auto* take = store.item(0);
    if (take == nullptr)
    {
        state.SkipWithError("the fixture take is not listed");
        return;
    }
    take->trimStart = 0.05f;
    take->trimEnd = 0.95f;
    take->fadeIn = 0.1f;
    take->fadeOut = 0.1f;
    const double renderedSeconds = 0.9 * static_cast<double>(kTakeFrames) / kRate;

    double seconds = 0.0;
    for (auto _ : state)
    {
        juce::String error;
        const auto file = hl72vault::fileForHandoff(store, 0, error);
        if (file == juce::File())
        {
            state.SkipWithError(error.toRawUTF8());
            break;
        }
        benchmark::DoNotOptimize(file);
        seconds += renderedSeconds;
    }
    state.counters["rtf"] = benchmark::Counter(seconds, benchmark::Counter::kIsRate);
    hl72vault::Store::dirOverride() = juce::File();
}
} // namespace

BENCHMARK(HandoffRenderTenMinuteTake)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
