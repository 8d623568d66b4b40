#pragma once

#include <juce_core/juce_core.h>

namespace hl72test
{
// The sox package's soxi, to check that a WAV file reads as expected in another program.
inline juce::File findSoxi()
{
    for (const auto& dir : juce::StringArray::fromTokens(juce::SystemStats::getEnvironmentVariable("PATH", {}), ":", {}))
        if (dir.isNotEmpty() && juce::File::isAbsolutePath(dir))
            if (const auto candidate = juce::File(dir).getChildFile("soxi"); candidate.existsAsFile())
                return candidate;
    return {};
}

// What soxi says about one property of a file ("-t" type, "-r" rate, "-c" channels, "-b" bits,
// "-e" encoding, "-s" samples); empty when it fails.
inline juce::String askSoxi(const juce::File& soxi, const char* option, const juce::File& file)
{
    juce::ChildProcess process;
    if (!process.start(juce::StringArray{soxi.getFullPathName(), option, file.getFullPathName()}))
        return {};
    const auto answer = process.readAllProcessOutput().trim();
    return process.getExitCode() == 0 ? answer : juce::String();
}
} // namespace hl72test
