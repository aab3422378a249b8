#pragma once

#include "sequencer/SequencerMachine.h"
#include "sequencer/SequencerModel.h"

#include <cstdint>

namespace vesk
{

// Arpeggio modes, chosen by the track's ROT parameter clamped to 0..4.
enum class ArpMode
{
    Up = 0,
    Down = 1,
    UpDown = 2,
    Random = 3,
    AsPlayed = 4,
};

// Turns a track's held notes into one trigger per due step: an authored pitch chosen by the mode and
// octave range (OCT), and the latest note-on's velocity. Keeps no state: the position is the step counter.
class Arpeggiator
{
public:
    bool generate(std::uint8_t trackIndex, const TrackParameterValues& params, const HeldNotes& held,
                  const StepTick& tick, SequencerEvents& events) const noexcept;
};

} // namespace vesk
