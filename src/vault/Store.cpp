/*
 * Keeps the vault's list of takes and applies the vault's rules for moving, renaming and removing
 * them. rescan() rebuilds the list from the folder: fileLeftOverTakes() first files stale
 * take-in-progress files under free take names, then the visible WAVs are sorted newest first,
 * measured, and matched with the edits file. Renames, clears and deletes go through the
 * non-replacing moves of SafeFiles.h and the Trash, so no take is overwritten or hard-deleted.
 * Failures come back as error texts, or are kept in unreportedError until takeUnreportedError()
 * collects them. Rows are indices into items, so an erase or a rescan renumbers them.
 */
#include "vault/Store.h"

#include "vault/EditsFile.h"
#include "vault/Export.h"
#include "vault/Handoff.h"
#include "vault/SafeFiles.h"
#include "vault/TakeRepair.h"
#include "vault/Trash.h"
#include "vault/log/Recorder.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace hl72vault
{
namespace
{
// 3,600,000 ms is one hour, compared with each file's modification time. A take file touched
// within the last hour is taken to be still in use.
constexpr juce::int64 kStaleTakeMs = 3600000; // take-in-progress files older than this are left-overs
const char* const kMoveFailed = "Some files could not be moved";
const char* const kEditsNotSaved = "Edits could not be saved (disk full?)";
const char* const kNotTrashed = "Could not move the take to the Trash";

// Length and rate of a WAV file; both 0 when it cannot be read as one.
void readWavFacts(Item& item)
{
    auto stream = std::make_unique<juce::FileInputStream>(item.file);

    if (!stream->openedOk())
        return;

    juce::WavAudioFormat wav;
    // Passing false leaves the stream with `stream` when the header cannot be read, so the
    // unique_ptr frees it on the early return.
    std::unique_ptr<juce::AudioFormatReader> reader(wav.createReaderFor(stream.get(), false));

    if (reader == nullptr)
        return;

    stream.release(); // owned by the reader now

    // A zero, negative or non-finite rate would make the division meaningless, so such a file
    // keeps the item's default facts. For example, 96000 frames at 48000 Hz give 2.0 seconds.
    if (reader->sampleRate > 0.0 && std::isfinite(reader->sampleRate))
    {
        item.seconds = static_cast<double>(reader->lengthInSamples) / reader->sampleRate;
        item.sampleRate = reader->sampleRate;
    }
}
} // namespace

juce::File& Store::dirOverride()
{
    // A function-local static holds one folder for every Store in the process. It stays empty
    // until a caller assigns through the returned reference.
    static juce::File folder;
    return folder;
}

juce::File Store::vaultDir()
{
    const auto& folder = dirOverride();

    if (folder.getFullPathName().isNotEmpty())
        return folder;

    return juce::File::getSpecialLocation(juce::File::userMusicDirectory)
        .getChildFile("Quiet Lantern")
        .getChildFile("Hushlock 72 Vault");
}

juce::String Store::takeFileName(int takeNumber, bool fullOutput)
{
    // Take 7 gives "Hushlock_72_007_WET.wav". Take 1234 keeps all four digits, because padding
    // never shortens a number.
    return "Hushlock_72_" + juce::String(takeNumber).paddedLeft('0', 3) + (fullOutput ? "_OUT" : "_WET") +
           ".wav";
}

void Store::rescan(const juce::File& spare)
{
    // The list is emptied first, so a missing vault folder leaves an empty list rather than stale
    // rows.
    items.clear();

    const auto dir = vaultDir();

    if (dir.getFullPathName().isEmpty() || !dir.isDirectory())
        return;

    struct Listed
    {
        juce::File file;
        juce::String fileName;
        juce::int64 modifiedMs;
    };

    std::vector<Listed> listed;
    auto files = dir.findChildFiles(juce::File::findFiles, false, "*.wav");
    // This must run before the filter below. It may rename hidden take files in `files` to visible
    // take names, which the loop then lists.
    fileLeftOverTakes(files, spare);

    for (const auto& file : files)
    {
        const auto fileName = file.getFileName();
        const auto modifiedMs = file.getLastModificationTime().toMilliseconds();

        // Hidden names and temporary writes are never listed. renameItem() strips these patterns
        // from user names so a renamed take stays visible.
        if (fileName.startsWithChar('.') || fileName.contains(".tmp"))
            continue;

        listed.push_back({file, fileName, modifiedMs});
    }

    // Newest modification comes first. Equal times fall back to descending name, so "_010"
    // precedes "_009" and the order does not depend on how the directory was listed.
    std::stable_sort(listed.begin(), listed.end(),
                     [](const Listed& a, const Listed& b)
                     {
                         if (a.modifiedMs != b.modifiedMs)
                             return a.modifiedMs > b.modifiedMs;
                         return a.fileName.compare(b.fileName) > 0;
                     });

    items.reserve(listed.size());

    for (const auto& entry : listed)
    {
        Item item;
        item.file = entry.file;
        item.name = entry.file.getFileNameWithoutExtension();
        item.isFullOutput = nameSaysFullOutput(item.name);
        item.modifiedMs = entry.modifiedMs;
        readWavFacts(item);
        items.push_back(std::move(item));
    }

    // The edits are applied only after every item exists, so each row can receive its saved edits.
    readEdits(dir.getChildFile(kEditsFileName), items);
}

void Store::fileLeftOverTakes(juce::Array<juce::File>& files, const juce::File& spare)
{
    const auto staleBefore = juce::Time::currentTimeMillis() - kStaleTakeMs;
    // Recovered takes are numbered after the highest number among the visible names. With "_005"
    // and "_012" present, the first recovered take becomes 13.
    int next = 1;

    for (const auto& file : files)
        if (const auto fileName = file.getFileName();
            !fileName.startsWithChar('.') && !fileName.contains(".tmp"))
            next = std::max(next, takeNumberOf(file.getFileNameWithoutExtension()) + 1);

    for (auto& file : files)
    {
        // Only hidden take-in-progress files are considered. The take being recorded (`spare`) and
        // any file touched within the last hour are skipped.
        if (!file.getFileName().startsWith(".hl72_take_") || file == spare ||
            file.getLastModificationTime().toMilliseconds() >= staleBefore)
            continue;

        const auto frames = repairTakeHeader(file);

        // A result of 0, or an unreadable file of zero bytes, holds no audio. Any other negative
        // result is left untouched on disk.
        if (frames == 0 || (frames < 0 && file.getSize() == 0))
        {
            file.deleteFile(); // holds no audio
            continue;
        }

        if (frames < 0)
            continue; // not a take this program can read: left as it is

        // The source of a take is not in its file; a take whose recording never finished is filed as
        // WET ONLY, the default source.
        const auto filed =
            moveToFreeName(file, childFile(file.getParentDirectory(), takeFileName(next, false)));

        // A file that could not be moved stays hidden, so the next rescan tries it again.
        if (filed == juce::File())
            continue;

        // The frame count is clamped to int for the log event.
        post(hl72log::takeRecovered, next,
             static_cast<int>(std::min<juce::int64>(frames, std::numeric_limits<int>::max())));
        // The cap keeps the increment from overflowing int.
        next = std::min(next, std::numeric_limits<int>::max() - 1) + 1;
        // The array entry now names the filed take, so the listing loop in rescan() shows it as a
        // normal take.
        file = filed;
    }
}

bool Store::saveEdits()
{
    const auto dir = vaultDir();

    if (dir.getFullPathName().isEmpty())
        return false;

    if (writeEdits(dir.getChildFile(kEditsFileName), items))
        return true;

    // A failure with an empty list is not kept, so an empty vault raises no message.
    if (!items.empty())
        unreportedError = kEditsNotSaved;
    return false;
}

juce::String Store::takeUnreportedError()
{
    // Reading also clears the text, so each failure is shown at most once.
    auto error = unreportedError;
    unreportedError.clear();
    return error;
}

bool Store::renameItem(int row, const juce::String& requestedName, juce::String& error)
{
    auto* take = item(row);

    if (take == nullptr)
    {
        error = "No capture selected";
        return false;
    }

    // A leading dot or ".tmp" in the name would hide the take from the list at the next rescan.
    const auto legal = juce::File::createLegalFileName(requestedName.trim())
                           .trimCharactersAtStart(".")
                           .replace(".tmp", "_tmp")
                           .trim();

    if (legal.isEmpty())
    {
        error = "Name is empty";
        return false;
    }

    // The name stays one entry of the take's folder, whatever it holds ("~draft" included).
    const auto wanted = childFile(take->file.getParentDirectory(), legal + ".wav");

    // A name equal to the current path, ignoring case, counts as success and nothing is moved.
    if (wanted != juce::File() && wanted.getFullPathName().equalsIgnoreCase(take->file.getFullPathName()))
        return true;

    // A folder of that name is not a take to step around: refuse.
    if (wanted == juce::File() || wanted.isDirectory())
    {
        error = "Rename failed on disk";
        return false;
    }

    // A taken name (even one taken this very moment by another program) gives the numbered sibling.
    const auto target = moveToFreeName(take->file, wanted);

    if (target == juce::File())
    {
        error = "Rename failed on disk";
        return false;
    }

    // The entry follows the file to wherever it landed, which may be a numbered name. saveEdits()
    // then rewrites the edits file; its own failure is kept in unreportedError.
    take->file = target;
    take->name = target.getFileNameWithoutExtension();
    saveEdits();
    return true;
}

bool Store::clearVault(ClearMode mode, int& moved, juce::String& error)
{
    moved = 0;
    error.clear();
    // The preview stops before any take moves, so nothing keeps playing a take that is leaving the
    // list.
    stopAnyPreview();

    // Both helpers return false only when the archive folder could not be made. In that case no
    // take moved and the list is left as it was.
    const bool filesMoved = mode == ClearMode::archive ? archiveAll(moved, error) : trashAll(moved, error);

    if (filesMoved)
        rescan({});

    post(hl72log::clearAll, moved, error.isNotEmpty() ? 1 : 0);
    // Success means every take moved. A partial clear still rescans, so the list shows what
    // remains on disk.
    return error.isEmpty();
}

bool Store::archiveAll(int& moved, juce::String& error)
{
    const auto dir = vaultDir();
    // The time is written with dots instead of colons, so the name stays a legal single folder
    // name.
    const auto folderName = "Archive " + juce::Time::getCurrentTime().formatted("%Y-%m-%d %H.%M.%S");

    // A second clear within the same second (from here or from another instance) gets a folder of
    // its own: nothing archived is replaced.
    const auto folder = dir.getFullPathName().isEmpty() || !dir.isDirectory()
                            ? juce::File()
                            : createFreshFolder(dir, folderName);

    if (folder == juce::File() || !folder.isDirectory())
    {
        error = "Could not create the archive folder";
        return false;
    }

    const auto edits = dir.getChildFile(kEditsFileName);

    // The edits are copied rather than moved, and the result of the copy is not checked.
    if (edits.existsAsFile())
        edits.copyFileTo(folder.getChildFile("hl72_edits.json"));

    for (const auto& take : items)
    {
        const auto target = childFile(folder, take.file.getFileName());

        // A take that is missing on disk or could not be moved sets the error, but the loop goes
        // on so the other takes still move.
        if (target != juce::File() && take.file.existsAsFile() &&
            moveToFreeName(take.file, target) != juce::File())
            ++moved;
        else
            error = kMoveFailed;
    }
    // The helper returns true even when some moves failed. That lets clearVault() rescan, while
    // the failure is reported through `error`.
    return true;
}

bool Store::trashAll(int& moved, juce::String& error)
{
    for (const auto& take : items)
    {
        if (moveToTrash(take.file))
            ++moved;
        else
            error = kMoveFailed;
    }
    return true;
}

juce::String Store::clearStatus(ClearMode mode, int moved, const juce::String& error)
{
    if (error.isNotEmpty())
        return error.toUpperCase();

    if (mode == ClearMode::archive)
        return "ARCHIVED " + juce::String(moved) + " TAKES";

    return "MOVED TO TRASH: " + juce::String(moved);
}

juce::String Store::clearQuestion(int count)
{
    // A count of 1 gives "1 capture"; any other count takes the plural.
    return juce::String(count) + " capture" + (count == 1 ? "" : "s") +
           " in the vault.\n\nARCHIVE + CLEAR keeps every take on disk, in a dated Archive folder inside the "
           "vault (edits included).\nMOVE TO TRASH sends the takes to the system Trash (recoverable).\n\n"
           "Nothing is ever hard-deleted.";
}

bool Store::deleteItem(int row)
{
    juce::String error;
    // This overload drops the error text, but a Trash failure is still kept in unreportedError.
    return deleteItem(row, error);
}

bool Store::deleteItem(int row, juce::String& error)
{
    stopAnyPreview();

    const auto* take = item(row);

    if (take == nullptr)
        return false;

    // Without a Trash to put it in, the take stays: nothing is ever hard-deleted.
    if (!moveToTrash(take->file))
    {
        error = kNotTrashed;
        unreportedError = error;
        return false;
    }

    // The row is erased only after the Trash accepted the file. Later rows shift up by one.
    items.erase(items.begin() + row);
    return true;
}

void Store::addFinalisedTake(const juce::File& file, juce::int64 samples, double sampleRate, bool fullOutput)
{
    Item take;
    take.file = file;
    take.name = file.getFileNameWithoutExtension();
    // The max() keeps a zero or negative rate from dividing by zero.
    take.seconds = static_cast<double>(samples) / std::max(sampleRate, 1.0);
    take.sampleRate = sampleRate;
    take.isFullOutput = fullOutput;
    // The take is stamped with the current time, so a later rescan sorts it where it is inserted
    // here: at the top.
    take.modifiedMs = juce::Time::currentTimeMillis();
    insertNewest(std::move(take));
}

int Store::takeNumberOf(const juce::String& name)
{
    constexpr juce::int64 ceiling = std::numeric_limits<int>::max() - 1;
    // This gives an empty string when the prefix is missing, so the number is 0. For example,
    // "Hushlock_72_042_WET" yields "042_WET", and the digits stop at "_", giving 42.
    const auto rest = name.fromFirstOccurrenceOf("Hushlock_72_", false, false);
    juce::int64 number = 0;

    for (auto p = rest.getCharPointer(); *p >= '0' && *p <= '9'; ++p)
        number = std::min(ceiling, number * 10 + static_cast<juce::int64>(*p) - '0');

    return static_cast<int>(number);
}

int Store::nextTakeNumber() const
{
    int largest = 0;

    for (const auto& take : items)
        largest = std::max(largest, takeNumberOf(take.name));

    // An empty list, or names that carry no number, give 1.
    return largest + 1;
}

void Store::stopAnyPreview()
{
    // The event is posted even when no stopper is set.
    post(hl72log::stopPreview);

    if (stopPreview)
        stopPreview();
}

void Store::post(int event, int a, int b) const
{
    if (log != nullptr)
        log->post(event, a, b);
}
juce::File Store::fileForHandoff(int row, juce::String& error) const
{
    // The Store is passed along as a whole.
    return hl72vault::fileForHandoff(*this, row, error);
}

bool Store::exportItem(int row, const juce::File& folder, juce::String& error) const
{
    return hl72vault::exportItem(*this, row, folder, error);
}
} // namespace hl72vault
