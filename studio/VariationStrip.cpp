/*
 * Shows the variations of one track as a row of lettered cells beside a launch button, and turns
 * clicks into callbacks. setState supplies what the cells show and setColumns where they lie;
 * paint and mouseDown both go through cellBounds. A click does not move the editing outline by
 * itself: the next setState with a new edit variation does. There is no timer here, so the queued
 * ring pulses only as fast as setState is called.
 */
#include "studio/VariationStrip.h"

#include <cmath>

namespace harvo::studio
{

VariationStrip::VariationStrip()
{
    launchButton.onClick = [this]
    {
        if (onLaunch)
            onLaunch();
    };
    launchButton.setColour(juce::TextButton::textColourOffId, juce::Colour(AppPalette::accent));
    setTooltip(
        "A-H are this track's variations. Tap a letter to edit it - nothing you hear changes. LAUNCH plays "
        "the selected one. Filled = holds music, outline = editing, ring = queued, * = unsaved changes.");
    launchButton.setTooltip(
        "Play the selected variation: immediately when stopped, otherwise at the next page "
        "boundary");
    addAndMakeVisible(launchButton);
}

void VariationStrip::setState(int playingV, int editV, int queuedV, int holding, int modifiedMask, int notes,
                              bool isPlaying)
{
    const bool same = playingV == playingVariation && editV == editVariation && queuedV == queuedVariation &&
                      holding == holdingMusic && modifiedMask == modified && notes == withNotes &&
                      isPlaying == playing;
    // An unchanged state with a queued variation goes on, since each call is one step of the
    // pulse. The comparison is made before the fields are overwritten because it also decides
    // below how much to repaint.
    if (same && queuedV == none)
        return;
    playingVariation = playingV;
    editVariation = editV;
    queuedVariation = queuedV;
    holdingMusic = holding;
    modified = modifiedMask;
    withNotes = notes;
    playing = isPlaying;
    blinkPhase = queuedV == none ? 0 : (blinkPhase + 1) % 30;
    // While only the queued cell's ring pulses, only the ring is drawn again.
    if (same && queuedV >= 0 && queuedV < vesk::kVariationCount)
        repaint(cellBounds(queuedV).expanded(4));
    else
        repaint();
}

void VariationStrip::setColumns(const CellRow& row)
{
    if (row == columns)
        return;
    columns = row;
    repaint();
}

juce::Rectangle<int> VariationStrip::cellBounds(int i) const
{
    // At a height of 40 the 26-pixel cells start at y = 7. With x 10, width 40 and gap 5, cell 2
    // starts at 10 + 2 * 45 = 100.
    return {columns.x + i * (columns.cellWidth + columns.gap), getHeight() / 2 - 13, columns.cellWidth, 26};
}

float VariationStrip::pulseAlpha(int phase)
{
    // The absolute value folds the sine so that one swell lasts about 15 phases (15 * 0.21 is
    // close to pi), and a counter that wraps at 30 restarts close to where the curve would have
    // been. Phase 0 gives 0.45 and phase 7 about 0.85.
    return std::abs(std::sin(static_cast<float>(phase) * 0.21f)) * 0.4f + 0.45f;
}

void VariationStrip::paint(juce::Graphics& g)
{
    const auto letterFont = studioFont(13.0f, true);
    const auto starFont = studioFont(10.0f, true);
    for (int i = 0; i < vesk::kVariationCount; ++i)
    {
        const auto cell = cellBounds(i).toFloat();
        const float x = cell.getX();
        const float y = cell.getY();
        const float w = cell.getWidth();
        const bool playingCell = playing && i == playingVariation;
        const bool notes = (withNotes >> i) & 1;

        // Playing takes precedence over having notes; the letter and the star below then use the
        // window colour to stand out on the accent.
        g.setColour(juce::Colour(playingCell ? AppPalette::accent
                                 : notes     ? AppPalette::raised
                                             : AppPalette::card));
        g.fillRoundedRectangle(cell, 7.0f);

        if (i == editVariation)
        {
            g.setColour(juce::Colour(playingCell ? AppPalette::text : AppPalette::accent));
            g.drawRoundedRectangle(x + 0.75f, y + 0.75f, std::max(w - 1.5f, 0.0f), 24.5f, 7.0f, 1.6f);
        }
        else
        {
            g.setColour(juce::Colour(AppPalette::outlineQuiet));
            g.drawRoundedRectangle(x + 0.5f, y + 0.5f, std::max(w - 1.0f, 0.0f), 25.0f, 7.0f, 1.0f);
        }

        if (i == queuedVariation)
        {
            g.setColour(juce::Colour(AppPalette::accent).withAlpha(pulseAlpha(blinkPhase)));
            g.drawRoundedRectangle(x - 2.0f, y - 2.0f, std::max(w + 4.0f, 0.0f), 30.0f, 9.0f, 1.4f);
        }

        // The letter's brightness follows holdingMusic while the cell's fill follows withNotes, so
        // the two can differ for one variation.
        juce::uint32 letterColour = AppPalette::textQuiet;
        if (playingCell)
            letterColour = AppPalette::window;
        else if ((holdingMusic >> i) & 1)
            letterColour = AppPalette::text;
        g.setFont(letterFont);
        g.setColour(juce::Colour(letterColour));
        g.drawText(juce::String::charToString(static_cast<juce::juce_wchar>('A' + i)), cell.toNearestInt(),
                   juce::Justification::centred, true);

        if ((modified >> i) & 1)
        {
            const float starWidth = std::min(w, 10.0f);
            g.setFont(starFont);
            g.setColour(juce::Colour(playingCell ? AppPalette::window : AppPalette::accent));
            g.drawText("*", juce::Rectangle<float>(x + w - starWidth, y, starWidth, 11.0f).toNearestInt(),
                       juce::Justification::centred, true);
        }
    }
}

void VariationStrip::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    // At a width of 400 the area starts at 320, the gap of 8 leaves 72 pixels, and the 70-pixel
    // button lands at x = 329. The cells are placed by setColumns, not here.
    auto launchArea = juce::Rectangle<int>(w - std::min(launchWidth, w), 0, std::min(launchWidth, w), h);
    launchArea.removeFromLeft(std::min(8, launchArea.getWidth()));
    launchButton.setBounds(launchArea.getX() + (launchArea.getWidth() - 70) / 2, (h - 24) / 2, 70, 24);
}

void VariationStrip::mouseDown(const juce::MouseEvent& e)
{
    const auto p = e.getPosition();
    const int h = getHeight();
    for (int i = 0; i < vesk::kVariationCount; ++i)
    {
        const auto cell = cellBounds(i);
        // Clicks in the gaps between cells, or above and below the 26-pixel band, select nothing.
        if (p.x >= cell.getX() && p.x < cell.getX() + columns.cellWidth && p.y >= h / 2 - 13 &&
            p.y < h / 2 + 13)
        {
            if (onSelect)
                onSelect(i);
            return;
        }
    }
}

} // namespace harvo::studio
