/*
 * Wires the vault drawer's buttons and fields to the processor's take store and preview player,
 * paints the take list rows, and builds the waveform lane's overview from the selected take's WAV
 * file. Selecting a row drives the rest: selectedRowsChanged copies the take's name, trim and
 * fades into the name field and the lane, and reloads the overview unless recState is 1 or 2.
 * Edits made in the lane are written back into the stored item and into the preview region. Every
 * status message goes through setVaultStatus, which keeps the text and repaints the browse panel.
 * Takes can be renamed through the name field for the selected row, or through an in-place field
 * over a double-clicked row, whose index is held in renameRow.
 */
#include "editor/PluginEditor.h"

#include "ui/Palette.h"
#include "ui/PanelFonts.h"
#include "vault/Export.h"

// The vault drawer's list of takes, its zoom, and the buttons that record and audition takes.

void Hushlock72Editor::initVaultDrawer()
{
    // The loop setting defaults to on when the saved state has no "vaultLoop" property, and the
    // preview is given that value before any click can change it.
    const bool loop = static_cast<bool>(proc.apvts.state.getProperty("vaultLoop", true));
    loopButton.setToggleState(loop, juce::dontSendNotification);
    proc.preview.restoreLoop(loop);
    loopButton.onClick = [this]
    {
        const bool on = loopButton.getToggleState();
        writeViewSetting("vaultLoop", on);
        proc.preview.setLoop(on);
    };

    recordButton.onClick = [this] { proc.recordAction(); };
    cancelTakeButton.onClick = [this] { proc.cancelAction(); };
    stopButton.onClick = [this] { proc.preview.vaultStopPreview(); };
    zoomButton.onClick = [this] { setVaultZoom(!vaultZoom); };
    expandButton.onClick = [this] { setVaultFull(!vaultFull); };
    playButton.onClick = [this]
    {
        // When no row is selected, the first take is selected and played. Selecting it also runs
        // selectedRowsChanged, which loads that take's overview.
        const int row = takeList.getSelectedRow();
        if (row >= 0)
            proc.preview.vaultPreview(row);
        else if (getNumRows() > 0)
        {
            takeList.selectRow(0);
            proc.preview.vaultPreview(0);
        }
        else
        {
            setVaultStatus("RECORD A TAKE FIRST");
        }
    };

    deleteButton.onClick = [this]
    {
        // The current selection is passed as it is, which may be -1. Only a delete that succeeds
        // refreshes the list and clears the selection, but the panel is repainted in every case.
        if (proc.vaultStore.deleteItem(takeList.getSelectedRow()))
        {
            setVaultStatus("MOVED TO TRASH");
            takeList.updateContent();
            takeList.deselectAllRows();
        }
        repaintCanvasRect(vaultBrowsePanel);
    };
    exportSelButton.onClick = [this]
    {
        setVaultStatus(
            hl72vault::exportSelected(proc.vaultStore, takeList.getSelectedRow(), proc.vaultExportFolder())
                .status);
    };
    exportAllButton.onClick = [this]
    { setVaultStatus(hl72vault::exportAll(proc.vaultStore, proc.vaultExportFolder()).status); };
    setFolderButton.onClick = [this]
    {
        // The folder chooser reports back later, so the callback holds a SafePointer and sets the
        // status only if the editor still exists.
        juce::Component::SafePointer<Hushlock72Editor> safeThis(this);
        hl72vault::chooseExportFolder(exportChooser, proc.apvts.state,
                                      [safeThis](const juce::String& status)
                                      {
                                          if (safeThis != nullptr)
                                              safeThis->setVaultStatus(status);
                                      });
    };
    openFolderButton.onClick = [] { hl72vault::openVaultFolder(); };
    clearVaultButton.onClick = [this] { askToClearVault(); };

    nameField.onReturnKey = [this]
    {
        juce::String error;
        if (proc.vaultStore.renameItem(takeList.getSelectedRow(), nameField.getText(), error))
        {
            setVaultStatus("RENAMED");
            takeList.updateContent();
            takeList.repaint();
        }
        else
        {
            setVaultStatus(error.toUpperCase());
        }
    };
    renameField.onReturnKey = [this]
    {
        juce::String error;
        // renameRow is the row chosen by the last double-click, not the current selection. The
        // in-place field closes whether or not the rename succeeds.
        if (proc.vaultStore.renameItem(renameRow, renameField.getText(), error))
        {
            setVaultStatus("RENAMED");
            // The name field is updated as well, so that it stays in step with the renamed row.
            nameField.setText(renameField.getText(), juce::dontSendNotification);
            takeList.updateContent();
            takeList.repaint();
        }
        else
        {
            setVaultStatus(error.toUpperCase());
        }
        endInPlaceRename();
    };
    renameField.onEscapeKey = [this] { endInPlaceRename(); };

    waveLane.onEdit = [this](float trimStart, float trimEnd, float fadeIn, float fadeOut)
    {
        const int row = takeList.getSelectedRow();
        // The new values are stored only when the selected row has an item. The preview region is
        // updated even when it has none.
        if (auto* item = proc.vaultStore.item(row))
        {
            item->trimStart = trimStart;
            item->trimEnd = trimEnd;
            item->fadeIn = fadeIn;
            item->fadeOut = fadeOut;
            editsDirty = true;
        }
        proc.preview.updateRegion(row, trimStart, trimEnd, fadeIn, fadeOut);
    };
    waveLane.onSeek = [this](float fraction)
    {
        // vaultSeek returns the row it is seeking in, or a negative value when there is nothing to
        // play. The list selection is then moved to that row if it differs.
        const int row = proc.preview.vaultSeek(takeList.getSelectedRow(), fraction);
        if (row < 0)
            setVaultStatus("RECORD A TAKE FIRST");
        else if (takeList.getSelectedRow() != row)
            takeList.selectRow(row);
    };
    dragChip.fileProvider = [this]
    {
        juce::String status;
        // The status is shown only when dragFileFor fills it in. The file is returned in any case,
        // and the chip checks that it exists before dragging.
        auto file = hl72vault::dragFileFor(proc.vaultStore, takeList.getSelectedRow(), status);
        if (status.isNotEmpty())
            setVaultStatus(status);
        return file;
    };

    takeList.setRowHeight(20);
    takeList.setColour(juce::ListBox::backgroundColourId, HLCol::valBg);
    takeList.setColour(juce::ListBox::outlineColourId, HLCol::border);
    takeList.setOutlineThickness(1);
    nameField.setFont(f(12.0f, true));
    renameField.setFont(f(12.0f, true));
    nameField.setSelectAllWhenFocused(true);
}

void Hushlock72Editor::setVaultStatus(const juce::String& status)
{
    vaultStatus = status;
    repaintCanvasRect(vaultBrowsePanel);
}

void Hushlock72Editor::endInPlaceRename()
{
    renameRow = -1;
    renameField.setVisible(false);
}

void Hushlock72Editor::askToClearVault()
{
    // While recState is 1 or 2 the vault is not cleared, and the user is told to stop recording
    // first.
    const int state = proc.takeRecorder.recState.load();
    if (state == 1 || state == 2)
    {
        setVaultStatus("STOP RECORDING FIRST");
        return;
    }
    if (proc.vaultStore.isEmpty())
    {
        setVaultStatus("VAULT IS ALREADY EMPTY");
        return;
    }

    // The window is created with new and entered modally with the last argument true, so it is
    // deleted when it is dismissed. clearDialog keeps a pointer to it.
    auto* window = new juce::AlertWindow("Clear the Evidence Vault?",
                                         hl72vault::Store::clearQuestion(proc.vaultStore.size()),
                                         juce::MessageBoxIconType::QuestionIcon, this);
    // Return picks archive-and-clear and Escape picks cancel.
    window->addButton("ARCHIVE + CLEAR", 1, juce::KeyPress(juce::KeyPress::returnKey)); // keeps every take
    window->addButton("MOVE TO TRASH", 2);
    window->addButton("CANCEL", 0, juce::KeyPress(juce::KeyPress::escapeKey));
    clearDialog = window;
    juce::Component::SafePointer<Hushlock72Editor> safeThis(this);
    window->enterModalState(true,
                            juce::ModalCallbackFunction::create(
                                [safeThis](int result)
                                {
                                    // A result of 0, from Cancel or Escape, does nothing. A result
                                    // of 1 archives the takes and 2 moves them to the trash, and
                                    // only if the editor still exists.
                                    if (safeThis != nullptr && (result == 1 || result == 2))
                                        safeThis->clearVault(result == 1
                                                                 ? hl72vault::Store::ClearMode::archive
                                                                 : hl72vault::Store::ClearMode::trash);
                                }),
                            true);
}

void Hushlock72Editor::clearVault(hl72vault::Store::ClearMode mode)
{
    int moved = 0;
    juce::String error;
    // The outcome comes back through moved and error. clearStatus turns these into the status
    // text, and the list, lane and name field are reset whatever the outcome.
    proc.vaultStore.clearVault(mode, moved, error);
    takeList.deselectAllRows();
    takeList.updateContent();
    loadOverviewForRow(-1);
    nameField.clear();
    setVaultStatus(hl72vault::Store::clearStatus(mode, moved, error));
}

void Hushlock72Editor::setVaultZoom(bool zoom)
{
    writeViewSetting("vaultZoom", zoom);
    vaultZoom = zoom;
    zoomButton.setButtonText(zoom ? "EXIT ZOOM" : "ZOOM WAVE");
    renameField.setVisible(false);
    layoutCanvas();
    // The list and file buttons are shown only when the drawer is open and not zoomed. The expand
    // button also stays visible in full mode.
    const bool v = !zoom && vaultOpen;
    for (auto* c :
         std::initializer_list<juce::Component*>{&takeList, &deleteButton, &exportSelButton, &exportAllButton,
                                                 &setFolderButton, &openFolderButton})
        c->setVisible(v);
    expandButton.setVisible(v || vaultFull);
}

void Hushlock72Editor::loadOverviewForRow(int row)
{
    const auto* item = proc.vaultStore.item(row);
    // The lane is reset first, so that an empty or unreadable take never shows the previous take's
    // outline.
    waveLane.overview.clear();
    waveLane.live = false;
    waveLane.playhead = 0.0f;
    waveLane.failed = false;
    if (item == nullptr)
    {
        waveLane.repaint();
        return;
    }

    juce::WavAudioFormat wav;
    // The true argument lets the WAV reader delete the input stream even if opening it fails.
    std::unique_ptr<juce::AudioFormatReader> reader(
        wav.createReaderFor(item->file.createInputStream().release(), true));
    if (reader == nullptr || reader->lengthInSamples <= 0)
    {
        waveLane.failed = true;
        waveLane.repaint();
        return;
    }

    // Each of the 880 columns reads at most 512 samples from its own start position. For example,
    // a take of 441000 samples puts the columns about 501 samples apart, so the reads overlap a
    // little. A take of 4410000 samples spaces them about 5011 apart, so most samples are skipped.
    constexpr int kColumns = 880;
    constexpr int kSamplesPerColumn = 512;
    const auto length = reader->lengthInSamples;
    // The reader's channel count is clamped to one or two. For stereo, a column's peak is the
    // larger of the two channels.
    const int channels = static_cast<int>(std::min(2u, std::max(1u, reader->numChannels)));
    juce::AudioBuffer<float> scratch(channels, kSamplesPerColumn);
    waveLane.overview.resize(kColumns, 0.0f);
    float largest = 0.0f;
    for (int i = 0; i < kColumns; ++i)
    {
        // The product is formed in 64 bits so that long takes cannot overflow. Because i is below
        // kColumns, start always lies inside the take.
        const juce::int64 start = static_cast<juce::int64>(i) * length / kColumns;
        const int n = static_cast<int>(std::min<juce::int64>(length - start, kSamplesPerColumn));
        if (n <= 0)
            break;
        reader->read(&scratch, 0, n, start, true, channels > 1);
        float peak = 0.0f;
        for (int ch = 0; ch < channels; ++ch)
            peak = std::max(peak, scratch.getMagnitude(ch, 0, n));
        // Peaks are capped at 1 so that clipped material does not push the bars past the lane.
        peak = std::min(peak, 1.0f);
        waveLane.overview[static_cast<size_t>(i)] = peak;
        largest = std::max(largest, peak);
    }
    // The gain scales the loudest column to full height, but the 0.25 floor limits it to 4x. For
    // example, a largest peak of 0.5 gives a gain of 2, while a largest peak of 0.1 still gives 4.
    waveLane.displayGain = 1.0f / std::max(largest, 0.25f);
    waveLane.repaint();
}

//==============================================================================
juce::String Hushlock72Editor::takeRowDetails(const hl72vault::Item& item, double currentSampleRate)
{
    const auto dot = juce::String::fromUTF8("  \xc2\xb7  ");
    // Takes under one second show whole milliseconds, so 0.4567 s becomes "457 ms". Longer takes
    // show two decimals, so 2.345 s becomes "2.35 s" or similar.
    juce::String details = item.seconds < 1.0 ? juce::String(juce::roundToInt(item.seconds * 1000.0)) + " ms"
                                              : juce::String(item.seconds, 2) + " s";
    details << dot << (item.isFullOutput ? "OUT" : "WET");
    // The sample rate appears only when it is known and differs from the current rate by more than
    // 1 Hz. For example, 48000 against 44100 shows "48.0K".
    if (item.sampleRate > 0.0 && std::abs(item.sampleRate - currentSampleRate) > 1.0)
        details << dot << juce::String(item.sampleRate / 1000.0, 1) << "K";
    details << dot << juce::Time(item.modifiedMs).formatted("%H:%M");
    return details;
}

int Hushlock72Editor::getNumRows()
{
    return proc.vaultStore.size();
}

void Hushlock72Editor::paintListBoxItem(int row, juce::Graphics& g, int width, int height, bool rowIsSelected)
{
    const auto* item = proc.vaultStore.item(row);
    if (item == nullptr)
        return;

    if (rowIsSelected)
    {
        g.setColour(HLCol::border.withAlpha(static_cast<juce::uint8>(0x8C)));
        g.fillRect(0, 0, width, height);
        g.setColour(HLCol::accent.withAlpha(static_cast<juce::uint8>(0xE6)));
        g.drawRect(0, 0, width, height, 1);
    }

    g.setColour(rowIsSelected ? HLCol::white : HLCol::ink);
    g.setFont(f(11.5f, true));
    // The name is clipped 190 px short of the right edge. The details are drawn in the 176 px that
    // end 8 px before that edge.
    g.drawText(item->name, 8, 0, std::max(0, width - 190), height, juce::Justification::centredLeft, true);

    const auto details = takeRowDetails(*item, proc.getSampleRateInUse());
    g.setColour(HLCol::dim);
    g.setFont(kerned(f(9.5f, false), 0.08f));
    g.drawText(details, width - 184, 0, 176, height, juce::Justification::centredRight, true);
}

void Hushlock72Editor::selectedRowsChanged(int lastRowSelected)
{
    // Rows with no item, such as -1 after a deselect, leave the field and the handles as they
    // were.
    if (const auto* item = proc.vaultStore.item(lastRowSelected))
    {
        nameField.setText(item->name, juce::dontSendNotification);
        waveLane.trimStart = item->trimStart;
        waveLane.trimEnd = item->trimEnd;
        waveLane.fadeIn = item->fadeIn;
        waveLane.fadeOut = item->fadeOut;
        waveLane.repaint();
    }
    const int state = proc.takeRecorder.recState.load();
    if (state != 1 && state != 2)
        loadOverviewForRow(lastRowSelected);
}

void Hushlock72Editor::listBoxItemDoubleClicked(int row, const juce::MouseEvent&)
{
    const auto* item = proc.vaultStore.item(row);
    if (item == nullptr)
        return;
    renameRow = row;
    // The row's position is relative to the list, so the field is offset by the list's own
    // position. It is narrowed by 186 px so the details column stays visible.
    const auto rowBounds = takeList.getRowPosition(row, false);
    renameField.setBounds(takeList.getX(), takeList.getY() + rowBounds.getY(),
                          std::max(0, takeList.getWidth() - 186), takeList.getRowHeight());
    renameField.setText(item->name, juce::dontSendNotification);
    renameField.setVisible(true);
    renameField.toFront(true);
    renameField.grabKeyboardFocus();
}
