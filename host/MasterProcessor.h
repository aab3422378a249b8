#pragma once

// The one audio processor that the device runs: per block it routes the block's MIDI to the
// 16 tracks, runs every track's chain (voice first, then effects) or its live input, and sums the
// audible tracks under the mute and solo masks into the stereo output.

#include "host/BlockMidiCollector.h"
#include "host/GraphHandOver.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace vesk::host
{

// One track of a graph configuration.
struct TrackChain
{
    // The chain in processing order: the voice first when hasVoice, then the effects.
    std::vector<std::shared_ptr<juce::AudioPluginInstance>> processors;
    // The first processor is the track's voice and receives the track's MIDI.
    bool hasVoice = false;
    // -1: not a live-input track; >= 0: the track's sound is this device input channel (and the next).
    int inputChannelBase = -1;

    // A chain takes part in a block when it runs a processor or a live input.
    bool isActive() const noexcept { return !processors.empty() || inputChannelBase >= 0; }
};

// What the audio thread runs. Never changed after it has been handed to the master processor.
// A default-made configuration (16 empty chains) runs nothing.
struct GraphConfig
{
    static constexpr int numTracks = 16;
    std::array<TrackChain, numTracks> chains;
};

// Renders in-process sequencer MIDI into the master processor's block; called on the audio thread
// exactly once per block while set. The channel of each event selects the track (channel N drives
// track N-1).
class InProcessSequencerSource
{
public:
    // The most events render adds in one block, each a channel message of at most three bytes; the
    // master processor's buffers are sized for it, so a source must never add more.
    static constexpr int maxEventsPerBlock = 1280;

    virtual ~InProcessSequencerSource() = default;
    virtual void render(juce::MidiBuffer& midi, int numSamples, double sampleRate) = 0;
};

// The play head every hosted plug-in is given: a running 4/4 transport at the current tempo.
class TempoPlayHead : public juce::AudioPlayHead
{
public:
    ~TempoPlayHead() override = default;
    juce::Optional<PositionInfo> getPosition() const override;

    std::atomic<double> bpm{120.0};
    std::atomic<double> sampleRate{44100.0};
    std::atomic<std::int64_t> position{0};
};

class MasterProcessor : public juce::AudioProcessor
{
public:
    static constexpr int numTracks = GraphConfig::numTracks;
    static constexpr int numLiveInputs = 32;
    static constexpr int minimumCapacity = 4096;

    MasterProcessor();
    ~MasterProcessor() override;

    const juce::String getName() const override;
    // The player calls these as the device starts and stops, on whichever thread starts or stops
    // it: the message thread when the engine opens, changes or closes the device and when the
    // framework's JACK device restarts itself because the connections of its ports changed, but
    // the JACK library's own thread when the server went away under a running device. The master's
    // own buffers are prepared at once (no block runs meanwhile). The plug-ins are released and
    // prepared on the message thread only, where their editors paint, their parameters are read
    // and the graph is rebuilt: a stop on another thread hands their release over to it (see
    // releaseHandedOver), and a start on the message thread prepares every plug-in of the current
    // graph at the device's rate and block size, since the stop before it switched them off.
    void prepareToPlay(double sampleRate, int maximumBlockSize) override;
    void releaseResources() override;
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram(int index) override;
    const juce::String getProgramName(int index) override;
    void changeProgramName(int index, const juce::String& newName) override;
    void getStateInformation(juce::MemoryBlock& destData) override;
    void setStateInformation(const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported(const BusesLayout& layouts) const override;

    // Operations for the engine, message thread, each a single atomic access.
    void requestPanic() noexcept { panicRequested.store(true); }
    void setGraph(const GraphConfig* config) noexcept { graph.store(config); }
    std::uint64_t blocksStarted() const noexcept { return graph.blocksStarted(); }
    double currentSampleRate() const noexcept { return sampleRate.load(); }
    int currentBlockSize() const noexcept { return blockSize.load(); }
    // The rate and block size the plug-ins of the graph were last prepared at, which a plug-in
    // joining them is prepared at too. A device block longer than that reaches them in pieces.
    double plugInSampleRate() const noexcept { return plugInRate.load(); }
    int plugInBlockSize() const noexcept { return plugInBlock.load(); }
    void setKeyboardTrack(int track) noexcept { keyboardTrack.store(track); }
    int currentKeyboardTrack() const noexcept { return keyboardTrack.load(); }
    void setMuteSoloMasks(std::uint32_t muteMask, std::uint32_t soloMask) noexcept
    {
        muteSoloMasks.store((static_cast<std::uint64_t>(muteMask) << 32) | soloMask);
    }
    std::uint64_t currentMuteSoloMasks() const noexcept { return muteSoloMasks.load(); }
    void setSequencerSource(InProcessSequencerSource* source) noexcept { sequencerSource.store(source); }
    InProcessSequencerSource* currentSequencerSource() const noexcept { return sequencerSource.load(); }
    void setTempo(double beatsPerMinute) noexcept { playHead.bpm.store(beatsPerMinute); }
    double tempo() const noexcept { return playHead.bpm.load(); }

    BlockMidiCollector& sequencerCollector() noexcept { return sequencerMidiCollector; }
    BlockMidiCollector& keyboardCollector() noexcept { return keyboardMidiCollector; }
    TempoPlayHead& tempoPlayHead() noexcept { return playHead; }

    // Message thread: releases the plug-ins of the current graph if a device stop on another thread
    // handed that over and it has not been done yet. It runs by itself from a posted message; the
    // engine calls it too as it stops, when no message may come any more. A device start since the
    // stop (a device chosen again) has done it already, before anything was prepared again, or, on
    // another thread, dropped it.
    void releaseHandedOver();
    bool releaseHandedOverPending() const noexcept { return releaseOwed.load(); }
    // Whether the plug-ins of the current graph were switched off when the device stopped and have
    // not been prepared since (a start prepares them again): a block run on them now makes nothing
    // and carries no edit. Message thread only.
    bool plugInsSwitchedOff() const noexcept { return switchedOff; }

    // The graph hand-over point (pointer, block counter, in-block flag) for the engine's publisher.
    ConfigExchange<GraphConfig>& graphExchange() noexcept { return graph; }

    // The panic sequence: on channels 1-16 all-sound-off, all-notes-off and a note-off for every
    // note, all at sample 0 (16 x 130 events).
    static void buildPanicBuffer(juce::MidiBuffer& midi);

private:
    // The posted message that carries a stop on another thread over to the message thread. Made
    // beforehand, so the stopping thread only raises a flag and posts it; deleted with the master
    // on the message thread, after which a message still queued does nothing.
    class ReleaseHandOver : public juce::AsyncUpdater
    {
    public:
        explicit ReleaseHandOver(MasterProcessor& m) : master(m) {}
        ~ReleaseHandOver() override { cancelPendingUpdate(); }
        void handleAsyncUpdate() override { master.releaseHandedOver(); }

    private:
        MasterProcessor& master;
    };

    void runBlock(float* const* channels, int numChannels, int numSamples);
    void refillPanicMidi() noexcept;
    void preparePlugIns(double rate, int block);
    bool graphHoldsPlugIns() const;
    void releasePlugIns();

    ConfigExchange<GraphConfig> graph;
    std::atomic<int> keyboardTrack{0};
    std::atomic<std::uint64_t> muteSoloMasks{0};
    std::atomic<bool> panicRequested{false};
    std::atomic<double> sampleRate{44100.0};
    std::atomic<int> blockSize{512};
    std::atomic<double> plugInRate{44100.0};
    std::atomic<int> plugInBlock{512};
    std::array<juce::AudioBuffer<float>, numTracks> trackBuffers;
    juce::AudioBuffer<float> liveInput;
    int capacity = 0; // samples every block buffer holds; a longer device block runs in pieces
    int previousKeyboardTarget = 0;
    juce::MidiBuffer emptyMidi;
    juce::MidiBuffer panicMidi;
    juce::MidiBuffer panicTemplate; // built once per prepare; panicMidi is refilled from it
    std::array<juce::MidiBuffer, numTracks> trackMidi;
    BlockMidiCollector sequencerMidiCollector;
    BlockMidiCollector keyboardMidiCollector;
    std::atomic<InProcessSequencerSource*> sequencerSource{nullptr};
    juce::MidiBuffer sequencerMidi;
    juce::MidiBuffer keyboardMidi;
    TempoPlayHead playHead;
    std::atomic<bool> releaseOwed{false}; // a stop on another thread left the release to the message thread
    bool switchedOff = false;             // see plugInsSwitchedOff; message thread only
    ReleaseHandOver releaseHandOver{*this};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MasterProcessor)
};

} // namespace vesk::host
