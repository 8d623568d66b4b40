#include "editor/KeyboardBridge.h"

KeyboardBridge::KeyboardBridge(juce::Component& windowToServe) : window(windowToServe)
{
    juce::Desktop::getInstance().addFocusChangeListener(this);
    windowHierarchyChanged();
}

KeyboardBridge::~KeyboardBridge()
{
    juce::Desktop::getInstance().removeFocusChangeListener(this);
    if (auto* c = listenedTo.getComponent())
        c->removeKeyListener(this);
}

void KeyboardBridge::windowHierarchyChanged()
{
    auto* top = window.getTopLevelComponent();
    if (top == listenedTo.getComponent())
        return;
    if (auto* c = listenedTo.getComponent())
        c->removeKeyListener(this);
    listenedTo = top;
    if (top != nullptr)
        top->addKeyListener(this);
}

void KeyboardBridge::globalFocusChanged(juce::Component* focusedComponent)
{
    // Focus leaving the window entirely (nullptr) keeps the field; focus moving to another part of the
    // window, or to another window of ours, ends it.
    if (focusedComponent == nullptr)
        return;
    if (auto* field = dynamic_cast<juce::TextEditor*>(focusedComponent);
        field != nullptr && window.isParentOf(field))
        typingTarget = field;
    else
        typingTarget = nullptr;
}

bool KeyboardBridge::forwardKey(const juce::KeyPress& key)
{
    auto* focused = juce::Component::getCurrentlyFocusedComponent();

    // A value box whose entry opened while the window did not have the focus keeps the focus itself:
    // its entry takes the keys (and the focus, for the keys after).
    if (auto* label = dynamic_cast<juce::Label*>(focused); label != nullptr && window.isParentOf(label))
    {
        if (auto* entry = label->getCurrentTextEditor(); entry != nullptr && entry->isShowing())
        {
            entry->grabKeyboardFocus();
            return entry->keyPressed(key);
        }
        return false;
    }

    auto* field = typingTarget.getComponent();
    if (focused != nullptr || field == nullptr || !field->isShowing())
        return false;
    return field->keyPressed(key);
}

bool KeyboardBridge::keyPressed(const juce::KeyPress& key, juce::Component*)
{
    return forwardKey(key);
}
