#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace hl72vault
{
// File operations that the vault, its exports and the case files share. Names given by users or found
// on disk stay inside the folder they are meant for, and nothing that another program (or another
// instance of the plug-in) has put under a name is ever replaced by a move.

// The entry called `name` directly inside `folder`, the name taken as it is: a leading "~" is part of
// the name (never the home folder) and "." or ".." never climb out. Empty when the name cannot be one
// entry of the folder (empty, "." or "..", or holding a path separator) or the folder is empty.
juce::File childFile(const juce::File& folder, const juce::String& name);

// The numbered variant `attempt` (1, 2, ...) of a name split into prefix and suffix, as the framework
// numbers siblings: "take" + ".wav" gives "take(2).wav", "take(3).wav" ...; a prefix already ending in
// "(k)" counts on from k.
juce::String numberedName(const juce::String& prefix, const juce::String& suffix, int attempt);

enum class MoveResult
{
    moved,
    nameTaken, // something (a file or a folder) already has the target's name; nothing changed
    failed
};

// Renames `source` to `target` on the same file system only when nothing has that name; the test and
// the move are one step, so a file that appears there meanwhile is never replaced. Uses the atomic
// no-replace rename where the system has it, and moveByLinking() where the file system refuses it.
MoveResult moveWithoutReplacing(const juce::File& source, const juce::File& target);

// The same through link() and unlink(); on file systems without hard links the name is claimed by
// creating an empty file exclusively and the source is renamed over that claim.
MoveResult moveByLinking(const juce::File& source, const juce::File& target);

// Moves `source` to `target`, or, when that name is taken, to the first free numbered name beside it
// (numberedName of target's name and extension). The file it landed at; empty when it could not move.
juce::File moveToFreeName(const juce::File& source, const juce::File& target);

// Makes a new folder called `name` inside `parent`, or the first free numbered variant of the name when
// that exists: never a folder that was there before. Empty when none could be made.
juce::File createFreshFolder(const juce::File& parent, const juce::String& name);

// An unused hidden name beside `target` for writing a file before it takes target's place.
juce::File hiddenTempFileFor(const juce::File& target);

// Writes a file through a hidden temporary sibling and puts it in target's place only when `write`
// succeeded, the flush and the stream's status report no error and every byte reached the disk. On
// failure the temporary is removed, target is left exactly as it was, and false is returned.
bool replaceFileWith(const juce::File& target, const std::function<bool(juce::OutputStream&)>& write);
} // namespace hl72vault
