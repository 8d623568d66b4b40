#pragma once

#include <juce_core/juce_core.h>

namespace hl72vault
{
// One take of the vault: its file, what was read from it, and the user's trim and fade edits.
struct Item
{
    juce::File file;
    juce::String name;          // file name without extension
    double seconds = 0.0;       // 0 when the file is not a readable WAV
    double sampleRate = 0.0;    // 0 when unreadable
    bool isFullOutput = false;  // FULL OUTPUT take (else WET ONLY)
    juce::int64 modifiedMs = 0; // last modification, ms since 1970
    float trimStart = 0.0f;     // fractions of the take's length
    float trimEnd = 1.0f;
    float fadeIn = 0.0f; // fractions of the kept region
    float fadeOut = 0.0f;
};

// A take named "..._OUT" is a FULL OUTPUT take; any other name reads as WET ONLY.
inline bool nameSaysFullOutput(const juce::String& name)
{
    return name.endsWith("_OUT");
}

// True when the trim or fades differ from the untouched take (the hand-off file is then a render).
inline bool hasEdits(const Item& item) noexcept
{
    return static_cast<double>(item.trimStart) > 0.0005 || static_cast<double>(item.trimEnd) < 0.9995 ||
           static_cast<double>(item.fadeIn) > 0.0005 || static_cast<double>(item.fadeOut) > 0.0005;
}

// True when the item needs an entry in the edits file: it has edits, or its source no longer
// follows from its name.
inline bool needsEditsEntry(const Item& item)
{
    return hasEdits(item) || item.isFullOutput != nameSaysFullOutput(item.name);
}
} // namespace hl72vault
