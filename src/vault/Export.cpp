#include "vault/Export.h"

#include "vault/Handoff.h"
#include "vault/SafeFiles.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace hl72vault
{
namespace
{
const char* const kNoCapture = "No capture selected";
const char* const kFolderUnusable = "Export folder is missing or not writable";

juce::String copyFailedText()
{
    return juce::String(juce::CharPointer_UTF8("Copy failed \xe2\x80\x94 check the folder permissions"));
}

// Copies source to a new file in target's folder: the bytes go to a hidden sibling first and take a
// free name (target or a numbered sibling) only once they are all on disk, so an existing file is
// never replaced and a failed copy leaves nothing behind.
bool copyToFreeName(const juce::File& source, const juce::File& target)
{
    if (target == juce::File())
        return false;

    juce::FileInputStream input(source);

    if (!input.openedOk())
        return false;

    const auto tempFile = hiddenTempFileFor(target);

    if (tempFile == juce::File())
        return false;

    const juce::TemporaryFile temp(target, tempFile); // removes the temporary on every path
    const auto total = input.getTotalLength();
    {
        juce::FileOutputStream output(tempFile);

        if (!output.openedOk())
            return false;

        if (output.writeFromInputStream(input, -1) != total)
            return false;

        output.flush();

        if (output.getStatus().failed())
            return false;
    }

    // The name is claimed by the move itself, so a file that another program puts there meanwhile
    // stays; the copy then takes the next numbered name.
    return tempFile.getSize() == total && moveToFreeName(tempFile, target) != juce::File();
}
} // namespace

juce::File defaultExportFolder()
{
    return juce::File::getSpecialLocation(juce::File::userDocumentsDirectory)
        .getChildFile("Quiet Lantern")
        .getChildFile("Hushlock 72 Exports");
}

juce::File vaultExportFolder(const juce::ValueTree& state)
{
    const auto stored = state.getProperty(kExportDirProperty).toString();

    // A leading "~" or "/" (or, on Windows, a drive or network path) marks a full path; anything
    // else, an empty text included, falls back to the default folder.
    if (stored.isNotEmpty() && juce::File::isAbsolutePath(stored))
        return juce::File(stored);

    return defaultExportFolder();
}

bool exportItem(const Store& store, int row, const juce::File& folder, juce::String& error)
{
    const auto* item = store.item(row);

    if (item == nullptr)
    {
        error = kNoCapture;
        return false;
    }

    if (!folder.isDirectory() && folder.createDirectory().failed())
    {
        error = kFolderUnusable;
        return false;
    }

    const auto source = fileForHandoff(store, row, error);

    if (source == juce::File())
        return false;

    // The take's name stays one entry of the export folder, whatever it holds.
    if (!copyToFreeName(source, childFile(folder, item->name + ".wav")))
    {
        error = copyFailedText();
        return false;
    }

    return true;
}

ExportReport exportSelected(const Store& store, int selectedRow, const juce::File& folder)
{
    juce::String error;

    if (exportItem(store, selectedRow, folder, error))
        return {1, "EXPORTED 1 FILE"};

    return {0, error.toUpperCase()};
}

ExportReport exportAll(const Store& store, const juce::File& folder)
{
    ExportReport report;

    for (int row = 0; row < store.size(); ++row)
    {
        juce::String error;

        if (!exportItem(store, row, folder, error))
        {
            report.status = error.toUpperCase();
            return report;
        }

        ++report.exported;
    }

    report.status = "EXPORTED " + juce::String(report.exported) + " FILES";
    return report;
}

juce::File dragFileFor(const Store& store, int selectedRow, juce::String& status)
{
    juce::String error;
    const auto file = fileForHandoff(store, selectedRow, error);

    if (file == juce::File() && error.isNotEmpty())
        status = error.toUpperCase();

    return file;
}

juce::String useChosenExportFolder(juce::ValueTree& state, const juce::File& chosen)
{
    if (chosen == juce::File() || !chosen.isDirectory())
        return {};

    state.setProperty(kExportDirProperty, chosen.getFullPathName(), nullptr);
    return "EXPORT FOLDER SET";
}

void chooseExportFolder(std::unique_ptr<juce::FileChooser>& chooser, juce::ValueTree state,
                        std::function<void(const juce::String&)> showStatus)
{
    chooser = std::make_unique<juce::FileChooser>("Choose the export folder", vaultExportFolder(state),
                                                  juce::String());

    // The tree is captured by value: it shares the processor's state, whatever happens to the editor.
    chooser->launchAsync(juce::FileBrowserComponent::openMode |
                             juce::FileBrowserComponent::canSelectDirectories,
                         [state, showStatus = std::move(showStatus)](const juce::FileChooser& fc) mutable
                         {
                             const auto status = useChosenExportFolder(state, fc.getResult());

                             if (status.isNotEmpty() && showStatus)
                                 showStatus(status);
                         });
}

void revealFolder(const juce::File& folder)
{
    folder.revealToUser();
}

void openVaultFolder(const std::function<void(const juce::File&)>& reveal)
{
    const auto folder = Store::vaultDir();

    if (!folder.isDirectory())
        folder.createDirectory(); // the browser shows what it can when this fails

    if (reveal)
        reveal(folder);
}
} // namespace hl72vault
