/*
 * Builds the panel's fonts from typefaces whose bytes are built into the binary. It falls back to
 * platform fonts when a face's bytes are missing. loadFace turns bytes into a typeface. panelFace
 * caches the three faces on first call. f, titleFont and panelSansTypeface pick from that cache.
 * fontFrom covers the font construction that differs between framework major versions.
 */
#include "ui/PanelFonts.h"

#include "ui/PanelTypefaces.h"

#include <array>

namespace
{
juce::Typeface::Ptr loadFace(hl72ui::PanelFace face)
{
    const auto bytes = hl72ui::panelTypefaceBytes(face);
    // A null face tells callers to use their fallback.
    if (bytes.data == nullptr || bytes.size == 0)
        return nullptr;
    return juce::Typeface::createSystemTypefaceFor(bytes.data, bytes.size);
}

// The three faces, loaded once per process on first use.
const juce::Typeface::Ptr& panelFace(hl72ui::PanelFace face)
{
    // The index is the enum cast to an integer, so this order must follow the enumerators' values.
    static const std::array<juce::Typeface::Ptr, 3> faces{loadFace(hl72ui::PanelFace::sans),
                                                          loadFace(hl72ui::PanelFace::sansBold),
                                                          loadFace(hl72ui::PanelFace::serifBold)};
    return faces[static_cast<std::size_t>(face)];
}

juce::Font fontFrom(const juce::Typeface::Ptr& typeface, float size)
{
#if JUCE_MAJOR_VERSION >= 8
    return juce::Font(juce::FontOptions{}.withTypeface(typeface).withHeight(size));
#else
    return juce::Font(typeface).withHeight(size);
#endif
}
} // namespace

juce::Font f(float size, bool bold)
{
    // Without the embedded face, this returns the platform default sans at the same size and
    // weight.
    if (const auto& face = panelFace(bold ? hl72ui::PanelFace::sansBold : hl72ui::PanelFace::sans))
        return fontFrom(face, size);
#if JUCE_MAJOR_VERSION >= 8
    return juce::Font(juce::FontOptions(size, bold ? juce::Font::bold : juce::Font::plain));
#else
    return juce::Font(size, bold ? juce::Font::bold : juce::Font::plain);
#endif
}

juce::Font titleFont(float size)
{
    if (const auto& face = panelFace(hl72ui::PanelFace::serifBold))
        return fontFrom(face, size);
#if JUCE_MAJOR_VERSION >= 8
    return juce::Font(juce::FontOptions("Georgia", "Bold", size));
#else
    return juce::Font("Georgia", "Bold", size);
#endif
}

juce::Typeface::Ptr panelSansTypeface(bool bold)
{
    // Null when the face's bytes are absent.
    return panelFace(bold ? hl72ui::PanelFace::sansBold : hl72ui::PanelFace::sans);
}

juce::Font kerned(juce::Font font, float kerning)
{
    // The factor is a fraction of the font height. For example, 0.2 on a 21-unit title adds about
    // 4.2 units between glyphs.
    return font.withExtraKerningFactor(kerning);
}
