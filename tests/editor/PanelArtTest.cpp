/*
 * Checks the embedded panel art and fonts. The images must decode at fixed sizes and come back as
 * the same pixel data on each call. The knob cuts must point up, recolouring must touch only dark
 * neutral pixels inside the tinted band and outside the card, and the drawer texture must equal
 * its cut of the sheet. Nested ScopedArtUnavailable objects must hide the art until the last one
 * ends. Fonts must come from the embedded faces with one shared typeface per face and measure
 * widths that repeat exactly.
 */
#include "editor/PanelArt.h"
#include "ui/PanelFonts.h"
#include "ui/PanelTypefaces.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// The JUCE major version selects the call: from version 8 string width comes from
// GlyphArrangement, and older versions ask the Font.
float widthOf(const juce::Font& font, const juce::String& text)
{
#if JUCE_MAJOR_VERSION >= 8
    return juce::GlyphArrangement::getStringWidth(font, text);
#else
    return font.getStringWidthFloat(text);
#endif
}

// A weighted brightness used only to rank ring pixels against each other.
float luma(juce::Colour c)
{
    return 0.3f * c.getFloatRed() + 0.59f * c.getFloatGreen() + 0.11f * c.getFloatBlue();
}

// The direction (degrees clockwise from straight up) of the brightest mark on a ring of the knob
// picture cut at `cut`, the ring at `radius` times the picture's half width.
float brightestAngle(const juce::Image& image, juce::Rectangle<int> cut, float radius)
{
    const auto centre = cut.toFloat().getCentre();
    // For example, the 155-wide macro cut with ring 0.86 samples a circle of radius 0.86 × 77.5 =
    // 66.65 pixels.
    const float r = radius * 0.5f * static_cast<float>(cut.getWidth());
    float best = -1.0f;
    float bestAngle = 0.0f;
    for (int deg = 0; deg < 360; ++deg)
    {
        const float a = juce::degreesToRadians(static_cast<float>(deg));
        const auto x = juce::roundToInt(centre.x + r * std::sin(a));
        const auto y = juce::roundToInt(centre.y - r * std::cos(a));
        const float l = luma(image.getPixelAt(x, y));
        if (l > best)
        {
            best = l;
            // Angles above 180 become negative, so a pointer 2° left of top reads -2 instead of
            // 358 and falls inside the test's ±4° window. The strict comparison keeps the first of
            // several equally bright angles.
            bestAngle = static_cast<float>(deg > 180 ? deg - 360 : deg);
        }
    }
    return bestAngle;
}
} // namespace

TEST(PanelArt, ResourcesDecodeAtTheirSizes)
{
    const auto main = nanoMainArt();
    ASSERT_TRUE(main.isValid());
    EXPECT_EQ(main.getWidth(), 2752);
    EXPECT_EQ(main.getHeight(), 1536);
    EXPECT_EQ(main.getFormat(), juce::Image::ARGB);

    const auto sheet = nanoAdvancedSheet();
    ASSERT_TRUE(sheet.isValid());
    EXPECT_EQ(sheet.getWidth(), 2752);
    EXPECT_EQ(sheet.getHeight(), 1536);
    EXPECT_FALSE(sheet.hasAlphaChannel());

    const auto knob = panelKnobImage();
    ASSERT_TRUE(knob.isValid());
    EXPECT_EQ(knob.getBounds(), juce::Rectangle<int>(0, 0, 137, 137));
    const auto cap = panelCapImage();
    ASSERT_TRUE(cap.isValid());
    EXPECT_EQ(cap.getBounds(), juce::Rectangle<int>(0, 0, 54, 36));

    // Same images on every call: decoded once per process.
    EXPECT_EQ(nanoMainArt().getPixelData(), main.getPixelData());
    EXPECT_EQ(nanoAdvancedSheet().getPixelData(), sheet.getPixelData());
}

TEST(PanelArt, KnobPicturesPointStraightUp)
{
    // The look turns these cuts about their centres, so each must show its pointer at twelve o'clock.
    const auto main = nanoMainArt();
    const auto sheet = nanoAdvancedSheet();
    ASSERT_TRUE(main.isValid());
    ASSERT_TRUE(sheet.isValid());

    struct Cut
    {
        const char* name;
        const juce::Image* image;
        juce::Rectangle<int> area;
        float ring;
    };
    const Cut cuts[] = {
        {"macro knob", &main, {175, 1255, 155, 155}, 0.86f},
        {"trim knob", &main, {2310, 0, 210, 210}, 0.58f},
        {"drawer knob", &sheet, {120, 260, 280, 280}, 0.45f},
    };
    for (const auto& cut : cuts)
        EXPECT_NEAR(brightestAngle(*cut.image, cut.area, cut.ring), 0.0f, 4.0f) << cut.name;
}

TEST(PanelArt, RecolouringTintsOnlyDarkNeutralPixelsOutsideTheCard)
{
    struct Case
    {
        const char* what;
        int x, y;
        juce::uint32 in;
        juce::uint32 out; // expected result (equal to `in` when the pixel is left alone)
    };
    // Tint target FF155E99, blended by 0.1 + 0.17 * (0.6 - v), v the brightest channel.
    const Case cases[] = {
        {"black: strongest tint (0.202)", 400, 100, 0xFF000000, 0xFF04131F},
        {"dark grey 30: tint 0.17", 400, 101, 0xFF303030, 0xFF2B3842},
        {"grey just under 0.6", 400, 102, 0xFF989898, 0xFF8B9298},
        {"grey just over 0.6: too bright", 400, 103, 0xFF9A9A9A, 0xFF9A9A9A},
        {"warm brass", 400, 104, 0xFF6E5A34, 0xFF6E5A34},
        {"dark red", 400, 105, 0xFF6E1F1A, 0xFF6E1F1A},
        {"clearly blue", 400, 106, 0xFF102A45, 0xFF102A45},
        {"card, top-left corner", 761, 246, 0xFF303030, 0xFF303030},
        {"card, bottom-right corner", 1404, 1164, 0xFF303030, 0xFF303030},
        {"left of the card", 760, 600, 0xFF303030, 0xFF2B3842},
        {"above the card", 1000, 245, 0xFF303030, 0xFF2B3842},
        {"right of the card", 1405, 600, 0xFF303030, 0xFF2B3842},
        {"below the card", 1000, 1165, 0xFF303030, 0xFF2B3842},
        {"left margin", 81, 300, 0xFF303030, 0xFF303030},
        {"first tinted column", 82, 300, 0xFF303030, 0xFF2B3842},
        {"last tinted column", 2670, 300, 0xFF303030, 0xFF2B3842},
        {"right margin", 2671, 300, 0xFF303030, 0xFF303030},
    };

    // The image is cleared to black and only the listed pixels are set. It starts as RGB, so the
    // test also sees recolouring change the format.
    juce::Image art(juce::Image::RGB, 2752, 1536, true);
    for (const auto& c : cases)
        art.setPixelAt(c.x, c.y, juce::Colour(c.in));

    // Worked case for dark grey 30: its brightest channel is 48/255 ≈ 0.188, so the blend is 0.1 +
    // 0.17 × 0.412 ≈ 0.170. Grey 98 is 152/255 ≈ 0.596 and still gets a blend of about 0.1007,
    // while grey 9A is 154/255 ≈ 0.604 and is left alone.
    recolourMainArt(art);
    EXPECT_EQ(art.getFormat(), juce::Image::ARGB);

    for (const auto& c : cases)
    {
        const auto got = art.getPixelAt(c.x, c.y);
        const juce::Colour want(c.out);
        EXPECT_EQ(got.getAlpha(), 255) << c.what;
        // One level of slack on each channel absorbs rounding in the blend.
        EXPECT_NEAR(got.getRed(), want.getRed(), 1) << c.what;
        EXPECT_NEAR(got.getGreen(), want.getGreen(), 1) << c.what;
        EXPECT_NEAR(got.getBlue(), want.getBlue(), 1) << c.what;
    }

    // A null image must come out still invalid.
    juce::Image empty;
    recolourMainArt(empty);
    EXPECT_FALSE(empty.isValid());
}

TEST(PanelArt, DrawerTextureIsTheSheetCut)
{
    const auto sheet = nanoAdvancedSheet();
    const auto texture = nanoDrawerTexture();
    ASSERT_TRUE(sheet.isValid());
    ASSERT_TRUE(texture.isValid());
    // Four corners and one inside point show that the 220-square texture is the sheet area whose
    // top-left is at (1050, 460).
    ASSERT_EQ(texture.getBounds(), juce::Rectangle<int>(0, 0, 220, 220));
    for (const auto& p : {juce::Point<int>(0, 0), juce::Point<int>(219, 0), juce::Point<int>(0, 219),
                          juce::Point<int>(219, 219), juce::Point<int>(110, 57)})
        EXPECT_EQ(texture.getPixelAt(p.x, p.y).getARGB(), sheet.getPixelAt(1050 + p.x, 460 + p.y).getARGB());
}

TEST(PanelArt, ScopedArtUnavailableHidesTheArtWhileItLives)
{
    ASSERT_TRUE(nanoMainArt().isValid());
    {
        // The inner object ending does not bring the art back while the outer one lives. The knob
        // image is never hidden.
        const ScopedArtUnavailable outer;
        {
            const ScopedArtUnavailable inner;
            EXPECT_FALSE(nanoMainArt().isValid());
        }
        EXPECT_FALSE(nanoMainArt().isValid());
        EXPECT_FALSE(nanoAdvancedSheet().isValid());
        EXPECT_FALSE(nanoDrawerTexture().isValid());
        EXPECT_TRUE(panelKnobImage().isValid());
    }
    EXPECT_TRUE(nanoMainArt().isValid());
    EXPECT_TRUE(nanoAdvancedSheet().isValid());
    EXPECT_TRUE(nanoDrawerTexture().isValid());
}

TEST(PanelFonts, UseTheEmbeddedTypefaces)
{
    // Builds without embedded font bytes skip the test and do not fail it.
    if (hl72ui::panelTypefaceBytes(hl72ui::PanelFace::sans).size == 0)
        GTEST_SKIP() << "this build embeds no fonts";

    EXPECT_EQ(f(12.0f, false).getTypefaceName(), "DejaVu Sans");
    EXPECT_EQ(f(12.0f, true).getTypefaceName(), "DejaVu Sans");
    EXPECT_TRUE(f(12.0f, true).getTypefaceStyle().containsIgnoreCase("Bold"));
    EXPECT_FALSE(f(12.0f, false).getTypefaceStyle().containsIgnoreCase("Bold"));
    EXPECT_EQ(titleFont(21.0f).getTypefaceName(), "DejaVu Serif");
    EXPECT_TRUE(titleFont(21.0f).getTypefaceStyle().containsIgnoreCase("Bold"));
    // The requested size becomes the font height exactly.
    EXPECT_FLOAT_EQ(f(9.5f, true).getHeight(), 9.5f);
    EXPECT_FLOAT_EQ(titleFont(33.0f).getHeight(), 33.0f);

    // One typeface object per face for the whole process.
    EXPECT_EQ(f(10.0f, true).getTypefacePtr().get(), f(14.0f, true).getTypefacePtr().get());
    EXPECT_NE(f(10.0f, true).getTypefacePtr().get(), f(10.0f, false).getTypefacePtr().get());
}

TEST(PanelFonts, TextWidthsAreStable)
{
    const juce::String caption("DETECT. CAPTURE. TRANSFORM.");
    // Three more measurements of the same kerned caption must return exactly this width, not just
    // a close one.
    const float width = widthOf(kerned(f(11.0f, true), 0.22f), caption);
    EXPECT_GT(width, 0.0f);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(widthOf(kerned(f(11.0f, true), 0.22f), caption), width);

    // Kerning widens, bold widens.
    EXPECT_GT(width, widthOf(f(11.0f, true), caption));
    EXPECT_GT(widthOf(f(11.0f, true), caption), widthOf(f(11.0f, false), caption));
    // The title face must give the same width on repeated measurement too.
    EXPECT_EQ(widthOf(titleFont(33.0f), "HUSHLOCK 72"), widthOf(titleFont(33.0f), "HUSHLOCK 72"));
}
