#pragma once

#include "sequencer/voices/VoiceCommon.h"

#include <cstdint>

namespace vesk
{

float fmVelocityLevel(int velocity, bool accent) noexcept;
float fmSoftClip(float x, float drive) noexcept;

// One FM-2OP voice; the default value is an idle voice.
struct FmVoice
{
    bool active = false;
    std::uint8_t track = 0;
    std::uint8_t role = 0;
    float carrierPhase = 0.0f;
    float modulatorPhase = 0.0f;
    float subPhase = 0.0f;
    float carrierIncrement = 0.0f;
    float modulatorIncrement = 0.0f;
    float subIncrement = 0.0f;
    float level = 0.0f;
    float levelDecay = 0.9995f;
    float index = 0.0f;
    float indexEnvelope = 0.0f;
    float indexEnvelopeDecay = 0.9995f;
    float feedback = 0.0f;
    float lastModulator = 0.0f;
    float subMix = 0.0f;
    float drive = 1.0f;
};

// Sound engine 2, "FM-2OP": 32 two-operator FM voices with modulator feedback. PERC tracks add a
// sub oscillator and a decaying index burst, CHORD tracks a fixed 7:1 ratio; both are soft-clipped.
// The pool's sum goes unpanned to both channels at -3 dB.
class FmVoicePool : public VoicePool<FmVoicePool, FmVoice, 32>
{
public:
    void noteOn(const SequencerSong& song, const SequencerNoteOn& note, double sampleRate) noexcept;
    void render(const VoiceRenderContext& context, const VoiceNoteList& notes) noexcept;
};

} // namespace vesk
