// The OSC-1 pool: every role's recipe sounds, stays in range, honours pan and dies away.

#include "VoiceTestSupport.h"

#include "sequencer/voices/OscVoicePool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace vesk
{
namespace
{

using test::Block;
using test::noteOn;
using test::notes;
using test::presetForRole;

SequencerSong oscSong(std::uint8_t role, int pan, int decayMs)
{
    SequencerSong song;
    SequencerTrack& t = song.tracks[3];
    t.soundEngine = 1;
    t.voicePreset = presetForRole(role);
    t.params.values[ParamId::Voice1] = pan;
    t.params.values[ParamId::Decay] = decayMs;
    return song;
}

float peak(const std::vector<float>& samples)
{
    float p = 0.0f;
    for (const float s : samples)
        p = std::max(p, std::fabs(s));
    return p;
}

} // namespace

TEST(OscVoices, EveryRoleSoundsInRangeFollowsPanAndDiesAway)
{
    // The roles the built-in voice presets can give a track (SNARE, HAT and LEAD have no preset).
    for (const std::uint8_t role :
         {std::uint8_t{0}, Role::Kick, Role::Perc, Role::Bass, Role::Chord, Role::Pluck, Role::Texture})
    {
        SCOPED_TRACE(static_cast<int>(role));
        const SequencerSong centred = oscSong(role, 0, 60);
        ASSERT_EQ(trackRole(centred.tracks[3]), role);
        OscVoicePool pool;
        Block block(centred, 4096);
        pool.render(block.context, notes({noteOn(3, 48, 127, 100, true)}));
        EXPECT_EQ(peak(std::vector<float>(block.left.begin(), block.left.begin() + 100)), 0.0f)
            << "nothing before the note's offset";
        EXPECT_GT(peak(block.left), 0.01f);
        EXPECT_GT(peak(block.right), 0.01f);
        for (const auto* channel : {&block.left, &block.right})
            for (const float s : *channel)
                ASSERT_TRUE(std::isfinite(s) && s >= -1.0f && s <= 1.0f) << s;

        // 60 ms of DECAY: long gone after two seconds, and the voice is free again.
        for (int i = 0; i < 24 && pool.activeVoices() > 0; ++i)
        {
            Block tail(centred, 4096);
            pool.render(tail.context, notes({}));
        }
        EXPECT_EQ(pool.activeVoices(), 0);

        const SequencerSong left = oscSong(role, -100, 60);
        OscVoicePool panned;
        Block hardLeft(left, 2048);
        panned.render(hardLeft.context, notes({noteOn(3, 48, 127)}));
        EXPECT_GT(peak(hardLeft.left), 0.01f);
        EXPECT_LT(peak(hardLeft.right), 1e-6f);
    }
}

} // namespace vesk
