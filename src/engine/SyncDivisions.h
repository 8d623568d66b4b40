#pragma once

#include <array>

namespace hl72::sync
{
// One musical length of the "adv_sync_div" choice. beats counts quarter notes; a negative value
// counts whole bars and is multiplied by the bar length in quarter notes.
struct Division
{
    const char* label;
    double beats;
};

// The sync lengths in the order of the "adv_sync_div" choices; the labels are its choice texts.
inline constexpr std::array<Division, 16> kDivisions{{
    {"1/32", 0.125},
    {"1/16T", 1.0 / 6.0},
    {"1/16", 0.25},
    {"1/16D", 0.375},
    {"1/8T", 1.0 / 3.0},
    {"1/8", 0.5},
    {"1/8D", 0.75},
    {"1/4T", 2.0 / 3.0},
    {"1/4", 1.0},
    {"1/4D", 1.5},
    {"1/2T", 4.0 / 3.0},
    {"1/2", 2.0},
    {"1/2D", 3.0},
    {"1 Bar", -1.0},
    {"2 Bars", -2.0},
    {"4 Bars", -4.0},
}};

// Index of the first bar-length entry: raw choice values at or above it are read as bars.
inline constexpr int kFirstBarDivision = 13;

// Saved states of the first version stored "adv_sync_div" as an index into a seven-entry list
// ("1/16", "1/8", "1/4", "1/2", "1 Bar", "2 Bars", "4 Bars"); this maps it to today's index.
inline constexpr std::array<int, 7> kV1ToV2{{2, 5, 8, 11, 13, 14, 15}};

// Length in seconds of the division chosen by a raw "adv_sync_div" value (clamped to the table)
// at hostBpm quarter notes per minute and bars of beatsPerBar quarter notes. hostBpm must be
// positive.
double divisionSeconds(float rawChoice, double hostBpm, double beatsPerBar) noexcept;
} // namespace hl72::sync
