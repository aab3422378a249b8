// Handing a saved state to a hosted VST3 plug-in, with the plug-in's answer. The framework's state
// block (its own form: an XML element with the processor's and the controller's parts) is handed
// over by the framework in one call that drops what the processor answers, hands the controller
// the state whatever that answer was, and ignores a block it cannot read: a damaged preset or one
// the plug-in refuses would pass for applied while the plug-in plays on as before. Message thread
// only.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>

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
    // never gives one: see keepsNoProcessorState): only the controller's part, if any, was handed
    // over.
    withoutProcessorPart,
};

// Hands the block (as the framework's getStateInformation writes it) to the instance. The
// processor is handed its part exactly once (a plug-in that reads samples from its state reads
// them once, also when its processor and controller are one object), and its own answer decides:
// only a state it took goes on to the controller (the processor's part, then the controller's own
// part), and the framework's copies of the parameter values follow the controller, as after the
// framework's own hand-over. A state the processor refuses reaches nothing else: the controller
// and the parameter values stay as they were, and a processor that read part of it before it
// refused is handed back the state it gave just before (when it gave one). A block that does not
// read whole is not handed over. A block for an instance that is no VST3 goes to the framework
// unchecked. Every stream handed to the plug-in lives as long as the plug-in keeps a reference to
// it.
StateOutcome applyState(juce::AudioPluginInstance& instance, const juce::MemoryBlock& state);

// The processor's part of one of the framework's VST3 state blocks: empty when the block holds
// none (or is empty), nothing when the block is no such state block at all (another kind of
// plug-in's, or damaged). What tells whether a plug-in's sound changed: the controller's part
// holds what its editor keeps (its size, the page shown), which is no part of the sound.
std::optional<juce::MemoryBlock> processorPartOf(const juce::MemoryBlock& state);

// Whether the block is one of the framework's VST3 state blocks that lacks the processor's part:
// the framework leaves it out when the processor cannot give its state (an instrument still
// reading its samples). Any other block, or none, is not.
bool lacksProcessorPart(const juce::MemoryBlock& state);

// Whether the instance's processor keeps no state of its own: its getState is not implemented (the
// VST3 SDK's default), so a block without the processor's part is all of its state, its sound held
// by its parameter values. A processor that cannot give its state just now (an instrument still
// reading its samples) is not one. False for an instance that is no VST3.
bool keepsNoProcessorState(juce::AudioPluginInstance& instance);

} // namespace vesk::host
