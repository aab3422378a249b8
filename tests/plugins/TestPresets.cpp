// "Harvo Test Presets": a drive effect shaped like the framework-built plug-ins
// musicians own. It has a list of programs, so the framework's VST3 wrapper adds a
// "Program" parameter after the bypass switch, and an "Output Level" meter, which the
// wrapper reports as read-only, between its two controls: "Drive" (0.5 is unity gain)
// and "Tone" (a one-pole low-pass, open at 1). The meter only shows its place in the
// list; it never moves.
#include "TestPluginBase.h"

#include <array>
#include <cmath>

namespace harvo::testplugins
{
namespace
{

struct Preset
{
    const char* name;
    float drive;
    float tone;
};

// The first program holds the parameters' defaults.
constexpr std::array<Preset, 3> presets{
    {{"Init", 0.5f, 1.0f}, {"Warm", 0.7f, 0.4f}, {"Crushed", 1.0f, 0.1f}}};

class TestPresets final : public TestProcessorBase
{
public:
    TestPresets() : TestProcessorBase(sameInAndOut(juce::AudioChannelSet::stereo()))
    {
        addParameter(drive = unitParameter("drive", "Drive", presets[0].drive));
        addParameter(unitParameter("outputLevel", "Output Level", 0.0f,
                                   juce::AudioParameterFloatAttributes()
                                       .withCategory(juce::AudioProcessorParameter::outputMeter)
                                       .withAutomatable(false)));
        addParameter(tone = unitParameter("tone", "Tone", presets[0].tone));
    }

    int getNumPrograms() override { return static_cast<int>(presets.size()); }
    int getCurrentProgram() override { return current; }
    const juce::String getProgramName(int index) override
    {
        return juce::isPositiveAndBelow(index, getNumPrograms()) ? presets[static_cast<size_t>(index)].name
                                                                 : "";
    }
    void setCurrentProgram(int index) override
    {
        if (!juce::isPositiveAndBelow(index, getNumPrograms()) || index == current)
            return;
        current = index;
        drive->setValueNotifyingHost(presets[static_cast<size_t>(index)].drive);
        tone->setValueNotifyingHost(presets[static_cast<size_t>(index)].tone);
    }

    bool isBusesLayoutSupported(const BusesLayout& layouts) const override
    {
        const auto out = layouts.getMainOutputChannelSet();
        return layouts.getMainInputChannelSet() == out &&
               (out == juce::AudioChannelSet::stereo() || out == juce::AudioChannelSet::mono());
    }

    void prepareToPlay(double, int) override { lowPass.fill(0.0f); }

    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override
    {
        const float gain = drive->get() * 2.0f;
        const float open = tone->get();
        const int channels = juce::jmin(buffer.getNumChannels(), static_cast<int>(lowPass.size()));
        for (int ch = 0; ch < channels; ++ch)
        {
            float* samples = buffer.getWritePointer(ch);
            float& state = lowPass[static_cast<size_t>(ch)];
            for (int i = 0; i < buffer.getNumSamples(); ++i)
            {
                state += open * (samples[i] * gain - state);
                samples[i] = state;
            }
        }
    }

private:
    juce::AudioParameterFloat* drive = nullptr;
    juce::AudioParameterFloat* tone = nullptr;
    std::array<float, 2> lowPass{};
    int current = 0;
};

} // namespace
} // namespace harvo::testplugins

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new harvo::testplugins::TestPresets();
}
