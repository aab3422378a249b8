/*
 * Turns the triggers of one audio block into note-ons, with offsets inside the block, and
 * note-offs with absolute due times. scheduleNotes takes each trigger through mute, probability,
 * swing, timing jitter, pitch and repeats, using the track's parameters where the trigger authored
 * nothing. Chance comes from hashes of the trigger, its position and a tag, so the same input
 * gives the same notes. The saturating helpers keep very long steps from overflowing, and
 * chooseScaleNote and scaleDegreeNote share degreeNote for pitch.
 */
#include "sequencer/NoteScheduler.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vesk
{
namespace
{

constexpr std::int64_t kInt64Max = std::numeric_limits<std::int64_t>::max();
// Degree offsets indexed by the step modulo 8, so the table must keep eight entries.
constexpr int kContour[8] = {0, 0, 1, 0, 2, 1, 0, 3};

std::uint32_t u32(std::int64_t v) noexcept
{
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(v));
}

// floor(a * m / d) without overflow for a <= INT64_MAX and 0 <= m <= d.
std::uint64_t mulDiv(std::uint64_t a, std::uint64_t m, std::uint64_t d) noexcept
{
    // For 22050 * 50 / 200 the whole part gives 110 * 50 = 5500 and the remainder 50 * 50 / 200 =
    // 12, together 5512.
    return a / d * m + (a % d) * m / d;
}

std::int64_t saturatingAdd(std::int64_t a, std::uint64_t b) noexcept
{
    if (b > static_cast<std::uint64_t>(kInt64Max))
        return kInt64Max;
    const auto sb = static_cast<std::int64_t>(b);
    // Only a positive a can overflow here; a start made negative by jitter just moves up.
    if (a > 0 && sb > kInt64Max - a)
        return kInt64Max;
    return a + sb;
}

std::uint64_t saturatingMul(std::uint64_t a, std::uint64_t b) noexcept
{
    // The cap is the signed maximum because saturatingAdd works with signed sums. Testing a for
    // zero first avoids dividing by it.
    if (a != 0 && b > static_cast<std::uint64_t>(kInt64Max) / a)
        return static_cast<std::uint64_t>(kInt64Max);
    return a * b;
}

std::uint8_t clampNote(std::int64_t note) noexcept
{
    return static_cast<std::uint8_t>(std::clamp<std::int64_t>(note, 0, 127));
}

std::uint8_t degreeNote(const Scale& scale, std::int64_t degree, const TrackParameterValues& p) noexcept
{
    const std::int64_t count = scale.count;
    // The degree must not be negative, as its remainder indexes the intervals. In a seven-note
    // scale degree 9 is interval 2 one octave up, added to base note 48 and the two track offsets.
    const std::int64_t note = scale.intervals[degree % count] + 12 * (degree / count) + 48 +
                              p.value(ParamId::Root) + p.value(ParamId::Voice3);
    return clampNote(note);
}

} // namespace

std::uint64_t samplesPerStep(int div, double tempo, double sampleRate) noexcept
{
    if (tempo <= 0.0 || sampleRate <= 0.0)
        return 1;
    const int d = std::clamp(div, 0, 6);
    // A step lasts 4 / 2^d beats: div 4 at tempo 120 and 48000 Hz gives 0.25 * 48000 * 60 / 120 =
    // 6000 samples.
    const double length = 4.0 / static_cast<double>(1 << d) * sampleRate * 60.0 / tempo;
    // A NaN or huge length is sorted out before llround, whose result must fit a signed 64-bit
    // value. The final maximum keeps the step at 1 sample or more.
    std::uint64_t rounded = 0;
    if (std::isnan(length) || length <= 0.0)
        rounded = 0;
    else if (length >= 9.2e18)
        rounded = static_cast<std::uint64_t>(kInt64Max);
    else
        rounded = static_cast<std::uint64_t>(std::llround(length));
    return std::max<std::uint64_t>(rounded, 1);
}

std::uint32_t triggerHash(const SequencerTrigger& t, std::uint64_t position, std::uint32_t tag) noexcept
{
    // Both halves of the position enter the hash, and the tag separates the draws for probability,
    // timing and velocity made from one trigger.
    const std::uint32_t x =
        static_cast<std::uint32_t>(t.step) * 0xC2B2AE35u ^ static_cast<std::uint32_t>(t.track) * 0x85EBCA6Bu ^
        static_cast<std::uint32_t>(position >> 32) ^ static_cast<std::uint32_t>(position) * 0x9E3779B9u ^
        static_cast<std::uint32_t>(t.seed) ^ tag;
    return hashMix(x);
}

std::int32_t triggerJitter(const SequencerTrigger& t, std::uint64_t position, std::uint32_t tag,
                           std::int32_t range) noexcept
{
    if (range <= 0)
        return 0;
    // Range 3 gives modulus 7 and results -3..3. Even the largest int32 range fits, since its
    // modulus is exactly the uint32 maximum.
    const std::uint32_t modulus = 2u * static_cast<std::uint32_t>(range) + 1u;
    const std::uint32_t h = triggerHash(t, position, tag) % modulus;
    return static_cast<std::int32_t>(static_cast<std::int64_t>(h) - range);
}

bool passesProbability(const SequencerTrigger& t, int percent, std::uint64_t position) noexcept
{
    // The ends skip the hash: 0 never plays and 100 always does.
    if (percent <= 0)
        return false;
    if (percent >= 100)
        return true;
    return triggerHash(t, position, kProbabilityTag) % 100u < static_cast<std::uint32_t>(percent);
}

std::uint32_t scaleNoteHash(int trackIndex, std::uint8_t step, std::int32_t seed,
                            const TrackParameterValues& p) noexcept
{
    // The playing position is left out, unlike in triggerHash, so a step keeps its note on every
    // pass until one of these inputs changes.
    const std::uint32_t x =
        u32(p.value(ParamId::Root)) * 0xC2B2AE35u ^ u32(p.value(ParamId::Spread)) * 0x165667B1u ^
        u32(p.value(ParamId::Scale)) * 0x27D4EB2Fu ^ u32(p.value(ParamId::Voice3)) * 0xFD7046C5u ^
        u32(p.value(ParamId::Oct)) * 0xD3A2646Cu ^ u32(trackIndex) * 0x9E3779B9u ^
        static_cast<std::uint32_t>(step) * 0x85EBCA6Bu ^ u32(seed);
    return hashMix(x);
}

std::uint8_t chooseScaleNote(int trackIndex, std::uint8_t step, std::int32_t seed,
                             const TrackParameterValues& p) noexcept
{
    const Scale& scale = scaleForValue(p.value(ParamId::Scale));
    const std::int64_t count = scale.count;
    const std::int64_t spread = p.value(ParamId::Spread);
    const std::int64_t span = count * p.value(ParamId::Oct);
    // SPREAD decides how many of the available degrees are used. Seven notes over 2 octaves give
    // span 14; spread 50 gives m = 50 * 13 / 100 = 6, so range 7. Spread 0 leaves only degree 0.
    const std::int64_t m = spread * (span - 1) / 100;
    const std::int64_t range = std::max<std::int64_t>(span < m + 1 ? span : m + 1, 1);

    std::int64_t degree = 0;
    if (range >= 2)
    {
        const std::int64_t base = kContour[step % 8] % range;
        const std::int64_t stride = std::max<std::int64_t>(spread / 25, 1);
        const std::int64_t w = spread / 34;
        std::int64_t jitter = 0;
        if (w >= 1)
            jitter = static_cast<std::int64_t>(scaleNoteHash(trackIndex, step, seed, p) %
                                               static_cast<std::uint32_t>(2 * w + 1)) -
                     w;
        // Each further group of eight steps climbs by the stride. With spread 50 and range 7 the
        // stride is 2 and the jitter -1..1, so step 11 has base 0 and lands on degree 1..3.
        degree = std::clamp<std::int64_t>(jitter + (step / 8) * stride + base, 0, range - 1);
    }
    return degreeNote(scale, degree, p);
}

std::uint8_t scaleDegreeNote(int degree, const TrackParameterValues& p) noexcept
{
    return degreeNote(scaleForValue(p.value(ParamId::Scale)), std::max(degree, 0), p);
}

bool scheduleNotes(const SequencerSong& song, SequencerEvents& events, std::uint64_t blockStart,
                   int numSamples, double sampleRate, double tempo, std::uint64_t releaseBase) noexcept
{
    // The negated comparison also catches a NaN sample rate. Having nothing to schedule counts as
    // success.
    if (numSamples <= 0 || !(sampleRate > 0.0) || events.triggers.count == 0)
        return true;

    const auto swing = static_cast<std::uint64_t>(std::clamp(song.masterValue(ParamId::Swing), 0, 75));
    const auto triggerCount = std::min<std::uint64_t>(events.triggers.count, kSequencerEventCapacity);
    const std::int64_t lastSample = numSamples - 1;

    for (std::uint64_t i = 0; i < triggerCount; ++i)
    {
        const SequencerTrigger& trig = events.triggers.items[i];
        // The track number indexes the song's tracks, so one out of range is skipped before use.
        if (trig.track >= kSequencerTrackCount)
            continue;
        const SequencerTrack& track = song.tracks[trig.track];
        if (track.muted)
            continue;
        const TrackParameterValues& p = track.params;

        const std::uint64_t stepLen = samplesPerStep(p.value(ParamId::Div), tempo, sampleRate);
        const auto offset = static_cast<std::uint32_t>(trig.sampleOffset);
        // The hashes use this position before swing and jitter, so neither changes whether a
        // trigger plays.
        const std::uint64_t position = blockStart + offset;

        const int probability = trig.probabilityAuthored ? trig.probability : p.value(ParamId::Prob);
        if (!passesProbability(trig, probability, position))
            continue;

        std::int64_t start = offset;
        // Swing delays odd steps by up to 75 / 200 of a step: 50 on a 6000-sample step adds 1500
        // samples.
        if (trig.step % 2 == 1)
            start += static_cast<std::int64_t>(mulDiv(stepLen, swing, 200));
        const auto rndTime = static_cast<std::uint64_t>(std::clamp(p.value(ParamId::RndTime), 0, 100));
        // RndTime 100 allows half a step either way. The range is capped to fit the 32-bit
        // argument of triggerJitter.
        const std::uint64_t timeRange = mulDiv(stepLen, rndTime, 200);
        const auto timeRange32 = static_cast<std::int32_t>(std::min<std::uint64_t>(
            timeRange, static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())));
        start += triggerJitter(trig, position, kTimingTag, timeRange32);

        const int repeats =
            std::clamp<int>(trig.repeatsAuthored ? trig.repeats : p.value(ParamId::Repeat), 1, 8);
        const int gate = std::clamp<int>(trig.gateAuthored ? trig.gate : p.value(ParamId::Gate), 1, 100);
        // Repeats share the step and the gate applies to each share: 6000 samples with 4 repeats
        // and gate 50 give a span of 1500 and a length of 750. A note lasts at least 1 sample.
        const std::uint64_t span = stepLen / static_cast<std::uint64_t>(repeats);
        const std::uint64_t length =
            std::max<std::uint64_t>(mulDiv(span, static_cast<std::uint64_t>(gate), 100), 1);

        const std::uint8_t note =
            trig.pitchAuthored ? clampNote(trig.pitch) : chooseScaleNote(trig.track, trig.step, trig.seed, p);
        // Step 0 is accented even when the trigger does not ask for it.
        const bool accented = trig.accent || trig.step == 0;
        std::int64_t baseVelocity = trig.velocityAuthored ? trig.velocity : p.value(ParamId::Vel);
        if (accented)
            baseVelocity += p.value(ParamId::Accent);
        // The random range is a percentage of the accented velocity: 100 with RndVel 20 varies by
        // up to 20 either way.
        const std::int64_t velocityRange = baseVelocity * std::clamp(p.value(ParamId::RndVel), 0, 100) / 100;
        const auto velocityRange32 = static_cast<std::int32_t>(
            std::clamp<std::int64_t>(velocityRange, 0, std::numeric_limits<std::int32_t>::max()));

        for (int j = 0; j < repeats; ++j)
        {
            std::int64_t on = saturatingAdd(start, saturatingMul(span, static_cast<std::uint64_t>(j)));
            // Note-on offsets must lie in this block, so a start that jitter made negative becomes
            // 0.
            on = std::clamp<std::int64_t>(on, 0, lastSample);

            // Adding the repeat number to the position gives each repeat its own velocity draw.
            const std::int64_t velocity =
                baseVelocity +
                triggerJitter(trig, position + static_cast<std::uint64_t>(j), kVelocityTag, velocityRange32);

            SequencerNoteOn noteOn;
            noteOn.track = trig.track;
            noteOn.step = trig.step;
            noteOn.note = note;
            // The lower limit is 1 because MIDI treats a note-on with velocity 0 as a note-off.
            noteOn.velocity = static_cast<std::uint8_t>(std::clamp<std::int64_t>(velocity, 1, 127));
            noteOn.sampleOffset = static_cast<std::int32_t>(on);
            noteOn.accent = accented;
            // A note is started only when its note-off can be held too, so none is left hanging.
            if (events.noteOffs.full() || !events.noteOns.push(noteOn))
                return false;

            SequencerNoteOff noteOff;
            noteOff.track = trig.track;
            noteOff.note = note;
            // The due time counts from releaseBase and the clamped offset, so it can lie beyond
            // this block.
            noteOff.dueSample = releaseBase + static_cast<std::uint64_t>(on) + length;
            if (!events.noteOffs.push(noteOff))
                return false;
        }
    }
    return true;
}

} // namespace vesk
