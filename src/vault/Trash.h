#pragma once

#include <juce_core/juce_core.h>

namespace hl72vault
{
// Moves a file (or folder) to the user's Trash so that the desktop can put it back. Returns false,
// with the file left where it was, when it cannot be trashed (a file that does not exist included).
//
// Linux and the BSDs use the freedesktop.org Trash layout, as desktops do: a file on the same file system
// as the home trash goes there; a file on another file system goes to the trash at the top of its
// own file system ($topdir/.Trash/$uid, else $topdir/.Trash-$uid); it is never copied across file
// systems. Elsewhere the framework's own move to the Trash is used.
bool moveToTrash(const juce::File& file);

#if JUCE_LINUX || JUCE_BSD
namespace trash
{
// $XDG_DATA_HOME/Trash when XDG_DATA_HOME is an absolute path, else $HOME/.local/share/Trash.
juce::File homeTrash();

// The trash of a file system whose top folder is `topDir`: $topDir/.Trash/$uid when $topDir/.Trash
// is a real folder (not a link) with the sticky bit, else $topDir/.Trash-$uid. Creates what is
// missing (mode 0700) with its "files" and "info" folders; empty when neither can be used.
juce::File topDirTrash(const juce::File& topDir);

// Percent-encoding of a path's UTF-8 bytes for the Path key; '/' and unreserved characters stay.
juce::String encodePath(const juce::String& path);

// Writes trashDir/info/<name>.trashinfo (created exclusively; the name gets " (2)", " (3)" ... when
// taken) with Path = encodePath(pathInInfo) and the local deletion time, then renames the file to
// trashDir/files/<name>. When the rename fails the info file is removed and false is returned.
bool moveInto(const juce::File& file, const juce::File& trashDir, const juce::String& pathInInfo);
} // namespace trash
#endif
} // namespace hl72vault
