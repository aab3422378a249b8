#pragma once

#include "sequencer/SequencerEvents.h"
#include "sequencer/SequencerModel.h"

#include <cstdint>

namespace vesk
{

// Purpose tags of the random decisions: "prob", "time" and "velo".
inline constexpr std::uint32_t kProbabilityTag = 0x70726F62u;
inline constexpr std::uint32_t kTimingTag = 0x74696D65u;
inline constexpr std::uint32_t kVelocityTag = 0x76656C6Fu;

// The length of one step in samples for a DIV value (0..6 = 1/1 .. 1/64): the nearest whole number
// (halves away from zero) of 4 / 2^div beats, at least 1. 1 when tempo or sample rate is not positive;
// a result too large for the type saturates.
std::uint64_t samplesPerStep(int div, double tempo, double sampleRate) noexcept;

std::uint32_t triggerHash(const SequencerTrigger& t, std::uint64_t position, std::uint32_t tag) noexcept;
// A value in -range..+range drawn from the trigger's hash; 0 when range <= 0.
std::int32_t triggerJitter(const SequencerTrigger& t, std::uint64_t position, std::uint32_t tag,
                           std::int32_t range) noexcept;
bool passesProbability(const SequencerTrigger& t, int percent, std::uint64_t position) noexcept;

std::uint32_t scaleNoteHash(int trackIndex, std::uint8_t step, std::int32_t seed,
                            const TrackParameterValues& params) noexcept;
// The pitch of a trigger without an authored pitch, from the track's scale, spread and octaves.
std::uint8_t chooseScaleNote(int trackIndex, std::uint8_t step, std::int32_t seed,
                             const TrackParameterValues& params) noexcept;
// The note of a scale degree (negative degrees count as 0) for the track's scale, root and transpose.
std::uint8_t scaleDegreeNote(int degree, const TrackParameterValues& params) noexcept;

// Turns the block's triggers into note-ons and note-offs. blockStart is the engine's sample position
// at the block's first sample (it feeds the random draws); releaseBase is the bridge's running sample
// counter there (note-off times count on it). Uses the song's tracks and its SWING. Returns false when
// an event list overflowed: the rest of the block's triggers are then dropped.
bool scheduleNotes(const SequencerSong& song, SequencerEvents& events, std::uint64_t blockStart,
                   int numSamples, double sampleRate, double tempo, std::uint64_t releaseBase) noexcept;

} // namespace vesk
