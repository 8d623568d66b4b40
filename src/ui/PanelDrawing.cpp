#include "ui/PanelDrawing.h"

#include <cmath>

void drawScrew(juce::Graphics& g, float x, float y)
{
    const juce::Rectangle<float> head(x - 4.5f, y - 4.5f, 9.0f, 9.0f);
    const juce::Colour slotColour(0xFF0A121A);

    g.setGradientFill(juce::ColourGradient(juce::Colour(0xFF3E5468), head.getX(), head.getY(),
                                           juce::Colour(0xFF16222E), head.getRight(), head.getBottom(),
                                           false));
    g.fillEllipse(head);
    g.setColour(slotColour);
    g.drawEllipse(head, 1.0f);
    g.drawLine(x - 2.8f, y - 1.4f, x + 2.8f, y + 1.4f, 1.2f);
}

juce::Path snowflakePath(float cx, float cy, float r)
{
    juce::Path p;
    const auto segment = [&p](float x0, float y0, float angle, float length)
    {
        p.startNewSubPath(x0, y0);
        p.lineTo(x0 + length * std::sin(angle), y0 - length * std::cos(angle));
    };

    for (int k = 0; k < 6; ++k)
    {
        const float a = static_cast<float>(k) * juce::MathConstants<float>::pi / 3.0f;
        segment(cx, cy, a, r);

        for (const float along : {0.5f, 0.72f})
        {
            const float rx = cx + along * r * std::sin(a);
            const float ry = cy - along * r * std::cos(a);
            segment(rx, ry, a - 0.6f, 0.24f * r);
            segment(rx, ry, a + 0.6f, 0.24f * r);
        }
    }
    return p;
}
