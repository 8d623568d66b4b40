/*
 * Records the plug-in's output into a WAV file in the vault folder and files it as a take. The
 * message-thread calls (recordAction, cancelAction, finalizeTake) and the audio-thread tap() meet
 * only through atomics. recState moves 0 to 1 when a take starts, 1 to 2 on the first tapped
 * slice, 2 to 3 or 4 when the target or stop point is reached, and back to 0 in finalizeTake.
 * tap() writes through the TakeWriter published in takeWriterLive, ramps the first and last fade
 * samples through scratch, and keeps per-bin peaks for the live waveform. releaseWriter clears
 * that pointer and waits for audioInWriter to fall before it finishes the writer.
 */
#include "vault/TakeRecorder.h"

#include "engine/SyncDivisions.h"
#include "vault/SafeFiles.h"
#include "vault/Store.h"
#include "vault/TakeRepair.h"
#include "vault/log/Recorder.h"

#include <cmath>

namespace hl72vault
{
namespace
{
// Clamps to -1..highest+1 before the int cast so that large floats convert in range, truncates
// toward zero, then clamps to 0..highest; for example 1.9 gives 1, -0.5 gives 0, and 7.2 with
// highest 6 gives 6.
int truncatedChoice(float value, int highest) noexcept
{
    return juce::jlimit(0, highest, static_cast<int>(juce::jlimit(-1.0f, static_cast<float>(highest) + 1.0f, value)));
}
} // namespace

int resolvedTakeLength(const TakeLengthSettings& s, double sr) noexcept
{
    // The cap stays 16 samples under kMaxTakeSeconds; at 48 kHz it is 48000 * 600 - 16 =
    // 28,799,984.
    const double cap = sr * TakeRecorder::kMaxTakeSeconds - 16.0;
    const int mode = truncatedChoice(s.recMode, 2);
    if (mode == 0)
        return static_cast<int>(cap);

    double e = 0.0;
    if (mode == 1)
    {
        // The negative bar counts turn positive when multiplied by -60: 2 bars at 4 beats per bar
        // and 120 BPM give -2 * 4 * -60 / 120 = 4 s, so 176,400 samples at 44.1 kHz.
        static constexpr double lengths[] = {1.0, 2.0, 4.0, 8.0, -1.0, -2.0, -4.0}; // negative: bars
        const int k = truncatedChoice(s.manualLen, 6);
        double seconds = lengths[k];
        if (k >= 4)
        {
            // Without a valid host tempo, bars are timed at 120 BPM; takeTempoNeeded reports
            // exactly this case.
            const double bpm = s.tempoValid ? s.hostBpm : 120.0;
            seconds = seconds * s.beatsPerBar * -60.0 / bpm;
        }
        e = seconds * sr;
    }
    else
    {
        double ms = s.sampleTimeMs;
        // In Sync mode the length follows the sync division at the host tempo, held between 50 ms
        // and 8 s.
        if (s.sampleMode > 0.5f && s.tempoValid && s.hostBpm > 0.0)
        {
            const double secs = hl72::sync::divisionSeconds(s.syncDiv, s.hostBpm, s.beatsPerBar);
            ms = secs < 0.05 ? 50.0 : std::min(secs, 8.0) * 1000.0;
        }
        e = ms * sr / 1000.0;
    }
    if (!(e >= 64.0)) // also catches a NaN length
        return 64;
    return static_cast<int>(std::min(cap, e));
}

bool takeTempoNeeded(const TakeLengthSettings& s) noexcept
{
    // Repeats the mode and length choice of resolvedTakeLength, so both agree on when the bar
    // lengths are in use.
    return truncatedChoice(s.recMode, 2) == 1 && truncatedChoice(s.manualLen, 6) >= 4 && !s.tempoValid;
}

// The overview array is allocated once at full capacity and zeroed. Scratch holds the left half
// followed by the right half.
TakeRecorder::TakeRecorder(juce::TimeSliceThread& vaultThread, hl72log::Recorder& recorder,
                           juce::pointer_sized_uint instanceTag)
    : thread(vaultThread),
      log(recorder),
      tag(instanceTag),
      takeOverview(new std::atomic<float>[static_cast<std::size_t>(kOverviewCapacity)]),
      scratch(new float[2 * kScratchSamples])
{
    for (int i = 0; i < kOverviewCapacity; ++i)
        takeOverview[static_cast<std::size_t>(i)].store(0.0f, std::memory_order_relaxed);
}

TakeRecorder::~TakeRecorder() { releaseWriter(); }

juce::String TakeRecorder::takeInProgressName(juce::int64 timeMs, juce::pointer_sized_uint instanceTag)
{
    return ".hl72_take_" + juce::String(timeMs) + "_" + juce::String::toHexString(static_cast<juce::int64>(instanceTag)) +
           ".tmp.wav";
}

void TakeRecorder::endRunningTake() noexcept
{
    // The loop retries when recState changes between the load and the exchange, for instance when
    // tap() moves 1 to 2. A take with a discard request or nothing written ends as 4, any other as
    // 3. States 0, 3 and 4 are left alone.
    for (int state = recState.load(); state == 1 || state == 2; state = recState.load())
    {
        const int ended = takeDiscardRequested.load() || takeWritten.load() <= 0 ? 4 : 3;
        takeStopAt.store(-1);
        if (recState.compare_exchange_strong(state, ended))
            break;
    }
}

void TakeRecorder::prepare(double sampleRate)
{
    endRunningTake();
    vaultSampleRate = sampleRate;
    // The fade is 5 ms with a floor of 32 samples: 48 kHz gives 240, 44.1 kHz gives 220, and 4 kHz
    // gives 32.
    takeFadeSamples.store(std::max(32, static_cast<int>(0.005 * sampleRate)));
    // At 48 kHz this is 28,800,000 / 2048 + 2 = 14,064 bins, clamped to the fixed capacity.
    const auto bins = static_cast<int>(sampleRate * kMaxTakeSeconds / kOverviewBinSamples + 2.0);
    overviewLength.store(juce::jlimit(0, kOverviewCapacity, bins));
    for (int i = 0; i < kOverviewCapacity; ++i)
        takeOverview[static_cast<std::size_t>(i)].store(0.0f, std::memory_order_relaxed);
    takeOverviewBins.store(0);
}

void TakeRecorder::recordAction(int lengthSamples, int source, juce::String& vaultError,
                                const std::function<void()>& stopPreviewSilently)
{
    const int state = recState.load();
    // While armed or rolling, the button only requests a stop; tap() then fixes the stop point and
    // fades the take out.
    if (state == 1 || state == 2)
    {
        log.post(hl72log::stop, 0);
        takeStopRequested.store(true);
        return;
    }
    log.post(hl72log::record, state == 3 ? 2 : 0);
    if (state == 3)
        return; // the finaliser has not filed the last take yet

    if (stopPreviewSilently)
        stopPreviewSilently();
    vaultError.clear();

    juce::String error;
    // State 4, a discarded take not yet cleaned up, also ends here with this error.
    if (state != 0)
        error = "A take is already rolling";
    else
        startTake(lengthSamples, source, error);

    if (error.isNotEmpty())
    {
        vaultError = error;
        log.post(hl72log::vaultError, 1);
    }
}

bool TakeRecorder::startTake(int lengthSamples, int source, juce::String& error)
{
    const auto dir = Store::vaultDir();
    if (!dir.isDirectory() && (dir.createDirectory().failed() || !dir.isDirectory()))
    {
        error = "Vault folder could not be created";
        return false;
    }

    takeFile = childFile(dir, takeInProgressName(juce::Time::currentTimeMillis(), tag));
    // FileOutputStream appends to an existing file, so the position reset and truncate empty any
    // file left under the same name.
    auto stream = std::make_unique<juce::FileOutputStream>(takeFile, 0x8000);
    if (!stream->openedOk())
    {
        error = "Could not open the take file";
        return false;
    }
    stream->setPosition(0);
    stream->truncate();

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer(
        wav.createWriterFor(stream.get(), vaultSampleRate, juce::AudioChannelSet::stereo(), 24, {}, 0));
    if (writer == nullptr)
    {
        error = "WAV writer could not be created";
        return false; // the stream closes the empty file; a later rescan removes it after an hour
    }
    stream.release(); // owned by the writer now

    // Any previous writer is finished and dropped before the new one replaces it.
    releaseWriter();
    takeWriter = std::make_unique<TakeWriter>(std::move(writer), thread, kWriterBufferSamples);

    // Publish the take; recState goes last, so the audio thread sees everything else first.
    takeSampleRate = vaultSampleRate;
    const int longest = static_cast<int>(kMaxTakeSeconds * vaultSampleRate);
    // The target is held between 64 samples and the 600 s limit, for example 28,800,000 at 48 kHz.
    takeTargetSamples.store(lengthSamples < 64 ? 64 : std::min(longest, lengthSamples));
    takeSource.store(source);
    takeWritten.store(0);
    takeDroppedBlocks.store(0);
    takeOverviewBins.store(0);
    for (int i = 0; i < kOverviewCapacity; ++i)
        takeOverview[static_cast<std::size_t>(i)].store(0.0f, std::memory_order_relaxed);
    takeStopRequested.store(false);
    takeDiscardRequested.store(false);
    takeStopAt.store(-1);
    takeWriterLive.store(takeWriter.get());
    recState.store(1);
    return true;
}

void TakeRecorder::cancelAction()
{
    log.post(hl72log::cancel, 0);
    // Both flags are set before the exchange. An armed take goes straight to 4 here. If tap() has
    // already moved it to 2, the exchange fails and tap() ends the take as 4 on seeing the flags.
    takeDiscardRequested.store(true);
    takeStopRequested.store(true);
    int armed = 1;
    recState.compare_exchange_strong(armed, 4);
}

TakeRecorder::WriterTotals TakeRecorder::releaseWriter()
{
    takeWriterLive.store(nullptr);
    // tap() raises audioInWriter before it reads the live pointer; once the pointer is null and the
    // flag is down, no write can still be on its way into the writer.
    while (audioInWriter.load())
        juce::Thread::yield();

    WriterTotals totals;
    if (takeWriter != nullptr)
    {
        takeWriter->finish();
        totals = {takeWriter->samplesWritten(), takeWriter->failedWrites()};
    }
    takeWriter.reset();
    return totals;
}

void TakeRecorder::finalizeTake(Store& store, juce::String& vaultError)
{
    const int state = recState.load();
    // A discarded take is released and deleted, and the recorder returns to idle. Only state 3
    // goes on to be filed.
    if (state == 4)
    {
        releaseWriter();
        takeFile.deleteFile();
        takeDiscardRequested.store(false);
        recState.store(0);
        return;
    }
    if (state != 3)
        return;

    const int written = takeWritten.load();
    const int source = takeSource.load();
    const double rate = takeSampleRate;
    const int dropped = takeDroppedBlocks.load();
    const auto totals = releaseWriter(); // flushes and completes the file
    // The writer is released before state 0 is stored, so a new take cannot start while the old
    // file is still open.
    recState.store(0);
    const auto file = takeFile;

    // After a refused write the header counts samples that never reached the disk: the file's own
    // length says what is there.
    const bool diskFailed = totals.failedWrites > 0;
    // A negative frame count is treated as an unreadable file below, and 0 as an empty one.
    const juce::int64 frames = diskFailed ? repairTakeHeader(file) : totals.samples;

    // A file that may hold audio is never deleted here: when it cannot be filed it stays under its
    // take-in-progress name, and a later rescan files it once it is an hour old.
    juce::String error;
    const auto dir = Store::vaultDir();
    // A file with no audio is the only kind deleted on this path.
    if (!file.existsAsFile() || written <= 0 || frames == 0)
    {
        error = diskFailed ? kTakeNotWritten : "Nothing captured";
        file.deleteFile();
    }
    else if (frames < 0)
    {
        error = kTakeNotWritten;
    }
    else if (!dir.isDirectory() && (dir.createDirectory().failed() || !dir.isDirectory()))
    {
        error = "Vault folder could not be created";
    }
    else
    {
        store.rescan(file);
        // Another instance may file a take under the same number at the same moment: the move never
        // replaces it and takes the next free name instead.
        const auto wanted = childFile(dir, Store::takeFileName(store.nextTakeNumber(), source == 1));
        const auto target = moveToFreeName(file, wanted);
        // An empty File from moveToFreeName means the move failed; the file then stays under its
        // take-in-progress name.
        if (target == juce::File())
        {
            error = "Could not finalize the take file";
        }
        else
        {
            store.addFinalisedTake(target, frames, rate, source == 1);
            if (diskFailed)
                error = kTakeCutShort;
            else if (dropped > 0)
                vaultError = "Take saved, but the disk dropped " + juce::String(dropped) + " blocks";
        }
    }

    if (error.isNotEmpty())
    {
        vaultError = error;
        log.post(hl72log::vaultError, 2);
    }
    log.post(hl72log::takeFinal, store.size(), dropped);
}

void TakeRecorder::tap(const float* left, const float* right, int n) noexcept
{
    int state = recState.load();
    // The first slice after arming moves 1 to 2, unless a discard arrived first, which moves it to
    // 4.
    if (state == 1)
    {
        if (takeDiscardRequested.load())
        {
            recState.compare_exchange_strong(state, 4);
            return;
        }
        // A cancel may have moved 1 to 4 since the read above; it wins.
        if (!recState.compare_exchange_strong(state, 2))
            return;
    }
    else if (state != 2)
        return;

    if (right == nullptr)
        right = left;

    audioInWriter.store(true);
    auto* writer = takeWriterLive.load();
    if (writer == nullptr)
    {
        audioInWriter.store(false);
        return;
    }

    const int target = takeTargetSamples.load(std::memory_order_relaxed);
    const int fade = takeFadeSamples.load(std::memory_order_relaxed);
    const int written = takeWritten.load(std::memory_order_relaxed);
    // This can be zero or negative once the target is reached; the end check below then closes the
    // take.
    int toWrite = std::min(n, target - written);
    const bool stopping = takeStopRequested.load();
    int stopAt = takeStopAt.load(std::memory_order_relaxed);
    if (stopping)
    {
        // The first slice that sees the stop request fixes the stop point one fade length ahead,
        // so that the take ends on a full fade-out; written 10,000 with a fade of 240 gives stopAt
        // 10,240.
        if (stopAt < 0)
        {
            stopAt = written + fade;
            takeStopAt.store(stopAt, std::memory_order_relaxed);
        }
        toWrite = std::min(toWrite, std::max(0, stopAt - written));
    }

    if (toWrite > 0)
    {
        const int end = stopping ? stopAt : target;
        // Blocks lying wholly outside both fade zones are written straight from the tap without a
        // copy.
        if (written >= fade && !stopping && written + toWrite <= target - fade)
        {
            if (!writer->write(left, right, toWrite))
                takeDroppedBlocks.fetch_add(1);
        }
        else
        {
            // Faded audio passes through the scratch buffer in chunks of at most kScratchSamples.
            for (int start = 0; start < toWrite; start += kScratchSamples)
            {
                const int count = std::min(kScratchSamples, toWrite - start);
                writeFaded(left + start, right + start, count, written + start, end, fade);
                if (!writer->write(scratch.get(), scratch.get() + kScratchSamples, count))
                    takeDroppedBlocks.fetch_add(1);
            }
        }

        // Peak per bin of the unfaded tap, for the live waveform.
        const int bins = overviewLength.load(std::memory_order_relaxed);
        int lastBin = -1;
        for (int i = 0; i < toWrite; ++i)
        {
            // Each bin covers 2048 samples: sample 5,000 falls in bin 2. Samples beyond the
            // overview's length are not drawn.
            const int bin = (written + i) / kOverviewBinSamples;
            if (bin >= bins)
                break;
            auto& peak = takeOverview[static_cast<std::size_t>(bin)];
            const float level = std::max(std::abs(left[i]), std::abs(right[i]));
            if (level > peak.load(std::memory_order_relaxed))
                peak.store(level, std::memory_order_relaxed);
            lastBin = bin;
        }
        if (lastBin >= 0)
            takeOverviewBins.store(lastBin + 1, std::memory_order_relaxed);
        takeWritten.store(written + toWrite, std::memory_order_relaxed);
    }
    audioInWriter.store(false);

    const int nowWritten = written + std::max(0, toWrite);
    // The take ends when the target is reached, or when a stop was requested and the earlier of
    // target and stop point is reached.
    if (nowWritten >= target || (stopping && stopAt >= 0 && nowWritten >= std::min(target, stopAt)))
    {
        takeStopAt.store(-1, std::memory_order_relaxed);
        // Only a rolling take ends here: a take ended meanwhile by a host preparing again is
        // already in the finaliser's hands.
        int rolling = 2;
        // The discard flag decides between 3, kept, and 4, discarded.
        recState.compare_exchange_strong(rolling, 3 + (takeDiscardRequested.load() ? 1 : 0));
    }
}

// Both ramps are linear and multiply where they overlap in a short take. The fade-in gain is (pos
// + 1) / fade, so with a fade of 240, sample 0 gets 1/240 and sample 239 gets 1. The fade-out gain
// is (end - pos) / fade, so the last sample before end gets 1/fade.
void TakeRecorder::writeFaded(const float* left, const float* right, int count, int written, int end, int fade) noexcept
{
    float* outL = scratch.get();
    float* outR = scratch.get() + kScratchSamples;
    for (int i = 0; i < count; ++i)
    {
        const int pos = written + i;
        float gain = 1.0f;
        if (pos < fade)
            gain = static_cast<float>(pos + 1) / static_cast<float>(fade);
        if (end - pos < fade)
            gain *= static_cast<float>(std::max(0, end - pos)) / static_cast<float>(fade);
        outL[i] = left[i] * gain;
        outR[i] = right[i] * gain;
    }
}
} // namespace hl72vault
