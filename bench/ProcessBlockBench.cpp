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

    // A second of noise, fed block by block; copying each block in costs far less than processing it.
    juce::AudioBuffer<float> source(2, static_cast<int>(kRate));
    juce::Random rng(1);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < source.getNumSamples(); ++i)
            source.setSample(ch, i, rng.nextFloat() * 0.5f - 0.25f);

    juce::AudioBuffer<float> buffer(2, block);
    juce::MidiBuffer midi;
    double seconds = 0.0;
    int position = 0;
    for (auto _ : state)
    {
        if (position + block > source.getNumSamples())
            position = 0;
        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom(ch, 0, source, ch, position, block);
        position += block;
        processor.processBlock(buffer, midi);
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
        seconds += block / kRate;
    }
    state.counters["rtf"] = benchmark::Counter(seconds, benchmark::Counter::kIsRate);
}
} // namespace

BENCHMARK(processDefaultSettings)->Arg(64)->Arg(512)->MinTime(1.0);

BENCHMARK_MAIN();
