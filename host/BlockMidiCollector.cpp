#include "host/BlockMidiCollector.h"

#include <algorithm>

namespace vesk::host
{

void BlockMidiCollector::reset(double sampleRate)
{
    const std::size_t taken = queued.exchange(0);
    collector.reset(sampleRate > 0.0 ? sampleRate : 44100.0);
    reserved.fetch_sub(taken);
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
    collector.removeNextBlockOfMessages(midi, numSamples);
    reserved.fetch_sub(taken);
}

} // namespace vesk::host
