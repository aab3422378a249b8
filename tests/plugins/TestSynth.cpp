// "Harvo Test Synth": a small polyphonic instrument. Notes play a sine, square or
// saw wave scaled by "Level"; "Mute" silences it. It carries 40 parameters, among
// them a stepped choice, a boolean, one whose identifier is the single letter "A"
// and one with a long name, so that the host's parameter handling can be checked. Its
// editor has a slider for "Level" and one for "Tone".
#include "TestPluginBase.h"

#include <array>
#include <cmath>

namespace harvo::testplugins
{
namespace
{

class SynthSound : public juce::SynthesiserSound
{
public:
    // Both tests accept everything, so the synth starts a voice for a note-on whatever its number
    // or channel.
    bool appliesToNote(int) override { return true; }
    bool appliesToChannel(int) override { return true; }
};

class SynthVoice : public juce::SynthesiserVoice
{
public:
    // Keeps a reference, so the parameter must outlive the voice. It does: the processor base owns
    // the parameters and is destroyed after the synth member that owns the voices.
    explicit SynthVoice(const juce::AudioParameterChoice& waveParam) : wave(waveParam) {}

    bool canPlaySound(juce::SynthesiserSound*) override { return true; }

    void startNote(int midiNote, float velocity, juce::SynthesiserSound*, int) override
    {
        phase = 0.0;
        // Cycles per sample. Note 69 is 440 Hz, so at 44100 Hz the phase moves by about 0.00998 a
        // sample. The sample rate must have been set through prepareToPlay first.
        increment = juce::MidiMessage::getMidiNoteInHertz(midiNote) / getSampleRate();
        // A quarter of full scale leaves room for chords: four voices at full velocity peak at 1.0
        // together before the level is applied.
        amplitude = 0.25f * velocity;
        tail = 1.0f;
        releasing = false;
    }

    void stopNote(float, bool allowTailOff) override
    {
        // With a tail the voice stays busy and renderNextBlock frees it once it has faded; without
        // one it is freed at once.
        if (allowTailOff)
            releasing = true;
        else
            clearCurrentNote();
    }

    void pitchWheelMoved(int) override {}
    void controllerMoved(int, int) override {}

    void renderNextBlock(juce::AudioBuffer<float>& buffer, int start, int count) override
    {
        if (getCurrentlyPlayingNote() < 0)
            return;
        // Read once per call, so a change of wave takes effect at the next rendered stretch, even
        // within a held note.
        const int shape = wave.getIndex();
        for (int i = start; i < start + count; ++i)
        {
            float s = 0.0f;
            if (shape == 0)
                s = static_cast<float>(std::sin(phase * juce::MathConstants<double>::twoPi));
            else if (shape == 1)
                s = phase < 0.5 ? 1.0f : -1.0f;
            else
                s = static_cast<float>(2.0 * phase - 1.0);
            phase += increment;
            // Keeps phase in 0 to 1, which the square and saw formulas rely on. One subtraction is
            // enough while the increment is below 1.
            if (phase >= 1.0)
                phase -= 1.0;
            const float v = s * amplitude * tail;
            // Adds rather than writes, because the voices share this buffer.
            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                buffer.addSample(ch, i, v);
            if (releasing)
            {
                // An exponential fade per sample: 0.999 to the power n drops below 0.001 after
                // about 6905 samples, roughly 157 ms at 44100 Hz.
                tail *= 0.999f;
                if (tail < 0.001f)
                {
                    clearCurrentNote();
                    return;
                }
            }
        }
    }

private:
    const juce::AudioParameterChoice& wave;
    double phase = 0.0;
    double increment = 0.0;
    float amplitude = 0.0f;
    float tail = 1.0f;
    bool releasing = false;
};

// The synth's own editor: a horizontal slider for "Level" and one for "Tone", so that
// a host's editor window can be driven with the mouse.
class TestSynthEditor final : public juce::AudioProcessorEditor
{
public:
    TestSynthEditor(juce::AudioProcessor& owner, juce::RangedAudioParameter& level,
                    juce::RangedAudioParameter& tone)
        : juce::AudioProcessorEditor(owner)
        , levelAttachment(level, levelSlider)
        , toneAttachment(tone, toneSlider)
    {
        for (auto* slider : {&levelSlider, &toneSlider})
        {
            slider->setSliderStyle(juce::Slider::LinearHorizontal);
            slider->setTextBoxStyle(juce::Slider::NoTextBox, true, 0, 0);
            addAndMakeVisible(slider);
        }
        levelSlider.setName("Level");
        toneSlider.setName("Tone");
        // Comes last because setting the size calls resized(), which lays out the sliders.
        setSize(360, 160);
    }

    void paint(juce::Graphics& g) override { g.fillAll(juce::Colour(0xff2a4d69)); }

    void resized() override
    {
        // 360 x 160 less the margins leaves 320 x 120, filled exactly by 50 + 20 + 50.
        auto area = getLocalBounds().reduced(20);
        levelSlider.setBounds(area.removeFromTop(50));
        area.removeFromTop(20);
        toneSlider.setBounds(area.removeFromTop(50));
    }

private:
    juce::Slider levelSlider;
    juce::Slider toneSlider;
    // Declared after the sliders so that the attachments are built after them and destroyed before
    // them.
    juce::SliderParameterAttachment levelAttachment;
    juce::SliderParameterAttachment toneAttachment;
};

class TestSynth final : public TestProcessorBase
{
public:
    TestSynth()
        : TestProcessorBase(BusesProperties().withOutput("Output", juce::AudioChannelSet::stereo(), true))
    {
        // addParameter takes ownership; the members only point to the parameters. The order of
        // these calls fixes each parameter's index, from 0 for "level" to 39 for the last extra.
        addParameter(level = unitParameter("level", "Level", 0.8f));
        addParameter(wave = new juce::AudioParameterChoice(juce::ParameterID{"wave", 1}, "Wave",
                                                           juce::StringArray{"Sine", "Square", "Saw"}, 0));
        addParameter(mute = new juce::AudioParameterBool(juce::ParameterID{"mute", 1}, "Mute", false));
        addParameter(tone = unitParameter("A", "Tone", 0.25f));
        addParameter(unitParameter("attack", "Attack Time In Milliseconds", 0.1f,
                                   juce::AudioParameterFloatAttributes().withLabel("ms")));
        // Defaults cycle through the tenths: extra 17 starts at 0.7, extra 20 at 0.0.
        for (int i = 5; i < 40; ++i)
            addParameter(unitParameter("extra" + juce::String(i), "Extra " + juce::String(i),
                                       static_cast<float>(i % 10) / 10.0f));

        synth.addSound(new SynthSound());
        // Must follow the creation of the wave parameter, which is dereferenced here. The synth
        // owns the voices, and eight is the limit of notes sounding together.
        for (int v = 0; v < 8; ++v)
            synth.addVoice(new SynthVoice(*wave));
    }

    bool hasEditor() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override { return new TestSynthEditor(*this, *level, *tone); }

    bool isBusesLayoutSupported(const BusesLayout& layouts) const override
    {
        const auto out = layouts.getMainOutputChannelSet();
        return out == juce::AudioChannelSet::stereo() || out == juce::AudioChannelSet::mono();
    }

    void prepareToPlay(double sampleRate, int) override { synth.setCurrentPlaybackSampleRate(sampleRate); }

    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override
    {
        juce::ScopedNoDenormals noDenormals;
        // Needed because the voices add to whatever the buffer holds.
        buffer.clear();
        synth.renderNextBlock(buffer, midi, 0, buffer.getNumSamples());
        // Applied after rendering, so notes keep running and fading while muted, and unmuting
        // picks them up where they have got to.
        const float gain = mute->get() ? 0.0f : level->get();
        buffer.applyGain(gain);
    }

private:
    juce::Synthesiser synth;
    juce::AudioParameterFloat* level = nullptr;
    juce::AudioParameterChoice* wave = nullptr;
    juce::AudioParameterBool* mute = nullptr;
    juce::AudioParameterFloat* tone = nullptr;
};

} // namespace
} // namespace harvo::testplugins

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    // The caller takes ownership of the new processor.
    return new harvo::testplugins::TestSynth();
}
