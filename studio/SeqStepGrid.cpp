/*
 * Draws one page of steps as a row of cells and turns clicks into select or toggle callbacks.
 * setSteps compares the old and new look of each cell through cellLook, stores the new state when
 * some look differs and asks for a repaint of those cells. Repaints, painting and hit tests take
 * their geometry from cellBounds, so they agree on where a cell lies. A click changes nothing
 * stored here: the selection moves when the owner passes it back through setSteps.
 */
#include "studio/SeqStepGrid.h"

namespace harvo::studio
{
namespace
{

bool anyAuthored(const vesk::StepView& s)
{
    return s.pitchAuthored || s.velocityAuthored || s.gateAuthored || s.probabilityAuthored ||
           s.repeatsAuthored;
}

} // namespace

// Has to cover whatever paint() draws from the state: a new mark in paint() without a bit here
// would stay stale on screen. The hit bit needs the step to be on, as the fill in paint() does. An
// on step under the playhead of the live page that is also selected gives 1 + 4 + 8 = 13.
int SeqStepGrid::cellLook(const vesk::StepView& s, int i, bool isLive, int selected)
{
    return (s.on ? 1 : 0) | (s.on && s.lastPlayed && isLive ? 2 : 0) | (isLive && s.playhead ? 4 : 0) |
           (i == selected ? 8 : 0) | (anyAuthored(s) ? 16 : 0);
}

void SeqStepGrid::setSteps(const Steps& newSteps, bool isLive, int selected)
{
    // Only the cells that look different are repainted: as the playhead moves on, its old and
    // new cell. Nothing is stored while nothing drawn changed.
    std::array<bool, vesk::kStepsPerPage> changed{};
    bool any = false;
    for (int i = 0; i < vesk::kStepsPerPage; ++i)
    {
        // The old look comes from the stored steps, page flag and selection, so these may be
        // overwritten only after this loop has finished.
        changed[static_cast<std::size_t>(i)] =
            cellLook(steps[static_cast<std::size_t>(i)], i, live, selectedStep) !=
            cellLook(newSteps[i], i, isLive, selected);
        any = any || changed[static_cast<std::size_t>(i)];
    }
    // stepView() therefore returns the steps of the last visible change; fields that draw nothing
    // can be older than the newest snapshot.
    if (!any)
        return;
    for (int i = 0; i < vesk::kStepsPerPage; ++i)
        steps[static_cast<std::size_t>(i)] = newSteps[i];
    live = isLive;
    selectedStep = selected;
    for (int i = 0; i < vesk::kStepsPerPage; ++i)
        if (changed[static_cast<std::size_t>(i)])
            repaint(cellBounds(i));
}

// Cells are 26 px taller than wide, but never taller than the grid. A grid 730 wide has cells of
// (730 - 90) / 16 = 40, so they are 66 high, or 50 in a grid 50 high.
int SeqStepGrid::cellHeightIn(int width, int height)
{
    return std::min(std::max(6, (width - 90) / vesk::kStepsPerPage) + 26, height);
}

juce::Rectangle<int> SeqStepGrid::cellBounds(int i) const
{
    const int w = getWidth();
    const int h = getHeight();
    // The 90 px are the 15 gaps of 6 between 16 cells. Below a width of 186 the cells stay 6 wide
    // and the last ones run past the right edge. cellHeightIn repeats this width formula, so both
    // have to change together.
    const int cellWidth = std::max(6, (w - 90) / vesk::kStepsPerPage);
    const int cellHeight = cellHeightIn(w, h);
    return {i * (cellWidth + 6), (h - cellHeight) / 2, cellWidth, cellHeight};
}

// Right and bottom edges are exclusive and the gaps belong to no cell: with cells 40 wide, x = 39
// is step 0, x = 40 to 45 gives -1 and x = 46 is step 1.
int SeqStepGrid::stepAt(juce::Point<int> point) const
{
    for (int i = 0; i < vesk::kStepsPerPage; ++i)
    {
        const auto cell = cellBounds(i);
        if (point.x >= cell.getX() && point.x < cell.getRight() && point.y >= cell.getY() &&
            point.y < cell.getBottom())
            return i;
    }
    return -1;
}

void SeqStepGrid::paint(juce::Graphics& g)
{
    const auto numberFont = studioFont(10.0f);
    for (int i = 0; i < vesk::kStepsPerPage; ++i)
    {
        if (!g.clipRegionIntersects(cellBounds(i)))
            continue;
        // Each shape is clipped against this cell's part of the region only.
        juce::Graphics::ScopedSaveState cellClip(g);
        g.reduceClipRegion(cellBounds(i));
        const auto& s = steps[static_cast<std::size_t>(i)];
        const auto cell = cellBounds(i).toFloat();

        juce::uint32 fill = 0;
        if (s.on)
            fill = (s.lastPlayed && live) ? AppPalette::accentLight : AppPalette::accent;
        else
            fill = (i % 4 == 0) ? AppPalette::raised : AppPalette::card;
        g.setColour(juce::Colour(fill));
        g.fillRoundedRectangle(cell, 6.0f);

        if (live && s.playhead)
        {
            g.setColour(juce::Colour(AppPalette::text));
            // The inset is half the 2 px stroke, so the ring's outer edge meets the cell's bounds
            // and the clip cuts nothing off. The quiet outline below does the same with 0.5 for
            // its 1 px.
            g.drawRoundedRectangle(cell.getX() + 1.0f, cell.getY() + 1.0f,
                                   std::max(cell.getWidth() - 2.0f, 0.0f),
                                   std::max(cell.getHeight() - 2.0f, 0.0f), 6.0f, 2.0f);
        }
        else
        {
            g.setColour(juce::Colour(AppPalette::outlineQuiet));
            g.drawRoundedRectangle(cell.getX() + 0.5f, cell.getY() + 0.5f,
                                   std::max(cell.getWidth() - 1.0f, 0.0f),
                                   std::max(cell.getHeight() - 1.0f, 0.0f), 6.0f, 1.0f);
        }

        // Set further in than the playhead's ring, so a cell that is both selected and playing
        // shows the two rings.
        if (i == selectedStep)
        {
            g.setColour(juce::Colour(AppPalette::accentLight));
            g.drawRoundedRectangle(cell.getX() + 3.0f, cell.getY() + 3.0f,
                                   std::max(cell.getWidth() - 6.0f, 0.0f),
                                   std::max(cell.getHeight() - 6.0f, 0.0f), 4.0f, 1.6f);
        }

        g.setFont(numberFont);
        g.setColour(juce::Colour(s.on ? AppPalette::window : AppPalette::textQuiet));
        g.drawText(juce::String(i + 1), cell.toNearestInt(), juce::Justification::centred, true);

        if (anyAuthored(s))
        {
            g.setColour(juce::Colour(s.on ? AppPalette::window : AppPalette::accent));
            g.fillEllipse(cell.getRight() - 9.0f, cell.getY() + 5.0f, 4.0f, 4.0f);
        }
    }
}

void SeqStepGrid::mouseDown(const juce::MouseEvent& e)
{
    const int hit = stepAt(e.getPosition());
    if (hit < 0)
        return;
    // Compares with the selection last stored by setSteps. A second click that arrives before the
    // owner has passed the new selection back selects again instead of toggling.
    if (hit == selectedStep)
    {
        if (onToggle)
            onToggle(hit);
    }
    else if (onSelect)
        onSelect(hit);
}

} // namespace harvo::studio
