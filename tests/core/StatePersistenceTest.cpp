/*
 * Checks saving and restoring of the processor state in the framework's binary XML layout,
 * covering the byte layout of saved blocks, round trips between instances, migration of the old
 * sync-length parameter, root property replacement, and rejection of malformed blocks. Blocks are
 * built by hand with blockFromText and stateText so that headers, lengths and XML can be set
 * exactly. Each restore test first moves parameters away from their defaults with
 * setDistinctValues and then compares parameterValues and the state tree before and after. The
 * random-damage test pairs the processor with expectedDocument, a separate judge of which blocks
 * may be accepted. A reference processor restored by direct tree replacement then shows what a
 * whole restore must produce.
 */
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <cctype>

using namespace hl72test;

namespace
{
juce::MemoryBlock blockFromText(const juce::String& xmlText, int lengthAdjust = 0)
{
    juce::MemoryBlock block;
    const auto text = xmlText.toRawUTF8();
    // strlen stops at the first NUL, so text passed here must not contain one.
    const auto length = static_cast<std::uint32_t>(std::strlen(text));
    block.append("VC2!", 4);
    // The adjustment is applied in 64 bits before wrapping to 32, so an adjustment of -length
    // declares exactly 0 and a large positive one declares a length far past the data.
    const auto declared = static_cast<std::uint32_t>(static_cast<std::int64_t>(length) + lengthAdjust);
    block.append(&declared, 4);
    block.append(text, length);
    // The trailing NUL follows the text, as in blocks the processor writes, and is not counted in
    // the declared length.
    block.append("\0", 1);
    return block;
}

void restore(Hushlock72Processor& p, const juce::MemoryBlock& block)
{
    p.setStateInformation(block.getData(), static_cast<int>(block.getSize()));
}

juce::String stateText(const juce::String& rootAttributes, const juce::String& children)
{
    // rootAttributes is appended straight after the tag name, so non-empty values must start with
    // a space.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PARAMS" + rootAttributes + ">" + children + "</PARAMS>";
}

// Moves a handful of parameters away from their defaults so that a restore is visible.
void setDistinctValues(Hushlock72Processor& p, float shift)
{
    // A shift above 0 picks the second choice value for the list and switch parameters, so two
    // calls with different shifts differ in every parameter set here except when both shifts are 0
    // or both positive.
    setParam(p, "freeze", 20.0f + shift);
    setParam(p, "mix", 30.0f + shift);
    setParam(p, "adv_sync_div", shift > 0 ? 3.0f : 12.0f);
    setParam(p, "adv_sample_time", 700.0f + 10.0f * shift);
    setParam(p, "bypass", shift > 0 ? 1.0f : 0.0f);
    setParam(p, "mac_era", shift > 0 ? 1.0f : 0.0f);
}
} // namespace

TEST(StatePersistence, RoundTripBetweenInstancesWithTheFrameworkBlockLayout)
{
    Hushlock72Processor a;
    setDistinctValues(a, 7.0f);
    a.apvts.state.setProperty("vaultExportDir", "/tmp/exports", nullptr);
    juce::MemoryBlock block;
    a.getStateInformation(block);

    const auto* bytes = static_cast<const unsigned char*>(block.getData());
    // A saved block needs more than the 8-byte header and the trailing NUL.
    ASSERT_GT(block.getSize(), 9u);
    // The first four bytes must be the framework's binary XML magic number, read little-endian.
    EXPECT_EQ(juce::ByteOrder::littleEndianInt(bytes), 0x21324356u);
    // The declared length excludes the 8-byte header and the trailing NUL, so it is the size minus
    // 9.
    EXPECT_EQ(juce::ByteOrder::littleEndianInt(bytes + 4), block.getSize() - 9);
    EXPECT_EQ(bytes[block.getSize() - 1], 0);
    const auto text = juce::String::fromUTF8(reinterpret_cast<const char*>(bytes + 8), static_cast<int>(block.getSize() - 9));
    // The saved XML uses CRLF line breaks after the declaration and before the root.
    EXPECT_TRUE(text.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n")) << text;
    EXPECT_TRUE(text.contains("\r\n<PARAMS "));
    EXPECT_TRUE(text.contains("hl72_version=\"2\""));

    Hushlock72Processor b;
    restore(b, block);
    EXPECT_EQ(parameterValues(b), parameterValues(a));
    EXPECT_EQ(b.apvts.state.getProperty("vaultExportDir").toString(), "/tmp/exports");
    // The preset index is not part of the saved block; the fresh instance keeps its own 0.
    EXPECT_EQ(b.currentPresetIndex.load(), 0);
}

TEST(StatePersistence, MigratesTheOldSyncListAndOnlyThat)
{
    struct Case
    {
        const char* rootAttributes;
        const char* syncChild; // nullptr: no child for the sync length
        float expectedSync;
    };
    // Blocks without a version or with one below 2 map the old list: 0→2, 2→8, 3→11, 4→13, and
    // anything from 6 up to 1e30 maps to 15. Negatives map to 2, and 2.9 truncates to 2 and so
    // gives 8. Versions 2 and up keep the stored value unchanged.
    const Case cases[] = {
        {"", R"(<PARAM id="adv_sync_div" value="2"/>)", 8.0f},
        {"", R"(<PARAM id="adv_sync_div" value="0"/>)", 2.0f},
        {"", R"(<PARAM id="adv_sync_div" value="4"/>)", 13.0f},
        {"", R"(<PARAM id="adv_sync_div" value="6"/>)", 15.0f},
        {"", R"(<PARAM id="adv_sync_div" value="9"/>)", 15.0f},
        {"", R"(<PARAM id="adv_sync_div" value="-3"/>)", 2.0f},
        {"", R"(<PARAM id="adv_sync_div" value="2.9"/>)", 8.0f},
        {"", R"(<PARAM id="adv_sync_div" value="1e30"/>)", 15.0f},
        {"", R"(<PARAM id="adv_sync_div"/>)", 13.0f},
        {R"( hl72_version="1")", R"(<PARAM id="adv_sync_div" value="3"/>)", 11.0f},
        {R"( hl72_version="0")", R"(<PARAM id="adv_sync_div" value="1"/>)", 5.0f},
        {R"( hl72_version="2")", R"(<PARAM id="adv_sync_div" value="2"/>)", 2.0f},
        {R"( hl72_version="7")", R"(<PARAM id="adv_sync_div" value="6"/>)", 6.0f},
        {"", R"(<PARAM id="ADV_SYNC_DIV" value="2"/>)", 10.0f}, // not the sync id: untouched, unknown
        {"", nullptr, 10.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.rootAttributes) + " " + (c.syncChild ? c.syncChild : "(none)"));
        Hushlock72Processor p;
        // The sync length starts at 10, so cases with no matching child must leave it at 10.
        setParam(p, "adv_sync_div", 10.0f);
        const juce::String children = R"(<PARAM id="freeze" value="33"/><PARAM id="adv_mode" value="2"/>)" +
                                      juce::String(c.syncChild ? c.syncChild : "");
        restore(p, blockFromText(stateText(c.rootAttributes, children)));
        EXPECT_EQ(rawParam(p, "adv_sync_div"), c.expectedSync);
        EXPECT_EQ(rawParam(p, "freeze"), 33.0f);
        EXPECT_EQ(rawParam(p, "adv_mode"), 2.0f);
        // Whatever version the block declared, the restored state is stamped with at least version
        // 2.
        EXPECT_GE(static_cast<int>(p.apvts.state.getProperty("hl72_version")), 2);
    }
}

TEST(StatePersistence, MigrationLeavesEverythingElseAlone)
{
    juce::ValueTree tree("PARAMS");
    tree.setProperty("vaultLoop", false, nullptr);
    juce::ValueTree child("PARAM");
    child.setProperty("id", "mix", nullptr).setProperty("value", 12.5, nullptr);
    tree.appendChild(child, nullptr);
    const auto before = tree.createCopy();

    // Migrating a tree with no version stamp adds hl72_version = 2; removing that stamp must give
    // back a tree equal to the copy, so no other property or child was touched.
    Hushlock72Processor::migrateState(tree);
    EXPECT_EQ(static_cast<int>(tree.getProperty("hl72_version")), 2);
    tree.removeProperty("hl72_version", nullptr);
    EXPECT_TRUE(tree.isEquivalentTo(before));
}

TEST(StatePersistence, RestoreReplacesRootPropertiesAndKeepsParametersWithoutAChild)
{
    Hushlock72Processor p;
    setParam(p, "mix", 81.0f);
    p.apvts.state.setProperty("vaultExportDir", "/somewhere", nullptr);
    // The preset index is set to a non-default value to show that restore does not reset it.
    p.currentPresetIndex = 5;

    // Lower-case root, no "mix" child, no "vaultExportDir".
    restore(p, blockFromText(R"(<params hl72_version="2" advOpen="1"><PARAM id="freeze" value="64"/></params>)"));
    // The root tag is accepted case-insensitively.
    EXPECT_EQ(rawParam(p, "freeze"), 64.0f);
    // A parameter with no child in the block keeps its current value rather than returning to its
    // default.
    EXPECT_EQ(rawParam(p, "mix"), 81.0f);
    // Root properties are replaced as a whole, so a property absent from the block is removed, not
    // kept.
    EXPECT_FALSE(p.apvts.state.hasProperty("vaultExportDir"));
    EXPECT_TRUE(static_cast<bool>(p.apvts.state.getProperty("advOpen")));
    EXPECT_EQ(p.currentPresetIndex.load(), 5);

    // The accepted lower-case root is saved under the usual name again.
    const auto xml = p.createStateXml();
    ASSERT_NE(xml, nullptr);
    EXPECT_EQ(xml->getTagName(), "PARAMS");
}

TEST(StatePersistence, MalformedBlocksChangeNothing)
{
    const juce::String valid = stateText(R"( hl72_version="2")", R"(<PARAM id="freeze" value="90"/><PARAM id="mix" value="10"/>)");
    juce::String deep;
    // 100000 nested open tags with no closing tags.
    for (int i = 0; i < 100000; ++i)
        deep << "<PARAMS>";
    // 60000 repeated children under one root.
    juce::String huge = "<PARAMS>";
    for (int i = 0; i < 60000; ++i)
        huge << R"(<PARAM id="freeze" value="90"/>)";
    huge << "</PARAMS>";
    // A DOCTYPE whose entities expand to longer text, referenced from an attribute.
    const juce::String laughs = R"(<?xml version="1.0"?><!DOCTYPE PARAMS [<!ENTITY a "aaaaaaaaaa"><!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;">]>)"
                                R"(<PARAMS><PARAM id="freeze" value="90"/><X t="&b;"/></PARAMS>)";

    struct Case
    {
        const char* what;
        juce::MemoryBlock block;
    };
    std::vector<Case> cases;
    cases.push_back({"empty", {}});
    cases.push_back({"eight bytes", juce::MemoryBlock(blockFromText(valid).getData(), 8)});
    {
        auto b = blockFromText(valid);
        static_cast<char*>(b.getData())[0] = 'X';
        cases.push_back({"wrong magic", b});
    }
    // Subtracting the text's own byte count declares a length of exactly 0.
    cases.push_back({"length 0", blockFromText(valid, -static_cast<int>(valid.getNumBytesAsUTF8()))});
    {
        auto b = blockFromText(valid);
        const std::int32_t negative = -20;
        // Overwrites the length field, which starts at byte 4, with -20.
        b.copyFrom(&negative, 4, 4);
        cases.push_back({"negative length", b});
    }
    // Declares roughly 2^30 more bytes than exist, then keeps only the first 60 bytes of the
    // block.
    cases.push_back({"truncated, length far beyond", juce::MemoryBlock(blockFromText(valid, 1 << 30).getData(), 60)});
    // Declaring 12 bytes too few cuts the end off the XML, including the closing root tag.
    cases.push_back({"length cuts the text", blockFromText(valid, -12)});
    cases.push_back({"not XML", blockFromText("freeze=90 mix=10")});
    cases.push_back({"other root", blockFromText(R"(<EDITS><PARAM id="freeze" value="90"/></EDITS>)")});
    cases.push_back({"deeply nested", blockFromText(deep)});
    cases.push_back({"huge", blockFromText(huge)});
    cases.push_back({"entity declarations", blockFromText(laughs)});
    cases.push_back({"word as value", blockFromText(stateText("", R"(<PARAM id="freeze" value="90"/><PARAM id="mix" value="loud"/>)"))});
    cases.push_back({"empty value", blockFromText(stateText("", R"(<PARAM id="freeze" value="90"/><PARAM id="mix" value=""/>)"))});
    cases.push_back({"number then text", blockFromText(stateText("", R"(<PARAM id="freeze" value="90abc"/>)"))});
    cases.push_back({"nan", blockFromText(stateText("", R"(<PARAM id="freeze" value="nan"/>)"))});
    cases.push_back({"overflowing number", blockFromText(stateText("", R"(<PARAM id="freeze" value="1e999"/>)"))});
    {
        auto b = blockFromText(valid);
        // Offset 60 lies inside the XML text, past the 8-byte header.
        static_cast<char*>(b.getData())[60] = static_cast<char>(0xC3); // a lead byte without its follower
        cases.push_back({"invalid UTF-8", b});
    }

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        Hushlock72Processor p;
        setDistinctValues(p, 3.0f);
        p.apvts.state.setProperty("vaultExportDir", "/kept", nullptr);
        const auto before = parameterValues(p);
        const auto stateBefore = p.apvts.copyState();
        p.setStateInformation(c.block.getData(), static_cast<int>(c.block.getSize()));
        EXPECT_EQ(parameterValues(p), before);
        // The whole state tree, including the non-parameter vaultExportDir property, must be
        // unchanged, not just the parameter values.
        EXPECT_TRUE(p.apvts.copyState().isEquivalentTo(stateBefore));
    }
    // A null pointer with a size is not read.
    Hushlock72Processor p;
    const auto before = parameterValues(p);
    p.setStateInformation(nullptr, 100);
    EXPECT_EQ(parameterValues(p), before);
}

namespace
{
// A decimal number with optional sign, fraction and exponent, white space around allowed.
bool isPlainNumber(const std::string& text)
{
    // Walks text with one index: optional leading white space and sign, digits with an optional
    // fraction that must contain at least one digit in total, an optional exponent that needs its
    // own digits, and optional trailing white space. Any other character fails the match. So "90",
    // " -.5 " and "5." pass, while "", ".", "1e", "nan" and "90abc" fail.
    std::size_t i = 0;
    // Advances i over a run of decimal digits and returns how many were consumed.
    const auto digits = [&] {
        const std::size_t from = i;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])))
            ++i;
        return i - from;
    };
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;
    std::size_t mantissa = digits();
    if (i < text.size() && text[i] == '.')
    {
        ++i;
        mantissa += digits();
    }
    if (mantissa == 0)
        return false;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E'))
    {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            ++i;
        if (digits() == 0)
            return false;
    }
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    // Anything left over after the trailing white space means the text was not a plain number.
    return i == text.size();
}

// An independent reading of a block: the framework's own parser plus the rules a state must meet.
// Returns the document when the block must be accepted, nullptr when it must change nothing.
std::unique_ptr<juce::XmlElement> expectedDocument(const juce::MemoryBlock& block, const juce::StringArray& ids)
{
    // Blocks of 8 bytes or fewer skip these text checks and go straight to the framework parser.
    const auto size = static_cast<int>(block.getSize());
    if (size > 8)
    {
        const auto* bytes = static_cast<const char*>(block.getData());
        // A declared length above INT_MAX becomes negative here, so such blocks skip the text
        // checks.
        const auto declared = static_cast<int>(juce::ByteOrder::littleEndianInt(bytes + 4));
        // Only the bytes within both the declared length and the data actually present are checked
        // for valid UTF-8.
        if (declared > 0 && !juce::CharPointer_UTF8::isValidString(bytes + 8, std::min(declared, size - 8)))
            return nullptr;
        // With comment openers removed, any remaining "<!" means a DOCTYPE or similar declaration,
        // which rules the block out.
        if (declared > 0 && juce::String::fromUTF8(bytes + 8, std::min(declared, size - 8)).replace("<!--", "").contains("<!"))
            return nullptr;
    }
    auto xml = juce::AudioProcessor::getXmlFromBinary(block.getData(), size);
    // The parser result must exist and its root must be PARAMS in any letter case.
    if (xml == nullptr || !xml->getTagName().equalsIgnoreCase("PARAMS"))
        return nullptr;
    for (const auto* child : xml->getChildIterator())
    {
        // Children with no value or with an id that names no parameter are skipped, since a
        // restore ignores them.
        if (!child->hasAttribute("value") || !ids.contains(child->getStringAttribute("id")))
            continue;
        const auto value = child->getStringAttribute("value");
        // "1e999" passes the grammar but parses to infinity, so it fails here.
        if (!isPlainNumber(value.toStdString()) || !std::isfinite(value.getDoubleValue()))
            return nullptr;
    }
    return xml;
}
} // namespace

TEST(StatePersistence, RandomlyDamagedBlocksRestoreWhollyOrNotAtAll)
{
    Hushlock72Processor source;
    setDistinctValues(source, 9.0f);
    juce::MemoryBlock valid;
    source.getStateInformation(valid);

    juce::StringArray ids;
    for (auto* parameter : source.getParameters())
        ids.add(dynamic_cast<juce::AudioProcessorParameterWithID*>(parameter)->paramID);

    Hushlock72Processor p, reference;
    // A fixed seed makes the 3000 rounds repeat exactly from run to run.
    juce::Random random(72);
    int accepted = 0;
    for (int round = 0; round < 3000; ++round)
    {
        juce::MemoryBlock block(valid);
        auto* bytes = static_cast<unsigned char*>(block.getData());
        // Each round applies one to three edits.
        const int edits = 1 + random.nextInt(3);
        for (int e = 0; e < edits; ++e)
        {
            // Each edit position is picked within the current size, which earlier truncations may
            // have reduced.
            const auto at = static_cast<std::size_t>(random.nextInt(static_cast<int>(block.getSize())));
            switch (random.nextInt(4))
            {
                case 0: bytes[at] = static_cast<unsigned char>(random.nextInt(256)); break;
                case 1: bytes[at] = static_cast<unsigned char>(bytes[at] ^ (1 << random.nextInt(8))); break;
                // The 18 replacement characters are digits and number and XML punctuation, so
                // damage often yields blocks that still parse.
                case 2: bytes[at] = static_cast<unsigned char>("0123456789.-e<>/\" "[random.nextInt(18)]); break;
                // Truncating may move the data, so the byte pointer is fetched again.
                default: block.setSize(at, false); bytes = static_cast<unsigned char*>(block.getData()); break;
            }
            // An empty block leaves no position to pick, so the remaining edits are dropped.
            if (block.getSize() == 0)
                break;
        }

        for (auto* proc : {&p, &reference})
        {
            // Both processors get identical starting values, cycling through five shifts so that
            // successive rounds start from different states.
            setDistinctValues(*proc, static_cast<float>(round % 5));
            proc->apvts.state.setProperty("vaultExportDir", "/kept", nullptr);
        }
        const auto before = parameterValues(p);
        p.setStateInformation(block.getData(), static_cast<int>(block.getSize()));

        if (const auto expected = expectedDocument(block, ids))
        {
            // Possibly a state: it must be restored whole, or (if our stricter checks refuse it) not at all.
            auto tree = juce::ValueTree::fromXml(*expected);
            juce::ValueTree renamed("PARAMS");
            // The tree is copied under an upper-case PARAMS root and migrated, as an accepted
            // restore would be.
            renamed.copyPropertiesAndChildrenFrom(tree, nullptr);
            Hushlock72Processor::migrateState(renamed);
            for (auto* parameter : reference.getParameters())
            {
                const auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(parameter);
                // Parameters with no child in the document get one holding the reference's current
                // value, matching the rule that such parameters keep their value.
                if (!renamed.getChildWithProperty("id", ranged->paramID).isValid())
                    renamed.appendChild(juce::ValueTree("PARAM", {{"id", ranged->paramID},
                                                                  {"value", ranged->convertFrom0to1(ranged->getValue())}}),
                                        nullptr);
            }
            reference.apvts.replaceState(renamed);
            const auto after = parameterValues(p);
            // An unchanged result is allowed, either because the processor's stricter checks
            // refused the block or because the document held the same values. A changed result
            // must match the reference exactly.
            if (after != before)
            {
                ++accepted;
                ASSERT_EQ(after, parameterValues(reference)) << "round " << round;
            }
        }
        else
        {
            ASSERT_EQ(parameterValues(p), before) << "round " << round;
            // A refused block must also leave the non-parameter property in place.
            ASSERT_EQ(p.apvts.state.getProperty("vaultExportDir").toString(), "/kept") << "round " << round;
        }
    }
    // The damage must leave some blocks valid, or the accepting branch proves nothing.
    EXPECT_GT(accepted, 50);
}
