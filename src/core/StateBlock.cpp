/*
 * Turns raw host bytes into a checked state tree in stages, each of which returns something empty
 * on failure. textOfBlock pulls the bounded UTF-8 text out of the block. parseText checks the
 * size, then runs the hasSafeShape walk before the XML parser sees the text. treeFromXml checks
 * the root tag and every parameter value before converting to a ValueTree. The walk is one loop
 * with a depth counter, so deeply nested input costs no stack.
 */
#include "core/StateBlock.h"

#include <cmath>
#include <cstring>

namespace hl72::state
{
juce::String textOfBlock(const void* data, int sizeInBytes)
{
    // The 8-byte header is the magic word followed by the declared length, so a block of 8 bytes
    // or fewer holds no text.
    if (data == nullptr || sizeInBytes <= 8)
        return {};
    const auto* bytes = static_cast<const char*>(data);
    if (juce::ByteOrder::littleEndianInt(bytes) != kBlockMagic)
        return {};
    const auto declared = static_cast<std::int32_t>(juce::ByteOrder::littleEndianInt(bytes + 4));
    if (declared <= 0)
        return {};
    // The declared length is clamped to the bytes actually present: a 50-byte block declaring 1000
    // yields 42 bytes, and nothing past the end is read.
    const int length = juce::jmin(declared, sizeInBytes - 8);
    if (length > kMaxXmlBytes || !juce::CharPointer_UTF8::isValidString(bytes + 8, length))
        return {};
    return juce::String::fromUTF8(bytes + 8, length);
}

bool hasSafeShape(const juce::String& xmlText)
{
    // A lexical walk over the markup. It follows comments, processing instructions and quoted
    // attribute values exactly; anything it cannot follow makes it refuse the text.
    auto p = xmlText.getCharPointer();
    int depth = 0;
    const auto skipPast = [&p](const char* terminator) {
        const auto end = juce::CharacterFunctions::find(p, juce::CharPointer_ASCII(terminator));
        if (end.isEmpty())
            return false;
        p = end + static_cast<int>(std::strlen(terminator));
        return true;
    };

    while (!p.isEmpty())
    {
        if (*p != '<')
        {
            ++p;
            continue;
        }
        ++p;
        if (*p == '?')
        {
            if (!skipPast("?>"))
                return false;
        }
        else if (*p == '!')
        {
            if (p.compareUpTo(juce::CharPointer_ASCII("!--"), 3) != 0)
                return false;
            p += 3;
            if (!skipPast("-->"))
                return false;
        }
        else if (*p == '/')
        {
            // Closing tags only lower the count, and a close with no open element left is refused;
            // checking that tag names match is left to the parser.
            if (--depth < 0 || !skipPast(">"))
                return false;
        }
        else
        {
            // An element's start tag: find its end outside quoted values.
            juce::juce_wchar quote = 0, previous = 0;
            for (;; ++p)
            {
                const auto c = *p;
                if (c == 0)
                    return false;
                if (quote != 0)
                {
                    if (c == quote)
                        quote = 0;
                }
                else if (c == '"' || c == '\'')
                    quote = c;
                else if (c == '>')
                    break;
                previous = c;
            }
            ++p;
            // previous is the character just before '>', so a self-closing tag such as <a/> adds
            // no depth; the seventeenth nested open element exceeds kMaxXmlDepth and is refused.
            if (previous != '/' && ++depth > kMaxXmlDepth)
                return false;
        }
    }
    return true;
}

std::unique_ptr<juce::XmlElement> parseText(const juce::String& xmlText)
{
    // Size is checked first, so the walk never scans more than kMaxXmlBytes.
    if (xmlText.isEmpty() || xmlText.getNumBytesAsUTF8() > static_cast<std::size_t>(kMaxXmlBytes) ||
        !hasSafeShape(xmlText))
        return nullptr;
    return juce::parseXML(xmlText);
}

bool isFiniteNumber(const juce::String& text)
{
    const auto trimmed = text.trim();
    if (trimmed.isEmpty())
        return false;
    auto p = trimmed.getCharPointer();
    const auto value = juce::CharacterFunctions::readDoubleValue(p);
    // readDoubleValue moves p past what it read, so trailing text, as in "1.5x", leaves p
    // non-empty and the text is refused.
    return p.isEmpty() && std::isfinite(value);
}

juce::ValueTree treeFromXml(const juce::XmlElement& xml, const juce::Identifier& stateType,
                            const juce::StringArray& parameterIds)
{
    if (!xml.getTagName().equalsIgnoreCase(stateType.toString()))
        return {};

    // All checks run before any tree is built; a child whose id is not a parameter, or that has no
    // value attribute, passes unchecked.
    for (const auto* child : xml.getChildIterator())
    {
        if (child->hasAttribute("value") && parameterIds.contains(child->getStringAttribute("id")) &&
            !isFiniteNumber(child->getStringAttribute("value")))
            return {};
    }

    auto tree = juce::ValueTree::fromXml(xml);
    if (!tree.isValid() || tree.getType() == stateType)
        return tree;

    juce::ValueTree renamed(stateType);
    renamed.copyPropertiesAndChildrenFrom(tree, nullptr);
    return renamed;
}
} // namespace hl72::state
