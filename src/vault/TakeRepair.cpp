/*
 * Rewrites the size fields of a WAV take from the file's real length. readWavLayout parses chunk
 * headers from a byte buffer only. repairTakeHeader reads the first bytes, closes the file, then
 * derives whole frames and both sizes from the length. It reopens the file for writing only when a
 * stored size or the length disagrees, and finally cuts it to whole frames plus the pad byte.
 */
#include "vault/TakeRepair.h"

#include <cstdint>
#include <cstring>

namespace hl72vault
{
namespace
{
// The writer's header is about a hundred bytes; a take never has more than this before its audio.
constexpr int kHeaderBytesRead = 4096;
constexpr juce::int64 kLargestRiffSize = 0xffffffffLL;

std::uint32_t le32(const unsigned char* p) noexcept
{
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

std::uint16_t le16(const unsigned char* p) noexcept
{
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

bool isId(const unsigned char* p, const char* id) noexcept
{
    return std::memcmp(p, id, 4) == 0;
}
} // namespace

bool readWavLayout(const void* header, std::size_t size, WavLayout& layout)
{
    const auto* bytes = static_cast<const unsigned char*>(header);

    if (bytes == nullptr || size < 12 || !isId(bytes, "RIFF") || !isId(bytes + 8, "WAVE"))
        return false;

    const auto end = static_cast<juce::int64>(size);
    bool haveFormat = false;
    int blockAlign = 0;

    // Each step needs a whole 8-byte chunk header inside the buffer; unknown chunks are skipped by
    // their size.
    for (juce::int64 pos = 12; pos + 8 <= end;)
    {
        const auto* chunk = bytes + pos;
        const auto chunkSize = static_cast<juce::int64>(le32(chunk + 4));

        if (isId(chunk, "fmt "))
        {
            // The fields read below reach offset 12 of the body, and the 16-byte minimum keeps
            // them within the buffer.
            if (chunkSize < 16 || pos + 8 + 16 > end)
                return false;

            const auto* fmt = chunk + 8;
            const auto tag = le16(fmt);
            const auto channels = le16(fmt + 2);
            blockAlign = le16(fmt + 12);

            if ((tag != 1 && tag != 3 && tag != 0xfffe) || channels == 0 || blockAlign == 0)
                return false;

            haveFormat = true;
        }
        else if (isId(chunk, "data"))
        {
            if (!haveFormat)
                return false;

            layout.dataSizeAt = pos + 4;
            layout.dataStart = pos + 8;
            layout.blockAlign = blockAlign;
            return true;
        }

        // Odd chunks carry a pad byte: a size of 17 advances 8 + 17 + 1 = 26 bytes.
        pos += 8 + chunkSize + (chunkSize & 1);
    }
    return false;
}

juce::int64 repairTakeHeader(const juce::File& file)
{
    unsigned char header[kHeaderBytesRead] = {};
    int headerBytes = 0;
    {
        juce::FileInputStream in(file);

        if (!in.openedOk())
            return -1;

        headerBytes = in.read(header, kHeaderBytesRead);
    }

    WavLayout layout;

    if (headerBytes <= 0 || !readWavLayout(header, static_cast<std::size_t>(headerBytes), layout) ||
        layout.dataSizeAt + 4 > headerBytes)
        return -1;

    const auto fileSize = file.getSize();
    // Example: data at 44, 6-byte frames, a 1051-byte file: 1007 / 6 = 167 frames, 1002 data
    // bytes, no pad, length 1046, RIFF size 1038; the 5 trailing bytes are cut.
    const auto frames = fileSize > layout.dataStart ? (fileSize - layout.dataStart) / layout.blockAlign : 0;

    if (frames <= 0)
        return 0;

    const auto dataBytes = frames * layout.blockAlign;
    const auto pad = dataBytes & 1; // RIFF chunks end on an even byte
    const auto length = layout.dataStart + dataBytes + pad;
    const auto riffSize = length - 8;

    if (riffSize > kLargestRiffSize)
        return -1;

    // Nothing is written when both sizes and the length already match.
    if (le32(header + 4) == static_cast<std::uint32_t>(riffSize) &&
        le32(header + layout.dataSizeAt) == static_cast<std::uint32_t>(dataBytes) && fileSize == length)
        return frames;

    {
        juce::FileOutputStream out(file);

        // writeInt stores little-endian, as the header fields require.
        if (!out.openedOk() || !out.setPosition(4) ||
            !out.writeInt(static_cast<int>(static_cast<std::uint32_t>(riffSize))) ||
            !out.setPosition(layout.dataSizeAt) ||
            !out.writeInt(static_cast<int>(static_cast<std::uint32_t>(dataBytes))))
            return -1;

        // Cut a partial last frame away (or add the pad byte, as zero).
        if (!out.setPosition(length) || out.truncate().failed())
            return -1;

        out.flush();

        if (out.getStatus().failed())
            return -1;
    }
    // Reads the length back to confirm the truncation took hold.
    return file.getSize() == length ? frames : -1;
}
} // namespace hl72vault
