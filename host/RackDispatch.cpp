/*
 * Carries a rack change through up to three stages: the controller applies it, the engine follows,
 * then the listeners are messaged. Value moves stop after the first stage, while a bypass adds a
 * graph rebuild before the second. chainEdited runs into edited, and edited into tellEngine, so a
 * caller needs just the outermost one that fits.
 */
#include "host/RackDispatch.h"

#include <variant>

namespace commands = vesk::core::commands;

RackDispatch::RackDispatch(vesk::core::RackController& rackController, JucePluginHost& pluginHost,
                           JuceAudioEngine& audioEngine)
    : controller(rackController)
    , host(pluginHost)
    , engine(audioEngine)
{
}

void RackDispatch::dispatch(const vesk::core::RackCommand& command)
{
    controller.apply(command);
    if (std::holds_alternative<commands::SetParameter>(command) ||
        std::holds_alternative<commands::SetMorph>(command))
        return;
    if (std::holds_alternative<commands::SetBypass>(command))
        chainEdited();
    else
        edited();
}

void RackDispatch::setMute(int track, bool muted)
{
    // The range test comes first, so track() is not reached with a bad index.
    if (track >= 0 && track < vesk::core::Rack::trackCount && rack().track(track).muted != muted)
        dispatch(commands::ToggleMute{track});
}

void RackDispatch::setSolo(int track, bool soloed)
{
    if (track >= 0 && track < vesk::core::Rack::trackCount && rack().track(track).soloed != soloed)
        dispatch(commands::ToggleSolo{track});
}

void RackDispatch::chainEdited()
{
    engine.rebuildGraph(host, rack());
    edited();
}

void RackDispatch::edited()
{
    // What sounds follows before anything is drawn.
    tellEngine();
    sendChangeMessage();
}

void RackDispatch::tellEngine()
{
    // A stale lock must go before keyboardTarget() is read, or the engine would be given the old
    // track.
    if (lockedTrack >= 0 && !voiceTakesMidi(rack().track(lockedTrack)))
        lockedTrack = -1;
    engine.setKeyboardTrack(keyboardTarget());
    engine.updateMuteSolo(rack());
}

void RackDispatch::toggleMidiLock()
{
    const int selected = rack().selectedTrack;
    // Unlocking is tested first, so it works whatever the voice is now. With track 2 locked and 5
    // selected, the lock moves to 5 if its voice takes MIDI, else stays on 2.
    if (lockedTrack == selected)
        lockedTrack = -1;
    else if (voiceTakesMidi(rack().track(selected)))
        lockedTrack = selected;
    edited();
}

void RackDispatch::releaseMidiLock()
{
    lockedTrack = -1;
}

int RackDispatch::keyboardTarget() const
{
    return lockedTrack >= 0 ? lockedTrack : rack().selectedTrack;
}

bool RackDispatch::voiceTakesMidi(const vesk::core::Track& track)
{
    return track.voice.has_value() && (track.voice->targetType == vesk::core::TargetType::VstInstrument ||
                                       track.voice->targetType == vesk::core::TargetType::AuInstrument);
}
