#pragma once

// A sequencer link driven block by block, with the notes it emits recorded.

#include "sequencer/SequencerLink.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace vesk::test
{

struct EmittedNote
{
    bool on = false;
    int channel = 0;
    int note = 0;
    float velocity = 0.0f;
    int offset = 0;
    std::uint64_t block = 0;
};

class RecordingSink final : public SequencerMidiSink
{
public:
    void noteOn(int channel, int note, float velocity, int offset) noexcept override
    {
        notes.push_back({true, channel, note, velocity, offset, block});
    }
    void noteOff(int channel, int note, int offset) noexcept override
    {
        notes.push_back({false, channel, note, 0.0f, offset, block});
    }
    std::vector<EmittedNote> notes;
    std::uint64_t block = 0;
};

struct LinkFixture
{
    std::unique_ptr<SequencerLink> link = std::make_unique<SequencerLink>();
    RecordingSink sink;
    double sampleRate = 48000.0;

    SequencerEngine& engine() { return link->engine; }
    SequencerTrack& track(int t) { return link->engine.song.tracks[static_cast<std::size_t>(t)]; }

    // Applies a command at once, as the bridge does at the start of a block.
    void apply(SequencerCommandType type, int index = 0, float value = 0.0f)
    {
        link->engine.apply(SequencerCommand(type, index, value));
    }

    void block(int numSamples = 512)
    {
        link->renderBlock(numSamples, sampleRate, sink);
        ++sink.block;
    }

    // Switches a step on in the live page (and its stored copy) of a track.
    void stepOn(int t, int step)
    {
        track(t).livePage.steps[static_cast<std::size_t>(step)].on = true;
        track(t).storeLivePage();
    }

    // Every track except `keep` gets machine 0, which keeps its clock but plays nothing.
    void silenceOthers(int keep)
    {
        for (int t = 0; t < kSequencerTrackCount; ++t)
            if (t != keep)
                track(t).machine = MachineType{0};
    }
};

} // namespace vesk::test
