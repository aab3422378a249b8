// Handing a saved state to a hosted VST3 plug-in, with the plug-in's answer. The framework reads
// the state block (its own form: an XML element with the processor's and the controller's parts)
// and passes the parts on, but drops what the plug-in answers and ignores a block it cannot
// read: a damaged preset or one the plug-in refuses would pass for applied while the plug-in
// plays on as before. Message thread only.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace Steinberg::Vst
{
class IComponent;
}

namespace vesk::host
{

// The processor half of a VST3 instance, or null for an instance of another kind.
Steinberg::Vst::IComponent* vst3ComponentOf(juce::AudioPluginInstance& instance);

enum class StateOutcome
{
    applied,
    damaged, // not a state block the framework can hand over
    refused, // the plug-in's processor answered that it cannot take the state
};

// Hands the block (as the framework's getStateInformation writes it) to the instance. Only a
// block that reads whole, and whose processor part the plug-in accepts, reaches the framework;
// otherwise the plug-in is left as it was, except a plug-in that refuses after taking part of
// the state. A block for an instance that is no VST3 goes to the framework unchecked.
StateOutcome applyState(juce::AudioPluginInstance& instance, const juce::MemoryBlock& state);

} // namespace vesk::host
