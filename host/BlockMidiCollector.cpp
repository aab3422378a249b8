#include "host/BlockMidiCollector.h"

#include <algorithm>

namespace vesk::host
{

void BlockMidiCollector::reset(double sampleRate)
{
    const std::size_t taken = queued.exchange(0);
    collector.reset(sampleRate > 0.0 ? sampleRate : 44100.0);
    reserved.fetch_sub(taken);
    taking.ensureSize(bytesPerBlock);
}

void BlockMidiCollector::addMessageToQueue(const juce::MidiMessage& message)
{
    const std::size_t cost = eventBytes(static_cast<std::size_t>(std::max(message.getRawDataSize(), 0)));
    std::size_t current = reserved.load();
    do
    {
        if (current + cost > bytesPerBlock)
            return; // the block's share is used up: the message is dropped
    } while (!reserved.compare_exchange_weak(current, current + cost));
    collector.addMessageToQueue(message);
    queued.fetch_add(cost);
}

void BlockMidiCollector::handleIncomingMidiMessage(juce::MidiInput*, const juce::MidiMessage& message)
{
    addMessageToQueue(message);
}

void BlockMidiCollector::removeNextBlockOfMessages(juce::MidiBuffer& midi, int numSamples)
{
    if (numSamples <= 0)
        return; // nothing is taken: the messages wait for a block with room for them
    const std::size_t taken = queued.exchange(0);
    // The framework's collector places the messages by the time since the last block, and drops
    // those older than 32 blocks of the size asked for. A device block played in pieces asks for a
    // few short blocks in quick succession after a long wait: asked for the piece's size alone, the
    // first piece would drop a note played early in that wait. It is asked for at least
    // `lookahead` samples instead, and each message is placed where it falls from the piece's end,
    // the oldest at its start.
    const int asked = std::max(numSamples, lookahead);
    taking.clear();
    collector.removeNextBlockOfMessages(taking, asked);
    const int shift = asked - numSamples;
    for (const auto meta : taking)
        midi.addEvent(meta.data, meta.numBytes, std::clamp(meta.samplePosition - shift, 0, numSamples - 1));
    taking.clear();
    reserved.fetch_sub(taken);
}

} // namespace vesk::host
