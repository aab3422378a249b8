/*
 * Plays windows of the bank's samples. noteOn turns percentages and semitones into a start, an end
 * and a step in frames; rendering then interpolates, scales, filters and advances. Voices hold raw
 * pointers into the bank, so samples must be replaced or cleared through the pool, which idles the
 * affected voices before the next render.
 */
#include "sequencer/voices/SampleVoicePool.h"

#include "sequencer/SequencerTables.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace vesk
{

float sampleVelocityLevel(int velocity, bool accent) noexcept
{
    const double v = velocity / 127.0;
    return static_cast<float>(std::min(0.85, v * v * (accent ? 0.72 : 0.48)));
}

// Tone 50 gives 0.25 * 12000 + 120 = 3120 Hz before conversion to a one-pole coefficient.
float sampleToneCoefficient(double tone, double sr) noexcept
{
    const double t = std::clamp(tone, 0.0, 100.0) / 100.0;
    const double hz = t * t * 12000.0 + 120.0;
    const double c = 1.0 - std::exp(-2.0 * 3.14159265358979323846 * hz / voiceSampleRate(sr));
    return static_cast<float>(std::clamp(c, 0.001, 1.0));
}

void SampleVoicePool::noteOn(const SequencerSong& song, const SequencerNoteOn& note,
                             double sampleRate) noexcept
{
    if (note.track >= kSequencerTrackCount)
        return;
    const SampleData* s = bank.sample(song.trackSampleSlot[note.track]);
    // Returning before startVoice means that a track without a sample never steals a voice.
    if (s == nullptr || s->frames == 0)
        return;

    const TrackParameterValues& p = song.tracks[note.track].params;
    const std::uint64_t startPercent = static_cast<std::uint64_t>(std::clamp(p[ParamId::Voice0], 0, 100));
    const std::uint64_t lengthPercent = static_cast<std::uint64_t>(std::clamp(p[ParamId::Voice1], 1, 100));
    const int pitch = std::clamp(p[ParamId::Voice3], -24, 24);
    const double sr = voiceSampleRate(sampleRate);

    Voice& v = startVoice(note.track);
    v.sample = s;

    const std::uint64_t frames = s->frames;
    // The window always holds at least one frame inside the sample. For 1000 frames, start 25 and
    // length 50 give start 250, span 375 and end 625; start 100 gives frame 999 and span 1.
    const std::uint64_t start = std::min(frames - 1, frames * startPercent / 100);
    const std::uint64_t span = std::max<std::uint64_t>(1, (frames - start) * lengthPercent / 100);
    v.position = static_cast<float>(start);
    v.end = static_cast<float>(std::min(start + span, frames));
    // Combines pitch and rate conversion: a 44100 Hz sample played 12 semitones up at 48000
    // advances 2 * 44100 / 48000 = 1.8375 frames per output sample.
    v.step = static_cast<float>(std::pow(2.0, pitch / 12.0) * s->sampleRate / sr);

    v.level = sampleVelocityLevel(note.velocity, note.accent);
    v.levelDecay = decayFactorMs(p[ParamId::Decay], sr);
    v.coefficient = sampleToneCoefficient(p[ParamId::Tone], sr);
}

namespace
{

// One sample of one voice.
StereoSample renderSampleVoice(SampleVoice& v) noexcept
{
    if (v.sample == nullptr)
        return {};
    const SampleData& s = *v.sample;
    // The negated comparisons also end a voice whose position is NaN.
    if (!(v.position < v.end) || !(v.position < static_cast<float>(s.frames)))
    {
        v = SampleVoice{};
        return {};
    }
    v.filterLeft += (s.interpolate(s.left, v.position) * v.level - v.filterLeft) * v.coefficient;
    v.filterRight += (s.interpolate(s.right, v.position) * v.level - v.filterRight) * v.coefficient;
    const StereoSample out{v.filterLeft, v.filterRight};
    v.position += v.step;
    v.level *= v.levelDecay;
    if (v.level < 0.0001f)
        v = SampleVoice{};
    return out;
}

} // namespace

void SampleVoicePool::render(const VoiceRenderContext& context, const VoiceNoteList& notes) noexcept
{
    renderVoices(context, notes, [](Voice& v) noexcept { return renderSampleVoice(v); });
}

// Compares addresses only and never reads through the pointer, so it may run after the sample has
// been freed.
void SampleVoicePool::releaseVoicesOf(const SampleData* sample) noexcept
{
    for (Voice& v : slots.voices)
        if (v.active && v.sample == sample)
            v = Voice{};
}

SampleResult SampleVoicePool::store(std::uint8_t slot, SampleData&& sample) noexcept
{
    // Fetched before the store, because afterwards the slot yields the new sample. Voices are
    // released only on success, so a rejected sample does not interrupt the sound.
    const SampleData* previous = bank.sample(slot);
    const SampleResult code = bank.store(slot, std::move(sample));
    if (code == SampleResult::Stored && previous != nullptr)
        releaseVoicesOf(previous);
    return code;
}

SampleResult SampleVoicePool::storeShared(std::uint8_t slot, std::shared_ptr<SampleData> sample) noexcept
{
    const SampleData* previous = bank.sample(slot);
    const SampleResult code = bank.storeShared(slot, std::move(sample));
    if (code == SampleResult::Stored && previous != nullptr)
        releaseVoicesOf(previous);
    return code;
}

void SampleVoicePool::clearBank() noexcept
{
    // Voices go first, so none is left pointing at a sample that the bank releases.
    for (Voice& v : slots.voices)
        if (v.sample != nullptr)
            v = Voice{};
    bank.clear();
}

} // namespace vesk
