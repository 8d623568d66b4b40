/*
 * Reads and writes the JSON file of per-take trim and fade edits. Reading checks the size and
 * bracket depth before the recursive parser sees the text, then applies each object whose key is a
 * take's file name, clamping its values. Writing emits entries only for items that need one, adds
 * src only where it differs from what the name implies, and passes the text to replaceFileWith.
 */
#include "vault/EditsFile.h"

#include "vault/SafeFiles.h"

#include <cmath>

namespace hl72vault
{
namespace
{
bool isNumber(const juce::var& v) noexcept
{
    // Booleans, strings and every other var type do not count as numbers here.
    return v.isDouble() || v.isInt() || v.isInt64();
}

// A member read as a fraction: numbers are clamped to 0..1; missing, non-numeric or NaN read as 0.
float readFraction(const juce::DynamicObject& entry, const char* key)
{
    const auto& v = entry.getProperty(key);

    if (!isNumber(v))
        return 0.0f;

    const auto value = static_cast<double>(v);
    // Infinity is not NaN, so it is clamped to 0 or 1 like any other number.
    return std::isnan(value) ? 0.0f : static_cast<float>(juce::jlimit(0.0, 1.0, value));
}

// "src" read as an integer equals 1. Only numbers count; a double is truncated as an integer
// read would, without converting values outside the int range.
bool readSourceIsFullOutput(const juce::var& v)
{
    if (v.isDouble())
    {
        const auto value = static_cast<double>(v);
        // 1.9 reads as 1 and 2.0 does not, which matches an integer read.
        return value >= 1.0 && value < 2.0;
    }
    return static_cast<juce::int64>(v) == 1;
}
} // namespace

bool editsNestingWithinLimit(const juce::String& text)
{
    int depth = 0;
    bool inString = false;

    // A byte-wise scan is enough, because UTF-8 continuation bytes never equal a quote, a
    // backslash or a bracket.
    for (auto p = text.toRawUTF8(); *p != 0; ++p)
    {
        const char c = *p;

        if (inString)
        {
            if (c == '\\' && p[1] != 0)
                ++p; // the escaped character cannot end the string
            else if (c == '"')
                inString = false;
        }
        else if (c == '"')
        {
            inString = true;
        }
        else if (c == '[' || c == '{')
        {
            // With the limit of 8, the scan fails at the ninth opener that is still open, without
            // scanning the rest.
            if (++depth > kMaxEditsDepth)
                return false;
        }
        else if (c == ']' || c == '}')
        {
            --depth;
        }
    }
    return true;
}

juce::var parseEditsText(const juce::String& text)
{
    // The byte size is checked before the scan, so the scan's work is bounded as well.
    if (text.getNumBytesAsUTF8() > static_cast<size_t>(kMaxEditsBytes) || !editsNestingWithinLimit(text))
        return {};

    return juce::JSON::parse(text);
}

void applyEdits(const juce::var& json, std::vector<Item>& items)
{
    auto* root = json.getDynamicObject();

    if (root == nullptr)
        return;

    for (auto& item : items)
    {
        const auto fileName = item.file.getFileName();

        if (fileName.isEmpty())
            continue;

        auto* entry = root->getProperty(juce::Identifier(fileName)).getDynamicObject();

        if (entry == nullptr)
            continue;

        item.trimStart = readFraction(*entry, "s");
        item.trimEnd = readFraction(*entry, "e");
        item.fadeIn = readFraction(*entry, "fi");
        item.fadeOut = readFraction(*entry, "fo");

        // This also catches missing members. With no s and no e, both read as 0 and the trim
        // resets to the whole take; s = 0.8 with e = 0.3 resets the same way.
        if (item.trimStart >= item.trimEnd)
        {
            item.trimStart = 0.0f;
            item.trimEnd = 1.0f;
        }

        const auto& source = entry->getProperty("src");

        // A missing or non-numeric src leaves isFullOutput as it was.
        if (isNumber(source))
            item.isFullOutput = readSourceIsFullOutput(source);
    }
}

void readEdits(const juce::File& editsFile, std::vector<Item>& items)
{
    // The size on disk is checked before loading, so an oversized file is never read into memory.
    if (!editsFile.existsAsFile() || editsFile.getSize() > kMaxEditsBytes)
        return;

    applyEdits(parseEditsText(editsFile.loadFileAsString()), items);
}

juce::String editsText(const std::vector<Item>& items)
{
    auto root = juce::DynamicObject::Ptr(new juce::DynamicObject());

    for (const auto& item : items)
    {
        const auto fileName = item.file.getFileName();

        if (fileName.isEmpty() || !needsEditsEntry(item))
            continue;

        auto entry = juce::DynamicObject::Ptr(new juce::DynamicObject());
        entry->setProperty("s", static_cast<double>(item.trimStart));
        entry->setProperty("e", static_cast<double>(item.trimEnd));
        entry->setProperty("fi", static_cast<double>(item.fadeIn));
        entry->setProperty("fo", static_cast<double>(item.fadeOut));

        // src is written only when it disagrees with nameSaysFullOutput for the take's name.
        if (item.isFullOutput != nameSaysFullOutput(item.name))
            entry->setProperty("src", item.isFullOutput ? 1 : 0);

        root->setProperty(juce::Identifier(fileName), juce::var(entry.get()));
    }

    const auto text = juce::JSON::toString(juce::var(root.get()), false);
    // All line breaks are first folded to \n so existing \r\n pairs are not doubled, then each
    // becomes \r\n.
    return text.replace("\r\n", "\n").replace("\n", "\r\n");
}

bool writeEdits(const juce::File& editsFile, const std::vector<Item>& items)
{
    if (!editsFile.getParentDirectory().isDirectory() || editsFile.isDirectory())
        return false;

    const auto text = editsText(items);
    return replaceFileWith(editsFile, [&text](juce::OutputStream& out)
                           { return out.writeText(text, false, false, "\r\n"); });
}
} // namespace hl72vault
