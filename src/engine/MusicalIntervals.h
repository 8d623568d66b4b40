#pragma once

#include <array>

// Musical speed: the speed knob's semitone scale, the behaviours that pull it towards musical
// intervals, and the interval names the editor shows. Pure functions, safe on any thread.
namespace hl72::musical
{
// How the speed knob is pulled towards musical intervals (the index of the musical mode choice).
enum Behaviour : int
{
    displayOnly = 0,
    softLatch = 1,
    hardSnap = 2
};

// A point Soft Latch pulls towards: a knob value d semitones away, with |d| < radius, moves to
// radius x (|d| / radius)^exponent away, so the pull is strongest at the centre and vanishes
// continuously at the edge.
struct Latch
{
    float semitones, radius, exponent;
};

// Octaves, fifths and unison latch widely and strongly; thirds, fourths and sixths narrowly and
// gently. No two ranges overlap, so the first match is the only one.
inline constexpr std::array<Latch, 15> kLatches{{
    {-24.0f, 1.5f, 2.2f},
    {-12.0f, 1.5f, 2.2f},
    {-9.0f, 0.45f, 1.5f},
    {-7.0f, 1.5f, 2.2f},
    {-5.0f, 0.45f, 1.5f},
    {-4.0f, 0.45f, 1.5f},
    {-3.0f, 0.45f, 1.5f},
    {0.0f, 1.5f, 2.2f},
    {3.0f, 0.45f, 1.5f},
    {4.0f, 0.45f, 1.5f},
    {5.0f, 0.45f, 1.5f},
    {7.0f, 1.5f, 2.2f},
    {9.0f, 0.45f, 1.5f},
    {12.0f, 1.5f, 2.2f},
    {24.0f, 1.5f, 2.2f},
}};

// An interval as the editor reads it: whole semitones and the cents left over.
struct Reading
{
    int semitones;
    float cents;
};

// The longest text intervalWithCents() writes, including the terminator.
inline constexpr unsigned long kMaxIntervalText = 40;

// "Unison", "m2" ... "M7", "1 Oct" for 0 ... 12 semitones; "" for anything else.
const char* baseName(int semitones) noexcept;

// The speed knob (0 ... 100, centre 50) spans two octaves either way: 0 is -24, 100 is +24.
float semisFromSpeed(float speed) noexcept;
float speedFromSemis(float semis) noexcept;

// The knob value after the behaviour: unchanged for displayOnly, otherwise moved (Soft Latch) or
// rounded (Hard Snap, halves away from zero) in semitones and clamped to 0 ... 100.
float applyBehaviour(float speed, Behaviour behaviour) noexcept;

// Writes the interval's name with its cents ("+5th +3c", "-1 Oct", "+1 Oct+M2", "Unison") into
// out, truncated to outSize - 1 characters and terminated; nothing is written when outSize is 0.
void intervalWithCents(const Reading& reading, char* out, unsigned long outSize) noexcept;

// The reading for a knob value: the nearest whole semitone (clamped to +-24) and the cents from it.
Reading readingFromSpeed(float effectiveSpeed) noexcept;
} // namespace hl72::musical
