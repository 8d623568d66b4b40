#pragma once

#include "vault/Item.h"

#include <functional>
#include <vector>

namespace hl72log
{
class Recorder;
}

namespace hl72vault
{
// The Evidence Vault: the ordered list of takes (newest first) and the rules of the vault folder.
// Row numbers used by the recorder, preview, export and the drawer are indices into this list.
// Message thread only.
class Store
{
public:
    using Items = std::vector<Item>;

    enum class ClearMode
    {
        archive = 1, // ARCHIVE + CLEAR: move the takes into a dated folder inside the vault
        trash = 2    // MOVE TO TRASH
    };

    // The vault folder: dirOverride() when set, else Music / "Quiet Lantern" / "Hushlock 72 Vault".
    // Never creates the folder.
    static juce::File vaultDir();

    // Process-wide override of the vault folder; empty by default.
    static juce::File& dirOverride();

    // "Hushlock_72_" + number (at least three digits) + "_OUT" or "_WET" + ".wav".
    static juce::String takeFileName(int takeNumber, bool fullOutput);

    // Collaborators. The recorder receives "stop-preview" and "CLEAR-ALL"; the preview stopper
    // must stop any preview WITHOUT posting an event of its own (the store posts it). Both optional.
    void setRecorder(hl72log::Recorder* recorder) noexcept { log = recorder; }
    void setPreviewStopper(std::function<void()> stopPreviewSilently)
    {
        stopPreview = std::move(stopPreviewSilently);
    }

    // Rebuilds the list from the vault folder and the edits file. Take-in-progress files more than an
    // hour old, except `spare` (the take being recorded), are left-overs of a host that crashed or of a
    // take that could not be filed: one holding audio gets its header mended and is filed as the next
    // take (posting "take-RECOVERED"), an empty one is deleted, anything else is left alone.
    void rescan(const juce::File& spare = {});

    // Writes the edits file from the current items; the previous file stays whole when the write
    // fails. False when it cannot be written (for example when the vault folder does not exist; it is
    // not created here). A failure with takes in the list is also kept for takeUnreportedError().
    bool saveEdits();

    // Renames a take on disk and in the list; its edits follow it to the new name.
    bool renameItem(int row, const juce::String& requestedName, juce::String& error);

    // Empties the vault by archiving or by moving the takes to the Trash: stops any preview
    // (posting "stop-preview"), moves the takes, rescans (unless the archive folder could not be
    // made) and posts "CLEAR-ALL". `moved` counts the takes moved. False with an error text when
    // anything could not be moved.
    bool clearVault(ClearMode mode, int& moved, juce::String& error);

    // Status line after a clear: the error in upper case, else "ARCHIVED n TAKES" or
    // "MOVED TO TRASH: n".
    static juce::String clearStatus(ClearMode mode, int moved, const juce::String& error);

    // Message of the clear confirmation for `count` takes.
    static juce::String clearQuestion(int count);

    // Deletes one take: stops any preview (posting "stop-preview"), moves the file to the Trash and
    // removes the row. The edits file is not rewritten. A take the Trash refuses is kept where it is,
    // never deleted outright. False when the row is not in the list or the take could not be trashed;
    // the second also sets `error` and is kept for takeUnreportedError().
    bool deleteItem(int row, juce::String& error);
    bool deleteItem(int row);

    // The text of the last failure that the store's callers had no way to show (a failed edits save,
    // a take the Trash refused), emptied by the call. The processor's pump shows it.
    juce::String takeUnreportedError();

    // Puts a freshly finalised take at the top of the list: modified now, source as recorded,
    // trim 0..1, no fades.
    void addFinalisedTake(const juce::File& file, juce::int64 samples, double sampleRate, bool fullOutput);

    // Puts an item at the top of the list as it is.
    void insertNewest(Item item) { items.insert(items.begin(), std::move(item)); }

    // One more than the largest take number among the names ("Hushlock_72_" followed by digits).
    int nextTakeNumber() const;

    // The number a name carries: the digits right after its first "Hushlock_72_" (0 when none).
    static int takeNumberOf(const juce::String& name);

    // The file that leaves the vault for a row: the take itself, or a fresh render of its edits
    // (empty with an error text on failure). Copies a row's hand-off file into `folder` without
    // ever overwriting. Both are the free functions of Handoff.h and Export.h.
    juce::File fileForHandoff(int row, juce::String& error) const;
    bool exportItem(int row, const juce::File& folder, juce::String& error) const;

    // The list.
    int size() const noexcept { return static_cast<int>(items.size()); }
    bool isEmpty() const noexcept { return items.empty(); }
    bool isValidRow(int row) const noexcept { return row >= 0 && row < size(); }
    Item* item(int row) noexcept { return isValidRow(row) ? &items[static_cast<size_t>(row)] : nullptr; }
    const Item* item(int row) const noexcept
    {
        return isValidRow(row) ? &items[static_cast<size_t>(row)] : nullptr;
    }
    Items::iterator begin() noexcept { return items.begin(); }
    Items::iterator end() noexcept { return items.end(); }
    Items::const_iterator begin() const noexcept { return items.begin(); }
    Items::const_iterator end() const noexcept { return items.end(); }
    const Items& getItems() const noexcept { return items; }

private:
    void stopAnyPreview();
    void post(int event, int a = 0, int b = 0) const;
    bool archiveAll(int& moved, juce::String& error);
    bool trashAll(int& moved, juce::String& error);
    void fileLeftOverTakes(juce::Array<juce::File>& files, const juce::File& spare);

    Items items;
    juce::String unreportedError;
    hl72log::Recorder* log = nullptr;
    std::function<void()> stopPreview;
};
} // namespace hl72vault
