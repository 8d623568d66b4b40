#pragma once

#include <juce_graphics/juce_graphics.h>

// The panel palette: night blue, ice and brass. Shared by the look, the widgets and the painted panel.
namespace HLCol
{
inline const juce::Colour bg{0xFF070E17};
inline const juce::Colour panel{0xFF16293D};
inline const juce::Colour panelDeep{0xFF0C1929};
inline const juce::Colour border{0xFF2A4A68};
inline const juce::Colour borderHi{0xFF3F6A92};
inline const juce::Colour accent{0xFF7FB9DF};
inline const juce::Colour ink{0xFFC9E4F8};
inline const juce::Colour white{0xFFEAF4FC};
inline const juce::Colour dim{0xFF7FA2BD};
inline const juce::Colour sub{0xFF3D5A76};
inline const juce::Colour track{0xFF050D18};
inline const juce::Colour fill{0xFF3E85BC};
inline const juce::Colour cap1{0xFFE4EAF0};
inline const juce::Colour cap2{0xFF767E86};
inline const juce::Colour red{0xFFB23A32};
inline const juce::Colour redDeep{0xFF6E1F1A};
inline const juce::Colour ledRed{0xFFFF4633};
inline const juce::Colour meter{0xFF59D9E8};
inline const juce::Colour valBg{0xFF07111E};
inline const juce::Colour iceLight{0xFFE4F0FA};
inline const juce::Colour iceDeep{0xFFAACCE7};
inline const juce::Colour iceEdge{0xFF6E93B4};
inline const juce::Colour navy{0xFF1D3A54};

// Colour c with its alpha byte replaced ("c α aa").
inline juce::Colour withAlphaByte(juce::Colour c, juce::uint8 alpha) noexcept { return c.withAlpha(alpha); }
} // namespace HLCol
