#pragma once

#include "vault/Item.h"

#include <vector>

namespace hl72vault
{
// Hidden file beside the takes that keeps their trim and fade edits (and a source that no longer
// follows from a renamed take's name), one JSON object keyed by the take's file name.
inline constexpr const char* kEditsFileName = ".hl72_edits.json";

// An edits file is about a hundred bytes per edited take and two levels deep; anything far beyond that
// is not ours, and reading it would cost the message thread its stack (the parser recurses once per
// level) or its memory.
inline constexpr juce::int64 kMaxEditsBytes = 8 << 20;
inline constexpr int kMaxEditsDepth = 8;

// True when the text's objects and arrays nest no deeper than kMaxEditsDepth (brackets inside strings
// do not count). Never recurses.
bool editsNestingWithinLimit(const juce::String& text);

// The parsed text of an edits file, or a void value when the text is longer than kMaxEditsBytes,
// nests deeper than kMaxEditsDepth or is not JSON.
juce::var parseEditsText(const juce::String& text);

// Applies the entries of a parsed edits file to the items. Anything that is not an object, a
// member of the wrong type or a missing member leaves the defaults; values are clamped to 0..1
// and a trim start not before its end resets the trim to 0..1.
void applyEdits(const juce::var& json, std::vector<Item>& items);

// Reads the edits file (missing, unreadable, too large or too deep: every item keeps its defaults).
void readEdits(const juce::File& editsFile, std::vector<Item>& items);

// The edits file's text for these items: pretty-printed JSON with "\r\n" line endings, one entry
// per item that needs one.
juce::String editsText(const std::vector<Item>& items);

// Replaces the edits file with the entries of these items. The write goes through a temporary
// file that takes the edits file's place only once every byte is on disk, so a failed or interrupted
// save leaves the previous file as it was. False when it cannot be written.
bool writeEdits(const juce::File& editsFile, const std::vector<Item>& items);
} // namespace hl72vault
