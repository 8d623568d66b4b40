/*
 * Paints the wanted poster onto an ArtCanvas. drawCard first lays a shadow and a brushed navy
 * frame around the card rectangle. It then translates the graphics to the card's top-left and
 * paints, in card-local units, the inner plate, screws, paper, headline, photo, notes, stamp and
 * reward line. drawPaper, drawPhoto and drawStamp are helpers that drawCard calls in that order
 * inside the translated graphics, so their fixed coordinates are card-local too. Every scattered
 * mark comes from a juce::Random with a fixed seed, so each run gives the same picture.
 */
#include "CardArt.h"

#include "ui/Palette.h"
#include "ui/PanelDrawing.h"
#include "ui/PanelFonts.h"

#include <cmath>

namespace
{
using R = juce::Rectangle<float>;

// Card-local photo window. It must match the rectangle CardArt.h gives the plug-in for its trace
// (18, 102, 104, 96).
const R photoArea{18, 102, 104, 96};

// Fills the paper with a diagonal gradient, top-left light to bottom-right deep, with an extra
// stop at 0.55 that is 45% of the way between the two. It then clips to the same rounded outline,
// so no blotch, fibre or crease spills past the 8-unit corners.
void drawPaper(juce::Graphics& g, const R& q)
{
    juce::ColourGradient paper(HLCol::iceLight, q.getX(), q.getY(), HLCol::iceDeep, q.getRight(),
                               q.getBottom(), false);
    paper.addColour(0.55, HLCol::iceLight.interpolatedWith(HLCol::iceDeep, 0.45f));
    g.setGradientFill(paper);
    g.fillRoundedRectangle(q, 8.0f);

    // The save state lasts to the end of the function, so the clip bounds every later mark here,
    // including the vignette and the crease. It is lifted on return.
    const juce::Graphics::ScopedSaveState state(g);
    juce::Path outline;
    outline.addRoundedRectangle(q, 8.0f);
    g.reduceClipRegion(outline);

    // Weathering: soft blotches and a few fibres.
    juce::Random random(1972);
    // Fixed seed above: adding marks or reordering the nextFloat calls reshuffles every mark drawn
    // after them. The first 26 passes draw larger white blotches (26 to 106 wide, 10 to 44 high).
    // The last 18 draw smaller edge-coloured ones (20 to 80 by 8 to 30). Alpha runs from 0.05 to
    // 0.11.
    for (int i = 0; i < 44; ++i)
    {
        const bool light = i < 26;
        const float cx = q.getX() + random.nextFloat() * q.getWidth();
        const float cy = q.getY() + random.nextFloat() * q.getHeight();
        const float w = light ? 26.0f + 80.0f * random.nextFloat() : 20.0f + 60.0f * random.nextFloat();
        const float h = light ? 10.0f + 34.0f * random.nextFloat() : 8.0f + 22.0f * random.nextFloat();
        g.setColour(
            (light ? juce::Colours::white : HLCol::iceEdge).withAlpha(0.05f + 0.06f * random.nextFloat()));
        g.fillEllipse(cx - 0.5f * w, cy - 0.5f * h, w, h);
    }
    for (int i = 0; i < 60; ++i)
    {
        const float x = q.getX() + random.nextFloat() * q.getWidth();
        const float y = q.getY() + random.nextFloat() * q.getHeight();
        const float a = random.nextFloat() * juce::MathConstants<float>::twoPi;
        const float len = 3.0f + 7.0f * random.nextFloat();
        g.setColour(HLCol::iceEdge.withAlpha(0.10f + 0.10f * random.nextFloat()));
        g.drawLine(x, y, x + len * std::cos(a), y + len * std::sin(a), 0.5f);
    }

    // Vignette and a crease across the middle.
    juce::ColourGradient vignette(juce::Colours::transparentBlack, q.getCentreX(), q.getCentreY(),
                                  HLCol::iceEdge.withAlpha(static_cast<juce::uint8>(0x47)), q.getX(),
                                  q.getY(), true);
    g.setGradientFill(vignette);
    g.fillRoundedRectangle(q, 8.0f);
    // The crease lies 53% of the way down the paper and falls 2 units from left to right. The
    // white line runs 0.7 below the dark one at the left and 0.7 above it at the right, so the
    // highlight crosses the fold line.
    const float creaseY = q.getY() + q.getHeight() * 0.53f;
    g.setColour(juce::Colours::white.withAlpha(0.35f));
    g.drawLine(q.getX(), creaseY + 0.7f, q.getRight(), creaseY - 1.3f, 0.8f);
    g.setColour(HLCol::iceEdge.withAlpha(0.3f));
    g.drawLine(q.getX(), creaseY, q.getRight(), creaseY - 2.0f, 0.6f);
}

void drawPhoto(juce::Graphics& g)
{
    // The print, its shadow, and tape on two corners.
    const R print = photoArea.expanded(7.0f, 7.0f).withBottom(photoArea.getBottom() + 18.0f);
    // The print extends 7 units past the window at the sides and top and 18 below it, leaving room
    // for the caption. The window 18..122 by 102..198 gives a print of 11..129 by 95..216. Its
    // shadow is the same shape moved 1.5 right and 3 down.
    g.setColour(juce::Colours::black.withAlpha(0.35f));
    g.fillRoundedRectangle(print.translated(1.5f, 3.0f), 3.0f);
    g.setColour(juce::Colour(0xFFF5F3EC));
    g.fillRoundedRectangle(print, 3.0f);
    g.setColour(juce::Colour(0x30243E57));
    g.drawRoundedRectangle(print, 3.0f, 0.8f);

    // The photo window: a dark night scene with a frozen flake.
    const R window = photoArea;
    // The dark fill covers the whole window. The flake, the scan lines and the black border are
    // drawn over it in that order.
    g.setGradientFill(juce::ColourGradient(juce::Colour(0xFF17324C), window.getX(), window.getY(),
                                           juce::Colour(0xFF07111C), window.getRight(), window.getBottom(),
                                           false));
    g.fillRect(window);
    g.setColour(juce::Colour(0xFF4C7FAB).withAlpha(0.55f));
    g.strokePath(snowflakePath(window.getCentreX(), window.getCentreY(), 29.0f),
                 juce::PathStrokeType(1.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    for (int i = 0; i < 12; ++i)
    {
        const float y = window.getY() + 4.0f + static_cast<float>(i) * 8.0f;
        g.setColour(juce::Colours::white.withAlpha(0.025f));
        g.drawLine(window.getX(), y, window.getRight(), y, 1.0f);
    }
    g.setColour(juce::Colours::black.withAlpha(0.6f));
    g.drawRect(window, 1.0f);

    g.setColour(HLCol::navy.withAlpha(0.8f));
    g.setFont(kerned(f(7.5f, true), 0.2f));
    // The caption starts 3 units below the window (y 201) and is 12 high, so it ends at 213,
    // inside the print's bottom at 216.
    g.drawText("EXHIBIT 72", R(print.getX(), window.getBottom() + 3.0f, print.getWidth(), 12.0f),
               juce::Justification::centred, false);

    // Two strips of tape over the print's top corners.
    for (const float side : {-1.0f, 1.0f})
    {
        // With side −1 the corner is 3 units in from the print's top-left and the tape turns by
        // +0.6 rad. With side +1 it is the top-right and −0.6 rad, so the two strips slant as
        // mirror images. Each strip is 26 by 9 centred on its corner, and the save state undoes
        // the rotation after each pass.
        const juce::Point<float> corner(side < 0.0f ? print.getX() + 3.0f : print.getRight() - 3.0f,
                                        print.getY() + 3.0f);
        const juce::Graphics::ScopedSaveState state(g);
        g.addTransform(juce::AffineTransform::rotation(-side * 0.6f, corner.x, corner.y));
        const R tape(corner.x - 13.0f, corner.y - 4.5f, 26.0f, 9.0f);
        g.setColour(juce::Colour(0x4DEDE4CC));
        g.fillRect(tape);
        g.setColour(juce::Colour(0x26FFFFFF));
        g.fillRect(tape.withHeight(2.0f));
    }
}

void drawStamp(juce::Graphics& g, float cx)
{
    const juce::Graphics::ScopedSaveState state(g);
    // 311 is the stamp's vertical centre (290 + 42 / 2), so the 0.05 rad tilt turns the 124 by 42
    // stamp about its own middle at x = cx. The stamp spans y 290 to 332, inside the 282 to 354
    // band that CardArt.h reserves for the plug-in's frost and lamp.
    g.addTransform(juce::AffineTransform::rotation(0.05f, cx, 311.0f));
    const R s(cx - 62.0f, 290.0f, 124.0f, 42.0f);
    drawOnIceStamp(g, s, 0.0f);
    // Ink wear: a few specks knocked out of the stamp.
    juce::Random random(314);
    // 22 white specks, each 0.8 to 2.4 units across. They are kept at least 6 units from the
    // stamp's sides and 4 from its top and bottom, and are drawn inside the tilted frame, so they
    // turn with the stamp.
    for (int i = 0; i < 22; ++i)
    {
        g.setColour(juce::Colours::white.withAlpha(0.35f + 0.3f * random.nextFloat()));
        const float d = 0.8f + 1.6f * random.nextFloat();
        g.fillEllipse(s.getX() + 6.0f + random.nextFloat() * (s.getWidth() - 12.0f),
                      s.getY() + 4.0f + random.nextFloat() * (s.getHeight() - 8.0f), d, d);
    }
}
} // namespace

void drawCard(ArtCanvas& canvas, juce::Rectangle<float> cardInUnits)
{
    // w and h are the card's size in units, and cx is its horizontal middle in card-local terms.
    // The shadow and the frame path use cardInUnits directly; everything in the second inUnits
    // block is card-local after its translation.
    const float w = cardInUnits.getWidth();
    const float h = cardInUnits.getHeight();
    const float cx = 0.5f * w;

    // The card's metal frame.
    juce::Path frame;
    // The frame is inset 2 units with a 12-unit radius. Its shadow, 2.5 units lower, is painted
    // first so the brushed frame covers all of it except the strip below.
    frame.addRoundedRectangle(cardInUnits.reduced(2.0f), 12.0f);
    canvas.inUnits(
        [&](juce::Graphics& gu)
        {
            gu.setColour(juce::Colours::black.withAlpha(0.6f));
            gu.fillRoundedRectangle(cardInUnits.reduced(2.0f).translated(0.0f, 2.5f), 12.0f);
        });
    Brush brush;
    brush.base = juce::Colour(0xFF1B3550);
    brush.sheen = 0.14f;
    brush.sheenX = 0.3f;
    fillBrushed(canvas, frame, brush, 21);

    canvas.inUnits(
        [&](juce::Graphics& gu)
        {
            // From here on, (0, 0) is the card's top-left, which is why photoArea and the fixed y
            // values below need no card offset.
            gu.addTransform(juce::AffineTransform::translation(cardInUnits.getX(), cardInUnits.getY()));
            const R card(2.0f, 2.0f, w - 4.0f, h - 4.0f);
            gu.setGradientFill(juce::ColourGradient(juce::Colours::white.withAlpha(0.04f), 0.0f, 2.0f,
                                                    juce::Colours::black.withAlpha(0.3f), 0.0f, h, false));
            gu.fillRoundedRectangle(card, 12.0f);
            gu.setColour(HLCol::borderHi.withAlpha(static_cast<juce::uint8>(0xCC)));
            gu.drawRoundedRectangle(card, 12.0f, 1.2f);
            gu.setColour(juce::Colours::white.withAlpha(0.06f));
            gu.drawLine(14.0f, 3.2f, w - 14.0f, 3.2f, 1.0f);
            // One screw 11 units in from each corner, inside the 12-unit rounding of the plate.
            for (const auto& p : {juce::Point<float>(11, 11), juce::Point<float>(w - 11, 11),
                                  juce::Point<float>(11, h - 11), juce::Point<float>(w - 11, h - 11)})
                drawScrew(gu, p.x, p.y);

            // Paper.
            const R q(13.0f, 13.0f, w - 26.0f, h - 26.0f);
            // The paper is inset 13 units from the card on every side. For the 241 by 382 card of
            // the main panel, it is 215 by 356. Its shadow, 1.5 lower, goes down first.
            gu.setColour(juce::Colours::black.withAlpha(0.35f));
            gu.fillRoundedRectangle(q.translated(0.0f, 1.5f), 8.0f);
            drawPaper(gu, q);
            gu.setColour(HLCol::iceEdge);
            gu.drawRoundedRectangle(q, 8.0f, 1.4f);
            gu.setColour(HLCol::navy.withAlpha(static_cast<juce::uint8>(0x4C)));
            // Two rules 6 units inside the paper: a navy one, then a thinner white one 1 unit
            // lower, which makes the line look pressed in.
            gu.drawRoundedRectangle(R(19.0f, 19.0f, w - 38.0f, h - 38.0f), 6.0f, 1.0f);
            gu.setColour(juce::Colours::white.withAlpha(0.4f));
            gu.drawRoundedRectangle(R(19.0f, 20.0f, w - 38.0f, h - 38.0f), 6.0f, 0.6f);

            // Headline.
            gu.setColour(HLCol::navy.withAlpha(static_cast<juce::uint8>(0xD9)));
            gu.setFont(kerned(f(13.0f, true), 0.55f));
            // The headline boxes span the inner width (2 to w − 2), so centredTop puts "WANTED" at
            // y 32 and "HUSHLOCK" at y 52 on the card's middle. The rule at y 84 closes the block
            // 40 units in from each side.
            gu.drawText("WANTED", R(2.0f, 32.0f, w - 4.0f, 16.0f), juce::Justification::centredTop, false);
            gu.setColour(HLCol::navy);
            gu.setFont(kerned(titleFont(22.0f), 0.08f));
            gu.drawText("HUSHLOCK", R(2.0f, 52.0f, w - 4.0f, 28.0f), juce::Justification::centredTop, false);
            gu.setColour(HLCol::navy.withAlpha(0.45f));
            gu.drawLine(40.0f, 84.0f, w - 40.0f, 84.0f, 0.8f);

            drawPhoto(gu);

            // Description beside the photo.
            const float fx = 0.78f * (w - 4.0f) + 2.0f;
            // fx is 78% across the inner width. For w = 241 that is 0.78 × 237 + 2 ≈ 186.9, so the
            // flake at y 142 sits right of the print, which ends at x 129.
            gu.setColour(HLCol::navy.withAlpha(static_cast<juce::uint8>(0xD9)));
            gu.strokePath(
                snowflakePath(fx, 142.0f, 27.0f),
                juce::PathStrokeType(2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
            gu.setFont(kerned(f(7.0f, true), 0.12f));
            gu.setColour(HLCol::navy.withAlpha(0.8f));
            // The notes start at x 136, right of the print, and end 14 units short of the card's
            // right edge (136 + w − 150 = w − 14). The three rows are 10 apart, at y 178, 188 and
            // 198.
            const R notes(136.0f, 178.0f, w - 150.0f, 9.0f);
            gu.drawText("ALIAS: THE SILENCE", notes, juce::Justification::centredLeft, false);
            gu.drawText("LAST SEEN: 72 HZ", notes.translated(0.0f, 10.0f), juce::Justification::centredLeft,
                        false);
            gu.drawText("ARMED: ALWAYS", notes.translated(0.0f, 20.0f), juce::Justification::centredLeft,
                        false);

            gu.setColour(HLCol::navy.withAlpha(static_cast<juce::uint8>(0xCC)));
            gu.setFont(kerned(f(9.5f, true), 0.14f));
            gu.drawText("HOLD IT. BEND IT. LET IT GO.", R(2.0f, 252.0f, w - 4.0f, 14.0f),
                        juce::Justification::centredTop, false);

            // cx is w / 2, so the stamp is centred on the card.
            drawStamp(gu, cx);

            gu.setColour(HLCol::navy.withAlpha(static_cast<juce::uint8>(0xD9)));
            gu.setFont(kerned(f(10.0f, true), 0.3f));
            // The reward line at y 350 to 362 sits below the stamp, whose bottom edge is at 332
            // before the tilt.
            gu.drawText("REWARD: 72 CENTS", R(2.0f, 350.0f, w - 4.0f, 12.0f), juce::Justification::centredTop,
                        false);
        });
}
