#pragma once

#include <array>
#include <atomic>
#include <cstdint>

namespace hl72
{
// Readings the audio thread publishes once per slice for the editor's timer. Every field is an
// atomic written with a plain store and read without locks.
struct PublishedValues
{
    static constexpr int kOverviewBins = 96;

    std::atomic<std::uint32_t> lastProcessMs{0};

    std::atomic<bool> tempoValid{false};
    std::atomic<float> hostBpm{120.0f};
    std::atomic<float> beatsPerBar{4.0f};

    std::atomic<float> sampleTimeMs{850.0f};
    std::atomic<bool> syncActive{false};
    std::atomic<bool> syncClamped{false};
    std::atomic<float> effectiveSpeed{50.0f};
    std::atomic<bool> capturePending{false};

    std::atomic<float> envelopeLevel{0.0f};
    std::atomic<float> readPosition{0.0f};
    std::atomic<bool> rearmNeeded{false};
    std::array<std::atomic<float>, kOverviewBins> captureOverview{};
    std::atomic<int> captureCount{0};
    std::atomic<int> overviewVersion{0};
    std::array<std::atomic<float>, kOverviewBins> inputHistory{};
    std::atomic<int> inputHistoryIndex{0};
    std::atomic<float> playheadFraction{0.0f};
    std::atomic<float> playDirection{1.0f};
    std::atomic<bool> holding{false};

    std::atomic<float> inputPeakL{0.0f};
    std::atomic<float> inputPeakR{0.0f};
    std::atomic<float> outputPeakL{0.0f};
    std::atomic<float> outputPeakR{0.0f};
};
} // namespace hl72
