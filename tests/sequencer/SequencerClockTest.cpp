// The engine's clock and block processing: step timing, DIV changes, queued launches, limits.
#include "EngineTestSupport.h"

#include "sequencer/SequencerCatalog.h"

#include <gtest/gtest.h>

#include <vector>

using namespace vesk;
using T = SequencerCommandType;

namespace
{

// Drives the sequencer engine through the fixture one block at a time and checks where steps land,
// counted in samples. Commands and direct writes to the song set up a state, block() advances the
// clock, and the assertions then read the engine's events, clock and per-track play state. Events
// describe just the latest block, so block lengths are chosen to end exactly on step boundaries
// where a test follows single steps. Most expected numbers come from 120 BPM at 48 kHz, where a
// sixteenth lasts 6000 samples.
struct Clock : ::testing::Test, test::LinkFixture
{
};

} // namespace

TEST_F(Clock, FirstBlockAfterStartPutsStepZeroOfEveryTrackAtOffsetZero)
{
    for (int t = 0; t < kSequencerTrackCount; ++t)
        stepOn(t, 0);
    // The block before Start proves that steps being on is not enough to play them: the position
    // has to stay at 0.
    block(); // stopped: nothing plays, nothing moves
    EXPECT_EQ(engine().events.triggers.count, 0u);
    EXPECT_EQ(engine().clock.samplePosition, 0u);

    apply(T::Start);
    block();
    // One trigger for each of the 16 tracks. The 512-sample block is far shorter than a
    // 6000-sample step, so step 1 cannot add any.
    ASSERT_EQ(engine().events.triggers.count, 16u);
    for (const auto& trig : engine().events.triggers)
    {
        EXPECT_EQ(trig.sampleOffset, 0);
        EXPECT_EQ(trig.step, 0);
    }
    EXPECT_EQ(engine().clock.samplePosition, 512u);

    // Stop then Start again: the clock starts over at step 0 on the first sample.
    for (int i = 0; i < 20; ++i)
        block();
    // By now 21 blocks, or 10,752 samples, have run and step 1 at 6000 has passed, so the return
    // to step 0 is a real restart.
    apply(T::Stop);
    EXPECT_EQ(engine().clock.samplePosition, 0u);
    apply(T::Start);
    block();
    EXPECT_EQ(engine().events.triggers.count, 16u);
    EXPECT_EQ(engine().events.triggers[0].sampleOffset, 0);
}

TEST_F(Clock, DivChangeRestartsTheGridOneNewStepAfterTheBlockWithoutResettingTheCounter)
{
    silenceOthers(0);
    for (int s = 0; s < 16; ++s)
        stepOn(0, s);
    apply(T::Start);
    block(1000); // step 0 at 0; a sixteenth at 120 BPM and 48 kHz is 6000 samples
    // This block covers samples 1000 to 1999 and reaches no step, so the next step stays at 6000
    // with the counter already pointing at step 1.
    block(1000);
    EXPECT_EQ(engine().playState[0].nextStepSample, 6000u);
    EXPECT_EQ(engine().playState[0].stepCounter, 1);

    // The value is written straight into the live parameters, so the engine has to notice the
    // change in its next block. The old target of 6000 is dropped for block start plus one new
    // step: 2000 + 12,000 = 14,000.
    track(0).params.values[ParamId::Div] = 3; // eighths: 12,000 samples
    block(1000);                              // block start 2000
    EXPECT_EQ(engine().playState[0].nextStepSample, 14000u);
    EXPECT_EQ(engine().playState[0].stepCounter, 1);
}

TEST_F(Clock, QueuedLaunchOnAStepTrackWaitsForTheNextPage)
{
    silenceOthers(0);
    track(0).params.values[ParamId::Div] = 6; // 1/64: 1500 samples at 120 BPM, 48 kHz
    apply(T::AddPage);                        // two pages: the cycle is 32 steps
    apply(T::Start);
    apply(T::EditVariation, 1);
    // Five steps of 1500 samples end at 7500. A step that falls exactly on a block's end belongs
    // to the next block, which is why each later call starts on a known step.
    block(1500 * 5); // steps 0..4
    apply(T::LaunchVariation);
    EXPECT_EQ(track(0).queued, 1);
    block(1500 * 10); // steps 5..14: no boundary yet
    EXPECT_EQ(track(0).playing, 0);
    EXPECT_EQ(track(0).queued, 1);
    block(1500); // step 15
    EXPECT_EQ(track(0).playing, 0);
    // Step 16 starts at 16 * 1500 = 24,000, the first sample of this block. It is only halfway
    // through the 32-step cycle, so the launch waits for a page and not for the whole pattern.
    block(1500); // step 16: the page boundary
    EXPECT_EQ(track(0).playing, 1);
    EXPECT_EQ(track(0).queued, kNoQueuedVariation);
    EXPECT_EQ(engine().playState[0].stepCounter, 1); // restarted at 0 and advanced once
}

TEST_F(Clock, QueuedLaunchOnAEuclideanTrackWaitsForTheCounterToWrap)
{
    silenceOthers(0);
    track(0).machine = MachineType::Euclidean;
    // With five steps the counter wraps after step 4, so the launch is due on the sixth step, well
    // before a 16-step page would end.
    track(0).params.values[ParamId::Steps] = 5;
    track(0).params.values[ParamId::Div] = 6;
    apply(T::Start);
    block(1500 * 2); // steps 0, 1
    apply(T::EditVariation, 2);
    apply(T::LaunchVariation);
    block(1500 * 3); // steps 2, 3, 4
    EXPECT_EQ(track(0).playing, 0);
    block(1500); // counter wrapped to 0
    EXPECT_EQ(track(0).playing, 2);
}

TEST_F(Clock, QueuingThePlayingVariationOnlyClearsTheQueue)
{
    silenceOthers(0);
    track(0).params.values[ParamId::Div] = 6;
    apply(T::Start);
    block(1500 * 3);
    // A copy of the whole track, so the variations can be compared after the queued launch has
    // been consumed.
    const SequencerTrack before = track(0);
    apply(T::LaunchVariation); // the edit variation is the playing one
    // The request is still queued although variation 0 is playing. It is cleared at the next
    // boundary, 3 + 13 = 16 steps after Start, without rewriting any variation.
    EXPECT_EQ(track(0).queued, 0);
    block(1500 * 13); // through step 15
    block(1500);      // step 16 = step 0 of the one-page cycle
    EXPECT_EQ(track(0).queued, kNoQueuedVariation);
    EXPECT_EQ(track(0).playing, 0);
    EXPECT_EQ(track(0).variations, before.variations);
}

TEST_F(Clock, NoSampleRateMeansNothingMoves)
{
    stepOn(0, 0);
    apply(T::Start);
    // With a rate of 0 no step length in samples exists, so the running transport must hold its
    // position and its beat at 0.
    sampleRate = 0.0;
    block();
    EXPECT_EQ(engine().events.triggers.count, 0u);
    EXPECT_EQ(engine().clock.samplePosition, 0u);
    EXPECT_EQ(engine().clock.beatPosition, 0.0);
}

TEST_F(Clock, UnknownMachineKeepsCountingOverStepsAndNeverTriggers)
{
    silenceOthers(0);
    // A value outside the named machines. The track still counts over its own Steps value of 3, so
    // after four steps the counter has gone 0, 1, 2, 0 and points at 1.
    track(0).machine = MachineType{7};
    track(0).params.values[ParamId::Steps] = 3;
    track(0).params.values[ParamId::Div] = 6;
    apply(T::Start);
    block(1500 * 4);
    EXPECT_EQ(engine().events.triggers.count, 0u);
    EXPECT_EQ(engine().playState[0].stepCounter, 1); // 0, 1, 2, 0, then 1 next
}

TEST_F(Clock, AtMost128MachineCallsPerTrackAndBlock)
{
    silenceOthers(0);
    engine().song.setMasterValue(ParamId::Tempo, 300);
    track(0).params.values[ParamId::Div] = 6; // 600 samples a step at 300 BPM
    // Seven more pages make eight, or 128 steps. With all of them on, each machine call gives one
    // trigger, so the trigger count equals the call count.
    for (int p = 1; p < 8; ++p)
        apply(T::AddPage);
    for (int p = 0; p < 8; ++p)
    {
        apply(T::SelectPage, p);
        for (int s = 0; s < 16; ++s)
            apply(T::ToggleStep, s);
    }
    apply(T::Start);
    // The block holds 129 step starts, at 0, 600 and so on up to 76,800. The limit stops after 128
    // calls and leaves the last start pending at 600 * 128.
    block(600 * 129);
    EXPECT_EQ(engine().events.triggers.count, 128u);
    EXPECT_EQ(engine().playState[0].nextStepSample, 600u * 128u);
}

TEST_F(Clock, TempoFollowsTheTempoValueAndStopsOutsideItsBounds)
{
    // Written directly into the master values, past any limiting by the parameter's setter. The
    // transport is stopped, yet the clock still picks up the tempo.
    engine().song.master[0] = 90;
    block();
    EXPECT_EQ(engine().clock.tempo, 90.0);
    EXPECT_EQ(engine().status.tempo, 90.0);
    engine().song.master[0] = 500; // impossible through the descriptor, kept out by the clock
    block();
    // An out-of-range tempo is ignored and not limited to the nearest bound, so the last good
    // value of 90 stays.
    EXPECT_EQ(engine().clock.tempo, 90.0);
}

TEST_F(Clock, ActivityShowsTheLatestNoteAndHoldsForThreeBlocks)
{
    silenceOthers(0);
    stepOn(0, 0);
    apply(T::Start);
    block();
    EXPECT_TRUE(engine().activity[0].lit);
    EXPECT_EQ(engine().activity[0].step, 0);
    EXPECT_EQ(engine().activity[0].hold, 3);
    block();
    // The light goes out in the first block without a note, while the hold count runs down by one
    // a block. Track 1 has played nothing, and 255 stands for no step.
    EXPECT_FALSE(engine().activity[0].lit);
    EXPECT_EQ(engine().activity[0].hold, 2);
    EXPECT_EQ(engine().activity[1].step, 255);
}

TEST_F(Clock, ArpeggiatorAndGenerativeTracksAreDrivenByTheClock)
{
    constexpr int kSixteenth = 6000; // at 120 BPM and 48 kHz
    // Blocks are one sixteenth long, so each pass of the loop plays one step. It returns the step
    // numbers triggered on track t and, when asked, their pitches, with -1 for a trigger that has
    // no pitch of its own.
    const auto stepsPlayed = [this](int t, int steps, std::vector<int>* pitches)
    {
        std::vector<int> played;
        for (int i = 0; i < steps; ++i)
        {
            block(kSixteenth);
            for (const auto& trig : engine().events.triggers)
                if (trig.track == t)
                {
                    played.push_back(trig.step);
                    if (pitches)
                        pitches->push_back(trig.pitchAuthored ? trig.pitch : -1);
                }
        }
        return played;
    };

    silenceOthers(1);
    track(1).machine = MachineType::Arpeggiator;
    track(1).params.values[ParamId::Rot] = 0; // up
    track(1).params.values[ParamId::Oct] = 1;
    // Selecting track 1 makes it the target of the keyboard notes sent below.
    apply(T::Pad, 1);
    apply(T::Start);
    EXPECT_TRUE(stepsPlayed(1, 2, nullptr).empty()) << "no keys held: the arpeggiator stays silent";
    apply(T::Stop);
    // The keys go down after Stop because Stop drops held notes. They are pressed out of order to
    // show that "up" sorts them: 60, 64, 67, then 60 again.
    for (int note : {67, 60, 64})
        apply(T::NoteOn, note, 90);
    apply(T::Start);
    std::vector<int> pitches;
    stepsPlayed(1, 4, &pitches);
    EXPECT_EQ(pitches, (std::vector<int>{60, 64, 67, 60}));
    apply(T::Stop);

    track(1).machine = MachineType::Generative;
    track(1).generatorMode = GenMode::Euclid;
    apply(T::Start);
    // The default EUCLID pattern spreads four hits evenly over 16 steps, one every four.
    EXPECT_EQ(stepsPlayed(1, 16, nullptr), (std::vector<int>{0, 4, 8, 12}));
}

TEST_F(Clock, QueuedLaunchIntoAnotherGeneratorModeStartsItsStateAfresh)
{
    silenceOthers(0);
    apply(T::SetMachine, 0, 3); // EUCLID, 16 steps a cycle
    apply(T::Start);
    // Forty steps pass the 16-step boundary twice, at steps 16 and 32, so the cycle count is well
    // away from 0 before the launch.
    for (int i = 0; i < 40; ++i)
        block(6000);
    ASSERT_GE(engine().generatorState[0].cycles, 2);

    apply(T::EditVariation, 1);
    apply(T::SetGeneratorMode, 0, static_cast<int>(GenMode::Turing)); // B only
    apply(T::LaunchVariation);
    ASSERT_EQ(track(0).queued, 1);
    // The next step is 40, eight steps before the boundary at 48, so the limit of 16 is ample.
    // Leaving the loop on the very block that switches lets the counter be checked as 1.
    for (int i = 0; i < 16 && track(0).playing != 1; ++i)
        block(6000);
    ASSERT_EQ(track(0).playing, 1);
    EXPECT_EQ(track(0).generatorMode, GenMode::Turing);
    EXPECT_EQ(engine().playState[0].stepCounter, 1) << "the launch happened on step 0";
    EXPECT_EQ(engine().generatorState[0].cycles, 0) << "TURING starts from its first cycle";
}
