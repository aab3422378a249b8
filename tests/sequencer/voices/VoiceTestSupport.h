#pragma once

// Small helpers for driving one voice pool directly.

#include "sequencer/SequencerCatalog.h"
#include "sequencer/SequencerModel.h"
#include "sequencer/voices/VoiceCommon.h"

#include <cstdint>
#include <vector>

namespace vesk::test
{

// The first built-in voice preset of a role (0 = the "no preset" entry, role 0).
inline std::uint8_t presetForRole(std::uint8_t role)
{
    if (role == 0)
        return 0;
    for (const VoicePreset& p : voicePresets())
        if (p.role == role)
            return p.id;
    return 0;
}

inline SequencerNoteOn noteOn(std::uint8_t track, std::uint8_t note, std::uint8_t velocity,
                              std::int32_t offset = 0, bool accent = false, std::uint8_t step = 0)
{
    SequencerNoteOn n;
    n.track = track;
    n.note = note;
    n.velocity = velocity;
    n.sampleOffset = offset;
    n.accent = accent;
    n.step = step;
    return n;
}

// A stereo block that a pool renders into.
struct Block
{
    std::vector<float> left;
    std::vector<float> right;
    VoiceRenderContext context;

    Block(const SequencerSong& song, int samples, double sampleRate = 48000.0, float masterGain = 1.0f)
        : left(static_cast<std::size_t>(samples), 0.0f)
        , right(static_cast<std::size_t>(samples), 0.0f)
    {
        context.song = &song;
        context.left = left.data();
        context.right = right.data();
        context.numSamples = samples;
        context.sampleRate = sampleRate;
        context.masterGain = masterGain;
    }
};

inline VoiceNoteList notes(std::initializer_list<SequencerNoteOn> list)
{
    VoiceNoteList l;
    for (const auto& n : list)
        l.push(n);
    return l;
}

} // namespace vesk::test
