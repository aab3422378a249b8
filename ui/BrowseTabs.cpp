/*
 * Draws a two-part tab strip and turns a press into the index of the half that was hit. A press
 * does no more than call onSelect; the highlight moves when the owner calls setSelected, so a
 * press the owner ignores leaves the strip as it was.
 */
#include "ui/BrowseTabs.h"

#include "ui/AppLookAndFeel.h"

BrowseTabs::BrowseTabs() : labels{"Presets", "Plugins"} {}

void BrowseTabs::setSelected(int index)
{
    if (index == current)
        return;
    current = index;
    repaint();
}

void BrowseTabs::mouseDown(const juce::MouseEvent& event)
{
    // The event's x is relative to the strip. At width 184 the split is at 92, so x 91 gives 0 and
    // x 92 gives 1.
    if (onSelect)
        onSelect(event.x >= getWidth() / 2 ? 1 : 0);
}

void BrowseTabs::paint(juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    const float h = bounds.getHeight();
    g.setColour(juce::Colour(AppPalette::menu));
    g.fillRoundedRectangle(bounds, h * 0.5f);

    const float tabWidth = std::max(0.0f, bounds.getWidth() * 0.5f);
    for (int i = 0; i < 2; ++i)
    {
        const juce::Rectangle<float> tab(bounds.getX() + static_cast<float>(i) * tabWidth, bounds.getY(),
                                         tabWidth, h);
        const bool isCurrent = i == current;
        if (isCurrent)
        {
            g.setColour(juce::Colour(AppPalette::accentPlate));
            // The radius shrinks with the 2 px inset, so the plate stays parallel to the strip's
            // ends: 13 inside 15 at height 30.
            g.fillRoundedRectangle(tab.getX() + 2.0f, tab.getY() + 2.0f,
                                   std::max(0.0f, tab.getWidth() - 4.0f), std::max(0.0f, h - 4.0f),
                                   h * 0.5f - 2.0f);
            g.setColour(juce::Colour(AppPalette::accentLight));
        }
        else
        {
            g.setColour(juce::Colour(AppPalette::textSecondary));
        }
        g.setFont(AppLookAndFeel::font(13.0f, isCurrent));
        g.drawText(labels[i], tab, juce::Justification::centred, true);
    }
}
