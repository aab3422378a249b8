// Shared pieces of the MIDI input tests: messages stamped as a MIDI input stamps them, draining a
// collector, and running the message thread's queue.
#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_events/juce_events.h>

#include <vector>

namespace juce
{
// The framework's own message pump on this platform (declared in none of its headers).
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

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
inline std::vector<std::vector<juce::uint8>> drain(juce::MidiMessageCollector& collector)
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
    for (int i = 0; i < 64 && juce::dispatchNextMessageOnSystemQueue(true); ++i)
    {
    }
}

} // namespace harvo::miditest
