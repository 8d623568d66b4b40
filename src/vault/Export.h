#pragma once

#include "vault/Store.h"

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <memory>

namespace juce
{
class FileChooser;
}

namespace hl72vault
{
// Exports of takes into the export folder, the export folder setting, and the small folder
// actions of the vault drawer. Message thread only.

// State-tree property holding the chosen export folder (a full path).
inline constexpr const char* kExportDirProperty = "vaultExportDir";

// Documents / "Quiet Lantern" / "Hushlock 72 Exports".
juce::File defaultExportFolder();

// The export folder stored in `state` ("vaultExportDir") when it holds an absolute path, otherwise
// the default folder. Whether the folder exists is not checked.
juce::File vaultExportFolder(const juce::ValueTree& state);

// Copies the hand-off file of a take (see fileForHandoff) into `folder` as name + ".wav", or as the
// next free numbered sibling of that name when the name is taken: nothing is ever overwritten. The
// folder is created when missing. False with `error` set on failure; a failed copy leaves nothing
// behind in the folder.
bool exportItem(const Store& store, int row, const juce::File& folder, juce::String& error);

// Outcome of an export action: how many files were written and the drawer's status line.
struct ExportReport
{
    int exported = 0;
    juce::String status;
};

// EXPORT SEL: exports `selectedRow` (-1 when nothing is selected). "EXPORTED 1 FILE", or the error
// in upper case.
ExportReport exportSelected(const Store& store, int selectedRow, const juce::File& folder);

// EXPORT ALL: exports every take from the top, stopping at the first failure. "EXPORTED n FILES",
// or the error that stopped it in upper case.
ExportReport exportAll(const Store& store, const juce::File& folder);

// The drag chip's file: the hand-off file of `selectedRow`, or an empty file with `status` set to
// the error in upper case.
juce::File dragFileFor(const Store& store, int selectedRow, juce::String& status);

// Stores a folder picked by the user as the export folder when it is an existing directory and
// returns "EXPORT FOLDER SET"; returns an empty text and changes nothing otherwise (cancelled).
juce::String useChosenExportFolder(juce::ValueTree& state, const juce::File& chosen);

// SET FOLDER: opens the asynchronous folder chooser "Choose the export folder" at the current export
// folder. `chooser` is the editor's; a new chooser replaces the previous one, and destroying it
// cancels the choice. When a folder is picked it is stored in `state` and `showStatus` receives
// "EXPORT FOLDER SET"; nothing happens when the user cancels.
void chooseExportFolder(std::unique_ptr<juce::FileChooser>& chooser, juce::ValueTree state,
                        std::function<void(const juce::String&)> showStatus);

// Shows a folder in the system's file browser.
void revealFolder(const juce::File& folder);

// OPEN FOLDER: creates the vault folder when missing (a failure is not reported) and shows it with
// `reveal`.
void openVaultFolder(const std::function<void(const juce::File&)>& reveal = revealFolder);
} // namespace hl72vault
