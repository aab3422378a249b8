#pragma once

#include <string>

// What a MIDI input device is used for: a keyboard (plays the selected or MIDI-locked track, its
// controls go through a controller router) or a sequencer (channels 1-16 drive tracks 1-16).

enum class MidiRole
{
    Keyboard = 0,
    Sequencer = 1,
};

// "sequencer" for MidiRole::Sequencer, "keyboard" for anything else.
const char* midiRoleName(MidiRole role) noexcept;
// Exactly "sequencer" is MidiRole::Sequencer; every other text is MidiRole::Keyboard.
MidiRole parseMidiRole(const std::string& text) noexcept;
