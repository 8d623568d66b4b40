#include "vault/log/Recorder.h"

#include <juce_core/juce_core.h>

namespace hl72log
{
const char* name(int event) noexcept
{
    static constexpr const char* names[kNumEvents] = {
        "session",    "RECORD",      "STOP",      "CANCEL",    "preview",   "prev-DEFER", "prev-loaded", "prev-retry",
        "stop-preview", "seek",      "loop",      "CLEAR-ALL", "take-final", "vault-ERROR", "aud-start", "aud-stop",
        "aud-seek",   "aud-idle",    "transport", "aud-REARM", "rec-state", "HOST-STALL"};
    return event >= 0 && event < kNumEvents ? names[event] : "?";
}

void Recorder::post(int event, int a, int b) noexcept
{
    const std::int32_t number = writeIndex.fetch_add(1, std::memory_order_acq_rel);
    auto& e = ring[static_cast<std::size_t>(number % kRingSize)];
    e.seq.store(-1, std::memory_order_release);
    e.time.store(juce::Time::getMillisecondCounter(), std::memory_order_relaxed);
    e.event.store(event, std::memory_order_relaxed);
    e.a.store(a, std::memory_order_relaxed);
    e.b.store(b, std::memory_order_relaxed);
    e.seq.store(number + 1, std::memory_order_release);
}
} // namespace hl72log
