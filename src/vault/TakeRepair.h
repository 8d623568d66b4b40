#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

namespace hl72vault
{
// Mending the header of a take whose writer never finished it: a host that crashed or was killed while
// recording, or a disk that refused part of the take. The writer puts a complete header with zero sizes
// at the start of the file and completes the sizes only when it closes, so such a file holds every
// sample that reached the disk behind a header that counts none of them.

// Where the sizes and the audio of a RIFF/WAVE file lie, as read from its first bytes.
struct WavLayout
{
    juce::int64 dataSizeAt = 0; // offset of the "data" chunk's size field
    juce::int64 dataStart = 0;  // offset of the first audio byte
    int blockAlign = 0;         // bytes per frame, all channels
};

// Reads the chunk headers of a RIFF/WAVE file from `header` (its first `size` bytes) up to the "data"
// chunk, whatever the sizes in the RIFF and data headers say. False unless the bytes hold a PCM or
// float "fmt " chunk (plain or extensible) with a frame size above 0, followed by the start of "data".
// Reads nothing outside the given bytes.
bool readWavLayout(const void* header, std::size_t size, WavLayout& layout);

// Sets the RIFF and data sizes of a take file from its length, cut to whole frames (a partial last
// frame is removed). Writes only when something differs. Returns the number of frames the file holds
// (0, and nothing changed, when it holds no whole frame), or -1 when it is not such a WAV file, is too
// long for a RIFF file, or could not be written.
juce::int64 repairTakeHeader(const juce::File& file);
} // namespace hl72vault
