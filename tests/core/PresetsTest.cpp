/*
 * Tests factory presets and the evidence shuffle through the processor. applyPreset(index) returns
 * every parameter to its default, writes the preset's own values and records the index in
 * currentPresetIndex; an index outside the list is ignored. Each such write reaches the host as a
 * gesture, which a listener records and checks. evidenceShuffle redraws a fixed group of
 * parameters within ranges set by adv_safe_random. Seeded juce::Random instances make its measured
 * rates repeatable.
 */
#include "core/FactoryPresets.h"
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

using namespace hl72test;

namespace
{
// Records every host-facing parameter event, to check that program writes arrive as gestures.
struct GestureLog : juce::AudioProcessorListener
{
    // Kept in the order received, so the grouping of begin, value and end can be checked.
    std::vector<std::pair<int, char>> events; // parameter index, 'b' begin / 'v' value / 'e' end
    void audioProcessorParameterChanged(juce::AudioProcessor*, int index, float) override { events.push_back({index, 'v'}); }
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int index) override { events.push_back({index, 'b'}); }
    void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int index) override { events.push_back({index, 'e'}); }
};

// Maps each parameter ID to its value in real units, converted back from the normalized value the
// host sees, so it can be compared with the values a preset lists.
std::map<juce::String, float> realValues(Hushlock72Processor& p)
{
    std::map<juce::String, float> values;
    for (auto* parameter : p.getParameters())
        values[dynamic_cast<juce::AudioProcessorParameterWithID*>(parameter)->paramID] =
            dynamic_cast<juce::RangedAudioParameter*>(parameter)->convertFrom0to1(parameter->getValue());
    return values;
}
} // namespace

TEST(FactoryPresets, EveryPresetResetsAllParametersAndThenSetsItsValues)
{
    const auto& presets = hlpre::factoryPresets();
    // Fifteen presets, with INIT first and a Stakeout pulse preset last.
    ASSERT_EQ(presets.size(), 15u);
    EXPECT_STREQ(presets.front().name, "INIT");
    EXPECT_STREQ(presets.back().name, "Stakeout - Pulse 1/8");

    Hushlock72Processor fresh;
    const auto defaults = realValues(fresh);
    for (int index = 0; index < 15; ++index)
    {
        const auto& preset = presets[static_cast<std::size_t>(index)];
        SCOPED_TRACE(preset.name);
        Hushlock72Processor p;
        // Normalized defaults above 0.5 go to 0 and the rest to 1, so every value is far from its
        // default and a parameter the preset fails to reset would show.
        for (auto* parameter : p.getParameters()) // every parameter away from its default
            parameter->setValueNotifyingHost(parameter->getDefaultValue() > 0.5f ? 0.0f : 1.0f);

        p.applyPreset(index);
        EXPECT_EQ(p.currentPresetIndex.load(), index);
        // The expected values are the defaults overlaid with the preset's values; a listed ID that
        // is not a parameter fails the assert.
        auto expected = defaults;
        for (const auto& [id, value] : preset.values)
        {
            ASSERT_TRUE(expected.count(id)) << id;
            expected[id] = value;
        }
        EXPECT_EQ(realValues(p), expected);
    }
}

TEST(FactoryPresets, PumpPresetReadsAsItsLabels)
{
    Hushlock72Processor p;
    // Preset 13 must select the Stakeout engine and arm capture; its adv_sync_div index 8 must
    // display as "1/4", the ninth label.
    p.applyPreset(13);
    EXPECT_EQ(rawParam(p, "adv_engine"), 1.0f);
    EXPECT_EQ(rawParam(p, "arm"), 1.0f);
    EXPECT_EQ(rawParam(p, "adv_sync_div"), 8.0f);
    EXPECT_EQ(rawParam(p, "release"), 30.0f);
    EXPECT_EQ(rawParam(p, "freeze"), 50.0f);
    EXPECT_EQ(p.apvts.getParameter("adv_sync_div")->getCurrentValueAsText(), "1/4");
}

TEST(FactoryPresets, IndicesOutsideTheListChangeNothing)
{
    Hushlock72Processor p;
    p.applyPreset(4);
    setParam(p, "mix", 12.0f);
    const auto before = realValues(p);
    // Below zero, equal to the count and far above: none may move the index or any value.
    for (int index : {-1, 15, 1000})
    {
        p.applyPreset(index);
        EXPECT_EQ(p.currentPresetIndex.load(), 4);
        EXPECT_EQ(realValues(p), before);
    }
}

TEST(FactoryPresets, EachWriteIsAHostGesture)
{
    Hushlock72Processor p;
    // Bypass is turned on first, so the preset has a bypass write to make.
    setParam(p, "bypass", 1.0f);
    GestureLog log;
    p.addListener(&log);
    // Both the preset and the argument-less shuffle are logged.
    p.applyPreset(1);
    p.evidenceShuffle();
    p.removeListener(&log);

    ASSERT_FALSE(log.events.empty());
    // Walks the log as groups: a begin, any number of value events for the same index, then an end
    // for that index. Any other order fails, including a last group with no end.
    for (std::size_t i = 0; i < log.events.size();)
    {
        const int index = log.events[i].first;
        ASSERT_EQ(log.events[i].second, 'b') << i;
        ++i;
        while (i < log.events.size() && log.events[i].second == 'v')
            EXPECT_EQ(log.events[i++].first, index);
        ASSERT_LT(i, log.events.size());
        EXPECT_EQ(log.events[i].second, 'e');
        EXPECT_EQ(log.events[i++].first, index);
    }
    EXPECT_EQ(rawParam(p, "bypass"), 0.0f); // applying a preset turns bypass off
}

TEST(EvidenceShuffle, SafeShufflesStayInTheirRangesAndLeaveTheRestAlone)
{
    Hushlock72Processor p;
    setParam(p, "freeze", 81.0f);
    setParam(p, "attack", 11.0f);
    setParam(p, "mix", 23.0f);
    setParam(p, "adv_sync_div", 4.0f);
    setParam(p, "mac_era", 1.0f);
    // Set by hand, to show the shuffle leaves the preset index alone.
    p.currentPresetIndex = 6;
    const auto before = realValues(p);
    // adv_mode is shuffled but has no numeric range below; its changes are counted instead.
    const std::set<juce::String> shuffled{"texture",   "drift",     "mac_damage",  "mac_motion",      "mac_space",
                                          "mac_dust",  "mac_focus", "speed_blend", "adv_sample_time", "adv_mode",
                                          "speed"};
    struct Range
    {
        const char* id;
        float low, high;
    };
    const Range ranges[] = {{"texture", 0, 55},     {"drift", 0, 45},     {"mac_damage", 0, 45},
                            {"mac_motion", 0, 55},  {"mac_space", 38, 62}, {"mac_dust", 0, 35},
                            {"mac_focus", 32, 68},  {"speed_blend", 60, 100}, {"adv_sample_time", 150, 3000},
                            {"speed", 25, 75}};

    // A fixed seed keeps the draws, and so the rates below, the same on every run.
    juce::Random random(7);
    int modeChanges = 0;
    const int rounds = 2000;
    for (int round = 0; round < rounds; ++round)
    {
        const float modeBefore = rawParam(p, "adv_mode");
        p.evidenceShuffle(random);
        modeChanges += rawParam(p, "adv_mode") != modeBefore ? 1 : 0;
        for (const auto& r : ranges)
        {
            ASSERT_GE(rawParam(p, r.id), r.low) << r.id;
            ASSERT_LE(rawParam(p, r.id), r.high) << r.id;
        }
    }
    // After all 2000 shuffles, every parameter outside the shuffled set must still hold its
    // earlier value exactly.
    for (const auto& [id, value] : realValues(p))
    {
        if (shuffled.count(id) == 0)
        {
            EXPECT_EQ(value, before.at(id)) << id;
        }
    }
    EXPECT_EQ(p.currentPresetIndex.load(), 6);
    // Redrawn in 35 % of shuffles; a redraw keeps the mode one time in five: 28 % change.
    EXPECT_NEAR(static_cast<double>(modeChanges) / rounds, 0.28, 0.035);
}

TEST(EvidenceShuffle, WildShufflesRedrawTheModeEveryTimeAndReachWideValues)
{
    Hushlock72Processor p;
    // With adv_safe_random off, the shuffle draws from its wide ranges.
    setParam(p, "adv_safe_random", 0.0f);
    juce::Random random(11);
    int modeChanges = 0;
    float highestTexture = 0.0f, highestSampleTime = 0.0f, lowestFocus = 100.0f;
    const int rounds = 1000;
    for (int round = 0; round < rounds; ++round)
    {
        const float modeBefore = rawParam(p, "adv_mode");
        p.evidenceShuffle(random);
        modeChanges += rawParam(p, "adv_mode") != modeBefore ? 1 : 0;
        highestTexture = std::max(highestTexture, rawParam(p, "texture"));
        highestSampleTime = std::max(highestSampleTime, rawParam(p, "adv_sample_time"));
        lowestFocus = std::min(lowestFocus, rawParam(p, "mac_focus"));
        // Even wide shuffles keep mac_dust at most 80 and mac_focus between 15 and 90.
        ASSERT_LE(rawParam(p, "mac_dust"), 80.0f);
        ASSERT_GE(rawParam(p, "mac_focus"), 15.0f);
        ASSERT_LE(rawParam(p, "mac_focus"), 90.0f);
    }
    // Redrawn every time and kept one time in five, the mode changes in 80 % of shuffles.
    EXPECT_NEAR(static_cast<double>(modeChanges) / rounds, 0.8, 0.05);
    // Safe shuffles cap texture at 55 and sample time at 3000 and keep focus at 32 or above, so
    // passing these limits shows the wide ranges in use.
    EXPECT_GT(highestTexture, 90.0f);
    EXPECT_GT(highestSampleTime, 7000.0f);
    EXPECT_LT(lowestFocus, 20.0f);
}
