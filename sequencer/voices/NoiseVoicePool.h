#pragma once

#include "sequencer/voices/VoiceCommon.h"

#include <cstdint>

namespace vesk
{

// One xorshift step (13, 17, 5); a result of 0 becomes 0x6D2B79F5 so the generator never sticks.
constexpr std::uint32_t noiseStep(std::uint32_t x) noexcept
{
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x == 0 ? 0x6D2B79F5u : x;
}

// Advances the generator by one step and returns its low 24 bits as a value in -1..1.
float noiseSample(std::uint32_t& state) noexcept;
// The starting state of a noise voice from its note and the pool's note counter.
std::uint32_t noiseSeed(const SequencerNoteOn& note, std::uint32_t counter) noexcept;
float noiseVelocityLevel(int velocity, bool accent, std::int32_t vel) noexcept;
float noiseToneCoefficient(std::int32_t tone, double sr) noexcept;
float noiseSoftClip(float x, float drive) noexcept;

// One NOISE voice; the default value is an idle voice.
struct NoiseVoice
{
    bool active = false;
    std::uint8_t track = 0;
    std::uint8_t role = 0;
    std::uint32_t noiseState = 1;
    float level = 0.0f;
    float levelDecay = 0.9995f;
    float snap = 0.0f;
    float snapDecay = 0.0f;
    float pink = 0.0f;
    float brown = 0.0f;
    float filter1 = 0.0f;
    float coefficient1 = 0.4f;
    float filter2 = 0.0f;
    float coefficient2 = 0.08f;
    float filter3 = 0.0f;
    float coefficient3 = 0.08f;
    float snapMix = 2.5f;
    float gainA = 1.0f;
    float gainB = 1.0f;
    float drive = 0.0f;
    float outputLevel = 0.4f;
    std::uint8_t color = 0;
};

// Sound engine 3, "NOISE": 12 voices of filtered noise bursts (white, pink or brown) with a
// transient snap and a body. Each voice runs its own generator, seeded from its note and a counter
// that rises with every note, so identical notes still differ. The sum goes unpanned to both
// channels at -3 dB.
class NoiseVoicePool : public VoicePool<NoiseVoicePool, NoiseVoice, 12>
{
public:
    void noteOn(const SequencerSong& song, const SequencerNoteOn& note, double sampleRate) noexcept;
    void render(const VoiceRenderContext& context, const VoiceNoteList& notes) noexcept;
    // Every voice idle, the steal index and the note counter 0.
    void allNotesOff() noexcept
    {
        slots.allNotesOff();
        noteCounter = 0;
    }

    std::uint32_t noteCounter = 0;
};

} // namespace vesk
