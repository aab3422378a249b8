/*
 * Holds the device roles in a map and mirrors them to a JSON file. Construction loads the file or
 * writes an empty one; after that setRole changes the map and rewrites the whole file through
 * format. The unreadable flag links load to save, so a file that load could not use is not
 * overwritten before keepAside succeeds.
 */
#include "host/MidiRoutingStore.h"

#include "host/SettingsFile.h"
#include "host/UserDataFolder.h"

using vesk::host::settings::appendJsonString;

const char* midiRoleName(MidiRole role) noexcept
{
    return role == MidiRole::Sequencer ? "sequencer" : "keyboard";
}

MidiRole parseMidiRole(const std::string& text) noexcept
{
    return text == "sequencer" ? MidiRole::Sequencer : MidiRole::Keyboard;
}

juce::File MidiRoutingStore::filePath()
{
    return appDataFolder().getChildFile("midi-routing.json");
}

MidiRoutingStore::MidiRoutingStore() : MidiRoutingStore(filePath()) {}

MidiRoutingStore::MidiRoutingStore(juce::File storeFile) : file(std::move(storeFile))
{
    if (file.existsAsFile())
        load();
    else
        save();
}

MidiRole MidiRoutingStore::roleFor(const std::string& identifier) const
{
    const auto it = roles.find(identifier);
    return it != roles.end() ? it->second : MidiRole::Keyboard;
}

void MidiRoutingStore::setRole(const std::string& identifier, MidiRole role)
{
    const auto it = roles.find(identifier);
    // A device not stored yet is written even for Keyboard, although roleFor already gives that
    // answer.
    if (it != roles.end() && it->second == role)
        return;
    roles[identifier] = role;
    save();
}

std::string MidiRoutingStore::format(const std::map<std::string, MidiRole>& roles)
{
    std::string text = "{\n  \"version\": 1,\n  \"deviceRoles\": [";
    if (roles.empty())
        return text + " ]\n}\n";
    text += '\n';
    size_t n = 0;
    for (const auto& [identifier, role] : roles)
    {
        text += "    { \"id\": ";
        appendJsonString(text, identifier);
        text += ", \"role\": ";
        appendJsonString(text, midiRoleName(role));
        text += " }";
        // With two roles, n is 1 after the first entry, which gets a comma, and 2 after the last,
        // which gets none.
        text += ++n < roles.size() ? ",\n" : "\n";
    }
    text += "  ]\n}\n";
    return text;
}

void MidiRoutingStore::load()
{
    const auto parsed = vesk::host::settings::readJson(file);
    roles.clear();
    const auto list = vesk::host::settings::arrayMember(parsed, "deviceRoles");
    if (list == nullptr)
    {
        unreadable = true;
        juce::Logger::writeToLog("Vesk Rack: cannot read " + file.getFullPathName() +
                                 "; every MIDI input is a keyboard until it is fixed");
        return;
    }
    for (const auto& element : *list)
    {
        auto identifier = vesk::host::settings::textMember(element, "id");
        if (identifier.empty())
            continue;
        // When an identifier occurs twice, the later entry wins.
        roles[std::move(identifier)] = parseMidiRole(vesk::host::settings::textMember(element, "role"));
    }
}

void MidiRoutingStore::save()
{
    // If keepAside fails, nothing is written and the flag stays set, so the next save tries again;
    // until then the new role lives only in memory.
    if (unreadable)
    {
        if (!vesk::host::settings::keepAside(file))
            return;
        unreadable = false;
    }
    (void)vesk::host::settings::writeWithCrLf(file, format(roles));
}
