/*
 * Offscreen painting and synthetic input for the UI tests. render and paintWith draw into fresh,
 * fully transparent ARGB images. isClear, sameImage, rgbDistance and countNear judge the pixels.
 * mouse, click and hover build MouseEvents that tests pass straight to a component's handlers,
 * with no window or desktop event loop.
 */
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <functional>

// Small helpers for painting widgets into images without a display and for feeding them mouse events.
namespace paintprobe
{
// jmax keeps the image at least 1 x 1, so a zero-sized component still yields an image.
// paintEntireComponent also paints the children, and true makes it ignore the component's own
// alpha level.
inline juce::Image render(juce::Component& c)
{
    juce::Image img(juce::Image::ARGB, juce::jmax(1, c.getWidth()), juce::jmax(1, c.getHeight()), true);
    juce::Graphics g(img);
    c.paintEntireComponent(g, true);
    return img;
}

// Uses w and h exactly as given, with no clamping.
inline juce::Image paintWith(int w, int h, const std::function<void(juce::Graphics&)>& paint)
{
    juce::Image img(juce::Image::ARGB, w, h, true);
    juce::Graphics g(img);
    paint(g);
    return img;
}

// Any pixel with non-zero alpha counts as drawn. An image with no pixels is clear.
inline bool isClear(const juce::Image& img)
{
    for (int y = 0; y < img.getHeight(); ++y)
        for (int x = 0; x < img.getWidth(); ++x)
            if (img.getPixelAt(x, y).getAlpha() != 0)
                return false;
    return true;
}

// Images of different size never match. Otherwise every pixel must have the same ARGB value.
inline bool sameImage(const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return false;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt(x, y) != b.getPixelAt(x, y))
                return false;
    return true;
}

// Largest channel difference (RGB only) between two colours.
inline int rgbDistance(juce::Colour a, juce::Colour b)
{
    return juce::jmax(std::abs(a.getRed() - b.getRed()), std::abs(a.getGreen() - b.getGreen()),
                      std::abs(a.getBlue() - b.getBlue()));
}

// Only pixels with alpha above 200 count, so faint antialiased edges are ignored.
inline int countNear(const juce::Image& img, juce::Colour target, int tolerance)
{
    int n = 0;
    for (int y = 0; y < img.getHeight(); ++y)
        for (int x = 0; x < img.getWidth(); ++x)
        {
            const auto p = img.getPixelAt(x, y);
            if (p.getAlpha() > 200 && rgbDistance(p, target) <= tolerance)
                ++n;
        }
    return n;
}

// Both timestamps are the same current time. The event comes from the desktop's main mouse source,
// with `c` as both event and originating component. By default it is a single left-button press
// that is not flagged as dragged.
inline juce::MouseEvent
mouse(juce::Component& c, juce::Point<float> pos, juce::Point<float> downPos, int clicks = 1,
      bool dragged = false,
      juce::ModifierKeys mods = juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier))
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), pos, mods,
                            juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now,
                            downPos, now, clicks, dragged);
}

// A single left-button press whose down position equals its position.
inline juce::MouseEvent click(juce::Component& c, juce::Point<float> pos)
{
    return mouse(c, pos, pos);
}

// The pointer over the component with no button held (moves, wheel).
inline juce::MouseEvent hover(juce::Component& c, juce::Point<float> pos)
{
    return mouse(c, pos, pos, 0, false, juce::ModifierKeys());
}
} // namespace paintprobe
