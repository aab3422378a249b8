// The bridge's render never allocates: heap calls are counted (tests/support) while the master
// processor runs blocks with the bridge as its source, into the processor's own buffers, across many
// blocks with commands of every family and tempo changes arriving, and in the worst block there is.
#include "sequencer/bridge/SeqToRackSource.h"

#include "host/AudioTestProcessors.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace
{

using vesk::host::GraphConfig;

// The rack side of the audio thread as the program has it: the master processor with its own
// buffers, the bridge as its sequencer source and a voice and an effect on every track.
struct Rack
{
    vesk::host::MasterProcessor master;
    vesk::host::ConfigPublisher<GraphConfig> graphs;
    std::array<std::shared_ptr<harvo::test::RecordingProcessor>, 16> voices;
    juce::AudioBuffer<float> buffer{2, 4096};
    juce::MidiBuffer unused;

    explicit Rack(harvo::studio::SeqToRackSource& bridge)
    {
        // At the longest block the tests run: a longer one would reach the tracks in pieces.
        master.prepareToPlay(44100.0, 4096);
        master.setSequencerSource(&bridge);
        auto config = std::make_shared<GraphConfig>();
        for (int t = 0; t < 16; ++t)
        {
            voices[static_cast<size_t>(t)] = harvo::test::makeVoice(0.1f);
            auto& chain = config->chains[static_cast<size_t>(t)];
            chain.processors = {voices[static_cast<size_t>(t)], harvo::test::makeEffect(0.5f)};
            chain.hasVoice = true;
        }
        graphs.publish(config, &master.graphExchange());
    }

    ~Rack()
    {
        master.setSequencerSource(nullptr);
        master.setGraph(nullptr);
    }

    // One block; returns the heap calls the audio thread made in it.
    long block(int numSamples)
    {
        buffer.setSize(2, numSamples, false, false, true);
        harvo::test::armAllocationCounter();
        master.processBlock(buffer, unused);
        return harvo::test::disarmAllocationCounter().total();
    }

    long eventsReceived() const
    {
        long events = 0;
        for (const auto& voice : voices)
            events += voice->recordedCount;
        return events;
    }
};

} // namespace

TEST(SeqToRackAllocation, RenderAllocatesNothingWithCommandsAndTempoArriving)
{
    using vesk::SequencerCommand;
    using T = vesk::SequencerCommandType;
    auto bridge = std::make_unique<harvo::studio::SeqToRackSource>();
    auto rack = std::make_unique<Rack>(*bridge);

    // Busy tracks: presets with templates, arpeggios with held notes, generative modes.
    for (int t = 0; t < 16; ++t)
    {
        bridge->push(SequencerCommand(T::SetRole, t, static_cast<float>(1 + t % 15)));
        bridge->push(SequencerCommand(T::SetMachine, t, static_cast<float>(1 + t % 4)));
    }
    bridge->push(SequencerCommand(T::Start));

    const SequencerCommand cycle[] = {
        {T::Pad, 3},
        {T::ToggleStep, 5},
        {T::SetStepRepeats, 5, 4},
        {T::AdjustParameter, 3, 2},
        {T::NoteOn, 60, 100},
        {T::NoteOn, 67, 90},
        {T::AddPage},
        {T::SelectPage, 0},
        {T::EditVariation, 2},
        {T::LaunchVariation},
        {T::StoreScene, 1},
        {T::LaunchScene, 1},
        {T::SetGenre, 3, 4},
        {T::SetSoundVariant, 3, 7},
        {T::StepPreset, 0, 1},
        {T::StepPresetRole, 0, -1},
        {T::SetPatternVariant, 3, 5},
        {T::ShiftPage, 0, 3},
        {T::DuplicatePage},
        {T::RemovePage},
        {T::SetSoundEngine, 9, 2},
        {T::CycleMachine},
        {T::StepGeneratorMode, 0, 1},
        {T::NoteOff, 60},
        {T::Stop},
        {T::Start},
        {T::ClearVariation},
        {T::NewVariation},
        {T::LoadRolePreset, 4, 6},
        {T::SetEncoderPage, 0, 1},
    };
    constexpr int kCycle = static_cast<int>(sizeof(cycle) / sizeof(cycle[0]));

    // The counter sees allocations made while armed.
    harvo::test::armAllocationCounter();
    harvo::test::allocateAndFreeOnce();
    ASSERT_EQ(harvo::test::disarmAllocationCounter().total(), 2);

    long counted = 0;
    long notes = 0;
    for (int block = 0; block < 2000; ++block)
    {
        for (int k = 0; k < 5; ++k)
            bridge->push(cycle[(block * 5 + k) % kCycle]);
        if (block % 3 == 0)
            bridge->setTempo(20 + (block * 37) % 320);
        counted += rack->block(512);
        notes += rack->eventsReceived();
        (void)bridge->readSnapshot();
    }
    EXPECT_EQ(counted, 0);
    EXPECT_GT(notes, 2000); // the tracks were busy
}

// The most MIDI one block can carry: 16 tracks stepping at the fastest division and tempo with every
// step repeated the most times (the block's note lists overflow), every held note-off falling due in
// that block, and both device collectors flooded far beyond their share.
TEST(SeqToRackAllocation, TheWorstBlockAllocatesNothing)
{
    using T = vesk::SequencerCommandType;
    auto bridge = std::make_unique<harvo::studio::SeqToRackSource>();
    auto rack = std::make_unique<Rack>(*bridge);
    auto& song = bridge->engine.song;
    for (int t = 0; t < 16; ++t)
    {
        auto& track = song.tracks[static_cast<size_t>(t)];
        track.machine = vesk::MachineType::Step;
        for (auto& step : track.livePage.steps)
        {
            step.on = true;
            step.repeatsAuthored = true;
            step.repeats = 8;
        }
        track.params.values[vesk::ParamId::Div] = 6;
        track.params.values[vesk::ParamId::Gate] = t % 2 == 0 ? 1 : 100;
        track.storeLivePage();
    }
    song.setMasterValue(vesk::ParamId::Tempo, 300);
    bridge->push(vesk::SequencerCommand(T::Start));
    ASSERT_EQ(rack->block(4096), 0);

    const auto flood = [](vesk::host::BlockMidiCollector& collector, int channel)
    {
        const double now = juce::Time::getMillisecondCounterHiRes() * 0.001;
        for (int i = 0; i < 6000; ++i)
        {
            auto note = juce::MidiMessage::noteOn(channel, i % 128, 0.5f);
            note.setTimeStamp(now);
            collector.addMessageToQueue(note);
        }
    };

    long heapCalls = 0;
    long mostEvents = 0;
    for (int block = 0; block < 20; ++block)
    {
        // Every note-off the bridge can hold, all due at the start of the next block.
        const vesk::SequencerNoteOff held{static_cast<std::uint8_t>(block % 16), 60, bridge->sampleCounter};
        bridge->pendingNoteOffs.assign(vesk::SequencerLink::kNoteOffCapacity, held);
        flood(rack->master.sequencerCollector(), 1 + block % 16);
        flood(rack->master.keyboardCollector(), 1);
        rack->master.setKeyboardTrack(block % 16);

        heapCalls += rack->block(4096);
        mostEvents = std::max(mostEvents, rack->eventsReceived());
        EXPECT_GE(bridge->engine.events.noteOns.count, vesk::kSequencerEventCapacity)
            << "the note list overflows";
    }
    EXPECT_EQ(heapCalls, 0);
    // What reached the tracks: the held note-offs, the block's notes and both collectors' shares.
    const long share = static_cast<long>(vesk::host::BlockMidiCollector::bytesPerBlock /
                                         vesk::host::BlockMidiCollector::eventBytes(3));
    EXPECT_GE(mostEvents,
              static_cast<long>(vesk::SequencerLink::kNoteOffCapacity + vesk::kSequencerEventCapacity) +
                  2 * share);
}
