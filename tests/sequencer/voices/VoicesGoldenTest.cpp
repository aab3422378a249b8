// The voices' sound, pinned to the bit: every built-in voice preset (and none) on every sound
// engine, with varied parameters, overlapping notes, stolen voices, a track reset and an all-notes-off,
// rendered through the voices container. A change to how the pools are put together must leave
// this checksum as it is; a change meant to alter the sound re-pins it.

#include "VoiceTestSupport.h"

#include "sequencer/voices/SequencerVoices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace vesk
{
namespace
{

// The left channel is a sine under a straight-line fade that crosses zero at 0.25 s. With two
// channels the right one is an unfaded cosine at 1.5 times the pitch, so swapped or merged
// channels change the sum; with one channel it copies the left.
std::shared_ptr<SampleData> testSample(std::int32_t rate, std::uint32_t frames, std::uint8_t channels,
                                       float hz)
{
    auto s = std::make_shared<SampleData>();
    s->sampleRate = rate;
    s->frames = frames;
    s->channels = channels;
    for (std::uint32_t i = 0; i < frames; ++i)
    {
        const double t = static_cast<double>(i) / rate;
        const auto l = static_cast<float>(0.8 * std::sin(6.283185307179586 * hz * t) * (1.0 - t * 4.0));
        s->left.push_back(l);
        s->right.push_back(
            channels == 2 ? static_cast<float>(0.5 * std::cos(6.283185307179586 * hz * 1.5 * t)) : l);
    }
    return s;
}

// Folds 32-bit words into a running hash in which order counts: the same words in another order
// give another value.
struct Checksum
{
    std::uint64_t value = 14695981039346656037ull; // FNV-1a, 64 bits

    void add(std::uint32_t word) noexcept
    {
        for (int b = 0; b < 4; ++b)
        {
            // The lowest byte goes in first, taken by shifts, so the host's byte order has no
            // effect.
            value ^= (word >> (8 * b)) & 0xFFu;
            value *= 1099511628211ull;
        }
    }
    // Hashing the bits and not the number makes a difference in the last bit count, and even 0.0
    // against -0.0.
    void add(float sample) noexcept { add(std::bit_cast<std::uint32_t>(sample)); }
};

} // namespace

// All parameters come from small integer formulas and not from a random source, so each run sends
// the same notes. Changing a formula, a loop count or the order of the calls changes the sum.
TEST(VoicesGolden, EveryPresetOnEveryEngineRendersThePinnedSound)
{
    constexpr int kBlock = 512;
    constexpr double kRate = 44100.0;
    const auto presets = voicePresets();
    // Track t uses presets[t - 1], so 15 presets and the empty entry fill 16 tracks.
    ASSERT_EQ(presets.size(), 15u);

    SequencerSong song;
    auto voices = std::make_unique<SequencerVoices>();
    // The three samples differ in rate, length and channel count, so playback at 44100 Hz covers a
    // matching rate, a higher one and a lower one.
    ASSERT_EQ(voices->sample.storeShared(1, testSample(44100, 3000, 2, 220.0f)), SampleResult::Stored);
    ASSERT_EQ(voices->sample.storeShared(2, testSample(48000, 500, 1, 1000.0f)), SampleResult::Stored);
    ASSERT_EQ(voices->sample.storeShared(3, testSample(22050, 9000, 2, 55.0f)), SampleResult::Stored);

    SequencerEvents events;
    std::vector<float> left(kBlock);
    std::vector<float> right(kBlock);
    float* channels[2] = {left.data(), right.data()};
    Checksum sum;
    float loudest = 0.0f;
    // Indexed by engine number, so entry 0 stays unused.
    int busiest[5] = {};

    // Four rounds: track t plays preset t (0 = none) on sound engine 1 + (t + round) % 4, so each
    // preset meets each engine once.
    for (int round = 0; round < 4; ++round)
    {
        for (int t = 0; t < kSequencerTrackCount; ++t)
        {
            SequencerTrack& track = song.tracks[static_cast<std::size_t>(t)];
            track.soundEngine = static_cast<std::uint8_t>(1 + (t + round) % 4);
            track.voicePreset = t == 0 ? std::uint8_t{0} : presets[static_cast<std::size_t>(t - 1)].id;
            auto& p = track.params.values;
            p[ParamId::Decay] = 30 + (t * 137 + round * 61) % 2500;
            p[ParamId::Tone] = (t * 37 + round * 11) % 101;
            p[ParamId::Spread] = (t * 29 + round * 7) % 101;
            p[ParamId::Gate] = (t * 43 + round * 13) % 101;
            p[ParamId::Vel] = (t * 19 + round * 3) % 128;
            // Gives 0 to 3, with 40 added on every third track, so both small and large values
            // occur.
            p[ParamId::Voice0] = (t + round) % 4 + (t % 3 == 0 ? 40 : 0);
            // Even tracks get a positive value and odd ones a negative value, within -100 to 100.
            p[ParamId::Voice1] = (t % 2 == 0 ? 1 : -1) * ((t * 53 + round * 17) % 101);
            p[ParamId::Voice3] = (t * 7 + round * 5) % 49 - 24;
            // Tracks 4, 9 and 14 play no slot; the others move through slots 1 to 3 from round to
            // round.
            song.trackSampleSlot[static_cast<std::size_t>(t)] =
                static_cast<std::uint8_t>(t % 5 == 4 ? 0 : 1 + (t + round) % 3);
        }
        // Only round 2 starts from silence. In rounds 1 and 3, voices from the round before may
        // still sound while their tracks have moved to another engine.
        if (round == 2)
            voices->allNotesOff();

        for (int b = 0; b < 6; ++b)
        {
            // In round 1 track 5 plays engine 3, but in round 0 it played engine 2, so the reset
            // has to reach voices beyond the current engine's pool.
            if (round == 1 && b == 3)
                voices->resetTrack(5);
            events.clear();
            for (int t = 0; t < kSequencerTrackCount; ++t)
            {
                const auto note = static_cast<std::uint8_t>(30 + (t * 7 + b * 5 + round * 3) % 60);
                const auto velocity = static_cast<std::uint8_t>(40 + (t * 13 + b * 29) % 88);
                // Offsets wrap at the block size, so the notes are not pushed in order of time.
                const std::int32_t offset = (t * 31 + b * 97 + round * 5) % kBlock;
                const bool accent = (t + b) % 3 == 0;
                events.noteOns.push(test::noteOn(static_cast<std::uint8_t>(t), note, velocity, offset, accent,
                                                 static_cast<std::uint8_t>(b)));
                // Tracks that share an engine are all even or all odd, so a pool gets eight notes
                // in one block and four in the next: 36 in a round, more than its 32 voices.
                if ((t + b) % 2 == 0)
                    events.noteOns.push(test::noteOn(
                        static_cast<std::uint8_t>(t), static_cast<std::uint8_t>(note + 7), velocity,
                        (offset + 200) % kBlock, !accent, static_cast<std::uint8_t>(b)));
            }
            std::fill(left.begin(), left.end(), 0.0f);
            std::fill(right.begin(), right.end(), 0.0f);
            voices->render(song, events, channels, kBlock, kRate);
            for (int i = 0; i < kBlock; ++i)
            {
                sum.add(left[static_cast<std::size_t>(i)]);
                sum.add(right[static_cast<std::size_t>(i)]);
                loudest = std::max({loudest, std::fabs(left[static_cast<std::size_t>(i)]),
                                    std::fabs(right[static_cast<std::size_t>(i)])});
            }
            for (int engine = 1; engine <= 4; ++engine)
            {
                // Adding the voice counts catches a voice that ends earlier or later even where
                // the samples stay equal.
                sum.add(static_cast<std::uint32_t>(voices->activeVoices(engine)));
                busiest[engine] = std::max(busiest[engine], voices->activeVoices(engine));
            }
        }
    }

    // Guards against pinning the checksum of near silence.
    EXPECT_GT(loudest, 0.1f);
    // Every pool played, and the full ones stole.
    EXPECT_EQ(busiest[1], 32);
    EXPECT_EQ(busiest[2], 32);
    EXPECT_EQ(busiest[3], 12);
    EXPECT_GT(busiest[4], 0);
    EXPECT_EQ(sum.value, 0x1c58cace8d730bcbull) << std::hex << sum.value;
}

} // namespace vesk
