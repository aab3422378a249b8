// The 16 sequencer tracks as rows: number, voice name, machine and a lane of the edited
// page's steps with the playhead and the last hit. A click reports the row.
#pragma once

#include "studio/StudioShared.h"

#include <array>
#include <cstdint>
#include <functional>

namespace harvo::studio
{

// What the overview shows of one track.
struct OverviewRow
{
    juce::String name; // the rack track's voice name; empty without a voice
    bool muted = true; // the sequencer's own mute flag, not the rack's
    bool isStepMachine = false;
    std::uint16_t stepMask = 0; // steps on in the track's edited page
    std::uint8_t stepPosition = 0;
    std::uint8_t hitStep = 255;
    bool active = false; // sounded a note within the last few blocks
    vesk::MachineType editorKind = vesk::MachineType::Euclidean;
    bool playing = false; // the transport runs

    friend bool operator==(const OverviewRow&, const OverviewRow&) = default;
};

class SequenceOverview : public juce::Component
{
public:
    std::function<void(int track)> onSelect;

    SequenceOverview() = default;

    // Stores the rows and the highlight; true when anything changed, and then repaints what
    // looks different: a row whose labels or selection changed, else only its changed cells.
    bool setRows(const std::array<OverviewRow, vesk::kSequencerTrackCount>& newRows, int selected);

    int rowHeight() const { return std::max(1, getHeight() / vesk::kSequencerTrackCount); }
    juce::Rectangle<int> pillBounds(int row) const;
    // The lane of a row's pill and the bounds of its step cell i.
    juce::Rectangle<int> laneBounds(int row) const;
    static juce::Rectangle<int> laneCell(juce::Rectangle<int> lane, int i);

    void paint(juce::Graphics&) override;
    void mouseDown(const juce::MouseEvent&) override;

    const OverviewRow& row(int i) const { return rows[static_cast<std::size_t>(i)]; }
    int getSelectedRow() const { return selectedRow; }

private:
    // The colours of a lane cell: its fill and the playhead's ring (0 without one).
    struct CellLook
    {
        juce::uint32 fill = 0;
        juce::uint32 ring = 0;

        friend bool operator==(const CellLook&, const CellLook&) = default;
    };
    static CellLook cellLook(const OverviewRow& r, int i, bool selected);

    void drawStepLane(juce::Graphics& g, juce::Rectangle<int> lane, const OverviewRow& r,
                      bool selected) const;

    std::array<OverviewRow, vesk::kSequencerTrackCount> rows{};
    int selectedRow = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(SequenceOverview)
};

} // namespace harvo::studio
