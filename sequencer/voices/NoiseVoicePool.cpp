/*
 * Plays notes as bursts of filtered noise made of two parts, a body and a short snap, each with
 * its own decay. noteOn seeds the voice's generator, fills in general settings and then lets the
 * track's role override some of them. For each sample, renderNoiseVoice draws white noise, colours
 * it, runs three one-pole low-pass filters, mixes them by role and soft-clips the body and snap
 * together. The pool's noteCounter feeds every seed, so after allNotesOff sets it to 0 the same
 * sequence of notes gets the same seeds again.
 */
#include "sequencer/voices/NoiseVoicePool.h"

#include "sequencer/SequencerCatalog.h"
#include "sequencer/SequencerTables.h"

#include <algorithm>
#include <cmath>

namespace vesk
{
float noiseSample(std::uint32_t& state) noexcept
{
    state = noiseStep(state);
    // The 24-bit value runs 0..16777215, and dividing by half of that maximum gives exactly 0..2,
    // so both -1 and 1 can be reached.
    return static_cast<float>(static_cast<double>(state & 0xFFFFFFu) / 8388607.5 - 1.0);
}

std::uint32_t noiseSeed(const SequencerNoteOn& note, std::uint32_t counter) noexcept
{
    const std::uint32_t track = note.track;
    const std::uint32_t step = note.step;
    const std::uint32_t velocity = note.velocity;
    const std::uint32_t key = note.note;
    // Each field has its own multiplier, so equal numbers in two fields do not cancel in the XOR.
    // Unsigned multiplication wraps by definition, and the final noiseStep guarantees a nonzero
    // state.
    return noiseStep(((track + 1u) * 0x85EBCA6Bu) ^ ((step + 1u) * 0xC2B2AE35u) ^
                     (velocity * 0x165667B1u + 0xB4768E6Fu) ^ (key * 0x27D4EB2Fu + 0xA5239E1Fu) ^
                     (counter * 0x1B873593u) ^ 0x9E3779B9u);
}

float noiseVelocityLevel(int velocity, bool accent, std::int32_t vel) noexcept
{
    const double v = velocity / 127.0;
    // The track's VEL sets how strongly note velocity counts, from 0.18 to 0.56. With VEL 100, a
    // velocity of 127 gives about 0.48 without accent. Even the largest accented result at
    // velocity 127 is 0.7, so the 0.75 ceiling only acts above that velocity.
    const double sensitivity = std::clamp(vel, 0, 127) / 127.0 * 0.38 + 0.18;
    return static_cast<float>(std::min(0.75, v * v * sensitivity * (accent ? 1.25 : 1.0)));
}

float noiseToneCoefficient(std::int32_t tone, double sr) noexcept
{
    const double t = std::clamp(tone, 0, 100) / 100.0;
    // Squaring gives finer control at the dark end: tone 0, 50 and 100 give 500, 4750 and 17500
    // Hz. The clamp above also absorbs the negative tones noteOn can pass after subtracting an
    // offset.
    const double hz = t * t * 17000.0 + 500.0;
    const double c = 1.0 - std::exp(-2.0 * 3.14159265358979323846 * hz / voiceSampleRate(sr));
    return static_cast<float>(std::clamp(c, 0.003, 1.0));
}

float noiseSoftClip(float x, float drive) noexcept
{
    // Drive 0..1 becomes a gain of 1..6, and the result stays inside ±1. Even at drive 0 the curve
    // compresses: an input of 1 comes out as 0.5.
    const float y = (5.0f * drive + 1.0f) * x;
    return y / (std::fabs(y) + 1.0f);
}

void NoiseVoicePool::noteOn(const SequencerSong& song, const SequencerNoteOn& note,
                            double sampleRate) noexcept
{
    if (note.track >= kSequencerTrackCount)
        return;
    const SequencerTrack& track = song.tracks[note.track];
    const TrackParameterValues& p = track.params;
    const std::uint8_t role = trackRole(track);
    const double sr = voiceSampleRate(sampleRate);
    const std::int32_t tone = p[ParamId::Tone];
    const std::int32_t decay = p[ParamId::Decay];
    const double snapAmount = std::clamp(p[ParamId::Voice1], 0, 100) / 100.0;

    Voice& v = startVoice(note.track);
    v.role = role;
    // The counter is read before it rises, so the first note after a reset uses 0. A note refused
    // by the track check does not advance it.
    v.noiseState = noiseSeed(note, noteCounter);
    ++noteCounter;

    const double level = noiseVelocityLevel(note.velocity, note.accent, p[ParamId::Vel]);
    v.level = static_cast<float>(level);
    v.levelDecay = decayFactorMs(decay, sr);
    // The snap starts as a share of the body level, so it follows velocity too. A higher snap
    // amount makes it louder but shorter: the decay time falls from 13 ms at 0 to 1 ms at 100.
    v.snap = static_cast<float>(level * snapAmount);
    v.snapDecay = decayFactorSeconds((1.0 - snapAmount) * 0.012 + 0.001, sr);
    // With TONE 50 the three cutoffs are 4750, about 1563 and about 2241 Hz. The third filter is
    // subtracted from its input during rendering, so its cutoff sets where the high-passed part
    // begins.
    v.coefficient1 = noiseToneCoefficient(tone, sr);
    v.coefficient2 = noiseToneCoefficient(tone / 2, sr);
    v.coefficient3 = noiseToneCoefficient(tone - 18, sr);
    v.snapMix = 2.5f;
    v.gainA = 1.0f;
    v.gainB = 1.0f;
    v.outputLevel = 0.75f;
    v.color = static_cast<std::uint8_t>(std::clamp(p[ParamId::Voice0], 0, 2));
    v.drive = static_cast<float>(std::clamp(p[ParamId::Voice3], 0, 24) / 24.0);

    // This has to follow the general settings, because a role replaces only the fields it names;
    // Role::Noise, for instance, keeps levelDecay and coefficient2 from above. Roles without a
    // case keep them all.
    switch (role)
    {
        case Role::Texture:
            v.levelDecay = decayFactorMs(std::min(decay, 58), sr);
            // The min keeps the snap from starting above the body level: the factor 1.08 reaches
            // that limit from Voice1 at 93.
            v.snap = static_cast<float>(level * std::min(1.08 * snapAmount, 1.0));
            v.snapDecay = decayFactorSeconds((1.0 - snapAmount) * 0.0045 + 0.0008, sr);
            v.coefficient3 = noiseToneCoefficient(tone - 8, sr);
            v.snapMix = 3.4f;
            v.gainA = 0.74f;
            v.gainB = 0.7f;
            v.outputLevel = 0.68f;
            break;
        case Role::Noise:
            v.snap = static_cast<float>(level * std::min(0.78 * snapAmount, 1.0));
            v.snapDecay = decayFactorSeconds((1.0 - snapAmount) * 0.01 + 0.0035, sr);
            v.coefficient3 = noiseToneCoefficient(tone - 14, sr);
            v.snapMix = 2.3f;
            v.gainA = 0.92f;
            v.gainB = 1.1f;
            v.outputLevel = 0.7f;
            break;
        case Role::Ambience:
            v.coefficient2 = noiseToneCoefficient(tone / 3, sr);
            v.coefficient3 = noiseToneCoefficient(tone - 28, sr);
            v.gainA = 1.16f;
            v.gainB = 0.95f;
            v.outputLevel = 0.72f;
            // This role keeps the general snap level and decay, but its snap gain rises with the
            // snap amount from 2.8 to 3.6.
            v.snapMix = static_cast<float>(0.8 * snapAmount + 2.8);
            break;
        case Role::Fx:
            // Long DECAY settings are cut to 36 here, and the snap's decay time lies between 0.55
            // and 3.05 ms, the shortest of the roles.
            v.levelDecay = decayFactorMs(std::min(decay, 36), sr);
            v.snap = static_cast<float>(level * std::min(1.12 * snapAmount, 1.0));
            v.snapDecay = decayFactorSeconds((1.0 - snapAmount) * 0.0025 + 0.00055, sr);
            v.coefficient3 = noiseToneCoefficient(tone - 4, sr);
            v.snapMix = 4.1f;
            v.gainA = 0.54f;
            v.gainB = 0.42f;
            v.outputLevel = 0.62f;
            break;
        case Role::Misc:
            // Integer division: TONE 80 becomes 20 and puts the second filter at 1180 Hz.
            v.coefficient2 = noiseToneCoefficient(tone / 4, sr);
            v.coefficient3 = noiseToneCoefficient(tone - 36, sr);
            v.snap = static_cast<float>(level * std::min(0.52 * snapAmount, 1.0));
            v.snapDecay = decayFactorSeconds((1.0 - snapAmount) * 0.018 + 0.006, sr);
            v.snapMix = 1.8f;
            v.gainA = 1.2f;
            v.gainB = 1.18f;
            v.outputLevel = 0.76f;
            break;
        default:
            break;
    }
}

namespace
{

// One sample of one voice.
float renderNoiseVoice(NoiseVoice& v) noexcept
{
    const float c = noiseSample(v.noiseState);
    v.pink += (c - v.pink) * 0.08f;
    // The factor 0.995 leaks the running sum back towards zero so an offset cannot build up for
    // good, and the clamp bounds what a long run in one direction could still reach.
    v.brown = std::clamp(v.brown * 0.995f + c * 0.018f, -1.0f, 1.0f);
    float g = c;
    if (v.color == 1)
        g = v.pink * 1.15f + c * 0.45f;
    else if (v.color == 2)
        g = v.brown * 1.8f + v.pink * 0.22f;
    v.filter1 += (g - v.filter1) * v.coefficient1;
    v.filter2 += (g - v.filter2) * v.coefficient2;
    v.filter3 += (g - v.filter3) * v.coefficient3;
    // Subtracting the low-passed signal from its input leaves the high part.
    const float h = g - v.filter3;

    float x = v.filter1;
    switch (v.role)
    {
        case Role::Texture:
            x = h * 0.82f + v.filter1 * 0.18f;
            break;
        case Role::Noise:
            x = v.filter1 * 0.42f + h * 0.58f;
            break;
        case Role::Ambience:
            x = h * 0.28f + v.filter2 * 0.72f;
            break;
        case Role::Fx:
            x = h * 0.92f - v.filter2 * 0.18f;
            break;
        case Role::Misc:
            x = v.filter2 * 0.82f + v.filter1 * 0.26f + h * 0.08f;
            break;
        default:
            break;
    }
    // Body and snap share one clipper, so a strong snap squeezes the body under it. The snap uses
    // the raw white sample, so colour and filters do not dull its attack.
    const float u = noiseSoftClip(x * v.gainA * v.level * v.gainB + v.snap * c * v.snapMix, v.drive);
    const float out = u * v.outputLevel;

    v.level *= v.levelDecay;
    v.snap *= v.snapDecay;
    // Both parts must have faded, since either can outlast the other: a short DECAY may end the
    // body while the snap still sounds. The sample in out is already computed and is still
    // returned.
    if (v.level < 0.0001f && v.snap < 0.0001f)
        v = NoiseVoice{};
    return out;
}

} // namespace

void NoiseVoicePool::render(const VoiceRenderContext& context, const VoiceNoteList& notes) noexcept
{
    renderVoices(context, notes, [](Voice& v) noexcept { return renderNoiseVoice(v); });
}

} // namespace vesk
