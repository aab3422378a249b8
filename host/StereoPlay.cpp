/*
 * Wraps one processBlock call with a mono mixdown before it and a copy to the second channel after
 * it.
 */
#include "host/StereoPlay.h"

namespace vesk::host
{

void processInStereo(juce::AudioPluginInstance& plugin, juce::AudioBuffer<float>& buffer,
                     juce::MidiBuffer& midi)
{
    const int n = buffer.getNumSamples();
    const bool stereo = buffer.getNumChannels() >= 2 && n > 0;
    if (stereo && plugin.getTotalNumInputChannels() == 1)
    {
        // Channel 0 becomes the sum, then is halved: 0.8 and 0.4 give 1.2, then 0.6.
        buffer.addFrom(0, 0, buffer, 1, 0, n);
        buffer.applyGain(0, 0, n, 0.5f);
    }
    plugin.processBlock(buffer, midi);
    if (stereo && plugin.getTotalNumOutputChannels() == 1)
        buffer.copyFrom(1, 0, buffer, 0, 0, n);
}

} // namespace vesk::host
