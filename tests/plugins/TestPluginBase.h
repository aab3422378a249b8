// Shared scaffolding of the test plug-ins: no editor unless a plug-in brings its own,
// one program, and a state block that stores every parameter's normalised value so that
// saving and restoring a plug-in's state brings its parameters back.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace harvo::testplugins
{

class TestProcessorBase : public juce::AudioProcessor
{
public:
    using juce::AudioProcessor::AudioProcessor;

    const juce::String getName() const override { return JucePlugin_Name; }
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return JucePlugin_WantsMidiInput != 0; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram(int) override {}
    const juce::String getProgramName(int) override { return {}; }
    void changeProgramName(int, const juce::String&) override {}
    void releaseResources() override {}

    // State block: the tag "HVTS", the parameter count, then each value as a float.
    void getStateInformation(juce::MemoryBlock& destData) override
    {
        juce::MemoryOutputStream out(destData, false);
        out.writeInt(stateTag);
        const auto& params = getParameters();
        out.writeInt(params.size());
        for (auto* p : params)
            out.writeFloat(p->getValue());
    }

    void setStateInformation(const void* data, int sizeInBytes) override
    {
        juce::MemoryInputStream in(data, static_cast<size_t>(sizeInBytes), false);
        if (sizeInBytes < 8 || in.readInt() != stateTag)
            return;
        const auto& params = getParameters();
        const int count = juce::jmin(in.readInt(), params.size());
        for (int i = 0; i < count && !in.isExhausted(); ++i)
            params[i]->setValueNotifyingHost(in.readFloat());
    }

protected:
    // Main buses of one channel layout in and out, "Input" and "Output", both enabled.
    static BusesProperties sameInAndOut(const juce::AudioChannelSet& layout)
    {
        return BusesProperties().withInput("Input", layout, true).withOutput("Output", layout, true);
    }

    // A parameter from 0 to 1, its identifier at version 1: most parameters of the test plug-ins.
    static juce::AudioParameterFloat*
    unitParameter(const juce::String& id, const juce::String& name, float defaultValue,
                  const juce::AudioParameterFloatAttributes& attributes = {})
    {
        return new juce::AudioParameterFloat(juce::ParameterID{id, 1}, name,
                                             juce::NormalisableRange<float>(0.0f, 1.0f), defaultValue,
                                             attributes);
    }

private:
    static constexpr int stateTag = 0x53545648; // "HVTS" little-endian
};

} // namespace harvo::testplugins
