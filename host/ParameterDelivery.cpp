#include "host/ParameterDelivery.h"

#include <algorithm>

namespace vesk::host
{

void deliverInSilentBlock(juce::AudioPluginInstance& instance)
{
    const int channels =
        std::max({instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels(), 1});
    // Never longer than the block the instance was prepared for.
    const int prepared = instance.getBlockSize();
    const int samples = prepared > 0 ? std::min(deliveryBlockSamples, prepared) : deliveryBlockSamples;
    juce::AudioBuffer<float> silence(channels, samples);
    silence.clear();
    juce::MidiBuffer noMidi;
    instance.processBlock(silence, noMidi);
}

} // namespace vesk::host
