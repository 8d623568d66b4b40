/*
 * Builds and runs the plugin's editor window, in which every control sits on one fixed-size canvas
 * that is scaled to fit the window. The constructor installs the panel look and art, then creates
 * the controls and ties each one to a processor parameter through attachments. It then lays out
 * the canvas, works out a start scale, and reopens the drawers from view settings kept in the
 * processor's state tree. Changes of scale and view settings are written back to that tree, so
 * they travel with the saved state. The destructor undoes the look changes in reverse: it first
 * detaches the look from every control, then gives up the default look if it is still this one.
 */
#include "editor/PluginEditor.h"

#include "core/FactoryPresets.h"
#include "editor/PanelArt.h"
#include "editor/Readouts.h"
#include "engine/MusicalIntervals.h"
#include "ui/Palette.h"

// The processor creates its window here, so that the processor's own sources never include the editor.
juce::AudioProcessorEditor* Hushlock72Processor::createEditor()
{
    // The framework takes ownership of the returned editor and deletes it when the window closes.
    return new Hushlock72Editor(*this);
}

// Parameter ids for the seven macro knobs, indexed in step with macroSliders when attaching and
// titling them, so the two must keep the same count and order.
const char* const Hushlock72Editor::macroIds[7] = {"mac_blend", "mac_damage", "mac_motion", "mac_space",
                                                   "mac_dust",  "mac_focus",  "mac_output"};

namespace
{
// Keys of view settings stored as properties on the processor's state tree rather than as
// parameters, so hosts do not automate them but they are saved with the plugin state.
const juce::Identifier kGuiScale{"guiScale2"};
const juce::Identifier kAdvOpen{"advOpen"};
const juce::Identifier kVaultOpen{"vaultOpen"};
const juce::Identifier kVaultFull{"vaultFull"};
const juce::Identifier kVaultZoom{"vaultZoom"};
const juce::Identifier kVaultLoop{"vaultLoop"};
const juce::Identifier kCapDisplay{"capDisplay"};

constexpr juce::uint32 kDrawerComboText = 0xFF251F18;

// Every slider gets its text box below; boxWidth and boxHeight set the size of that box in pixels.
std::unique_ptr<juce::Slider> makeSlider(juce::Slider::SliderStyle style, int boxWidth, int boxHeight)
{
    auto s = std::make_unique<juce::Slider>(style, juce::Slider::TextBoxBelow);
    s->setTextBoxStyle(juce::Slider::TextBoxBelow, false, boxWidth, boxHeight);
    return s;
}

// Marks a component by setting a named property to true; it is set, never cleared, by this code.
void setFlag(juce::Component& c, const char* property)
{
    c.getProperties().set(property, true);
}

// Item ids start at 1 because a ComboBox uses id 0 to mean nothing selected; the items are
// numbered in the order given.
void fillCombo(juce::ComboBox& box, std::initializer_list<const char*> items)
{
    int id = 1;
    for (auto* item : items)
        box.addItem(item, id++);
}
} // namespace

Hushlock72Editor::Hushlock72Editor(Hushlock72Processor& p) : juce::AudioProcessorEditor(p), proc(p)
{
    // The state tree holds both the parameters and the view settings read below.
    auto& state = proc.apvts.state;

    // Text the framework draws with its default font resolves through the default look: make it ours
    // while this window is open.
    juce::LookAndFeel::setDefaultLookAndFeel(&look);
    // Cached typefaces were built through the previous default look; clearing the cache makes them
    // resolve again through this one.
    juce::Typeface::clearTypefaceCache();

    // 2. The canvas carries everything and never changes its own bounds; the window shows part of it.
    canvas.setVisible(true);
    addAndMakeVisible(canvas);
    // The lambda captures this; canvas is a member, so it cannot outlive the editor it paints for.
    canvas.onPaint = [this](juce::Graphics& g) { paintCanvas(g); };
    canvas.setBounds(0, 0, kCanvasWidth, kCanvasHeight);
    canvas.setOpaque(true);
    canvas.setTitle("Hushlock 72");

    // 3. Pictures for the panel, the look and the card.
    art = nanoMainArt();
    // The art is loaded before any control is created, so every control draws with it from its
    // first paint.
    look.knobImage = panelKnobImage();
    look.capImage = panelCapImage();
    if (auto sheet = nanoAdvancedSheet(); sheet.isValid())
        look.drawerKnobArt = sheet.getClippedImage({120, 260, 280, 280});
    if (art.isValid())
    {
        look.macroKnobArt = art.getClippedImage({175, 1255, 155, 155});
        look.trimKnobArt = art.getClippedImage({2310, 0, 210, 210});
    }
    wantedCard.hasArt = art.isValid();
    // The canvas is sized again here, taller by drawerShift(); this has to come before the resize
    // limits below, which read the canvas height.
    canvas.setBounds(0, 0, kCanvasWidth, kCanvasHeight + drawerShift());

    // 4. The card's trace display travels with the saved state.
    wantedCard.capDisplay = static_cast<bool>(state.getProperty(kCapDisplay, true));
    wantedCard.onCapDisplayChanged = [this](bool show) { writeViewSetting(kCapDisplay, show); };

    // 5-6.
    createControls();
    {
        // Preset ids run from 1 in factory order, so id = preset index + 1; the handlers in
        // createControls rely on this mapping.
        int id = 1;
        for (const auto& preset : hlpre::factoryPresets())
            presetBox.addItem(preset.name, id++);
        presetBox.setSelectedId(1, juce::dontSendNotification);
    }

    // 7.
    layoutCanvas();

    // 8. Scale and resize limits.
    juce::Rectangle<int> userArea;
    if (auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        userArea = display->userArea;
    // The saved scale defaults to 0.0, which startScale treats as "none saved" and answers with a
    // fit to the primary display.
    uiScale = startScale(static_cast<double>(state.getProperty(kGuiScale, 0.0)), userArea);
    setResizable(true, true);
    // The window can shrink to 590 by 356 and grow to twice the canvas width and twice its current
    // height.
    setResizeLimits(590, 356, 2 * kCanvasWidth, 2 * canvas.getHeight());
    // Until this flag is set, resized() does nothing, so resize calls during construction neither
    // rescale the canvas nor overwrite the saved guiScale.
    layoutReady = true;

    // 9-10. Drawers as they were saved.
    vaultZoom = static_cast<bool>(state.getProperty(kVaultZoom, false));
    setAdvancedOpen(static_cast<bool>(state.getProperty(kAdvOpen, false)), false);
    if (static_cast<bool>(state.getProperty(kVaultOpen, false)))
        setVaultOpen(true, false);
    else // below the window is out of sight, but not out of reach of the keyboard and screen readers
        forEachVaultControl([](juce::Component& c) { c.setVisible(false); });
    if (static_cast<bool>(state.getProperty(kVaultFull, false)))
        setVaultFull(true);

    // 11.
    startTimer(33);
}

Hushlock72Editor::~Hushlock72Editor()
{
    // The timer is stopped first, so no callback can run while members are being torn down.
    stopTimer();
    // A clear dialog still open as a modal would otherwise outlive the editor; it is dismissed
    // with result 0.
    if (clearDialog != nullptr && clearDialog->isCurrentlyModal())
        clearDialog->exitModalState(0);
    // Controls drop their pointer to look before look, a member, is destroyed.
    forEachLookControl([](juce::Component& c) { c.setLookAndFeel(nullptr); });
    // The default look is reset only if it is still this editor's, so a look set by another window
    // is left alone.
    if (&juce::LookAndFeel::getDefaultLookAndFeel() == &look)
        juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
}

float Hushlock72Editor::startScale(double savedScale, juce::Rectangle<int> userArea)
{
    // A saved value outside 0.4 to 2.0, including the default 0.0, is treated as unset and falls
    // back to the fit.
    auto s = static_cast<float>(savedScale);
    if (s > 2.0f || s < 0.4f)
        s = 0.0f;
    float fit = 0.8f;
    // Worked example: a 1920 by 1080 user area gives min(min(1880/1180, 1.0), 984/965) = min(1.0,
    // 1.0197) = 1.0, times 0.8 = 0.8. An empty area leaves fit at 0.8.
    if (!userArea.isEmpty())
        fit = std::min(std::min((static_cast<float>(userArea.getWidth()) - 40.0f) / 1180.0f, 1.0f),
                       (static_cast<float>(userArea.getHeight()) - 96.0f) / 965.0f) *
              0.8f;
    const float v = s > 0.0f ? s : fit;
    // The result always lies in 0.5 to 2.0, so a saved 0.45 passes the check above but is raised
    // to 0.5.
    return juce::jlimit(0.5f, 2.0f, v);
}

//==============================================================================
void Hushlock72Editor::createControls()
{
    auto addToCanvas = [this](juce::Component& c, const juce::String& title)
    {
        if (title.isNotEmpty())
            c.setTitle(title);
        canvas.addAndMakeVisible(c);
    };
    // Falls back to the raw id when the parameter does not exist; a found name is cut to 64
    // characters.
    auto paramName = [this](const char* id)
    {
        auto* param = proc.apvts.getParameter(id);
        return param != nullptr ? param->getName(64) : juce::String(id);
    };

    // Faders and knobs of the main panel.
    outTrimSlider = makeSlider(juce::Slider::RotaryHorizontalVerticalDrag, 66, 16);
    outTrimSlider->setName("out_trim");
    freezeSlider = makeSlider(juce::Slider::LinearVertical, 74, 20);
    // makeSlider builds only plain sliders, so this derived slider gets its style and text box set
    // by hand with the same sizes as the faders.
    speedSlider = std::make_unique<MusicalSpeedSlider>();
    speedSlider->setSliderStyle(juce::Slider::LinearVertical);
    speedSlider->setTextBoxStyle(juce::Slider::TextBoxBelow, false, 74, 20);
    attackSlider = makeSlider(juce::Slider::LinearVertical, 74, 20);
    decaySlider = makeSlider(juce::Slider::LinearVertical, 74, 20);
    sustainSlider = makeSlider(juce::Slider::LinearVertical, 74, 20);
    releaseSlider = makeSlider(juce::Slider::LinearVertical, 74, 20);
    textureSlider = makeSlider(juce::Slider::LinearVertical, 74, 20);
    driftSlider = makeSlider(juce::Slider::LinearVertical, 74, 20);
    mixSlider = makeSlider(juce::Slider::LinearVertical, 74, 20);
    chaseSlider = makeSlider(juce::Slider::LinearVertical, 74, 20);
    speedBlendSlider = makeSlider(juce::Slider::RotaryHorizontalVerticalDrag, 56, 16);

    const std::pair<juce::Slider*, const char*> faders[] = {
        {freezeSlider.get(), "freeze"},   {speedSlider.get(), "speed"},     {attackSlider.get(), "attack"},
        {decaySlider.get(), "decay"},     {sustainSlider.get(), "sustain"}, {releaseSlider.get(), "release"},
        {textureSlider.get(), "texture"}, {driftSlider.get(), "drift"},     {mixSlider.get(), "mix"},
        {chaseSlider.get(), "chase"}};
    for (const auto& [slider, id] : faders)
    {
        slider->setName(id);
        setFlag(*slider, "nanoMain");
    }
    setFlag(*outTrimSlider, "nanoMain");
    setFlag(*speedBlendSlider, "nanoDrawer");

    // Returns 0 while the musical speed switch reads below 0.5, and otherwise the musical mode's
    // index, truncated; e.g. switch 1.0 and mode 2.0 give 2. A missing parameter reads 0, which
    // also yields 0.
    speedSlider->snapModeProvider = [this]
    {
        if (rawParam("adv_musical_speed") < 0.5f)
            return 0;
        return static_cast<int>(rawParam("adv_musical_mode"));
    };

    for (int i = 0; i < 7; ++i)
    {
        auto s = makeSlider(juce::Slider::RotaryHorizontalVerticalDrag, 60, 18);
        setFlag(*s, "nanoMain");
        setFlag(*s, "nanoMacro");
        macroSliders.push_back(std::move(s));
    }

    sampleTimeSlider = makeSlider(juce::Slider::RotaryHorizontalVerticalDrag, 66, 18);
    syncDivSlider = makeSlider(juce::Slider::RotaryHorizontalVerticalDrag, 66, 18);
    loopXfadeSlider = makeSlider(juce::Slider::RotaryHorizontalVerticalDrag, 66, 18);
    for (auto* s : {sampleTimeSlider.get(), syncDivSlider.get(), loopXfadeSlider.get()})
        setFlag(*s, "nanoDrawer");

    // Combo boxes.
    fillCombo(sampleModeBox, {"FREE", "SYNC"});
    fillCombo(syncDivBox, {"1/32", "1/16T", "1/16", "1/16D", "1/8T", "1/8", "1/8D", "1/4T", "1/4", "1/4D",
                           "1/2T", "1/2", "1/2D", "1 Bar", "2 Bars", "4 Bars"});
    fillCombo(quantBox, {"OFF", "BEAT", "BAR"});
    fillCombo(freezeModeBox, {"NORMAL", "REVERSE", "SWELL", "STUTTER", "GHOST"});
    fillCombo(musicalModeBox, {"DISPLAY", "SOFT LATCH", "HARD SNAP"});
    fillCombo(pitchModeBox, {"SPEED + PITCH", "JUST PITCH", "JUST SPEED"});
    fillCombo(eraBox, {"CUSTOM", "PM (HQ)"});
    fillCombo(driftStyleBox, {"SCAN (PM)", "BREATHE"});
    fillCombo(engineBox, {"FREEZE", "STAKEOUT"});
    fillCombo(stakeoutTrigBox, {"SHAPER", "BEAT"});
    fillCombo(stakeoutBeatBox, {"PUMP", "PULSE"});
    fillCombo(vaultSourceBox, {"WET ONLY", "FULL OUTPUT"});
    fillCombo(vaultRecModeBox, {"MANUAL", "FIXED LENGTH", "FOLLOW SAMPLE TIME"});
    fillCombo(vaultManualLenBox, {"1 S", "2 S", "4 S", "8 S", "1 BAR", "2 BARS", "4 BARS"});

    // Each box is paired with the parameter id it attaches to. The sync-division box shares
    // adv_sync_div with syncDivSlider, so both controls follow the same value.
    const std::pair<juce::ComboBox*, const char*> drawerCombos[] = {{&sampleModeBox, "adv_sample_mode"},
                                                                    {&syncDivBox, "adv_sync_div"},
                                                                    {&quantBox, "adv_quant"},
                                                                    {&freezeModeBox, "adv_mode"},
                                                                    {&musicalModeBox, "adv_musical_mode"},
                                                                    {&pitchModeBox, "adv_pitch_mode"},
                                                                    {&eraBox, "mac_era"},
                                                                    {&driftStyleBox, "adv_drift_style"},
                                                                    {&engineBox, "adv_engine"},
                                                                    {&stakeoutTrigBox, "adv_stakeout_trig"},
                                                                    {&stakeoutBeatBox, "adv_stakeout_beat"},
                                                                    {&vaultSourceBox, "vault_source"},
                                                                    {&vaultRecModeBox, "vault_rec_mode"},
                                                                    {&vaultManualLenBox, "vault_manual_len"}};
    for (const auto& [box, id] : drawerCombos)
    {
        setFlag(*box, "nanoDrawer");
        // All drawer boxes get the same fixed text colour, set directly on the box, overriding the
        // colour its look would choose.
        box->setColour(juce::ComboBox::textColourId, juce::Colour(kDrawerComboText));
        box->setTitle(paramName(id));
    }

    // Buttons.
    powerButton.setClickingTogglesState(true);
    powerButton.setComponentID("power");
    armButton.setClickingTogglesState(true);
    advancedButton.setClickingTogglesState(true);
    vaultButton.setClickingTogglesState(true);
    musicalButton.setClickingTogglesState(true);
    safeRandomButton.setClickingTogglesState(true);
    loopButton.setClickingTogglesState(true);
    // Recording is a plain click, not a toggle, unlike the other buttons here.
    recordButton.setClickingTogglesState(false);

    // Every standard control draws with the panel's look.
    forEachLookControl([this](juce::Component& c) { c.setLookAndFeel(&look); });

    // Attachments first, then the panel's own value texts (an attachment installs the parameter's).
    attachButton(powerButton, "bypass");
    attachSlider(*outTrimSlider, "out_trim");
    for (const auto& [slider, id] : faders)
        attachSlider(*slider, id);
    attachButton(armButton, "arm");
    attachSlider(*speedBlendSlider, "speed_blend");
    for (size_t i = 0; i < macroSliders.size(); ++i)
        attachSlider(*macroSliders[i], macroIds[i]);
    attachSlider(*sampleTimeSlider, "adv_sample_time");
    attachSlider(*syncDivSlider, "adv_sync_div");
    attachSlider(*loopXfadeSlider, "adv_loop_xfade");
    for (const auto& [box, id] : drawerCombos)
        attachCombo(*box, id);
    attachButton(musicalButton, "adv_musical_speed");
    attachButton(safeRandomButton, "adv_safe_random");
    installValueTexts();

    // Titles for screen readers.
    for (const auto& [slider, id] : faders)
        slider->setTitle(paramName(id));
    outTrimSlider->setTitle(paramName("out_trim"));
    speedBlendSlider->setTitle(paramName("speed_blend"));
    for (size_t i = 0; i < macroSliders.size(); ++i)
        macroSliders[i]->setTitle(paramName(macroIds[i]));
    sampleTimeSlider->setTitle(paramName("adv_sample_time"));
    syncDivSlider->setTitle(paramName("adv_sync_div"));
    loopXfadeSlider->setTitle(paramName("adv_loop_xfade"));
    powerButton.setTitle("Power (bypass)");
    presetBox.setTitle("Factory preset");
    prevPresetButton.setTitle("Previous preset");
    nextPresetButton.setTitle("Next preset");
    saveCaseButton.setTitle("Save case file");
    loadCaseButton.setTitle("Load case file");
    inputMeter.setTitle("Input level");
    outputMeter.setTitle("Output level");
    armButton.setTitle("Arm capture");
    clearButton.setTitle("Clear evidence");
    shuffleButton.setTitle("Shuffle evidence");
    recordButton.setTitle("Record to vault");
    wantedCard.setTitle("Wanted card");
    takeList.setTitle("Captured evidence");
    nameField.setTitle("Take name");
    renameField.setTitle("Rename take");
    waveLane.setTitle("Take waveform");
    dragChip.setTitle("Drag to DAW");

    // Handlers.
    presetBox.onChange = [this]
    {
        // Skips an id of 0 (no selection) and the preset already active, so re-selecting the
        // current entry does not apply it again.
        const int id = presetBox.getSelectedId();
        if (id > 0 && id != proc.currentPresetIndex.load() + 1)
            proc.applyPreset(id - 1);
    };
    auto stepPreset = [this](int step)
    {
        const int n = static_cast<int>(hlpre::factoryPresets().size());
        // Adding n before the modulo makes stepping back from the first preset wrap: with n = 10
        // and index 0, (0 + 10 - 1) % 10 = 9.
        const int index = (proc.currentPresetIndex.load() + n + step) % n;
        proc.applyPreset(index);
        // The box is updated without notification so its onChange does not apply the same preset a
        // second time.
        presetBox.setSelectedId(index + 1, juce::dontSendNotification);
    };
    prevPresetButton.onClick = [stepPreset] { stepPreset(-1); };
    nextPresetButton.onClick = [stepPreset] { stepPreset(1); };
    auto openCaseChooser = [this](bool save)
    {
        const auto folder = Hushlock72Processor::userPresetDir();
        folder.createDirectory();
        // The chooser is held in a member because launchAsync returns at once and the chooser must
        // stay alive until its callback runs.
        caseChooser = std::make_unique<juce::FileChooser>(save ? "Save case file" : "Load case file", folder,
                                                          "*.hl72case");
        const int chooserFlags =
            (save ? juce::FileBrowserComponent::saveMode : juce::FileBrowserComponent::openMode) |
            juce::FileBrowserComponent::canSelectFiles;
        // The SafePointer lets the callback see that the editor was closed while the dialog was
        // open, and then do nothing.
        juce::Component::SafePointer<Hushlock72Editor> safeThis(this);
        caseChooser->launchAsync(chooserFlags,
                                 [safeThis, save](const juce::FileChooser& chooser)
                                 {
                                     if (safeThis == nullptr)
                                         return;
                                     const auto chosen = chooser.getResult();
                                     // A default-constructed File means the user cancelled.
                                     if (chosen == juce::File())
                                         return;
                                     if (save)
                                         safeThis->proc.saveCaseFile(chosen);
                                     else
                                         safeThis->proc.loadCaseFile(chosen);
                                 });
    };
    saveCaseButton.onClick = [openCaseChooser] { openCaseChooser(true); };
    loadCaseButton.onClick = [openCaseChooser] { openCaseChooser(false); };

    // onStateChange also fires on hover changes, so the parameter is written only when the pressed
    // state actually differs; it is 1 while the button is held and 0 after release.
    clearButton.onStateChange = [this]
    {
        auto* param = proc.apvts.getParameter("clear");
        const float target = clearButton.isDown() ? 1.0f : 0.0f;
        if (param == nullptr || param->getValue() == target)
            return;
        // The write is wrapped in a gesture so the host records it as one user change.
        param->beginChangeGesture();
        param->setValueNotifyingHost(target);
        param->endChangeGesture();
    };

    advancedButton.onClick = [this] { setAdvancedOpen(advancedButton.getToggleState(), true); };
    vaultButton.onClick = [this] { setVaultOpen(vaultButton.getToggleState(), true); };
    shuffleButton.onClick = [this] { proc.evidenceShuffle(); };
    // The hideTicks property is set while musical speed is on and removed when it is off; the
    // slider and both panels repaint so the change shows at once.
    musicalButton.onClick = [this]
    {
        if (musicalButton.getToggleState())
            speedSlider->getProperties().set("hideTicks", true);
        else
            speedSlider->getProperties().remove("hideTicks");
        speedSlider->repaint();
        repaintCanvasRect(advSpeedPanel);
        repaintCanvasRect(freezePanel);
    };

    auto repaintCapture = [this] { repaintCanvasRect(advCapturePanel); };
    // Both knobs repaint the capture panel whenever their values change.
    sampleTimeSlider->onValueChange = repaintCapture;
    syncDivSlider->onValueChange = repaintCapture;
    sampleModeBox.onChange = [this, repaintCapture]
    {
        updateCaptureKnobVisibility();
        repaintCapture();
    };
    syncDivBox.onChange = repaintCapture;
    // This copies the handler assigned above, so it has to stay after that assignment; an earlier
    // copy would be empty.
    stakeoutTrigBox.onChange = sampleModeBox.onChange;
    stakeoutBeatBox.onChange = repaintCapture;
    // Switching engine changes which capture knobs show and redraws both the capture and the
    // freeze panels.
    engineBox.onChange = [this, repaintCapture]
    {
        updateCaptureKnobVisibility();
        repaintCapture();
        repaintCanvasRect(freezePanel);
    };
    auto repaintSpeed = [this]
    {
        repaintCanvasRect(advSpeedPanel);
        repaintCanvasRect(freezePanel);
    };
    musicalModeBox.onChange = repaintSpeed;
    pitchModeBox.onChange = repaintSpeed;
    eraBox.onChange = [this] { repaintCanvasRect(advModePanel); };

    // Add to the canvas in the order of the members.
    addToCanvas(powerButton, {});
    for (auto* c : std::initializer_list<juce::Component*>{&presetBox, &prevPresetButton, &nextPresetButton,
                                                           &saveCaseButton, &loadCaseButton, &inputMeter,
                                                           &outputMeter, outTrimSlider.get()})
        addToCanvas(*c, {});
    for (const auto& [slider, id] : faders)
        addToCanvas(*slider, {});
    addToCanvas(*speedBlendSlider, {});
    addToCanvas(armButton, {});
    addToCanvas(clearButton, {});
    for (auto& s : macroSliders)
        addToCanvas(*s, {});
    addToCanvas(wantedCard, {});
    addToCanvas(advancedButton, "Advanced drawer");
    for (auto* c : std::initializer_list<juce::Component*>{
             sampleTimeSlider.get(), syncDivSlider.get(), loopXfadeSlider.get(), &sampleModeBox, &syncDivBox,
             &quantBox, &freezeModeBox, &musicalModeBox, &pitchModeBox, &eraBox, &driftStyleBox, &engineBox,
             &stakeoutTrigBox, &stakeoutBeatBox})
        addToCanvas(*c, {});
    addToCanvas(vaultButton, "Vault drawer");
    addToCanvas(recordButton, {});
    addToCanvas(cancelTakeButton, "Cancel take");
    for (auto* c :
         std::initializer_list<juce::Component*>{&vaultSourceBox, &vaultRecModeBox, &vaultManualLenBox,
                                                 &waveLane, &takeList, &nameField, &dragChip})
        addToCanvas(*c, {});
    // Each of these buttons takes its own button text as its accessible title.
    for (auto* b : {&playButton, &stopButton, &deleteButton, &exportSelButton, &exportAllButton,
                    &setFolderButton, &openFolderButton, &zoomButton, &loopButton, &expandButton})
        addToCanvas(*b, b->getButtonText());
    // addChildComponent adds these two without showing them, so they stay hidden until made
    // visible elsewhere.
    canvas.addChildComponent(clearVaultButton);
    clearVaultButton.setTitle("Clear vault");
    canvas.addChildComponent(renameField);
    addToCanvas(musicalButton, "Musical speed");
    addToCanvas(safeRandomButton, "Safe random");
    addToCanvas(shuffleButton, {});

    // The vault drawer is set up last, once all its controls are on the canvas.
    initVaultDrawer();
}

// Attachments are kept for the editor's lifetime; each one keeps its control and parameter in sync
// both ways until destroyed.
void Hushlock72Editor::attachSlider(juce::Slider& slider, const juce::String& id)
{
    sliderAttachments.push_back(
        std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment>(proc.apvts, id, slider));
}

void Hushlock72Editor::attachCombo(juce::ComboBox& box, const juce::String& id)
{
    comboAttachments.push_back(
        std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment>(proc.apvts, id, box));
}

void Hushlock72Editor::attachButton(juce::Button& button, const juce::String& id)
{
    buttonAttachments.push_back(
        std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment>(proc.apvts, id, button));
}

void Hushlock72Editor::installValueTexts()
{
    using namespace hl72readout;
    for (auto* s : {attackSlider.get(), decaySlider.get(), sustainSlider.get(), releaseSlider.get(),
                    textureSlider.get(), driftSlider.get(), mixSlider.get(), chaseSlider.get()})
        s->textFromValueFunction = oneDecimalText;
    freezeSlider->textFromValueFunction = percentText;
    speedSlider->textFromValueFunction = speedText;
    speedSlider->valueFromTextFunction = speedFromText;
    speedBlendSlider->textFromValueFunction = integerText;
    for (auto& s : macroSliders)
        s->textFromValueFunction = integerText;
    outTrimSlider->textFromValueFunction = trimText;
    sampleTimeSlider->textFromValueFunction = sampleTimeText;
    sampleTimeSlider->valueFromTextFunction = sampleTimeFromText;
    syncDivSlider->textFromValueFunction = syncDivText;
    // Text that names no known division leaves the value where it is, by returning the current
    // value.
    syncDivSlider->valueFromTextFunction = [this](const juce::String& text)
    {
        if (auto index = syncDivFromText(text))
            return static_cast<double>(*index);
        return syncDivSlider->getValue();
    };
    loopXfadeSlider->textFromValueFunction = crossfadeText;

    // Faders and knobs take typed values in their own units; the plain-number ones parse as numbers.
    for (auto* s : {attackSlider.get(), decaySlider.get(), sustainSlider.get(), releaseSlider.get(),
                    textureSlider.get(), driftSlider.get(), mixSlider.get(), chaseSlider.get(),
                    freezeSlider.get(), speedBlendSlider.get(), outTrimSlider.get(), loopXfadeSlider.get()})
        s->valueFromTextFunction = [](const juce::String& text)
        { return text.retainCharacters("0123456789.-+eE").getDoubleValue(); };
    for (auto& s : macroSliders)
        s->valueFromTextFunction = [](const juce::String& text)
        { return text.retainCharacters("0123456789.-+eE").getDoubleValue(); };

    // Text boxes already show text from before these functions were set, so each slider refreshes
    // it.
    forEachLookControl(
        [](juce::Component& c)
        {
            if (auto* slider = dynamic_cast<juce::Slider*>(&c))
                slider->updateText();
        });
}

void Hushlock72Editor::forEachLookControl(const std::function<void(juce::Component&)>& fn)
{
    // Null slider pointers are skipped. The cast upcasts the derived speed slider so that every
    // entry in the list has the same type.
    for (auto* s :
         {outTrimSlider.get(), freezeSlider.get(), static_cast<juce::Slider*>(speedSlider.get()),
          attackSlider.get(), decaySlider.get(), sustainSlider.get(), releaseSlider.get(),
          textureSlider.get(), driftSlider.get(), mixSlider.get(), chaseSlider.get(), speedBlendSlider.get(),
          sampleTimeSlider.get(), syncDivSlider.get(), loopXfadeSlider.get()})
        if (s != nullptr)
            fn(*s);
    // Macro sliders need no null check: each element is created non-null, and the vector is empty
    // before createControls runs.
    for (auto& s : macroSliders)
        fn(*s);
    for (auto* c : std::initializer_list<juce::Component*>{
             &presetBox,        &prevPresetButton,  &nextPresetButton, &saveCaseButton,   &loadCaseButton,
             &advancedButton,   &sampleModeBox,     &syncDivBox,       &quantBox,         &freezeModeBox,
             &musicalModeBox,   &pitchModeBox,      &eraBox,           &driftStyleBox,    &engineBox,
             &stakeoutTrigBox,  &stakeoutBeatBox,   &vaultButton,      &cancelTakeButton, &vaultSourceBox,
             &vaultRecModeBox,  &vaultManualLenBox, &nameField,        &renameField,      &playButton,
             &stopButton,       &deleteButton,      &exportSelButton,  &exportAllButton,  &setFolderButton,
             &openFolderButton, &zoomButton,        &loopButton,       &expandButton,     &clearVaultButton,
             &musicalButton,    &safeRandomButton})
        fn(*c);
}

//==============================================================================
void Hushlock72Editor::paint(juce::Graphics& g)
{
    // Fills the editor behind the canvas, visible wherever the scaled canvas does not cover the
    // window.
    g.fillAll(HLCol::bg);
}

void Hushlock72Editor::resized()
{
    if (!layoutReady || getWidth() <= 0)
        return;
    // The scale follows the width alone: a window half the canvas width gives 0.5, and the height
    // does not enter into it.
    uiScale = static_cast<float>(getWidth()) / static_cast<float>(kCanvasWidth);
    canvas.setTransform(juce::AffineTransform::scale(uiScale));
    // Storing the scale in the state tree lets the next editor start at the same size through
    // startScale.
    proc.apvts.state.setProperty(kGuiScale, static_cast<double>(uiScale), nullptr);
}

void Hushlock72Editor::parentHierarchyChanged()
{
    // Every change in the window hierarchy is passed on to keyboardBridge.
    keyboardBridge.windowHierarchyChanged();
}

float Hushlock72Editor::rawParam(const char* id) const noexcept
{
    // Reads with relaxed ordering, because the value is used only for display and snapping
    // decisions. An unknown id reads as 0, which callers treat as off.
    if (auto* value = proc.apvts.getRawParameterValue(id))
        return value->load(std::memory_order_relaxed);
    return 0.0f;
}

void Hushlock72Editor::writeViewSetting(const juce::Identifier& name, const juce::var& value)
{
    // No undo manager is passed, so view settings do not enter undo history.
    proc.apvts.state.setProperty(name, value, nullptr);
}

void Hushlock72Editor::repaintCanvasRect(juce::Rectangle<int> r)
{
    // An empty rectangle is neither counted nor repainted.
    if (r.isEmpty())
        return;
    ++repaintRequests;
    canvas.repaint(r);
}

void Hushlock72Editor::repaintControl(juce::Component& c, juce::Rectangle<int> area)
{
    ++repaintRequests;
    // An empty area means the whole control is repainted; unlike repaintCanvasRect, every call is
    // counted.
    if (area.isEmpty())
        c.repaint();
    else
        c.repaint(area);
}
