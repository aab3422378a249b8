// The project's own VST3 test plug-ins (built from tests/plugins) and a fixture that
// gives each test the message manager plug-in creation needs.
#pragma once

#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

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

inline constexpr const char* synthName = "Harvo Test Synth";
inline constexpr const char* effectName = "Harvo Test Effect";
inline constexpr const char* quadName = "Harvo Test Quad";
inline constexpr const char* monoName = "Harvo Test Mono";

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
