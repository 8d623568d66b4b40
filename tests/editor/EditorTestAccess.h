/*
 * Gives the editor tests direct access to the editor's controls, drawer rectangles, status text
 * and counters through an EditorTestAccess that wraps one live editor by reference. EditorWorld
 * bundles a TempVault with a processor, and open() builds a new editor over that processor. A test
 * declares the world first, then opens the editor, then wraps it in EditorTestAccess, so the
 * wrapper goes before the editor and the editor before the processor and vault it uses. The editor
 * test files include this header.
 */
#pragma once

#include "editor/PluginEditor.h"
#include "support/TempVault.h"

#include <gtest/gtest.h>

// Reaches into the editor's controls and bookkeeping for the editor tests.
struct EditorTestAccess
{
    // Only a reference is kept, so the wrapper must not outlive the editor it was built from.
    explicit EditorTestAccess(Hushlock72Editor& editor) : e(editor) {}

    Hushlock72Editor& e;

    juce::Slider& freeze() { return *e.freezeSlider; }
    MusicalSpeedSlider& speed() { return *e.speedSlider; }
    juce::Slider& sampleTime() { return *e.sampleTimeSlider; }
    juce::Slider& syncDiv() { return *e.syncDivSlider; }
    juce::Slider& outTrim() { return *e.outTrimSlider; }
    // The index is turned into size_t only for the subscript. The range check is left to the
    // caller.
    juce::Slider& macro(int i) { return *e.macroSliders[static_cast<size_t>(i)]; }
    juce::ComboBox& engineBox() { return e.engineBox; }
    juce::ComboBox& sampleModeBox() { return e.sampleModeBox; }
    juce::ComboBox& syncDivBox() { return e.syncDivBox; }
    juce::ComboBox& quantBox() { return e.quantBox; }
    juce::ComboBox& stakeoutTrigBox() { return e.stakeoutTrigBox; }
    juce::ComboBox& stakeoutBeatBox() { return e.stakeoutBeatBox; }
    juce::ComboBox& presetBox() { return e.presetBox; }
    juce::ComboBox& musicalModeBox() { return e.musicalModeBox; }
    PowerButton& power() { return e.powerButton; }
    TwoLineButton& arm() { return e.armButton; }
    TwoLineButton& clear() { return e.clearButton; }
    TwoLineButton& record() { return e.recordButton; }
    juce::TextButton& vaultButton() { return e.vaultButton; }
    juce::TextButton& advancedButton() { return e.advancedButton; }
    juce::TextButton& expandButton() { return e.expandButton; }
    juce::TextButton& zoomButton() { return e.zoomButton; }
    juce::TextButton& clearVaultButton() { return e.clearVaultButton; }
    juce::TextButton& nextPreset() { return e.nextPresetButton; }
    juce::TextButton& prevPreset() { return e.prevPresetButton; }
    WantedCard& card() { return e.wantedCard; }
    IceMeter& inputMeter() { return e.inputMeter; }
    IceMeter& outputMeter() { return e.outputMeter; }
    juce::TextButton& playButton() { return e.playButton; }
    juce::TextButton& deleteButton() { return e.deleteButton; }
    juce::TextButton& exportSelButton() { return e.exportSelButton; }
    juce::TextEditor& nameField() { return e.nameField; }
    juce::TextEditor& renameField() { return e.renameField; }
    juce::ListBox& takeList() { return e.takeList; }
    VaultWaveLane& lane() { return e.waveLane; }
    VaultDragChip& dragChip() { return e.dragChip; }
    void clearVault(hl72vault::Store::ClearMode mode) { e.clearVault(mode); }
    void askToClearVault() { e.askToClearVault(); }
    // True for as long as the editor holds a clear dialog. The pointer is not null only while that
    // dialog exists.
    bool clearDialogOpen() const { return e.clearDialog != nullptr; }
    juce::Rectangle<int> vaultRecPanel() const { return e.vaultRecPanel; }
    juce::Rectangle<int> advCapturePanel() const { return e.advCapturePanel; }
    const juce::String& vaultStatus() const { return e.vaultStatus; }
    // The timer tests read this counter before and after ticks to show whether a tick asked for a
    // repaint.
    int repaintRequests() const { return e.repaintRequests; }
    float recGlow() const { return e.recGlow; }

    // Every control of the canvas (hidden ones too), by the name a failure message shows.
    std::vector<std::pair<juce::String, juce::Component*>> controls()
    {
        std::vector<std::pair<juce::String, juce::Component*>> all;
        // Only the canvas's direct children are listed, hidden ones included, so controls nested
        // inside another child do not appear.
        for (auto* c : e.canvas.getChildren())
        {
            // The title comes first and the component name second. A TextButton then replaces both
            // with its button text, because that text is what the panel shows.
            auto name = c->getTitle().isNotEmpty() ? c->getTitle() : c->getName();
            if (auto* b = dynamic_cast<juce::TextButton*>(c))
                name = b->getButtonText();
            // An unnamed child is labelled by its position in the list: the third entry, at index
            // 2, becomes "child 2".
            all.emplace_back(name.isNotEmpty() ? name : juce::String("child ") + juce::String(all.size()), c);
        }
        return all;
    }
};

namespace hl72test
{
// A processor and its window in a private home and vault.
struct EditorWorld
{
    // Declared before proc, so the temporary vault is built before the processor and destroyed
    // after it.
    TempVault vault{"hl72-editor"};
    Hushlock72Processor proc;

    // Each call makes a new editor over the same processor. The caller owns it and must destroy it
    // before the world; declaring it after the world does this.
    std::unique_ptr<Hushlock72Editor> open() { return std::make_unique<Hushlock72Editor>(proc); }
};
} // namespace hl72test
