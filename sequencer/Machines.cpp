/*
 * Computes euclidean rhythms and turns step ticks into triggers for two machines. The step machine
 * copies an authored step with its overrides, while the euclidean one tests a pattern computed
 * anew on each tick, so parameter changes act on the next step. Both return true for a rest and
 * false when the trigger list is full.
 */
#include "sequencer/Machines.h"

#include "sequencer/SequencerModel.h"

#include <algorithm>

namespace vesk
{

EuclideanPattern EuclideanRhythm::compute(int steps, int pulses, int rotation) noexcept
{
    EuclideanPattern r;
    const std::int64_t length = std::clamp(steps, 1, 64);
    const std::int64_t hitCount = std::clamp<std::int64_t>(pulses, 0, length);
    // The remainder keeps the sign of the rotation, so -1 over 8 steps is moved up to 7.
    std::int64_t rot = static_cast<std::int64_t>(rotation) % length;
    if (rot < 0)
        rot += length;
    r.length = static_cast<std::int32_t>(length);
    r.pulses = static_cast<std::int32_t>(hitCount);
    r.rotation = static_cast<std::int32_t>(rot);
    // A position is a hit when its multiple of the pulse count, modulo the length, is below the
    // pulse count. For 8 steps and 3 pulses the remainders are 0, 3, 6, 1, 4, 7, 2, 5, which puts
    // hits at 0, 3 and 6.
    if (hitCount > 0)
        for (std::int64_t i = 0; i < length; ++i)
            r.hits[i] = ((i - rot + length) % length) * hitCount % length < hitCount ? 1 : 0;
    return r;
}

bool StepSequencerMachine::generate(std::uint8_t trackIndex, SequencerTrack& track, const StepTick& tick,
                                    SequencerEvents& events)
{
    const int pages = track.playingVariation().pagesInUse();
    // The counter runs across all pages in use, and the page count must be at least 1 for this
    // modulo.
    const int index = tick.step % (pages * kStepsPerPage);
    const SequencerStep* step = track.playingStep(index);
    if (!step || !step->on)
        return true;
    if (events.triggers.full())
        return false;
    SequencerTrigger t;
    t.track = trackIndex;
    t.step = static_cast<std::uint8_t>(index);
    t.sampleOffset = tick.sampleOffset;
    t.accent = false;
    t.seed = 0;
    t.pitchAuthored = step->pitchAuthored;
    t.pitch = step->pitch;
    t.velocityAuthored = step->velocityAuthored;
    t.velocity = step->velocity;
    t.gateAuthored = step->gateAuthored;
    t.gate = step->gate;
    t.probabilityAuthored = step->probabilityAuthored;
    t.probability = step->probability;
    t.repeatsAuthored = step->repeatsAuthored;
    t.repeats = step->repeats;
    return events.triggers.push(t);
}

bool EuclideanSequencerMachine::generate(std::uint8_t trackIndex, SequencerTrack& track, const StepTick& tick,
                                         SequencerEvents& events)
{
    const auto& p = track.params;
    const EuclideanPattern rhythm =
        rhythm_.compute(p.value(ParamId::Steps), p.value(ParamId::Pulses), p.value(ParamId::Rot));
    const int i = tick.step % rhythm.length;
    if (rhythm.hits[i] == 0)
        return true;
    if (events.triggers.full())
        return false;
    SequencerTrigger t; // the five overrides stay unauthored with the step defaults
    t.track = trackIndex;
    // The trigger carries the position in the pattern, so the scheduler's accent for step 0 and
    // its swing for odd steps follow the pattern.
    t.step = static_cast<std::uint8_t>(i);
    t.sampleOffset = tick.sampleOffset;
    return events.triggers.push(t);
}

} // namespace vesk
