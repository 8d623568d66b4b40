#include "vault/log/LogFile.h"

#include <algorithm>

namespace hl72log
{
juce::File LogFile::defaultFolder()
{
    return juce::File::getSpecialLocation(juce::File::userMusicDirectory)
        .getChildFile("Quiet Lantern")
        .getChildFile("HL72 Logs");
}

juce::String LogFile::fileName(juce::Time created, int randomNumber)
{
    return "vault-" + created.formatted("%Y%m%d-%H%M%S") + "-" + juce::String(randomNumber) + ".log";
}

juce::String LogFile::headerLine(juce::Time now)
{
    // The dash is an em dash, kept as UTF-8 bytes so the source stays ASCII.
    return juce::String(juce::CharPointer_UTF8("HL72 vault flight recorder \xe2\x80\x94 ")) +
           now.toString(true, true, true, false);
}

void LogFile::pruneOldLogs(const juce::File& folder, int keep)
{
    auto logs = folder.findChildFiles(juce::File::findFiles, false, "*.log");
    std::sort(logs.begin(), logs.end(),
              [](const juce::File& x, const juce::File& y)
              { return x.getFullPathName() < y.getFullPathName(); });

    // A log that cannot be deleted still counts as removed, so a stubborn file cannot stall the loop.
    for (int i = 0; i < logs.size() - keep; ++i)
        logs.getReference(i).deleteFile();
}

void LogFile::create(const juce::File& folder, juce::Time now)
{
    folder.createDirectory();
    pruneOldLogs(folder, kMaxOldLogs);

    // Two instances starting in the same second could draw the same number; never share a file.
    auto& random = juce::Random::getSystemRandom();
    file = folder.getChildFile(fileName(now, random.nextInt(juce::Range<int>(1000, 10000))));
    for (int attempt = 0; attempt < 16 && file.exists(); ++attempt)
        file = folder.getChildFile(fileName(now, random.nextInt(juce::Range<int>(1000, 10000))));

    append(headerLine(now) + "\n");
}

bool LogFile::append(const juce::String& text) const
{
    if (!isChosen())
        return false;

    juce::FileOutputStream out(file, kWriteBufferBytes);
    if (!out.openedOk())
        return false;

    const bool written = out.writeText(text, false, false, "\r\n");
    out.flush();
    return written && out.getStatus().wasOk();
}
} // namespace hl72log
