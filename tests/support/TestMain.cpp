#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

// JUCE's message manager and timers must exist for the whole run.
int main(int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juceRuntime;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
