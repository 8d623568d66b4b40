#pragma once

#include "vault/log/LogFile.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <cstdint>

namespace hl72log
{
// Event codes of the flight recorder.
enum Event : int
{
    session = 0,
    record,
    stop,
    cancel,
    preview,
    previewDefer,
    previewLoaded,
    previewRetry,
    stopPreview,
    seek,
    loop,
    clearAll,
    takeFinal,
    vaultError,
    audioStart,
    audioStop,
    audioSeek,
    audioIdle,
    transport,
    audioRearm,
    recState,
    hostStall,
    takeRecovered, // a take left by a crashed host was filed: a = its take number, b = its samples
    kNumEvents
};

// Name of an event code as written to the log; "?" for codes outside the table.
const char* name(int event) noexcept;

// Where the recorder's times come from: the millisecond counter stamped on every event (read on the
// posting thread, so it must be lock-free) and the local wall-clock time used for the file name and header.
struct Clock
{
    std::uint32_t (*millisecondCounter)() noexcept = &juce::Time::getMillisecondCounter;
    juce::Time (*now)() = &currentTime;

    static juce::Time currentTime() { return juce::Time::getCurrentTime(); }
};

// The vault's flight recorder: a lock-free ring of fixed-size event records that any thread, the audio
// thread included, posts into without blocking or allocating, and a drain on the message thread that
// appends the pending events to this session's log file.
class Recorder
{
public:
    static constexpr int kRingSize = 512;

    using Clock = hl72log::Clock;

    struct Entry
    {
        std::atomic<std::uint32_t> time{0};
        std::atomic<std::int32_t> event{0};
        std::atomic<std::int32_t> a{0};
        std::atomic<std::int32_t> b{0};
        std::atomic<std::int32_t> seq{-1}; // -1 while being written, event number + 1 when complete
    };

    // Logs into the user's music folder / "Quiet Lantern" / "HL72 Logs". Touches no file until a drain
    // has something to write.
    Recorder() = default;

    // Logs into logFolder instead (an empty file means the default folder), with the given clock.
    explicit Recorder(juce::File logFolder, Clock clockToUse = {})
        : folder(std::move(logFolder)), clock(clockToUse)
    {
    }

    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    // Any thread. Wait-free: one atomic increment, a clock read and five stores.
    void post(int event, int a = 0, int b = 0) noexcept
    {
        const std::int32_t number = writeIndex.fetch_add(1, std::memory_order_acq_rel);
        auto& e = ring[slot(number)];
        e.seq.store(-1, std::memory_order_relaxed);
        // Release stores: a drain that sees any of the new fields also sees the -1 above on its second
        // read of seq, so a half-written entry is never taken for the older event.
        e.time.store(clock.millisecondCounter(), std::memory_order_release);
        e.event.store(event, std::memory_order_release);
        e.a.store(a, std::memory_order_release);
        e.b.store(b, std::memory_order_release);
        e.seq.store(static_cast<std::int32_t>(static_cast<std::uint32_t>(number) + 1u),
                    std::memory_order_release);
    }

    // Message thread only. Appends the events posted since the last drain to the log file, choosing and
    // creating the file (and pruning old logs) the first time there is something to write. Events are
    // consumed even when the file cannot be written. An entry still being written stops the drain; it and
    // the events after it are written by the next drain.
    void drain();

    // Message thread. The file this recorder appends to; empty until the first drain that had events.
    const juce::File& getLogFile() const noexcept { return logFile.getFile(); }

    // Number of events ever posted.
    int posted() const noexcept { return writeIndex.load(std::memory_order_acquire); }

    const Entry& entry(int eventNumber) const noexcept { return ring[slot(eventNumber)]; }

private:
    static std::size_t slot(std::int32_t eventNumber) noexcept
    {
        return static_cast<std::size_t>(static_cast<std::uint32_t>(eventNumber) % kRingSize);
    }

    juce::String eventLine(std::uint32_t time, std::int32_t event, std::int32_t a, std::int32_t b);

    std::array<Entry, kRingSize> ring;
    std::atomic<std::int32_t> writeIndex{0};
    std::int32_t readIndex = 0;  // drain only
    std::uint32_t firstTime = 0; // drain only: counter value of the first event written to the file
    bool haveFirstTime = false;  // drain only
    LogFile logFile;             // drain only
    juce::File folder;           // empty: the default log folder
    Clock clock;
};

static_assert(sizeof(Recorder::Entry) == 20, "ring entries are five 32-bit fields");
static_assert(std::atomic<std::int32_t>::is_always_lock_free &&
                  std::atomic<std::uint32_t>::is_always_lock_free,
              "posting must be lock-free");
} // namespace hl72log
