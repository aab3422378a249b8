#pragma once

#include "sequencer/SequencerMachine.h"
#include "sequencer/SequencerModel.h"

#include <cstdint>

namespace vesk
{

// Arpeggio modes, chosen by the track's ROT parameter clamped to 0..4.
namespace ArpMode
{
inline constexpr int Up = 0;
inline constexpr int Down = 1;
inline constexpr int UpDown = 2;
inline constexpr int Random = 3;
inline constexpr int AsPlayed = 4;
} // namespace ArpMode

// Turns a track's held notes into one trigger per due step: an authored pitch chosen by the mode and
// octave range (OCT), and the latest note-on's velocity. Keeps no state: the position is the step counter.
class Arpeggiator
{
public:
    bool generate(std::uint8_t trackIndex, const TrackParameterValues& params, const HeldNotes& held,
                  const StepTick& tick, SequencerEvents& events) const noexcept;
};

} // namespace vesk
