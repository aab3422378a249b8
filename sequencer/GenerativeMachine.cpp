/*
 * Turns a step tick into at most one trigger by rhythm (EUCLID), by a register of hashed bytes
 * (TURING) or by a bounded random walk (WALK). generate first updates the cycle count in
 * GeneratorState, then reads its rows through parameter and runs the branch of the live mode. The
 * register and the walk position carry over from tick to tick, so ticks must arrive in playing
 * order. preview repeats the EUCLID and TURING decisions without changing the state, and both
 * share turingByte and turingPlays so that the display matches what sounds.
 */
#include "sequencer/GenerativeMachine.h"

#include "sequencer/Machines.h"
#include "sequencer/NoteScheduler.h"
#include "sequencer/SequencerCatalog.h"

#include <algorithm>
#include <limits>

namespace vesk
{
namespace
{

std::uint32_t u32(std::int64_t v) noexcept
{
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(v));
}

bool turingPlays(std::uint8_t byte, std::int32_t density) noexcept
{
    // Scales the byte to 0..99, so density 0 plays nothing and 100 plays every byte. Byte 128
    // becomes 50 and needs a density of at least 51.
    return (static_cast<std::int32_t>(byte) * 100) / 256 < density;
}

std::uint8_t turingByte(const std::array<std::uint8_t, 16>& reg, int i, std::int32_t rotate,
                        int length) noexcept
{
    // The second modulo makes a negative rotation land inside the register: i 0, rotate -1 and
    // length 8 give -1, then 7. The length must be 1..16.
    const std::int64_t index = ((static_cast<std::int64_t>(i) + rotate) % length + length) % length;
    return reg[static_cast<std::size_t>(index)];
}

} // namespace

std::int64_t GenerativeMachine::boundWalk(std::int64_t position, std::int64_t lo, std::int64_t hi,
                                          WalkMode mode) noexcept
{
    switch (mode)
    {
        case WalkMode::Pong:
        {
            if (hi <= lo)
                return lo;
            // Reflecting at the bounds repeats with a period of twice the width.
            const std::int64_t width = hi - lo;
            // For bounds 0..10 the period is 20: position 13 gives q 13 and reflects to 7, while
            // -2 gives q 18 and reflects to 2.
            const std::int64_t period = 2 * width;
            const std::int64_t q = ((position - lo) % period + period) % period;
            return q <= width ? lo + q : lo + (period - q);
        }
        case WalkMode::Wrap:
        {
            const std::int64_t span = hi - lo + 1;
            if (span <= 0)
                return lo;
            // Bounds are inclusive, so 0..10 spans 11 positions: 11 wraps to 0 and -1 to 10.
            return lo + (((position - lo) % span) + span) % span;
        }
        default:
            // std::clamp needs ordered bounds; a negative start can put hi below lo, and the
            // position is then lo.
            return std::clamp(position, lo, std::max(lo, hi));
    }
}

std::int32_t GenerativeMachine::parameter(const SequencerTrack& track, GenMode mode,
                                          GenRow generatorRow) noexcept
{
    const int row = static_cast<int>(generatorRow);
    const GeneratorMode* m = findGeneratorMode(mode);
    if (m && row >= 0 && row < m->rowCount && m->rows[row].linked)
        return track.params.value(m->rows[row].linkedParameter);
    return track.generatorParams.at(mode, generatorRow);
}

std::array<std::uint8_t, 16> GenerativeMachine::fillRegister(std::int32_t seed) noexcept
{
    std::array<std::uint8_t, 16> reg{};
    // The bytes depend on the seed alone, which lets preview rebuild the same register without the
    // state.
    const std::uint32_t a = u32(seed) * 0x9E3779B9u;
    for (std::uint32_t k = 0; k < 16; ++k)
        reg[k] = static_cast<std::uint8_t>(hashMix(a ^ (0x54524E47u ^ k * 0x85EBCA6Bu)));
    return reg;
}

void GenerativeMachine::mutateRegister(std::array<std::uint8_t, 16>& reg, std::int32_t seed,
                                       std::int32_t cycles, std::int32_t mutate) noexcept
{
    // Two separate hashes are used per cell: the first decides whether it changes, the second
    // gives its new byte. With mutate 25 a cell changes when its first hash modulo 100 is 0..24.
    // The cycle count is in both, so each cycle draws a new set of changes that the same seed
    // repeats.
    const std::uint32_t c = u32(seed) ^ u32(cycles) * 0xC2B2AE35u;
    const std::uint32_t d = u32(seed) ^ u32(cycles) * 0x165667B1u;
    for (std::uint32_t k = 0; k < 16; ++k)
        if (static_cast<std::int64_t>(hashMix(c ^ (0x4D555441u ^ k * 0x27D4EB2Fu)) % 100u) < mutate)
            reg[k] = static_cast<std::uint8_t>(hashMix(d ^ (0x43454C4Cu ^ k * 0xFD7046C5u)));
}

int GenerativeMachine::cycleLength(const SequencerTrack& track) noexcept
{
    switch (track.generatorMode)
    {
        case GenMode::Euclid:
        {
            const std::int32_t steps = track.generatorParams.at(GenMode::Euclid, GenRow::EuclidSteps);
            return steps >= 2 ? std::min(steps, 255) : 1;
        }
        case GenMode::Turing:
            return std::clamp(track.generatorParams.at(GenMode::Turing, GenRow::TuringLength), 1, 16);
        default:
            return 16;
    }
}

bool GenerativeMachine::generate(std::uint8_t trackIndex, SequencerTrack& track, GeneratorState& state,
                                 const StepTick& tick, SequencerEvents& events) const noexcept
{
    bool firstCall = false;
    bool newCycle = false;
    if (!state.started)
    {
        state.started = true;
        state.cycles = 0;
        state.lastStep = tick.step;
        firstCall = true;
    }
    else
    {
        // A step counter that did not advance has wrapped. Equality counts too, since a cycle of
        // length 1 stays on step 0. The count stops at its maximum instead of overflowing.
        if (tick.step <= state.lastStep)
        {
            newCycle = true;
            if (state.cycles < std::numeric_limits<std::int32_t>::max())
                ++state.cycles;
        }
        state.lastStep = tick.step;
    }

    const GenMode mode = track.generatorMode;
    // The range test relies on Euclid, Turing and Walk being in enum order. Any other mode stays
    // silent, but the cycle state above has already moved on.
    if (mode < GenMode::Euclid || mode > GenMode::Walk)
        return true;
    const std::int32_t seed = parameter(track, mode, GenRow::Seed);
    auto param = [&](GenRow row) { return parameter(track, mode, row); };

    SequencerTrigger t; // overrides unauthored with the step defaults
    t.track = trackIndex;
    t.sampleOffset = tick.sampleOffset;
    t.seed = seed;

    if (mode == GenMode::Euclid)
    {
        const EuclideanPattern rhythm = EuclideanRhythm::compute(
            param(GenRow::EuclidSteps), param(GenRow::EuclidPulses), param(GenRow::EuclidRotate));
        const int i = tick.step % rhythm.length;
        if (rhythm.hits[i] == 0)
            return true;
        t.step = static_cast<std::uint8_t>(i);
    }
    else if (mode == GenMode::Turing)
    {
        // A new seed replaces the register, dropping earlier mutations, and takes precedence over
        // a mutation due on the same tick. registerSeed records which seed the register belongs
        // to, for this test and for preview.
        if (firstCall || seed != state.registerSeed)
        {
            state.turingRegister = fillRegister(seed);
            state.registerSeed = seed;
        }
        else if (newCycle && param(GenRow::TuringLock) == 0 && param(GenRow::TuringMutate) > 0)
        {
            mutateRegister(state.turingRegister, seed, state.cycles, param(GenRow::TuringMutate));
        }
        const int length = std::clamp(param(GenRow::TuringLength), 1, 16);
        const int i = tick.step % length;
        const std::uint8_t byte = turingByte(state.turingRegister, i, param(GenRow::TuringRotate), length);
        if (!turingPlays(byte, param(GenRow::TuringDensity)))
            return true;
        // The byte that passed the density test also sets the pitch, so a low density favours low
        // degrees. With range 12, byte 128 gives 1536 / 255 = 6 and byte 255 gives the full 12.
        // The product is 64-bit and is clamped before it narrows to int.
        const std::int64_t degree = static_cast<std::int64_t>(param(GenRow::TuringRange)) * byte / 255;
        t.step = static_cast<std::uint8_t>(i);
        t.pitchAuthored = true;
        t.pitch =
            scaleDegreeNote(static_cast<int>(std::clamp<std::int64_t>(degree, std::numeric_limits<int>::min(),
                                                                      std::numeric_limits<int>::max())),
                            track.params);
    }
    else
    {
        const auto walkMode = static_cast<WalkMode>(std::clamp(param(GenRow::WalkMode), 0, 3));
        // The limit is used as a modulus below, so it must be at least 1. A limit of 3 gives moves
        // of 1..3.
        const std::uint32_t stepLimit = u32(std::max(1, param(GenRow::WalkStep)));
        const std::int64_t start = param(GenRow::WalkStart);
        const std::int64_t range = param(GenRow::WalkRange);
        if (firstCall || (walkMode == WalkMode::Loop && newCycle))
            state.walkPosition = static_cast<std::int32_t>(start);

        // Loop hashes the step alone and returns to the start each cycle, so its path repeats
        // while the parameters stay the same. The other modes add 16 per finished cycle, the
        // modulus cycleLength gives for WALK, so their draws continue instead of repeating.
        std::uint32_t u = tick.step;
        if (walkMode != WalkMode::Loop)
            u += 16u * u32(state.cycles);
        const std::uint32_t s = u32(seed);
        const std::int64_t move = hashMix(u * 0x85EBCA6Bu ^ s ^ 0x53545250u) % stepLimit + 1;
        // Bias 0 gives an even chance of going up; +50 or more always goes up and -50 or less
        // always down.
        const std::int64_t upChance =
            std::clamp<std::int64_t>(static_cast<std::int64_t>(param(GenRow::WalkBias)) + 50, 0, 100);
        const bool up =
            static_cast<std::int64_t>(hashMix(u * 0x9E3779B9u ^ s ^ 0x57414C4Bu) % 100u) < upChance;
        std::int64_t position = up ? state.walkPosition + move : state.walkPosition - move;

        // The lower bound stops at 0 because scaleDegreeNote plays negative degrees as 0.
        const std::int64_t lo = std::max<std::int64_t>(0, start - range);
        const std::int64_t hi = start + range;
        position = boundWalk(position, lo, hi, walkMode);
        // RETURN is held to its 0..100 range so the pull cannot overflow on a corrupt value.
        const std::int64_t pull = std::clamp(param(GenRow::WalkReturn), 0, 100);
        // Moves the position towards the start by the given percentage. Position 10 with start 4
        // and pull 50 gives 6 * 50 / -100 = -3, so 7. The division truncates, so a distance of 1
        // stays put until the pull reaches 100.
        position = position + ((position - start) * pull) / -100;

        state.walkPosition = static_cast<std::int32_t>(std::clamp<std::int64_t>(
            position, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
        t.step = tick.step;
        t.pitchAuthored = true;
        t.pitch = scaleDegreeNote(state.walkPosition, track.params);
    }

    // The register or walk has already advanced here, so a full list loses the note but not the
    // movement.
    if (events.triggers.full())
        return false;
    return events.triggers.push(t);
}

void GenerativeMachine::preview(const SequencerTrack& track, const GeneratorState& state,
                                std::uint8_t stepCounter, std::uint8_t activityStep,
                                std::array<StepView, kStepsPerPage>& steps) noexcept
{
    const GenMode mode = track.generatorMode;
    EuclideanPattern rhythm;
    std::array<std::uint8_t, 16> reg{};
    int length = 16;
    if (mode == GenMode::Euclid)
    {
        rhythm = EuclideanRhythm::compute(parameter(track, mode, GenRow::EuclidSteps),
                                          parameter(track, mode, GenRow::EuclidPulses),
                                          parameter(track, mode, GenRow::EuclidRotate));
    }
    else if (mode == GenMode::Turing)
    {
        const std::int32_t seed = parameter(track, mode, GenRow::Seed);
        // The live register includes its mutations. If it belongs to another seed, the fresh fill
        // shown is what generate will load on its next tick.
        reg = state.registerSeed == seed ? state.turingRegister : fillRegister(seed);
        length = std::clamp(parameter(track, mode, GenRow::TuringLength), 1, 16);
    }

    for (int k = 0; k < kStepsPerPage; ++k)
    {
        StepView view;
        view.playhead = k == stepCounter;
        view.lastPlayed = k == activityStep;
        if (mode == GenMode::Euclid)
            view.on = k < rhythm.length && rhythm.hits[k] != 0;
        else if (mode == GenMode::Turing)
            view.on = k < length &&
                      turingPlays(turingByte(reg, k, parameter(track, mode, GenRow::TuringRotate), length),
                                  parameter(track, mode, GenRow::TuringDensity));
        else if (mode == GenMode::Walk)
            view.on = true;
        steps[static_cast<std::size_t>(k)] = view;
    }
}

} // namespace vesk
