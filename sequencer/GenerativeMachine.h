#pragma once

#include "sequencer/SequencerCatalog.h"
#include "sequencer/SequencerMachine.h"
#include "sequencer/SequencerModel.h"
#include "sequencer/StepView.h"

#include <array>
#include <cstdint>

namespace vesk
{

// Rows of each generator mode's parameters (entry (mode - 1) * 8 + row of GeneratorParameters).
// The walk's boundary modes, chosen by its MODE row clamped to 0..3.
enum class WalkMode
{
    Cont = 0,
    Loop = 1,
    Pong = 2,
    Wrap = 3,
};

// Machine type 3: makes a pattern from the live generator mode's parameters (EUCLID, TURING, WALK).
// All randomness is a hash of the parameters, the seed and the step position; the only state is the
// track's GeneratorState.
class GenerativeMachine
{
public:
    bool generate(std::uint8_t trackIndex, SequencerTrack& track, GeneratorState& state, const StepTick& tick,
                  SequencerEvents& events) const noexcept;

    // The step counter's modulus: EUCLID's STEPS (at least 1), TURING's LENGTH (1..16), else 16.
    static int cycleLength(const SequencerTrack& track) noexcept;

    // The 16 step views of a generative focus track. playhead marks stepCounter, lastPlayed the
    // activity step. The state is only read.
    static void preview(const SequencerTrack& track, const GeneratorState& state, std::uint8_t stepCounter,
                        std::uint8_t activityStep, std::array<StepView, kStepsPerPage>& steps) noexcept;

    // The value of row `row` of the mode: the linked machine parameter for a linked row, else the
    // track's live generator parameter.
    static std::int32_t parameter(const SequencerTrack& track, GenMode mode, GenRow row) noexcept;

    // Keeps a WALK position inside lo..hi: clamped (CONT, LOOP), reflected at the bounds (PONG) or
    // wrapped around (WRAP).
    static std::int64_t boundWalk(std::int64_t position, std::int64_t lo, std::int64_t hi,
                                  WalkMode mode) noexcept;

    // The TURING register filled from a seed, and one mutation of it.
    static std::array<std::uint8_t, 16> fillRegister(std::int32_t seed) noexcept;
    static void mutateRegister(std::array<std::uint8_t, 16>& reg, std::int32_t seed, std::int32_t cycles,
                               std::int32_t mutate) noexcept;
};

} // namespace vesk
