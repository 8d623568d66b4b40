/*
 * Draws a rounded chip with a grip of dots and a "DRAG TO DAW" label, and turns a press-and-drag
 * on it into an external file drag. mouseDown clears dragStarted, and the first mouseDrag of that
 * press sets it, asks fileProvider for a file and starts the drag only if that file exists on
 * disk.
 */
#include "editor/VaultDragChip.h"

#include "ui/Palette.h"
#include "ui/PanelFonts.h"

VaultDragChip::VaultDragChip()
{
    setTitle("Drag to DAW");
    setMouseCursor(juce::MouseCursor::DraggingHandCursor);
}

void VaultDragChip::paint(juce::Graphics& g)
{
    const auto r = getLocalBounds().toFloat().reduced(0.6f);
    g.setColour(HLCol::panelDeep);
    g.fillRoundedRectangle(r, 5.0f);
    // The border is drawn at full strength while the pointer is over the chip or dragging it, and
    // slightly faded otherwise.
    g.setColour(HLCol::borderHi.withAlpha(isMouseOverOrDragging() ? 1.0f : 0.7f));
    g.drawRoundedRectangle(r, 5.0f, 1.2f);

    // Grip: two columns of three dots.
    g.setColour(HLCol::dim);
    const float gx = r.getX() + 9.0f, cy = r.getCentreY();
    for (int col = 0; col < 2; ++col)
        for (int row = -1; row <= 1; ++row)
            g.fillEllipse(gx + static_cast<float>(col) * 4.0f - 1.1f,
                          cy + static_cast<float>(row) * 4.0f - 1.1f, 2.2f, 2.2f);

    g.setColour(HLCol::ink);
    g.setFont(kerned(f(10.0f, true), 0.12f));
    g.drawText("DRAG TO DAW", r.withTrimmedLeft(18.0f), juce::Justification::centred, true);
}

void VaultDragChip::mouseDown(const juce::MouseEvent&)
{
    // Re-arms the chip so that each new press can start one drag.
    dragStarted = false;
}

void VaultDragChip::mouseDrag(const juce::MouseEvent&)
{
    // Every motion event after the first in the same press returns here, so one gesture never
    // launches several drags.
    if (dragStarted)
        return;
    dragStarted = true;
    // The press is still used up when no provider is set, so later motion in the same gesture does
    // nothing.
    if (!fileProvider)
        return;
    const auto file = fileProvider();
    if (file.existsAsFile())
        juce::DragAndDropContainer::performExternalDragDropOfFiles({file.getFullPathName()}, false, this);
}
