/*
 * Synthesises the oscillator voices, with a separate recipe for each voice role. noteOn does the
 * costly work once per note: it turns the track's parameters into increments, per-sample decay
 * factors and filter coefficients and stores them in the voice. renderOscVoice then advances that
 * voice one sample at a time, using the blend functions, the soft clipper and a one-pole low-pass
 * filter. Both switch on the voice's role, so a field read by a render branch must be set in the
 * matching noteOn case or work at its default. The level alone decides when a voice ends.
 */
#include "sequencer/voices/OscVoicePool.h"

#include "sequencer/SequencerCatalog.h"

#include <algorithm>
#include <cmath>

namespace vesk
{
namespace
{

float clampf(float x, float lo, float hi) noexcept
{
    return std::min(std::max(x, lo), hi);
}

float tri(float phi) noexcept
{
    return waveSample(1, phi);
}

float saw(float phi) noexcept
{
    return waveSample(2, phi);
}

} // namespace

// Squaring the velocity makes soft notes much quieter: velocity 64 without accent gives 0.504 *
// 0.504 * 0.28, about 0.071, and 127 gives 0.28, or 0.42 with accent. The 0.75 cap acts only on
// velocities well above 127.
float oscVelocityLevel(int velocity, bool accent) noexcept
{
    const float v = static_cast<float>(velocity) / 127.0f;
    return std::min(0.75f, v * v * (accent ? 0.42f : 0.28f));
}

// Maps tone 0..100 to a cutoff and then to the coefficient k of the one-pole filter y += (x - y) *
// k. The square gives the low end of the control finer steps: tone 50 gives 0.25 * 11000 + 120 =
// 2870 Hz, which is about 0.313 at 48000. The lower limit of 0.001 keeps the filter moving, and 1
// passes the input unchanged.
float oscToneCoefficient(double tone, double sr) noexcept
{
    const double t = std::clamp(tone, 0.0, 100.0) / 100.0;
    const double hz = t * t * 11000.0 + 120.0;
    const double c = 1.0 - std::exp(-2.0 * 3.14159265358979323846 * hz / voiceSampleRate(sr));
    return static_cast<float>(std::clamp(c, 0.001, 1.0));
}

// A drive below 1 counts as 1, so this never reduces the input before shaping. The result
// approaches but never reaches 1 / 0.65, about 1.54; an input of 1 at drive 1 gives 1 / 1.65,
// about 0.61.
float oscSoftClip(float x, float drive) noexcept
{
    const float y = std::max(1.0f, drive) * x;
    return y / (std::fabs(y) * 0.65f + 1.0f);
}

float hatBlend(float phi, float b) noexcept
{
    const float c = clampf(b, 0.04f, 0.22f);
    return std::sin(phi) * (1.0f - c) + tri(phi) * c * 0.78f + saw(2.0f * phi) * c * 0.16f;
}

// The three weights add up to 1 for every b, because q takes what h and g leave and its own limits
// are not reached. With b = 0.22, g is 0.1816, h is raised from 0.0384 to 0.12 and q becomes
// 0.6984. The saws run at about three and seven semitones above phi, shifted by d. All layers
// derive from the same phi, so they restart together when the caller wraps it.
float bassBlend(float phi, float b, float d) noexcept
{
    const float e = clampf(b, 0.15f, 0.5f);
    const float g = clampf(0.28f * e + 0.12f, 0.12f, 0.26f);
    const float h = clampf(e - g, 0.12f, 0.34f);
    const float q = clampf(1.0f - h - g, 0.44f, 0.76f);
    return saw((d + 1.1892071f) * phi) * h + tri(phi) * q + saw((0.5f * d + 1.4983071f) * phi) * g;
}

// m, a slow modulator in -1..1, moves both the brightness b and the overtone ratios slightly. The
// fundamental's weight q has a floor of 0.42, so the weights can add up to more than 1: at b1 =
// 0.64, f is 0.24, g is 0.4 and q is raised from 0.36 to 0.42, in total 1.06. The caller's clamp
// bounds the result.
float pluckBlend(float phi, float b, float d, float m) noexcept
{
    const float b1 = clampf(b + 0.055f * m, 0.18f, 0.64f);
    const float f = clampf(0.25f * b1 + 0.08f, 0.08f, 0.24f);
    const float g = clampf(b1 - f, 0.1f, 0.4f);
    const float q = clampf(1.0f - g - f, 0.42f, 0.82f);
    return std::sin((d + 2.0f + 0.018f * m) * phi) * g + tri(phi) * q +
           tri((d + 3.0f + 0.012f * m) * phi) * f;
}

// Crossfades a sine fundamental with a triangle near the octave; the two weights always add up to
// 1. m shifts the balance by up to 0.025 and the triangle's ratio by up to 0.006.
float leadBlend(float phi, float b, float d, float m) noexcept
{
    const float e = clampf(b + 0.025f * m, 0.1f, 0.46f);
    return tri((d + 2.0f + 0.006f * m) * phi) * e + std::sin(phi) * (1.0f - e);
}

void OscVoicePool::noteOn(const SequencerSong& song, const SequencerNoteOn& note, double sampleRate) noexcept
{
    // Checked before the track is indexed and before startVoice, so a bad track neither reads out
    // of range nor steals a sounding voice.
    if (note.track >= kSequencerTrackCount)
        return;
    const double sr = voiceSampleRate(sampleRate);
    const SequencerTrack& track = song.tracks[note.track];
    const TrackParameterValues& p = track.params;

    // startVoice resets every field, so the role cases below set only what differs from the
    // defaults.
    Voice& v = startVoice(note.track);
    // This choice is heard only for a voice without a recipe below; the kick and snare cases
    // replace it with the sine.
    v.wave = static_cast<std::uint8_t>(std::clamp(p.value(ParamId::Voice0), 0, 3));
    v.role = trackRole(track);
    // Radians per sample: note 69 is 440 Hz, which at 48000 gives about 0.0576.
    v.increment = static_cast<float>(2.0 * 3.14159265358979323846 * noteToHz(note.note) / sr);
    v.increment2 = v.increment;
    v.level = oscVelocityLevel(note.velocity, note.accent);
    v.levelDecay = decayFactorMs(p.value(ParamId::Decay), sr);
    // With both coefficients equal the filter stands still; a role that wants it to move replaces
    // targetCoefficient.
    v.toneCoefficient = v.targetCoefficient = oscToneCoefficient(p.value(ParamId::Tone), sr);
    const PanGains gains = panGains(p.value(ParamId::Voice1));
    v.gainLeft = gains.left;
    v.gainRight = gains.right;

    const int tone = std::clamp(p.value(ParamId::Tone), 0, 100);
    const float T = static_cast<float>(tone) / 100.0f;
    const float G = static_cast<float>(std::clamp(p.value(ParamId::Gate), 0, 100)) / 100.0f;
    const float S = static_cast<float>(std::clamp(p.value(ParamId::Spread), 0, 100)) / 100.0f;
    // The callers add offsets to the tone, so the sum can pass 100 and is limited here: tone 80
    // with the bass offsets at full gate is 80 + 24 + 28 = 132, taken as 100.
    const auto coef = [&](double x) { return oscToneCoefficient(std::clamp(x, 0.0, 100.0), sr); };
    // Converts an LFO rate in Hz to radians per sample.
    const float twoPiOverSr = static_cast<float>(2.0 * 3.14159265358979323846 / sr);

    switch (v.role)
    {
        case Role::Kick:
            v.wave = 0;
            // The pitch starts at sweep + 1 times the note and falls back to it. At T = 0.5 the
            // sweep is 3.4, so the start is 4.4 times the note's frequency, and at G = 0.5 the
            // excess shrinks to about 37 % every 25 ms.
            v.sweep = 1.8f * T + 2.5f;
            v.sweepDecay = decayFactorSeconds(0.022 * G + 0.014, sr);
            // Scaled by the level so that the click follows velocity and accent.
            v.click = (0.4f * T + 0.24f) * v.level;
            v.clickDecay = decayFactorSeconds(0.0022 * G + 0.001, sr);
            v.drive = 0.22f * T + 1.18f;
            break;
        case Role::Snare:
            v.wave = 0;
            v.sweep = 1.3f * T + 1.5f;
            v.sweepDecay = decayFactorSeconds(0.036 * G + 0.026, sr);
            v.click = (0.18f * T + 0.06f) * v.level;
            v.clickDecay = decayFactorSeconds(0.0048 * G + 0.0024, sr);
            v.drive = 0.14f * T + 1.08f;
            break;
        case Role::Hat:
            v.wave = 0;
            v.shape = 0.11f * T + 0.08f + 0.05f * S;
            v.targetCoefficient = coef(tone + std::trunc(16.0f * G) + 14);
            // The filter starts 90 % of the way from the tone coefficient to the target and closes
            // towards the tone as the envelope decays.
            v.filterEnvelope = 0.9f;
            v.filterEnvelopeDecay = decayFactorSeconds(0.07 * G + 0.045, sr);
            v.drive = 0.34f * T + 1.16f + 0.08f * S;
            break;
        case Role::Bass:
            v.wave = 1;
            v.shape = 0.42f * S + 0.22f;
            v.shape2 = 0.028f * (T - 0.5f);
            v.targetCoefficient = coef(tone + std::trunc(24.0f * G) + 28);
            v.filterEnvelope = 1.0f;
            v.filterEnvelopeDecay = decayFactorSeconds(0.055 * G + 0.035, sr);
            v.click = (0.03f * T + 0.018f) * v.level;
            v.clickDecay = decayFactorSeconds(0.006 * G + 0.004, sr);
            // The second oscillator feeds the right channel. Its phase offset and slight detune
            // make the stereo width, which grows with S: the detune ratio runs from 1.0008 to
            // 1.003.
            v.phase2 = 0.18f * S + 0.025f;
            v.drive = 0.28f * T + 1.12f + 0.14f * S;
            v.increment2 = (0.0022f * S + 1.0008f) * v.increment;
            break;
        case Role::Pluck:
            v.wave = 1;
            v.shape = 0.48f * S + 0.22f;
            v.shape2 = 0.038f * (T - 0.5f);
            v.targetCoefficient = coef(tone + std::trunc(24.0f * S) + 10);
            v.phase2 = 0.42f * S + 0.18f;
            v.increment2 = (0.0032f * S + 1.0018f) * v.increment;
            // The start phase depends on the tone, so every note begins at a repeatable point of
            // the LFO. It stays below 2.05, within the single turn that wrapPhase expects.
            v.lfoPhase = 1.7f * T + 0.35f;
            v.lfoIncrement = twoPiOverSr * (0.32f * S + 0.18f);
            v.crossDepth = 0.07f * S + 0.04f;
            v.lfoDepth = 0.025f * T + 0.028f + 0.04f * S;
            break;
        case Role::Lead:
            v.wave = 0;
            v.shape = 0.34f * S + 0.14f;
            v.shape2 = 0.018f * (T - 0.5f);
            v.targetCoefficient = coef(tone + std::trunc(14.0f * S) + 6);
            v.phase2 = 0.22f * S + 0.08f;
            v.increment2 = (0.0014f * S + 1.0006f) * v.increment;
            v.lfoPhase = 0.9f * T + 0.12f;
            v.lfoIncrement = twoPiOverSr * (0.18f * S + 0.08f);
            v.crossDepth = 0.02f * S + 0.01f;
            v.lfoDepth = 0.006f * T + 0.004f + 0.01f * S;
            break;
        default:
            break;
    }
}

namespace
{

// One sample of one voice.
StereoSample renderOscVoice(OscVoice& v) noexcept
{
    // Each branch computes its output from the current state first and advances phases and
    // envelopes afterwards, so the first sample uses exactly the values noteOn stored.
    float L = 0.0f;
    float R = 0.0f;
    switch (v.role)
    {
        case Role::Hat:
        {
            float x = clampf(hatBlend(v.phase, v.shape) * v.level, -1.0f, 1.0f);
            x = oscSoftClip(x, v.drive);
            // The envelope runs from its start value towards 0 and blends the coefficient from the
            // target to the tone, so the sound darkens.
            const float k =
                clampf((v.targetCoefficient - v.toneCoefficient) * v.filterEnvelope + v.toneCoefficient,
                       0.001f, 1.0f);
            v.filterLeft += (x - v.filterLeft) * k;
            L = R = v.filterLeft;
            v.phase = wrapPhase(v.phase + v.increment);
            v.level *= v.levelDecay;
            v.filterEnvelope *= v.filterEnvelopeDecay;
            break;
        }
        case Role::Bass:
        {
            const float k =
                clampf((v.targetCoefficient - v.toneCoefficient) * v.filterEnvelope + v.toneCoefficient,
                       0.001f, 1.0f);
            // The filter envelope also lifts the level: the factor is 1 at the start of the note
            // and settles at 0.74.
            const float a = (0.26f * v.filterEnvelope + 0.74f) * v.level;
            // The click is a decaying offset, not a waveform. It is added before clamp, soft clip
            // and filter, so all three shape it.
            float xL = clampf(bassBlend(v.phase, v.shape, v.shape2) * a + v.click, -1.0f, 1.0f);
            float xR = clampf(bassBlend(v.phase2, v.shape, 0.82f * v.shape2) * a + v.click, -1.0f, 1.0f);
            xL = oscSoftClip(xL, v.drive);
            xR = oscSoftClip(xR, v.drive);
            v.filterLeft += (xL - v.filterLeft) * k;
            v.filterRight += (xR - v.filterRight) * k;
            L = v.filterLeft;
            R = v.filterRight;
            v.phase = wrapPhase(v.phase + v.increment);
            v.phase2 = wrapPhase(v.phase2 + v.increment2);
            v.filterEnvelope *= v.filterEnvelopeDecay;
            v.level *= v.levelDecay;
            v.click *= v.clickDecay;
            break;
        }
        case Role::Pluck:
        case Role::Lead:
        {
            const bool pluck = v.role == Role::Pluck;
            // s1 and s2 come from one LFO read 1.7 radians apart, so the left and right timbres
            // drift differently.
            const float s1 = std::sin(v.lfoPhase);
            const float s2 = std::sin(v.lfoPhase + 1.7f);
            // Over one LFO turn the argument runs from 0.4 to about 2.72, so m rises from about
            // 0.25 to 1 and returns to about 0.27. The ends nearly meet, which keeps the step at
            // the wrap small; changing 0.37 or 0.4 would widen it.
            const float m = tri(0.37f * v.lfoPhase + 0.4f);
            const float a = saw((pluck ? 5.01f : 3.01f) * v.phase) * (0.45f * m + 0.55f) * v.lfoDepth;
            const float b1 = pluck ? pluckBlend(v.phase, v.shape, v.shape2, s1)
                                   : leadBlend(v.phase, v.shape, v.shape2, s1);
            const float d2 = (pluck ? 0.72f : 0.68f) * v.shape2;
            const float b2 =
                pluck ? pluckBlend(v.phase2, v.shape, d2, s2) : leadBlend(v.phase2, v.shape, d2, s2);
            // m enters with the opposite sign to the left channel's saw, so one side's overtone
            // grows while the other's shrinks.
            const float c = saw((pluck ? 5.06f : 3.03f) * v.phase2) * (0.55f - 0.35f * m) * v.lfoDepth;
            const float xL = clampf(
                (a + b1 + tri((pluck ? 4.02f : 2.51f) * v.phase) * v.crossDepth * m) * v.level, -1.0f, 1.0f);
            const float xR =
                clampf((tri((pluck ? 4.09f : 2.55f) * v.phase2) * v.crossDepth * s2 + c + b2) * v.level,
                       -1.0f, 1.0f);
            // The LFO sine is mapped from -1..1 to 0..1, so the filter swings between the tone and
            // target coefficients for as long as the note lasts.
            const float k =
                clampf((v.targetCoefficient - v.toneCoefficient) * (0.5f * s1 + 0.5f) + v.toneCoefficient,
                       0.001f, 1.0f);
            v.filterLeft += (xL - v.filterLeft) * k;
            v.filterRight += (xR - v.filterRight) * k;
            L = v.filterLeft;
            R = v.filterRight;
            v.phase = wrapPhase(v.phase + v.increment);
            v.phase2 = wrapPhase(v.phase2 + v.increment2);
            v.lfoPhase = wrapPhase(v.lfoPhase + v.lfoIncrement);
            v.level *= v.levelDecay;
            break;
        }
        default:
        {
            // Serves kick, snare and voices without a recipe. The latter keep sweep and click at
            // 0, so they play the chosen wave at constant pitch.
            float x = clampf(waveSample(v.wave, v.phase) * v.level + v.click, -1.0f, 1.0f);
            if (v.role == Role::Kick || v.role == Role::Snare)
                x = oscSoftClip(x, v.drive);
            v.filterLeft += (x - v.filterLeft) * v.toneCoefficient;
            L = R = v.filterLeft;
            v.phase = wrapPhase(v.phase + (v.sweep + 1.0f) * v.increment);
            v.sweep *= v.sweepDecay;
            v.level *= v.levelDecay;
            v.click *= v.clickDecay;
            break;
        }
    }
    const StereoSample out{L * v.gainLeft, R * v.gainRight};
    // Runs after the output is copied, so the last sample is still heard. Clearing the voice makes
    // it idle and free for allocation. An unaccented note of velocity 127 with a 500 ms decay gets
    // here after ln(0.28 / 0.0001) * 0.5, about 4 seconds.
    if (v.level < 0.0001f)
        v = OscVoice{};
    return out;
}

} // namespace

void OscVoicePool::render(const VoiceRenderContext& context, const VoiceNoteList& notes) noexcept
{
    // renderVoices calls noteOn at each note's sample offset and passes on active voices only, so
    // renderOscVoice never has to test for an idle one.
    renderVoices(context, notes, [](Voice& v) noexcept { return renderOscVoice(v); });
}

} // namespace vesk
