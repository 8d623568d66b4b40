/*
 * Turns raw parameter values into the panel's texts and typed text back into values. Integer texts
 * round halves away from zero through one helper, and fixed-decimal texts never show a negative
 * zero. Speed maps 0..100 onto 0.25x..4x on a log scale, with speedFromText as its inverse.
 * captureReadout shows either the free sample time, a fallback when the tempo is missing, or the
 * sync division's length limited to 0.05..8 s.
 */
#include "editor/Readouts.h"

#include "engine/MusicalIntervals.h"
#include "engine/SyncDivisions.h"

#include <algorithm>
#include <cmath>

namespace hl72readout
{
namespace
{
// To the nearest integer, halves away from zero (juce::roundToInt rounds halves to even). Values
// beyond any slider's range are limited so that the conversion stays defined; a NaN reads 0.
juce::int64 nearestInteger(double v) noexcept
{
    if (std::isnan(v))
        return 0;
    return static_cast<juce::int64>(std::round(std::clamp(v, -1.0e15, 1.0e15)));
}

juce::String integerString(double v)
{
    return juce::String(nearestInteger(v));
}

// v with a fixed number of decimals; values that would print as -0.0 print as 0.0.
juce::String fixedString(double v, int decimals)
{
    // The threshold is half of the last printed digit: with one decimal, -0.04 becomes 0.0 and
    // prints "0.0".
    if (std::abs(v) < 0.5 * std::pow(10.0, -decimals))
        v = 0.0;
    return juce::String(v, decimals);
}

// Rounds, then limits to the table, so 3.6 picks entry 4 and -2 picks entry 0.
int divisionIndex(double v) noexcept
{
    const auto last = static_cast<juce::int64>(hl72::sync::kDivisions.size() - 1);
    return static_cast<int>(std::clamp(nearestInteger(v), juce::int64{0}, last));
}
} // namespace

juce::String oneDecimalText(double v)
{
    return fixedString(v, 1);
}

juce::String percentText(double v)
{
    return integerString(v) + " %";
}

juce::String speedText(double v)
{
    // Two octaves each side of 1x: 0 gives 0.25x, 50 gives 1.00x, 100 gives 4.00x.
    return fixedString(std::pow(2.0, 4.0 * v / 100.0) * 0.25, 2) + "x";
}

juce::String integerText(double v)
{
    return integerString(v);
}

juce::String trimText(double v)
{
    return fixedString(v, 1) + " dB";
}

juce::String sampleTimeText(double ms)
{
    if (ms < 1000.0)
        return integerString(ms) + " ms";
    return fixedString(ms / 1000.0, 2) + " s";
}

juce::String syncDivText(double v)
{
    return hl72::sync::kDivisions[static_cast<std::size_t>(divisionIndex(v))].label;
}

juce::String crossfadeText(double ms)
{
    return integerString(ms) + " ms";
}

double speedFromText(const juce::String& text)
{
    // Trailing x, X and spaces are dropped, so "1.5x" reads 1.5 and returns about 64.6.
    const double ratio = text.trim().trimCharactersAtEnd("xX ").getDoubleValue();
    // An unreadable text reads as 0 and lands here, giving 50, the 1.00x position.
    if (!(ratio > 0.0)) // also an unreadable text or a NaN
        return 50.0;
    if (ratio < 0.25)
        return 0.0;
    // Ratios above 4 are capped, so any of them returns 100.
    return 100.0 * std::log(4.0 * std::min(ratio, 4.0)) / std::log(16.0);
}

double sampleTimeFromText(const juce::String& text)
{
    const double n = text.trim().getDoubleValue();
    // "ms" is checked first because it also contains "s"; "1.2 s" gives 1200, a bare "500" stays
    // 500.
    if (text.containsIgnoreCase("ms"))
        return n;
    if (text.containsIgnoreCase("s"))
        return n * 1000.0;
    return n;
}

std::optional<int> syncDivFromText(const juce::String& text)
{
    const auto name = text.trim();
    for (std::size_t i = 0; i < hl72::sync::kDivisions.size(); ++i)
        if (name.equalsIgnoreCase(hl72::sync::kDivisions[i].label))
            return static_cast<int>(i);
    return std::nullopt;
}

CaptureReadout captureReadout(const CaptureReadoutInputs& in)
{
    const auto freeTime = sampleTimeText(static_cast<double>(in.sampleTimeMs));
    if (!in.syncMode)
        return {freeTime, {}, false};
    if (!in.tempoValid)
        return {"TEMPO UNAVAILABLE", "USING FREE: " + freeTime, true};

    const double seconds = hl72::sync::divisionSeconds(in.syncDiv, in.hostBpm, in.beatsPerBar);
    // A NaN length also fails this test and is flagged; an 8.5 s division shows "8.00 s MAX" with
    // warn set.
    const bool clamped = !(seconds >= 0.05 && seconds <= 8.0);
    const double shown = std::clamp(seconds, 0.05, 8.0);
    // The choice value is truncated, as the engine reads it; a NaN selects the first entry.
    const float lastIndex = static_cast<float>(hl72::sync::kDivisions.size() - 1);
    // Truncation, as the engine reads it: 2.9 selects entry 2; negative values and NaN select
    // entry 0.
    const auto index = static_cast<std::size_t>(in.syncDiv > 0.0f ? std::min(in.syncDiv, lastIndex) : 0.0f);
    const auto& division = hl72::sync::kDivisions[index];

    CaptureReadout out;
    // The tempo is rounded halves away from zero, so 127.5 BPM shows "128 BPM".
    out.line1 = juce::String(division.label) + " @ " + integerString(in.hostBpm) + " BPM";
    out.line2 = sampleTimeText(shown * 1000.0) + (clamped ? " MAX" : "");
    out.warn = clamped;
    return out;
}

IntervalBadge intervalBadge(float effectiveSpeed, int pitchMode)
{
    char name[hl72::musical::kMaxIntervalText];
    hl72::musical::intervalWithCents(hl72::musical::readingFromSpeed(effectiveSpeed), name, sizeof(name));

    IntervalBadge badge;
    badge.line1 = name;
    // Other pitch modes leave the second line empty.
    if (pitchMode == 1)
        badge.line2 = "PITCH ONLY";
    else if (pitchMode == 2)
        badge.line2 = "SPEED ONLY";
    return badge;
}
} // namespace hl72readout
