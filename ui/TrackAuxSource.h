// A per-track auxiliary source that the perform view shows without knowing what it is
// (the studio layer's sequencer: a badge per track card and a panel).
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace harvo::rack::ui
{

struct TrackAuxBadge
{
    juce::String label; // shown on the track card; empty means no badge
    bool running = false;
    bool active = false;
};

class TrackAuxSource
{
public:
    virtual ~TrackAuxSource() = default;

    // Caption of the perform view's toggle button for the panel.
    virtual juce::String title() = 0;
    // The badge for track 0-15; any other index gives an empty label and both flags false.
    virtual TrackAuxBadge badge(int track) = 0;
    // The panel shown while the toggle is on, or null.
    virtual juce::Component* panel() = 0;
    // Told the rack's selected track.
    virtual void selectTrack(int track) = 0;
};

} // namespace harvo::rack::ui
