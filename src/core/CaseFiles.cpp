#include "core/PluginProcessor.h"
#include "core/StateBlock.h"
#include "vault/SafeFiles.h"

juce::File Hushlock72Processor::userPresetDir()
{
    return juce::File::getSpecialLocation(juce::File::userDocumentsDirectory)
        .getChildFile("Quiet Lantern")
        .getChildFile("Hushlock 72 Presets");
}

juce::File Hushlock72Processor::caseFileTarget(const juce::File& chosen)
{
    if (chosen == juce::File())
        return {};

    // The extension is replaced by hand: the framework's own way rebuilds the path from the name, and
    // reads a name such as "~night" as a home folder.
    const auto name = chosen.getFileName();
    const auto lastDot = name.lastIndexOfChar('.');
    return hl72vault::childFile(chosen.getParentDirectory(),
                                (lastDot >= 0 ? name.substring(0, lastDot) : name) + ".hl72case");
}

bool Hushlock72Processor::saveCaseFile(const juce::File& chosen)
{
    const auto target = caseFileTarget(chosen);
    if (target == juce::File() || target.isDirectory())
        return false;
    const auto xml = createStateXml();
    // Written beside the target under a hidden name that replaces the target only once every byte is
    // on disk.
    return xml != nullptr && hl72vault::replaceFileWith(target,
                                                        [&xml](juce::OutputStream& out)
                                                        {
                                                            xml->writeTo(out);
                                                            return true;
                                                        });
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
