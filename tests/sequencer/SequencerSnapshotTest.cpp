// The published snapshot: its size and what it shows.
#include "EngineTestSupport.h"

#include "sequencer/GenerativeMachine.h"
#include "sequencer/SequencerCatalog.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

using namespace vesk;
using T = SequencerCommandType;

namespace
{

// Builds snapshots of the engine's state and checks the values a display would read from them.
// Most tests change tracks through commands or directly, run a block if something has to play,
// then take a snapshot and compare its fields. A snapshot is a copy of one moment, so a change
// made afterwards shows only in the next one taken. The plain tests need no engine: one pins
// record sizes and defaults, the other drives the buffer that hands snapshots from writer to
// reader.
struct Snapshot : ::testing::Test, test::LinkFixture
{
    SequencerSnapshot take()
    {
        SequencerSnapshot s;
        engine().buildSnapshot(s);
        return s;
    }
};

} // namespace

TEST(SnapshotLayout, SizesOfThePlainRecords)
{
    // The sizes are exact, so a field added to one of these records, or padding that shifts, fails
    // here and the number has to be changed on purpose.
    EXPECT_EQ(sizeof(SequencerSnapshot), 17008u);
    EXPECT_EQ(sizeof(SequencerCommand), 20u);
    EXPECT_EQ(sizeof(StepView), 13u);
    const SequencerSnapshot s;
    EXPECT_EQ(s.tempo, 120.0);
    EXPECT_EQ(s.master, 80);
    EXPECT_EQ(s.generatorMode, 1);
    EXPECT_STREQ(s.focus.playingName, "A");
    // 255 stands for none, here and in lastStep, because 0 is a real variation and a real step.
    EXPECT_EQ(s.focus.queued, 255);
    EXPECT_EQ(s.tracks[3].lastStep, 255);
    EXPECT_EQ(s.tracks[3].pulses, 4);
    EXPECT_EQ(s.tracks[3].output.portName[0], '\0'); // zero, not a track's "Internal"
    EXPECT_EQ(s.tracks[3].output.channel, 0);
}

TEST_F(Snapshot, TrackSummaries)
{
    // Only track 1 has a step to play, on step 0, so a single block is enough to give it a last
    // step while track 2 stays at 255.
    stepOn(1, 0);
    silenceOthers(1);
    track(0).machine = MachineType::Euclidean;
    track(4).muted = true;
    apply(T::Pad, 1);
    apply(T::Start);
    block();
    const SequencerSnapshot s = take();
    EXPECT_TRUE(s.playing);
    EXPECT_EQ(s.selectedTrack, 1);
    EXPECT_EQ(s.focusTrack, 1);
    // The hues fit 211 degrees per track round a circle of 360: track 2 gets 422 - 360 = 62.
    EXPECT_EQ(s.tracks[0].hue, 0);
    EXPECT_EQ(s.tracks[1].hue, 211);
    EXPECT_EQ(s.tracks[2].hue, 62);
    EXPECT_TRUE(s.tracks[1].selected);
    EXPECT_TRUE(s.tracks[1].lit);
    EXPECT_EQ(s.tracks[1].hold, 3);
    EXPECT_EQ(s.tracks[1].lastStep, 0);
    EXPECT_EQ(s.tracks[2].lastStep, 255);
    EXPECT_EQ(s.tracks[2].hold, 0);
    EXPECT_TRUE(s.tracks[4].muted);
    EXPECT_EQ(s.tracks[1].machineIndex, 1);
    EXPECT_TRUE(s.tracks[1].isStepMachine);
    // Bit n stands for step n, so step 0 alone gives 1. The variation masks below work the same
    // way, with bit 0 for A.
    EXPECT_EQ(s.tracks[1].pageStepMask, 1u);
    // Sounding: a euclidean variation with music counts; a step variation with nothing on does not.
    EXPECT_EQ(s.tracks[0].soundingMask, 0u); // machine 1 is live only; A stored step with no steps
    EXPECT_EQ(s.tracks[1].soundingMask, 1u);
    EXPECT_EQ(s.tracks[5].soundingMask, 0u);
    EXPECT_EQ(s.tracks[1].holdsMusicMask, 1u);
    EXPECT_EQ(s.tracks[1].output.channel, 1);
    EXPECT_STREQ(s.tracks[1].params[3].name, "DIV");
    // The label is a pointer that may be null, so it is checked before the text is compared.
    ASSERT_NE(s.tracks[1].params[3].valueLabel, nullptr);
    EXPECT_STREQ(s.tracks[1].params[3].valueLabel, "1/16");
    EXPECT_EQ(s.tracks[1].params[16].id, 16); // then the sound engine's parameters

    apply(T::Pad, 0);
    apply(T::SetMachine, 0, 1); // stores nothing, but the edit variation is the playing one...
    // The mask read 0 while the euclidean machine was live only. Once the live settings are stored
    // in the playing variation it reads 1, so it follows what is stored.
    track(0).storeLiveSettings();
    EXPECT_EQ(take().tracks[0].soundingMask, 1u);
}

TEST_F(Snapshot, FocusShowsTheEditedVariationsStoredSteps)
{
    stepOn(0, 2);
    // Editing moves to B while A stays the playing variation, so the focus and the playhead belong
    // to different variations.
    apply(T::EditVariation, 1);
    apply(T::ToggleStep, 9); // B only
    apply(T::SetStepVelocity, 9, 33);
    apply(T::Start);
    block();
    const SequencerSnapshot s = take();
    EXPECT_FALSE(s.focus.editingPlaying);
    EXPECT_EQ(s.focus.editing, 1);
    EXPECT_EQ(s.focus.playing, 0);
    EXPECT_EQ(s.focus.editedMachine, 1);
    EXPECT_TRUE(s.focus.steps[9].on);
    EXPECT_TRUE(s.focus.steps[2].on);
    EXPECT_EQ(s.focus.steps[9].velocity, 33);
    EXPECT_EQ(s.focus.steps[2].velocity, 100); // not authored: VEL
    EXPECT_FALSE(s.focus.steps[2].velocityAuthored);
    // The playhead runs in A, so none of B's steps may show it.
    for (const auto& step : s.focus.steps)
    {
        EXPECT_FALSE(step.playhead);
        EXPECT_FALSE(step.lastPlayed);
    }
    // The mask covers the edited variation's page: steps 2 and 9 give 4 + 512 = 516.
    EXPECT_EQ(s.pageMasks[0], (1u << 2) | (1u << 9));
    // Bit 1 is B, the only variation changed by hand.
    EXPECT_EQ(s.tracks[0].modifiedMask, 2u);

    apply(T::EditVariation, 0);
    const SequencerSnapshot a = take();
    EXPECT_TRUE(a.focus.editingPlaying);
    // Compared with the track's own counter, so the test does not depend on how far one block
    // moves the playhead.
    EXPECT_TRUE(a.focus.steps[0].playhead == (a.tracks[0].stepCounter == 0));
    EXPECT_FALSE(a.focus.steps[9].on);
}

TEST_F(Snapshot, TempoAndTransportHeader)
{
    // The tempo is written straight into the song, and the snapshot must show it although no block
    // has run.
    engine().song.master[0] = 133;
    const SequencerSnapshot s = take(); // stopped, before any block
    EXPECT_EQ(s.tempo, 133.0);
    EXPECT_FALSE(s.playing);
    apply(T::ToggleFlagB);
    apply(T::SetEncoderPage, 0, 4);
    apply(T::LockKeyboardTrack, 7);
    const SequencerSnapshot t = take();
    EXPECT_TRUE(t.flagB);
    EXPECT_EQ(t.encoderPage, 4);
    EXPECT_TRUE(t.keyboardLocked);
    EXPECT_EQ(t.keyboardTarget, 7);
}

TEST_F(Snapshot, GeneratorPageAndPresetTexts)
{
    apply(T::SetMachine, 0, 3);
    apply(T::SetGeneratorMode, 0, 2); // TURING: has an on/off row
    SequencerSnapshot s = take();
    EXPECT_EQ(s.generatorMode, 2);
    EXPECT_STREQ(s.generatorModeName, "TURING");
    bool sawOnOff = false;
    // Format 2 marks an on/off row. The rows are searched, so the test does not fix which encoder
    // holds it, and the flag makes sure one was found.
    for (int i = 0; i < 8; ++i)
        if (s.encoders[i].parameterFormat == 2)
        {
            sawOnOff = true;
            EXPECT_STREQ(s.encoders[i].valueLabel, "OFF");
        }
    EXPECT_TRUE(sawOnOff);
    track(0).generatorParams.set(GenMode::Turing, GenRow::TuringLock, 1);
    s = take();
    for (int i = 0; i < 8; ++i)
    {
        if (s.encoders[i].parameterFormat == 2)
        {
            EXPECT_STREQ(s.encoders[i].valueLabel, "ON");
        }
    }

    // WALK: a row of named choices, and PROB linked to the machine's own parameter.
    apply(T::SetGeneratorMode, 0, static_cast<int>(GenMode::Walk));
    track(0).generatorParams.set(GenMode::Walk, GenRow::WalkMode, static_cast<int>(WalkMode::Pong));
    track(0).params.values[ParamId::Prob] = 55;
    s = take();
    // The layout tells which slot holds which row, and slot i is shown on encoder i.
    const GeneratorLayout* walk = findGeneratorLayout(GenMode::Walk);
    ASSERT_NE(walk, nullptr);
    int seen = 0;
    for (int i = 0; i < walk->count; ++i)
    {
        if (walk->slots[i].index == static_cast<int>(GenRow::WalkMode))
        {
            ++seen;
            EXPECT_STREQ(s.encoders[i].valueLabel, "PONG");
        }
        if (walk->slots[i].index == static_cast<int>(GenRow::Prob))
        {
            ++seen;
            // A linked row shows the track's own parameter, so the 55 written to PROB above
            // appears without touching the generator's rows.
            EXPECT_TRUE(s.encoders[i].linked);
            EXPECT_EQ(s.encoders[i].value, 55);
        }
    }
    // Both rows must have been met, or the checks inside the loop would never have run.
    EXPECT_EQ(seen, 2);

    apply(T::SetRole, 0, 1);
    s = take();
    EXPECT_EQ(s.voicePreset, 1);
    EXPECT_EQ(s.role, Role::Kick);
    EXPECT_STREQ(s.roleName, "KICK");
    EXPECT_STREQ(s.presetName, "TECHNO KICK");
    // The position counts from 1: the first of the two KICK presets.
    EXPECT_EQ(s.presetPosition, 1);
    EXPECT_EQ(s.presetCount, 2);
    EXPECT_STRNE(s.presetDescription, "");
    EXPECT_STRNE(s.genreName, "");
    EXPECT_STRNE(s.focus.templateName, "");
}

// The triple buffer stamps every snapshot it publishes with a rising count, and a read gives the
// newest one, again and again until the next publish, never an older one.
TEST(SnapshotBuffer, ReadsGiveTheNewestPublishedSnapshotAndNeverGoBack)
{
    auto buffer = std::make_unique<SequencerSnapshotBuffer>();
    EXPECT_EQ(buffer->read().publishCount, 0u); // nothing published yet

    SequencerSnapshot snapshot;
    std::uint32_t last = 0;
    // Runs of publishes between reads: each read sees the last of its run.
    for (const int run : {1, 2, 3, 1, 5, 1, 1, 4})
    {
        SCOPED_TRACE(run);
        for (int i = 0; i < run; ++i)
        {
            // Each publish carries 60 plus its own number as tempo. In the second run last is 1,
            // so the two publishes carry 62 and 63, and the read must give 63 with count 3.
            snapshot.tempo = 60.0 + last + i + 1;
            buffer->publish(snapshot);
        }
        last += static_cast<std::uint32_t>(run);
        // Reading three times with no publish between must give the same snapshot each time.
        for (int again = 0; again < 3; ++again)
        {
            const SequencerSnapshot& read = buffer->read();
            EXPECT_EQ(read.publishCount, last);
            EXPECT_EQ(read.tempo, 60.0 + last);
        }
    }
}
