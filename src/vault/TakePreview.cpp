/*
 * Plays vault takes inside the audio callback. It uses two slots of decoded audio so that one take
 * can be loaded while the other is still audible. On the message thread, vaultPreview() either
 * starts at once from a slot that already holds the take for the current rate, or starts a
 * PreviewLoader on the time-slice thread for the other slot. handOver() must then be called
 * repeatedly to move a finished load into its slot and publish the request. The request and the
 * region reach the audio thread through atomics and a request counter that beginSlice() watches.
 * slotUse marks each slot as free (0), played (1) or being written (2), claimed by
 * compare-exchange, so a slot is never refilled while it is being read.
 */
#include "vault/TakePreview.h"

#include "engine/FastTanh.h"
#include "vault/Store.h"
#include "vault/log/Recorder.h"

#include <algorithm>
#include <cmath>

namespace hl72vault
{
namespace
{
constexpr float kCeiling = 0.977f;

float softClip(float x) noexcept
{
    // Near zero, tanh has slope 1, so kCeiling·tanh(x/kCeiling) is about x there. As far as
    // fastTanh follows tanh, large sums level off towards ±kCeiling instead of ±1.
    return kCeiling * hl72::fastTanh(x * (1.0f / kCeiling));
}

bool samePath(const juce::File& a, const juce::File& b)
{
    // Paths that differ only in case count as the same take.
    return a.getFullPathName().equalsIgnoreCase(b.getFullPathName());
}

// A fraction of the take's edits, limited to 0..1 (NaN reads as 0).
float unitFraction(float x) noexcept
{
    // Any comparison with NaN is false, so NaN takes the 0 branch. For example, 1.5 becomes 1 and
    // -0.2 becomes 0.
    return x >= 0.0f ? std::min(x, 1.0f) : 0.0f;
}

int samplesOf(float fraction, int length) noexcept
{
    // The result is truncated. For example, 0.25 of 1001 samples is 250.
    return static_cast<int>(static_cast<double>(unitFraction(fraction)) * length);
}
} // namespace

TakePreview::TakePreview(Store& vaultStore, hl72log::Recorder& recorder, juce::TimeSliceThread& vaultThread,
                         const std::atomic<int>& recorderState)
    : store(vaultStore), log(recorder), thread(vaultThread), recState(recorderState)
{
}

TakePreview::~TakePreview()
{
    // The loader must be off the thread before the members it uses are destroyed.
    shutdown();
}

void TakePreview::shutdown()
{
    // The flag stops vaultPreview() from adding the loader back to the thread.
    isShutDown = true;
    // Cancelling first lets a slice that is running end sooner, which shortens the wait in
    // removeTimeSliceClient.
    loader.requestCancel();
    thread.removeTimeSliceClient(&loader); // waits for a slice that is running
}

void TakePreview::post(int event, int a, int b) noexcept
{
    log.post(event, a, b);
}

//==============================================================================
// Message thread

int TakePreview::cachedSlotFor(const juce::File& file, double rate) const
{
    // Audio is decoded for one rate, so a cache hit needs the same path and exactly the same rate.
    for (int s = 0; s < 2; ++s)
        if (previewSlotPath[static_cast<size_t>(s)] != juce::File() &&
            samePath(file, previewSlotPath[static_cast<size_t>(s)]) &&
            previewSlotRate[static_cast<size_t>(s)] == rate)
            return s;
    return -1;
}

int TakePreview::findRow(const juce::File& file) const
{
    // The result is -1 when the take has left the list or was renamed, since its path then
    // differs.
    for (int row = 0; row < store.size(); ++row)
        if (samePath(store.item(row)->file, file))
            return row;
    return -1;
}

void TakePreview::setRegion(float trimStart, float trimEnd, float fadeIn, float fadeOut, int length) noexcept
{
    // At least kMinRegion samples, kept inside the take (a region at the very end moves back).
    const int start = std::clamp(samplesOf(trimStart, length), 0, std::max(0, length - kMinRegion));
    const int end = std::clamp(samplesOf(trimEnd, length), std::min(start + kMinRegion, length), length);
    previewRegionStart.store(start);
    previewRegionEnd.store(end);
    // Fades are fractions of the region, not of the take. For example, a 24000-sample region with
    // fadeIn 0.1 fades in over 2400 samples.
    previewFadeInSamples.store(samplesOf(fadeIn, end - start));
    previewFadeOutSamples.store(samplesOf(fadeOut, end - start));
}

void TakePreview::publishRequest(int row, int slot)
{
    // The row must be valid and the slot must already hold the take's audio.
    const Item& item = *store.item(row);
    const int length = previewSlotLength[static_cast<size_t>(slot)];
    previewLength.store(length);
    setRegion(item.trimStart, item.trimEnd, item.fadeIn, item.fadeOut, length);

    previewReqSlot.store(slot);
    previewReqLength.store(length);
    // A stop asked for before this request belongs to the playback this request replaces.
    previewStopFlag.store(false);
    // The counter is bumped last. An audio thread that sees the new count therefore also sees the
    // length, region and slot stored above.
    previewRequestCount.fetch_add(1);
}

void TakePreview::vaultPreview(int row)
{
    // The event is posted before the row is checked, so requests for rows that are not in the list
    // are logged too.
    post(hl72log::preview, row, store.size());
    const Item* item = store.item(row);
    if (item == nullptr)
        return;

    const juce::File file = item->file;
    const double rate = currentRate();

    // Cached: one of the slots already holds this take for this sample rate.
    const int cached = cachedSlotFor(file, rate);
    if (cached >= 0)
    {
        // The running load must not start when it finishes, because this cached take replaces it.
        if (previewLoadPending)
            previewLoadSuperseded = true;
        previewPendingPath = juce::File();
        previewCurrentSlot = cached;
        previewRow = row;
        // This clears any old seek. A seek made after this call, as in vaultSeek(), still applies.
        previewSeek.store(-1.0f);
        publishRequest(row, cached);
        return;
    }

    // A load is in flight: wait for it (cancelling it when it is another take).
    if (previewLoadPending)
    {
        const bool sameTake = samePath(file, loader.getPath());
        // The same take is already loading and still wanted, so there is nothing to do. If it was
        // superseded (say by a stop), it is queued again so it plays.
        if (sameTake && !previewLoadSuperseded)
            return;
        previewPendingPath = file;
        if (!sameTake)
            loader.requestCancel();
        post(hl72log::previewDefer, row, -1);
        return;
    }

    // The slot to fill is still audible (fading out, or a switch the audio thread has not made yet).
    const int target = 1 - previewCurrentSlot;
    // The two slots alternate. A take bound for the slot that is still audible is deferred, and
    // the tail of handOver() retries it.
    if (target == previewPlayingSlot.load(std::memory_order_acquire))
    {
        previewPendingPath = file;
        post(hl72log::previewDefer, row, target);
        return;
    }

    if (isShutDown)
        return;

    previewRow = row;
    // The loader is prepared before it joins the thread, so its first slice finds the file, rate
    // and slot set.
    loader.begin(file, rate, target);
    previewLoadPending = true;
    previewLoadSuperseded = false;
    thread.addTimeSliceClient(&loader);
}

void TakePreview::stopSilently()
{
    previewPendingPath = juce::File();
    // A running load is marked so it will not start when it finishes. Its audio is still cached.
    previewLoadSuperseded = previewLoadPending;
    previewSeek.store(-1.0f);
    // The audio thread ramps to silence on its next slice. The slot keeps its audio for a later
    // cache hit.
    previewStopFlag.store(true);
}

void TakePreview::vaultStopPreview()
{
    post(hl72log::stopPreview, 0, 0);
    stopSilently();
}

int TakePreview::vaultSeek(int selectedRow, float fraction)
{
    int row = selectedRow;
    // An invalid selection falls back to the first row. An empty list returns -1.
    if (!store.isValidRow(row))
    {
        if (store.isEmpty())
            return -1;
        row = 0;
    }

    const float x = unitFraction(fraction);
    if (isIdle() || row != previewRow)
        vaultPreview(row);

    // The position logged is based on the length being previewed, which is the old take's while a
    // new one loads.
    post(hl72log::seek, static_cast<int>(static_cast<float>(previewLength.load()) * x), 0);
    previewSeek.store(x); // a seek made while the take loads applies when it starts
    return row;
}

void TakePreview::setLoop(bool shouldLoop)
{
    post(hl72log::loop, shouldLoop ? 1 : 0, 0);
    previewLoop.store(shouldLoop);
}

void TakePreview::updateRegion(int row, float trimStart, float trimEnd, float fadeIn, float fadeOut)
{
    // Edits of another take than the one previewed must not move this one's region.
    if (row != previewRow)
        return;

    const int length = previewLength.load();
    // A length of 0 means no take has been published yet. The region is set later by
    // publishRequest().
    if (length > 0)
        setRegion(trimStart, trimEnd, fadeIn, fadeOut, length);
}

bool TakePreview::claimSlotForWriting(int slot) noexcept
{
    int expected = 0;
    // A slot can be claimed for writing only when it is free (0). It fails while the audio thread
    // plays it (1).
    return slotUse[static_cast<size_t>(slot)].compare_exchange_strong(expected, 2, std::memory_order_acquire);
}

void TakePreview::releaseSlotFromWriting(int slot) noexcept
{
    slotUse[static_cast<size_t>(slot)].store(0, std::memory_order_release);
}

void TakePreview::handOver(juce::String& vaultError)
{
    if (previewLoadPending && loader.getState() == PreviewLoader::finished)
    {
        previewLoadPending = false;
        const int target = slotIndex(loader.getTargetSlot());
        const auto t = static_cast<size_t>(target);
        const juce::File loadedPath = loader.getPath();

        bool filled = false;
        if (target != previewCurrentSlot && loader.succeeded() &&
            target != previewPlayingSlot.load(std::memory_order_acquire) && claimSlotForWriting(target))
        {
            // A swap, not a copy: the slot's old audio moves into the loader. reset() then frees
            // it here, never on the audio thread.
            std::swap(previewSlotAudio[t], loader.getAudio());
            previewSlotPath[t] = loadedPath;
            previewSlotLength[t] = loader.getTotal();
            previewSlotRate[t] = loader.getTargetRate(); // the rate it was decoded for
            releaseSlotFromWriting(target);
            post(hl72log::previewLoaded, target, loader.getTotal());
            filled = true;
        }
        else if (!loader.succeeded() && loader.getError().isNotEmpty())
        {
            vaultError = loader.getError();
            post(hl72log::vaultError, 4, 0);
            previewSeek.store(-1.0f);
        }
        // (A successful load whose slot became busy is dropped.)

        loader.reset(); // frees the swapped-out audio here, on the message thread

        // The load starts playing only when its slot was filled, no stop or other take replaced
        // it, and no other path is waiting.
        bool starts = filled && !previewLoadSuperseded && previewPendingPath == juce::File();
        juce::File pending = previewPendingPath;
        previewPendingPath = juce::File();
        previewLoadSuperseded = false;

        // The host changed its rate while the take loaded: load it again for the new rate.
        if (starts && loader.getTargetRate() != currentRate())
        {
            starts = false;
            pending = loadedPath;
        }

        const int rec = recState.load(std::memory_order_acquire);
        // States 1 and 2 mean a take is armed or rolling. Then neither the loaded take nor a
        // pending one starts, although the audio stays cached.
        const bool recording = rec == 1 || rec == 2;
        if (!recording && starts)
        {
            const int row = findRow(loadedPath);
            if (row >= 0)
            {
                previewCurrentSlot = target;
                previewRow = row;
                publishRequest(row, target); // keeps a seek made while it loaded
            }
        }
        else if (!recording && pending != juce::File())
        {
            const int row = findRow(pending);
            if (row >= 0)
                vaultPreview(row);
        }
    }

    // This picks up paths deferred because their slot was audible, or a load that was cancelled. A
    // path deferred again is retried on the next call.
    if (previewPendingPath != juce::File() && !previewLoadPending)
    {
        const int row = findRow(previewPendingPath);
        previewPendingPath = juce::File();
        post(hl72log::previewRetry, row, 0);
        if (row >= 0)
            vaultPreview(row);
    }
}

//==============================================================================
// Audio thread

void TakePreview::prepare(double newSampleRate) noexcept
{
    // 44100 Hz is used when the host reports no valid rate.
    sampleRate.store(newSampleRate > 0.0 ? newSampleRate : 44100.0, std::memory_order_release);
    // One-pole smoothing with a 5 ms time constant. At 48000 Hz this gives 1 - exp(-1/240) ≈
    // 0.00416, so the gain covers about 63% of the way to its target in 240 samples.
    gainCoefficient =
        newSampleRate > 0.0 ? static_cast<float>(1.0 - std::exp(-1.0 / (0.005 * newSampleRate))) : 0.01f;

    releasePlaySlot();
    previewing = false;
    gain = 0.0f;
    gainTarget = 0.0f;
    previewIdle.store(true, std::memory_order_release);
    // Any request published before prepare() is treated as already seen, so it is not started.
    lastSeenRequest = previewRequestCount.load(std::memory_order_acquire);
    previewPlayingSlot.store(-1, std::memory_order_release);
    previewSeek.store(-1.0f);
}

void TakePreview::hostStopped() noexcept
{
    // Host stop fades the preview out instead of cutting it.
    if (previewing)
        gainTarget = 0.0f;
}

bool TakePreview::acquirePlaySlot(int slot) noexcept
{
    // When another slot is held, that slot is freed first so the message thread can refill it. The
    // new slot is then claimed 0→1.
    if (playSlot == slot)
        return true;
    releasePlaySlot();
    int expected = 0;
    if (!slotUse[static_cast<size_t>(slot)].compare_exchange_strong(expected, 1, std::memory_order_acquire))
        return false; // being refilled: this request is already out of date
    playSlot = slot;
    return true;
}

void TakePreview::releasePlaySlot() noexcept
{
    if (playSlot >= 0)
        slotUse[static_cast<size_t>(playSlot)].store(0, std::memory_order_release);
    playSlot = -1;
    playLeft = playRight = nullptr;
}

void TakePreview::startRequest(int count) noexcept
{
    lastSeenRequest = count;
    // Any positive slot number selects slot 1.
    const int slot = previewReqSlot.load() > 0 ? 1 : 0;
    int length = previewReqLength.load();

    if (length > 0 && acquirePlaySlot(slot))
    {
        // The slot is ours now; never read past what it holds.
        const auto& audio = previewSlotAudio[static_cast<size_t>(slot)];
        // The requested length is cut to what the buffer holds. A buffer with no channels plays
        // nothing.
        length = audio.getNumChannels() > 0 ? std::min(length, audio.getNumSamples()) : 0;
        if (length > 0)
        {
            playLeft = audio.getReadPointer(0);
            // A mono take plays its one channel on both sides.
            playRight = audio.getNumChannels() > 1 ? audio.getReadPointer(1) : playLeft;
        }
    }
    else
    {
        length = 0;
    }

    playLength = length;
    previewing = length > 0;
    if (!previewing)
        releasePlaySlot();
    previewPlayingSlot.store(previewing ? slot : -1, std::memory_order_release);
    // max(length, 1) - 1 keeps the start at 0 when there is nothing to play.
    playPosition = std::clamp(previewRegionStart.load(), 0, std::max(length, 1) - 1);
    gain = 0.0f;
    // Playback starts silent and ramps up to kPlayGain.
    gainTarget = previewing ? kPlayGain : 0.0f;
    previewIdle.store(!previewing, std::memory_order_release);
    post(hl72log::audioStart, count, length);
}

int TakePreview::regionStart() const noexcept
{
    // The start is clamped into the audio that is held.
    return std::clamp(previewRegionStart.load(std::memory_order_relaxed), 0, std::max(playLength, 1) - 1);
}

int TakePreview::regionEnd(int start) const noexcept
{
    const int end = previewRegionEnd.load(std::memory_order_relaxed);
    // An end at or before the start gives a one-sample region. Otherwise the end is capped at the
    // audio, so with 1000 samples an end of 1200 becomes 1000.
    return end <= start ? start + 1 : std::min(end, playLength);
}

void TakePreview::beginSlice() noexcept
{
    const int count = previewRequestCount.load(std::memory_order_acquire);
    if (count != lastSeenRequest)
        startRequest(count);

    // exchange() consumes the stop so it is handled once. publishRequest() clears it before a new
    // request, so an older stop never silences the newer take.
    if (previewStopFlag.exchange(false))
    {
        gainTarget = 0.0f;
        post(hl72log::audioStop, 0, 0);
    }

    if (previewing)
    {
        const float seek = previewSeek.exchange(-1.0f);
        if (seek >= 0.0f)
        {
            const int s = regionStart();
            const int e = regionEnd(s);
            // The seek is a fraction of the whole take, clamped into the region. With 1000 samples
            // and a region of 200..800, a seek of 0.1 gives 100, which becomes 200. Zeroing the
            // gain fades the jump in from silence.
            playPosition = std::clamp(
                static_cast<int>(static_cast<double>(playLength) * static_cast<double>(seek)), s, e - 1);
            gain = 0.0f;
            post(hl72log::audioSeek, playPosition, 0);
        }

        // Preview is silent while a take is armed or rolling.
        const int rec = recState.load(std::memory_order_acquire);
        if (rec == 1 || rec == 2)
            gainTarget = 0.0f;
    }
}

void TakePreview::goIdle() noexcept
{
    previewing = false;
    gain = 0.0f;
    // Freeing the slot lets handOver() refill it.
    releasePlaySlot();
    previewIdle.store(true, std::memory_order_release);
    previewPlayingSlot.store(-1, std::memory_order_release);
    post(hl72log::audioIdle, 0, 0);
}

void TakePreview::mixInto(float* left, float* right, int numSamples) noexcept
{
    if (numSamples <= 0)
        return;

    beginSlice();

    // The loop ends early once goIdle() runs; the remaining output samples are left as they were.
    for (int i = 0; i < numSamples && previewing; ++i)
    {
        gain += (gainTarget - gain) * gainCoefficient;

        // The region is read every sample so that a trim edit is heard at once.
        const int s = regionStart();
        const int e = regionEnd(s);
        // After a trim edit moves the region past the play position, playback restarts at the
        // region start.
        if (playPosition < s || playPosition >= e)
            playPosition = s;

        float k = gain;
        const int fadeIn = previewFadeInSamples.load(std::memory_order_relaxed);
        const int fadeOut = previewFadeOutSamples.load(std::memory_order_relaxed);
        if (fadeIn > 0 && playPosition - s < fadeIn)
            k = gain * static_cast<float>(playPosition - s + 1) / static_cast<float>(fadeIn);
        if (fadeOut > 0 && e - playPosition <= fadeOut)
            k *= static_cast<float>(e - playPosition) / static_cast<float>(fadeOut);

        const auto p = static_cast<size_t>(playPosition);
        if (right != nullptr)
        {
            left[i] = softClip(left[i] + k * playLeft[p]);
            right[i] = softClip(right[i] + k * playRight[p]);
        }
        else
        {
            // With a single output channel, the two take channels are averaged.
            left[i] = softClip(left[i] + k * 0.5f * (playLeft[p] + playRight[p]));
        }

        if (++playPosition >= e)
        {
            if (previewLoop.load(std::memory_order_relaxed))
            {
                playPosition = s;
            }
            else
            {
                // Without loop, playback holds on the last sample while the gain ramps to zero.
                playPosition = e - 1;
                gainTarget = 0.0f;
            }
        }

        // Once the gain has faded below kSilentGain with no target, the slot is released.
        if (gainTarget <= 0.0f && gain < kSilentGain)
            goIdle();
    }

    // The position is published once per block.
    previewPosition.store(playPosition, std::memory_order_relaxed);
}
} // namespace hl72vault
