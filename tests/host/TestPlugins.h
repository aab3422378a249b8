// The project's own VST3 test plug-ins (built from tests/plugins) and a fixture that
// gives each test the message manager plug-in creation needs.
#pragma once

#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include <array>
#include <cstdint>

namespace harvo::test
{

// ".../Name.vst3/Contents/x86_64-linux/Name.so" -> ".../Name.vst3"
inline juce::String bundleOf(const char* binaryPath)
{
    return juce::File(juce::String(binaryPath))
        .getParentDirectory()
        .getParentDirectory()
        .getParentDirectory()
        .getFullPathName();
}

// Instrument: no input, stereo output, 40 parameters (p1 "Wave" stepped, p2 "Mute"
// boolean, p3 "Tone" with the identifier "A"), sound from MIDI notes.
inline juce::String synthBundle()
{
    return bundleOf(HARVO_TEST_SYNTH_BINARY);
}
// Stereo effect with a side-chain input and an auxiliary output; "Gain" (unity at
// 0.5), "Invert" (boolean), "Mode" (stepped).
inline juce::String effectBundle()
{
    return bundleOf(HARVO_TEST_EFFECT_BINARY);
}
// Effect whose main buses can only be four channels wide.
inline juce::String quadBundle()
{
    return bundleOf(HARVO_TEST_QUAD_BINARY);
}
// Instrument with a single mono output that declines stereo.
inline juce::String monoBundle()
{
    return bundleOf(HARVO_TEST_MONO_BINARY);
}
#ifdef HARVO_TEST_MONO_EFFECT_BINARY
// Effect with one input and one output that declines every other layout; "Gain"
// (unity at 0.5).
inline juce::String monoEffectBundle()
{
    return bundleOf(HARVO_TEST_MONO_EFFECT_BINARY);
}
#endif
#ifdef HARVO_TEST_MIDI_BINARY
// MIDI-only plug-in: MIDI in and out, no audio bus.
inline juce::String midiBundle()
{
    return bundleOf(HARVO_TEST_MIDI_BINARY);
}
#endif
#ifdef HARVO_TEST_PRESETS_BINARY
// Framework-wrapped stereo effect with three programs, so the wrapper adds "Program"
// (p4) after "Bypass" (p3); between "Drive" (p0, default 0.5) and "Tone" (p2, default
// 1) sits the read-only meter "Output Level" (p1).
inline juce::String presetsBundle()
{
    return bundleOf(HARVO_TEST_PRESETS_BINARY);
}
#endif
#ifdef HARVO_TEST_SPLIT_BINARY
// Instrument written on the bare VST3 interfaces with a separate edit controller. Its
// 55 parameters: 48 hidden ones (p0-p47), the read-only "Buffer Size" (p48), the
// program change "Program" (p49), the user parameters "Level" (p50, default 0.5,
// the constant level it plays while a note is held), "Cutoff" (p51), "Resonance"
// (p52) and "Mode" (p53, stepped), and the bypass switch (p54). Its processor takes
// parameter changes only inside an audio block, and its state block holds the
// processor's values.
inline juce::String splitBundle()
{
    return bundleOf(HARVO_TEST_SPLIT_BINARY);
}
#endif
#ifdef HARVO_TEST_SPLIT_BINARY
// A state block of the split instruments in the framework's own form (no controller part): the
// processor's tag, the four user values and the program, then the bytes `after` (a later
// version's bank section, say: see splitBankSection).
inline juce::MemoryBlock splitState(std::array<float, 4> values, float program,
                                    const juce::MemoryBlock& after = {})
{
    juce::MemoryBlock part;
    const std::uint32_t tag = 0x4C505348; // "HSPL"
    part.append(&tag, sizeof tag);
    part.append(values.data(), sizeof(float) * values.size());
    part.append(&program, sizeof program);
    part.append(after.getData(), after.getSize());
    juce::XmlElement state("VST3PluginState");
    state.createNewChildElement("IComponent")->addTextElement(part.toBase64Encoding());
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary(state, block);
    return block;
}
// The section a later version of the split instruments appends to its processor's state: its tag,
// then the sample bank (a value of the processor's own that no parameter shows). `cut` leaves the
// bank out.
inline juce::MemoryBlock splitBankSection(float bank, bool cut = false)
{
    juce::MemoryBlock section;
    const std::uint32_t tag = 0x4B4E4248; // "HBNK"
    section.append(&tag, sizeof tag);
    if (!cut)
        section.append(&bank, sizeof bank);
    return section;
}
#endif
#ifdef HARVO_TEST_LINKED_BINARY
// The split instrument again, but its controller lists its parameters only after its
// processor, once connected to it, has sent it their layout in a message.
inline juce::String linkedBundle()
{
    return bundleOf(HARVO_TEST_LINKED_BINARY);
}
#endif
#ifdef HARVO_TEST_DEFERRED_BINARY
// The split instrument again, but its processor applies a state it takes at the start of its next
// audio block: until then its state reads as before.
inline juce::String deferredBundle()
{
    return bundleOf(HARVO_TEST_DEFERRED_BINARY);
}
#endif
#ifdef HARVO_TEST_STATELESS_BINARY
// The split instrument again, but its processor keeps no state of its own: getState and setState
// answer kNotImplemented, as the VST3 SDK's component does by default. Its controller keeps its
// own state (its editor's width) and its sound lives in its parameter values alone.
inline juce::String statelessBundle()
{
    return bundleOf(HARVO_TEST_STATELESS_BINARY);
}
#endif
#ifdef HARVO_TEST_SAMPLER_BINARY
// The split instrument again, standing for one that reads samples from its state; its
// module's switches are SamplerSwitches. Its processor's state may go on after the program with
// the sample bank, a value of the processor's own that no parameter shows (see TestSplit.cpp).
inline juce::String samplerBundle()
{
    return bundleOf(HARVO_TEST_SAMPLER_BINARY);
}

// The calls the sampler's module exports. The module is the one the plug-in host loads (the
// same library, opened once more), so they reach every sampler instance of the test.
class SamplerSwitches
{
public:
    SamplerSwitches()
    {
        if (module.open(HARVO_TEST_SAMPLER_BINARY))
        {
            handOvers = reinterpret_cast<int (*)()>(module.getFunction("harvoSamplerStateHandOvers"));
            readingTime = reinterpret_cast<void (*)(int)>(module.getFunction("harvoSamplerReadingTime"));
            stillReading = reinterpret_cast<void (*)(int)>(module.getFunction("harvoSamplerStillReading"));
            keepingStreams =
                reinterpret_cast<void (*)(int, int)>(module.getFunction("harvoSamplerKeepStreams"));
            readKept = reinterpret_cast<int (*)()>(module.getFunction("harvoSamplerReadKeptStreams"));
        }
    }
    ~SamplerSwitches()
    {
        if (ready())
        {
            readingTime(0);
            stillReading(0);
            keepingStreams(0, 0);
        }
    }
    SamplerSwitches(const SamplerSwitches&) = delete;
    SamplerSwitches& operator=(const SamplerSwitches&) = delete;

    bool ready() const
    {
        return handOvers != nullptr && readingTime != nullptr && stillReading != nullptr &&
               keepingStreams != nullptr && readKept != nullptr;
    }
    // How many states the sampler's processors have been handed so far.
    int stateHandOvers() const { return handOvers(); }
    // Each later hand-over takes this long: its samples being read.
    void readFor(int microseconds) const { readingTime(microseconds); }
    // While on, the sampler is still reading samples and gives no state.
    void keepReading(bool on) const { stillReading(on ? 1 : 0); }
    // While on for their half, the sampler's processors (setState) and controllers
    // (setComponentState) keep (a reference of their own) the stream of each state they take, to
    // read it again later. Off for both, what they kept is let go unread.
    void keepStreams(bool processors, bool controllers) const
    {
        keepingStreams(processors ? 1 : 0, controllers ? 1 : 0);
    }
    // Reads every stream kept so far from its start and lets it go: how many held a whole state
    // block and lived on by the plug-in's own reference alone.
    int readKeptStreams() const { return readKept(); }

private:
    juce::DynamicLibrary module;
    int (*handOvers)() = nullptr;
    void (*readingTime)(int) = nullptr;
    void (*stillReading)(int) = nullptr;
    void (*keepingStreams)(int, int) = nullptr;
    int (*readKept)() = nullptr;
};
#endif
#ifdef HARVO_TEST_SINGLE_BINARY
// Stereo effect written on the bare VST3 interfaces as ONE object that is processor and
// edit controller at once; the factory lists only the component, and the controller
// class the component names cannot be made. Its 68 parameters, identified by their
// indices: the hidden program change "Current Program" (p0), the read-only meter
// "Output Level" (p1), 64 hidden per-controller parameters "MIDI Ch. N CC M" (p2-p65),
// and the user parameters "Gain" (p66, default 0.5: it plays its input times 2 x Gain)
// and "Character" (p67, default 0.25). Its processor ignores a process call of zero
// samples, parameter changes included; its state block holds the processor's values.
inline juce::String singleBundle()
{
    return bundleOf(HARVO_TEST_SINGLE_BINARY);
}

// How many states the single effect's processors have read (setState) so far, through the module
// the plug-in host loads.
class SingleStateReads
{
public:
    SingleStateReads()
    {
        if (module.open(HARVO_TEST_SINGLE_BINARY))
            reads = reinterpret_cast<int (*)()>(module.getFunction("harvoSingleStateReads"));
    }
    bool ready() const { return reads != nullptr; }
    int operator()() const { return reads(); }

private:
    juce::DynamicLibrary module;
    int (*reads)() = nullptr;
};
#endif
#ifdef HARVO_TEST_SINGLE_SPLIT_BINARY
// The single effect again with its edit controller as a class of its own that the
// factory makes; processor and controller each take one connection only.
inline juce::String singleSplitBundle()
{
    return bundleOf(HARVO_TEST_SINGLE_SPLIT_BINARY);
}
#endif
#ifdef HARVO_TEST_UNICODE_BINARY
// Stereo effect written on the bare VST3 interfaces whose class and vendor names hold
// accented Latin, Japanese and Arabic letters (unicodeName, unicodeVendor), its classes
// described in UTF-16 only, as the VST3 SDK's own factory describes classes with such
// names; a separate edit controller with "Gain" (p0, unity at 0.5: it plays its input
// times 2 x Gain).
inline juce::String unicodeBundle()
{
    return bundleOf(HARVO_TEST_UNICODE_BINARY);
}
#endif

// "Harvo Test Unicode öüäéèê-やあ-مرحبًا" and "Harvo Media öüäéèê-やあ-مرحبًا", in UTF-8.
inline constexpr const char* unicodeName =
    "Harvo Test Unicode "
    "\u00f6\u00fc\u00e4\u00e9\u00e8\u00ea-\u3084\u3042-\u0645\u0631\u062d\u0628\u064b\u0627";
inline constexpr const char* unicodeVendor =
    "Harvo Media \u00f6\u00fc\u00e4\u00e9\u00e8\u00ea-\u3084\u3042-\u0645\u0631\u062d\u0628\u064b\u0627";

inline constexpr const char* synthName = "Harvo Test Synth";
inline constexpr const char* effectName = "Harvo Test Effect";
inline constexpr const char* quadName = "Harvo Test Quad";
inline constexpr const char* monoName = "Harvo Test Mono";
inline constexpr const char* monoEffectName = "Harvo Test Mono Effect";
inline constexpr const char* midiName = "Harvo Test Midi";
inline constexpr const char* presetsName = "Harvo Test Presets";
inline constexpr const char* splitName = "Harvo Test Split";
inline constexpr const char* linkedName = "Harvo Test Linked";
inline constexpr const char* samplerName = "Harvo Test Sampler";
inline constexpr const char* statelessName = "Harvo Test Stateless";
inline constexpr const char* singleName = "Harvo Test Single";
inline constexpr const char* singleSplitName = "Harvo Test Single Split";

// Base fixture: the message manager exists for the whole test.
class PluginTest : public ::testing::Test
{
protected:
    juce::ScopedJuceInitialiser_GUI juceInit;
};

inline float peakOf(const juce::AudioBuffer<float>& buffer)
{
    float peak = 0.0f;
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        peak = std::max(peak, buffer.getMagnitude(ch, 0, buffer.getNumSamples()));
    return peak;
}

} // namespace harvo::test
