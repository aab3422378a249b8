#pragma once

#include "sequencer/SequencerMachine.h"

#include <cstdint>

namespace vesk
{

// PULSES hits spread as evenly as possible over STEPS positions, rotated later by ROT.
struct EuclideanPattern
{
    std::uint8_t hits[64] = {};
    std::int32_t length = 1;
    std::int32_t pulses = 0;
    std::int32_t rotation = 0;
};

class EuclideanRhythm
{
public:
    // Steps are read as 1..64, pulses as 0..length, any rotation as rotation mod length.
    static EuclideanPattern compute(int steps, int pulses, int rotation) noexcept;
};

// Plays the authored steps of the playing variation, page after page.
class StepSequencerMachine final : public ISequencerMachine
{
public:
    bool generate(std::uint8_t trackIndex, SequencerTrack& track, const StepTick& tick,
                  SequencerEvents& events) override;
};

// Plays the euclidean rhythm of the track's STEPS, PULSES and ROT.
class EuclideanSequencerMachine final : public ISequencerMachine
{
public:
    bool generate(std::uint8_t trackIndex, SequencerTrack& track, const StepTick& tick,
                  SequencerEvents& events) override;

private:
    EuclideanRhythm rhythm_;
};

} // namespace vesk
