// The vertical mode rail at the main window's left edge: one band per entry, a glyph
// with a label in each; modes from the top, actions from the bottom.
#pragma once

#include "ui/AppMetrics.h"
#include "ui/RailModel.h"

#include <functional>
#include <vector>

class ModeRail : public juce::Component
{
public:
    // The rail's width in the main window.
    static constexpr int width = AppMetrics::railWidth;
    static constexpr int bandHeight = 60; // every entry's band
    static constexpr int pitch = 62;      // from one band to the next
    // A rail too short for its entries at that pitch (a small screen's) draws its bands closer and
    // lower, down to three quarters of their height; shorter still, its owner scrolls it.
    static constexpr int smallestBand = bandHeight * 3 / 4;
    // The least height at which the entries' bands lie apart.
    int smallestHeight() const;

    // Written by the main component, which repaints the rail after changing them.
    std::function<void(const juce::String&)> onSelect; // called with the clicked entry's id
    std::vector<harvo::rack::ui::RailEntry> entries;
    juce::String current; // id of the entry shown as selected

    // The band of entry `index` in a rail of the current height.
    juce::Rectangle<int> bandOf(size_t index) const;

    void paint(juce::Graphics&) override;
    void mouseDown(const juce::MouseEvent&) override;

    // Draws glyph `icon` (0-8; any other number draws nothing) in the current colour,
    // in the 24 x 24 box whose top-left corner is (bx, by).
    static void drawIcon(juce::Graphics&, harvo::rack::ui::RailGlyph icon, float bx, float by);

private:
    // The pitch of the bands in the rail's height: the full pitch where the entries fit.
    int pitchNow() const;
    void drawEntry(juce::Graphics&, const harvo::rack::ui::RailEntry&, juce::Rectangle<int> band);
};
