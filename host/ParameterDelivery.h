// Getting parameter changes to a hosted plug-in's processor before its state is read.
//
// A value set from the message thread reaches a VST3 plug-in's processor only inside a
// process call, and it is the processor that writes the state block. So a state read
// right after an edit holds the old value unless a process call has carried the change
// first. A call without samples is not enough: many processors return from one before
// they look at the parameter changes, and the changes it carried are gone. A call with
// samples must come from whoever runs the instance: the audio thread when the instance
// is in the running graph (the next block carries the changes), else the message thread
// itself, with a short block of silence nobody hears.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <span>

namespace vesk::host
{

class ParameterDelivery
{
public:
    virtual ~ParameterDelivery() = default;

    // Returns once every parameter change made on the message thread before the call has
    // reached the processors of all `instances`; false when that could not be made sure for
    // some within a bounded wait (an audio thread stuck in a block). One call for many
    // instances waits for the audio thread at most once. Message thread only.
    virtual bool deliver(std::span<juce::AudioPluginInstance* const> instances) = 0;
};

// Samples in the block of silence that carries the changes.
inline constexpr int deliveryBlockSamples = 32;

// Runs one block of `deliveryBlockSamples` samples of silence, without MIDI, through the
// instance on the calling thread and throws its output away. Only for an instance that no
// audio thread runs meanwhile.
void deliverInSilentBlock(juce::AudioPluginInstance& instance);

} // namespace vesk::host
