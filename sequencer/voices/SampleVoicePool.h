#pragma once

#include "sequencer/voices/SampleBank.h"
#include "sequencer/voices/VoiceCommon.h"

#include <cstdint>
#include <memory>

namespace vesk
{

float sampleVelocityLevel(int velocity, bool accent) noexcept;
float sampleToneCoefficient(double tone, double sr) noexcept;

// Sound engine 4, "SAMPLE": 32 voices that play a window of the track's sample from the bank with
// pitch, a decaying level and a tone filter. A track plays the bank slot named by the song's
// trackSampleSlot; a track without a sample starts no voice.
class SampleVoicePool
{
public:
    struct Voice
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

    static constexpr std::size_t kVoiceCount = 32;

    void noteOn(const SequencerSong& song, const SequencerNoteOn& note, double sampleRate) noexcept;
    void render(const VoiceRenderContext& context, const VoiceNoteList& notes) noexcept;
    std::size_t allocate() noexcept { return slots.allocate(); }
    // Every voice idle and the steal index 0; the bank keeps its samples.
    void allNotesOff() noexcept { slots.allNotesOff(); }
    void resetTrack(std::uint8_t track) noexcept { slots.resetTrack(track); }
    int activeVoices() const noexcept { return slots.activeVoices(); }

    // Storing into the bank through the pool first silences the voices that play the slot's current
    // sample, so no voice is left reading a sample that the store frees. Same codes as the bank's.
    SampleResult store(std::uint8_t slot, SampleData&& sample) noexcept;
    SampleResult storeShared(std::uint8_t slot, std::shared_ptr<SampleData> sample) noexcept;
    // The bank emptied and every voice that played from it silenced.
    void clearBank() noexcept;

    VoiceSlots<Voice, kVoiceCount> slots;
    SampleBank bank;

private:
    void releaseVoicesOf(const SampleData* sample) noexcept;
};

} // namespace vesk
