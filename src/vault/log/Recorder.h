#pragma once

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
    kNumEvents
};

// Name of an event code as written to the log; "?" for codes outside the table.
const char* name(int event) noexcept;

// Lock-free ring of fixed-size event records. Any thread, the audio thread included, may post:
// posting never blocks and never allocates.
class Recorder
{
public:
    static constexpr int kRingSize = 512;

    struct Entry
    {
        std::atomic<std::uint32_t> time{0};
        std::atomic<std::int32_t> event{0};
        std::atomic<std::int32_t> a{0};
        std::atomic<std::int32_t> b{0};
        std::atomic<std::int32_t> seq{-1}; // -1 while being written, event number + 1 when complete
    };

    void post(int event, int a = 0, int b = 0) noexcept;

    // Number of events ever posted.
    int posted() const noexcept { return writeIndex.load(std::memory_order_acquire); }

    const Entry& entry(int eventNumber) const noexcept { return ring[static_cast<std::size_t>(eventNumber % kRingSize)]; }

private:
    std::array<Entry, kRingSize> ring;
    std::atomic<std::int32_t> writeIndex{0};
};
} // namespace hl72log
