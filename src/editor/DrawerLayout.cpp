/*
 * Positions every editor control on a fixed canvas and switches between the docked drawers and
 * full-vault mode. The flags advOpen, vaultOpen, vaultFull and vaultZoom are the shared state. The
 * setters change the flags and control visibility first, then call applyDrawerLayout, which reruns
 * layoutCanvas, takes visibleCanvasHeight, resizes the window by uiScale and may save the drawer
 * flags. Because layoutCanvas and visibleCanvasHeight read the flags, each flag must be set before
 * that call. Coordinates are canvas units that the canvas's scale transform maps to the window.
 */
#include "editor/PluginEditor.h"

// Where everything sits on the canvas, and the drawer states: the ADVANCED and VAULT drawers below the
// main panel are shown by making the window taller; full-vault mode lays the vault over the whole window.
//
// The painted fallback panel (used when the panel art does not decode) is 87 units taller than the art
// panel, so in that layout the drawers, and the window heights that show them, move down by 87 units.

namespace
{
// Offsets a rectangle from the panel's top-left: at(advCapturePanel, 342, 72, 13, 13) with no
// drawer shift gives {354, 797, 13, 13}, since that panel starts at x 12, y 725.
juce::Rectangle<int> at(juce::Rectangle<int> panel, int dx, int dy, int w, int h)
{
    return {panel.getX() + dx, panel.getY() + dy, w, h};
}

// A drawer's button: its toggle state, and its label repainted only when the label changes.
void showDrawerButton(juce::TextButton& button, bool open, const char* openText, const char* closedText)
{
    // dontSendNotification keeps this from reaching the button's listeners, so syncing the toggle
    // does not trigger another drawer change.
    button.setToggleState(open, juce::dontSendNotification);
    const juce::String text = open ? openText : closedText;
    if (button.getButtonText() != text)
    {
        button.setButtonText(text);
        button.repaint();
    }
}
} // namespace

int Hushlock72Editor::drawerShift() const noexcept
{
    return art.isValid() ? 0 : kFallbackDrawerShift;
}

// Heights stack: the main panel ends at 713, the advanced drawer brings it to 965, and the vault
// drawer adds 252 more. With art and both drawers open that is 1217, and the fallback layout adds
// drawerShift on top. Full-vault mode is 800 in either layout.
int Hushlock72Editor::visibleCanvasHeight() const noexcept
{
    if (vaultFull)
        return 800;
    return (advOpen ? 965 : 713) + (vaultOpen ? 252 : 0) + drawerShift();
}

// Sets bounds for every control whether it is shown or not, so a later visibility change needs no
// relayout; it reads advOpen, vaultFull and vaultZoom, so those must already hold their new
// values.
void Hushlock72Editor::layoutCanvas()
{
    const bool withArt = art.isValid();
    const int d = drawerShift();

    if (withArt)
    {
        headerRect = {0, 0, 1180, 91};
        freezePanel = {34, 97, 300, 398};
        cardPanel = {339, 97, 257, 398};
        envelopePanel = {600, 97, 360, 398};
        motionPanel = {964, 97, 186, 222};
        outputPanel = {964, 323, 186, 172};
        macroPanel = {34, 519, 1112, 105};
        footerRect = {0, 626, 1180, 33};
        freezeLed = {226, 105, 12, 12};
        headerLed = {1127, 20, 13, 13};
    }
    else
    {
        headerRect = {0, 0, 1180, 96};
        freezePanel = {12, 104, 300, 492};
        cardPanel = {320, 104, 236, 492};
        envelopePanel = {564, 104, 372, 492};
        motionPanel = {944, 104, 224, 276};
        outputPanel = {944, 388, 224, 208};
        macroPanel = {12, 604, 1156, 158};
        footerRect = {0, 762, 1180, 38};
        // In the fallback layout the LED follows the freeze panel: 12 + 300 / 2 + 42 gives x 204,
        // and y is 104 + 11 = 115.
        freezeLed = {freezePanel.getX() + freezePanel.getWidth() / 2 + 42, freezePanel.getY() + 11, 12, 12};
        headerLed = {1124, 28, 30, 30};
    }

    // The advanced drawer's rectangles do not depend on whether it is open; only the window height
    // decides whether they are seen.
    advDrawerRect = {0, 713 + d, 1180, 252};
    advCapturePanel = {12, 725 + d, 434, 228};
    advSpeedPanel = {454, 725 + d, 224, 228};
    advModePanel = {686, 725 + d, 244, 228};
    advRandomPanel = {938, 725 + d, 230, 228};
    queuedLed = at(advCapturePanel, 342, 72, 13, 13);
    // Drawer panels sit 12 units below the drawer top. After an open advanced drawer (ending at
    // 965) the vault panels start at 977; otherwise they start at 725, the place the advanced
    // drawer would take.
    const int vaultY = (advOpen ? 977 : 725) + d;
    // In full-vault mode the main panel is hidden, so the vault panels start near the canvas top
    // and ignore the drawer shift.
    if (vaultFull)
    {
        vaultRecPanel = {12, 12, 420, 240};
        vaultBrowsePanel = {12, 264, 1156, 522};
    }
    else
    {
        vaultRecPanel = {12, vaultY, 400, 228};
        vaultBrowsePanel = {420, vaultY, 748, 228};
    }

    // Main panel.
    if (withArt)
    {
        powerButton.setBounds(44, 29, 34, 34);
        presetBox.setBounds(88, 31, 160, 26);
        prevPresetButton.setBounds(252, 31, 27, 26);
        nextPresetButton.setBounds(283, 31, 27, 26);
        saveCaseButton.setBounds(315, 31, 54, 26);
        loadCaseButton.setBounds(374, 31, 54, 26);
        inputMeter.setBounds(851, 24, 140, 12);
        outputMeter.setBounds(851, 51, 140, 12);
        outTrimSlider->setBounds(1002, 6, 80, 78);
        freezeSlider->setBounds(70, 166, 98, 270);
        speedSlider->setBounds(202, 166, 98, 270);
        armButton.setBounds(58, 442, 127, 45);
        clearButton.setBounds(190, 442, 127, 45);
        wantedCard.setBounds(cardPanel.reduced(8));
        wantedCard.photoArea = {18, 102, 104, 96};
        const int envX[] = {607, 690, 773, 856};
        juce::Slider* env[] = {attackSlider.get(), decaySlider.get(), sustainSlider.get(),
                               releaseSlider.get()};
        for (int i = 0; i < 4; ++i)
            env[i]->setBounds(envX[i], 166, 84, 313);
        textureSlider->setBounds(967, 166, 78, 172);
        driftSlider->setBounds(1052, 166, 78, 172);
        mixSlider->setBounds(967, 392, 78, 93);
        chaseSlider->setBounds(1052, 392, 78, 93);
        // Each macro slider is centred in one seventh of the panel: width / 14 is half a column
        // and 52 is half the slider width. With the 1112-wide panel at x 34, the first slider sits
        // at 34 + 79 - 52 = 61, and each next one 158 further right.
        for (size_t i = 0; i < macroSliders.size(); ++i)
            macroSliders[i]->setBounds(macroPanel.getX() + macroPanel.getWidth() / 14 - 52 +
                                           static_cast<int>(i) * (macroPanel.getWidth() / 7),
                                       533, 104, 94);
        speedBlendSlider->setBounds(294, 662, 88, 48);
        vaultButton.setBounds(412, 668, 160, 34);
        advancedButton.setBounds(584, 668, 160, 34);
    }
    else
    {
        const int fx = freezePanel.getX();
        powerButton.setBounds(12, 32, 32, 32);
        presetBox.setBounds(56, 36, 170, 26);
        prevPresetButton.setBounds(230, 36, 24, 26);
        nextPresetButton.setBounds(256, 36, 24, 26);
        saveCaseButton.setBounds(286, 36, 50, 26);
        loadCaseButton.setBounds(340, 36, 50, 26);
        inputMeter.setBounds(852, 26, 146, 13);
        outputMeter.setBounds(852, 54, 146, 13);
        outTrimSlider->setBounds(1002, 2, 96, 92);
        freezeSlider->setBounds(fx + 20, 188, 96, 340);
        speedSlider->setBounds(fx + 124, 188, 96, 340);
        speedBlendSlider->setBounds(fx + 236, 300, 62, 84);
        armButton.setBounds(fx + 16, freezePanel.getBottom() - 62, 128, 50);
        clearButton.setBounds(fx + 156, freezePanel.getBottom() - 62, 128, 50);
        wantedCard.setBounds(cardPanel.getX() + 8, cardPanel.getY() + 30,
                             std::max(0, cardPanel.getWidth() - 16), std::max(0, cardPanel.getHeight() - 56));
        // With the 372-wide fallback envelope panel, l = 87 and m = (87 - 88) / 2, which integer
        // division truncates to 0, so the four sliders start at x 576, 663, 750 and 837.
        const int l = (envelopePanel.getWidth() - 24) / 4;
        const int m = (l - 88) / 2;
        juce::Slider* env[] = {attackSlider.get(), decaySlider.get(), sustainSlider.get(),
                               releaseSlider.get()};
        for (int i = 0; i < 4; ++i)
            env[i]->setBounds(envelopePanel.getX() + 12 + m + i * l, 188, 88, 384);
        textureSlider->setBounds(motionPanel.getX() + 12, 188, 96, 172);
        driftSlider->setBounds(motionPanel.getX() + 116, 188, 96, 172);
        mixSlider->setBounds(outputPanel.getX() + 12, 470, 96, 108);
        chaseSlider->setBounds(outputPanel.getX() + 116, 470, 96, 108);
        for (size_t i = 0; i < macroSliders.size(); ++i)
            macroSliders[i]->setBounds(macroPanel.getX() + macroPanel.getWidth() / 14 - 47 +
                                           static_cast<int>(i) * (macroPanel.getWidth() / 7),
                                       macroPanel.getY() + 42, 94, 102);
        vaultButton.setBounds(420, footerRect.getY() + 4, 160, 30);
        advancedButton.setBounds(600, footerRect.getY() + 4, 160, 30);
    }

    // Advanced drawer.
    const auto& c = advCapturePanel;
    const auto& sp = advSpeedPanel;
    const auto& mp = advModePanel;
    const auto& rp = advRandomPanel;
    // Equals at(c, 14, 52). Three pairs share one rectangle: the sample-time and sync-division
    // sliders, sampleModeBox with stakeoutTrigBox, and quantBox with stakeoutBeatBox.
    // updateCaptureKnobVisibility never shows both members of a pair at once.
    sampleTimeSlider->setBounds(26, 777 + d, 96, 118);
    syncDivSlider->setBounds(sampleTimeSlider->getBounds());
    sampleModeBox.setBounds(at(c, 124, 66, 92, 26));
    stakeoutTrigBox.setBounds(sampleModeBox.getBounds());
    syncDivBox.setBounds(at(c, 124, 124, 92, 26));
    quantBox.setBounds(at(c, 232, 66, 92, 26));
    stakeoutBeatBox.setBounds(quantBox.getBounds());
    engineBox.setBounds(at(c, 232, 124, 92, 26));
    musicalButton.setBounds(at(sp, 30, 38, 164, 36));
    musicalModeBox.setBounds(at(sp, 46, 92, 132, 24));
    pitchModeBox.setBounds(at(sp, 36, 136, 152, 24));
    freezeModeBox.setBounds(at(mp, 16, 72, 104, 26));
    loopXfadeSlider->setBounds(at(mp, 132, 52, 96, 118));
    eraBox.setBounds(at(mp, 16, 150, 104, 24));
    shuffleButton.setBounds(at(rp, 24, 52, 182, 54));
    safeRandomButton.setBounds(at(rp, 40, 122, 150, 30));
    driftStyleBox.setBounds(at(rp, 40, 186, 150, 24));

    // Vault drawer.
    const auto& a = vaultRecPanel;
    const auto& b = vaultBrowsePanel;
    // Full-vault positions are absolute within the 800-high canvas.
    if (vaultFull)
    {
        recordButton.setBounds(40, 50, 168, 48);
        cancelTakeButton.setBounds(40, 106, 168, 24);
        vaultSourceBox.setBounds(228, 60, 168, 24);
        vaultRecModeBox.setBounds(228, 112, 168, 24);
        vaultManualLenBox.setBounds(228, 164, 168, 24);
        expandButton.setBounds(956, 30, 200, 36);
        waveLane.setBounds(36, 294, 1108, 296);
        playButton.setBounds(36, 604, 110, 26);
        stopButton.setBounds(152, 604, 110, 26);
        loopButton.setBounds(268, 604, 110, 26);
        nameField.setBounds(394, 604, 300, 26);
        dragChip.setBounds(706, 604, 150, 26);
        takeList.setBounds(36, 648, 700, 128);
        deleteButton.setBounds(760, 648, 140, 26);
        setFolderButton.setBounds(760, 680, 140, 26);
        openFolderButton.setBounds(760, 712, 140, 26);
        exportSelButton.setBounds(908, 648, 140, 26);
        exportAllButton.setBounds(908, 680, 140, 26);
        clearVaultButton.setBounds(908, 712, 140, 26);
    }
    else
    {
        recordButton.setBounds(40, a.getY() + 38, 168, 48);
        cancelTakeButton.setBounds(at(a, 28, 94, 168, 24));
        vaultSourceBox.setBounds(at(a, 216, 48, 168, 24));
        vaultRecModeBox.setBounds(at(a, 216, 100, 168, 24));
        vaultManualLenBox.setBounds(at(a, 216, 152, 168, 24));
        // In the zoomed branch the take list, delete, folder, export and expand buttons get no new
        // bounds; only the controls below are placed.
        if (vaultZoom)
        {
            waveLane.setBounds(at(b, 12, 30, 724, 130));
            nameField.setBounds(at(b, 12, 170, 196, 24));
            dragChip.setBounds(at(b, 214, 170, 118, 24));
            playButton.setBounds(at(b, 338, 170, 92, 24));
            stopButton.setBounds(at(b, 434, 170, 92, 24));
            loopButton.setBounds(at(b, 530, 170, 92, 24));
            zoomButton.setBounds(at(b, 626, 170, 110, 24));
        }
        else
        {
            waveLane.setBounds(at(b, 12, 30, 450, 46));
            takeList.setBounds(at(b, 12, 82, 450, 100));
            nameField.setBounds(at(b, 12, 188, 290, 24));
            dragChip.setBounds(at(b, 312, 188, 150, 24));
            // Two columns of five buttons, rows 32 apart, at y offsets 30, 62, 94, 126 and 158
            // inside the browse panel.
            juce::Button* left[] = {&playButton, &stopButton, &deleteButton, &zoomButton, &loopButton};
            juce::Button* right[] = {&exportSelButton, &exportAllButton, &setFolderButton, &openFolderButton,
                                     &expandButton};
            for (int i = 0; i < 5; ++i)
            {
                left[i]->setBounds(at(b, 474, 30 + 32 * i, 126, 26));
                right[i]->setBounds(at(b, 610, 30 + 32 * i, 126, 26));
            }
        }
    }
}

void Hushlock72Editor::setAdvancedOpen(bool open, bool persist)
{
    // advOpen is set before updateCaptureKnobVisibility, which reads it. The loop shows every
    // advanced control, and that call then hides the ones the current engine and sample mode do
    // not use, so swapping these two steps would leave both members of a shared-rectangle pair
    // visible.
    advOpen = open;
    showDrawerButton(advancedButton, open, "HIDE ADVANCED", "ADVANCED");

    for (auto* c : std::initializer_list<juce::Component*>{
             sampleTimeSlider.get(), syncDivSlider.get(), loopXfadeSlider.get(), &sampleModeBox, &syncDivBox,
             &quantBox, &freezeModeBox, &musicalModeBox, &pitchModeBox, &eraBox, &driftStyleBox, &engineBox,
             &stakeoutTrigBox, &musicalButton, &safeRandomButton, &shuffleButton})
        c->setVisible(open);

    updateCaptureKnobVisibility();
    applyDrawerLayout(persist);
}

void Hushlock72Editor::setVaultOpen(bool open, bool persist)
{
    vaultOpen = open;
    showDrawerButton(vaultButton, open, "HIDE VAULT", "VAULT");

    // clearVaultButton is not among these controls; only full-vault mode shows it.
    forEachVaultControl([open](juce::Component& c) { c.setVisible(open); });

    if (open)
    {
        // Runs with the unchanged zoom flag after the loop above has made every vault control
        // visible, including the zoom-dependent ones.
        setVaultZoom(vaultZoom);
        // The store is rescanned only when it holds nothing, so reopening a filled vault does not
        // rescan.
        if (proc.vaultStore.isEmpty())
            proc.vaultStore.rescan();
        takeList.updateContent();
    }
    else
    {
        // Closing stops any preview and abandons a rename in progress, since the controls for both
        // are now hidden.
        proc.preview.vaultStopPreview();
        renameRow = -1;
        renameField.setVisible(false);
    }

    applyDrawerLayout(persist);
}

void Hushlock72Editor::setVaultFull(bool full)
{
    vaultFull = full;
    expandButton.setButtonText(full ? "BACK TO PLUGIN" : "EXPAND");
    renameRow = -1;
    renameField.setVisible(false);

    if (full)
    {
        // Entering full mode remembers whether the advanced drawer was open and closes it without
        // saving, so the saved view settings keep the docked state; leaving reopens it.
        advWasOpen = advOpen;
        if (advOpen)
            setAdvancedOpen(false, false);
        // vaultOpen is cleared directly rather than through setVaultOpen, so the preview keeps
        // playing and the vault controls are not hidden just before they are shown again below.
        vaultOpen = false;
        vaultButton.setToggleState(false, juce::dontSendNotification);
        vaultButton.setButtonText("VAULT");
    }

    setMainPanelVisible(!full);

    if (full)
    {
        forEachVaultControl([](juce::Component& c) { c.setVisible(true); });
        zoomButton.setVisible(false);
        clearVaultButton.setVisible(true);
        if (proc.vaultStore.isEmpty())
            proc.vaultStore.rescan();
        takeList.updateContent();
        // vaultFull is already true, so this sizes the window to 800 units, and nothing is
        // persisted.
        applyDrawerLayout(false);
    }
    else
    {
        clearVaultButton.setVisible(false);
        // Leaving full mode always returns to the docked vault drawer, open, whatever its earlier
        // state.
        setVaultOpen(true, false);
        if (advWasOpen)
            setAdvancedOpen(true, false);
    }
    canvas.repaint();
}

void Hushlock72Editor::setMainPanelVisible(bool visible)
{
    // The cast gives every element the same type, which a braced list in a range-for needs in
    // order to deduce an initializer_list.
    for (auto* s :
         {freezeSlider.get(), static_cast<juce::Slider*>(speedSlider.get()), attackSlider.get(),
          decaySlider.get(), sustainSlider.get(), releaseSlider.get(), textureSlider.get(), driftSlider.get(),
          mixSlider.get(), chaseSlider.get(), speedBlendSlider.get(), outTrimSlider.get()})
        s->setVisible(visible);
    for (auto* c : std::initializer_list<juce::Component*>{
             &powerButton, &presetBox, &prevPresetButton, &nextPresetButton, &saveCaseButton, &loadCaseButton,
             &inputMeter, &outputMeter, &wantedCard, &armButton, &clearButton, &advancedButton, &vaultButton})
        c->setVisible(visible);
    for (auto& s : macroSliders)
        s->setVisible(visible);
}

void Hushlock72Editor::applyDrawerLayout(bool persist)
{
    layoutCanvas();
    const int h = visibleCanvasHeight();
    // The aspect ratio follows the new height so that user resizing keeps the canvas proportions.
    // The window is the canvas size times uiScale: a height of 713 at scale 0.75 gives
    // round(534.75) = 535.
    if (auto* boundsConstrainer = getConstrainer())
        boundsConstrainer->setFixedAspectRatio(static_cast<double>(kCanvasWidth) / static_cast<double>(h));
    setBounds(getX(), getY(), juce::roundToInt(static_cast<float>(kCanvasWidth) * uiScale),
              juce::roundToInt(static_cast<float>(h) * uiScale));
    canvas.setTransform(juce::AffineTransform::scale(uiScale));
    canvas.repaint();
    // Full-vault transitions pass false, so they leave the saved drawer flags unchanged.
    if (persist)
    {
        writeViewSetting("advOpen", advOpen);
        writeViewSetting("vaultOpen", vaultOpen);
    }
}

void Hushlock72Editor::forEachVaultControl(const std::function<void(juce::Component&)>& fn)
{
    for (auto* c : std::initializer_list<juce::Component*>{
             &recordButton, &cancelTakeButton, &vaultSourceBox, &vaultRecModeBox, &vaultManualLenBox,
             &waveLane, &takeList, &nameField, &dragChip, &playButton, &stopButton, &deleteButton,
             &exportSelButton, &exportAllButton, &setFolderButton, &openFolderButton, &zoomButton,
             &loopButton, &expandButton})
        fn(*c);
}

void Hushlock72Editor::updateCaptureKnobVisibility()
{
    // Choice parameters are read raw and count as on above 0.5; every result is also gated by
    // advOpen, so a closed drawer hides all of these controls.
    const bool stakeout = rawParam("adv_engine") > 0.5f;
    const bool sync = rawParam("adv_sample_mode") > 0.5f;
    const bool beat = rawParam("adv_stakeout_trig") > 0.5f;
    sampleTimeSlider->setVisible(advOpen && !stakeout && !sync);
    syncDivSlider->setVisible(advOpen && !stakeout && sync);
    sampleModeBox.setVisible(advOpen && !stakeout);
    quantBox.setVisible(advOpen && !stakeout);
    stakeoutTrigBox.setVisible(advOpen && stakeout);
    stakeoutBeatBox.setVisible(advOpen && stakeout && beat);
}
