// processBlock cost, reported as a real-time factor: seconds of audio processed per CPU second
// (the "rtf" counter). Run: build/bench/hl72_bench

#include "core/PluginProcessor.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr double kRate = 48000.0;

void processDefaultSettings(benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juceRuntime;
    const int block = static_cast<int>(state.range(0));
    Hushlock72Processor processor;
    processor.prepareToPlay(kRate, block);

    juce::AudioBuffer<float> buffer(2, block);
    juce::Random rng(1);
    juce::MidiBuffer midi;
    double seconds = 0.0;
    for (auto _ : state)
    {
        state.PauseTiming();
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < block; ++i)
                buffer.setSample(ch, i, rng.nextFloat() * 0.5f - 0.25f);
        state.ResumeTiming();
        processor.processBlock(buffer, midi);
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
        seconds += block / kRate;
    }
    state.counters["rtf"] = benchmark::Counter(seconds, benchmark::Counter::kIsRate);
}
} // namespace

BENCHMARK(processDefaultSettings)->Arg(64)->Arg(512)->MinTime(1.0);

BENCHMARK_MAIN();
