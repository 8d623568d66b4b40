/*
 * Loads three font files into static memory blocks and serves their bytes as the panel typefaces
 * through `hl72ui::panelTypefaceBytes`. `loadArtgenFonts` must succeed first; until then, or after
 * it fails, every face returns empty bytes.
 */
#include "ArtgenFonts.h"

#include "ui/PanelTypefaces.h"

#include <array>

namespace
{
// A function-local static holds the blocks, so the bytes handed out stay valid until the fonts are
// loaded again.
std::array<juce::MemoryBlock, 3>& fontFiles()
{
    static std::array<juce::MemoryBlock, 3> files;
    return files;
}
} // namespace

bool loadArtgenFonts(const juce::File& sans, const juce::File& sansBold, const juce::File& serifBold)
{
    auto& files = fontFiles();
    const std::array<juce::File, 3> paths{sans, sansBold, serifBold};
    for (std::size_t i = 0; i < paths.size(); ++i)
    {
        // Any unreadable or empty file clears all three blocks, so either every font is loaded or
        // none is.
        if (!paths[i].loadFileAsData(files[i]) || files[i].isEmpty())
        {
            for (auto& f : files)
                f.reset();
            return false;
        }
    }
    return true;
}

namespace hl72ui
{
FontBytes panelTypefaceBytes(PanelFace face)
{
    // The face's numeric value picks the slot, in the order sans, sans bold, serif bold given to
    // `loadArtgenFonts`; the bytes point into that stored block.
    const auto& file = fontFiles()[static_cast<std::size_t>(face)];
    if (file.isEmpty())
        return {};
    return {file.getData(), file.getSize()};
}
} // namespace hl72ui
