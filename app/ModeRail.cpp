/*
 * Lays out, draws and hit-tests a column of entries in two runs, one stacked down from the top and
 * one stacked up from the bottom. Both paint and mouseDown take their rectangles from bandOf,
 * which gets its spacing from pitchNow, so what is drawn and what can be clicked agree at every
 * height. No layout is stored: it is worked out anew from the entries and the current height on
 * each call. A click only reports the entry's id; the selection shown changes when the owner sets
 * current and repaints.
 */
#include "app/ModeRail.h"

#include "ui/AppLookAndFeel.h"

#include <algorithm>
#include <cmath>

namespace
{
// The room above the first mode's band and below the last action's.
constexpr int topMargin = 16;
// Part of the height sums in smallestHeight and pitchNow as well as of the placing in bandOf, so a
// change here moves all three.
constexpr int bottomMargin = 14;
// Between one band and the next.
constexpr int bandGap = ModeRail::pitch - ModeRail::bandHeight;
} // namespace

// The inverse of pitchNow at its lower limit. Each entry counts 47 px, a 45 px band and a 2 px
// gap: ten entries give 30 + 470 - 4 = 496, and at 496 pitchNow gives (496 - 30 + 4) / 10 = 47.
int ModeRail::smallestHeight() const
{
    return topMargin + bottomMargin + static_cast<int>(entries.size()) * (smallestBand + bandGap) -
           2 * bandGap;
}

int ModeRail::pitchNow() const
{
    // The modes from the top and the actions from the bottom meet, a gap apart, at this pitch.
    const int count = static_cast<int>(entries.size());
    // Guards the division below; without entries there is nothing to place.
    if (count == 0)
        return pitch;
    const int fits = (getHeight() - topMargin - bottomMargin + 2 * bandGap) / count;
    // With ten entries, a height of 700 gives 67, held to 62; 560 gives 53, so bands of 51; 400
    // gives 37, raised to 47, and the two runs then overlap unless the owner makes the rail taller
    // and scrolls it.
    return std::clamp(fits, smallestBand + bandGap, pitch);
}

// Modes and actions are counted separately, so they may be mixed in the list without leaving holes
// in either run. An index past the end gives an empty rectangle.
juce::Rectangle<int> ModeRail::bandOf(size_t index) const
{
    if (index >= entries.size())
        return {};

    const int step = pitchNow();
    // The gap stays the same at every pitch; only the band shrinks.
    const int band = step - bandGap;
    const bool action = entries[index].isAction;
    int k = 0;
    if (!action)
    {
        // A mode's place is the number of modes before it: at full pitch the third starts at 16 +
        // 2 * 62 = 140.
        for (size_t i = 0; i < index; ++i)
            k += entries[i].isAction ? 0 : 1;
        return {0, topMargin + step * k, getWidth(), band};
    }
    // An action's place is the number of actions after it, so the last one sits lowest: in a rail
    // 700 high it starts at 700 - 14 - 60 = 626 and the one before it at 564.
    for (size_t i = index + 1; i < entries.size(); ++i)
        k += entries[i].isAction ? 1 : 0;
    return {0, getHeight() - bottomMargin - band - step * k, getWidth(), band};
}

void ModeRail::mouseDown(const juce::MouseEvent& event)
{
    for (size_t i = 0; i < entries.size(); ++i)
    {
        const auto band = bandOf(i);
        const float y = event.position.y;
        // Only the height decides, as each band spans the full width. The bottom edge is excluded,
        // and a press in a gap or margin selects nothing.
        if (y >= static_cast<float>(band.getY()) && y < static_cast<float>(band.getBottom()))
        {
            if (onSelect)
                onSelect(entries[i].id);
            // Leaving at once also keeps the loop off entries that the handler may have changed.
            return;
        }
    }
}

void ModeRail::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(AppPalette::rail));
    g.setColour(juce::Colour(AppPalette::outlineQuiet));
    g.fillRect(getWidth() - 1, 0, 1, getHeight());

    for (size_t i = 0; i < entries.size(); ++i)
        drawEntry(g, entries[i], bandOf(i));
}

void ModeRail::drawEntry(juce::Graphics& g, const harvo::rack::ui::RailEntry& entry,
                         juce::Rectangle<int> band)
{
    const int x = band.getX();
    const int y = band.getY();
    const int w = band.getWidth();
    const int h = band.getHeight();

    juce::Colour colour(entry.alert ? AppPalette::alert : AppPalette::textSecondary);
    // Being current is not enough: an entry without the highlight flag never gets the plate. On a
    // selected entry the accent colour replaces the alert colour.
    if (entry.highlight && entry.id == current)
    {
        g.setColour(juce::Colour(AppPalette::accentPlate));
        g.fillRoundedRectangle(static_cast<float>(x + 8), static_cast<float>(y + 4),
                               static_cast<float>(w - 16), static_cast<float>(h - 8), 11.0f);
        colour = juce::Colour(AppPalette::accentLight);
    }

    g.setColour(colour);
    // The glyph sits 9 px above the middle to leave room for the label: in a 60 px band it takes 9
    // to 33 and the label 38 to 60.
    drawIcon(g, entry.icon, static_cast<float>(x + (w - 24) / 2), static_cast<float>(y + (h - 24) / 2 - 9));

    g.setFont(AppLookAndFeel::font(10.5f));
    g.drawText(entry.label, juce::Rectangle<int>(x + 2, y + h - 22, w - 4, 22), juce::Justification::centred,
               true);
}

void ModeRail::drawIcon(juce::Graphics& g, harvo::rack::ui::RailGlyph icon, float bx, float by)
{
    // The shapes are measured from the centre of the 24 px box, except the sliders' horizontal
    // positions.
    const float cx = bx + 12.0f;
    const float cy = by + 12.0f;
    const float stroke = 1.6f;
    const juce::PathStrokeType pathStroke(stroke, juce::PathStrokeType::curved,
                                          juce::PathStrokeType::rounded);

    using harvo::rack::ui::RailGlyph;
    switch (icon)
    {
        case RailGlyph::Squares:
            // Four 8 px squares, 11 px from one to the next, span 9.5 px either side of the
            // centre.
            for (int row = 0; row < 2; ++row)
                for (int col = 0; col < 2; ++col)
                    g.drawRoundedRectangle(cx - 9.5f + 11.0f * static_cast<float>(col),
                                           cy - 9.5f + 11.0f * static_cast<float>(row), 8.0f, 8.0f, 2.0f,
                                           stroke);
            break;

        case RailGlyph::Magnifier:
        {
            g.drawEllipse(cx - 8.0f, cy - 8.0f, 13.0f, 13.0f, stroke);
            juce::Path handle;
            // The handle starts just outside the lens, whose centre lies 1.5 px up and left of the
            // box's.
            handle.startNewSubPath(cx + 3.5f, cy + 3.5f);
            handle.lineTo(cx + 8.0f, cy + 8.0f);
            g.strokePath(handle, pathStroke);
            break;
        }

        case RailGlyph::Sliders:
        {
            const float lines[] = {cy - 7.0f, cy, cy + 7.0f};
            const float dots[] = {bx + 17.0f, bx + 6.0f, bx + 17.0f};
            for (int i = 0; i < 3; ++i)
            {
                g.drawLine(bx + 1.0f, lines[i], bx + 23.0f, lines[i], stroke);
                g.fillEllipse(dots[i] - 2.4f, lines[i] - 2.4f, 4.8f, 4.8f);
            }
            break;
        }

        case RailGlyph::Cog:
        {
            g.drawEllipse(cx - 6.0f, cy - 6.0f, 12.0f, 12.0f, stroke);
            // Eight teeth, 45 degrees apart, run from the rim at radius 6 out to 9.
            for (int i = 0; i < 8; ++i)
            {
                const float a = static_cast<float>(i) * juce::MathConstants<float>::pi / 4.0f;
                g.drawLine(cx + 6.0f * std::cos(a), cy + 6.0f * std::sin(a), cx + 9.0f * std::cos(a),
                           cy + 9.0f * std::sin(a), stroke);
            }
            break;
        }

        case RailGlyph::Folder:
        {
            juce::Path folder;
            // The outline runs down the left side and around; the last points form the tab, 2 px
            // above the rest of the top edge.
            folder.startNewSubPath(cx - 8.0f, cy - 5.0f);
            folder.lineTo(cx - 8.0f, cy + 6.0f);
            folder.lineTo(cx + 8.0f, cy + 6.0f);
            folder.lineTo(cx + 8.0f, cy - 3.0f);
            folder.lineTo(cx - 2.0f, cy - 3.0f);
            folder.lineTo(cx - 4.0f, cy - 5.0f);
            folder.closeSubPath();
            g.strokePath(folder, pathStroke);
            break;
        }

        case RailGlyph::Play:
        {
            juce::Path play;
            play.addTriangle(cx - 5.0f, cy - 7.0f, cx - 5.0f, cy + 7.0f, cx + 7.0f, cy);
            g.fillPath(play);
            break;
        }

        case RailGlyph::Corners:
        {
            const float lo = -7.5f;
            const float hi = 7.5f;
            const float len = 4.0f;
            const float xs[] = {lo, hi};
            const float ys[] = {lo, hi};
            for (float ox : xs)
                for (float oy : ys)
                {
                    const float px = cx + ox;
                    const float py = cy + oy;
                    // Both arms point inwards from their corner: at the left one the offset is
                    // -7.5, so the arm runs 4 px to the right.
                    const float dx = ox < 0.0f ? len : -len;
                    const float dy = oy < 0.0f ? len : -len;
                    g.drawLine(px, py, px + dx, py, stroke);
                    g.drawLine(px, py, px, py + dy, stroke);
                }
            break;
        }

        case RailGlyph::Stop:
            g.drawRoundedRectangle(cx - 7.0f, cy - 7.0f, 14.0f, 14.0f, 3.0f, stroke);
            break;

        case RailGlyph::Steps:
            for (int i = 0; i < 4; ++i)
            {
                // Four 4.6 px squares at steps of 6.2 px span 11.6 px either side of the centre;
                // the first and last are filled.
                const juce::Rectangle<float> step(cx - 11.6f + 6.2f * static_cast<float>(i), cy - 2.3f, 4.6f,
                                                  4.6f);
                if (i == 0 || i == 3)
                    g.fillRoundedRectangle(step, 1.2f);
                else
                    g.drawRoundedRectangle(step, 1.2f, 1.3f);
            }
            break;

        default:
            break;
    }
}
