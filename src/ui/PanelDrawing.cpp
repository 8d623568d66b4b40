/*
 * Stateless drawing helpers for the painted panel: a screw head, a snowflake outline and the "ON
 * ICE" stamp. Each one draws straight into the given Graphics or returns a Path. The stamp takes
 * its lettering from the panel's title font.
 */
#include "ui/PanelDrawing.h"

#include "ui/PanelFonts.h"

#include <cmath>

void drawScrew(juce::Graphics& g, float x, float y)
{
    const juce::Rectangle<float> head(x - 4.5f, y - 4.5f, 9.0f, 9.0f);
    const juce::Colour slotColour(0xFF0A121A);

    // Lighter at the top-left and darker at the bottom-right, so the head looks lit from above.
    g.setGradientFill(juce::ColourGradient(juce::Colour(0xFF3E5468), head.getX(), head.getY(),
                                           juce::Colour(0xFF16222E), head.getRight(), head.getBottom(),
                                           false));
    g.fillEllipse(head);
    g.setColour(slotColour);
    g.drawEllipse(head, 1.0f);
    // The slot runs 2.8 by 1.4 units each side of the centre, so it tilts about 27 degrees down to
    // the right.
    g.drawLine(x - 2.8f, y - 1.4f, x + 2.8f, y + 1.4f, 1.2f);
}

juce::Path snowflakePath(float cx, float cy, float r)
{
    juce::Path p;
    // Angles run clockwise from straight up, because screen y grows downward: angle 0 draws
    // straight up.
    const auto segment = [&p](float x0, float y0, float angle, float length)
    {
        p.startNewSubPath(x0, y0);
        p.lineTo(x0 + length * std::sin(angle), y0 - length * std::cos(angle));
    };

    for (int k = 0; k < 6; ++k)
    {
        const float a = static_cast<float>(k) * juce::MathConstants<float>::pi / 3.0f;
        segment(cx, cy, a, r);

        // Two pairs of side branches sit at 50% and 72% of each arm. Each branch is 0.6 radians
        // off the arm and 0.24 r long.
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

void drawOnIceStamp(juce::Graphics& g, juce::Rectangle<float> s, float level)
{
    // k runs from 0.75 at level 0 to 1 at level 1 and scales every halo alpha.
    const float k = 0.75f + 0.25f * level;
    const juce::Colour ice(0xFF9FE2FF);
    g.setColour(ice.withAlpha(0.12f * k));
    // The halo and ring sizes are fixed, so they are centred on s only when s is 124 by 42.
    g.fillRoundedRectangle({s.getX() - 11.0f, s.getY() - 11.0f, 146.0f, 64.0f}, 14.0f);
    g.setColour(ice.withAlpha(0.2f * k));
    g.fillRoundedRectangle({s.getX() - 6.5f, s.getY() - 6.5f, 137.0f, 55.0f}, 11.0f);
    g.setColour(ice.withAlpha(0.45f * k));
    g.drawRoundedRectangle({s.getX() - 3.0f, s.getY() - 3.0f, 130.0f, 48.0f}, 9.0f, 3.5f);

    g.setColour(juce::Colours::white.withAlpha(0.5f + 0.25f * level));
    g.fillRoundedRectangle(s, 7.0f);
    g.setColour(juce::Colour(0xFF2E5E86));
    g.drawRoundedRectangle(s, 7.0f, 2.6f);

    g.setColour(juce::Colour(0xFF17456B));
    g.setFont(kerned(titleFont(21.0f), 0.2f));
    g.drawText("ON ICE", s, juce::Justification::centred, true);
}
