#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

// Reading saved state from outside the plug-in: the host's state block and case files. Whatever
// bytes arrive, these functions either hand back a complete, checked state tree or nothing; they
// never read outside the given memory and never recurse on the input's structure.
namespace hl72::state
{
inline constexpr std::uint32_t kBlockMagic = 0x21324356;

// A real state is a few kilobytes and two elements deep; anything far beyond that is not ours.
inline constexpr int kMaxXmlBytes = 1 << 20;
inline constexpr int kMaxXmlDepth = 16;

// The XML text inside a host state block (magic number, signed length, text, zero byte), or an
// empty string when the block is too short, has another magic number, a length of 0 or less,
// or text that is not valid UTF-8 or exceeds kMaxXmlBytes.
juce::String textOfBlock(const void* data, int sizeInBytes);

// True when the text's elements nest no deeper than kMaxXmlDepth and it holds no document type
// declaration (a state never has one; declarations can define entities).
bool hasSafeShape(const juce::String& xmlText);

// Parses the text of a state: nullptr unless it has a safe shape and parses as XML.
std::unique_ptr<juce::XmlElement> parseText(const juce::String& xmlText);

// Builds the state tree that a parsed document describes, or an invalid tree when the document is
// not a state for `stateType` (root tag compared without regard to case) or a child naming one of
// `parameterIds` carries a "value" that is not a finite number. A root tag that differs from
// `stateType` only in case is given the exact type.
juce::ValueTree treeFromXml(const juce::XmlElement& xml, const juce::Identifier& stateType,
                            const juce::StringArray& parameterIds);

// True when the whole text (spaces around it allowed) is one finite decimal number.
bool isFiniteNumber(const juce::String& text);
} // namespace hl72::state
