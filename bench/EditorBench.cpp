// The window's costs: opening it (the first open in a process also decodes the panel art), painting
// the whole canvas with the software renderer, and one tick of its 33 ms timer. No display is needed.
// Run: build/bench/hl72_editor_bench
//
// Targets: first open <= 250 ms, later opens <= 50 ms, full paint at scale 1.0 <= 16 ms. The vault
// drawer's ticks (a take recording, a take previewing) are reported without a target.
// editorFirstOpen is registered first and runs once: it measures a cold open only as the first
// benchmark of a fresh process, and refuses to run otherwise.

#include "core/PluginProcessor.h"
#include "editor/PluginEditor.h"
#include "vault/Store.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

namespace
{
using Clock = std::chrono::steady_clock;

bool anEditorWasOpened = false;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void setParam(Hushlock72Processor& p, const char* id, float value)
{
    auto* param = p.apvts.getParameter(id);
    param->setValueNotifyingHost(param->convertTo0to1(value));
}

// Times the construction only; the editor is closed outside the measured time.
double timedOpen(Hushlock72Processor& processor, std::unique_ptr<Hushlock72Editor>& editor)
{
    const auto start = Clock::now();
    editor = std::make_unique<Hushlock72Editor>(processor);
    const double seconds = secondsSince(start);
    anEditorWasOpened = true;
    return seconds;
}

void editorFirstOpen(benchmark::State& state)
{
    if (anEditorWasOpened)
    {
        state.SkipWithError("the first open has to be the first benchmark of a fresh process");
        return;
    }
    Hushlock72Processor processor;
    for (auto _ : state)
    {
        std::unique_ptr<Hushlock72Editor> editor;
        state.SetIterationTime(timedOpen(processor, editor));
        if (!editor->hasArt())
            state.SkipWithError("the panel art did not decode");
    }
}
BENCHMARK(editorFirstOpen)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void editorLaterOpen(benchmark::State& state)
{
    Hushlock72Processor processor;
    std::unique_ptr<Hushlock72Editor> editor;
    timedOpen(processor, editor); // the process-wide art is decoded by now
    editor.reset();

    double closeSeconds = 0.0;
    for (auto _ : state)
    {
        state.SetIterationTime(timedOpen(processor, editor));
        const auto start = Clock::now();
        editor.reset();
        closeSeconds += secondsSince(start);
    }
    state.counters["close_ms"] =
        benchmark::Counter(closeSeconds * 1000.0 / static_cast<double>(state.iterations()));
}
BENCHMARK(editorLaterOpen)->UseManualTime()->Unit(benchmark::kMillisecond);

// The whole canvas (main panel and both drawers) painted into an image at the given scale, as a
// window of that scale repaints everything.
void editorFullPaint(benchmark::State& state)
{
    const float scale = static_cast<float>(state.range(0)) / 100.0f;
    Hushlock72Processor processor;
    Hushlock72Editor editor(processor);
    anEditorWasOpened = true;
    editor.setAdvancedOpen(true, false);
    editor.setVaultOpen(true, false);

    auto& canvas = editor.getCanvas();
    juce::Image image(juce::Image::RGB, juce::roundToInt(Hushlock72Editor::kCanvasWidth * scale),
                      juce::roundToInt(Hushlock72Editor::kCanvasHeight * scale), true,
                      juce::SoftwareImageType());
    for (auto _ : state)
    {
        juce::Graphics g(image);
        g.addTransform(juce::AffineTransform::scale(scale));
        canvas.paintEntireComponent(g, true);
    }
    benchmark::DoNotOptimize(image.getPixelAt(image.getWidth() / 2, image.getHeight() / 2));
}
BENCHMARK(editorFullPaint)->Arg(100)->Arg(200)->ArgName("scale%")->Unit(benchmark::kMillisecond);

// One timer tick while everything it watches moves: meters, the envelope lamps, the card's trace of a
// held capture (a new overview every tick), the queued-capture lamp, the capture readout and the
// musical speed markers, with both drawers open.
void editorTimerTick(benchmark::State& state)
{
    Hushlock72Processor processor;
    setParam(processor, "arm", 1.0f);
    setParam(processor, "adv_musical_speed", 1.0f);
    setParam(processor, "adv_sample_mode", 1.0f);
    Hushlock72Editor editor(processor);
    anEditorWasOpened = true;
    editor.setAdvancedOpen(true, false);
    editor.setVaultOpen(true, false);

    auto& pv = processor.published;
    pv.holding.store(true);
    pv.tempoValid.store(true);
    int step = 0;
    for (auto _ : state)
    {
        ++step;
        const bool odd = (step & 1) != 0;
        const float swing = odd ? 1.0f : 0.0f;
        pv.inputPeakL.store(0.1f + 0.4f * swing);
        pv.inputPeakR.store(0.5f - 0.4f * swing);
        pv.outputPeakL.store(0.2f + 0.3f * swing);
        pv.outputPeakR.store(0.5f - 0.3f * swing);
        pv.envelopeLevel.store(0.2f + 0.6f * swing);
        pv.capturePending.store(odd);
        pv.hostBpm.store(odd ? 120.0f : 133.0f);
        pv.effectiveSpeed.store(odd ? 45.0f : 58.0f);
        pv.playheadFraction.store(static_cast<float>(step % 100) / 100.0f);
        pv.playDirection.store(odd ? 1.0f : -1.0f);
        for (std::size_t i = 0; i < pv.captureOverview.size(); ++i)
            pv.captureOverview[i].store(static_cast<float>((i * 7 + static_cast<std::size_t>(step)) % 50) /
                                        50.0f);
        pv.overviewVersion.store(step);

        const auto start = Clock::now();
        editor.timerCallback();
        state.SetIterationTime(secondsSince(start));
    }
}
BENCHMARK(editorTimerTick)->UseManualTime()->Unit(benchmark::kMicrosecond);

// Points the vault at a folder of its own for one benchmark, and puts it back afterwards.
struct OwnVault
{
    juce::File previous = hl72vault::Store::dirOverride();
    juce::File folder = juce::File::getSpecialLocation(juce::File::tempDirectory)
                            .getNonexistentChildFile("hl72-editor-bench-vault", {}, false);
    OwnVault() { hl72vault::Store::dirOverride() = folder; }
    ~OwnVault()
    {
        hl72vault::Store::dirOverride() = previous;
        folder.deleteRecursively();
    }
    OwnVault(const OwnVault&) = delete;
    OwnVault& operator=(const OwnVault&) = delete;
};

// Feeds the processor the audio of one timer period (1600 samples at 48 kHz) in host blocks of 512.
void processOneTick(Hushlock72Processor& processor, juce::AudioBuffer<float>& block)
{
    juce::MidiBuffer midi;
    for (int done = 0; done < 1600; done += 512)
    {
        const int n = std::min(512, 1600 - done);
        juce::AudioBuffer<float> view(block.getArrayOfWritePointers(), 2, 0, n);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
                view.setSample(ch, i, 0.4f * std::sin(static_cast<float>(done + i) * 0.03f));
        processor.processBlock(view, midi);
    }
}

// Times the editor's ticks only; each is preceded by one timer period of audio.
void timeTicksWithAudio(benchmark::State& state, Hushlock72Processor& processor, Hushlock72Editor& editor,
                        juce::AudioBuffer<float>& block)
{
    for (auto _ : state)
    {
        processOneTick(processor, block);
        const auto start = Clock::now();
        editor.timerCallback();
        state.SetIterationTime(secondsSince(start));
    }
}

// One timer tick with the vault drawer open while a take records: the live outline of the take
// (440 bins from its overview), the REC counters and lamps. Audio between ticks is not timed.
void editorTimerTickRecording(benchmark::State& state)
{
    const OwnVault vault;
    Hushlock72Processor processor;
    processor.prepareToPlay(48000.0, 512);
    Hushlock72Editor editor(processor);
    anEditorWasOpened = true;
    editor.setVaultOpen(true, false);
    juce::AudioBuffer<float> block(2, 512);
    processor.recordAction();
    for (int i = 0; i < 300; ++i) // ten seconds into the take
        processOneTick(processor, block);
    if (processor.takeRecorder.recState.load() != 2)
        state.SkipWithError(
            ("the take is not rolling: " + juce::String(processor.takeRecorder.recState.load()) + " " +
             processor.vaultError)
                .toRawUTF8());
    timeTicksWithAudio(state, processor, editor, block);
    processor.cancelAction();
}
BENCHMARK(editorTimerTickRecording)->UseManualTime()->Unit(benchmark::kMicrosecond);

// One timer tick with the vault drawer open while a take previews: the playhead on the lane.
void editorTimerTickPreview(benchmark::State& state)
{
    const OwnVault vault;
    Hushlock72Processor processor;
    processor.prepareToPlay(48000.0, 512);
    {
        const auto file = hl72vault::Store::vaultDir().getChildFile("Hushlock_72_001_WET.wav");
        file.getParentDirectory().createDirectory();
        auto stream = std::make_unique<juce::FileOutputStream>(file);
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer(
            wav.createWriterFor(stream.get(), 48000.0, 2, 24, {}, 0));
        stream.release();
        juce::AudioBuffer<float> take(2, 48000 * 20);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < take.getNumSamples(); ++i)
                take.setSample(ch, i, 0.3f * std::sin(static_cast<float>(i) * 0.01f));
        writer->writeFromAudioSampleBuffer(take, 0, take.getNumSamples());
    }
    Hushlock72Editor editor(processor);
    anEditorWasOpened = true;
    editor.setVaultOpen(true, false);
    juce::AudioBuffer<float> block(2, 512);
    editor.timerCallback(); // the first tick lists the take (and stops any preview)
    processor.preview.vaultPreview(0);
    for (int i = 0; i < 200 && processor.preview.isIdle(); ++i)
    {
        juce::Thread::sleep(5);
        editor.timerCallback();
        processOneTick(processor, block);
    }
    if (processor.preview.isIdle())
        state.SkipWithError(
            ("the preview did not start: " + juce::String(editor.getNumRows()) + " " + processor.vaultError)
                .toRawUTF8());
    timeTicksWithAudio(state, processor, editor, block);
    processor.preview.vaultStopPreview();
}
BENCHMARK(editorTimerTickPreview)->UseManualTime()->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juceRuntime;
    // Keep the benchmark's processors out of the user's own vault.
    const auto vault = juce::File::getSpecialLocation(juce::File::tempDirectory)
                           .getNonexistentChildFile("hl72-editor-bench-vault", {}, false);
    hl72vault::Store::dirOverride() = vault;

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    vault.deleteRecursively();
    return 0;
}
