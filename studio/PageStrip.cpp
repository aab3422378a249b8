/*
 * Shows the pages as a row of numbered cells with the operation buttons at the right, and turns
 * clicks into callbacks. State flows in through setState and setColumns, which repaint on a
 * change, and paint draws from the stored copy. A click changes none of that state here: it calls
 * the owner's callback, and the new state is expected back through setState. cellBounds gives the
 * cell geometry that both painting and hit testing rely on.
 */
#include "studio/PageStrip.h"

namespace harvo::studio
{

PageStrip::PageStrip()
{
    addButton.onClick = [this]
    {
        // Calling an empty std::function throws, so each handler checks that its callback has been
        // set.
        if (onAdd)
            onAdd();
    };
    duplicateButton.onClick = [this]
    {
        if (onDuplicate)
            onDuplicate();
    };
    clearButton.onClick = [this]
    {
        if (onClear)
            onClear();
    };
    removeButton.onClick = [this]
    {
        if (onRemove)
            onRemove();
    };
    shiftEarlierButton.onClick = [this]
    {
        // The sign is the direction: -1 for one step earlier, +1 for one step later.
        if (onShift)
            onShift(-1);
    };
    shiftLaterButton.onClick = [this]
    {
        if (onShift)
            onShift(+1);
    };
    followButton.onClick = [this]
    {
        if (onFollow)
            onFollow();
    };

    for (auto* b :
         {&addButton, &duplicateButton, &clearButton, &removeButton, &shiftEarlierButton, &shiftLaterButton})
        addAndMakeVisible(*b);

    setTooltip("Pages 1-N make up this variation's pattern. Tap one to edit it - playback keeps running "
               "where it is.");
    addButton.setTooltip("Add an empty page after the last one");
    duplicateButton.setTooltip("Duplicate this page and edit the copy");
    clearButton.setTooltip("Clear this page's steps");
    removeButton.setTooltip("Remove this page");
    shiftEarlierButton.setTooltip("Shift this page's steps one earlier (wraps around)");
    shiftLaterButton.setTooltip("Shift this page's steps one later (wraps around)");
    followButton.setTooltip("Follow playback: the edited page tracks the page being played");
    followButton.setColour(juce::TextButton::textColourOffId, juce::Colour(AppPalette::textSecondary));
    addAndMakeVisible(followButton);
}

PageIconButton& PageStrip::button(int kind)
{
    switch (kind)
    {
        case PageIconButton::Add:
            return addButton;
        case PageIconButton::Duplicate:
            return duplicateButton;
        case PageIconButton::Clear:
            return clearButton;
        case PageIconButton::Remove:
            return removeButton;
        case PageIconButton::ShiftEarlier:
            return shiftEarlierButton;
        // ShiftLater has no case of its own, so an unknown kind also yields that button.
        default:
            return shiftLaterButton;
    }
}

// masks must point at eight entries whatever count is, since all eight are copied. A page whose
// mask is zero is painted as empty.
void PageStrip::setState(int count, int edit, int playing, bool markPlaying, bool following, int limit,
                         const std::uint16_t masks[8])
{
    bool same = count == pageCount && edit == editPage && playing == playingPage &&
                markPlaying == showPlaying && following == follow && limit == maxPages;
    // The loop condition includes same, so the comparison ends at the first difference.
    for (int i = 0; i < 8 && same; ++i)
        same = masks[i] == pageStepMasks[static_cast<std::size_t>(i)];
    if (same)
        return;

    pageCount = count;
    editPage = edit;
    playingPage = playing;
    showPlaying = markPlaying;
    follow = following;
    maxPages = limit;
    for (int i = 0; i < 8; ++i)
        pageStepMasks[static_cast<std::size_t>(i)] = masks[i];

    addButton.setEnabled(pageCount < maxPages);
    duplicateButton.setEnabled(pageCount < maxPages);
    removeButton.setEnabled(pageCount > 1);
    followButton.setColour(juce::TextButton::textColourOffId,
                           juce::Colour(follow ? AppPalette::accent : AppPalette::textSecondary));
    repaint();
}

void PageStrip::setColumns(const CellRow& row)
{
    if (row == columns)
        return;
    columns = row;
    repaint();
}

// Centres a 20 pixel high cell vertically. With columns {0, 40, 5}, cell 2 starts at 2 * 45 = 90;
// in a strip 22 high it spans y from 1 to 21.
juce::Rectangle<int> PageStrip::cellBounds(int i) const
{
    return {columns.x + i * (columns.cellWidth + columns.gap), getHeight() / 2 - 10, columns.cellWidth, 20};
}

void PageStrip::paint(juce::Graphics& g)
{
    const auto numberFont = studioFont(10.5f, true);
    for (int i = 0; i < pageCount; ++i)
    {
        const auto cell = cellBounds(i).toFloat();
        const bool playingCell = showPlaying && i == playingPage;
        const bool edited = i == editPage;
        // The clamp keeps the index inside the eight masks should pageCount be larger; later cells
        // then share the last mask.
        const bool empty = pageStepMasks[static_cast<std::size_t>(juce::jlimit(0, 7, i))] == 0;

        // Playing wins over the other states for the fill; being edited shows in the outline
        // instead, so a page that is both stays recognisable. An empty page is dimmed unless it is
        // edited or playing.
        juce::uint32 fill = AppPalette::raised;
        if (playingCell)
            fill = AppPalette::accent;
        else if (!edited && empty)
            fill = AppPalette::card;
        g.setColour(juce::Colour(fill));
        g.fillRoundedRectangle(cell, 10.0f);

        // Inset by half a pixel on each side so that the stroke stays within the cell, hence 19
        // for a cell 20 high.
        const auto outline = juce::Rectangle<float>(cell.getX() + 0.5f, cell.getY() + 0.5f,
                                                    std::max(cell.getWidth() - 1.0f, 0.0f), 19.0f);
        if (edited)
        {
            // The playing cell is filled with the accent colour, where an accent outline would
            // vanish.
            g.setColour(juce::Colour(playingCell ? AppPalette::text : AppPalette::accent));
            g.drawRoundedRectangle(outline, 10.0f, 1.4f);
        }
        else
        {
            g.setColour(juce::Colour(AppPalette::outlineQuiet));
            g.drawRoundedRectangle(outline, 10.0f, 1.0f);
        }

        juce::uint32 textColour = AppPalette::text;
        if (playingCell)
            textColour = AppPalette::window;
        else if (!edited && empty)
            textColour = AppPalette::textQuiet;
        g.setFont(numberFont);
        g.setColour(juce::Colour(textColour));
        g.drawText(juce::String(i + 1), cell.toNearestInt(), juce::Justification::centred, true);
    }
}

void PageStrip::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    // operationWidth is the sum of the slots below: 64 + 8 + 2 * 24 + 8 + 4 * 24 = 224, plus the
    // 28 pixels kept free at the left, makes 252. A change to a slot or gap must be matched there,
    // because SeqPanel uses the constant to limit the cell width.
    auto ops = juce::Rectangle<int>(w - std::min(operationWidth, w), 0, std::min(operationWidth, w), h);
    ops.removeFromLeft(std::min(28, ops.getWidth()));

    // Takes the next slot from the right end and centres the control in it. The order of the calls
    // is therefore the order from right to left, and in a strip that is too narrow the buttons
    // placed last run out of room first.
    const auto place = [&](juce::Component& c, int slotWidth, int bw)
    {
        const auto slot = ops.removeFromRight(std::min(slotWidth, ops.getWidth()));
        c.setBounds(slot.getX() + (slot.getWidth() - bw) / 2, (h - 22) / 2, bw, 22);
    };
    const auto gap = [&](int n) { ops.removeFromRight(std::min(n, ops.getWidth())); };

    place(followButton, 64, 62);
    gap(8);
    place(shiftLaterButton, 24, 22);
    place(shiftEarlierButton, 24, 22);
    gap(8);
    place(removeButton, 24, 22);
    place(clearButton, 24, 22);
    place(duplicateButton, 24, 22);
    place(addButton, 24, 22);
}

void PageStrip::mouseDown(const juce::MouseEvent& e)
{
    const auto p = e.getPosition();
    // The lower bounds are inclusive and the upper ones exclusive, so neighbouring cells cannot
    // both claim a pixel. A click in a gap or beyond the last page reports nothing.
    for (int i = 0; i < pageCount; ++i)
    {
        const auto cell = cellBounds(i);
        if (p.x >= cell.getX() && p.x < cell.getX() + columns.cellWidth && p.y >= getHeight() / 2 - 10 &&
            p.y < getHeight() / 2 + 10)
        {
            if (onSelectPage)
                onSelectPage(i);
            return;
        }
    }
}

} // namespace harvo::studio
