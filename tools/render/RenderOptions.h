#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <utility>
#include <vector>

namespace hl72render
{
struct RenderOptions
{
    juce::String inputPath;  // empty: render the built-in demo phrase
    juce::String outputPath = "hushlock72-render.wav";
    juce::String preset;        // factory preset to start from, by name or index; empty: none
    juce::String caseFile;      // case file to start from; empty: none
    juce::String saveCasePath;  // where to save the final state as a case file; empty: not saved
    std::vector<std::pair<juce::String, juce::String>> parameters; // id, value text, in the order given
    int blockSize = 512;
    double demoSampleRate = 48000.0;
    std::optional<double> bpm;
    int timeSigNumerator = 4;
    int timeSigDenominator = 4;
    bool playing = true;
    double tailSeconds = 0.0;
    enum class Progress
    {
        automatic,
        always,
        never
    } progress = Progress::automatic;
    bool showHelp = false;
};

// Parses the command line (without the program name). On a bad option returns nothing and sets error.
std::optional<RenderOptions> parseRenderOptions(const juce::StringArray& args, juce::String& error);

juce::String renderUsage();
} // namespace hl72render
