// processBlock cost, reported as a real-time factor: seconds of audio processed per CPU second
// (the "rtf" counter). Run: build/bench/hl72_bench

#include "core/PluginProcessor.h"

#include <benchmark/benchmark.h>

#include <functional>
#include <malloc.h>
#include <memory>

namespace
{
constexpr double kRate = 48000.0;

void setParam(Hushlock72Processor& p, const char* id, float value)
{
    auto* param = p.apvts.getParameter(id);
    param->setValueNotifyingHost(param->convertTo0to1(value));
}

// A second of a harmonic tone with a little noise, fed block by block; copying each block in costs
// far less than processing it.
juce::AudioBuffer<float> makeSource()
{
    juce::AudioBuffer<float> source(2, static_cast<int>(kRate));
    juce::Random rng(1);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < source.getNumSamples(); ++i)
        {
            const double t = i / kRate;
            const double tone = std::sin(2.0 * juce::MathConstants<double>::pi * 220.0 * t) +
                                0.3 * std::sin(2.0 * juce::MathConstants<double>::pi * 660.0 * t);
            source.setSample(ch, i, static_cast<float>(0.3 * tone) + rng.nextFloat() * 0.02f - 0.01f);
        }
    return source;
}

// A host playing at 120 BPM in 4/4, its position following the samples processed.
class BenchPlayHead : public juce::AudioPlayHead
{
public:
    juce::int64 samples = 0;

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setIsPlaying(true);
        info.setBpm(120.0);
        info.setTimeSignature(TimeSignature{4, 4});
        info.setTimeInSamples(samples);
        info.setPpqPosition(static_cast<double>(samples) / kRate * 2.0);
        return info;
    }
};

void runProcessor(benchmark::State& state, const std::function<void(Hushlock72Processor&)>& configure, bool hold,
                  bool withHost = false)
{
    const juce::ScopedJuceInitialiser_GUI juceRuntime;
    const int block = static_cast<int>(state.range(0));
    Hushlock72Processor processor;
    BenchPlayHead host;
    if (withHost)
        processor.setPlayHead(&host);
    configure(processor);
    if (hold)
        setParam(processor, "arm", 1.0f);
    processor.prepareToPlay(kRate, block);

    const auto source = makeSource();
    juce::AudioBuffer<float> buffer(2, block);
    juce::MidiBuffer midi;
    int position = 0;
    auto processNext = [&]
    {
        if (position + block > source.getNumSamples())
            position = 0;
        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom(ch, 0, source, ch, position, block);
        position += block;
        processor.processBlock(buffer, midi);
        host.samples += block;
    };

    if (hold) // capture the tone first, so that every measured block renders a held voice
    {
        for (int i = 0; i < static_cast<int>(2.0 * kRate) / block; ++i)
            processNext();
        if (!processor.published.holding.load())
            state.SkipWithError("nothing was captured");
    }

    double seconds = 0.0;
    for (auto _ : state)
    {
        processNext();
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
        seconds += block / kRate;
    }
    state.counters["rtf"] = benchmark::Counter(seconds, benchmark::Counter::kIsRate);
    processor.setPlayHead(nullptr);
}

void processDefaultSettings(benchmark::State& state)
{
    runProcessor(state, [](Hushlock72Processor&) {}, false);
}

void holdDefaultSettings(benchmark::State& state)
{
    runProcessor(state, [](Hushlock72Processor&) {}, true);
}

// Holding, Just Pitch at +7 semitones, texture 100, drift 100 Breathe, Stutter.
void holdHeavy(benchmark::State& state)
{
    runProcessor(
        state,
        [](Hushlock72Processor& p)
        {
            setParam(p, "adv_pitch_mode", 1.0f);
            setParam(p, "speed", 50.0f + 7.0f * 25.0f / 12.0f); // snapped to exactly +7 below
            setParam(p, "adv_musical_speed", 1.0f);
            setParam(p, "adv_musical_mode", 2.0f);
            setParam(p, "texture", 100.0f);
            setParam(p, "drift", 100.0f);
            setParam(p, "adv_drift_style", 1.0f);
            setParam(p, "adv_mode", 3.0f);
        },
        true);
}
// (a) The Custom era at its most expensive: holding, Just Pitch +7, texture and drift 100, damage,
// motion and dust 100, focus 0.
void holdCustomWorstCase(benchmark::State& state)
{
    runProcessor(
        state,
        [](Hushlock72Processor& p)
        {
            setParam(p, "adv_pitch_mode", 1.0f);
            setParam(p, "speed", 50.0f + 7.0f * 25.0f / 12.0f);
            setParam(p, "adv_musical_speed", 1.0f);
            setParam(p, "adv_musical_mode", 2.0f);
            setParam(p, "texture", 100.0f);
            setParam(p, "drift", 100.0f);
            for (const char* id : {"mac_damage", "mac_motion", "mac_dust"})
                setParam(p, id, 100.0f);
            setParam(p, "mac_focus", 0.0f);
        },
        true);
}

// (b) The PM (HQ) era with dust 100, holding.
void holdPmEraDust(benchmark::State& state)
{
    runProcessor(
        state,
        [](Hushlock72Processor& p)
        {
            setParam(p, "mac_era", 1.0f);
            setParam(p, "mac_dust", 100.0f);
        },
        true);
}

// (c) Stakeout Shaper with freeze 100 and +7 semitones.
void stakeoutShaper(benchmark::State& state)
{
    runProcessor(
        state,
        [](Hushlock72Processor& p)
        {
            setParam(p, "adv_engine", 1.0f);
            setParam(p, "arm", 1.0f);
            setParam(p, "freeze", 100.0f);
            setParam(p, "speed", 50.0f + 7.0f * 25.0f / 12.0f);
            setParam(p, "adv_musical_speed", 1.0f);
            setParam(p, "adv_musical_mode", 2.0f);
        },
        false);
}

// (d) Stakeout Beat Pump on every quarter note of a host at 120 BPM.
void stakeoutBeatPump(benchmark::State& state)
{
    runProcessor(
        state,
        [](Hushlock72Processor& p)
        {
            setParam(p, "adv_engine", 1.0f);
            setParam(p, "arm", 1.0f);
            setParam(p, "adv_stakeout_trig", 1.0f);
            setParam(p, "adv_sync_div", 8.0f);
        },
        false, true);
}

// Heap held by one plug-in instance prepared at 48 kHz with 512-sample blocks (the "MB" counter);
// the loop only repeats the measurement.
void preparedInstanceMemory(benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juceRuntime;
    double megabytes = 0.0;
    for (auto _ : state)
    {
        // Large blocks are mapped rather than taken from the heap arena: count both.
        const auto heldNow = [] { const auto info = mallinfo2(); return info.uordblks + info.hblkhd; };
        const auto before = heldNow();
        auto processor = std::make_unique<Hushlock72Processor>();
        processor->prepareToPlay(kRate, 512);
        megabytes = static_cast<double>(heldNow() - before) / (1024.0 * 1024.0);
        processor->releaseResources();
    }
    state.counters["MB"] = megabytes;
}
} // namespace

BENCHMARK(processDefaultSettings)->Arg(64)->Arg(512)->MinTime(1.0);
BENCHMARK(holdDefaultSettings)->Arg(64)->Arg(512)->MinTime(1.0);
BENCHMARK(holdHeavy)->Arg(64)->Arg(512)->MinTime(1.0);
BENCHMARK(holdCustomWorstCase)->Arg(64)->Arg(512)->MinTime(1.0);
BENCHMARK(holdPmEraDust)->Arg(64)->Arg(512)->MinTime(1.0);
BENCHMARK(stakeoutShaper)->Arg(64)->Arg(512)->MinTime(1.0);
BENCHMARK(stakeoutBeatPump)->Arg(64)->Arg(512)->MinTime(1.0);

BENCHMARK(preparedInstanceMemory)->Iterations(1);

BENCHMARK_MAIN();
