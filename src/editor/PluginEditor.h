#pragma once

#include "core/PluginProcessor.h"
#include "editor/KeyboardBridge.h"
#include "editor/MusicalSpeedSlider.h"
#include "editor/Readouts.h"
#include "editor/VaultDragChip.h"
#include "editor/VaultWaveLane.h"
#include "ui/HL72Canvas.h"
#include "ui/HL72Look.h"
#include "ui/IceMeter.h"
#include "ui/PowerButton.h"
#include "ui/TwoLineButton.h"
#include "ui/WantedCard.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

// The plug-in window: one painted canvas of 1180 x 1217 units carrying every control, shown scaled
// through a transform. The drawers below the main panel are revealed by growing the window
// (DrawerLayout.cpp); the canvas is painted by PanelPainting.cpp; a 33 ms timer polls the processor
// (StatusTimer.cpp); the vault drawer's list and lane behave as VaultDrawer.cpp says.
class Hushlock72Editor : public juce::AudioProcessorEditor, public juce::ListBoxModel, public juce::Timer
{
public:
    static constexpr int kCanvasWidth = 1180;
    static constexpr int kCanvasHeight = 1217;
    // The painted fallback panel is taller than the art panel: its drawers sit this much lower.
    static constexpr int kFallbackDrawerShift = 87;
    static const char* const macroIds[7];

    explicit Hushlock72Editor(Hushlock72Processor&);
    ~Hushlock72Editor() override;

    void paint(juce::Graphics&) override;
    void resized() override;
    void parentHierarchyChanged() override;

    int getNumRows() override;
    void paintListBoxItem(int row, juce::Graphics&, int width, int height, bool rowIsSelected) override;
    void selectedRowsChanged(int lastRowSelected) override;
    void listBoxItemDoubleClicked(int row, const juce::MouseEvent&) override;

    void timerCallback() override;

    //==============================================================================
    // Drawers (DrawerLayout.cpp).
    void layoutCanvas();
    void setAdvancedOpen(bool open, bool persist);
    void setVaultOpen(bool open, bool persist);
    void setVaultFull(bool full);
    void applyDrawerLayout(bool persist);
    void forEachVaultControl(const std::function<void(juce::Component&)>& fn);
    void updateCaptureKnobVisibility();
    // Visible canvas height of the current drawer state.
    int visibleCanvasHeight() const noexcept;
    // 0 with the panel art, kFallbackDrawerShift with the painted fallback panel.
    int drawerShift() const noexcept;

    // Vault drawer (VaultDrawer.cpp).
    void setVaultZoom(bool zoom);
    void loadOverviewForRow(int row);

    // Readouts (Readouts.cpp).
    hl72readout::CaptureReadout captureReadout() const;

    // The right-hand text of a take's row: length, source, its rate when it differs, time of day.
    static juce::String takeRowDetails(const hl72vault::Item& item, double currentSampleRate);

    // Start scale from a saved "guiScale2" and the display's user area (empty when there is none).
    static float startScale(double savedScale, juce::Rectangle<int> userArea);

    //==============================================================================
    // Read by tests and the benchmarks.
    HL72Canvas& getCanvas() noexcept { return canvas; }
    float getUiScale() const noexcept { return uiScale; }
    bool hasArt() const noexcept { return art.isValid(); }
    bool isAdvancedOpen() const noexcept { return advOpen; }
    bool isVaultOpen() const noexcept { return vaultOpen; }
    bool isVaultFull() const noexcept { return vaultFull; }
    int getTickCount() const noexcept { return tickCount; }

private:
    friend struct EditorTestAccess;

    void createControls();
    void attachSlider(juce::Slider& slider, const juce::String& id);
    void attachCombo(juce::ComboBox& box, const juce::String& id);
    void attachButton(juce::Button& button, const juce::String& id);
    void installValueTexts();
    void forEachLookControl(const std::function<void(juce::Component&)>& fn);
    void setMainPanelVisible(bool visible);
    float rawParam(const char* id) const noexcept;
    void writeViewSetting(const juce::Identifier& name, const juce::var& value);
    // Every repaint the timer asks for goes through these two, which count them (a steady signal asks none).
    void repaintCanvasRect(juce::Rectangle<int> r);
    void repaintControl(juce::Component& c, juce::Rectangle<int> area = {});

    // Vault drawer (VaultDrawer.cpp).
    void initVaultDrawer();
    void setVaultStatus(const juce::String& status);
    void endInPlaceRename();
    void askToClearVault();
    void clearVault(hl72vault::Store::ClearMode mode);

    // Painting (PanelPainting.cpp).
    void paintCanvas(juce::Graphics& g);
    void paintMainArt(juce::Graphics& g);
    void paintMainFallback(juce::Graphics& g);
    void paintSpeedBadge(juce::Graphics& g);
    void paintRecordingLamp(juce::Graphics& g);
    void paintFullVaultBackground(juce::Graphics& g);
    void paintDrawerBackground(juce::Graphics& g);
    void paintVaultCaptions(juce::Graphics& g, const juce::String& trackName);
    void paintCachedLayer(juce::Graphics& g, juce::Rectangle<int> area, const juce::String& key,
                          const std::function<void(juce::Graphics&)>& draw);
    void drawVaultPanels(juce::Graphics& g, const juce::String& title) const;
    // The record panel's lines that change while a take records (its timer and status line).
    juce::Rectangle<int> recordCaptionArea() const;
    void paintAdvancedCaptions(juce::Graphics& g);
    void drawPanel(juce::Graphics& g, juce::Rectangle<int> area, const juce::String& title) const;
    void drawFaderHeader(juce::Graphics& g, const juce::Slider& fader, const juce::String& caption,
                         int icon) const;
    void drawSpeedMusicalMarkers(juce::Graphics& g) const;

    // Timer steps (StatusTimer.cpp).
    void tickMeters();
    void tickArmCaption();
    void tickLevel();
    void tickCardTrace();
    void tickRecordingLamp(bool recording);
    void tickVaultCaption(bool recording);
    void tickPresetBox();
    void tickAdvancedDrawer();
    void tickHostPaused();
    void tickVaultError();
    void tickVaultDrawer(bool recording);
    void tickSpeedMarkers();
    juce::Rectangle<int> lampStrip() const;

    //==============================================================================
    // 1-6
    HL72Look look;
    Hushlock72Processor& proc;
    HL72Canvas canvas;
    juce::Image art;
    juce::Image scaledArt; // `art` resampled to the scale it was last painted at
    float scaledArtScale = 0.0f;
    juce::Image drawerLayer; // the drawers' backgrounds and panels at the scale last painted
    float drawerLayerScale = 0.0f;
    juce::String drawerLayerKey;
    juce::Rectangle<int> drawerLayerArea;
    float uiScale = 1.0f;
    bool layoutReady = false;

    // 7. Header
    PowerButton powerButton;
    juce::ComboBox presetBox;
    juce::TextButton prevPresetButton{"<"}, nextPresetButton{">"}, saveCaseButton{"SAVE"},
        loadCaseButton{"LOAD"};
    std::unique_ptr<juce::FileChooser> caseChooser;
    IceMeter inputMeter, outputMeter;

    // 8. Sliders of the main panel
    std::unique_ptr<juce::Slider> outTrimSlider;
    std::unique_ptr<juce::Slider> freezeSlider;
    std::unique_ptr<MusicalSpeedSlider> speedSlider;
    std::unique_ptr<juce::Slider> attackSlider, decaySlider, sustainSlider, releaseSlider;
    std::unique_ptr<juce::Slider> textureSlider, driftSlider, mixSlider, chaseSlider;
    std::unique_ptr<juce::Slider> speedBlendSlider;

    // 9-11
    TwoLineButton armButton{"ARM", "CAPTURE", true};
    TwoLineButton clearButton{"CLEAR", "EVIDENCE", false};
    std::vector<std::unique_ptr<juce::Slider>> macroSliders;
    WantedCard wantedCard;

    // 12-14. Advanced drawer
    bool advOpen = false;
    juce::TextButton advancedButton{"ADVANCED"};
    std::unique_ptr<juce::Slider> sampleTimeSlider, syncDivSlider, loopXfadeSlider;
    juce::ComboBox sampleModeBox, syncDivBox, quantBox, freezeModeBox, musicalModeBox, pitchModeBox, eraBox,
        driftStyleBox, engineBox, stakeoutTrigBox, stakeoutBeatBox;

    // 15-16. Vault drawer
    bool vaultOpen = false;
    juce::TextButton vaultButton{"VAULT"};
    TwoLineButton recordButton{"RECORD", "TO VAULT", true};
    juce::TextButton cancelTakeButton{"CANCEL TAKE"};
    juce::ComboBox vaultSourceBox, vaultRecModeBox, vaultManualLenBox;
    VaultWaveLane waveLane;
    juce::ListBox takeList{"evidence", this};
    juce::TextEditor nameField, renameField;
    int renameRow = -1;
    VaultDragChip dragChip;
    juce::TextButton playButton{"PLAY"}, stopButton{"STOP"}, deleteButton{"DELETE"},
        exportSelButton{"EXPORT SEL"}, exportAllButton{"EXPORT ALL"}, setFolderButton{"SET FOLDER"},
        openFolderButton{"OPEN FOLDER"}, zoomButton{"ZOOM WAVE"}, loopButton{"LOOP"}, expandButton{"EXPAND"},
        clearVaultButton{"CLEAR VAULT"};

    // 17. Vault view state
    juce::Component::SafePointer<juce::Component> clearDialog;
    std::unique_ptr<juce::FileChooser> exportChooser;
    bool vaultFull = false;
    bool advWasOpen = false;
    bool vaultZoom = false;
    juce::String vaultStatus;
    int lastRowCount = -1;
    bool wasTakeRecording = false;
    bool lastPreviewLoading = false;
    bool editsDirty = false;
    int editsDirtyTicks = 0;

    // 18
    juce::TextButton musicalButton{"MUSICAL"}, safeRandomButton{"SAFE RANDOM"};
    TwoLineButton shuffleButton{"SHUFFLE", "EVIDENCE", false};

    // 19. Layout rectangles (canvas units)
    juce::Rectangle<int> headerRect, freezePanel, cardPanel, envelopePanel, motionPanel, outputPanel,
        macroPanel, footerRect, freezeLed, headerLed, advDrawerRect, advCapturePanel, advSpeedPanel,
        advModePanel, advRandomPanel, queuedLed, vaultRecPanel, vaultBrowsePanel;

    // 20. Attachments
    std::vector<std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>> sliderAttachments;
    std::vector<std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment>> buttonAttachments;
    std::vector<std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment>> comboAttachments;

    // 21. Timer caches
    int tickCount = 0;
    float lastLedLevel = -1.0f;
    float recGlow = 0.0f, recPhase = 0.0f;
    float cardGlowPainted = 0.0f; // the glow the whole card was last repainted with
    bool wasRecording = false;
    int lastPresetIndex = 0;
    bool lastPendingLamp = false, lastTempoValid = false, lastSyncMode = false, lastArm = false,
         lastMusical = false, lastJustPitch = false;
    float lastSpeedMark = -1.0f;
    juce::String readoutLine1, readoutLine2;
    bool hostPausedShown = false;
    int repaintRequests = 0;

    // Last: it listens to focus changes and to keys reaching the window, and goes first.
    KeyboardBridge keyboardBridge{*this};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Hushlock72Editor)
};
