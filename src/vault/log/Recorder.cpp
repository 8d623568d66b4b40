#include "vault/log/Recorder.h"

namespace hl72log
{
const char* name(int event) noexcept
{
    static constexpr const char* names[kNumEvents] = {
        "session",     "RECORD",      "STOP",         "CANCEL",     "preview",       "prev-DEFER",
        "prev-loaded", "prev-retry",  "stop-preview", "seek",       "loop",          "CLEAR-ALL",
        "take-final",  "vault-ERROR", "aud-start",    "aud-stop",   "aud-seek",      "aud-idle",
        "transport",   "aud-REARM",   "rec-state",    "HOST-STALL", "take-RECOVERED"};
    return event >= 0 && event < kNumEvents ? names[event] : "?";
}

namespace
{
// Event numbers count up from 0 and wrap like the 32-bit write index; compare them by difference.
std::int32_t distance(std::int32_t from, std::int32_t to) noexcept
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(to) - static_cast<std::uint32_t>(from));
}

std::int32_t advance(std::int32_t number, std::uint32_t by) noexcept
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(number) + by);
}

const juce::String& dash()
{
    static const juce::String text(juce::CharPointer_UTF8(" \xe2\x80\x94 "));
    return text;
}
} // namespace

juce::String Recorder::eventLine(std::uint32_t time, std::int32_t event, std::int32_t a, std::int32_t b)
{
    if (!haveFirstTime)
    {
        firstTime = time;
        haveFirstTime = true;
    }

    // Plain 32-bit difference: an event stamped just before the first one shows a small negative time.
    const auto elapsedMs = static_cast<std::int32_t>(time - firstTime);
    juce::String line = juce::String(static_cast<double>(elapsedMs) * 0.001, 3).paddedLeft(' ', 9);
    line << "  " << name(event);
    if (a != 0 || b != 0)
        line << "  a=" << a << " b=" << b;
    return line << "\n";
}

void Recorder::drain()
{
    const std::int32_t w = writeIndex.load(std::memory_order_acquire);
    if (w == readIndex)
        return;

    if (!logFile.isChosen())
        logFile.create(folder == juce::File() ? LogFile::defaultFolder() : folder, clock.now());

    juce::String text;

    if (distance(readIndex, w) > kRingSize)
    {
        const std::int32_t lost = distance(readIndex, w) - kRingSize;
        text << "  (log ring overflowed" << dash() << lost << " events lost)\n";
        readIndex = advance(readIndex, static_cast<std::uint32_t>(lost));
    }

    while (readIndex != w)
    {
        const auto& e = ring[slot(readIndex)];
        const std::int32_t s = e.seq.load(std::memory_order_acquire);

        // -1: a poster is still writing this entry. Older than readIndex + 1: the poster has claimed the
        // number but not reached the entry yet. Either way the rest waits for the next drain.
        if (s == -1 || distance(readIndex, s) <= 0)
            break;

        bool copied = false;
        if (distance(readIndex, s) == 1)
        {
            const std::uint32_t time = e.time.load(std::memory_order_acquire);
            const std::int32_t event = e.event.load(std::memory_order_acquire);
            const std::int32_t a = e.a.load(std::memory_order_acquire);
            const std::int32_t b = e.b.load(std::memory_order_acquire);
            if (e.seq.load(std::memory_order_relaxed) == s)
            {
                text << eventLine(time, event, a, b);
                copied = true;
            }
        }

        if (!copied)
            text << "  (event " << readIndex << " lost" << dash() << "ring lapped)\n";

        readIndex = advance(readIndex, 1u);
    }

    if (text.isNotEmpty())
        logFile.append(text);
}
} // namespace hl72log
