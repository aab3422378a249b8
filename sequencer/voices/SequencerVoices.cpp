/*
 * Routes each block's note-ons to the pool of their track's sound engine, then lets all four pools
 * add into the same two output channels. Voices stay in the pool that started them, so changing a
 * track's engine affects only later notes.
 */
#include "sequencer/voices/SequencerVoices.h"

#include "sequencer/SequencerCatalog.h"

namespace vesk
{

// An unknown preset gives role 0, which selects no recipe.
std::uint8_t trackRole(const SequencerTrack& track) noexcept
{
    const VoicePreset* preset = findVoicePreset(track.voicePreset);
    return preset ? preset->role : 0;
}

void SequencerVoices::render(const SequencerSong& song, const SequencerEvents& events, float* const* output,
                             int numSamples, double sampleRate) noexcept
{
    if (!output || !output[0] || !output[1] || numSamples <= 0 || !(sampleRate > 0.0))
        return;

    // The lists are members that outlive the block; without clearing, old notes would start again.
    for (auto& list : lists_)
        list.clear();
    for (const SequencerNoteOn& note : events.noteOns)
    {
        if (note.track >= kSequencerTrackCount)
            continue;
        const int engine = song.tracks[note.track].soundEngine;
        // Engines 1..4 map to lists 0..3; notes for other numbers are dropped.
        if (engine >= 1 && engine <= 4)
            lists_[engine - 1].push(note);
    }

    VoiceRenderContext context;
    context.song = &song;
    context.left = output[0];
    context.right = output[1];
    context.numSamples = numSamples;
    context.sampleRate = sampleRate;
    context.masterGain = static_cast<float>(song.masterValue(ParamId::Master)) / 100.0f;

    // Every pool runs even with an empty list, because voices from earlier blocks must go on
    // sounding. Each pool clamps only its own contribution, so the sum can exceed -1..1.
    osc.render(context, lists_[0]);
    fm.render(context, lists_[1]);
    noise.render(context, lists_[2]);
    sample.render(context, lists_[3]);
}

void SequencerVoices::allNotesOff() noexcept
{
    osc.allNotesOff();
    fm.allNotesOff();
    noise.allNotesOff();
    sample.allNotesOff();
}

void SequencerVoices::resetTrack(std::uint8_t track) noexcept
{
    osc.resetTrack(track);
    fm.resetTrack(track);
    noise.resetTrack(track);
    sample.resetTrack(track);
}

int SequencerVoices::activeVoices(int soundEngine) const noexcept
{
    switch (soundEngine)
    {
        case 1:
            return osc.activeVoices();
        case 2:
            return fm.activeVoices();
        case 3:
            return noise.activeVoices();
        case 4:
            return sample.activeVoices();
        default:
            return 0;
    }
}

} // namespace vesk
