/*
 * Exercises TakePreview, the vault's audition player, through a fixture that owns a temporary
 * vault folder, a Store of takes, a log Recorder, a loader TimeSliceThread and a recording-state
 * flag shared with the preview. Takes are written as 24-bit WAV files and inserted newest first,
 * requested through vaultPreview, vaultSeek and vaultStopPreview, finished by pumping handOver
 * until no load is pending, and pulled out in blocks with mixInto. Assertions read rendered
 * samples back through the inverse of the 0.977 soft clip and check the events posted to the
 * Recorder after a mark. The cases cover slot caching and deferral, fades, loops, trim regions,
 * seeks, rate conversion, load errors, allocation-free audio and a concurrent run.
 */
#include "vault/PreviewLoader.h"
#include "vault/Store.h"
#include "vault/TakePreview.h"
#include "vault/log/Recorder.h"

#include "support/AllocationCounter.h"
#include "support/TempVault.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace
{
using hl72vault::Item;
using hl72vault::Store;
using hl72vault::TakePreview;

// SetUp prepares the preview at this rate, and most takes are written at it, so their file length
// equals their played length.
constexpr double kHostRate = 48000.0;
// Worked: 5 ms at 48 kHz is 240 samples, and ln(9000) is about 9.10, so a fade from gain 0.9 drops
// below 0.0001 after about 9.10 × 240 ≈ 2185 samples; the checks allow 20 samples either way.
constexpr int kFadeToIdle = 2185; // ln(0.9 / 0.0001) time constants of 5 ms at 48 kHz

using SampleFn = std::function<float(int channel, int index)>;

// Any old file is deleted first, because a FileOutputStream on an existing file writes after its
// current end. The ASSERT macros only return from this function, so the caller carries on with the
// failure recorded.
void writeWav(const juce::File& file, double rate, int samples, const SampleFn& fn, int channels = 2)
{
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream>(file);
    ASSERT_TRUE(stream->openedOk());
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer(
        wav.createWriterFor(stream.get(), rate, static_cast<unsigned int>(channels), 24, {}, 0));
    ASSERT_NE(writer, nullptr);
    // Ownership passes to the writer only once it exists; if creation failed, the ASSERT above
    // returns first and the unique_ptr still deletes the stream.
    stream.release();
    juce::AudioBuffer<float> audio(channels, samples);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < samples; ++i)
            audio.setSample(ch, i, fn(ch, i));
    // The writer is destroyed when this function returns, and only then is the WAV file finished
    // on disk.
    ASSERT_TRUE(writer->writeFromAudioSampleBuffer(audio, 0, samples));
}

// A take whose left channel codes the sample index (0.5 i / length) and whose right channel is a
// constant 0.5: the ratio of the two, taken back through the soft clip, gives the slot position played
// whatever the gain.
SampleFn indexCoded(int length)
{
    // Worked: with length 9600, sample 4800 has left 0.25 and right 0.5; their ratio 0.5 times
    // 9600 gives back 4800.
    return [length](int ch, int i)
    { return ch == 0 ? 0.5f * static_cast<float>(i) / static_cast<float>(length) : 0.5f; };
}

// What was added before the soft clip at 0.977 (the input is silent in these tests).
double unclip(float y)
{
    // Inverse of y = 0.977·tanh(x/0.977); it is finite only for |y| < 0.977, which the clip keeps
    // every output sample below.
    return 0.977 * std::atanh(static_cast<double>(y) / 0.977);
}

// The slot index played at an output sample of an index-coded take, or -1 when too quiet to tell.
int decodedIndex(float left, float right, int length)
{
    // During a fade-in or fade-out the right channel is tiny and the ratio loses precision, so
    // callers skip these samples.
    if (right < 1.0e-3f)
        return -1;
    // With gain k, left is k·0.5·i/L and right is k·0.5, so the gain cancels and the ratio times L
    // is i; lround absorbs the 24-bit quantisation.
    return static_cast<int>(std::lround(length * unclip(left) / unclip(right)));
}

// The preview's gain k at an output sample of a take whose right channel is 0.5.
double decodedGain(float right)
{
    // Worked: a steady gain of 0.9 puts 0.45 into the clip, so unclip gives 0.45 and dividing by
    // 0.5 gives 0.9.
    return unclip(right) / 0.5;
}

// One Recorder entry copied out of its atomics: the event code and two arguments whose meaning
// depends on the code.
struct Event
{
    int code, a, b;
};

// Both channels always have the same length, so size reads only the left one.
struct Rendered
{
    std::vector<float> left, right;
    int size() const { return static_cast<int>(left.size()); }
};

class TakePreviewTest : public ::testing::Test
{
protected:
    // The loader thread is not started here, so a load requested before startLoader or loadAll
    // stays in flight; the deferral test relies on this.
    void SetUp() override
    {
        ASSERT_TRUE(temp.ready());
        preview.prepare(kHostRate);
    }

    // The preview is shut down while its loader thread still runs, and the thread then gets up to
    // 5 s to stop.
    void TearDown() override
    {
        preview.shutdown();
        thread.stopThread(5000);
    }

    // Adds a take at the top of the list (row 0; earlier takes move down one row).
    juce::File addTake(const juce::String& name, double rate, int samples, const SampleFn& fn,
                       int channels = 2)
    {
        // Takes at other rates still get seconds from the written sample count, so the item's
        // duration matches the file.
        const auto file = vault.getChildFile(name + ".wav");
        writeWav(file, rate, samples, fn, channels);
        Item item;
        item.file = file;
        item.name = name;
        item.sampleRate = rate;
        item.seconds = samples / rate;
        store.insertNewest(item);
        return file;
    }

    // rowOf is looked up again at each use because every insert moves earlier takes down a row; it
    // gives -1 once a file is no longer in the store.
    int rowOf(const juce::File& file) const
    {
        for (int row = 0; row < store.size(); ++row)
            if (store.item(row)->file == file)
                return row;
        return -1;
    }

    void startLoader()
    {
        // Only the first call starts the thread; later calls change nothing.
        if (!thread.isThreadRunning())
            thread.startThread();
    }

    // Pumps the hand-over until no load is pending.
    void loadAll()
    {
        // handOver runs on the calling thread, takes in finished loads and writes any error text
        // into vaultError; polling every 2 ms, the loop fails and returns if the load is still
        // pending after 20 s.
        startLoader();
        const auto deadline = juce::Time::getMillisecondCounter() + 20000;
        while (true)
        {
            preview.handOver(vaultError);
            if (!preview.isLoadPending())
                return;
            ASSERT_LT(juce::Time::getMillisecondCounter(), deadline) << "load did not finish";
            juce::Thread::sleep(2);
        }
    }

    void play(const juce::File& file)
    {
        preview.vaultPreview(rowOf(file));
        loadAll();
    }

    // Blocks of 480 samples are 10 ms at 48 kHz, and the last block is shorter when samples is not
    // a multiple. Both buffers start at zero, and a null right pointer asks for mono output, as
    // the mono checks show.
    Rendered render(int samples, int block = 480, bool mono = false)
    {
        Rendered out;
        out.left.assign(static_cast<size_t>(samples), 0.0f);
        out.right.assign(static_cast<size_t>(samples), 0.0f);
        for (int start = 0; start < samples; start += block)
        {
            const int n = std::min(block, samples - start);
            preview.mixInto(out.left.data() + start, mono ? nullptr : out.right.data() + start, n);
        }
        return out;
    }

    // The number of entries posted so far; eventsSince(mark()) then sees only what happened after
    // this point.
    int mark() const { return recorder.posted(); }

    // Copies entries from index from up to the current count, loading each atomic field once.
    std::vector<Event> eventsSince(int from) const
    {
        std::vector<Event> events;
        for (int i = from; i < recorder.posted(); ++i)
        {
            const auto& e = recorder.entry(i);
            events.push_back({e.event.load(), e.a.load(), e.b.load()});
        }
        return events;
    }

    static int countOf(const std::vector<Event>& events, int code)
    {
        int n = 0;
        for (const auto& e : events)
            n += e.code == code ? 1 : 0;
        return n;
    }

    // Returns the first match as a pointer into events, which stays valid only while that vector
    // lives unchanged; null if absent.
    static const Event* find(const std::vector<Event>& events, int code)
    {
        for (const auto& e : events)
            if (e.code == code)
                return &e;
        return nullptr;
    }

    // Returns the first index from which every later sample on both channels is exactly zero, or
    // -1. Worked: an end at 4800 with the full fade returns about 4800 + 2185 = 6985.
    static int firstSilentAfter(const Rendered& r, int from)
    {
        for (int i = from; i < r.size(); ++i)
        {
            bool silent = true;
            for (int j = i; j < r.size() && silent; ++j)
                silent = r.left[static_cast<size_t>(j)] == 0.0f && r.right[static_cast<size_t>(j)] == 0.0f;
            if (silent)
                return i;
        }
        return -1;
    }

    // root and vault are references into this member, so they are declared after it.
    hl72test::TempVault temp{"hl72-preview-test"};
    const juce::File &root = temp.root, &vault = temp.vault;
    hl72log::Recorder recorder; // never drained: no log file
    Store store;
    // 0 lets the preview play; the values 1 and 2 silence it, as SilentWhileATakeIsArmedOrRolling
    // shows.
    std::atomic<int> recState{0};
    juce::TimeSliceThread thread{"HL72 Vault IO"};
    // Members are destroyed in reverse order, so the preview goes before the thread, store and
    // recorder it was built on.
    TakePreview preview{store, recorder, thread, recState};
    // Receives the error text handed over by handOver; tests clear it or check that it stays
    // empty.
    juce::String vaultError;
};

TEST_F(TakePreviewTest, LoadsInTheBackgroundThenReplaysCachedTakesWithoutLoading)
{
    // a is added first and so ends on row 1 once b is inserted above it.
    const auto a = addTake("Hushlock_72_001_OUT", kHostRate, 9600, indexCoded(9600));
    const auto b = addTake("Hushlock_72_002_OUT", kHostRate, 4800, indexCoded(4800));

    int from = mark();
    // The loader thread has not started, so the request is pending and the preview stays idle
    // until loadAll.
    preview.vaultPreview(rowOf(a));
    EXPECT_TRUE(preview.isLoadPending());
    EXPECT_TRUE(preview.isIdle());
    loadAll();
    auto events = eventsSince(from);
    ASSERT_NE(find(events, hl72log::preview), nullptr);
    EXPECT_EQ(find(events, hl72log::preview)->a, rowOf(a));
    EXPECT_EQ(find(events, hl72log::preview)->b, 2);
    ASSERT_NE(find(events, hl72log::previewLoaded), nullptr);
    EXPECT_EQ(find(events, hl72log::previewLoaded)->a, 1); // the first load fills slot 1
    EXPECT_EQ(find(events, hl72log::previewLoaded)->b, 9600);
    EXPECT_EQ(preview.getLength(), 9600);

    // Two blocks from the start: the position reaches 960, and sample 100 decodes to index 100
    // even though the gain is still rising.
    auto out = render(960);
    EXPECT_FALSE(preview.isIdle());
    EXPECT_EQ(preview.getPlayingSlot(), 1);
    EXPECT_EQ(decodedIndex(out.left[100], out.right[100], 9600), 100);
    EXPECT_EQ(preview.getPosition(), 960);

    play(b); // into slot 0
    EXPECT_EQ(preview.getSlotPath(0), b);
    render(480);
    EXPECT_EQ(preview.getPlayingSlot(), 0);

    // Both takes are now held: switching between them starts at once, without a load or a deferral.
    for (const auto& file : {a, b, a})
    {
        from = mark();
        // Both takes are held in slots, so nothing is pending straight after the request;
        // audioStart carries the take's length in b.
        preview.vaultPreview(rowOf(file));
        EXPECT_FALSE(preview.isLoadPending());
        out = render(480);
        events = eventsSince(from);
        EXPECT_EQ(countOf(events, hl72log::previewDefer), 0);
        EXPECT_EQ(countOf(events, hl72log::previewLoaded), 0);
        ASSERT_EQ(countOf(events, hl72log::audioStart), 1);
        EXPECT_EQ(find(events, hl72log::audioStart)->b, file == a ? 9600 : 4800);
        EXPECT_EQ(decodedIndex(out.left[50], out.right[50], file == a ? 9600 : 4800), 50); // restarted
    }

    // A mono output receives the mean of the take's channels, with the gain rising from 0 over 5 ms.
    preview.vaultPreview(rowOf(a));
    const auto mono = render(480, 480, true);
    // One-pole coefficient for a 5 ms time constant: c = 1 − e^(−1/240) ≈ 0.00416. After i+1 steps
    // the gain is 0.9(1 − (1−c)^(i+1)); at i = 100 that is 0.9 × 0.3435 ≈ 0.309.
    const double c = 1.0 - std::exp(-1.0 / (0.005 * kHostRate));
    for (const int i : {0, 100, 400})
    {
        const double gain = 0.9 * (1.0 - std::pow(1.0 - c, i + 1));
        // Mean of the two channels; at i = 400 it is (0.0208 + 0.5)/2 ≈ 0.260.
        const double mean = 0.5 * (0.5 * i / 9600.0 + 0.5);
        EXPECT_NEAR(unclip(mono.left[static_cast<size_t>(i)]), gain * mean, 1.0e-5) << i;
    }
    // Mono output writes nothing to the right buffer, so it keeps its zero fill.
    EXPECT_TRUE(std::all_of(mono.right.begin(), mono.right.end(), [](float x) { return x == 0.0f; }));
}

TEST_F(TakePreviewTest, RequestDuringALoadCancelsItAndStartsWhenItLands)
{
    const auto a = addTake("Hushlock_72_001_WET", kHostRate, 48000, indexCoded(48000));
    const auto b = addTake("Hushlock_72_002_WET", kHostRate, 4800, indexCoded(4800));

    // The loader thread is not running yet, so A's load stays in flight.
    preview.vaultPreview(rowOf(a));
    int from = mark();
    preview.vaultPreview(rowOf(a)); // the same take again: nothing new
    EXPECT_EQ(countOf(eventsSince(from), hl72log::previewDefer), 0);

    // B's request while A is in flight is logged as a deferral carrying B's row and -1 in b,
    // whereas a deferral for an audible slot carries the slot number.
    preview.vaultPreview(rowOf(b));
    auto events = eventsSince(from);
    ASSERT_NE(find(events, hl72log::previewDefer), nullptr);
    EXPECT_EQ(find(events, hl72log::previewDefer)->a, rowOf(b));
    EXPECT_EQ(find(events, hl72log::previewDefer)->b, -1);

    // Once the loader runs, A's load is dropped and B's alone lands, so exactly one previewLoaded
    // appears.
    loadAll();
    events = eventsSince(from);
    ASSERT_EQ(countOf(events, hl72log::previewLoaded), 1); // A was abandoned, B loaded
    EXPECT_EQ(find(events, hl72log::previewLoaded)->b, 4800);
    EXPECT_TRUE(vaultError.isEmpty());
    const auto out = render(480);
    EXPECT_EQ(decodedIndex(out.left[100], out.right[100], 4800), 100);
    // getRow follows the latest request, not the abandoned one.
    EXPECT_EQ(preview.getRow(), rowOf(b));
}

TEST_F(TakePreviewTest, RequestForAStillAudibleSlotIsRetriedAtTheNextPump)
{
    const auto a = addTake("Hushlock_72_001_WET", kHostRate, 4800, indexCoded(4800));
    const auto b = addTake("Hushlock_72_002_WET", kHostRate, 4800, indexCoded(4800));
    const auto c = addTake("Hushlock_72_003_WET", kHostRate, 2400, indexCoded(2400));
    play(a); // slot 1
    play(b); // slot 0
    preview.vaultPreview(rowOf(a));
    render(480);                    // slot 1 plays
    preview.vaultPreview(rowOf(b)); // cached in slot 0; the audio thread has not switched yet

    int from = mark();
    preview.vaultPreview(rowOf(c)); // would load into slot 1, which is still playing
    auto events = eventsSince(from);
    ASSERT_NE(find(events, hl72log::previewDefer), nullptr);
    EXPECT_EQ(find(events, hl72log::previewDefer)->b, 1);
    // A deferred request does not queue a load; it waits for a later handOver.
    EXPECT_FALSE(preview.isLoadPending());

    preview.handOver(vaultError); // still audible: retried and deferred again
    events = eventsSince(from);
    ASSERT_NE(find(events, hl72log::previewRetry), nullptr);
    EXPECT_EQ(find(events, hl72log::previewRetry)->a, rowOf(c));
    // Both the first deferral and the retry's own deferral are counted since the mark.
    EXPECT_EQ(countOf(events, hl72log::previewDefer), 2);

    render(480); // the switch to slot 0 frees slot 1
    // Slot 1 is now free, so this retry queues C's load.
    preview.handOver(vaultError);
    EXPECT_TRUE(preview.isLoadPending());
    loadAll();
    const auto out = render(480);
    EXPECT_EQ(preview.getPlayingSlot(), 1);
    EXPECT_EQ(preview.getSlotPath(1), c);
    EXPECT_EQ(decodedIndex(out.left[100], out.right[100], 2400), 100);

    // A deferred take that left the list before its retry: "prev-retry" with row -1, nothing loads.
    preview.vaultPreview(rowOf(b)); // held in slot 0; slot 1 still plays C
    preview.vaultPreview(rowOf(a)); // not held any more: slot 1 would be filled
    // The item is found before its file changes; after the change rowOf(a) gives -1, and the
    // deferred retry finds no row.
    store.item(rowOf(a))->file = vault.getChildFile("renamed elsewhere.wav");
    from = mark();
    preview.handOver(vaultError);
    events = eventsSince(from);
    ASSERT_NE(find(events, hl72log::previewRetry), nullptr);
    EXPECT_EQ(find(events, hl72log::previewRetry)->a, -1);
    EXPECT_FALSE(preview.isLoadPending());
}

TEST_F(TakePreviewTest, LoopOffEndsAtTheRegionEndWithAFiveMillisecondFade)
{
    // Both channels are a constant 0.5, so the right channel carries only the gain.
    const auto a = addTake("Hushlock_72_001_WET", kHostRate, 4800, [](int, int) { return 0.5f; });
    preview.setLoop(false);
    play(a);
    const int from = mark();
    // The 4000 samples after the region are more than the 2185 the fade takes to reach silence.
    const auto out = render(4800 + 4000);

    // Long after the 5 ms fade-in the gain sits at its steady 0.9.
    EXPECT_NEAR(decodedGain(out.right[4700]), 0.9, 0.01);
    // After the region's last sample the gain decays with a 5 ms time constant.
    EXPECT_NEAR(decodedGain(out.right[4800 + 240]) / decodedGain(out.right[4799]), std::exp(-1.0), 0.02);
    const int silentAt = firstSilentAfter(out, 4800);
    EXPECT_NEAR(silentAt, 4800 + kFadeToIdle, 20);
    EXPECT_TRUE(preview.isIdle());
    EXPECT_EQ(preview.getPlayingSlot(), -1);
    const auto events = eventsSince(from);
    EXPECT_EQ(countOf(events, hl72log::audioIdle), 1);
    // When the region ends without a loop, the position is held at its last sample, 4799.
    EXPECT_EQ(preview.getPosition(), 4799);
}

TEST_F(TakePreviewTest, LoopOnWrapsOverTheTrimRegionWithItsFades)
{
    constexpr int length = 9600;
    const auto a = addTake("Hushlock_72_001_WET", kHostRate, length, indexCoded(length));
    auto& item = *store.item(rowOf(a));
    // Trims are fractions of the take (0.25 × 9600 = 2400, 0.5 × 9600 = 4800), while fades are
    // fractions of the 2400-sample region (0.1 × 2400 = 240, 0.2 × 2400 = 480).
    item.trimStart = 0.25f; // region [2400, 4800)
    item.trimEnd = 0.5f;
    item.fadeIn = 0.1f;  // 240 samples
    item.fadeOut = 0.2f; // 480 samples
    EXPECT_TRUE(preview.isLooping());
    play(a);
    // 7300 samples hold passes starting at 0, 2400, 4800 and 7200, hence three wraps.
    const auto out = render(3 * 2400 + 100);

    int wraps = 0, previous = -1;
    for (int i = 0; i < out.size(); ++i)
    {
        const int index =
            decodedIndex(out.left[static_cast<size_t>(i)], out.right[static_cast<size_t>(i)], length);
        if (index < 0)
            continue;
        ASSERT_GE(index, 2400) << i;
        ASSERT_LT(index, 4800) << i;
        // Samples too quiet to decode are skipped, so a jump other than +1 can only be the wrap
        // from near 4799 back to 2400.
        if (previous >= 0 && index != previous + 1)
        {
            EXPECT_GE(previous, 4797); // the last samples are faded below what can be decoded
            EXPECT_EQ(index, 2400);
            ++wraps;
        }
        previous = index;
    }
    EXPECT_EQ(wraps, 3); // passes start at 0, 2400, 4800 and 7200

    // In the second pass the gain has settled at 0.9: the fades shape it inside the region.
    const auto k = [&](int i) { return decodedGain(out.right[static_cast<size_t>(i)]); };
    // The fade-in is linear; the second pass starts at output 2400, and its 120th sample carries
    // 120/240 of 0.9, that is 0.45.
    EXPECT_NEAR(k(2400 + 119), 0.9 * 120 / 240, 0.01);        // fade-in, 120th sample
    EXPECT_NEAR(k(2400 + 1200), 0.9, 0.01);                   // middle
    // With 240 of the 480 fade-out samples left, the gain is half of 0.9.
    EXPECT_NEAR(k(2400 + 2400 - 240), 0.9 * 240 / 480, 0.01); // fade-out, 240 samples before the end
}

TEST_F(TakePreviewTest, SeekMovesIntoTheTrimRegionAndStartsAnIdleTake)
{
    constexpr int length = 9600;
    const auto a = addTake("Hushlock_72_001_WET", kHostRate, length, indexCoded(length));

    // Seeking an idle take loads it and starts at the fraction.
    int from = mark();
    // Worked: fraction 0.5 of 9600 gives 4800, so ten samples into the render the index is 4810.
    EXPECT_EQ(preview.vaultSeek(-1, 0.5f), 0); // no row selected: row 0
    EXPECT_TRUE(preview.isLoadPending());
    loadAll();
    auto out = render(480);
    EXPECT_EQ(decodedIndex(out.left[10], out.right[10], length), 4810);
    auto events = eventsSince(from);
    EXPECT_NE(find(events, hl72log::seek), nullptr);
    ASSERT_NE(find(events, hl72log::audioSeek), nullptr);
    EXPECT_EQ(find(events, hl72log::audioSeek)->a, 4800);

    // Seeks on a playing take, clamped into its region [2400, 4800).
    preview.updateRegion(rowOf(a), 0.25f, 0.5f, 0.0f, 0.0f);
    struct Case
    {
        float fraction;
        int expected;
    };
    // Fractions are of the whole take, then clamped: 0.9 → 8640 → 4799, 0.1 → 960 → 2400, 0.375 →
    // 3600 inside the region, 7.0 → far past the end → 4799.
    for (const Case& c : {Case{0.9f, 4799}, Case{0.1f, 2400}, Case{0.375f, 3600}, Case{7.0f, 4799}})
    {
        from = mark();
        EXPECT_EQ(preview.vaultSeek(rowOf(a), c.fraction), rowOf(a));
        out = render(480);
        events = eventsSince(from);
        ASSERT_NE(find(events, hl72log::audioSeek), nullptr) << c.fraction;
        EXPECT_EQ(find(events, hl72log::audioSeek)->a, c.expected) << c.fraction;
        EXPECT_EQ(countOf(events, hl72log::audioStart), 0) << "the playing take is not restarted";
        EXPECT_LT(decodedGain(out.right[0]), 0.01) << "a seek restarts the gain";
    }

    // An empty vault has nothing to seek.
    Store empty;
    // A second preview on the same thread and recorder but an empty store has no row to fall back
    // to, so it returns -1.
    TakePreview other(empty, recorder, thread, recState);
    EXPECT_EQ(other.vaultSeek(-1, 0.5f), -1);
}

TEST_F(TakePreviewTest, StopAndHostStopFadeOutToIdle)
{
    // 48000 samples are longer than the 4800 played before each stop and the 4800 after it.
    const auto a = addTake("Hushlock_72_001_WET", kHostRate, 48000, [](int, int) { return 0.5f; });
    play(a);

    for (const bool hostStop : {false, true})
    {
        // Each pass restarts the held take, and 4800 samples bring the gain up to 0.9 before the
        // stop.
        preview.vaultPreview(rowOf(a));
        render(4800);
        ASSERT_FALSE(preview.isIdle());
        const int from = mark();
        if (hostStop)
            preview.hostStopped();
        else
            preview.vaultStopPreview();
        const auto out = render(4800);
        EXPECT_GT(out.right[0], 0.99f * 0.4207f) << "the fade starts from the playing level";
        // Sample 239 is the 240th after the stop, one time constant, so the gain is 0.9/e.
        EXPECT_NEAR(decodedGain(out.right[239]), 0.9 * std::exp(-1.0), 0.02);
        EXPECT_NEAR(firstSilentAfter(out, 0), kFadeToIdle, 20);
        EXPECT_TRUE(preview.isIdle());
        const auto events = eventsSince(from);
        // A host stop posts neither stopPreview nor audioStop, yet both kinds of stop end in one
        // audioIdle.
        EXPECT_EQ(countOf(events, hl72log::stopPreview), hostStop ? 0 : 1);
        EXPECT_EQ(countOf(events, hl72log::audioStop), hostStop ? 0 : 1);
        EXPECT_EQ(countOf(events, hl72log::audioIdle), 1);
    }

    // A stop followed at once by a new request plays the new request.
    preview.vaultStopPreview();
    preview.vaultPreview(rowOf(a));
    render(480);
    EXPECT_FALSE(preview.isIdle());
}

TEST_F(TakePreviewTest, StopWhileLoadingKeepsTheTakeButDoesNotStartIt)
{
    const auto a = addTake("Hushlock_72_001_WET", kHostRate, 4800, indexCoded(4800));
    preview.vaultPreview(rowOf(a));
    // The stop comes before the load lands.
    preview.vaultStopPreview();
    const int from = mark();
    loadAll();
    render(480);
    auto events = eventsSince(from);
    // The load still finishes and the take stays in its slot, but nothing starts.
    EXPECT_EQ(countOf(events, hl72log::previewLoaded), 1);
    EXPECT_EQ(countOf(events, hl72log::audioStart), 0);
    EXPECT_TRUE(preview.isIdle());

    preview.vaultPreview(rowOf(a)); // now held: starts without a load
    EXPECT_FALSE(preview.isLoadPending());
    render(480);
    EXPECT_FALSE(preview.isIdle());
}

TEST_F(TakePreviewTest, SilentWhileATakeIsArmedOrRolling)
{
    const auto a = addTake("Hushlock_72_001_WET", kHostRate, 48000, [](int, int) { return 0.5f; });
    // Only the left channel is checked.
    const auto silent = [](const Rendered& r)
    { return std::all_of(r.left.begin(), r.left.end(), [](float x) { return x == 0.0f; }); };
    for (const int state : {1, 2})
    {
        SCOPED_TRACE(state);
        // A load that lands during a take fills its slot but does not start (the first pass loads;
        // the second finds the take held).
        recState = state;
        int from = mark();
        preview.vaultPreview(rowOf(a));
        loadAll();
        auto out = render(2400);
        EXPECT_TRUE(silent(out));
        EXPECT_TRUE(preview.isIdle());
        EXPECT_EQ(preview.getSlotPath(1), a);
        // The first pass (state 1) loads the take; the second (state 2) finds it already held, so
        // no load is logged.
        EXPECT_EQ(countOf(eventsSince(from), hl72log::previewLoaded), state == 1 ? 1 : 0);

        // Nor does a take already held.
        from = mark();
        preview.vaultPreview(rowOf(a));
        out = render(2400);
        EXPECT_TRUE(silent(out));
        EXPECT_TRUE(preview.isIdle());
        // The request on a held take still ends in exactly one audioIdle while the state is set.
        EXPECT_EQ(countOf(eventsSince(from), hl72log::audioIdle), 1);

        // A take armed while the preview plays fades it out.
        recState = 0;
        preview.vaultPreview(rowOf(a));
        render(2400);
        ASSERT_FALSE(preview.isIdle());
        // Setting the state while the preview plays fades it to silence in about 2185 samples.
        recState = state;
        out = render(4800);
        EXPECT_NEAR(firstSilentAfter(out, 0), kFadeToIdle, 20);
        EXPECT_TRUE(preview.isIdle());
        // Cleared so the next pass can start playback.
        recState = 0;
    }
}

TEST_F(TakePreviewTest, TakeAtAnotherRatePlaysAtTheHostsPitchAndLength)
{
    struct Case
    {
        double fileRate;
        int expectedLength;
    };
    // Each case is one second of a 1 kHz sine at the file's rate; at the host's 48 kHz it must
    // last 48000 samples.
    for (const Case c : {Case{96000.0, 48000}, Case{24000.0, 48000}, Case{44100.0, 48000}})
    {
        SCOPED_TRACE(c.fileRate);
        const int fileSamples = static_cast<int>(c.fileRate); // one second
        const double rate = c.fileRate;
        const auto take =
            addTake("Hushlock_72_" + juce::String(static_cast<int>(c.fileRate)) + "_WET", rate, fileSamples,
                    [rate](int, int i)
                    {
                        // A 1 kHz sine at amplitude 0.5 sampled at the file's rate.
                        const double phase = 2.0 * juce::MathConstants<double>::pi * 1000.0 * i / rate;
                        return 0.5f * static_cast<float>(std::sin(phase));
                    });
        // Loop off, so playback ends after one pass and the preview goes idle.
        preview.setLoop(false);
        const int from = mark();
        play(take);
        EXPECT_NEAR(preview.getLength(), c.expectedLength, 1);
        const auto events = eventsSince(from);
        const auto* loaded = find(events, hl72log::previewLoaded);
        ASSERT_NE(loaded, nullptr);
        EXPECT_NEAR(loaded->b, c.expectedLength, 1);

        const auto out = render(48000 + 4000);
        // 1 kHz: 2000 zero crossings a second, over 0.8 s in the middle.
        int crossings = 0;
        // The window from 4800 to 43200 spans 0.8 s; a 1 kHz tone crosses zero twice a period,
        // giving 1600 crossings.
        for (size_t i = 4800; i < 43200; ++i)
            crossings += (out.left[i - 1] < 0.0f) != (out.left[i] < 0.0f) ? 1 : 0;
        EXPECT_NEAR(crossings, 1600, 3);
        // The take lasts one second at the host's rate, then fades out.
        double energy = 0.0;
        // The 900 samples just before 47900 are still at full level; a 0.45-amplitude sine has an
        // RMS of about 0.32, well above 0.2.
        for (size_t i = 47000; i < 47900; ++i)
            energy += static_cast<double>(out.left[i]) * static_cast<double>(out.left[i]);
        EXPECT_GT(std::sqrt(energy / 900.0), 0.2);
        EXPECT_TRUE(preview.isIdle());
        // After the end the position rests on the last sample, about 47999.
        EXPECT_NEAR(preview.getPosition(), c.expectedLength - 1, 1);
    }
}

TEST_F(TakePreviewTest, UnreadableTakesReportTheirErrorText)
{
    // A readable reference file whose bytes are copied and altered for some cases.
    const auto good = vault.getChildFile("good.wav");
    writeWav(good, kHostRate, 480, [](int, int) { return 0.25f; });
    juce::MemoryBlock wavBytes;
    ASSERT_TRUE(good.loadFileAsData(wavBytes));
    const auto* bytes = static_cast<const char*>(wavBytes.getData());
    const char dataId[] = {'d', 'a', 't', 'a'};
    // The first 'data' byte sequence marks the data chunk; the bound checks below keep the cut
    // offsets inside the file.
    const auto dataChunkAt =
        static_cast<size_t>(std::search(bytes, bytes + wavBytes.getSize(), dataId, dataId + 4) - bytes);
    ASSERT_GT(dataChunkAt, 20u);
    ASSERT_LT(dataChunkAt, wavBytes.getSize());

    // The same take with another sample rate written into its header.
    const char fmtId[] = {'f', 'm', 't', ' '};
    const auto rateAt =
        static_cast<size_t>(std::search(bytes, bytes + wavBytes.getSize(), fmtId, fmtId + 4) - bytes) + 12;
    ASSERT_LT(rateAt + 4, dataChunkAt);
    // Returns a maker that writes a copy of the reference bytes with the 4-byte rate field
    // replaced.
    auto forgedRate = [&](juce::uint32 rate)
    {
        return [&wavBytes, rateAt, rate](const juce::File& f)
        {
            juce::MemoryBlock forged(wavBytes);
            forged.copyFrom(&rate, static_cast<int>(rateAt), 4);
            f.replaceWithData(forged.getData(), forged.getSize());
        };
    };

    struct Case
    {
        const char* name;
        std::function<void(const juce::File&)> make;
        const char* error;
    };
    // Each case damages a take after it has been listed, so the store still points at the file.
    const Case cases[] = {
        {"text", [](const juce::File& f) { f.replaceWithText("not audio at all\n"); },
         "Capture file could not be read"},
        {"rate-0", forgedRate(0), "Capture file could not be read"},
        {"rate-negative", forgedRate(0xffffffffu), "Capture file could not be read"},
        {"rate-1e9", forgedRate(1000000000u), "Capture file could not be read"},
        {"rate-largest", forgedRate(0x7fffffffu), "Capture file could not be read"},
        {"cut-in-header",
         [&](const juce::File& f) { f.replaceWithData(wavBytes.getData(), 20); }, // RIFF and part of "fmt "
         "Capture file could not be read"},
        {"no-data-chunk",
         [&](const juce::File& f) { f.replaceWithData(wavBytes.getData(), dataChunkAt); }, // headers only
         "Capture file is empty"},
        {"deleted", [](const juce::File& f) { f.deleteFile(); }, "Capture file is missing on disk"},
        {"folder",
         [](const juce::File& f)
         {
             f.deleteFile();
             f.createDirectory();
         },
         "Capture file is missing on disk"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto file = addTake(c.name, kHostRate, 480, [](int, int) { return 0.25f; });
        c.make(file);
        // Cleared so each case sees only its own error text.
        vaultError.clear();
        const int from = mark();
        preview.vaultPreview(rowOf(file));
        loadAll();
        EXPECT_EQ(vaultError, juce::String(c.error));
        const auto events = eventsSince(from);
        ASSERT_NE(find(events, hl72log::vaultError), nullptr);
        EXPECT_EQ(find(events, hl72log::vaultError)->a, 4);
        EXPECT_EQ(countOf(events, hl72log::previewLoaded), 0);
        render(480);
        EXPECT_TRUE(preview.isIdle());
    }

    // A readable take still plays after the failures.
    play(addTake("after", kHostRate, 480, [](int, int) { return 0.25f; }));
    // A short render is enough to show the new take left idle.
    render(100);
    EXPECT_FALSE(preview.isIdle());
}

TEST_F(TakePreviewTest, RegionEditsOfThePreviewedTakeApplyAtOnce)
{
    constexpr int length = 9600;
    const auto other = addTake("Hushlock_72_001_WET", kHostRate, length, indexCoded(length));
    const auto a = addTake("Hushlock_72_002_WET", kHostRate, length, indexCoded(length));
    // other fills slot 1 and a slot 0; rendering 1000 samples leaves a at position 1000.
    play(other);
    play(a);
    render(1000);

    const auto indicesOf = [&](const Rendered& out)
    {
        std::vector<int> indices;
        for (int i = 0; i < out.size(); ++i)
            indices.push_back(
                decodedIndex(out.left[static_cast<size_t>(i)], out.right[static_cast<size_t>(i)], length));
        return indices;
    };

    // Editing another take leaves this one alone.
    preview.updateRegion(rowOf(other), 0.9f, 1.0f, 0.0f, 0.0f);
    auto indices = indicesOf(render(100));
    // Editing another row leaves the playing position at 1000.
    EXPECT_EQ(indices.front(), 1000);

    // The next sample plays inside the new region, and playback stays there.
    preview.updateRegion(rowOf(a), 0.5f, 0.75f, 0.0f, 0.0f);
    indices = indicesOf(render(4000));
    EXPECT_EQ(indices.front(), 4800);
    for (const int index : indices)
    {
        ASSERT_GE(index, 4800);
        ASSERT_LT(index, 7200);
    }

    // A region shorter than 64 samples plays 64.
    preview.updateRegion(rowOf(a), 0.5f, 0.5f, 0.0f, 0.0f);
    indices = indicesOf(render(400));
    EXPECT_EQ(*std::min_element(indices.begin(), indices.end()), 4800);
    // A zero-length region at 4800 grows to 64 samples: 4800 to 4863.
    EXPECT_EQ(*std::max_element(indices.begin(), indices.end()), 4863);

    // The same from the take's stored edits when it starts.
    store.item(rowOf(a))->trimStart = 0.99999f;
    store.item(rowOf(a))->trimEnd = 0.99999f;
    preview.vaultPreview(rowOf(a));
    indices = indicesOf(render(480));
    indices.erase(indices.begin(), indices.begin() + 100); // too quiet to decode at first
    EXPECT_EQ(*std::min_element(indices.begin(), indices.end()), length - 64);
    EXPECT_EQ(*std::max_element(indices.begin(), indices.end()), length - 1);
}

TEST_F(TakePreviewTest, AudioStepDoesNotAllocate)
{
    const auto a = addTake("Hushlock_72_001_WET", kHostRate, 9600, indexCoded(9600));
    const auto b = addTake("Hushlock_72_002_WET", kHostRate, 4800, indexCoded(4800));
    play(a);
    play(b);
    // Blocks of 512 samples, larger than the 480 used elsewhere.
    std::vector<float> left(512), right(512);
    long allocations = 0;
    auto slices = [&](int count, bool mono = false)
    {
        // Only the mixInto calls inside each slice are counted; the control calls between slices
        // are outside the counter.
        hl72test::ScopedAllocationCounter counter;
        for (int i = 0; i < count; ++i)
            preview.mixInto(left.data(), mono ? nullptr : right.data(), 512);
        allocations += counter.count();
    };

    preview.vaultPreview(rowOf(a));
    preview.updateRegion(rowOf(a), 0.1f, 0.2f, 0.3f, 0.3f);
    preview.vaultSeek(rowOf(a), 0.15f);
    preview.setLoop(true);
    slices(40); // start, seek, loop wraps with fades
    preview.vaultPreview(rowOf(b));
    slices(4, true); // switch of slot, mono output
    preview.hostStopped();
    slices(10); // fade out to idle
    preview.vaultPreview(rowOf(b));
    slices(2);
    preview.vaultStopPreview();
    slices(10);
    EXPECT_EQ(allocations, 0);
    EXPECT_TRUE(preview.isIdle());
}

TEST_F(TakePreviewTest, TenMinuteCapAndSampleRateChange)
{
    // At a 1 kHz host rate ten minutes are 600000 samples.
    preview.prepare(1000.0);
    // 650000 samples exceed the 600000-sample cap at this rate.
    const auto longTake = addTake("long", 1000.0, 650000, [](int, int) { return 0.1f; });
    play(longTake);
    EXPECT_EQ(preview.getLength(), 600000);
    // Worked: 48000 × 600 = 28,800,000.
    EXPECT_EQ(hl72vault::PreviewLoader::maxSamplesFor(48000.0), 28800000);
    // Ten minutes at 1 MHz would be 600,000,000, yet the result is 536870912 (2^29), so a further
    // cap applies.
    EXPECT_EQ(hl72vault::PreviewLoader::maxSamplesFor(1.0e6), 536870912);

    // A new host rate makes the held slots stale: the next request reloads for the new rate.
    preview.prepare(kHostRate);
    const auto a = addTake("Hushlock_72_001_WET", kHostRate, 4800, [](int, int) { return 0.1f; });
    // play loads a into a slot, so the next request finds it held and nothing is pending.
    play(a);
    preview.vaultPreview(rowOf(a));
    EXPECT_FALSE(preview.isLoadPending());
    // At 44.1 kHz the 0.1 s take is 4410 samples, and its held slot no longer counts.
    preview.prepare(44100.0);
    preview.vaultPreview(rowOf(a));
    EXPECT_TRUE(preview.isLoadPending());
    loadAll();
    EXPECT_EQ(preview.getLength(), 4410);
    render(100);
    EXPECT_FALSE(preview.isIdle());

    // The rate changes while a load runs: it is loaded again for the new rate before it plays.
    const auto b = addTake("Hushlock_72_002_WET", kHostRate, 4800, [](int, int) { return 0.1f; });
    // Stopping the loader keeps b's load queued while the rate changes; loadAll starts the thread
    // again.
    thread.stopThread(5000);
    preview.vaultPreview(rowOf(b));
    preview.prepare(kHostRate);
    loadAll();
    // Loaded again for 48 kHz, the 4800-sample take plays at 4800.
    EXPECT_EQ(preview.getLength(), 4800);
}

TEST_F(TakePreviewTest, ConcurrentRequestsLoadsAndPlaybackStayConsistent)
{
    std::vector<juce::File> takes;
    // Rates alternate between 48 kHz and 96 kHz, and lengths run from 4800 to 12000 samples.
    for (int i = 0; i < 4; ++i)
        takes.push_back(addTake("Hushlock_72_00" + juce::String(i) + "_WET", i % 2 == 0 ? kHostRate : 96000.0,
                                4800 + 2400 * i, indexCoded(4800 + 2400 * i)));
    startLoader();

    std::atomic<bool> running{true}, chaos{true};
    std::atomic<bool> bad{false};
    // Mixes continuously, as a host's audio callback would, and flags any non-finite sample or any
    // beyond the 0.977 clip ceiling.
    std::thread audio(
        [&]
        {
            std::vector<float> left(256), right(256);
            int slice = 0;
            while (running.load())
            {
                std::fill(left.begin(), left.end(), 0.0f);
                std::fill(right.begin(), right.end(), 0.0f);
                // While chaos is set, some slices also send a host stop from the audio side.
                if (++slice % 97 == 0 && chaos.load())
                    preview.hostStopped();
                preview.mixInto(left.data(), right.data(), 256);
                for (size_t i = 0; i < left.size(); ++i)
                    if (!std::isfinite(left[i]) || std::abs(left[i]) > 0.977f || std::abs(right[i]) > 0.977f)
                        bad = true;
                std::this_thread::yield();
            }
        });

    // A fixed seed repeats the same request sequence, though thread timing still varies between
    // runs.
    std::mt19937 random(72);
    const auto deadline = juce::Time::getMillisecondCounter() + 600;
    while (juce::Time::getMillisecondCounter() < deadline)
    {
        // With four takes the rows are 0 to 3, so -1 is the out-of-range value.
        const int row = static_cast<int>(random() % 5) - 1; // -1 .. 3; -1 is out of range
        switch (random() % 7)
        {
        case 0:
        case 1:
            preview.vaultPreview(row);
            break;
        case 2:
            preview.vaultStopPreview();
            break;
        case 3:
            preview.vaultSeek(row, static_cast<float>(random() % 100) / 100.0f);
            break;
        case 4:
            preview.setLoop(random() % 2 == 0);
            break;
        case 5:
            // Uses whatever row the preview holds now, which may be -1.
            preview.updateRegion(preview.getRow(), 0.1f, 0.9f, 0.2f, 0.2f);
            break;
        default:
            preview.handOver(vaultError);
            break;
        }
        if (random() % 3 == 0)
            juce::Thread::sleep(1);
    }

    // Calm again: the newest take (row 0) ends up playing.
    chaos = false;
    preview.setLoop(true);
    preview.vaultStopPreview();
    preview.vaultPreview(0);
    const auto deadline2 = juce::Time::getMillisecondCounter() + 10000;
    // Pumps until row 0 is loaded, playing and in the current slot, or 10 s pass.
    while (!(preview.getRow() == 0 && !preview.isLoadPending() && !preview.isIdle() &&
             preview.getPlayingSlot() == preview.getCurrentSlot()) &&
           juce::Time::getMillisecondCounter() < deadline2)
    {
        preview.handOver(vaultError);
        juce::Thread::sleep(2);
    }
    running = false;
    audio.join();
    EXPECT_FALSE(bad.load());
    EXPECT_TRUE(vaultError.isEmpty());
    EXPECT_FALSE(preview.isIdle());
    // Row 0 is the last take added, takes.back().
    EXPECT_EQ(preview.getSlotPath(preview.getCurrentSlot()), takes.back());
}
} // namespace
