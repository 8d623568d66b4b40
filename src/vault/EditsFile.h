#pragma once

#include "vault/Item.h"

#include <vector>

namespace hl72vault
{
// Hidden file beside the takes that keeps their trim and fade edits (and a source that no longer
// follows from a renamed take's name), one JSON object keyed by the take's file name.
inline constexpr const char* kEditsFileName = ".hl72_edits.json";

// Applies the entries of a parsed edits file to the items. Anything that is not an object, a
// member of the wrong type or a missing member leaves the defaults; values are clamped to 0..1
// and a trim start not before its end resets the trim to 0..1.
void applyEdits(const juce::var& json, std::vector<Item>& items);

// Reads the edits file (missing or unreadable: every item keeps its defaults).
void readEdits(const juce::File& editsFile, std::vector<Item>& items);

// The edits file's text for these items: pretty-printed JSON with "\r\n" line endings, one entry
// per item that needs one.
juce::String editsText(const std::vector<Item>& items);

// Replaces the edits file with the entries of these items. The write goes through a temporary
// file, so an interrupted save never leaves a half-written file. False when it cannot be written.
bool writeEdits(const juce::File& editsFile, const std::vector<Item>& items);
} // namespace hl72vault
