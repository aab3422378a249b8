#pragma once

#include "sequencer/voices/SampleBank.h"
#include "sequencer/voices/VoiceCommon.h"

#include <cstdint>
#include <memory>

namespace vesk
{

float sampleVelocityLevel(int velocity, bool accent) noexcept;
float sampleToneCoefficient(double tone, double sr) noexcept;

// One SAMPLE voice; the default value is an idle voice.
struct SampleVoice
{
    bool active = false;
    std::uint8_t track = 0;
    const SampleData* sample = nullptr;
    float position = 0.0f;
    float end = 0.0f;
    float step = 1.0f;
    float level = 0.0f;
    float levelDecay = 0.9995f;
    float filterLeft = 0.0f;
    float filterRight = 0.0f;
    float coefficient = 1.0f;
};

// Sound engine 4, "SAMPLE": 32 voices that play a window of the track's sample from the bank with
// pitch, a decaying level and a tone filter. A track plays the bank slot named by the song's
// trackSampleSlot; a track without a sample starts no voice. allNotesOff leaves the bank's samples.
class SampleVoicePool : public VoicePool<SampleVoicePool, SampleVoice, 32>
{
public:
    void noteOn(const SequencerSong& song, const SequencerNoteOn& note, double sampleRate) noexcept;
    void render(const VoiceRenderContext& context, const VoiceNoteList& notes) noexcept;

    // Storing into the bank through the pool first silences the voices that play the slot's current
    // sample, so no voice is left reading a sample that the store frees. Same codes as the bank's.
    SampleResult store(std::uint8_t slot, SampleData&& sample) noexcept;
    SampleResult storeShared(std::uint8_t slot, std::shared_ptr<SampleData> sample) noexcept;
    // The bank emptied and every voice that played from it silenced.
    void clearBank() noexcept;

    SampleBank bank;

private:
    void releaseVoicesOf(const SampleData* sample) noexcept;
};

} // namespace vesk
