#pragma once

// The built-in voices of the sequencer: one pool per sound engine (1 OSC-1, 2 FM-2OP, 3 NOISE,
// 4 SAMPLE). Each pool follows the shape described in VoiceCommon.h.
//
// The FM-2OP, NOISE and SAMPLE pools live in their own headers in this folder:
//   FmVoicePool.h     defines vesk::FmVoicePool     (32 voices)
//   NoiseVoicePool.h  defines vesk::NoiseVoicePool  (12 voices)
//   SampleVoicePool.h defines vesk::SampleVoicePool (32 voices, holding the vesk::SampleBank)
// A program built without one of them gets a silent pool of the same size in its place. After adding
// one of those headers, rebuild the files that include this one (touch it) so they pick it up.

#include "sequencer/voices/OscVoicePool.h"
#include "sequencer/voices/VoiceCommon.h"

#if __has_include("sequencer/voices/FmVoicePool.h")
#include "sequencer/voices/FmVoicePool.h"
#define HARVO_HAS_FM_VOICES 1
#endif
#if __has_include("sequencer/voices/NoiseVoicePool.h")
#include "sequencer/voices/NoiseVoicePool.h"
#define HARVO_HAS_NOISE_VOICES 1
#endif
#if __has_include("sequencer/voices/SampleVoicePool.h")
#include "sequencer/voices/SampleVoicePool.h"
#define HARVO_HAS_SAMPLE_VOICES 1
#endif

#include <cstdint>

namespace vesk
{

#ifndef HARVO_HAS_FM_VOICES
struct FmVoicePool : SilentVoicePool<32>
{
};
#endif
#ifndef HARVO_HAS_NOISE_VOICES
struct NoiseVoicePool : SilentVoicePool<12>
{
};
#endif
#ifndef HARVO_HAS_SAMPLE_VOICES
struct SampleVoicePool : SilentVoicePool<32>
{
};
#endif

class SequencerVoices
{
public:
    // Starts the block's note-ons on the pools of their tracks' sound engines and adds the pools'
    // output to the two channels. Without both channels, with no samples or with a sample rate <= 0
    // nothing starts, nothing advances and nothing is written.
    void render(const SequencerSong& song, const SequencerEvents& events, float* const* output,
                int numSamples, double sampleRate) noexcept;
    void allNotesOff() noexcept;
    void resetTrack(std::uint8_t track) noexcept;
    // Active voices of the pool of sound engine 1..4; 0 for any other number.
    int activeVoices(int soundEngine) const noexcept;

    OscVoicePool osc;
    FmVoicePool fm;
    NoiseVoicePool noise;
    SampleVoicePool sample;

private:
    VoiceNoteList lists_[4];
};

} // namespace vesk
