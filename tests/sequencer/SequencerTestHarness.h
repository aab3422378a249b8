#pragma once

// A minimal step clock for tests: walks one or more tracks through consecutive blocks, calls each
// track's machine at every due step and schedules the block's notes. It allocates nothing per block.

#include "sequencer/Arpeggiator.h"
#include "sequencer/GenerativeMachine.h"
#include "sequencer/Machines.h"
#include "sequencer/NoteScheduler.h"
#include "sequencer/SequencerModel.h"

#include <array>
#include <cstdint>

namespace vesk::test
{

struct MiniClock
{
    SequencerSong song;
    SequencerEvents events;
    SequencerClock clock;
    StepSequencerMachine stepMachine;
    EuclideanSequencerMachine euclidean;
    GenerativeMachine generative;
    Arpeggiator arpeggiator;
    std::array<GeneratorState, kSequencerTrackCount> generatorState{};
    std::array<HeldNotes, kSequencerTrackCount> heldNotes{};
    std::array<std::uint64_t, kSequencerTrackCount> nextStep{};
    std::array<std::uint8_t, kSequencerTrackCount> counter{};
    std::uint64_t releaseCounter = 0; // the bridge's running counter
    double sampleRate = 48000.0;

    bool callMachine(std::uint8_t t, const StepTick& tick)
    {
        SequencerTrack& track = song.tracks[t];
        switch (track.machine)
        {
            case MachineType::Euclidean:
                return euclidean.generate(t, track, tick, events);
            case MachineType::Step:
                return stepMachine.generate(t, track, tick, events);
            case MachineType::Generative:
                return generative.generate(t, track, generatorState[t], tick, events);
            case MachineType::Arpeggiator:
                return arpeggiator.generate(t, track.params, heldNotes[t], tick, events);
            default:
                return true;
        }
    }

    // One block: clears the events, runs the machines of every track and schedules the notes.
    void block(int numSamples)
    {
        events.clear();
        clock.applyTempo(song.masterValue(ParamId::Tempo));
        const std::uint64_t blockStart = clock.samplePosition;
        const std::uint64_t blockEnd = blockStart + static_cast<std::uint64_t>(numSamples);
        for (std::uint8_t t = 0; t < kSequencerTrackCount; ++t)
        {
            const std::uint64_t stepLen =
                samplesPerStep(song.tracks[t].params.value(ParamId::Div), clock.tempo, sampleRate);
            for (int calls = 0; nextStep[t] < blockEnd && calls < 128; ++calls)
            {
                const StepTick tick{static_cast<std::int32_t>(nextStep[t] - blockStart), nextStep[t],
                                    counter[t]};
                if (!callMachine(t, tick))
                    break;
                nextStep[t] += stepLen;
                counter[t] = static_cast<std::uint8_t>((counter[t] + 1) % song.tracks[t].cycleLength());
            }
        }
        scheduleNotes(song, events, blockStart, numSamples, sampleRate, clock.tempo, releaseCounter);
        clock.advance(numSamples, sampleRate);
        releaseCounter += static_cast<std::uint64_t>(numSamples);
    }
};

} // namespace vesk::test
