// The one way to change the rack and the one signal that it changed. A rack command from any
// view, controller or workspace is dispatched here; an edit of slot contents (not a command: a
// plug-in or preset loaded, effects moved or removed, a live input, a set replaced) is reported
// here once made. Either way the engine hears at once what the keyboard plays and what is
// silenced (the keyboard target with the MIDI lock, the mute and solo word), and the listening
// views get one change message: however many edits a message-loop turn holds, they refresh once,
// at the next turn. Parameter and morph moves change values only: they are applied without the
// message, and their callers refresh the shown values. Message thread only.
#pragma once

#include "core/RackController.h"
#include "host/JuceAudioEngine.h"
#include "host/JucePluginHost.h"

#include <juce_events/juce_events.h>

class RackDispatch : public juce::ChangeBroadcaster
{
public:
    // All three must outlive the dispatch.
    RackDispatch(vesk::core::RackController& controller, JucePluginHost& host, JuceAudioEngine& engine);

    RackDispatch(const RackDispatch&) = delete;
    RackDispatch& operator=(const RackDispatch&) = delete;

    // Applies the command through the rack controller; a bypass rebuilds the graph so the chain
    // plays what it shows. Then, unless the command only moved values, tells the engine and
    // signals the change.
    void dispatch(const vesk::core::RackCommand& command);
    // A control that offered a state sets it on the track it showed: the rack knows mute and solo
    // as toggles, so only a track not in that state already is toggled. A toggle of whatever the
    // rack holds by then would undo a controller's change of the same track made in the same turn.
    // A track outside the rack is ignored.
    void setMute(int track, bool muted);
    void setSolo(int track, bool soloed);
    // After an edit of the rack or the set made outside commands: tells the engine and signals
    // the change.
    void edited();
    // After an edit of a chain made outside commands (a plug-in loaded, moved or removed): rebuilds
    // the graph so the chain plays what it holds, then as edited().
    void chainEdited();

    // Tells the engine the keyboard target and the mute and solo word, releasing first a MIDI
    // lock whose track's voice can no longer take keyboard MIDI.
    void tellEngine();

    // Locks the keyboard's MIDI to the selected track, or unlocks it on the locked track; a
    // track whose voice takes no keyboard MIDI is never locked.
    void toggleMidiLock();
    // A set replaced: the keyboard follows the selection again from the report of the edit.
    void releaseMidiLock();
    // The MIDI-locked track, or -1.
    int midiLockedTrack() const { return lockedTrack; }
    // The MIDI-locked track, else the rack's selected track.
    int keyboardTarget() const;

    // Whether the track's voice can take keyboard MIDI (and so be MIDI-locked).
    static bool voiceTakesMidi(const vesk::core::Track& track);

private:
    vesk::core::RackController& controller;
    JucePluginHost& host;
    JuceAudioEngine& engine;
    int lockedTrack = -1;

    vesk::core::Rack& rack() const { return *controller.rack; }
};
