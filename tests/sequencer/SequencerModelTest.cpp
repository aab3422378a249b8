/*
 * Exercises the song model on its own, with no engine, link or audio. The tests write fields
 * directly, even with values out of range, and then look at what the methods make of them, so they
 * pin limits that are applied on reading. A track works on a live page and live settings, which
 * reach its variations only through the store calls and come back through the load call. The rest
 * covers defaults, step lookup, cycle lengths, master values and the clock.
 */
#include "sequencer/SequencerModel.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <type_traits>

namespace vesk
{
namespace
{

// Copying these types must stay a plain byte copy: a member such as a std::string or std::vector
// would stop the build here.
static_assert(std::is_trivially_copyable_v<SequencerPage>);
static_assert(std::is_trivially_copyable_v<SequencerVariation>);
static_assert(std::is_trivially_copyable_v<SequencerTrack>);

TEST(SequencerModel, FreshSongHasItsDefaults)
{
    // On the heap because a song holds the steps of every page, variation and track, which is a
    // lot for a stack frame.
    auto song = std::make_unique<SequencerSong>();
    const SequencerStep defaultStep{};
    for (int t = 0; t < kSequencerTrackCount; ++t)
    {
        const SequencerTrack& track = song->tracks[static_cast<std::size_t>(t)];
        EXPECT_EQ(track.machine, MachineType::Generative);
        EXPECT_EQ(track.soundEngine, 1);
        EXPECT_EQ(track.generatorMode, GenMode::Euclid);
        EXPECT_EQ(track.voicePreset, 0);
        EXPECT_EQ(track.queued, 255);
        EXPECT_EQ(track.playing, 0);
        EXPECT_FALSE(track.muted);
        // Stored channels count from 0, so track 0 has channel 0.
        EXPECT_EQ(track.output.channel, t);
        EXPECT_FALSE(track.output.external);
        EXPECT_STREQ(track.output.portName, "Internal");
        // Only the variation that plays first holds music; storing live settings into another one
        // sets its flag.
        EXPECT_TRUE(track.variations[0].holdsMusic);
        EXPECT_EQ(track.variations[0].machine, MachineType::Generative);
        for (int v = 1; v < kVariationCount; ++v)
            EXPECT_FALSE(track.variations[static_cast<std::size_t>(v)].holdsMusic);
        for (const auto& v : track.variations)
        {
            EXPECT_EQ(v.pageCount, 1);
            EXPECT_FALSE(v.modified);
            for (const auto& page : v.pages)
                for (const auto& step : page.steps)
                    EXPECT_EQ(step, defaultStep);
        }
    }
    EXPECT_FALSE(defaultStep.on);
    EXPECT_EQ(defaultStep.pitch, 60);
    EXPECT_EQ(defaultStep.velocity, 100);
    EXPECT_EQ(defaultStep.gate, 50);
    EXPECT_EQ(defaultStep.probability, 100);
    EXPECT_EQ(defaultStep.repeats, 1);
    EXPECT_EQ(song->masterValue(ParamId::Tempo), 120);
    EXPECT_EQ(song->masterValue(ParamId::Swing), 0);
    EXPECT_EQ(song->masterValue(ParamId::Master), 80);
    EXPECT_EQ(song->scenes[7][15], 0);
    EXPECT_EQ(SequencerClock{}.tempo, 120.0);
}

TEST(SequencerModel, ParameterBlocksStartFromTheDescriptors)
{
    const TrackParameterValues params;
    const int expected[20] = {16, 4, 0, 4, 100, 50, 1, 100, 0, 1, 0, 1, 120, 0, 0, 50, 0, 0, 250, 0};
    for (int id = 0; id < 20; ++id)
        EXPECT_EQ(params.value(id), expected[id]) << id;
    // An id outside 0 to 19 reads as 0 instead of reaching past the array.
    EXPECT_EQ(params.value(20), 0);
    EXPECT_EQ(params.value(-1), 0);

    const GeneratorParameters gen;
    // The first argument is the generator mode and the second the parameter within it.
    EXPECT_EQ(gen.at(1, 0), 16);
    EXPECT_EQ(gen.at(1, 1), 4);
    EXPECT_EQ(gen.at(1, 3), 0); // linked
    EXPECT_EQ(gen.at(2, 0), 8);
    EXPECT_EQ(gen.at(2, 1), 50);
    EXPECT_EQ(gen.at(2, 5), 7);
    EXPECT_EQ(gen.at(3, 2), 2);
    EXPECT_EQ(gen.at(3, 5), 25);
    for (int i = 24; i < 64; ++i)
        EXPECT_EQ(gen.values[static_cast<std::size_t>(i)], 0);
}

TEST(SequencerModel, StoringLiveSettingsCopiesFifteenParameters)
{
    auto song = std::make_unique<SequencerSong>();
    SequencerTrack& track = song->tracks[3];
    track.playing = 2;
    track.machine = MachineType::Euclidean;
    track.generatorMode = GenMode::Walk;
    // A different value for each id would expose a copy that mixes up or shifts parameters;
    // writing the array directly skips any limit.
    for (int id = 0; id < 20; ++id)
        track.params.values[static_cast<std::size_t>(id)] = 1000 + id;
    track.generatorParams.set(2, 4, -9);
    track.storeLiveSettings();
    const SequencerVariation& c = track.variations[2];
    EXPECT_TRUE(c.holdsMusic);
    EXPECT_EQ(c.machine, MachineType::Euclidean);
    EXPECT_EQ(c.generatorMode, GenMode::Walk);
    // The variation keeps ids 0 to 14; 15 to 19 stay with the track alone.
    ASSERT_EQ(c.params.size(), 15u);
    for (int id = 0; id < 15; ++id)
        EXPECT_EQ(c.params[static_cast<std::size_t>(id)], 1000 + id);
    EXPECT_EQ(c.generatorParams.at(2, 4), -9);
}

TEST(SequencerModel, OutOfRangeIndicesAddressTheLastElement)
{
    auto song = std::make_unique<SequencerSong>();
    SequencerTrack& track = song->tracks[0];
    // Set before editPage, because playingVariation() resolves through it: 200 is read as 7, and
    // page 9 then also as 7.
    track.playing = 200;
    track.playingVariation().editPage = 9;
    track.livePage.steps[5].on = true;
    track.storeLivePage();
    EXPECT_TRUE(track.variations[7].pages[7].steps[5].on);
    EXPECT_EQ(&track.currentPage(), &track.variations[7].pages[7]);
    EXPECT_EQ(&track.playingVariation(), &track.variations[7]);
    // Emptied first, so the step can only come back from the stored page.
    track.livePage = SequencerPage{};
    track.loadLivePage();
    EXPECT_TRUE(track.livePage.steps[5].on);
    // Both 12 and 200 are read as variation 7, so they count as the same one although the raw
    // numbers differ.
    track.editing = 12;
    EXPECT_TRUE(track.editingPlaying());
}

TEST(SequencerModel, PlayingStepReadsTheLivePageForTheEditPage)
{
    auto song = std::make_unique<SequencerSong>();
    SequencerTrack& track = song->tracks[1];
    SequencerVariation& a = track.variations[0];
    a.pageCount = 0; // read as one page
    EXPECT_NE(track.playingStep(15), nullptr);
    EXPECT_EQ(track.playingStep(16), nullptr);
    EXPECT_EQ(track.playingStep(-1), nullptr);

    a.pageCount = 2;
    a.editPage = 1;
    a.pages[0].steps[3].on = true;
    a.pages[1].steps[2].on = false;
    // Step 18 is page 1, step 2. Page 1 is the edit page, so the live step is returned although
    // the stored one is off; step 3 on page 0 comes from storage.
    track.livePage.steps[2].on = true; // edited, not yet stored
    EXPECT_TRUE(track.playingStep(3)->on);
    EXPECT_TRUE(track.playingStep(18)->on);
    EXPECT_EQ(track.playingStep(18), &track.livePage.steps[2]);
    EXPECT_EQ(track.playingStep(32), nullptr);
    // Eight pages of 16 steps make 128, so 127 is the last valid step.
    a.pageCount = 30; // read as eight pages
    EXPECT_NE(track.playingStep(127), nullptr);
    EXPECT_EQ(track.playingStep(128), nullptr);
}

TEST(SequencerModel, CycleLengthFollowsTheMachine)
{
    auto song = std::make_unique<SequencerSong>();
    SequencerTrack& track = song->tracks[0];
    track.machine = MachineType::Step;
    // For the step machine the pages count: 3 times 16 is 48.
    track.variations[0].pageCount = 3;
    EXPECT_EQ(track.cycleLength(), 48);
    track.machine = MachineType::Arpeggiator;
    EXPECT_EQ(track.cycleLength(), 64);
    track.machine = MachineType::Euclidean;
    track.params.values[ParamId::Steps] = 12;
    EXPECT_EQ(track.cycleLength(), 12);
    track.machine = MachineType{0};
    // A step count of 0 still gives a cycle of 1, so a position can be taken modulo the length.
    track.params.values[ParamId::Steps] = 0;
    EXPECT_EQ(track.cycleLength(), 1);
    track.machine = MachineType::Generative;
    track.generatorMode = GenMode::Euclid;
    EXPECT_EQ(track.cycleLength(), 16);
    track.generatorParams.set(1, 0, 1);
    EXPECT_EQ(track.cycleLength(), 1);
    track.generatorMode = GenMode::Turing;
    EXPECT_EQ(track.cycleLength(), 8);
    // The Turing length stops at 16, so 40 is cut down.
    track.generatorParams.set(2, 0, 40);
    EXPECT_EQ(track.cycleLength(), 16);
    track.generatorMode = GenMode::Walk;
    EXPECT_EQ(track.cycleLength(), 16);
}

TEST(SequencerModel, MasterValuesAreClampedAndCheckedById)
{
    SequencerSong song;
    // The result tells whether the id is a master parameter, not whether the value fitted: 500 is
    // accepted and stored as 300.
    EXPECT_TRUE(song.setMasterValue(ParamId::Tempo, 500));
    EXPECT_EQ(song.masterValue(ParamId::Tempo), 300);
    EXPECT_TRUE(song.setMasterValue(ParamId::Swing, -3));
    EXPECT_EQ(song.masterValue(ParamId::Swing), 0);
    EXPECT_TRUE(song.setMasterValue(ParamId::Master, 64));
    EXPECT_EQ(song.masterValue(ParamId::Master), 64);
    EXPECT_FALSE(song.setMasterValue(19, 1));
    EXPECT_FALSE(song.setMasterValue(23, 1));
    // 276 would turn into 20 if the id were cut to eight bits, so it must be refused at full
    // width.
    EXPECT_FALSE(song.setMasterValue(256 + 20, 1));
    EXPECT_EQ(song.masterValue(ParamId::Tempo), 300);
}

TEST(SequencerModel, ClockAdvancesOnlyWithAPositiveSampleRate)
{
    SequencerClock clock;
    clock.advance(512, 0.0);
    clock.advance(512, -44100.0);
    EXPECT_EQ(clock.samplePosition, 0u);
    EXPECT_EQ(clock.beatPosition, 0.0);
    // 48,000 samples at 48 kHz are one second, which is two beats at the default tempo of 120.
    clock.advance(48000, 48000.0);
    EXPECT_EQ(clock.samplePosition, 48000u);
    EXPECT_DOUBLE_EQ(clock.beatPosition, 2.0);
    clock.setPosition(0);
    EXPECT_EQ(clock.samplePosition, 0u);
    EXPECT_EQ(clock.beatPosition, 0.0);

    // Unlike the song's tempo, an unsuitable value is ignored, not clamped. Both bounds are
    // exclusive: 1 and 400 leave 120 in place, while 1.5 and 399.5 are taken.
    clock.applyTempo(1.0);
    clock.applyTempo(400.0);
    EXPECT_EQ(clock.tempo, 120.0);
    clock.applyTempo(399.5);
    EXPECT_EQ(clock.tempo, 399.5);
    clock.applyTempo(1.5);
    EXPECT_EQ(clock.tempo, 1.5);
}

TEST(SequencerModel, HeldNotesStartEmpty)
{
    const HeldNotes held;
    EXPECT_EQ(held.count, 0);
    EXPECT_EQ(held.velocity, 100);
    // The seed and lastDiv start at -1 and the activity step at 255, so a fresh state differs from
    // one that has reached 0.
    const GeneratorState state;
    EXPECT_EQ(state.registerSeed, -1);
    EXPECT_FALSE(state.started);
    const TrackPlayState play;
    EXPECT_EQ(play.lastDiv, -1);
    const TrackActivity activity;
    EXPECT_EQ(activity.step, 255);
}

} // namespace
} // namespace vesk
