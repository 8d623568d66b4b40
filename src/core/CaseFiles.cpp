#include "core/PluginProcessor.h"
#include "core/StateBlock.h"

juce::File Hushlock72Processor::userPresetDir()
{
    return juce::File::getSpecialLocation(juce::File::userDocumentsDirectory)
        .getChildFile("Quiet Lantern")
        .getChildFile("Hushlock 72 Presets");
}

juce::File Hushlock72Processor::caseFileTarget(const juce::File& chosen)
{
    return chosen == juce::File() ? juce::File() : chosen.withFileExtension("hl72case");
}

bool Hushlock72Processor::saveCaseFile(const juce::File& chosen)
{
    const auto target = caseFileTarget(chosen);
    if (target == juce::File() || target.isDirectory())
        return false;
    const auto xml = createStateXml();
    // writeTo goes through a temporary sibling that replaces the target only once fully written.
    return xml != nullptr && xml->writeTo(target);
}

bool Hushlock72Processor::loadCaseFile(const juce::File& file)
{
    if (!file.existsAsFile() || file.getSize() > hl72::state::kMaxXmlBytes)
        return false;
    const auto xml = hl72::state::parseText(file.loadFileAsString());
    if (xml == nullptr || !restoreStateXml(*xml))
        return false;
    currentPresetIndex.exchange(0);
    return true;
}
