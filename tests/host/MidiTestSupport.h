// Shared pieces of the MIDI input tests: messages stamped as a MIDI input stamps them, draining a
// collector, and running the message thread's queue.
#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_events/juce_events.h>

#include "host/MidiInputs.h"
#include "support/PostedMessages.h"

#include <algorithm>
#include <set>
#include <utility>
#include <vector>

namespace harvo::miditest
{

// A MIDI input's time stamp: seconds on the high-resolution millisecond counter.
inline juce::MidiMessage stamped(juce::MidiMessage message)
{
    message.setTimeStamp(juce::Time::getMillisecondCounterHiRes() * 0.001);
    return message;
}

inline juce::MidiMessage cc(int channel, int number, int value)
{
    return stamped(juce::MidiMessage::controllerEvent(channel, number, value));
}

inline juce::MidiMessage noteOn(int channel, int note, int velocity)
{
    return stamped(juce::MidiMessage::noteOn(channel, note, static_cast<juce::uint8>(velocity)));
}

inline juce::MidiMessage noteOff(int channel, int note)
{
    return stamped(juce::MidiMessage::noteOff(channel, note));
}

// The raw bytes of every message waiting in the collector, in order.
inline std::vector<std::vector<juce::uint8>> drain(vesk::host::BlockMidiCollector& collector)
{
    juce::MidiBuffer buffer;
    collector.removeNextBlockOfMessages(buffer, 4096);
    std::vector<std::vector<juce::uint8>> out;
    for (const auto meta : buffer)
        out.emplace_back(meta.data, meta.data + meta.numBytes);
    return out;
}

inline std::vector<juce::uint8> bytesOf(const juce::MidiMessage& message)
{
    return {message.getRawData(), message.getRawData() + message.getRawDataSize()};
}

// Runs every message posted to the message thread so far (and those they post in turn).
inline void runPostedMessages()
{
    vesk::test::runPostedMessages(64);
}

// MIDI devices that a test plugs in and out and plays on. Outlives whatever uses it.
struct FakeMidiSystem
{
    void plug(const juce::String& name, const juce::String& identifier) { present.add({name, identifier}); }
    void unplug(const juce::String& identifier)
    {
        present.removeIf([&](const juce::MidiDeviceInfo& d) { return d.identifier == identifier; });
    }
    // Delivers a message as the device's input thread would.
    void play(const juce::String& identifier, const juce::MidiMessage& message)
    {
        const auto current = callbacks;
        for (const auto& [id, callback] : current)
            if (id == identifier)
                callback->handleIncomingMidiMessage(nullptr, message);
    }
    std::vector<juce::MidiInputCallback*> callbacksOf(const juce::String& identifier) const
    {
        std::vector<juce::MidiInputCallback*> out;
        for (const auto& [id, callback] : callbacks)
            if (id == identifier)
                out.push_back(callback);
        return out;
    }

    juce::Array<juce::MidiDeviceInfo> present;
    std::set<juce::String> open;
    std::vector<std::pair<juce::String, juce::MidiInputCallback*>> callbacks;
};

// The device side of vesk::host::MidiInputs over a FakeMidiSystem.
class FakeMidiDevices : public vesk::host::MidiInputs::Devices
{
public:
    explicit FakeMidiDevices(FakeMidiSystem& midiSystem) : system(midiSystem) {}
    juce::Array<juce::MidiDeviceInfo> available() override { return system.present; }
    void setEnabled(const juce::String& identifier, bool enabled) override
    {
        if (enabled)
            system.open.insert(identifier);
        else
            system.open.erase(identifier);
    }
    void addCallback(const juce::String& identifier, juce::MidiInputCallback* callback) override
    {
        system.callbacks.emplace_back(identifier, callback);
    }
    void removeCallback(const juce::String& identifier, juce::MidiInputCallback* callback) override
    {
        auto& list = system.callbacks;
        list.erase(std::remove(list.begin(), list.end(), std::make_pair(identifier, callback)), list.end());
    }

private:
    FakeMidiSystem& system;
};

} // namespace harvo::miditest
