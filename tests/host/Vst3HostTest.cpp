// Loads the built VST3 bundle through JUCE's VST3 hosting, the way a host does, and checks what a
// host sees: the parameter list, one bypass, audio through the wrapper, state through the wrapper,
// and the plug-in's window opened, resized and closed while audio runs (on a display).

#include "host/XErrors.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <iterator>
#include <thread>

namespace
{
const char* const kExpectedNames[] = {
    "Freeze",           "Speed",           "Attack",           "Decay",
    "Sustain",          "Release",         "Texture",          "Drift",
    "Mix",              "Chase",           "Arm Capture",      "Clear Evidence",
    "Macro Blend",      "Macro Damage",    "Macro Motion",     "Macro Space",
    "Macro Dust",       "Macro Focus",     "Macro Output",     "Macro Era",
    "Speed Blend",      "Output Trim",     "Bypass",           "Sample Time Mode",
    "Sample Time",      "Sync Length",     "Capture Quantize", "Musical Speed",
    "Musical Speed Behaviour", "Pitch Behaviour", "Freeze Mode", "Drift Style",
    "Engine",           "Stakeout Trigger", "Stakeout Beat Shape", "Loop Crossfade",
    "Safe Random",      "Vault Source",    "Vault Record Mode", "Vault Length Source",
    "Vault Fixed Length"};

class Vst3Host : public ::testing::Test
{
protected:
    juce::VST3PluginFormat format;

    std::unique_ptr<juce::AudioPluginInstance> load()
    {
        juce::OwnedArray<juce::PluginDescription> found;
        format.findAllTypesForFile(found, HL72_VST3_BUNDLE);
        if (found.size() != 1)
            return nullptr;
        juce::String error;
        auto instance = format.createInstanceFromDescription(*found[0], 48000.0, 512, error);
        EXPECT_TRUE(error.isEmpty()) << error;
        return instance;
    }

    static juce::AudioProcessorParameter* findByName(juce::AudioPluginInstance& p, const juce::String& name)
    {
        for (auto* param : p.getParameters())
            if (param->getName(100) == name)
                return param;
        return nullptr;
    }

    static void setReal(juce::AudioProcessorParameter& param, float normalised)
    {
        param.beginChangeGesture();
        param.setValueNotifyingHost(normalised);
        param.endChangeGesture();
    }
};
} // namespace

TEST_F(Vst3Host, DescribesTheEffect)
{
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile(found, HL72_VST3_BUNDLE);
    ASSERT_EQ(found.size(), 1) << HL72_VST3_BUNDLE;
    const juce::PluginDescription description = *found.getFirst();
    EXPECT_EQ(description.name, "Hushlock 72");
    EXPECT_EQ(description.manufacturerName, "Quiet Lantern");
    EXPECT_FALSE(description.isInstrument);
}

TEST_F(Vst3Host, ShowsTheFortyOneParametersAndExactlyOneBypass)
{
    auto plugin = load();
    ASSERT_NE(plugin, nullptr);
    const auto& params = plugin->getParameters();
    ASSERT_EQ(params.size(), 41);
    int bypassCount = 0;
    for (int i = 0; i < params.size(); ++i)
    {
        EXPECT_EQ(params[i]->getName(100), kExpectedNames[i]) << "index " << i;
        if (params[i]->getName(100).containsIgnoreCase("bypass"))
            ++bypassCount;
    }
    EXPECT_EQ(bypassCount, 1);
    ASSERT_NE(plugin->getBypassParameter(), nullptr);
    EXPECT_EQ(plugin->getBypassParameter()->getName(100), "Bypass");
}

TEST_F(Vst3Host, PassesAudioUntouchedWhileBypassed)
{
    auto plugin = load();
    ASSERT_NE(plugin, nullptr);
    setReal(*plugin->getBypassParameter(), 1.0f);
    plugin->prepareToPlay(48000.0, 512);

    juce::AudioBuffer<float> buffer(2, 512);
    juce::MidiBuffer midi;
    for (int block = 0; block < 8; ++block)
    {
        juce::AudioBuffer<float> input(2, 512);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
                input.setSample(ch, i, 0.5f * std::sin(0.05f * static_cast<float>(block * 512 + i) + static_cast<float>(ch)));
        buffer.makeCopyOf(input);
        plugin->processBlock(buffer, midi);
        if (block < 4) // still inside the 40 ms crossfade
            continue;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
            {
                ASSERT_EQ(buffer.getSample(ch, i), input.getSample(ch, i)) << "block " << block;
            }
    }
    plugin->releaseResources();
}

TEST_F(Vst3Host, RunsMonoInStereoOut)
{
    auto plugin = load();
    ASSERT_NE(plugin, nullptr);
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add(juce::AudioChannelSet::mono());
    layout.outputBuses.add(juce::AudioChannelSet::stereo());
    ASSERT_TRUE(plugin->setBusesLayout(layout));
    plugin->prepareToPlay(48000.0, 256);

    juce::AudioBuffer<float> buffer(2, 256);
    juce::MidiBuffer midi;
    float peakL = 0.0f, peakR = 0.0f;
    for (int block = 0; block < 20; ++block)
    {
        buffer.clear();
        for (int i = 0; i < 256; ++i)
            buffer.setSample(0, i, 0.3f * std::sin(0.07f * static_cast<float>(block * 256 + i)));
        plugin->processBlock(buffer, midi);
        peakL = buffer.getMagnitude(0, 0, 256);
        peakR = buffer.getMagnitude(1, 0, 256);
    }
    EXPECT_GT(peakL, 0.2f);
    EXPECT_NEAR(peakR, peakL, 1e-6f); // the one input reaches both outputs
    plugin->releaseResources();
}

TEST_F(Vst3Host, StateSavedThroughTheWrapperRestores)
{
    auto first = load();
    ASSERT_NE(first, nullptr);
    auto* freeze = findByName(*first, "Freeze");
    auto* era = findByName(*first, "Macro Era");
    auto* trim = findByName(*first, "Output Trim");
    ASSERT_TRUE(freeze != nullptr && era != nullptr && trim != nullptr);
    setReal(*freeze, 0.725f);
    setReal(*era, 1.0f);
    setReal(*trim, 0.25f);
    juce::MemoryBlock state;
    first->getStateInformation(state);
    ASSERT_GT(state.getSize(), 0u);

    auto second = load();
    ASSERT_NE(second, nullptr);
    second->setStateInformation(state.getData(), static_cast<int>(state.getSize()));
    EXPECT_NEAR(findByName(*second, "Freeze")->getValue(), freeze->getValue(), 1e-6f);
    EXPECT_NEAR(findByName(*second, "Macro Era")->getValue(), 1.0f, 1e-6f);
    EXPECT_NEAR(findByName(*second, "Output Trim")->getValue(), trim->getValue(), 1e-6f);
    EXPECT_NEAR(findByName(*second, "Mix")->getValue(), findByName(*first, "Mix")->getValue(), 1e-6f);
}

namespace
{
// Runs the message loop until done() holds or the time is up; true when done() held.
template <typename Done>
bool pumpUntil(Done done, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32>(timeoutMs);
    while (!done())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
    }
    return true;
}

// A plain top-level window, as a host's plug-in window is, holding the plug-in's editor.
struct HostWindow : juce::Component
{
    HostWindow()
    {
        setOpaque(true);
        setSize(200, 200);
        addToDesktop(0);
        setVisible(true);
    }
    ~HostWindow() override { removeFromDesktop(); }
    void paint(juce::Graphics& g) override { g.fillAll(juce::Colours::black); }
    void childBoundsChanged(juce::Component* child) override
    {
        if (child != nullptr)
            setSize(child->getWidth(), child->getHeight());
    }
};

// The editor keeps the canvas's aspect for the visible height (1180 x 713 units, drawers closed).
void expectCanvasAspect(const juce::Component& editor, const char* when)
{
    const double scale = editor.getWidth() / 1180.0;
    EXPECT_NEAR(editor.getHeight(), 713.0 * scale, 1.0) << when << ": " << editor.getWidth() << " x " << editor.getHeight();
    EXPECT_GE(editor.getWidth(), 590) << when;
    EXPECT_LE(editor.getWidth(), 2360) << when;
}
} // namespace

// The window tests need an X display: their CTest entry runs them on a private virtual one.
class Vst3HostWindow : public Vst3Host
{
};

TEST_F(Vst3HostWindow, OpensResizesAndClosesTwentyTimesWhileAudioRuns)
{
    hl72test::ignoreXErrors();
    if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
        GTEST_SKIP() << "no display";
    auto plugin = load();
    ASSERT_NE(plugin, nullptr);
    ASSERT_TRUE(plugin->hasEditor());
    constexpr int kBlock = 256;
    plugin->prepareToPlay(48000.0, kBlock);

    std::atomic<bool> stop{false};
    std::atomic<long> blocks{0};
    std::atomic<bool> finite{true};
    std::thread audio(
        [&]
        {
            juce::AudioBuffer<float> buffer(2, kBlock);
            juce::MidiBuffer midi;
            long n = 0;
            while (!stop.load())
            {
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < kBlock; ++i)
                        buffer.setSample(ch, i, 0.3f * std::sin(0.03f * static_cast<float>((n * kBlock + i) % 20000)));
                plugin->processBlock(buffer, midi);
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < kBlock; ++i)
                        if (!std::isfinite(buffer.getSample(ch, i)))
                            finite = false;
                blocks = ++n;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });

    // Host-side sizes asked for, and whether the asked width must come back exactly (a size of the
    // wrong aspect is corrected by the plug-in's constraint on one side or the other).
    struct Resize
    {
        int width, height;
        bool widthKept;
    };
    const Resize resizes[] = {{1180, 713, true}, {700, 700, false}, {1600, 600, false}, {300, 200, false},
                              {4000, 3000, false}, {885, 535, true}};
    juce::Rectangle<int> lastSize;
    for (int round = 0; round < 20; ++round)
    {
        SCOPED_TRACE(testing::Message() << "round " << round);
        HostWindow window;
        std::unique_ptr<juce::AudioProcessorEditor> editor(plugin->createEditorIfNeeded());
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(plugin->getActiveEditor(), editor.get());
        window.addAndMakeVisible(*editor);
        const long blocksAtOpen = blocks.load();
        EXPECT_TRUE(pumpUntil([&] { return blocks.load() > blocksAtOpen + 5; }, 5000)) << "audio stalled";

        if (round == 0)
        {
            expectCanvasAspect(*editor, "first open");
        }
        else
        {
            // Reopening restores the scale the window was left at.
            EXPECT_EQ(editor->getBounds().withZeroOrigin(), lastSize);
        }

        const auto& resize = resizes[static_cast<std::size_t>(round) % std::size(resizes)];
        editor->setSize(resize.width, resize.height);
        pumpUntil([] { return false; }, 60);
        expectCanvasAspect(*editor, "after resize");
        if (resize.widthKept)
        {
            EXPECT_EQ(editor->getWidth(), resize.width);
        }
        lastSize = editor->getBounds().withZeroOrigin();

        // JUCE 7's hosting side answers the plug-in window's resize notifications with deferred
        // calls into its embedding component that do not survive the component's deletion; let
        // them run before closing, as a host's event loop does between a resize and a close.
        pumpUntil([] { return false; }, 150);
        editor.reset(); // closing: the host deletes its window on the message thread
        EXPECT_EQ(plugin->getActiveEditor(), nullptr);
        pumpUntil([] { return false; }, 20);
    }

    const long blocksAtEnd = blocks.load();
    EXPECT_TRUE(pumpUntil([&] { return blocks.load() > blocksAtEnd + 5; }, 5000)) << "audio stalled";
    stop = true;
    audio.join();
    EXPECT_TRUE(finite.load());
    plugin->releaseResources();
}
