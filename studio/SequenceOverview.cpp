/*
 * Shows the sequencer tracks as rows, each with its labels and a lane of step cells, and reports
 * the row clicked. setRows compares the new rows with the stored ones and repaints a whole row or
 * single cells; paint then draws from the stored rows. Both use cellLook for colours and the same
 * geometry helpers for cells, so what is repainted matches what is drawn. A click leaves the
 * highlight alone until setRows brings the new selection.
 */
#include "studio/SequenceOverview.h"

namespace harvo::studio
{

bool SequenceOverview::setRows(const std::array<OverviewRow, vesk::kSequencerTrackCount>& newRows,
                               int selected)
{
    bool changed = false;
    for (int m = 0; m < vesk::kSequencerTrackCount; ++m)
    {
        auto& r = rows[static_cast<std::size_t>(m)];
        const auto& n = newRows[static_cast<std::size_t>(m)];
        // selectedRow keeps the old selection until the loop is done, so both the row that loses
        // the highlight and the one that gains it are found.
        const bool wasSelected = m == selectedRow;
        const bool isSelected = m == selected;
        if (r == n && wasSelected == isSelected)
            continue;
        changed = true;
        // The number, name and machine, and the pill of the selection, repaint the whole row;
        // otherwise only the lane's cells that look different (the playhead's old and new cell).
        const bool labels = wasSelected != isSelected || r.name != n.name || r.muted != n.muted ||
                            r.editorKind != n.editorKind || r.playing != n.playing;
        if (labels)
            repaint(pillBounds(m).expanded(1));
        else
        {
            const auto lane = laneBounds(m);
            for (int i = 0; i < vesk::kStepsPerPage; ++i)
                if (cellLook(r, i, wasSelected) != cellLook(n, i, isSelected))
                    repaint(laneCell(lane, i).expanded(1));
        }
        // Stored after the looks were compared, since cellLook needs the old row. A row can count
        // as changed without any repaint: in a muted row a moving playhead alters stepPosition but
        // no cell's look.
        r = n;
    }
    selectedRow = selected;
    return changed;
}

// Bit i of the mask is step i. With mask 0x0011, unmuted, playing at step 4 and a hit there, cell
// 0 is accent and cell 4 is accentLight with a ring. Muted, both turn textQuiet and the ring goes.
SequenceOverview::CellLook SequenceOverview::cellLook(const OverviewRow& r, int i, bool selected)
{
    const bool on = r.isStepMachine && ((r.stepMask >> i) & 1);
    const bool playhead = !r.muted && r.playing && r.stepPosition == i;
    // The default hitStep of 255 matches no cell, so a track without a hit lights nothing.
    const bool hit = !r.muted && r.playing && r.active && r.hitStep == i;

    CellLook look;
    if (on && !r.muted)
        look.fill = hit ? AppPalette::accentLight : AppPalette::accent;
    else if (!r.isStepMachine && hit)
        look.fill = AppPalette::accentLight;
    else if (!r.isStepMachine && playhead)
        look.fill = AppPalette::textQuiet;
    else if (on)
        look.fill = AppPalette::textQuiet;
    else
        look.fill = (i % 4 == 0) ? AppPalette::raised : AppPalette::card;
    if (r.isStepMachine && playhead)
        look.ring = selected ? AppPalette::text : AppPalette::textSecondary;
    return look;
}

// Leaves 2 px free above and below each pill. At a height of 400 a row takes 25, so row 1 has its
// pill at y = 27, 21 high.
juce::Rectangle<int> SequenceOverview::pillBounds(int row) const
{
    const int h = rowHeight();
    return {0, 2 + row * h, getWidth(), std::max(0, h - 4)};
}

// The widths are the columns that paint() cuts off for number, name, machine and gap. The two
// lists have to stay equal, or setRows would repaint beside the cells drawn. A row 600 wide leaves
// 600 - 20 - 228 = 352 for the lane.
juce::Rectangle<int> SequenceOverview::laneBounds(int row) const
{
    auto inner = pillBounds(row);
    inner = inner.withTrimmedLeft(std::min(10, inner.getWidth()));
    inner = inner.withTrimmedRight(std::min(10, inner.getWidth()));
    for (int w : {26, 150, 44, 8})
        inner.removeFromLeft(std::min(w, inner.getWidth()));
    return inner;
}

// The 45 px are 15 gaps of 3. A lane 352 wide gives cells of 307 / 16 = 19, one every 22 px; what
// the division leaves over stays free at the right. Below 141 the cells keep their 6 px and run
// past the lane's end.
juce::Rectangle<int> SequenceOverview::laneCell(juce::Rectangle<int> lane, int i)
{
    const int cellWidth = std::max(6, (lane.getWidth() - 45) / vesk::kStepsPerPage);
    const int cellHeight = std::min(16, lane.getHeight() - 6);
    const int top = lane.getY() + lane.getHeight() / 2 - cellHeight / 2;
    return {lane.getX() + i * (cellWidth + 3), top, cellWidth, cellHeight};
}

void SequenceOverview::paint(juce::Graphics& g)
{
    const auto numberFont = studioFont(11.0f);
    const auto nameFont = studioFont(12.5f, true);
    const auto machineFont = studioFont(10.0f, true);
    for (int m = 0; m < vesk::kSequencerTrackCount; ++m)
    {
        const auto& r = rows[static_cast<std::size_t>(m)];
        const bool selected = m == selectedRow;
        const auto pill = pillBounds(m);
        // A tick repaints a few cells: the rows they are not in are left alone.
        if (!g.clipRegionIntersects(pill.expanded(1)))
            continue;
        juce::Graphics::ScopedSaveState rowClip(g);
        g.reduceClipRegion(pill.expanded(1));
        if (selected)
        {
            const auto p = pill.toFloat();
            g.setColour(juce::Colour(AppPalette::raised));
            g.fillRoundedRectangle(p, 7.0f);
            g.setColour(juce::Colour(AppPalette::accent));
            g.drawRoundedRectangle(p.getX() + 0.5f, p.getY() + 0.5f, std::max(p.getWidth() - 1.0f, 0.0f),
                                   std::max(p.getHeight() - 1.0f, 0.0f), 7.0f, 1.2f);
        }

        auto inner = pill.withTrimmedLeft(std::min(10, pill.getWidth()));
        inner = inner.withTrimmedRight(std::min(10, inner.getWidth()));
        // Each call takes its width off the left of what remains, so the order of the calls below
        // is the order of the columns, and what is left at the end is the lane.
        const auto column = [&inner](int w) { return inner.removeFromLeft(std::min(w, inner.getWidth())); };

        g.setFont(numberFont);
        g.setColour(juce::Colour(selected ? AppPalette::accent : AppPalette::textQuiet));
        g.drawText(juce::String(m + 1).paddedLeft('0', 2), column(26), juce::Justification::centredLeft,
                   true);

        g.setFont(nameFont);
        g.setColour(juce::Colour(r.name.isEmpty() ? AppPalette::textQuiet
                                 : r.muted        ? AppPalette::textSecondary
                                                  : AppPalette::text));
        g.drawText(r.name.isEmpty() ? juce::String("empty") : r.name, column(150),
                   juce::Justification::centredLeft, true);

        g.setFont(machineFont);
        g.setColour(juce::Colour(r.muted     ? AppPalette::textQuiet
                                 : r.playing ? AppPalette::accent
                                             : AppPalette::textSecondary));
        g.drawText(r.muted ? juce::String("off") : machineKindName(r.editorKind), column(44),
                   juce::Justification::centredLeft, true);

        // Taken only for its effect: the gap between the machine's name and the lane.
        column(8);
        drawStepLane(g, inner, r, selected);
    }
}

// The margin of 1 px equals the one setRows repaints with. As cells lie 3 px apart, the widened
// boxes of two neighbours do not overlap.
void SequenceOverview::drawStepLane(juce::Graphics& g, juce::Rectangle<int> lane, const OverviewRow& r,
                                    bool selected) const
{
    for (int i = 0; i < vesk::kStepsPerPage; ++i)
    {
        const auto box = laneCell(lane, i);
        if (!g.clipRegionIntersects(box.expanded(1)))
            continue;
        // Each shape is clipped against this cell's part of the region only, not against every
        // cell a tick asked for.
        juce::Graphics::ScopedSaveState cellClip(g);
        g.reduceClipRegion(box.expanded(1));
        const auto cell = box.toFloat();
        const auto look = cellLook(r, i, selected);
        g.setColour(juce::Colour(look.fill));
        g.fillRoundedRectangle(cell, 2.5f);

        if (look.ring != 0)
        {
            g.setColour(juce::Colour(look.ring));
            g.drawRoundedRectangle(cell.getX() + 0.5f, cell.getY() + 0.5f,
                                   std::max(cell.getWidth() - 1.0f, 0.0f),
                                   std::max(cell.getHeight() - 1.0f, 0.0f), 2.5f, 1.2f);
        }
    }
}

void SequenceOverview::mouseDown(const juce::MouseEvent& e)
{
    // rowHeight() is at least 1, so an empty component cannot divide by zero. The whole row
    // counts, margins and labels included. At a height of 410 rows are 25 high, and a click at y =
    // 405 gives 16, which is ignored.
    const int row = e.getPosition().y / rowHeight();
    if (row >= 0 && row < vesk::kSequencerTrackCount && onSelect)
        onSelect(row);
}

} // namespace harvo::studio
