/*
 * Maps the speed knob's 0..100 value to semitones and back, and pulls knob values towards
 * intervals by rounding or by the first matching latch. Both applyBehaviour and readingFromSpeed
 * work in semitones through semisFromSpeed. intervalWithCents turns a Reading, such as one from
 * readingFromSpeed, into the editor's text.
 */
#include "engine/MusicalIntervals.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace hl72::musical
{
namespace
{
// Uses only the first latch whose radius holds semis. For example, 7.75 against the fifth (radius
// 1.5, exponent 2.2) gives d = 0.75, pulled = 1.5 x 0.5^2.2 ≈ 0.33, so the result is about 7.33.
float softLatched(float semis) noexcept
{
    for (const auto& latch : kLatches)
    {
        const float d = semis - latch.semitones;
        const float distance = std::abs(d);
        if (distance < latch.radius)
        {
            const float pulled = latch.radius * std::pow(distance / latch.radius, latch.exponent);
            return latch.semitones + (d < 0.0f ? -pulled : pulled);
        }
    }
    return semis;
}

// Cents to the nearest whole cent, halves away from zero; absurd values are limited so that the
// conversion to int stays defined (a NaN reads 0).
int wholeCents(float cents) noexcept
{
    const float limited = std::max(-100000.0f, std::min(cents, 100000.0f));
    return std::isnan(cents) ? 0 : static_cast<int>(std::round(limited));
}
} // namespace

const char* baseName(int semitones) noexcept
{
    static constexpr const char* names[] = {"Unison", "m2", "M2", "m3", "M3", "4th",  "Tri",
                                            "5th",    "m6", "M6", "m7", "M7", "1 Oct"};
    if (semitones < 0 || semitones > 12)
        return "";
    return names[semitones];
}

float semisFromSpeed(float speed) noexcept
{
    // 25 knob units per octave: a speed of 75 gives +12 and 0 gives -24.
    return (speed - 50.0f) * 12.0f / 25.0f;
}

float speedFromSemis(float semis) noexcept
{
    return semis * 25.0f / 12.0f + 50.0f;
}

float applyBehaviour(float speed, Behaviour behaviour) noexcept
{
    if (behaviour == displayOnly)
        return speed;

    float semis = semisFromSpeed(speed);
    if (behaviour == hardSnap)
        semis = std::round(semis);
    else if (behaviour == softLatch)
        semis = softLatched(semis);
    // The clamp keeps speeds fed in beyond 0..100 inside the knob's range after snapping or
    // latching.
    return std::clamp(speedFromSemis(semis), 0.0f, 100.0f);
}

void intervalWithCents(const Reading& reading, char* out, unsigned long outSize) noexcept
{
    if (out == nullptr || outSize == 0)
        return;

    char name[24];
    const long semitones = reading.semitones; // |INT_MIN| does not fit an int
    const long m = semitones < 0 ? -semitones : semitones;
    const char sign = semitones < 0 ? '-' : '+';
    // From 13 to 23 semitones the name is the octave plus the remainder, so 19 gives "+1 Oct+5th".
    // From 25 upward the remainder is capped at 12.
    if (m == 0)
        std::snprintf(name, sizeof(name), "Unison");
    else if (m == 12)
        std::snprintf(name, sizeof(name), "%c1 Oct", sign);
    else if (m == 24)
        std::snprintf(name, sizeof(name), "%c2 Oct", sign);
    else if (m <= 11)
        std::snprintf(name, sizeof(name), "%c%s", sign, baseName(static_cast<int>(m)));
    else
        std::snprintf(name, sizeof(name), "%c1 Oct%c%s", sign, sign,
                      baseName(static_cast<int>(std::min(m - 12, 12L))));

    const int cents = wholeCents(reading.cents);
    // Output never exceeds kMaxIntervalText, even when out is larger.
    const size_t limit = static_cast<size_t>(std::min(outSize, kMaxIntervalText));
    if (cents != 0)
        std::snprintf(out, limit, "%s %+dc", name, cents);
    else
        std::snprintf(out, limit, "%s", name);
}

Reading readingFromSpeed(float effectiveSpeed) noexcept
{
    const float exact = semisFromSpeed(effectiveSpeed);
    if (!std::isfinite(exact))
        return {0, 0.0f};
    const float nearest = std::clamp(std::round(exact), -24.0f, 24.0f);
    // A speed of 60 gives exact 4.8, which reads as 5 semitones and -20 cents. Past ±24 the cents
    // grow beyond ±50.
    return {static_cast<int>(nearest), (exact - nearest) * 100.0f};
}
} // namespace hl72::musical
