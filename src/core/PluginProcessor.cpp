/*
 * Builds and drives the audio processor. The constructor builds the parameter tree and caches raw
 * value pointers, and prepareToPlay sizes the slice buffers and starts the vault I/O thread.
 * processBlock then splits each host block into slices for processSlice. The 400 ms timer runs
 * vaultPump on the message thread, and the destructor stops it before ending and filing any
 * running take. Until prepareToPlay has run, the slice length is zero and blocks are left
 * untouched.
 */
#include "core/PluginProcessor.h"

#include "core/BlockSlicer.h"

#include <limits>

namespace
{
bool isMonoOrStereo(const juce::AudioChannelSet& set)
{
    return set == juce::AudioChannelSet::mono() || set == juce::AudioChannelSet::stereo();
}
} // namespace

Hushlock72Processor::Hushlock72Processor()
    : juce::AudioProcessor(BusesProperties()
                               .withInput("Input", juce::AudioChannelSet::stereo(), true)
                               .withOutput("Output", juce::AudioChannelSet::stereo(), true)),
       apvts(*this, nullptr, "PARAMS", createParameterLayout())
{
    // Caches one atomic pointer per raw parameter so the audio thread reads values without an id
    // lookup; kRawParamIds[i] must name RawParam i.
    for (std::size_t i = 0; i < rawParams.size(); ++i)
        rawParams[i] = apvts.getRawParameterValue(kRawParamIds[i]);
    // Overwritten after the loop so the pipeline's bypass reads come from the host-bypass merge,
    // not from the bare parameter.
    rawParams[static_cast<std::size_t>(hl72::pBypass)] = &hostBypass.effective();
    vaultStore.setRecorder(&flightRecorder);
    vaultStore.setPreviewStopper([this] { preview.stopSilently(); });

    startTimer(400);
}

Hushlock72Processor::~Hushlock72Processor()
{
    // The timer stops first so vaultPump cannot run while the preview and the take are torn down.
    stopTimer();
    preview.shutdown();
    // A take still running is ended where it stands and filed, so closing a project keeps it.
    takeRecorder.endRunningTake();
    vaultFinalizeTake();
    // Drained last so the posts made while ending and filing the take are flushed as well.
    flightRecorder.drain();
}

double Hushlock72Processor::getTailLengthSeconds() const { return std::numeric_limits<double>::infinity(); }

bool Hushlock72Processor::isBusesLayoutSupported(const BusesLayout& layouts) const
{
    const auto in = layouts.getMainInputChannelSet();
    const auto out = layouts.getMainOutputChannelSet();
    if (!isMonoOrStereo(out) || !isMonoOrStereo(in))
        return false;
    // Accepted layouts are mono to mono, stereo to stereo and mono to stereo; stereo in with mono
    // out is refused.
    if (in == out)
        return true;
    return in == juce::AudioChannelSet::mono() && out == juce::AudioChannelSet::stereo();
}

void Hushlock72Processor::prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock)
{
    currentSampleRate = sampleRate;
    // Slices are never shorter than 16 samples: a host announcing 8-sample blocks still gets
    // 16-sample buffers.
    const int sliceLength = std::max(16, maximumExpectedSamplesPerBlock);

    // Updated before prepareSoundEngine because the output stage is primed with raw(pBypass),
    // which points at hostBypass.effective().
    hostBypass.update();
    prepareSoundEngine(sampleRate, sliceLength);
    tapBuffer.setSize(2, sliceLength, false, true, false);

    flightRecorder.post(hl72log::session, static_cast<int>(sampleRate), maximumExpectedSamplesPerBlock);
    // Started only once; later prepareToPlay calls reuse the running thread.
    if (!vaultThread.isThreadRunning())
        vaultThread.startThread(juce::Thread::Priority::high);
    takeRecorder.prepare(sampleRate);
    preview.prepare(sampleRate);
}

void Hushlock72Processor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const int sliceLength = dryBuffer.getNumSamples();
    // dryBuffer has no samples before prepareToPlay, so such a block is returned unprocessed.
    if (sliceLength <= 0)
        return;
    // Refreshed once per host block, so every slice of the block sees the same bypass state.
    hostBypass.update();

    // Each slice is a view on the host's own channel memory: no audio is copied.
    const int numSamples = buffer.getNumSamples();
    hl72::forEachSlice(numSamples, sliceLength,
                       [&](int offset, int length)
                       {
                           // A block that fits in a single slice is passed as it is, with offset
                           // 0, without building a view.
                           if (length == numSamples)
                           {
                               processSlice(buffer, 0);
                               return;
                           }
                           juce::AudioBuffer<float> view(buffer.getArrayOfWritePointers(), buffer.getNumChannels(),
                                                         offset, length);
                           processSlice(view, offset);
                       });
}

juce::AudioProcessorParameter* Hushlock72Processor::getBypassParameter() const
{
    if (wrapperType == wrapperType_LV2)
        return &hostBypass.hostSwitch();
    return apvts.getParameter(hl72::ids::bypass);
}

void Hushlock72Processor::updateTrackProperties(const TrackProperties& properties)
{
#if JUCE_MAJOR_VERSION >= 8
    // An absent or empty name keeps the last known track name.
    if (!properties.name.has_value())
        return;
    const juce::String name = *properties.name;
#else
    if (properties.name.isEmpty())
        return;
    const juce::String name = properties.name;
#endif
    // The writer and getTrackName both hold trackNameLock, so the String is never read
    // mid-assignment.
    const juce::SpinLock::ScopedLockType lock(trackNameLock);
    trackName = name;
}

juce::String Hushlock72Processor::getTrackName() const
{
    const juce::SpinLock::ScopedLockType lock(trackNameLock);
    return trackName;
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new Hushlock72Processor(); }
