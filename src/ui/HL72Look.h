#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The panel's look-and-feel: night-blue and brass controls, with the drawing style of each control
// picked from boolean entries of its component properties ("nanoMain", "nanoMacro", "nanoDrawer",
// "artRest"), and knobs drawn from pictures cut out of the panel art when the editor supplies them.
class HL72Look : public juce::LookAndFeel_V4
{
public:
    HL72Look();

    void drawButtonBackground(juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                              bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawButtonText(juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted,
                        bool shouldDrawButtonAsDown) override;
    void drawComboBox(juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                      int buttonW, int buttonH, juce::ComboBox&) override;
    void drawLabel(juce::Graphics&, juce::Label&) override;
    void drawLinearSlider(juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                          float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle,
                          juce::Slider&) override;
    void drawRotarySlider(juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional,
                          float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;
    int getSliderThumbRadius(juce::Slider&) override;
    juce::Label* createSliderTextBox(juce::Slider&) override;
    juce::Slider::SliderLayout getSliderLayout(juce::Slider&) override;
    // The framework's default sans resolves to the panel's embedded sans, so every text of the window
    // (combo boxes, buttons, text fields, menus) looks the same on every machine and no font list is
    // scanned.
    juce::Typeface::Ptr getTypefaceForFont(const juce::Font&) override;

    juce::Image knobImage;     // 137 x 137 knob picture (rotary style C)
    juce::Image capImage;      // 54 x 36 fader cap (kept; fader style N draws its own cap)
    juce::Image drawerKnobArt; // drawer-sheet cut (rotary style B)
    juce::Image macroKnobArt;  // main-art cut for the macro knobs (rotary style A)
    juce::Image trimKnobArt;   // main-art cut for the output trim (rotary style A)

private:
    void drawNanoFader(juce::Graphics&, float x, float y, float width, float height, float sliderPos,
                       juce::Slider&) const;
    void drawArtKnob(juce::Graphics&, juce::Rectangle<float> square, float rotation, juce::Slider&) const;
    void drawImageKnob(juce::Graphics&, juce::Rectangle<float> square, float startAngle, float angle) const;
    static void drawProceduralKnob(juce::Graphics&, juce::Rectangle<float> square, float startAngle,
                                   float angle);
};

// A slider's value box: dragging on it moves the slider, a double click opens typed entry, the
// wheel moves the slider.
class DragBox : public juce::Label
{
public:
    explicit DragBox(juce::Slider& owner);

    void mouseDown(const juce::MouseEvent&) override;
    void mouseDrag(const juce::MouseEvent&) override;
    void mouseUp(const juce::MouseEvent&) override;
    void mouseDoubleClick(const juce::MouseEvent&) override;
    void mouseWheelMove(const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    // Typing into the box survives the host's window taking focus for a moment (a window manager does
    // that on every click inside an embedded plug-in window): the entry closes only when focus moves
    // elsewhere inside the plug-in's own window.
    void textEditorFocusLost(juce::TextEditor&) override;

    // The slider speaks for its value box.
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    juce::Slider& slider;

private:
    bool pressJumpsToPointer() const;
    juce::MouseEvent toSliderEvent(const juce::MouseEvent&) const;

    bool pressed = false;
    bool relativePress = false;
    juce::Point<float> pressPosition;
    juce::Point<float> pressAnchor;
    double pressProportion = 0.0;
};
