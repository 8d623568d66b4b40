/*
 * Returns the data pointer and byte size of the embedded font for each panel face when the build
 * embeds fonts. Otherwise, or for a face outside the switch, it returns an empty FontBytes.
 */
#include "ui/PanelTypefaces.h"

#if HL72_EMBEDDED_FONTS
#include "BinaryData.h"
#endif

namespace hl72ui
{
FontBytes panelTypefaceBytes(PanelFace face)
{
#if HL72_EMBEDDED_FONTS
    switch (face)
    {
    case PanelFace::sans:
        return {BinaryData::DejaVuSans_ttf, static_cast<std::size_t>(BinaryData::DejaVuSans_ttfSize)};
    case PanelFace::sansBold:
        return {BinaryData::DejaVuSansBold_ttf, static_cast<std::size_t>(BinaryData::DejaVuSansBold_ttfSize)};
    case PanelFace::serifBold:
        return {BinaryData::DejaVuSerifBold_ttf,
                static_cast<std::size_t>(BinaryData::DejaVuSerifBold_ttfSize)};
    }
#else
    (void)face;
#endif
    return {};
}
} // namespace hl72ui
