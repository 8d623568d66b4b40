#pragma once

#include <juce_core/juce_core.h>

namespace hl72log
{
// One session's log file inside the rotating log folder. Choosing the file prunes the folder so that at
// most kMaxOldLogs older logs survive next to the new one. Nothing here reports failures: a folder or
// file that cannot be created or written simply loses the text (the log is diagnostic only).
// Message thread only.
class LogFile
{
public:
    static constexpr int kMaxOldLogs = 19;
    static constexpr int kWriteBufferBytes = 16384;

    // The user's music folder / "Quiet Lantern" / "HL72 Logs". Resolving it reads the desktop's folder
    // settings, so it is only called when a log is about to be written.
    static juce::File defaultFolder();

    // "vault-YYYYMMDD-HHMMSS-NNNN.log" for the local time of creation and a number from 1000 to 9999.
    static juce::String fileName(juce::Time created, int randomNumber);

    // The first line of every log, without its line end.
    static juce::String headerLine(juce::Time now);

    // Deletes the "*.log" files of the folder that come first in path order until at most keep remain.
    static void pruneOldLogs(const juce::File& folder, int keep);

    bool isChosen() const noexcept { return file != juce::File(); }
    const juce::File& getFile() const noexcept { return file; }

    // Makes the folder, prunes it, picks a new file name for the time `now` and writes the header line.
    void create(const juce::File& folder, juce::Time now);

    // Appends text whose lines end in '\n', written with "\r\n" line ends. Returns false when the file
    // could not be opened or written; the text is then lost.
    bool append(const juce::String& text) const;

private:
    juce::File file;
};
} // namespace hl72log
