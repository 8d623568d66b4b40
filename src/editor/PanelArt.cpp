/*
 * Decodes the embedded panel pictures lazily into function-local statics, so each one is decoded
 * at most once per process and then kept until exit; the public getters return those cached images
 * by value. The main art is recoloured once, straight after decoding, and the drawer texture is a
 * region cut from the sheet. A process-wide counter, raised and lowered by ScopedArtUnavailable,
 * makes the three panel getters return empty images while any guard lives, without touching the
 * cached statics. The knob and cap images go through the framework's image cache instead and
 * ignore that counter.
 */
#include "editor/PanelArt.h"

#include "BinaryData.h"

#include <atomic>

namespace
{
// A counter rather than a flag, so nested guards work: with two guards alive the value is 2, and
// ending one leaves it at 1, which still suppresses the art.
std::atomic<int> artUnavailable{0};

bool artSuppressed() noexcept
{
    return artUnavailable.load(std::memory_order_acquire) > 0;
}

juce::Image decodeResource(const void* data, int size)
{
    // A missing or empty resource gives an invalid image, which the callers treat as no art.
    if (data == nullptr || size <= 0)
        return {};
    return juce::ImageFileFormat::loadFrom(data, static_cast<size_t>(size));
}

const juce::Image& mainArt()
{
    // The lambda runs only on the first call, since a local static is initialised once, so the
    // recolouring cost is paid once per process.
    static const juce::Image art = []
    {
        auto image = decodeResource(BinaryData::nano_main_png, BinaryData::nano_main_pngSize);
        if (image.isValid())
            recolourMainArt(image);
        return image;
    }();
    return art;
}

const juce::Image& advancedSheet()
{
    static const juce::Image sheet =
        decodeResource(BinaryData::nano_advanced_sheet_png, BinaryData::nano_advanced_sheet_pngSize);
    return sheet;
}

const juce::Image& drawerTexture()
{
    static const juce::Image texture = []
    {
        const auto& sheet = advancedSheet();
        const juce::Rectangle<int> cut(1050, 460, 220, 220);
        // The cut must lie wholly inside the sheet; an undecoded or smaller sheet gives an invalid
        // texture rather than a partial one.
        if (!sheet.isValid() || !sheet.getBounds().contains(cut))
            return juce::Image();
        return sheet.getClippedImage(cut);
    }();
    return texture;
}

// The tint that dark neutral areas take, and the artwork area the tint applies to (pixels).
constexpr float tintR = 0x15 / 255.0f;
constexpr float tintG = 0x5E / 255.0f;
constexpr float tintB = 0x99 / 255.0f;
constexpr int tintFirstX = 82;
constexpr int tintLastX = 2670;
// Pixels inside this rectangle are skipped by the recolour loop, so the card keeps its drawn
// colours.
const juce::Rectangle<int> cardArea = juce::Rectangle<int>::leftTopRightBottom(761, 246, 1405, 1165);

// One pixel of the recolouring, on straight (not premultiplied) 8-bit channels.
inline void recolourPixel(juce::uint8& red, juce::uint8& green, juce::uint8& blue) noexcept
{
    const float r = red / 255.0f;
    const float g = green / 255.0f;
    const float b = blue / 255.0f;

    // With a mid grey (50, 50, 50) all channels are about 0.196: the warm test fails, the blue
    // test fails (0.231 is not below 0.196), v is under 0.6, and blue is at least 84% of red, so
    // the grey is tinted.
    if (b * 1.08f < r && g * 0.86f < r) // warm: brass, red
        return;
    if (r * 1.18f < b && r * 1.18f < g) // already clearly blue
        return;
    const float v = juce::jmax(r, g, b);
    if (v >= 0.6f)
        return;
    // Lets through only pixels where blue or green comes close to red, so reddish pixels that
    // missed the warm test keep their colour.
    if (!(r * 0.84f <= b || r * 0.92f <= g))
        return;

    // The strength runs from 0.1 at v = 0.6 up to about 0.2 at black, so darker pixels move
    // further towards the tint; the grey above gets t of about 0.169.
    const float t = 0.1f + 0.17f * (0.6f - v);
    const auto mix = [t](float from, float to)
    { return static_cast<juce::uint8>(juce::roundToInt((from + (to - from) * t) * 255.0f)); };
    red = mix(r, tintR);
    green = mix(g, tintG);
    blue = mix(b, tintB);
}
} // namespace

juce::Image nanoMainArt()
{
    // Checked before the static is first touched, so under a guard the picture is not even
    // decoded.
    if (artSuppressed())
        return {};
    return mainArt();
}

juce::Image nanoAdvancedSheet()
{
    if (artSuppressed())
        return {};
    return advancedSheet();
}

juce::Image nanoDrawerTexture()
{
    if (artSuppressed())
        return {};
    return drawerTexture();
}

juce::Image panelKnobImage()
{
    return juce::ImageCache::getFromMemory(BinaryData::knob_png, BinaryData::knob_pngSize);
}

juce::Image panelCapImage()
{
    return juce::ImageCache::getFromMemory(BinaryData::cap_png, BinaryData::cap_pngSize);
}

void recolourMainArt(juce::Image& art)
{
    if (!art.isValid())
        return;
    // Converting first makes each pixel a PixelARGB, which the cast below relies on.
    art = art.convertedToFormat(juce::Image::ARGB);

    const juce::Image::BitmapData data(art, juce::Image::BitmapData::readWrite);
    // Clamps the tint range to the image, so a narrower picture never reads past its right edge.
    const int lastX = juce::jmin(tintLastX, data.width - 1);
    for (int y = 0; y < data.height; ++y)
    {
        const bool rowCrossesCard = y >= cardArea.getY() && y < cardArea.getBottom();
        for (int x = tintFirstX; x <= lastX; ++x)
        {
            if (rowCrossesCard && x >= cardArea.getX() && x < cardArea.getRight())
            {
                // Jumps to the card's last column, so the loop's ++x lands on the first column
                // past the card in one step.
                x = cardArea.getRight() - 1;
                continue;
            }
            auto* pixel = reinterpret_cast<juce::PixelARGB*>(data.getPixelPointer(x, y));
            const auto alpha = pixel->getAlpha();
            // Fully transparent pixels have no colour to change.
            if (alpha == 0)
                continue;
            // The recolour works on straight channels, so translucent pixels are unpremultiplied
            // first and premultiplied again afterwards; opaque pixels are the same either way.
            if (alpha != 255)
                pixel->unpremultiply();
            auto red = pixel->getRed();
            auto green = pixel->getGreen();
            auto blue = pixel->getBlue();
            recolourPixel(red, green, blue);
            pixel->setARGB(alpha, red, green, blue);
            if (alpha != 255)
                pixel->premultiply();
        }
    }
}

ScopedArtUnavailable::ScopedArtUnavailable()
{
    artUnavailable.fetch_add(1, std::memory_order_acq_rel);
}

ScopedArtUnavailable::~ScopedArtUnavailable()
{
    artUnavailable.fetch_sub(1, std::memory_order_acq_rel);
}
