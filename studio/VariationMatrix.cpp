/*
 * Keeps a copy of each track's variation state and draws it as a grid of cells that can be tapped.
 * update compares a snapshot with the copy, stores the differences and asks for a repaint of the
 * areas they touch; paint then works from the stored state. Painting cells, repainting them and
 * hit testing share cellBounds, so they agree on where a cell lies. A tap changes nothing here: it
 * goes out through onLaunch, and the grid changes when a later snapshot says so.
 */
#include "studio/VariationMatrix.h"

#include "studio/VariationStrip.h"

namespace harvo::studio
{

VariationMatrix::VariationMatrix()
{
    setTooltip(
        "Tap a cell to play that track's variation - now when stopped; at the track's next page boundary "
        "while playing. Filled = holds music, solid = playing, ring = queued, outline = editing target.");
}

void VariationMatrix::update(const vesk::SequencerSnapshot& s,
                             const std::array<juce::String, vesk::kSequencerTrackCount>& newNames)
{
    bool changed = false;
    bool queued = false;
    std::array<bool, vesk::kSequencerTrackCount> columnChanged{};
    bool headerChanged = false;
    for (int i = 0; i < vesk::kSequencerTrackCount; ++i)
    {
        const auto& view = s.tracks[i];
        Cell c;
        c.playingVariation = static_cast<std::uint8_t>(snap::playingVariation(view));
        c.editVariation = static_cast<std::uint8_t>(snap::editVariation(view));
        c.queuedVariation = static_cast<std::uint8_t>(snap::queuedVariation(view));
        c.variationsHoldingMusic = static_cast<std::uint8_t>(snap::variationsHoldingMusic(view));
        c.variationsModified = static_cast<std::uint8_t>(snap::variationsModified(view));
        c.variationsWithNotes = static_cast<std::uint8_t>(snap::variationsWithNotes(view));
        // 255 is the value for nothing queued; another value keeps the ring pulsing on later calls
        // even when nothing else changes.
        if (c.queuedVariation != 255)
            queued = true;
        auto& stored = cells[static_cast<std::size_t>(i)];
        if (!(c == stored))
        {
            stored = c;
            changed = true;
            columnChanged[static_cast<std::size_t>(i)] = true;
        }
        auto& name = names[static_cast<std::size_t>(i)];
        if (name != newNames[static_cast<std::size_t>(i)])
        {
            name = newNames[static_cast<std::size_t>(i)];
            changed = true;
            headerChanged = true;
        }
    }
    if (s.selectedTrack != selectedTrack)
    {
        selectedTrack = s.selectedTrack;
        changed = true;
        headerChanged = true;
    }
    const bool playingChanged = s.playing != playing;
    if (playingChanged)
        playing = s.playing;
    else if (!changed && !queued)
        return;
    // Counts calls, not time, and wraps from 29 to 0. When a queue ends, its column differs from
    // the stored one, so this point is still reached and the phase returns to 0.
    pulse = queued ? (pulse + 1) % 30 : 0;
    if (playingChanged)
    {
        // The transport state affects the playing cell's fill in every column, so repainting
        // single columns would not be enough.
        repaint();
        return;
    }
    // The header's numbers and names, the columns whose cells changed, and the pulsing rings.
    if (headerChanged)
        repaint(0, 0, getWidth(), headerHeight());
    for (int c = 0; c < vesk::kSequencerTrackCount; ++c)
    {
        const auto& column = cells[static_cast<std::size_t>(c)];
        // The margin of 4 covers the queued ring, which is drawn 2 pixels outside the cell with a
        // 1.4 stroke and so reaches 2.7. Rows 0 and 7 together span the whole column, while a
        // pulse alone needs just the one queued cell.
        if (columnChanged[static_cast<std::size_t>(c)])
            repaint(cellBounds(c, 0).getUnion(cellBounds(c, 7)).expanded(4));
        else if (column.queuedVariation < vesk::kVariationCount)
            repaint(cellBounds(c, column.queuedVariation).expanded(4));
    }
}

int VariationMatrix::cellWidth() const
{
    // 75 is fifteen gaps of 5 between sixteen columns. At a width of 821, (821 - 26 - 75) / 16 =
    // 45. A remainder stays unused at the right edge, and a very narrow matrix gives a zero or
    // negative width.
    return (getWidth() - labelWidth() - 75) / vesk::kSequencerTrackCount;
}

int VariationMatrix::cellHeight() const
{
    return cellHeightIn(getHeight());
}

juce::Rectangle<int> VariationMatrix::cellBounds(int track, int variation) const
{
    const int cw = cellWidth();
    const int ch = cellHeight();
    // With cells of 45 by 41, track 2 and variation 3 give x = 26 + 2 * 50 = 126 and y = 30 + 3 *
    // 46 = 168.
    return {labelWidth() + track * (cw + 5), headerHeight() + variation * (ch + 5), cw, ch};
}

void VariationMatrix::paint(juce::Graphics& g)
{
    const int cw = cellWidth();
    const int ch = cellHeight();
    const int header = headerHeight();

    const auto numberFont = studioFont(10.0f);
    const auto nameFont = studioFont(9.0f);
    for (int i = 0; i < vesk::kSequencerTrackCount; ++i)
    {
        const int x = 26 + i * (cw + 5);
        g.setFont(numberFont);
        g.setColour(juce::Colour(i == selectedTrack ? AppPalette::accent : AppPalette::textSecondary));
        g.drawText(juce::String(i + 1).paddedLeft('0', 2), x, 0, cw, 14, juce::Justification::centred, true);
        const auto& name = names[static_cast<std::size_t>(i)];
        if (name.isNotEmpty())
        {
            g.setFont(nameFont);
            g.setColour(juce::Colour(AppPalette::textQuiet));
            // The name gets what the header has left below the 14-pixel number: 16 pixels at the
            // full 30, and none when the header is shorter than 14.
            g.drawText(name, x, 14, cw, std::max(0, header - 14), juce::Justification::centred, true);
        }
    }

    const auto letterFont = studioFont(12.0f, true);
    g.setFont(letterFont);
    g.setColour(juce::Colour(AppPalette::textSecondary));
    for (int j = 0; j < vesk::kVariationCount; ++j)
        g.drawText(juce::String::charToString(static_cast<juce::juce_wchar>('A' + j)), 0,
                   header + j * (ch + 5), labelWidth() - 6, ch, juce::Justification::centred, true);

    const float ringAlpha = VariationStrip::pulseAlpha(pulse);
    for (int c = 0; c < vesk::kSequencerTrackCount; ++c)
    {
        const auto& column = cells[static_cast<std::size_t>(c)];
        for (int r = 0; r < vesk::kVariationCount; ++r)
        {
            // Uses the same margin as update, because the ring of a neighbouring cell can reach
            // into the repainted area; testing the bare cell would leave that ring partly erased.
            if (!g.clipRegionIntersects(cellBounds(c, r).expanded(4)))
                continue;
            const auto rect = cellBounds(c, r).toFloat();
            // Bit r belongs to row r: a mask of 5 marks variations A and C.
            const bool notes = (column.variationsWithNotes >> r) & 1;
            const bool playingCell = playing && column.playingVariation == r;
            const bool solid = playingCell && notes;

            juce::uint32 fill = notes ? AppPalette::raised : AppPalette::card;
            if (playingCell)
                fill = notes ? AppPalette::accent : AppPalette::accentPlate;
            g.setColour(juce::Colour(fill));
            g.fillRoundedRectangle(rect, 6.0f);

            if (column.editVariation == r)
            {
                // On a solid cell an accent outline would vanish into the accent fill, so the text
                // colour takes its place; the modified dot below switches for the same reason.
                g.setColour(juce::Colour(solid ? AppPalette::text : AppPalette::accent));
                g.drawRoundedRectangle(rect.getX() + 0.75f, rect.getY() + 0.75f,
                                       std::max(rect.getWidth() - 1.5f, 0.0f),
                                       std::max(rect.getHeight() - 1.5f, 0.0f), 6.0f, 1.6f);
            }
            else
            {
                g.setColour(juce::Colour(AppPalette::outlineQuiet));
                g.drawRoundedRectangle(rect.getX() + 0.5f, rect.getY() + 0.5f,
                                       std::max(rect.getWidth() - 1.0f, 0.0f),
                                       std::max(rect.getHeight() - 1.0f, 0.0f), 6.0f, 1.0f);
            }

            if (column.queuedVariation == r)
            {
                g.setColour(juce::Colour(AppPalette::accent).withAlpha(ringAlpha));
                g.drawRoundedRectangle(rect.getX() - 2.0f, rect.getY() - 2.0f,
                                       std::max(rect.getWidth() + 4.0f, 0.0f),
                                       std::max(rect.getHeight() + 4.0f, 0.0f), 8.0f, 1.4f);
            }

            if ((column.variationsModified >> r) & 1)
            {
                g.setColour(juce::Colour(solid ? AppPalette::window : AppPalette::accent));
                g.fillEllipse(rect.getRight() - 9.0f, rect.getY() + 5.0f, 4.0f, 4.0f);
            }
        }
    }
}

void VariationMatrix::mouseDown(const juce::MouseEvent& e)
{
    const auto p = e.getPosition();
    for (int c = 0; c < vesk::kSequencerTrackCount; ++c)
        for (int r = 0; r < vesk::kVariationCount; ++r)
        {
            const auto cell = cellBounds(c, r);
            // The right and bottom edges are excluded and the gaps between cells match nothing. A
            // cell of zero or negative size cannot be hit.
            if (p.x >= cell.getX() && p.x < cell.getX() + cell.getWidth() && p.y >= cell.getY() &&
                p.y < cell.getY() + cell.getHeight())
            {
                if (onLaunch)
                    onLaunch(c, r);
                return;
            }
        }
}

} // namespace harvo::studio
