// The launch grid of the session mode: the variations A-H (rows) of the 16 tracks
// (columns). Solid = playing with notes, outline = edited, ring = queued (pulsing), dot =
// modified. A tap reports the cell.
#pragma once

#include "studio/StudioShared.h"

#include <array>
#include <cstdint>
#include <functional>

namespace harvo::studio
{

class VariationMatrix : public juce::Component, public juce::SettableTooltipClient
{
public:
    // What the matrix shows of one track's column.
    struct Cell
    {
        std::uint8_t playingVariation = 0;
        std::uint8_t editVariation = 0;
        std::uint8_t queuedVariation = 255;
        std::uint8_t variationsHoldingMusic = 1;
        std::uint8_t variationsModified = 0;
        std::uint8_t variationsWithNotes = 0;

        friend bool operator==(const Cell&, const Cell&) = default;
    };

    std::function<void(int track, int variation)> onLaunch;

    VariationMatrix();

    // Takes the columns, the tracks' names, the selected track and the transport from a
    // snapshot; repaints when anything changed, and on every call while a variation is
    // queued (advancing the ring's pulse).
    void update(const vesk::SequencerSnapshot& snapshot,
                const std::array<juce::String, vesk::kSequencerTrackCount>& names);

    int cellWidth() const;
    int cellHeight() const;
    int labelWidth() const { return std::min(26, getWidth()); }
    int headerHeight() const { return std::min(30, getHeight()); }
    // The height of the cells in a matrix `height` high.
    static int cellHeightIn(int height)
    {
        return (height - std::min(30, height) - 35) / vesk::kVariationCount;
    }
    juce::Rectangle<int> cellBounds(int track, int variation) const;

    void paint(juce::Graphics&) override;
    void mouseDown(const juce::MouseEvent&) override;

    const Cell& cell(int track) const { return cells[static_cast<std::size_t>(track)]; }
    int getPulse() const { return pulse; }
    int getSelectedTrack() const { return selectedTrack; }

private:
    std::array<Cell, vesk::kSequencerTrackCount> cells{};
    std::array<juce::String, vesk::kSequencerTrackCount> names;
    int selectedTrack = 0;
    bool playing = false;
    int pulse = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(VariationMatrix)
};

} // namespace harvo::studio
