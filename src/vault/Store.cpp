#include "vault/Store.h"

#include "vault/EditsFile.h"
#include "vault/Export.h"
#include "vault/Handoff.h"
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
constexpr juce::int64 kStaleTakeMs = 3600000; // take-in-progress files older than this are left-overs
const char* const kMoveFailed = "Some files could not be moved";

// Length and rate of a WAV file; both 0 when it cannot be read as one.
void readWavFacts(Item& item)
{
    auto stream = std::make_unique<juce::FileInputStream>(item.file);

    if (!stream->openedOk())
        return;

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader(wav.createReaderFor(stream.get(), false));

    if (reader == nullptr)
        return;

    stream.release(); // owned by the reader now

    if (reader->sampleRate > 0.0 && std::isfinite(reader->sampleRate))
    {
        item.seconds = static_cast<double>(reader->lengthInSamples) / reader->sampleRate;
        item.sampleRate = reader->sampleRate;
    }
}
} // namespace

juce::File& Store::dirOverride()
{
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
    return "Hushlock_72_" + juce::String(takeNumber).paddedLeft('0', 3) + (fullOutput ? "_OUT" : "_WET") +
           ".wav";
}

void Store::rescan(const juce::File& spare)
{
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
    const auto staleBefore = juce::Time::currentTimeMillis() - kStaleTakeMs;

    for (const auto& file : dir.findChildFiles(juce::File::findFiles, false, "*.wav"))
    {
        const auto fileName = file.getFileName();
        const auto modifiedMs = file.getLastModificationTime().toMilliseconds();

        if (fileName.startsWith(".hl72_take_") && file != spare && modifiedMs < staleBefore)
            file.deleteFile();

        if (fileName.startsWithChar('.') || fileName.contains(".tmp"))
            continue;

        listed.push_back({file, fileName, modifiedMs});
    }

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

    readEdits(dir.getChildFile(kEditsFileName), items);
}

bool Store::saveEdits()
{
    const auto dir = vaultDir();

    if (dir.getFullPathName().isEmpty())
        return false;

    return writeEdits(dir.getChildFile(kEditsFileName), items);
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

    auto target = take->file.getSiblingFile(legal + ".wav");

    if (target.getFullPathName().equalsIgnoreCase(take->file.getFullPathName()))
        return true;

    // Moving onto a folder would first remove it when it is empty; refuse instead.
    if (target.isDirectory())
    {
        error = "Rename failed on disk";
        return false;
    }

    if (target.existsAsFile())
        target = target.getNonexistentSibling();

    if (!take->file.moveFileTo(target))
    {
        error = "Rename failed on disk";
        return false;
    }

    take->file = target;
    take->name = target.getFileNameWithoutExtension();
    saveEdits();
    return true;
}

bool Store::clearVault(ClearMode mode, int& moved, juce::String& error)
{
    moved = 0;
    error.clear();
    stopAnyPreview();

    const bool filesMoved = mode == ClearMode::archive ? archiveAll(moved, error) : trashAll(moved, error);

    if (filesMoved)
        rescan({});

    post(hl72log::clearAll, moved, error.isNotEmpty() ? 1 : 0);
    return error.isEmpty();
}

bool Store::archiveAll(int& moved, juce::String& error)
{
    const auto dir = vaultDir();
    const auto folderName = "Archive " + juce::Time::getCurrentTime().formatted("%Y-%m-%d %H.%M.%S");
    auto folder = dir.getChildFile(folderName);

    // A second clear within the same second gets a folder of its own: nothing archived is replaced.
    if (folder.exists())
        folder = dir.getNonexistentChildFile(folderName, {}, true);

    if (dir.getFullPathName().isEmpty() || !dir.isDirectory() || folder.createDirectory().failed() ||
        !folder.isDirectory())
    {
        error = "Could not create the archive folder";
        return false;
    }

    const auto edits = dir.getChildFile(kEditsFileName);

    if (edits.existsAsFile())
        edits.copyFileTo(folder.getChildFile("hl72_edits.json"));

    for (const auto& take : items)
    {
        auto target = folder.getChildFile(take.file.getFileName());

        if (target.exists())
            target = target.getNonexistentSibling();

        if (take.file.existsAsFile() && take.file.moveFileTo(target))
            ++moved;
        else
            error = kMoveFailed;
    }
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
    return juce::String(count) + " capture" + (count == 1 ? "" : "s") +
           " in the vault.\n\nARCHIVE + CLEAR keeps every take on disk, in a dated Archive folder inside the "
           "vault (edits included).\nMOVE TO TRASH sends the takes to the system Trash (recoverable).\n\n"
           "Nothing is ever hard-deleted.";
}

bool Store::deleteItem(int row)
{
    stopAnyPreview();

    const auto* take = item(row);

    if (take == nullptr)
        return false;

    if (!moveToTrash(take->file) && !take->file.deleteFile())
        return false;

    items.erase(items.begin() + row);
    return true;
}

void Store::addFinalisedTake(const juce::File& file, juce::int64 samples, double sampleRate, bool fullOutput)
{
    Item take;
    take.file = file;
    take.name = file.getFileNameWithoutExtension();
    take.seconds = static_cast<double>(samples) / std::max(sampleRate, 1.0);
    take.sampleRate = sampleRate;
    take.isFullOutput = fullOutput;
    take.modifiedMs = juce::Time::currentTimeMillis();
    insertNewest(std::move(take));
}

int Store::nextTakeNumber() const
{
    constexpr juce::int64 ceiling = std::numeric_limits<int>::max() - 1;
    juce::int64 largest = 0;

    for (const auto& take : items)
    {
        const auto rest = take.name.fromFirstOccurrenceOf("Hushlock_72_", false, false);
        juce::int64 number = 0;

        for (auto p = rest.getCharPointer(); *p >= '0' && *p <= '9'; ++p)
            number = std::min(ceiling, number * 10 + static_cast<juce::int64>(*p) - '0');

        largest = std::max(largest, number);
    }
    return static_cast<int>(largest + 1);
}

void Store::stopAnyPreview()
{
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
    return hl72vault::fileForHandoff(*this, row, error);
}

bool Store::exportItem(int row, const juce::File& folder, juce::String& error) const
{
    return hl72vault::exportItem(*this, row, folder, error);
}
} // namespace hl72vault
