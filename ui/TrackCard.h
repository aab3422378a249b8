// One of the perform view's 16 track cards: the track's number, its voice and preset,
// mute and solo marks, the selection, the silencing by mute or solo, the keyboard and
// MIDI lock marks and the auxiliary source's badge. A press selects the track. It holds
// display state only; the perform view sets it.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class TrackCard : public juce::Component
{
public:
    TrackCard() = default;

    std::function<void()> onClick;

    // Stores everything and repaints, always.
    void setState(int index, juce::String voiceName, juce::String presetName, bool hasVoice, bool selected,
                  bool muted, bool soloed, bool silenced, bool keyboardTarget, bool midiLocked);
    // Stores and repaints only when something differs from what is shown.
    void setBadge(const juce::String& label, bool running, bool active);

    void mouseDown(const juce::MouseEvent&) override;
    void paint(juce::Graphics&) override;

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
    juce::String badgeLabel;
    bool badgeRunning = false;
    bool badgeActive = false;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(TrackCard)
};
