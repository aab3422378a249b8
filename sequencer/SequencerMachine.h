#pragma once

#include "sequencer/SequencerEvents.h"

#include <cstdint>

namespace vesk
{

struct SequencerTrack;

// What the clock hands a machine for one due step of a track.
struct StepTick
{
    std::int32_t sampleOffset = 0;    // from the block's first sample
    std::uint64_t samplePosition = 0; // on the engine's sample clock
    std::uint8_t step = 0;            // the track's step counter, 0 .. cycle - 1
};

// Call shape of the step and euclidean machines. A call writes at most one trigger, with
// track = trackIndex and sampleOffset = tick.sampleOffset, and returns false only when a trigger
// was due and the trigger list was already full (the trigger is then not written).
class ISequencerMachine
{
public:
    virtual ~ISequencerMachine() = default;
    virtual bool generate(std::uint8_t trackIndex, SequencerTrack& track, const StepTick& tick,
                          SequencerEvents& events) = 0;
};

} // namespace vesk
