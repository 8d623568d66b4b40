// Audio-thread cost of the vault: processBlock with default settings while a take records, and
// while a take preview plays (looping), reported as a real-time factor (the "rtf" counter: seconds
// of audio processed per CPU second). Compare with processDefaultSettings in ProcessBlockBench.
// Run: build/bench/hl72_bench --benchmark_filter=vault

#include "core/PluginProcessor.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr double kRate = 48000.0;

void setParam(Hushlock72Processor& p, const char* id, float value)
{
    auto* param = p.apvts.getParameter(id);
    param->setValueNotifyingHost(param->convertTo0to1(value));
}

void processSeconds(Hushlock72Processor& p, juce::AudioBuffer<float>& block, double seconds)
{
    juce::MidiBuffer midi;
    for (int done = 0; done < static_cast<int>(seconds * kRate); done += block.getNumSamples())
        p.processBlock(block, midi);
}

enum class VaultActivity
{
    recording,
    previewing
};

void runWithVault(benchmark::State& state, VaultActivity activity)
{
    const juce::ScopedJuceInitialiser_GUI juceRuntime;
    const auto vault = juce::File::getSpecialLocation(juce::File::tempDirectory)
                           .getNonexistentChildFile("hl72-vault-audio-bench", {}, false);
    hl72vault::Store::dirOverride() = vault;
    {
        const int blockSize = static_cast<int>(state.range(0));
        Hushlock72Processor p;
        p.prepareToPlay(kRate, blockSize);
        juce::AudioBuffer<float> block(2, blockSize);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
                block.setSample(ch, i, 0.3f * std::sin(0.05f * static_cast<float>(i + ch)));

        if (activity == VaultActivity::previewing)
        {
            setParam(p, "vault_rec_mode", 1.0f);
            setParam(p, "vault_manual_len", 0.0f); // a 1 s take to preview
            p.recordAction();
            processSeconds(p, block, 1.1);
            p.vaultPump();
            p.preview.restoreLoop(true);
            p.preview.vaultPreview(0);
            for (int i = 0; i < 1000 && p.preview.isLoadPending(); ++i)
            {
                juce::Thread::sleep(2);
                p.vaultPump();
            }
            processSeconds(p, block, 0.05);
            if (p.preview.isIdle())
                state.SkipWithError("the preview did not start");
        }
        else
        {
            p.recordAction(); // manual: rolls until stopped (ten minutes at most)
        }

        juce::MidiBuffer midi;
        for (auto _ : state)
            p.processBlock(block, midi);
        state.counters["rtf"] = benchmark::Counter(static_cast<double>(state.iterations()) * blockSize / kRate,
                                                   benchmark::Counter::kIsRate);
        if (activity == VaultActivity::recording && p.takeRecorder.recState.load() != 2)
            state.SkipWithError("the take stopped rolling during the run");
        p.cancelAction();
        p.vaultPump();
    }
    hl72vault::Store::dirOverride() = juce::File();
    vault.deleteRecursively();
}

void vaultRecording(benchmark::State& state) { runWithVault(state, VaultActivity::recording); }
void vaultPreviewing(benchmark::State& state) { runWithVault(state, VaultActivity::previewing); }
} // namespace

// A take rolls ten minutes at most: each run measures four minutes of audio, however fast the
// processing, so that the take is still rolling at its end.
BENCHMARK(vaultRecording)->Arg(64)->Iterations(240 * 48000 / 64);
BENCHMARK(vaultRecording)->Arg(512)->Iterations(240 * 48000 / 512);
BENCHMARK(vaultPreviewing)->Arg(64)->Arg(512);
