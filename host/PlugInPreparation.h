// Preparing a plug-in for a device's rate and block size, the one way every path does it.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace vesk::host
{

// The framework's VST3 instance passes over a prepare while it is on at the rate and block size its
// details already name. So the details follow the prepare and never lead it: a plug-in prepared at
// another size (at its load, or for the device before this one) is then set up anew, and never
// handed blocks longer than it allocated for.
inline void preparePlugIn(juce::AudioProcessor& plugIn, double rate, int block)
{
    plugIn.prepareToPlay(rate, block);
    plugIn.setRateAndBufferSizeDetails(rate, block);
}

} // namespace vesk::host
