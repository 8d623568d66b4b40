#pragma once

#include <cstddef>

// Where the panel's typefaces come from. The plug-in links a provider that hands out the font files
// compiled into it; the artwork tool links one that hands out the files named on its command line.
namespace hl72ui
{
enum class PanelFace
{
    sans,
    sansBold,
    serifBold
};

struct FontBytes
{
    const void* data = nullptr;
    std::size_t size = 0;
};

// The raw font file of a face, or no bytes when the build has none (the fonts then fall back to the
// framework's default sans and "Georgia"). The bytes stay valid for the life of the process.
FontBytes panelTypefaceBytes(PanelFace face);
} // namespace hl72ui
