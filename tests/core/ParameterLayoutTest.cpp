/*
 * Pins the host-facing parameter set against a literal table. For each of the 41 parameters, in
 * creation order, the table gives the ID, display name, type, range, step, skew, default and
 * choice labels. The table is checked entry by entry against getParameters, and its first rows
 * also check the raw-parameter ID array. Further tests check how switches round normalized values,
 * how floats snap to their step, and where the two skewed controls sit at mid travel.
 */
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <vector>

using namespace hl72test;

namespace
{
// Which JUCE parameter class a row must be, and so which of its fields are checked.
enum Kind
{
    Float,
    Choice,
    Switch
};

struct Row
{
    const char* id;
    const char* name;
    Kind kind;
    // min, max, step and skew are checked only for Float rows. For Choice rows they are zero and
    // def is the default label's index, e.g. adv_sync_div's 13 is "1 Bar". For Switch rows def is
    // 0 or 1.
    float min, max, step, skew, def;
    std::vector<const char*> labels = {};
};

const std::vector<Row>& expectedTable()
{
    // A function-local static, built on first use and shared by both tests that read it.
    static const std::vector<Row> rows = {
        {"freeze", "Freeze", Float, 0, 100, 0.5f, 1, 50},
        {"speed", "Speed", Float, 0, 100, 0.5f, 1, 50},
        {"attack", "Attack", Float, 0, 100, 0.5f, 1, 15},
        {"decay", "Decay", Float, 0, 100, 0.5f, 1, 40},
        {"sustain", "Sustain", Float, 0, 100, 0.5f, 1, 70},
        {"release", "Release", Float, 0, 100, 0.5f, 1, 45},
        {"texture", "Texture", Float, 0, 100, 0.5f, 1, 0},
        {"drift", "Drift", Float, 0, 100, 0.5f, 1, 0},
        {"mix", "Mix", Float, 0, 100, 0.5f, 1, 45},
        {"chase", "Chase", Float, 0, 100, 0.5f, 1, 0},
        {"arm", "Arm Capture", Switch, 0, 1, 1, 1, 0},
        {"clear", "Clear Evidence", Switch, 0, 1, 1, 1, 0},
        {"mac_blend", "Macro Blend", Float, 0, 100, 1, 1, 50},
        {"mac_damage", "Macro Damage", Float, 0, 100, 1, 1, 0},
        {"mac_motion", "Macro Motion", Float, 0, 100, 1, 1, 0},
        {"mac_space", "Macro Space", Float, 0, 100, 1, 1, 50},
        {"mac_dust", "Macro Dust", Float, 0, 100, 1, 1, 0},
        {"mac_focus", "Macro Focus", Float, 0, 100, 1, 1, 50},
        {"mac_output", "Macro Output", Float, 0, 100, 1, 1, 50},
        {"mac_era", "Macro Era", Choice, 0, 0, 0, 0, 0, {"HL72 Custom", "PM (HQ)"}},
        {"speed_blend", "Speed Blend", Float, 0, 100, 1, 1, 100},
        {"out_trim", "Output Trim", Float, -24, 24, 0.1f, 1, 0},
        {"bypass", "Bypass", Switch, 0, 1, 1, 1, 0},
        {"adv_sample_mode", "Sample Time Mode", Choice, 0, 0, 0, 0, 0, {"Free", "Sync"}},
        {"adv_sample_time", "Sample Time", Float, 50, 8000, 1, 0.30185190f, 850},
        {"adv_sync_div", "Sync Length", Choice, 0, 0, 0, 0, 13,
         {"1/32", "1/16T", "1/16", "1/16D", "1/8T", "1/8", "1/8D", "1/4T", "1/4", "1/4D", "1/2T", "1/2", "1/2D",
          "1 Bar", "2 Bars", "4 Bars"}},
        {"adv_quant", "Capture Quantize", Choice, 0, 0, 0, 0, 0, {"Off", "Beat", "Bar"}},
        {"adv_musical_speed", "Musical Speed", Switch, 0, 1, 1, 1, 0},
        {"adv_musical_mode", "Musical Speed Behaviour", Choice, 0, 0, 0, 0, 1,
         {"Display Only", "Soft Latch", "Hard Snap"}},
        {"adv_pitch_mode", "Pitch Behaviour", Choice, 0, 0, 0, 0, 0, {"Speed + Pitch", "Just Pitch", "Just Speed"}},
        {"adv_mode", "Freeze Mode", Choice, 0, 0, 0, 0, 0, {"Normal", "Reverse", "Swell", "Stutter", "Ghost"}},
        {"adv_drift_style", "Drift Style", Choice, 0, 0, 0, 0, 0, {"Scan (PM)", "Breathe"}},
        {"adv_engine", "Engine", Choice, 0, 0, 0, 0, 0, {"Freeze", "Stakeout"}},
        {"adv_stakeout_trig", "Stakeout Trigger", Choice, 0, 0, 0, 0, 0, {"Shaper", "Beat"}},
        {"adv_stakeout_beat", "Stakeout Beat Shape", Choice, 0, 0, 0, 0, 0, {"Pump", "Pulse"}},
        {"adv_loop_xfade", "Loop Crossfade", Float, 0, 500, 1, 0.48569772f, 0},
        {"adv_safe_random", "Safe Random", Switch, 0, 1, 1, 1, 1},
        {"vault_source", "Vault Source", Choice, 0, 0, 0, 0, 0, {"Wet Only", "Full Output"}},
        {"vault_rec_mode", "Vault Record Mode", Choice, 0, 0, 0, 0, 0, {"Manual", "Fixed Length", "Follow Sample Time"}},
        {"vault_len_source", "Vault Length Source", Choice, 0, 0, 0, 0, 0, {"Follow Sample Time", "Manual"}},
        {"vault_manual_len", "Vault Fixed Length", Choice, 0, 0, 0, 0, 1,
         {"1 s", "2 s", "4 s", "8 s", "1 Bar", "2 Bars", "4 Bars"}},
    };
    return rows;
}
} // namespace

TEST(ParameterLayout, HostSeesTheFullTableInOrder)
{
    Hushlock72Processor p;
    const auto& params = p.getParameters();
    const auto& rows = expectedTable();
    // Both counts are asserted first, so the loop below never indexes past either list.
    ASSERT_EQ(params.size(), 41);
    ASSERT_EQ(rows.size(), 41u);

    for (size_t i = 0; i < rows.size(); ++i)
    {
        const auto& row = rows[i];
        SCOPED_TRACE(row.id);
        // Each parameter must be a RangedAudioParameter to have an ID, range and conversions to
        // compare.
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(params[static_cast<int>(i)]);
        ASSERT_NE(ranged, nullptr);
        EXPECT_EQ(ranged->getParameterID(), row.id);
        // A limit of 100 characters means no expected name is cut short.
        EXPECT_EQ(ranged->getName(100), row.name);
        EXPECT_EQ(ranged->getLabel(), "");
        EXPECT_TRUE(ranged->isAutomatable());
        EXPECT_FALSE(ranged->isMetaParameter());
        EXPECT_EQ(ranged->getCategory(), juce::AudioProcessorParameter::genericParameter);
        EXPECT_EQ(ranged->getVersionHint(), 1);

        // The raw value is in real units, a choice index or 0/1, and is compared exactly with the
        // row's def.
        const float rawDefault = p.apvts.getRawParameterValue(row.id)->load();
        EXPECT_EQ(rawDefault, row.def);

        switch (row.kind)
        {
        case Float:
        {
            auto* f = dynamic_cast<juce::AudioParameterFloat*>(ranged);
            ASSERT_NE(f, nullptr);
            EXPECT_EQ(f->range.start, row.min);
            EXPECT_EQ(f->range.end, row.max);
            // interval is the snapping step: 0.5 for the main controls, 1 for the macros, 0.1 for
            // out_trim.
            EXPECT_EQ(f->range.interval, row.step);
            // A skew of 1 is linear; only adv_sample_time and adv_loop_xfade differ.
            EXPECT_EQ(f->range.skew, row.skew);
            break;
        }
        case Choice:
        {
            auto* c = dynamic_cast<juce::AudioParameterChoice*>(ranged);
            ASSERT_NE(c, nullptr);
            // The label count is asserted first, so the loop cannot read past either list.
            ASSERT_EQ(c->choices.size(), static_cast<int>(row.labels.size()));
            for (size_t l = 0; l < row.labels.size(); ++l)
                EXPECT_EQ(c->choices[static_cast<int>(l)], row.labels[l]);
            break;
        }
        case Switch:
            ASSERT_NE(dynamic_cast<juce::AudioParameterBool*>(ranged), nullptr);
            break;
        }
    }
}

TEST(ParameterLayout, RawTableFollowsTheCreationOrderWithoutTheLastFive)
{
    Hushlock72Processor p;
    const auto& rows = expectedTable();
    // The first kNumRawParams IDs of the raw table must follow the table's rows in order, and each
    // must have a raw value in the tree.
    for (int i = 0; i < hl72::kNumRawParams; ++i)
    {
        EXPECT_STREQ(Hushlock72Processor::kRawParamIds[i], rows[static_cast<size_t>(i)].id);
        EXPECT_NE(p.apvts.getRawParameterValue(Hushlock72Processor::kRawParamIds[i]), nullptr);
    }
    // This pins kNumRawParams at 36: the first row left out is adv_safe_random, and the four vault
    // rows after it are left out too.
    EXPECT_STREQ(rows[hl72::kNumRawParams].id, "adv_safe_random");
}

TEST(ParameterLayout, SwitchesReadBackClean)
{
    Hushlock72Processor p;
    for (const char* id : {"bypass", "arm", "clear", "adv_musical_speed", "adv_safe_random"})
    {
        SCOPED_TRACE(id);
        auto* param = p.apvts.getParameter(id);
        // A switch reads normalized values from 0.5 up as on and below as off, so 0.49 gives 0 and
        // 0.5 gives 1, both normalized and raw.
        param->setValueNotifyingHost(0.49f);
        EXPECT_EQ(param->getValue(), 0.0f);
        EXPECT_EQ(rawParam(p, id), 0.0f);
        param->setValueNotifyingHost(0.5f);
        EXPECT_EQ(param->getValue(), 1.0f);
        EXPECT_EQ(rawParam(p, id), 1.0f);
        param->setValueNotifyingHost(0.3f);
        EXPECT_EQ(rawParam(p, id), 0.0f);
        param->setValueNotifyingHost(0.7f);
        EXPECT_EQ(rawParam(p, id), 1.0f);
    }
}

TEST(ParameterLayout, FloatsSnapToTheirStep)
{
    struct Case
    {
        const char* id;
        float set, expected;
    };
    // Each value rounds to the nearest step counted from the range start: 33.3 with step 0.5 gives
    // 33.5; -3.14 with step 0.1 from -24 gives -3.1; 41.4 gives 41; 1234.4 from start 50 with step
    // 1 gives 1234.
    const Case cases[] = {{"freeze", 33.3f, 33.5f}, {"out_trim", -3.14f, -3.1f}, {"mac_blend", 41.4f, 41.0f},
                          {"adv_sample_time", 1234.4f, 1234.0f}};
    Hushlock72Processor p;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.id);
        setParam(p, c.id, c.set);
        EXPECT_NEAR(rawParam(p, c.id), c.expected, 1e-4f);
    }
}

TEST(ParameterLayout, SkewedControlsCentreOnTheirChosenValue)
{
    Hushlock72Processor p;
    auto* sampleTime = p.apvts.getParameter("adv_sample_time");
    // With skew s, normalized 0.5 maps to start + (end - start) * 0.5^(1/s). For adv_sample_time
    // that is 50 + 7950 * about 0.1006, which is 850, the control's default.
    sampleTime->setValueNotifyingHost(0.5f);
    EXPECT_EQ(rawParam(p, "adv_sample_time"), 850.0f);

    auto* loopXfade = p.apvts.getParameter("adv_loop_xfade");
    loopXfade->setValueNotifyingHost(0.5f);
    // For adv_loop_xfade the same formula gives 0 + 500 * about 0.24, which is 120.
    EXPECT_EQ(rawParam(p, "adv_loop_xfade"), 120.0f);
}
