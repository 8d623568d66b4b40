// hushlock72-render: runs the plug-in offline over a WAV file (or the built-in demo phrase) and
// writes a 24-bit stereo WAV. The output appears only when the whole render succeeded: audio goes
// to a hidden file beside the target, which is renamed into place at the end.

#include "DemoPhrase.h"
#include "FixedPlayHead.h"
#include "RenderOptions.h"

#include "core/FactoryPresets.h"
#include "core/PluginProcessor.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdio>
#include <iostream>
#include <unistd.h>

namespace
{
using hl72render::RenderOptions;

// Formats the parameter's normalisable range as "start..end" for error messages; a 0 to 1 range
// gives "0..1".
juce::String describeRange(const juce::RangedAudioParameter& p)
{
    const auto& range = p.getNormalisableRange();
    return juce::String(range.start) + ".." + juce::String(range.end);
}

// Sets one parameter from its text in the parameter's own units.
juce::Result applyParameter(Hushlock72Processor& processor, const juce::String& id, const juce::String& text)
{
    // Returns a failure for an id the state tree does not know, before any value is parsed.
    auto* param = processor.apvts.getParameter(id);
    if (param == nullptr)
        return juce::Result::fail("unknown parameter id '" + id + "'");

    float value = 0.0f;
    // For a choice parameter, the value is an index. A label match is tried first, and indexOf's
    // true argument makes it ignore case. After that, a bare digit string below the choice count
    // is accepted. Signs are rejected by the digit filter.
    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*>(param))
    {
        const int labelIndex = choice->choices.indexOf(text, true);
        if (labelIndex >= 0)
            value = static_cast<float>(labelIndex);
        else if (text.containsOnly("0123456789") && text.isNotEmpty() && text.getIntValue() < choice->choices.size())
            value = static_cast<float>(text.getIntValue());
        else
            return juce::Result::fail("value '" + text + "' for '" + id + "' is not one of its choices (0.." +
                          juce::String(choice->choices.size() - 1) + " or a label)");
    }
    else if (dynamic_cast<juce::AudioParameterBool*>(param) != nullptr)
    {
        // Only these six spellings are accepted, in any letter case, and they map to 0 or 1.
        const auto t = text.toLowerCase();
        if (t == "1" || t == "on" || t == "true")
            value = 1.0f;
        else if (t == "0" || t == "off" || t == "false")
            value = 0.0f;
        else
            return juce::Result::fail("value '" + text + "' for '" + id + "' must be on or off");
    }
    else
    {
        const auto t = text.trim();
        // The character filter rejects text such as "abc" that getFloatValue would otherwise turn
        // into 0 without complaint.
        const bool numeric = t.isNotEmpty() && t.containsOnly("0123456789.-+eE");
        value = t.getFloatValue();
        const auto& range = param->getNormalisableRange();
        // Checked in plain units: 5 fails for a 0..1 range. isfinite catches text that parses to
        // infinity or NaN.
        if (!numeric || !std::isfinite(value) || value < range.start || value > range.end)
            return juce::Result::fail("value '" + text + "' for '" + id + "' is outside " + describeRange(*param));
    }
    // convertTo0to1 turns the plain value, or the choice index, into the normalised form that
    // setValueNotifyingHost takes.
    param->setValueNotifyingHost(param->convertTo0to1(value));
    return juce::Result::ok();
}

// Draws a 40-cell text bar on stderr. The carriage return redraws it in place, and it is redrawn
// only when the whole percentage changes.
class ProgressBar
{
public:
    // total is clamped to at least 1, so update never divides by zero on an empty render.
    ProgressBar(bool enabled, juce::int64 total) : on(enabled), totalSamples(std::max<juce::int64>(1, total)) {}

    void update(juce::int64 done)
    {
        if (!on)
            return;
        // 12,000 done of 48,000 gives 25%, and 25 × 40 / 100 fills 10 cells.
        const int percent = static_cast<int>(100 * done / totalSamples);
        if (percent == lastPercent)
            return;
        lastPercent = percent;
        const int filled = percent * 40 / 100;
        std::fprintf(stderr, "\r[%s%s] %3d%%", juce::String::repeatedString("#", filled).toRawUTF8(),
                     juce::String::repeatedString(".", 40 - filled).toRawUTF8(), percent);
        std::fflush(stderr);
    }

    // Ends the bar's line so that later output starts on a fresh line.
    void finish()
    {
        if (on)
            std::fprintf(stderr, "\n");
    }

private:
    bool on;
    juce::int64 totalSamples;
    int lastPercent = -1;
};

// Source audio: a reader over the input file, or the demo phrase.
// Applies a factory preset named by its name (any letter case) or its index.
juce::Result applyPreset(Hushlock72Processor& processor, const juce::String& nameOrIndex)
{
    const auto& presets = hlpre::factoryPresets();
    const auto text = nameOrIndex.trim();
    int index = -1;
    // A digit-only entry is an index. More than three digits is rejected outright as -1, so only
    // 0..999 reach the range check. Otherwise names are compared ignoring case, and with duplicate
    // names the last match wins.
    if (text.containsOnly("0123456789"))
        index = text.length() <= 3 ? text.getIntValue() : -1;
    else
        for (std::size_t i = 0; i < presets.size(); ++i)
            if (text.equalsIgnoreCase(presets[i].name))
                index = static_cast<int>(i);

    // The failure message lists every preset name along with the valid index range.
    if (index < 0 || index >= static_cast<int>(presets.size()))
    {
        juce::StringArray names;
        for (const auto& preset : presets)
            names.add("\"" + juce::String(preset.name) + "\"");
        return juce::Result::fail("unknown preset '" + nameOrIndex + "'; presets are 0.." +
                                  juce::String(presets.size() - 1) + ": " + names.joinIntoString(", "));
    }
    processor.applyPreset(index);
    return juce::Result::ok();
}

// Holds either a file reader or the demo buffer; a null reader selects the demo. length counts
// samples at sampleRate. read zero-fills anything past length, so the render loop can keep running
// into the tail.
struct Source
{
    std::unique_ptr<juce::AudioFormatReader> reader;
    juce::AudioBuffer<float> demo;
    double sampleRate = 48000.0;
    int numChannels = 2;
    juce::int64 length = 0;

    juce::Result read(juce::AudioBuffer<float>& dest, juce::int64 start, int count)
    {
        dest.clear();
        // count is clipped to what remains after start and never goes below 0. With length 1000,
        // start 960 and count 512 this gives 40, and the other 472 samples stay silent from the
        // clear above.
        const auto available = static_cast<int>(std::max<juce::int64>(0, std::min<juce::int64>(count, length - start)));
        if (available == 0)
            return juce::Result::ok();
        if (reader != nullptr)
        {
            // For mono input the reader is asked for the left channel only, and channel 1 is then
            // cleared. Only channel 0 carries input, which matches the mono input bus set in
            // render.
            if (!reader->read(&dest, 0, available, start, true, numChannels > 1))
                return juce::Result::fail("could not read the input file");
            if (numChannels == 1)
                dest.clear(1, 0, dest.getNumSamples());
        }
        else
        {
            // The demo phrase always has two channels, so both are copied straight across.
            for (int ch = 0; ch < 2; ++ch)
                dest.copyFrom(ch, 0, demo, ch, static_cast<int>(start), available);
        }
        return juce::Result::ok();
    }
};

// With no input path, the demo phrase at demoSampleRate is the source. Otherwise the path is
// resolved against the working directory and must open with the registered formats. The file must
// also be mono or stereo, at a rate of 1 kHz to 768 kHz.
juce::Result openSource(const RenderOptions& options, juce::AudioFormatManager& formats, Source& source)
{
    if (options.inputPath.isEmpty())
    {
        source.sampleRate = options.demoSampleRate;
        source.demo = hl72render::makeDemoPhrase(options.demoSampleRate);
        source.length = source.demo.getNumSamples();
        return juce::Result::ok();
    }

    const juce::File input = juce::File::getCurrentWorkingDirectory().getChildFile(options.inputPath);
    if (!input.existsAsFile())
        return juce::Result::fail("input file not found: " + input.getFullPathName());
    source.reader.reset(formats.createReaderFor(input));
    if (source.reader == nullptr)
        return juce::Result::fail("cannot read " + input.getFullPathName() + " as audio (expected a WAV or AIFF file)");
    const auto channels = static_cast<int>(source.reader->numChannels);
    if (channels < 1 || channels > 2)
        return juce::Result::fail("input has " + juce::String(channels) + " channels; only mono and stereo are supported");
    if (source.reader->sampleRate < 1000.0 || source.reader->sampleRate > 768000.0)
        return juce::Result::fail("input sample rate " + juce::String(source.reader->sampleRate) + " Hz is not supported");
    // The source fields are filled only after every check has passed.
    source.numChannels = channels;
    source.sampleRate = source.reader->sampleRate;
    source.length = source.reader->lengthInSamples;
    return juce::Result::ok();
}

// Only validates the target location and creates nothing. An existing file at the path is allowed;
// the final move replaces it.
juce::Result resolveOutput(const RenderOptions& options, juce::File& out)
{
    out = juce::File::getCurrentWorkingDirectory().getChildFile(options.outputPath);
    if (out.isDirectory())
        return juce::Result::fail("output path is a folder: " + out.getFullPathName());
    if (!out.getParentDirectory().isDirectory())
        return juce::Result::fail("output folder does not exist: " + out.getParentDirectory().getFullPathName());
    return juce::Result::ok();
}

juce::Result render(const RenderOptions& options)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    Source source;
    juce::File output;
    // Both calls run before either result is tested, because the initializer list evaluates them
    // all. The first failure in list order is returned.
    for (auto result : {openSource(options, formats, source), resolveOutput(options, output)})
        if (result.failed())
            return result;

    juce::File saveCase;
    if (options.saveCasePath.isNotEmpty())
    {
        // The given path goes through caseFileTarget, and the returned file is the one that is
        // checked here and written at the end. Checking it now makes a bad path fail before any
        // audio work.
        saveCase = Hushlock72Processor::caseFileTarget(juce::File::getCurrentWorkingDirectory().getChildFile(options.saveCasePath));
        if (!saveCase.getParentDirectory().isDirectory())
            return juce::Result::fail("case file folder does not exist: " + saveCase.getParentDirectory().getFullPathName());
        if (saveCase.isDirectory())
            return juce::Result::fail("case file path is a folder: " + saveCase.getFullPathName());
    }

    Hushlock72Processor processor;
    // Settings are applied in this order: preset, then case file, then single parameters. Each
    // later step overrides values set by an earlier one.
    if (options.preset.isNotEmpty())
        if (auto result = applyPreset(processor, options.preset); result.failed())
            return result;
    if (options.caseFile.isNotEmpty())
    {
        const auto file = juce::File::getCurrentWorkingDirectory().getChildFile(options.caseFile);
        if (!file.existsAsFile())
            return juce::Result::fail("case file not found: " + file.getFullPathName());
        if (!processor.loadCaseFile(file))
            return juce::Result::fail("not a Hushlock 72 case file: " + file.getFullPathName());
    }
    for (const auto& [id, value] : options.parameters)
        if (auto result = applyParameter(processor, id, value); result.failed())
            return result;

    Hushlock72Processor::BusesLayout layout;
    // The input bus follows the source's channel count. The output is always stereo, matching the
    // two-channel WAV writer.
    layout.inputBuses.add(source.numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo());
    layout.outputBuses.add(juce::AudioChannelSet::stereo());
    if (!processor.setBusesLayout(layout))
        return juce::Result::fail("the plug-in refused the channel layout");

    // playHead is a local, and the processor holds a pointer to it. It is detached after the loop,
    // before it goes out of scope.
    hl72render::FixedPlayHead playHead;
    playHead.bpm = options.bpm;
    playHead.numerator = options.timeSigNumerator;
    playHead.denominator = options.timeSigDenominator;
    playHead.playing = options.playing;
    playHead.sampleRate = source.sampleRate;
    processor.setPlayHead(&playHead);
    processor.setRateAndBufferSizeDetails(source.sampleRate, options.blockSize);
    // blockSize is the largest sample count any processBlock call below will receive.
    processor.prepareToPlay(source.sampleRate, options.blockSize);

    // Write to a hidden sibling first, so a failed render never leaves a file that looks finished.
    const juce::File temp = output.getSiblingFile("." + output.getFileName() + ".partial-" +
                                                  juce::String::toHexString(juce::Random::getSystemRandom().nextInt()));
    // Deletes the temp file on every return path. After a successful move the temp file no longer
    // exists, so nothing is left to remove.
    struct TempGuard
    {
        juce::File file;
        ~TempGuard() { file.deleteFile(); }
    } guard{temp};

    std::unique_ptr<juce::AudioFormatWriter> writer;
    {
        auto stream = std::make_unique<juce::FileOutputStream>(temp);
        if (!stream->openedOk())
            return juce::Result::fail("cannot write to " + output.getFullPathName() + ": " + stream->getStatus().getErrorMessage());
        juce::WavAudioFormat wav;
        // Only the raw pointer is handed over. If creation fails, the unique_ptr still owns the
        // stream and closes it on return.
        writer.reset(wav.createWriterFor(stream.get(), source.sampleRate, 2, 24, {}, 0));
        if (writer == nullptr)
            return juce::Result::fail("cannot create a WAV writer for " + output.getFullPathName());
        stream.release(); // the writer owns it now
    }

    // The tail is silence fed through the processor after the source ends, so the output runs on
    // past the input. A 2 s tail at 48 kHz adds 96,000 samples.
    const auto tail = static_cast<juce::int64>(options.tailSeconds * source.sampleRate);
    const juce::int64 total = source.length + tail;
    // In automatic mode the bar shows only for renders longer than 30 s and only when stderr
    // (descriptor 2) is a terminal.
    const bool longFile = total > static_cast<juce::int64>(30.0 * source.sampleRate);
    ProgressBar progress(options.progress == RenderOptions::Progress::always ||
                             (options.progress == RenderOptions::Progress::automatic && longFile && isatty(2)),
                         total);

    // One buffer is reused for the whole render. view wraps its first count samples without
    // copying, so the last, shorter block is processed at its true length. A total of 100,000 with
    // blockSize 512 gives 195 full blocks, then one of 160.
    juce::AudioBuffer<float> block(2, options.blockSize);
    juce::MidiBuffer midi;
    for (juce::int64 pos = 0; pos < total; pos += options.blockSize)
    {
        const int count = static_cast<int>(std::min<juce::int64>(options.blockSize, total - pos));
        juce::AudioBuffer<float> view(block.getArrayOfWritePointers(), 2, 0, count);
        if (auto result = source.read(view, pos, count); result.failed())
            return result;
        // The position is set before processBlock, so the processor sees each block's starting
        // time.
        playHead.setSamplePosition(pos);
        // The MIDI buffer is never filled, so every block is processed with no MIDI events.
        processor.processBlock(view, midi);
        if (!writer->writeFromAudioSampleBuffer(view, 0, count))
            return juce::Result::fail("writing " + output.getFullPathName() + " failed (disk full?)");
        progress.update(pos + count);
    }
    progress.finish();

    // Destroying the writer finalises the file and closes the stream it owns. The size check and
    // the move must come after this.
    writer.reset(); // flushes and closes the file
    processor.setPlayHead(nullptr);

    // A file of 44 bytes or less is treated as holding no audio and is reported as a failed write.
    if (temp.getSize() <= 44)
        return juce::Result::fail("writing " + output.getFullPathName() + " failed");
    if (!temp.moveFileTo(output))
        return juce::Result::fail("cannot move the rendered file to " + output.getFullPathName());

    // The output path is printed only after the move. The case file is saved afterwards, so a
    // case-file failure returns an error even though the audio is already in place.
    std::cout << output.getFullPathName() << std::endl;

    // A default File means no case file was requested.
    if (saveCase != juce::File())
    {
        if (!processor.saveCaseFile(saveCase))
            return juce::Result::fail("cannot write the case file " + saveCase.getFullPathName());
        std::cout << saveCase.getFullPathName() << std::endl;
    }
    return juce::Result::ok();
}
} // namespace

// Exit codes are 2 for bad arguments, 1 for a failed render and 0 otherwise. Help is printed
// before the JUCE runtime is started.
int main(int argc, char* argv[])
{
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add(juce::String::fromUTF8(argv[i]));

    juce::String error;
    const auto options = hl72render::parseRenderOptions(args, error);
    if (!options.has_value())
    {
        std::cerr << "hushlock72-render: " << error << " (see --help)" << std::endl;
        return 2;
    }
    if (options->showHelp)
    {
        std::cout << hl72render::renderUsage();
        return 0;
    }

    // The initialiser stays alive until main returns, so the whole render runs with JUCE's runtime
    // set up.
    const juce::ScopedJuceInitialiser_GUI juceRuntime;
    if (const auto result = render(*options); result.failed())
    {
        std::cerr << "hushlock72-render: " << result.getErrorMessage() << std::endl;
        return 1;
    }
    return 0;
}
