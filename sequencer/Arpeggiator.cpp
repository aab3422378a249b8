/*
 * Picks one held note for a due step and emits it as a trigger. generate asks HeldNotes::arpNote
 * for the pitch; that folds the step counter into a position, splits it into an octave and a note
 * index, and reads the note through sortedNote or in stored order. Nothing is kept between steps,
 * so the same step, notes and parameters give the same pitch, except in Random, which also hashes
 * the sample position.
 */
#include "sequencer/Arpeggiator.h"

#include <algorithm>

namespace vesk
{

std::uint8_t HeldNotes::sortedNote(std::uint8_t index, bool descending) const noexcept
{
    // An insertion sort into a local copy leaves the stored order intact, which AsPlayed reads
    // directly. An index past the last held note gives the last sorted one.
    const int n = std::min<int>(count, 8);
    if (n == 0)
        return 0;
    std::uint8_t sorted[8] = {};
    for (int i = 0; i < n; ++i)
    {
        const std::uint8_t v = notes[static_cast<std::size_t>(i)];
        int j = i;
        while (j > 0 && (descending ? sorted[j - 1] < v : sorted[j - 1] > v))
        {
            sorted[j] = sorted[j - 1];
            --j;
        }
        sorted[j] = v;
    }
    return sorted[std::min<int>(index, n - 1)];
}

std::uint8_t HeldNotes::arpNote(const TrackParameterValues& params, const StepTick& tick,
                                std::uint8_t trackIndex) const noexcept
{
    const auto mode = static_cast<ArpMode>(std::clamp(params.value(ParamId::Rot), 0, 4));
    const auto octaves = static_cast<std::uint8_t>(std::clamp(params.value(ParamId::Oct), 1, 4));
    const auto n = static_cast<std::uint8_t>(std::min<int>(count, 8));
    if (n == 0)
        return 0;
    // UpDown plays its end notes once per turn: three held notes take 2 * 3 - 2 = 4 positions with
    // sorted indexes 0, 1, 2, 1. With OCT 2 the total is 8, and step 7 plays index 1 an octave up.
    // The largest total, 4 * 14 = 56, fits the byte.
    const auto cycleLength = static_cast<std::uint8_t>(mode == ArpMode::UpDown && n > 1 ? 2 * n - 2 : n);
    const auto total = static_cast<std::uint8_t>(octaves * cycleLength);
    const auto h = static_cast<std::uint8_t>(total == 0 ? 0 : tick.step % total);

    std::uint8_t octave = 0;
    std::uint8_t note = 0;
    switch (mode)
    {
        case ArpMode::Down:
            octave = static_cast<std::uint8_t>(h / n);
            note = sortedNote(static_cast<std::uint8_t>(h % n), true);
            break;
        case ArpMode::UpDown:
            if (n <= 1)
            {
                octave = static_cast<std::uint8_t>(h / n);
                note = sortedNote(static_cast<std::uint8_t>(h % n), false);
            }
            else
            {
                const auto k = static_cast<std::uint8_t>(h % cycleLength);
                octave = static_cast<std::uint8_t>(h / cycleLength);
                const auto index = static_cast<std::uint8_t>(k < n ? k : cycleLength - k);
                note = sortedNote(index, false);
            }
            break;
        case ArpMode::Random:
        {
            // The sample position is part of the hash so that the same step can give another note
            // when it comes round again.
            const std::uint32_t r = hashMix(static_cast<std::uint32_t>(tick.step) * 0x9E3779B9u ^
                                            static_cast<std::uint32_t>(trackIndex) * 0x85EBCA6Bu ^
                                            static_cast<std::uint32_t>(tick.samplePosition));
            const auto hr = static_cast<std::uint8_t>(r % total);
            octave = static_cast<std::uint8_t>(hr / n);
            note = sortedNote(static_cast<std::uint8_t>(hr % n), false);
            break;
        }
        case ArpMode::AsPlayed:
            octave = static_cast<std::uint8_t>(h / n);
            note = notes[static_cast<std::size_t>(h % n)];
            break;
        default: // up
            octave = static_cast<std::uint8_t>(h / n);
            note = sortedNote(static_cast<std::uint8_t>(h % n), false);
            break;
    }
    return static_cast<std::uint8_t>(std::min(note + 12 * octave, 127));
}

bool Arpeggiator::generate(std::uint8_t trackIndex, const TrackParameterValues& params, const HeldNotes& held,
                           const StepTick& tick, SequencerEvents& events) const noexcept
{
    // No held notes is an ordinary rest and returns true; false means that the trigger list had no
    // room.
    if (held.count == 0)
        return true;
    const std::uint8_t note = held.arpNote(params, tick, trackIndex);
    if (events.triggers.full())
        return false;
    SequencerTrigger t;
    t.track = trackIndex;
    t.step = tick.step;
    t.sampleOffset = tick.sampleOffset;
    t.pitchAuthored = true;
    t.pitch = note;
    t.velocityAuthored = true;
    t.velocity = held.velocity;
    return events.triggers.push(t);
}

} // namespace vesk
