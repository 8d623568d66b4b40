#pragma once

#include "vault/Store.h"

#include <juce_core/juce_core.h>

namespace hl72vault
{
// The hand-off file of a take: what a drag out of the drawer or an export hands over.
// Message thread only; a render runs synchronously.

// The render of a take's edits: vault folder / "Edits" / (name + "_edit.wav").
juce::File editRenderFile(const Item& item);

// The take itself when it has no edits; otherwise a fresh render of its trim region with its fades
// (stereo 24-bit WAV at the take's rate) into editRenderFile(), replacing the previous render.
// An empty file with `error` set on failure; a failed render never leaves a partial file behind,
// and a previous render stays in place until the new one is complete.
juce::File fileForHandoff(const Store& store, int row, juce::String& error);

// Renders the trim region of `item` with its fades into `output` (written beside it under a
// temporary name, then moved into place). Used by fileForHandoff(); false with `error` set on failure.
bool renderEdit(const Item& item, const juce::File& output, juce::String& error);
} // namespace hl72vault
