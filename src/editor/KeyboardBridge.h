#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Keeps typing working in a text field of the window when the plug-in runs embedded in a host window.
// There, a window manager focuses the host's own window on every click, so the plug-in's window loses
// the keyboard focus while one of its text fields is being typed into; the host then forwards the keys
// to the plug-in's window, where no component has the focus any more. The bridge remembers the text
// field that last had the focus and hands it the keys that arrive while nothing inside has the focus.
class KeyboardBridge : private juce::FocusChangeListener, private juce::KeyListener
{
public:
    explicit KeyboardBridge(juce::Component& window);
    ~KeyboardBridge() override;

    // Call when the window is put into (or taken out of) a parent: keys reach the outermost component.
    void windowHierarchyChanged();

    // The text field that gets forwarded keys, if any (read by tests).
    juce::TextEditor* target() const noexcept { return typingTarget.getComponent(); }

    // A key that reached the window without reaching a text field: hands it to the field being typed into.
    bool forwardKey(const juce::KeyPress& key);

private:
    void globalFocusChanged(juce::Component* focusedComponent) override;
    bool keyPressed(const juce::KeyPress& key, juce::Component* originatingComponent) override;

    juce::Component& window;
    juce::Component::SafePointer<juce::Component> listenedTo;
    juce::Component::SafePointer<juce::TextEditor> typingTarget;
};
