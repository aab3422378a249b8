// How a plug-in with a mono main bus plays in the two-channel tracks: every track and the
// single-plug-in host run their plug-ins this way, so a mono instrument or a one-in one-out
// effect never leaves the right side silent.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace vesk::host
{

// Runs `plugin` over `buffer` in place with `midi`. When the buffer has at least two channels,
// a plug-in with one input hears the first two mixed down to one ((L + R) / 2), and a plug-in
// with one output is heard on both: its channel is copied to the second. Allocates nothing, so
// the audio thread may call it.
void processInStereo(juce::AudioPluginInstance& plugin, juce::AudioBuffer<float>& buffer,
                     juce::MidiBuffer& midi);

} // namespace vesk::host
