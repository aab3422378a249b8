/*
 * Declares the oscillator engine: its voice state, the pool that starts and renders voices, and
 * the level, tone, clipping and blend formulas as free functions. noteOn fills an OscVoice and
 * render consumes it sample by sample, so the struct holds both per-note constants and running
 * state.
 */
#pragma once

#include "sequencer/voices/VoiceCommon.h"

#include <cstdint>

namespace vesk
{

float oscVelocityLevel(int velocity, bool accent) noexcept;
float oscToneCoefficient(double tone, double sr) noexcept;
float oscSoftClip(float x, float drive) noexcept;
float hatBlend(float phi, float b) noexcept;
float bassBlend(float phi, float b, float d) noexcept;
float pluckBlend(float phi, float b, float d, float m) noexcept;
float leadBlend(float phi, float b, float d, float m) noexcept;

// One OSC-1 voice; the default value is an idle voice.
struct OscVoice
{
    bool active = false;
    std::uint8_t track = 0;
    std::uint8_t wave = 0;
    std::uint8_t role = 0;
    float phase = 0.0f;
    float increment = 0.0f;
    // Extra pitch as a multiple of increment: the phase step is (sweep + 1) * increment.
    float sweep = 0.0f;
    float sweepDecay = 0.0f;
    float level = 0.0f;
    float levelDecay = 0.9995f;
    float click = 0.0f;
    float clickDecay = 0.0f;
    float filterLeft = 0.0f;
    float toneCoefficient = 1.0f;
    float gainLeft = 0.5f;
    float gainRight = 0.5f;
    float shape = 0.0f;
    float shape2 = 0.0f;
    // Phase of the right channel's oscillator in the stereo roles; the others leave it at 0.
    float phase2 = 0.0f;
    float increment2 = 0.0f;
    float filterRight = 0.0f;
    // The other end of the filter's movement; equal to toneCoefficient, it holds the filter still.
    float targetCoefficient = 1.0f;
    float filterEnvelope = 0.0f;
    float filterEnvelopeDecay = 0.9995f;
    float drive = 1.0f;
    float lfoPhase = 0.0f;
    float lfoIncrement = 0.0f;
    float crossDepth = 0.0f;
    float lfoDepth = 0.0f;
};

// Sound engine 1, "OSC-1": 32 oscillator voices with a recipe per role.
class OscVoicePool : public VoicePool<OscVoicePool, OscVoice, 32>
{
public:
    void noteOn(const SequencerSong& song, const SequencerNoteOn& note, double sampleRate) noexcept;
    void render(const VoiceRenderContext& context, const VoiceNoteList& notes) noexcept;
};

} // namespace vesk
