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
    refused, // the plug-in's processor did not take the state
    // The block holds no processor part (the plug-in could not give one when it was saved, or
    // never gives one): only the controller's part, if any, was handed over.
    withoutProcessorPart,
};

// Hands the block (as the framework's getStateInformation writes it) to the instance, through
// the framework, which hands the processor its part exactly once: a plug-in that reads samples
// from its state reads them once. A block that does not read whole is not handed over. Whether
// the processor took its part is read from the processor's state afterwards, since the
// framework drops its answer: the state reads back as given, or it changed (taken, perhaps
// converted from an older version), or it is exactly as before while the block held another
// one (refused). A block for an instance that is no VST3 goes to the framework unchecked.
StateOutcome applyState(juce::AudioPluginInstance& instance, const juce::MemoryBlock& state);

// Whether the block is one of the framework's VST3 state blocks that lacks the processor's part:
// the framework leaves it out when the processor cannot give its state (an instrument still
// reading its samples). Any other block, or none, is not.
bool lacksProcessorPart(const juce::MemoryBlock& state);

} // namespace vesk::host
