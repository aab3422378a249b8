#pragma once

// Collects the MIDI that arrives from devices (and from the controller routers and the test note)
// between two audio blocks, for the audio thread to take once per block. It wraps the framework's
// collector, which places messages at sample positions by their arrival time, and bounds how much
// one block can take, so that the audio thread's buffers can be sized once and never grow.

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>
#include <cstddef>

namespace vesk::host
{

class BlockMidiCollector final : public juce::MidiInputCallback
{
public:
    // Bytes of messages one block takes from one collector, counted as a juce::MidiBuffer stores
    // them (eventBytes). About 1,800 three-byte messages: far beyond what any player or device
    // sends in one block. Messages that arrive once the share is used up are dropped.
    static constexpr std::size_t bytesPerBlock = 16384;

    // What a message costs in a juce::MidiBuffer: its sample position, its size and its bytes.
    static constexpr std::size_t eventBytes(std::size_t messageBytes) noexcept
    {
        return sizeof(std::int32_t) + sizeof(std::uint16_t) + messageBytes;
    }

    BlockMidiCollector() = default;

    // Drops whatever is waiting and starts placing messages for this sample rate (no audio block
    // may run at the same time).
    void reset(double sampleRate);

    // Any thread: queues a message for the next block, unless the block's share is used up.
    void addMessageToQueue(const juce::MidiMessage& message);

    // The MIDI input callback of a device in the sequencer role (MIDI input thread).
    void handleIncomingMidiMessage(juce::MidiInput* source, const juce::MidiMessage& message) override;

    // Audio thread: moves the messages waiting into midi at positions 0..numSamples-1. Adds at most
    // bytesPerBlock bytes of events.
    void removeNextBlockOfMessages(juce::MidiBuffer& midi, int numSamples);

    // The least a block asks the framework's collector for (see removeNextBlockOfMessages).
    static constexpr int lookahead = 8192;

private:
    juce::MidiMessageCollector collector;
    // What a block takes from the framework's collector before it places it; sized by reset().
    juce::MidiBuffer taking;
    // Bytes of messages admitted and not yet released: never above bytesPerBlock. A sender reserves
    // a message's bytes here before it queues the message ...
    std::atomic<std::size_t> reserved{0};
    // ... and adds them here once the message is queued. The audio thread takes this total before
    // it empties the queue and releases it from `reserved` afterwards, so a message that is queued
    // while the block drains stays counted until a later block releases it. What one drain takes
    // is therefore always within the share.
    std::atomic<std::size_t> queued{0};
};

} // namespace vesk::host
