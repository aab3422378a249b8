#pragma once

// What every built-in sound engine shares: the render context, the note list it is handed, the
// common formulas, the fixed voice slots with allocation and stealing, and the pool skeleton that
// runs a block.
//
// A sound engine pool is a plain class with these members (the container calls nothing else):
//   void render(const VoiceRenderContext& context, const VoiceNoteList& notes) noexcept;
//       renders context.numSamples samples, starting each note of `notes` at its sampleOffset,
//       and adds its output (times context.masterGain, clamped to -1..1) into left and right;
//   void allNotesOff() noexcept;              every voice idle, every counter 0
//   void resetTrack(std::uint8_t track) noexcept; the active voices of that track idle
//   int activeVoices() const noexcept;
// VoicePool below provides all of them but the synthesis of one voice.

#include "sequencer/SequencerEvents.h"
#include "sequencer/SequencerModel.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <type_traits>

namespace vesk
{

using VoiceNoteList = SequencerEventList<SequencerNoteOn, kSequencerEventCapacity>;

struct VoiceRenderContext
{
    const SequencerSong* song = nullptr;
    float* left = nullptr;
    float* right = nullptr;
    int numSamples = 0;
    double sampleRate = 48000.0;
    float masterGain = 0.8f; // MASTER / 100
};

inline constexpr float kTwoPi = 6.28318530717958647692f;
// The gain of a mono pool's sum on each of the two channels.
inline constexpr float kMinusThreeDb = 0.70710677f;

// 48000 stands in for a sample rate that is not positive.
inline double voiceSampleRate(double sr) noexcept
{
    return sr > 0.0 ? sr : 48000.0;
}

inline double noteToHz(double note) noexcept
{
    return 440.0 * std::pow(2.0, (note - 69.0) / 12.0);
}

inline float decayFactorMs(double ms, double sr) noexcept
{
    return static_cast<float>(std::exp(-1.0 / (std::max(ms, 1.0) / 1000.0 * voiceSampleRate(sr))));
}

inline float decayFactorSeconds(double s, double sr) noexcept
{
    return static_cast<float>(std::exp(-1.0 / (std::max(s, 0.0001) * voiceSampleRate(sr))));
}

struct PanGains
{
    float left = 0.5f;
    float right = 0.5f;
};

inline PanGains panGains(std::int32_t pan) noexcept
{
    const double p = std::clamp(pan, -100, 100);
    const double theta = (p + 100.0) / 200.0 * 1.5707963267948966;
    return {static_cast<float>(std::cos(theta)), static_cast<float>(std::sin(theta))};
}

// 0 sine, 1 triangle, 2 saw, 3 square.
inline float waveSample(int type, float phi) noexcept
{
    const float a = phi / kTwoPi;
    switch (type)
    {
        case 1:
            return 4.0f * std::fabs(a - std::floor(a + 0.75f) + 0.25f) - 1.0f;
        case 2:
            return 2.0f * (a - std::floor(a + 0.5f));
        case 3:
            return phi < 3.14159265358979f ? 1.0f : -1.0f;
        default:
            return std::sin(phi);
    }
}

inline float wrapPhase(float phase) noexcept
{
    return phase >= kTwoPi ? phase - kTwoPi : phase;
}

// The role of the voice preset a track plays (0 none).
std::uint8_t trackRole(const SequencerTrack& track) noexcept;

// A pool's fixed voices. Voice must start with `bool active; std::uint8_t track;` and its default
// value must be the idle state.
template <typename Voice, std::size_t Size>
struct VoiceSlots
{
    static constexpr std::size_t size = Size;

    std::array<Voice, Size> voices{};
    std::uint64_t stealIndex = 0;

    // The first idle voice, else the one at the steal index (which then moves on by one).
    std::size_t allocate() noexcept
    {
        for (std::size_t i = 0; i < Size; ++i)
            if (!voices[i].active)
                return i;
        const auto stolen = static_cast<std::size_t>(stealIndex % Size);
        stealIndex = (stealIndex + 1) % Size;
        return stolen;
    }

    void allNotesOff() noexcept
    {
        for (auto& v : voices)
            v = Voice{};
        stealIndex = 0;
    }

    void resetTrack(std::uint8_t track) noexcept
    {
        for (auto& v : voices)
            if (v.active && v.track == track)
                v = Voice{};
    }

    int activeVoices() const noexcept
    {
        int n = 0;
        for (const auto& v : voices)
            n += v.active ? 1 : 0;
        return n;
    }
};

// One sample of a stereo voice.
struct StereoSample
{
    float left = 0.0f;
    float right = 0.0f;
};

// The skeleton of a sound engine pool: its fixed voices, the resets, and the block loop that
// starts every note at its sample and mixes the active voices. `Pool` derives from it and adds
//   void noteOn(const SequencerSong&, const SequencerNoteOn&, double sampleRate) noexcept;
//       starts a voice (through startVoice) for a note, or none;
//   void render(const VoiceRenderContext&, const VoiceNoteList&) noexcept;
//       calls renderVoices with its engine's synthesis of one voice.
template <typename Pool, typename VoiceType, std::size_t Size>
class VoicePool
{
public:
    using Voice = VoiceType;
    static constexpr std::size_t kVoiceCount = Size;

    std::size_t allocate() noexcept { return slots.allocate(); }
    void allNotesOff() noexcept { slots.allNotesOff(); }
    void resetTrack(std::uint8_t track) noexcept { slots.resetTrack(track); }
    int activeVoices() const noexcept { return slots.activeVoices(); }

    VoiceSlots<Voice, Size> slots;

protected:
    // A voice for a new note of `track`: an idle one, else a stolen one, cleared and active.
    Voice& startVoice(std::uint8_t track) noexcept
    {
        Voice& v = slots.voices[allocate()];
        v = Voice{};
        v.active = true;
        v.track = track;
        return v;
    }

    // The block loop. renderVoice(Voice&) advances an active voice by one sample and returns what
    // it adds to the mix (a float for a mono engine, whose sum goes to both channels at -3 dB, or a
    // StereoSample), leaving the voice idle once it has died away. Pass a lambda, so that the
    // synthesis is inlined into the loop. Without a song, either channel, samples or a positive
    // sample rate nothing starts and nothing is written.
    template <typename RenderVoice>
    void renderVoices(const VoiceRenderContext& context, const VoiceNoteList& notes,
                      RenderVoice renderVoice) noexcept
    {
        if (context.song == nullptr || context.left == nullptr || context.right == nullptr ||
            context.numSamples <= 0 || context.sampleRate <= 0.0)
            return;
        Pool& pool = static_cast<Pool&>(*this);
        for (int n = 0; n < context.numSamples; ++n)
        {
            for (const SequencerNoteOn& note : notes)
                if (static_cast<std::uint32_t>(note.sampleOffset) == static_cast<std::uint32_t>(n))
                    pool.noteOn(*context.song, note, context.sampleRate);

            if constexpr (std::is_same_v<std::invoke_result_t<RenderVoice&, Voice&>, float>)
            {
                float sum = 0.0f;
                for (Voice& v : slots.voices)
                    if (v.active)
                        sum += renderVoice(v);
                const float out = std::clamp(sum * context.masterGain * kMinusThreeDb, -1.0f, 1.0f);
                context.left[n] += out;
                context.right[n] += out;
            }
            else
            {
                float sumLeft = 0.0f;
                float sumRight = 0.0f;
                for (Voice& v : slots.voices)
                    if (v.active)
                    {
                        const StereoSample s = renderVoice(v);
                        sumLeft += s.left;
                        sumRight += s.right;
                    }
                context.left[n] += std::clamp(sumLeft * context.masterGain, -1.0f, 1.0f);
                context.right[n] += std::clamp(sumRight * context.masterGain, -1.0f, 1.0f);
            }
        }
    }
};

// The voice of a pool that makes no sound.
struct SilentVoice
{
    bool active = false;
    std::uint8_t track = 0;
};

// A pool that holds voices but makes no sound: stands in for an engine not built into this program.
template <std::size_t Size>
struct SilentVoicePool : VoicePool<SilentVoicePool<Size>, SilentVoice, Size>
{
    void render(const VoiceRenderContext&, const VoiceNoteList&) noexcept {}
};

} // namespace vesk
