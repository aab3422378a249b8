// One of the perform view's 16 track cards: the track's number, its voice and preset,
// mute and solo marks, the selection, the silencing by mute or solo, the keyboard and
// MIDI lock marks and the auxiliary source's badge. A press selects the track. It holds
// display state only; the perform view sets it.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// What a card shows of its track (the badge comes from the auxiliary source on its own).
struct TrackCardState
{
    int index = 0;
    juce::String voiceName;
    juce::String presetName;
    bool hasVoice = false;
    bool selected = false;
    bool muted = false;
    bool soloed = false;
    bool silenced = false;       // not heard because of mute or solo
    bool keyboardTarget = false; // gets the keyboard's MIDI and its voice is an instrument
    bool midiLocked = false;

    bool operator==(const TrackCardState&) const = default;
};

// What a card asks for. Every callback is set (it does nothing until its owner says otherwise).
struct TrackCardActions
{
    std::function<void()> select = [] {};
};

class TrackCard : public juce::Component
{
public:
    TrackCard() = default;

    TrackCardActions actions;

    // Stores and repaints only when the state differs from what is shown.
    void setState(const TrackCardState& next);
    // Stores and repaints only when something differs from what is shown.
    void setBadge(const juce::String& label, bool running, bool active);

    void mouseDown(const juce::MouseEvent&) override;
    void paint(juce::Graphics&) override;

    TrackCardState state;
    juce::String badgeLabel;
    bool badgeRunning = false;
    bool badgeActive = false;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(TrackCard)
};
