/*
 * Stands in for a plug-in and leaves evidence a test can check. Each processBlock call updates the
 * counters, copies the incoming MIDI into fixed storage, notes the play head's position, then
 * produces or scales audio by one constant level and clears the MIDI. Tests keep the shared
 * pointer from the factory functions and read the public fields afterwards. Most of those fields
 * are plain, so read them on the processing thread or once it has stopped.
 */
#pragma once

// Small in-process processors for driving the master processor offline. They allocate nothing
// while processing, so they can take part in the allocation-counting tests.

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

namespace harvo::test
{

// At most the first three bytes of a message: an 8-byte one is stored with size 3, so size is the
// stored length, not the original.
struct ReceivedEvent
{
    int position = 0;
    std::array<juce::uint8, 3> bytes{};
    int size = 0;
};

// Records what it was given and writes a constant value on both channels (a voice) or applies a
// gain to what it got (an effect).
class RecordingProcessor : public juce::AudioPluginInstance
{
public:
    enum class Role
    {
        voice,
        effect
    };

    static constexpr int maxRecorded = 4096;

    // A negative channel count picks the role's default and 0 leaves that bus out; inputs 1 and
    // outputs 1 make a mono effect.
    RecordingProcessor(Role r, float value, int inputs = -1, int outputs = 2)
        : juce::AudioPluginInstance(makeBuses(r, inputs, outputs))
        , role(r)
        , level(value)
    {
    }

    // Static because it runs inside the base class initialiser, before role and level exist.
    static BusesProperties makeBuses(Role r, int inputs, int outputs)
    {
        BusesProperties buses;
        const int ins = inputs >= 0 ? inputs : (r == Role::voice ? 0 : 2);
        if (ins > 0)
            buses = buses.withInput("In", juce::AudioChannelSet::canonicalChannelSet(ins), true);
        if (outputs > 0)
            buses = buses.withOutput("Out", juce::AudioChannelSet::canonicalChannelSet(outputs), true);
        return buses;
    }

    void fillInPluginDescription(juce::PluginDescription& d) const override
    {
        d.name = getName();
        d.isInstrument = role == Role::voice;
    }
    const juce::String getName() const override { return role == Role::voice ? "TestVoice" : "TestEffect"; }
    void prepareToPlay(double rate, int block) override
    {
        ++prepareCount;
        preparedRate = rate;
        preparedBlock = block;
    }
    void releaseResources() override
    {
        ++releaseCount;
        // Also counts a release made while no message manager exists.
        if (!juce::MessageManager::existsAndIsCurrentThread())
            releasesOffMessageThread.fetch_add(1);
    }

    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override
    {
        // Raised on entry, so a new count seen from another thread does not mean this block's
        // results are written yet.
        calls.fetch_add(1);
        if (juce::MessageManager::existsAndIsCurrentThread())
            messageThreadCalls.fetch_add(1);
        lastNumSamples = buffer.getNumSamples();
        maxNumSamples = std::max(maxNumSamples, buffer.getNumSamples());
        recordedCount = 0;
        for (const auto meta : midi)
        {
            // Events past the limit are still counted: 5000 events give recordedCount 5000, but
            // only entries 0 to 4095 are stored.
            if (recordedCount < maxRecorded)
            {
                auto& e = recorded[static_cast<size_t>(recordedCount)];
                e.position = meta.samplePosition;
                e.size = std::min(meta.numBytes, 3);
                for (int b = 0; b < e.size; ++b)
                    e.bytes[static_cast<size_t>(b)] = meta.data[b];
            }
            ++recordedCount;
        }
        if (recordedCount > 0)
            ++callsWithMidi;
        totalEvents += recordedCount;

        // Without a play head or a position the previous value stays; a position that lacks a
        // sample time gives -1.
        if (auto* head = getPlayHead())
            if (auto pos = head->getPosition())
                lastSamplePosition = pos->getTimeInSamples().orFallback(-1);

        if (role == Role::voice)
        {
            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                juce::FloatVectorOperations::fill(buffer.getWritePointer(ch), level, buffer.getNumSamples());
        }
        else
        {
            // The gain is applied in place before measuring, so an input peak of 0.5 at level 0.5
            // is recorded as 0.25.
            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                juce::FloatVectorOperations::multiply(buffer.getWritePointer(ch), level,
                                                      buffer.getNumSamples());
            const float magnitude =
                buffer.getNumSamples() > 0 ? buffer.getMagnitude(0, buffer.getNumSamples()) : 0.0f;
            // A separate load and store is enough as long as one thread at a time runs
            // processBlock.
            if (magnitude > peakSeen.load())
                peakSeen.store(magnitude);
            if (buffer.getNumChannels() > 0 && buffer.getNumSamples() > 0)
                lastFirstSample = buffer.getSample(0, 0);
            // A mono buffer has no channel 1, so the right value keeps what it had, initially 0.
            if (buffer.getNumChannels() > 1 && buffer.getNumSamples() > 0)
                lastFirstSampleRight = buffer.getSample(1, 0);
        }
        // Plug-ins may write into the MIDI buffer they are given; make sure that never leaks on.
        midi.clear();
    }

    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return role == Role::voice; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram(int) override {}
    const juce::String getProgramName(int) override { return {}; }
    void changeProgramName(int, const juce::String&) override {}
    void getStateInformation(juce::MemoryBlock&) override {}
    void setStateInformation(const void*, int) override {}

    // Unchecked: keep index below both recordedCount and maxRecorded, since later entries may be
    // left from earlier blocks.
    const ReceivedEvent& event(int index) const { return recorded[static_cast<size_t>(index)]; }

    Role role;
    float level;
    std::atomic<int> calls{0};
    std::atomic<int> messageThreadCalls{0}; // calls made on the message thread
    std::atomic<float> peakSeen{0.0f};      // effects: the loudest sample they were given
    int prepareCount = 0;
    int releaseCount = 0;
    std::atomic<int> releasesOffMessageThread{0}; // releases on another thread than the message thread
    double preparedRate = 0.0;
    int preparedBlock = 0;
    int lastNumSamples = 0;
    int maxNumSamples = 0;
    int recordedCount = 0; // events in the last call
    int callsWithMidi = 0;
    std::int64_t totalEvents = 0;
    std::int64_t lastSamplePosition = -1;
    float lastFirstSample = 0.0f;
    float lastFirstSampleRight = 0.0f;
    // Held inside the object so recording needs no heap, at the cost of about 48 KB per processor.
    std::array<ReceivedEvent, maxRecorded> recorded{};
};

inline std::shared_ptr<RecordingProcessor> makeVoice(float level = 0.5f)
{
    return std::make_shared<RecordingProcessor>(RecordingProcessor::Role::voice, level);
}

// The default gain of 1 passes audio through unchanged.
inline std::shared_ptr<RecordingProcessor> makeEffect(float gain = 1.0f)
{
    return std::make_shared<RecordingProcessor>(RecordingProcessor::Role::effect, gain);
}

} // namespace harvo::test
