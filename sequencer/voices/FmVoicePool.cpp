/*
 * Plays notes as two-operator FM, where a modulator sine with feedback bends the phase of a
 * carrier sine. noteOn does the costly work once: it turns the track's parameters and role into
 * per-sample phase increments, decay factors and mix amounts stored in a voice. renderFmVoice then
 * needs nothing but that voice, advancing it sample by sample until its level has faded and it
 * returns itself to idle.
 */
#include "sequencer/voices/FmVoicePool.h"

#include "sequencer/SequencerCatalog.h"
#include "sequencer/SequencerTables.h"

#include <algorithm>
#include <cmath>

namespace vesk
{
namespace
{

// The modulator of a high note on a wide ratio can step by more than a full turn per sample: wrap
// until the phase is back below 2π so it never grows and loses precision.
float wrapFull(float phase) noexcept
{
    while (phase >= kTwoPi)
        phase -= kTwoPi;
    return phase;
}

} // namespace

float fmVelocityLevel(int velocity, bool accent) noexcept
{
    // Loudness follows the square of velocity: 127 gives 0.24, or 0.36 with accent, and 64 gives
    // about 0.06. The 0.65 ceiling only acts on velocities above 127.
    const double v = velocity / 127.0;
    return static_cast<float>(std::min(0.65, v * v * (accent ? 0.36 : 0.24)));
}

float fmSoftClip(float x, float drive) noexcept
{
    // A drive below 1 counts as 1, so the clipper never attenuates its input first. The output
    // stays within about ±1.82 (1 / 0.55); an input of 1 at drive 1 gives about 0.65.
    const float y = std::max(1.0f, drive) * x;
    return y / (std::fabs(y) * 0.55f + 1.0f);
}

void FmVoicePool::noteOn(const SequencerSong& song, const SequencerNoteOn& note, double sampleRate) noexcept
{
    // Checked before the track is used as an index, and before a voice is taken.
    if (note.track >= kSequencerTrackCount)
        return;
    const SequencerTrack& track = song.tracks[note.track];
    const TrackParameterValues& p = track.params;
    const std::uint8_t role = trackRole(track);
    const double sr = voiceSampleRate(sampleRate);

    Voice& v = startVoice(note.track);
    v.role = role;

    double hz = noteToHz(note.note);
    // Halving the pitch here, ahead of the increments, lowers carrier, modulator and sub together
    // by an octave.
    if (role == Role::Perc)
        hz *= 0.5;
    // Radians per sample: 440 Hz at a rate of 44100 gives about 0.0627.
    const double carrier = 2.0 * 3.14159265358979323846 * hz / sr;
    const double ratio = role == Role::Chord ? 7.0 : std::clamp(p[ParamId::Voice0], 0, 3) + 1.0;
    v.carrierIncrement = static_cast<float>(carrier);
    v.modulatorIncrement = static_cast<float>(ratio * carrier);
    v.subIncrement = static_cast<float>(carrier * 0.5);

    const double i = std::clamp(p[ParamId::Voice1], 0, 100);
    const double t = std::clamp(p[ParamId::Tone], 0, 100);
    double index = 0.0;
    double feedback = 0.0;
    // The same parameters act differently by role: TONE sets the feedback for Perc and Chord,
    // while other roles take it from Voice3 and ignore TONE.
    if (role == Role::Perc)
    {
        index = i / 18.0 + 1.0;
        feedback = std::clamp(t / 160.0 + 0.12, 0.12, 0.74);
    }
    else if (role == Role::Chord)
    {
        index = i / 22.0 + 1.8;
        feedback = std::clamp(t / 220.0 + 0.04, 0.04, 0.46);
    }
    else
    {
        index = i / 25.0;
        feedback = std::clamp(p[ParamId::Voice3], 0, 24) / 24.0;
    }

    v.level = fmVelocityLevel(note.velocity, note.accent);
    v.levelDecay = decayFactorMs(p[ParamId::Decay], sr);

    const double s = std::clamp(p[ParamId::Spread], 0, 100) / 100.0;
    // A second pass scales down and floors the values from the first. For Perc with Voice1 and
    // TONE at 50 and SPREAD 0, index goes from 3.78 to 1.74 and the envelope adds 1.3 at the
    // start, so the note opens at about 3.04 and settles towards 1.74.
    if (role == Role::Perc)
    {
        index = std::max(0.46 * index, 0.7);
        v.indexEnvelope = static_cast<float>(t / 125.0 + 0.9 + 0.42 * s);
        v.indexEnvelopeDecay = decayFactorSeconds(0.035 * s + 0.026, sr);
        v.subMix = static_cast<float>(0.1 * s + 0.34);
        feedback = std::clamp(0.7 * feedback, 0.08, 0.48);
        v.drive = static_cast<float>(t / 300.0 + 1.08);
    }
    else if (role == Role::Chord)
    {
        index = std::max(0.64 * index, 1.25);
        v.indexEnvelope = static_cast<float>(t / 180.0 + 0.78 + 0.26 * s);
        v.indexEnvelopeDecay = decayFactorSeconds(0.026 * s + 0.018, sr);
        feedback = std::clamp(0.62 * feedback, 0.03, 0.3);
        v.drive = static_cast<float>(t / 420.0 + 1.03);
    }
    v.index = static_cast<float>(index);
    v.feedback = static_cast<float>(feedback);
}

namespace
{

// One sample of one voice.
float renderFmVoice(FmVoice& v) noexcept
{
    // Feedback uses the modulator's previous output, since the current one is not known yet.
    const float m = std::sin(v.lastModulator * v.feedback + v.modulatorPhase);
    v.lastModulator = m;
    float y = std::sin((v.indexEnvelope + v.index) * m + v.carrierPhase);
    // The sub sine bypasses the clipper, and subMix crossfades the two so that more sub means less
    // FM.
    if (v.role == Role::Perc)
        y = std::sin(v.subPhase) * v.subMix + (1.0f - v.subMix) * fmSoftClip(y, v.drive);
    else if (v.role == Role::Chord)
        y = fmSoftClip(y, v.drive);
    const float out = y * v.level;

    v.carrierPhase = wrapFull(v.carrierPhase + v.carrierIncrement);
    v.modulatorPhase = wrapFull(v.modulatorPhase + v.modulatorIncrement);
    v.subPhase = wrapFull(v.subPhase + v.subIncrement);
    v.indexEnvelope *= v.indexEnvelopeDecay;
    v.level *= v.levelDecay;
    // The output was taken above, so clearing the voice does not drop its last sample. The default
    // voice is inactive.
    if (v.level < 0.0001f)
        v = FmVoice{};
    return out;
}

} // namespace

void FmVoicePool::render(const VoiceRenderContext& context, const VoiceNoteList& notes) noexcept
{
    // The callback takes the voice by reference because renderFmVoice advances it and may reset
    // it.
    renderVoices(context, notes, [](Voice& v) noexcept { return renderFmVoice(v); });
}

} // namespace vesk
