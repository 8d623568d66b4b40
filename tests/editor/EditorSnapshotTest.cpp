// Golden pictures of the painted canvas in a few drawer states and both panel layouts. A picture may
// differ from its golden by a small per-channel tolerance, and only a few pixels may differ at all; on
// failure the actual picture and a difference picture are written next to the test binary.
// HL72_UPDATE_GOLDEN=1 rewrites the goldens in the source tree instead.

#include "editor/EditorTestAccess.h"
#include "editor/PanelArt.h"
#include "support/ProcessorHarness.h"

#include <cstdlib>
#include <optional>

namespace
{
using hl72test::EditorWorld;

constexpr float kScale = 0.5f; // goldens are half size: small files, every caption still resolved
// It is compared with the largest difference among red, green, blue and alpha for each pixel. A
// difference of exactly 24 still counts as matching.
constexpr int kTolerance = 24; // per channel
// This is a share of all pixels, not a count. In a 1000 by 600 picture the test passes with up to
// 1200 differing pixels and fails at 1201.
constexpr double kMaxDifferingShare = 0.002;

// __FILE__ is the source path fixed at compile time, so goldens are read from, and written to, the
// "golden" folder beside this source file.
juce::File goldenDir()
{
    return juce::File(__FILE__).getSiblingFile("golden");
}

// Grabs the full canvas width but only its top visibleCanvasHeight rows, clipped to the canvas and
// scaled by kScale. It converts to ARGB so its pixels compare like for like with the converted
// golden.
juce::Image snapshot(Hushlock72Editor& editor)
{
    auto& canvas = editor.getCanvas();
    const juce::Rectangle<int> visible(0, 0, canvas.getWidth(), editor.visibleCanvasHeight());
    return canvas.createComponentSnapshot(visible, true, kScale).convertedToFormat(juce::Image::ARGB);
}

void compareWithGolden(const juce::Image& actual, const juce::String& name)
{
    const auto goldenFile = goldenDir().getChildFile(name + ".png");
    // Only the exact value "1" rewrites the golden. In that mode the function returns before any
    // comparison, so the shot passes whatever was painted.
    if (const char* update = std::getenv("HL72_UPDATE_GOLDEN");
        update != nullptr && juce::String(update) == "1")
    {
        goldenDir().createDirectory();
        // FileOutputStream appends to an existing file. Without the delete, the new PNG would be
        // written after the old bytes.
        goldenFile.deleteFile();
        juce::FileOutputStream out(goldenFile);
        ASSERT_TRUE(out.openedOk());
        juce::PNGImageFormat().writeImageToStream(actual, out);
        return;
    }

    // A failed ASSERT here returns only from this helper. The calling loop goes on to the next
    // shot.
    ASSERT_TRUE(goldenFile.existsAsFile())
        << "missing golden " << goldenFile.getFullPathName() << " (HL72_UPDATE_GOLDEN=1 writes it)";
    const auto golden = juce::ImageFileFormat::loadFrom(goldenFile).convertedToFormat(juce::Image::ARGB);
    // Stopping on a size mismatch keeps the pixel loop below from reading past the golden's edges.
    ASSERT_EQ(golden.getBounds(), actual.getBounds()) << name;

    // The last argument clears the image, so the diff starts fully transparent and only
    // out-of-tolerance pixels turn red.
    juce::Image diff(juce::Image::ARGB, actual.getWidth(), actual.getHeight(), true);
    int differing = 0, worst = 0;
    for (int y = 0; y < actual.getHeight(); ++y)
        for (int x = 0; x < actual.getWidth(); ++x)
        {
            const auto p = actual.getPixelAt(x, y), q = golden.getPixelAt(x, y);
            const int d =
                std::max({std::abs(p.getRed() - q.getRed()), std::abs(p.getGreen() - q.getGreen()),
                          std::abs(p.getBlue() - q.getBlue()), std::abs(p.getAlpha() - q.getAlpha())});
            worst = std::max(worst, d);
            if (d > kTolerance)
            {
                ++differing;
                diff.setPixelAt(x, y, juce::Colours::red);
            }
        }
    // The share divides the count of over-tolerance pixels by the picture's area. The worst
    // difference goes into the failure message and does not decide the outcome.
    const double share =
        static_cast<double>(differing) / static_cast<double>(actual.getWidth() * actual.getHeight());
    if (share > kMaxDifferingShare)
    {
        // The failure pictures go under the current working directory, which is not always the
        // folder holding the binary.
        const auto outDir = juce::File::getCurrentWorkingDirectory().getChildFile("snapshot-failures");
        outDir.createDirectory();
        for (const auto& [suffix, image] : {std::pair<const char*, const juce::Image*>{"actual", &actual},
                                            std::pair<const char*, const juce::Image*>{"diff", &diff}})
        {
            const auto file = outDir.getChildFile(name + "-" + suffix + ".png");
            // Deleted first for the same append reason as the golden rewrite.
            file.deleteFile();
            juce::FileOutputStream out(file);
            juce::PNGImageFormat().writeImageToStream(*image, out);
        }
        ADD_FAILURE() << name << ": " << differing << " pixels differ by more than " << kTolerance
                      << " (worst " << worst << "); pictures in " << outDir.getFullPathName();
    }
}

// One golden case. name is the PNG stem and the trace label. withArt decides whether the art is
// hidden while the editor is built. setUp runs on the opened editor before the fixed meter values
// and the single tick.
struct Shot
{
    const char* name;
    bool withArt;
    std::function<void(Hushlock72Editor&, Hushlock72Processor&)> setUp;
};
} // namespace

TEST(EditorSnapshot, CanvasMatchesTheGoldenPictures)
{
    const std::vector<Shot> shots = {
        {"art-closed", true, [](Hushlock72Editor&, Hushlock72Processor&) {}},
        {"art-both-drawers", true,
         [](Hushlock72Editor& e, Hushlock72Processor& p)
         {
             hl72test::setParam(p, "adv_musical_speed", 1.0f);
             hl72test::setParam(p, "adv_sample_mode", 1.0f);
             e.setVaultOpen(true, false);
             e.setAdvancedOpen(true, false);
         }},
        {"art-full-vault", true, [](Hushlock72Editor& e, Hushlock72Processor&) { e.setVaultFull(true); }},
        {"fallback-closed", false, [](Hushlock72Editor&, Hushlock72Processor&) {}},
        {"fallback-both-drawers", false,
         [](Hushlock72Editor& e, Hushlock72Processor& p)
         {
             hl72test::setParam(p, "adv_pitch_mode", 1.0f);
             hl72test::setParam(p, "adv_engine", 1.0f);
             e.setVaultOpen(true, false);
             e.setAdvancedOpen(true, false);
         }},
    };
    for (const auto& shot : shots)
    {
        SCOPED_TRACE(shot.name);
        // Declared before the world and the editor, so the art is already hidden when the editor
        // is built and stays hidden until both are destroyed at the end of the iteration.
        std::optional<ScopedArtUnavailable> noArt;
        if (!shot.withArt)
            noArt.emplace();
        EditorWorld world;
        auto editor = world.open();
        // Confirms that each shot really paints the layout its name claims, art or fallback.
        ASSERT_EQ(editor->hasArt(), shot.withArt);
        shot.setUp(*editor, world.proc);
        // The same meter and envelope values go into every shot. The single tick copies them into
        // the controls before the picture is taken.
        world.proc.published.inputPeakL = 0.5f;
        world.proc.published.outputPeakR = 0.2f;
        world.proc.published.envelopeLevel = 0.8f;
        editor->timerCallback();
        compareWithGolden(snapshot(*editor), shot.name);
    }
}

TEST(EditorSnapshot, IdleVaultButtonOverTheArtPaintsNothingButTheStripShowsItsPlate)
{
    EditorWorld world;
    auto editor = world.open();
    ASSERT_TRUE(editor->hasArt());
    EditorTestAccess a(*editor);
    auto& button = a.vaultButton();
    juce::Image alone(juce::Image::ARGB, button.getWidth(), button.getHeight(), true);
    {
        juce::Graphics g(alone);
        // With the rest flag set, every pixel the button paints on its own must stay fully
        // transparent.
        button.getProperties().set("artRest", true);
        button.paintEntireComponent(g, false);
    }
    for (int y = 0; y < alone.getHeight(); ++y)
        for (int x = 0; x < alone.getWidth(); ++x)
            ASSERT_EQ(alone.getPixelAt(x, y).getAlpha(), 0) << x << "," << y;

    // The canvas shows the resting plate under it, so the button is still there to find.
    const auto withPlate = snapshot(*editor);
    // The snapshot was taken while the flag was still set, so it shows the canvas drawing under a
    // resting button. The flag is then removed and a repaint asked for.
    button.getProperties().remove("artRest");
    editor->getCanvas().repaint();
    // The button bounds are in canvas units, so they are scaled by kScale into snapshot pixels.
    // The sample is taken 5 snapshot pixels below the centre.
    const auto centre = (button.getBounds().getCentre().toFloat() * kScale).toInt();
    EXPECT_NE(withPlate.getPixelAt(centre.x, centre.y + 5), juce::Colour(0xFF07111C));
}

