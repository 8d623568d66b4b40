#include "core/PluginProcessor.h"
#include "core/StateBlock.h"
#include "engine/SyncDivisions.h"

#include <cmath>

namespace
{
constexpr int kStateVersion = 2;

// A property as a number, without the integer conversions that overflow on absurd values.
double numberOf(const juce::var& value, double fallback)
{
    const double number = value.isString() ? value.toString().getDoubleValue() : static_cast<double>(value);
    return std::isfinite(number) ? number : fallback;
}
} // namespace

void Hushlock72Processor::getStateInformation(juce::MemoryBlock& destData)
{
    // The framework's XML block layout (magic, text length, text, zero byte), with the text in the
    // same default format as a case file, so that both hold the identical document.
    const auto xml = createStateXml();
    if (xml == nullptr)
        return;
    destData.reset();
    {
        juce::MemoryOutputStream out(destData, false);
        out.writeInt(static_cast<int>(hl72::state::kBlockMagic));
        out.writeInt(0);
        xml->writeTo(out);
        out.writeByte(0);
    }
    const auto length = juce::ByteOrder::swapIfBigEndian(static_cast<std::uint32_t>(destData.getSize() - 9));
    destData.copyFrom(&length, 4, sizeof(length));
}

std::unique_ptr<juce::XmlElement> Hushlock72Processor::createStateXml()
{
    auto state = apvts.copyState();
    state.setProperty("hl72_version", kStateVersion, nullptr);
    return state.createXml();
}

void Hushlock72Processor::setStateInformation(const void* data, int sizeInBytes)
{
    if (const auto xml = hl72::state::parseText(hl72::state::textOfBlock(data, sizeInBytes)))
        restoreStateXml(*xml);
}

bool Hushlock72Processor::restoreStateXml(const juce::XmlElement& xml)
{
    juce::StringArray ids;
    for (const auto* parameter : getParameters())
    {
        if (const auto* withId = dynamic_cast<const juce::AudioProcessorParameterWithID*>(parameter))
            ids.add(withId->paramID);
    }

    auto tree = hl72::state::treeFromXml(xml, apvts.state.getType(), ids);
    if (!tree.isValid())
        return false;
    migrateState(tree);

    // A parameter the state does not mention keeps its current value (left to itself the framework
    // would fall back to the default).
    for (auto* parameter : getParameters())
    {
        const auto* ranged = dynamic_cast<const juce::RangedAudioParameter*>(parameter);
        if (ranged == nullptr || tree.getChildWithProperty("id", ranged->paramID).isValid())
            continue;
        juce::ValueTree child("PARAM");
        child.setProperty("id", ranged->paramID, nullptr);
        child.setProperty("value", ranged->convertFrom0to1(ranged->getValue()), nullptr);
        tree.appendChild(child, nullptr);
    }
    apvts.replaceState(tree);
    return true;
}

void Hushlock72Processor::migrateState(juce::ValueTree& state)
{
    const double version = std::floor(numberOf(state.getProperty("hl72_version", 1), 1.0));
    if (version > 1.0)
        return;

    for (auto child : state)
    {
        if (child.getProperty("id").toString() != "adv_sync_div")
            continue;
        constexpr float lastOldIndex = static_cast<float>(hl72::sync::kV1ToV2.size() - 1);
        // Single precision first, as the parameter itself held it (clamped so the cast stays defined).
        const auto oldValue = static_cast<float>(juce::jlimit(-1.0, 8.0, numberOf(child.getProperty("value", 4.0), 4.0)));
        const auto oldIndex = static_cast<std::size_t>(juce::jlimit(0.0f, lastOldIndex, std::trunc(oldValue)));
        child.setProperty("value", static_cast<double>(hl72::sync::kV1ToV2[oldIndex]), nullptr);
    }
    state.setProperty("hl72_version", kStateVersion, nullptr);
}
