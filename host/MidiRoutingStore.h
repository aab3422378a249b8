#pragma once

// Remembers the role the user gave each MIDI input device (keyboard or sequencer). Kept in
// "midi-routing.json" in the user data folder. Message thread only.

#include "host/MidiRole.h"

#include <juce_core/juce_core.h>

#include <map>
#include <string>

class MidiRoutingStore
{
public:
    // The store's file: the user data folder + "midi-routing.json".
    static juce::File filePath();

    // Reads filePath(), or writes the empty file at once when there is none.
    MidiRoutingStore();
    // The same store kept in another file.
    explicit MidiRoutingStore(juce::File storeFile);

    // The stored role, MidiRole::Keyboard for a device not stored.
    MidiRole roleFor(const std::string& identifier) const;

    // Stores the role and writes the file, unless the device already has exactly this role stored.
    void setRole(const std::string& identifier, MidiRole role);

    const std::map<std::string, MidiRole>& allRoles() const noexcept { return roles; }
    const juce::File& storeFile() const noexcept { return file; }

    // The whole file text for these roles, lines ended by line feeds.
    static std::string format(const std::map<std::string, MidiRole>& roles);

private:
    void load();
    void save();

    juce::File file;
    std::map<std::string, MidiRole> roles; // device identifier (UTF-8) -> role
    // The file exists but holds no role list that can be read: it is kept aside before the next
    // write replaces it.
    bool unreadable = false;
};
