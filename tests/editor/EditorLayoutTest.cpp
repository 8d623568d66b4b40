// The window's geometry and wiring: every drawer state in both panel layouts keeps its controls on
// screen and apart, the drawers grow the window and persist, the start scale, and each control moving
// its parameter (and following the host).

#include "editor/EditorTestAccess.h"
#include "editor/PanelArt.h"
#include "support/ProcessorHarness.h"

#include <functional>
#include <optional>

namespace
{
using hl72test::EditorWorld;

// The order must match the names array in nameOf, which is indexed by the enum's value.
enum class Drawers
{
    closed,
    advanced,
    vault,
    both,
    full
};

void enter(Hushlock72Editor& e, Drawers d)
{
    switch (d)
    {
    case Drawers::closed:
        break;
    case Drawers::advanced:
        // Opening both drawers means opening the vault first, then advanced; the full vault is
        // entered on its own.
        e.setAdvancedOpen(true, true);
        break;
    case Drawers::vault:
        e.setVaultOpen(true, true);
        break;
    case Drawers::both:
        e.setVaultOpen(true, true);
        e.setAdvancedOpen(true, true);
        break;
    case Drawers::full:
        e.setVaultFull(true);
        break;
    }
}

const char* nameOf(Drawers d)
{
    const char* names[] = {"closed", "advanced", "vault", "both", "full vault"};
    return names[static_cast<int>(d)];
}

// Both layouts: with the panel art, and the painted fallback used when the art does not decode.
void forBothLayouts(const std::function<void(bool withArt)>& body)
{
    // The art run comes first, before ScopedArtUnavailable exists; the guard lasts only for the
    // fallback run.
    body(true);
    const ScopedArtUnavailable noArt;
    body(false);
}
} // namespace

TEST(EditorLayout, EveryDrawerStateKeepsItsControlsVisibleAndApart)
{
    forBothLayouts(
        [](bool withArt)
        {
            for (auto state :
                 {Drawers::closed, Drawers::advanced, Drawers::vault, Drawers::both, Drawers::full})
            {
                SCOPED_TRACE(juce::String(nameOf(state)) + (withArt ? " with art" : " fallback"));
                EditorWorld world;
                auto editor = world.open();
                // Confirms that the guard switched the layout, so each half tests the layout it
                // claims to.
                ASSERT_EQ(editor->hasArt(), withArt);
                enter(*editor, state);
                EditorTestAccess access(*editor);

                const int visibleHeight = editor->visibleCanvasHeight();
                // The window's pixel height is the visible canvas height in units times the UI
                // scale, rounded.
                EXPECT_EQ(editor->getHeight(),
                          juce::roundToInt(static_cast<float>(visibleHeight) * editor->getUiScale()));
                const juce::Rectangle<int> visibleCanvas(0, 0, Hushlock72Editor::kCanvasWidth, visibleHeight);

                std::vector<std::pair<juce::String, juce::Rectangle<int>>> shown;
                for (auto& [name, c] : access.controls())
                {
                    // Hidden controls are skipped; only what is shown must fit the canvas and stay
                    // apart.
                    if (!c->isVisible())
                        continue;
                    {
                        EXPECT_TRUE(visibleCanvas.contains(c->getBounds()))
                            << name << " at " << c->getBounds().toString() << " outside "
                            << visibleCanvas.toString();
                        EXPECT_FALSE(c->getBounds().isEmpty()) << name;
                        shown.emplace_back(name, c->getBounds());
                    }
                }
                // More than 15 visible controls guards against a state that passes by hiding
                // almost everything.
                EXPECT_GT(shown.size(), 15u);
                for (size_t i = 0; i < shown.size(); ++i)
                    for (size_t j = i + 1; j < shown.size(); ++j)
                    {
                        // Neighbouring envelope faders share their edge unit; anything more is an overlap.
                    const auto common = shown[i].second.getIntersection(shown[j].second);
                    // An overlap of at most 1 unit in width or height is accepted; anything larger
                    // fails.
                    EXPECT_FALSE(common.getWidth() > 1 && common.getHeight() > 1)
                            << shown[i].first << " " << shown[i].second.toString() << " overlaps "
                            << shown[j].first << " " << shown[j].second.toString();
                    }
            }
        });
}

TEST(EditorLayout, ControlsSitWhereTheLayoutTablesPutThem)
{
    struct Case
    {
        bool withArt;
        std::function<juce::Component&(EditorTestAccess&)> control;
        juce::Rectangle<int> bounds;
    };
    const std::vector<Case> cases = {
        {true, [](EditorTestAccess& a) -> juce::Component& { return a.power(); }, {44, 29, 34, 34}},
        {true, [](EditorTestAccess& a) -> juce::Component& { return a.freeze(); }, {70, 166, 98, 270}},
        {true, [](EditorTestAccess& a) -> juce::Component& { return a.macro(0); }, {61, 533, 104, 94}},
        {true,
         [](EditorTestAccess& a) -> juce::Component& { return a.macro(6); },
         {61 + 6 * 158, 533, 104, 94}},
        {true, [](EditorTestAccess& a) -> juce::Component& { return a.card(); }, {347, 105, 241, 382}},
        {true, [](EditorTestAccess& a) -> juce::Component& { return a.vaultButton(); }, {412, 668, 160, 34}},
        {true, [](EditorTestAccess& a) -> juce::Component& { return a.sampleModeBox(); }, {136, 791, 92, 26}},
        {true, [](EditorTestAccess& a) -> juce::Component& { return a.record(); }, {40, 763, 168, 48}},
        {false, [](EditorTestAccess& a) -> juce::Component& { return a.power(); }, {12, 32, 32, 32}},
        {false, [](EditorTestAccess& a) -> juce::Component& { return a.freeze(); }, {32, 188, 96, 340}},
        {false, [](EditorTestAccess& a) -> juce::Component& { return a.card(); }, {328, 134, 220, 436}},
        {false, [](EditorTestAccess& a) -> juce::Component& { return a.vaultButton(); }, {420, 766, 160, 30}},
        // The fallback panel is 87 units taller, so its drawers sit 87 units lower.
        {false,
         [](EditorTestAccess& a) -> juce::Component& { return a.sampleModeBox(); },
         {136, 878, 92, 26}},
        {false, [](EditorTestAccess& a) -> juce::Component& { return a.record(); }, {40, 850, 168, 48}},
    };
    forBothLayouts(
        [&](bool withArt)
        {
            EditorWorld world;
            auto editor = world.open();
            // The vault is opened so that the record button and the sample mode box are laid out.
            editor->setVaultOpen(true, false);
            EditorTestAccess access(*editor);
            for (const auto& c : cases)
            {
                if (c.withArt == withArt)
                {
                    EXPECT_EQ(c.control(access).getBounds(), c.bounds) << (withArt ? "art" : "fallback");
                }
            }
            // Only the art layout has a photo area on the card; the fallback leaves it empty.
            EXPECT_EQ(access.card().photoArea,
                      withArt ? juce::Rectangle<int>(18, 102, 104, 96) : juce::Rectangle<int>());
        });
}

TEST(EditorLayout, DrawerTransitionsGrowTheWindowAndPersistTheirFlags)
{
    EditorWorld world;
    auto editor = world.open();
    EditorTestAccess access(*editor);
    auto& state = world.proc.apvts.state;
    const float scale = editor->getUiScale();
    // Converts canvas units to pixels at the current scale; it is used for both height and width.
    auto heightFor = [scale](int units) { return juce::roundToInt(static_cast<float>(units) * scale); };

    struct Step
    {
        const char* what;
        std::function<void()> act;
        int height;
        std::optional<int> vaultY; // record panel's top, when the vault shows
        bool advSaved, vaultSaved;
    };
    // Each drawer adds 252 units: 713 → 965 with the vault and 1217 with advanced as well. The
    // full vault is always 800 units, and going back restores the drawer height before it. The
    // record panel sits 12 units below whatever is above it: 725, 977, or 12 in the full vault.
    const std::vector<Step> steps = {
        {"start", [] {}, 713, std::nullopt, false, false},
        {"VAULT", [&] { access.vaultButton().triggerClick(); }, 965, 725, false, true},
        {"ADVANCED", [&] { access.advancedButton().triggerClick(); }, 1217, 977, true, true},
        {"EXPAND", [&] { access.expandButton().triggerClick(); }, 800, 12, true, true},
        {"BACK TO PLUGIN", [&] { access.expandButton().triggerClick(); }, 1217, 977, true, true},
        {"HIDE ADVANCED", [&] { access.advancedButton().triggerClick(); }, 965, 725, false, true},
        {"EXPAND again", [&] { access.expandButton().triggerClick(); }, 800, 12, false, true},
        {"BACK again", [&] { access.expandButton().triggerClick(); }, 965, 725, false, true},
        {"HIDE VAULT", [&] { access.vaultButton().triggerClick(); }, 713, std::nullopt, false, false},
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE(step.what);
        step.act();
        // Runs the message loop briefly so that asynchronous work triggered by the click takes
        // effect before checking.
        juce::MessageManager::getInstance()->runDispatchLoopUntil(1);
        EXPECT_EQ(editor->getHeight(), heightFor(step.height));
        // The width stays at 1180 units in every state.
        EXPECT_EQ(editor->getWidth(), heightFor(1180));
        if (step.vaultY)
        {
            EXPECT_EQ(access.vaultRecPanel().getY(), *step.vaultY);
            EXPECT_TRUE(access.record().isVisible());
        }
        else
        {
            EXPECT_FALSE(access.record().isVisible());
        }
        // The advanced flag stays saved while the full vault hides it, so going back reopens the
        // advanced drawer.
        EXPECT_EQ(static_cast<bool>(state.getProperty("advOpen", false)), step.advSaved);
        EXPECT_EQ(static_cast<bool>(state.getProperty("vaultOpen", false)), step.vaultSaved);
    }
}

TEST(EditorLayout, FullVaultHidesTheMainPanelAndShowsClearVault)
{
    EditorWorld world;
    auto editor = world.open();
    EditorTestAccess access(*editor);
    editor->setVaultFull(true);
    EXPECT_FALSE(access.freeze().isVisible());
    EXPECT_FALSE(access.power().isVisible());
    EXPECT_FALSE(access.zoomButton().isVisible());
    // The full vault swaps the main panel controls for the clear vault button and relabels the
    // expand button.
    EXPECT_TRUE(access.clearVaultButton().isVisible());
    EXPECT_EQ(access.expandButton().getButtonText(), "BACK TO PLUGIN");
    editor->setVaultFull(false);
    EXPECT_TRUE(access.freeze().isVisible());
    EXPECT_FALSE(access.clearVaultButton().isVisible());
    // Leaving the full vault returns to the vault drawer, not to the closed panel.
    EXPECT_TRUE(editor->isVaultOpen());
}

TEST(EditorLayout, CaptureKnobsFollowEngineModeAndTrigger)
{
    EditorWorld world;
    auto editor = world.open();
    EditorTestAccess a(*editor);
    editor->setAdvancedOpen(true, false);

    struct Case
    {
        float engine, sampleMode, trigger;
        bool sampleTime, syncDiv, mode, quant, trig, beatShape;
    };
    const Case cases[] = {
        {0, 0, 0, true, false, true, true, false, false},   // Freeze, FREE
        {0, 1, 0, false, true, true, true, false, false},   // Freeze, SYNC: sync knob in the same place
        {1, 0, 0, false, false, false, false, true, false}, // Stakeout SHAPER
        {1, 1, 1, false, false, false, false, true, true},  // Stakeout BEAT: the shape box shows
    };
    for (const auto& c : cases)
    {
        hl72test::setParam(world.proc, "adv_engine", c.engine);
        hl72test::setParam(world.proc, "adv_sample_mode", c.sampleMode);
        hl72test::setParam(world.proc, "adv_stakeout_trig", c.trigger);
        // Visibility is refreshed explicitly after the parameters are set directly on the
        // processor.
        editor->updateCaptureKnobVisibility();
        EXPECT_EQ(a.sampleTime().isVisible(), c.sampleTime);
        EXPECT_EQ(a.syncDiv().isVisible(), c.syncDiv);
        EXPECT_EQ(a.sampleModeBox().isVisible(), c.mode);
        EXPECT_EQ(a.quantBox().isVisible(), c.quant);
        EXPECT_EQ(a.stakeoutTrigBox().isVisible(), c.trig);
        EXPECT_EQ(a.stakeoutBeatBox().isVisible(), c.beatShape);
    }
    // The sync division knob shares the sample time knob's exact bounds, since only one of them
    // shows at a time.
    EXPECT_EQ(a.syncDiv().getBounds(), a.sampleTime().getBounds());
    editor->setAdvancedOpen(false, false);
    // Closing the advanced drawer hides the beat shape box whatever the trigger mode.
    EXPECT_FALSE(a.stakeoutBeatBox().isVisible());
}

TEST(EditorLayout, StartScale)
{
    struct Case
    {
        double saved;
        juce::Rectangle<int> userArea;
        float expected;
    };
    // The saved scale counts only between 0.3 and 2.5, exclusive, and the result is clamped to at
    // least 0.5. With no saved scale, 1080 pixels give (1080 - 96) / 965 ≈ 1.02, so min(1, 1.02) ·
    // 0.8 = 0.8. A 600-pixel screen gives 504 / 965 · 0.8 ≈ 0.418, which is clamped to 0.5.
    const Case cases[] = {
        {0.0, {}, 0.8f},                   // no display: 0.8
        {0.3, {}, 0.8f},                   // too small: ignored
        {2.5, {}, 0.8f},                   // too large: ignored
        {0.45, {}, 0.5f},                  // accepted, then clamped
        {1.5, {0, 0, 1920, 1080}, 1.5f},   // a saved scale wins
        {0.0, {0, 0, 1920, 1080}, 0.8f},   // fits: min(1, 1.02) x 0.8
        {0.0, {0, 0, 1280, 720}, 0.5173f}, // height-bound: (720 - 96) / 965 x 0.8
        {0.0, {0, 0, 800, 600}, 0.5f},     // too small a screen: clamped
    };
    for (const auto& c : cases)
        EXPECT_NEAR(Hushlock72Editor::startScale(c.saved, c.userArea), c.expected, 1e-4)
            << c.saved << " " << c.userArea.toString();

    EditorWorld world;
    // A saved scale in the state opens the editor at that scale: 1180 · 1.25 = 1475 pixels wide.
    world.proc.apvts.state.setProperty("guiScale2", 1.25, nullptr);
    auto editor = world.open();
    EXPECT_FLOAT_EQ(editor->getUiScale(), 1.25f);
    EXPECT_EQ(editor->getWidth(), 1475);
    // Resizing to the unscaled canvas size writes the scale back to the state as 1.0.
    editor->setSize(1180, 713);
    EXPECT_DOUBLE_EQ(static_cast<double>(world.proc.apvts.state.getProperty("guiScale2")), 1.0);
}

TEST(EditorLayout, ReopeningRestoresViewSettings)
{
    EditorWorld world;
    {
        // Each editor lives in its own scope and is destroyed before the next opens, so the second
        // editor can only learn these settings from the saved state.
        auto editor = world.open();
        editor->setAdvancedOpen(true, true);
        EditorTestAccess(*editor).card().onCapDisplayChanged(false);
    }
    {
        auto editor = world.open();
        EXPECT_TRUE(editor->isAdvancedOpen());
        EXPECT_FALSE(editor->isVaultOpen());
        EXPECT_FALSE(EditorTestAccess(*editor).card().capDisplay);
    }
    // A full vault flag in the state opens the editor at the full vault's 800-unit height.
    world.proc.apvts.state.setProperty("vaultFull", true, nullptr);
    auto editor = world.open();
    EXPECT_TRUE(editor->isVaultFull());
    EXPECT_EQ(editor->getHeight(), juce::roundToInt(800.0f * editor->getUiScale()));
}

TEST(EditorWiring, ControlsMoveTheirParametersAndFollowTheHost)
{
    EditorWorld world;
    auto editor = world.open();
    EditorTestAccess a(*editor);
    auto& proc = world.proc;

    // A synchronous notification writes the slider value straight to the parameter; setting the
    // parameter from the host side then moves the slider back.
    a.freeze().setValue(80.0, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ(hl72test::rawParam(proc, "freeze"), 80.0f);
    hl72test::setParam(proc, "freeze", 25.0f);
    EXPECT_DOUBLE_EQ(a.freeze().getValue(), 25.0);

    hl72test::setParam(proc, "adv_engine", 1.0f);
    // Combo box ids run one above the choice index: engine 1 shows as id 2, and selecting id 1
    // sets 0.
    EXPECT_EQ(a.engineBox().getSelectedId(), 2);
    a.engineBox().setSelectedId(1, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ(hl72test::rawParam(proc, "adv_engine"), 0.0f);

    a.power().triggerClick();
    // The power click's effect is checked only after the message loop has run.
    juce::MessageManager::getInstance()->runDispatchLoopUntil(1);
    EXPECT_FLOAT_EQ(hl72test::rawParam(proc, "bypass"), 1.0f);
    hl72test::setParam(proc, "arm", 1.0f);
    EXPECT_TRUE(a.arm().getToggleState());
}

TEST(EditorWiring, ClearEvidenceIsMomentary)
{
    EditorWorld world;
    auto editor = world.open();
    EditorTestAccess a(*editor);
    // Held down, the button sets clear to 1; merely hovering sets it back to 0.
    a.clear().setState(juce::Button::buttonDown);
    EXPECT_FLOAT_EQ(hl72test::rawParam(world.proc, "clear"), 1.0f);
    a.clear().setState(juce::Button::buttonOver);
    EXPECT_FLOAT_EQ(hl72test::rawParam(world.proc, "clear"), 0.0f);
    // A click flashes the button down until it has been painted once and its timer runs.
    a.clear().triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil(1);
    EXPECT_FLOAT_EQ(hl72test::rawParam(world.proc, "clear"), 1.0f);
    juce::Image image(juce::Image::ARGB, a.clear().getWidth(), a.clear().getHeight(), true);
    juce::Graphics g(image);
    a.clear().paintEntireComponent(g, false);
    // Painting once and then running the loop for 300 ms lets the flash timer release the button.
    juce::MessageManager::getInstance()->runDispatchLoopUntil(300);
    EXPECT_FLOAT_EQ(hl72test::rawParam(world.proc, "clear"), 0.0f);
}

TEST(EditorWiring, PresetButtonsWrapAndTheBoxFollows)
{
    EditorWorld world;
    auto editor = world.open();
    EditorTestAccess a(*editor);
    a.prevPreset().triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil(1);
    // The previous button from preset 0 wraps to 14, and the next button from 14 wraps back to 0,
    // so there are 15 presets. The box shows each index as id index + 1.
    EXPECT_EQ(world.proc.currentPresetIndex.load(), 14);
    EXPECT_EQ(a.presetBox().getSelectedId(), 15);
    a.nextPreset().triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil(1);
    EXPECT_EQ(world.proc.currentPresetIndex.load(), 0);
    a.presetBox().setSelectedId(4, juce::sendNotificationSync);
    EXPECT_EQ(world.proc.currentPresetIndex.load(), 3);
}

TEST(EditorWiring, ValueBoxesSpeakThePanelsWords)
{
    EditorWorld world;
    auto editor = world.open();
    EditorTestAccess a(*editor);
    hl72test::setParam(world.proc, "freeze", 50.0f);
    EXPECT_EQ(a.freeze().getTextFromValue(50.0), "50 %");
    EXPECT_EQ(a.speed().getTextFromValue(50.0), "1.00x");
    // Text typed into a value box parses back into parameter units: speed "2" gives 75, and "2s"
    // gives 2000 for the sample time.
    EXPECT_DOUBLE_EQ(a.speed().getValueFromText("2"), 75.0);
    EXPECT_EQ(a.outTrim().getTextFromValue(0.0), "0.0 dB");
    EXPECT_EQ(a.syncDiv().getTextFromValue(13.0), "1 Bar");
    EXPECT_DOUBLE_EQ(a.sampleTime().getValueFromText("2s"), 2000.0);
}

TEST(EditorWiring, EveryControlHasAnAccessibleTitle)
{
    EditorWorld world;
    auto editor = world.open();
    EditorTestAccess a(*editor);
    for (auto& [name, c] : a.controls())
    {
        // Every control from the access list must have a non-empty title and be accessible,
        // visible or not.
        EXPECT_TRUE(c->getTitle().isNotEmpty()) << name;
        EXPECT_TRUE(c->isAccessible()) << name;
    }
}
