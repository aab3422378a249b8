// The command set: transport, steps, pages, variations, scenes, pads, encoders and keyboard notes.
#include "EngineTestSupport.h"

#include "sequencer/GenerativeMachine.h"
#include "sequencer/SequencerCatalog.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace vesk;
using T = SequencerCommandType;

namespace
{

// Sends commands to the engine through the fixture and checks what each one changes in the song,
// the play state and the status. The central distinction is between a track's live values, which
// are what plays, and its eight stored variations. While the edited variation is the playing one,
// step edits reach both; once another is being edited, they go to its stored copy alone. Most
// tests run with the transport stopped, where a launch takes effect at once, and several clear a
// variation's modified flag by hand to see whether the next command sets it again.
struct Commands : ::testing::Test, test::LinkFixture
{
    // Gives the stored variation, not the live values of the track. Index 0 is A, 1 is B and so
    // on.
    SequencerVariation& variation(int t, int v) { return track(t).variations[static_cast<std::size_t>(v)]; }

    // Turns an encoder (up, or down when the value sits at its top) and says which live parameter
    // moved: -1 for none, -2 for more than one.
    int movedBy(int slot)
    {
        const TrackParameterValues before = track(0).params;
        // Two detents, because a choice list does not move on one. The change is left in place, so
        // each call compares against its own starting values.
        apply(T::AdjustParameter, slot, 2);
        if (track(0).params == before)
            apply(T::AdjustParameter, slot, -2);
        int moved = -1;
        // The first changed id replaces -1. Any further change turns the result into -2 and it
        // stays there, so a slot that moves two parameters cannot pass for one.
        for (int id = 0; id < kTrackParameterCount; ++id)
            if (track(0).params.value(id) != before.value(id))
                moved = moved == -1 ? id : -2;
        return moved;
    }
};

} // namespace

TEST_F(Commands, StartAndStopRunTheTransport)
{
    stepOn(0, 0);
    apply(T::Start);
    EXPECT_TRUE(engine().status.playing);
    block();
    block();
    apply(T::NoteOn, 60, 100);
    apply(T::EditVariation, 1);
    apply(T::LaunchVariation); // queued while playing
    apply(T::Start);           // already playing: nothing restarts
    // Two blocks of 512 samples have run. A second Start that restarted the clock would show 0
    // here.
    EXPECT_EQ(engine().clock.samplePosition, 1024u);

    apply(T::Stop);
    EXPECT_FALSE(engine().status.playing);
    EXPECT_EQ(engine().clock.samplePosition, 0u);
    EXPECT_EQ(engine().clock.beatPosition, 0.0);
    EXPECT_EQ(engine().status.beatPosition, 0.0);
    EXPECT_EQ(engine().activity[0].step, 255);
    EXPECT_EQ(engine().activity[0].hold, 0);
    // Stop also releases the keyboard note pressed above, and it empties the events of the last
    // block.
    EXPECT_EQ(engine().heldNotes[0].count, 0);
    EXPECT_EQ(engine().events.noteOns.count, 0u);
    EXPECT_EQ(engine().playState[0].started, false);
    EXPECT_EQ(track(0).queued, 1); // queued launches survive Stop
}

TEST_F(Commands, ToggleStepEditsTheLivePageOrTheStoredEditVariation)
{
    // A is both playing and being edited, so the live page and the stored page change together.
    apply(T::ToggleStep, 3);
    EXPECT_TRUE(track(0).livePage.steps[3].on);
    EXPECT_TRUE(variation(0, 0).pages[0].steps[3].on);
    EXPECT_TRUE(variation(0, 0).modified);

    apply(T::EditVariation, 1); // B while A plays
    // B is edited while A plays, so this reaches B's stored page and the live page stays as it
    // was. B's step 3 came with the copy made when editing moved there.
    apply(T::ToggleStep, 5);
    EXPECT_TRUE(variation(0, 1).pages[0].steps[5].on);
    EXPECT_TRUE(variation(0, 1).pages[0].steps[3].on); // copied from A
    EXPECT_FALSE(track(0).livePage.steps[5].on);
    EXPECT_TRUE(variation(0, 1).modified);

    // Steps run from 0 to 15. Numbers outside are ignored and not wrapped, since 16 would
    // otherwise switch on step 0.
    apply(T::ToggleStep, 16);
    apply(T::ToggleStep, -1);
    EXPECT_EQ(variation(0, 1).pages[0].steps[0].on, false);
}

TEST_F(Commands, StepPropertiesStoreClampedValuesOrInherit)
{
    struct Case
    {
        T type;
        float value;
        bool authored;
        int stored;
    };
    // Zero is a real value and is raised to the property's minimum, and so is -0.5. The inherit
    // case at the end of the test uses -1.
    const Case cases[] = {
        {T::SetStepVelocity, 0.0f, true, 1},     {T::SetStepVelocity, -0.5f, true, 1},
        {T::SetStepVelocity, 200.0f, true, 127}, {T::SetStepPitch, 200.0f, true, 127},
        {T::SetStepGate, 0.0f, true, 1},         {T::SetStepProbability, 101.0f, true, 100},
        {T::SetStepRepeats, 9.0f, true, 8},      {T::SetStepRepeats, 0.0f, true, 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "command " << static_cast<int>(c.type) << ", value " << c.value);
        // A fresh engine for each case, so neither the step nor the modified flag can carry over
        // from the case before.
        test::LinkFixture f;
        f.apply(c.type, 2, c.value);
        const SequencerStep& s = f.track(0).livePage.steps[2];
        // Picks the flag and the value that belong to the command under test; the last branch
        // covers the repeats.
        const std::pair<bool, int> got =
            c.type == T::SetStepVelocity      ? std::pair<bool, int>{s.velocityAuthored, s.velocity}
            : c.type == T::SetStepPitch       ? std::pair<bool, int>{s.pitchAuthored, s.pitch}
            : c.type == T::SetStepGate        ? std::pair<bool, int>{s.gateAuthored, s.gate}
            : c.type == T::SetStepProbability ? std::pair<bool, int>{s.probabilityAuthored, s.probability}
                                              : std::pair<bool, int>{s.repeatsAuthored, s.repeats};
        EXPECT_EQ(got.first, c.authored);
        EXPECT_EQ(got.second, c.stored);
        EXPECT_EQ(f.track(0).playingVariation().pages[0].steps[2], s);
        EXPECT_TRUE(f.track(0).playingVariation().modified);
    }

    apply(T::SetStepVelocity, 4, 77);
    // A value of -1 clears just the authored flag. The stored 77 remains but no longer counts.
    apply(T::SetStepVelocity, 4, -1);
    EXPECT_FALSE(track(0).livePage.steps[4].velocityAuthored);
    EXPECT_EQ(track(0).livePage.steps[4].velocity, 77);
}

TEST_F(Commands, PagesAreAddedSelectedDuplicatedAndRemoved)
{
    apply(T::ToggleStep, 0);
    // The new page goes to the end and becomes the edited one, so the following toggle lands on
    // page 1.
    apply(T::AddPage);
    auto& a = variation(0, 0);
    EXPECT_EQ(a.pageCount, 2);
    EXPECT_EQ(a.editPage, 1);
    EXPECT_FALSE(track(0).livePage.steps[0].on); // the new page is empty
    apply(T::ToggleStep, 1);

    apply(T::SelectPage, 5); // beyond the count
    EXPECT_EQ(a.editPage, 1);
    apply(T::SelectPage, 0);
    EXPECT_EQ(a.editPage, 0);
    EXPECT_TRUE(track(0).livePage.steps[0].on);
    EXPECT_TRUE(a.pages[1].steps[1].on); // the live page was stored before leaving

    // The copy is inserted at index 1 and selected, which pushes the old page 1, with its step 1
    // on, to index 2.
    apply(T::DuplicatePage); // page 0 copied after itself
    EXPECT_EQ(a.pageCount, 3);
    EXPECT_EQ(a.editPage, 1);
    EXPECT_TRUE(a.pages[1].steps[0].on);
    EXPECT_TRUE(a.pages[2].steps[1].on);

    // The pages behind the removed one move down and the freed slot is emptied. The edit index
    // stays 1 and now shows the page that moved in, which also has to be loaded into the live
    // page.
    apply(T::RemovePage); // removes the copy
    EXPECT_EQ(a.pageCount, 2);
    EXPECT_EQ(a.editPage, 1);
    EXPECT_TRUE(a.pages[1].steps[1].on);
    EXPECT_EQ(a.pages[2], SequencerPage{});
    EXPECT_TRUE(track(0).livePage.steps[1].on);

    // Ten requests on two pages stop at the limit of eight.
    for (int i = 0; i < 10; ++i)
        apply(T::AddPage);
    EXPECT_EQ(a.pageCount, 8);
    // Cleared by hand so that a refused duplicate can be seen to leave the flag alone.
    a.modified = false;
    apply(T::DuplicatePage);
    EXPECT_EQ(a.pageCount, 8);
    EXPECT_FALSE(a.modified);
}

TEST_F(Commands, RemovingTheOnlyPageDoesNothingAndMarksNothing)
{
    // A variation keeps at least one page, and a refused removal does not count as an edit.
    apply(T::RemovePage);
    EXPECT_EQ(variation(0, 0).pageCount, 1);
    EXPECT_FALSE(variation(0, 0).modified);
}

TEST_F(Commands, ShiftPageRotatesModuloSixteenAndAlwaysMarks)
{
    // Steps 0 and 15 sit on both edges of the page, so a shift by one in either direction has to
    // carry a step round the end.
    apply(T::ToggleStep, 0);
    apply(T::ToggleStep, 15);
    variation(0, 0).modified = false;
    // 2147483520 is the largest float below 2^31 and a whole number of turns: it truncates exactly.
    for (float n : {16.0f, -32.0f, 2147483520.0f})
    {
        // Each amount is a multiple of 16, so the page looks the same afterwards, yet the command
        // still marks the variation as modified.
        apply(T::ShiftPage, 0, n);
        EXPECT_TRUE(track(0).livePage.steps[0].on);
        EXPECT_TRUE(track(0).livePage.steps[15].on);
        EXPECT_TRUE(variation(0, 0).modified);
        variation(0, 0).modified = false;
    }
    // 17 modulo 16 is 1: step 0 moves to 1 and step 15 to 0. The shift by -1 further down undoes
    // exactly this.
    apply(T::ShiftPage, 0, 17); // one later: 15 wraps to the front
    EXPECT_TRUE(track(0).livePage.steps[0].on);
    EXPECT_TRUE(track(0).livePage.steps[1].on);
    EXPECT_FALSE(track(0).livePage.steps[15].on);
    EXPECT_TRUE(variation(0, 0).pages[0].steps[1].on);
    apply(T::ShiftPage, 0, -1);
    EXPECT_TRUE(track(0).livePage.steps[15].on);
    EXPECT_TRUE(track(0).livePage.steps[0].on);

    apply(T::ClearPage);
    EXPECT_EQ(track(0).livePage, SequencerPage{});
    EXPECT_EQ(variation(0, 0).pages[0], SequencerPage{});
}

TEST_F(Commands, EditVariationCopiesOnlyIntoEmptyVariations)
{
    apply(T::ToggleStep, 2);
    // B is empty, so it is filled from A on entry. The copy alone does not mark B as modified.
    apply(T::EditVariation, 1);
    EXPECT_EQ(track(0).editing, 1);
    EXPECT_TRUE(variation(0, 1).holdsMusic);
    EXPECT_FALSE(variation(0, 1).modified);
    EXPECT_TRUE(variation(0, 1).pages[0].steps[2].on);

    apply(T::ToggleStep, 7); // B only
    apply(T::EditVariation, 0);
    // Going back to B must keep step 7. A second copy from A would have erased it.
    apply(T::EditVariation, 1); // B holds music: nothing copied over it
    EXPECT_TRUE(variation(0, 1).pages[0].steps[7].on);
    EXPECT_FALSE(variation(0, 0).pages[0].steps[7].on);

    // A and B hold music, so C is the first empty one. Its step 7 shows that the copy comes from
    // the edited variation B and not from the playing A, which lacks that step.
    apply(T::NewVariation); // first empty: C
    EXPECT_EQ(track(0).editing, 2);
    EXPECT_TRUE(variation(0, 2).pages[0].steps[7].on);

    apply(T::EditVariation, 9);
    EXPECT_EQ(track(0).editing, 2);
}

TEST_F(Commands, ClearVariationEmptiesPagesButKeepsSettings)
{
    apply(T::ToggleStep, 2);
    apply(T::AddPage);
    apply(T::ToggleStep, 3);
    // Set on the live track alone, so the stored variation does not know it yet. It turns up there
    // because clearing first writes the live settings back.
    track(0).machine = MachineType::Euclidean;
    apply(T::ClearVariation);
    const auto& a = variation(0, 0);
    EXPECT_EQ(a.pageCount, 1);
    EXPECT_EQ(a.editPage, 0);
    EXPECT_EQ(a.pages[0], SequencerPage{});
    EXPECT_EQ(a.pages[1], SequencerPage{});
    EXPECT_EQ(track(0).livePage, SequencerPage{});
    EXPECT_EQ(a.machine, MachineType::Euclidean); // live settings stored first
    // A cleared variation still counts as holding music, so editing it later will not fill it with
    // a copy of another one.
    EXPECT_TRUE(a.holdsMusic);
    EXPECT_TRUE(a.modified);
}

TEST_F(Commands, LaunchVariationWhileStoppedSwitchesAtOnceAndRestartsClocksOnAMachineChange)
{
    apply(T::ToggleStep, 1);
    apply(T::EditVariation, 1);
    // B is being edited while A plays, so the new machine goes into B's stored settings and the
    // live track remains a step machine.
    apply(T::SetMachine, 0, 1); // B becomes euclidean, stored
    EXPECT_EQ(variation(0, 1).machine, MachineType::Euclidean);
    EXPECT_EQ(track(0).machine, MachineType::Step);
    // Gives an unrelated track a running clock, to show that the restart reaches beyond track 0.
    engine().playState[3].stepCounter = 9;
    engine().playState[3].started = true;

    // With the transport stopped there is no boundary to wait for, so the switch happens inside
    // the command and leaves nothing queued.
    apply(T::LaunchVariation);
    EXPECT_EQ(track(0).playing, 1);
    EXPECT_EQ(track(0).queued, kNoQueuedVariation);
    EXPECT_EQ(track(0).machine, MachineType::Euclidean);
    EXPECT_EQ(engine().playState[3].stepCounter, 0); // every track's clock restarted
    EXPECT_FALSE(engine().playState[3].started);
}

TEST_F(Commands, LaunchVariationWhilePlayingOnlyQueues)
{
    apply(T::Start);
    apply(T::EditVariation, 4);
    // The launch goes to the variation being edited, here number 4, and playing changes only once
    // a block reaches a boundary.
    apply(T::LaunchVariation);
    EXPECT_EQ(track(0).queued, 4);
    EXPECT_EQ(track(0).playing, 0);
}

TEST_F(Commands, ScenesStoreAndLaunchEveryTrackAtOnceWhilePlaying)
{
    apply(T::Start);
    block();
    apply(T::StoreScene, 0); // everything on A
    // While the transport runs these launches are merely queued. They also leave each track's edit
    // variation on C, which the loop after Stop relies on.
    for (int t : {0, 5})
    {
        apply(T::Pad, t);
        apply(T::EditVariation, 2);
        apply(T::LaunchVariation);
    }
    // Switch tracks 0 and 5 to C while stopped, store that as scene 3, return to scene 0.
    apply(T::Stop);
    for (int t : {0, 5})
    {
        apply(T::Pad, t);
        // No EditVariation is needed this time: each track still has C selected for editing, and a
        // launch while stopped switches at once.
        apply(T::LaunchVariation);
    }
    EXPECT_EQ(track(5).playing, 2);
    // Storing a scene records what each track is playing and also makes that scene the current
    // one.
    apply(T::StoreScene, 3);
    EXPECT_EQ(engine().song.scenes[3][5], 2);
    EXPECT_EQ(engine().song.currentScene, 3);
    apply(T::LaunchScene, 0);
    EXPECT_EQ(track(5).playing, 0);

    apply(T::Start);
    block();
    // Unlike LaunchVariation, a scene does not queue while playing: tracks 0 and 5 are on C before
    // another block runs. Track 1 stays on A because scene 3 stored it that way.
    apply(T::LaunchScene, 3);
    EXPECT_EQ(track(0).playing, 2);
    EXPECT_EQ(track(5).playing, 2);
    EXPECT_EQ(track(1).playing, 0);
    EXPECT_EQ(engine().song.currentScene, 3);

    // Scenes run from 0 to 7; both neighbours of that range are ignored and the current scene
    // stays 3.
    apply(T::LaunchScene, -1);
    apply(T::LaunchScene, 8);
    EXPECT_EQ(engine().song.currentScene, 3);
}

TEST_F(Commands, PadsSelectMuteOrToggleSteps)
{
    apply(T::Pad, 4);
    EXPECT_EQ(engine().status.selectedTrack, 4);

    apply(T::SetShift, 0, 0.5f); // the float itself is tested, not its truncation
    EXPECT_TRUE(engine().shiftHeld);
    // With shift held a pad mutes its track and does not select it, so track 4 stays selected.
    apply(T::Pad, 6);
    EXPECT_TRUE(track(6).muted);
    EXPECT_EQ(engine().status.selectedTrack, 4);
    apply(T::SetShift, 0, 0.0f);

    // Pad mode 1 mutes without shift, so this second hit on pad 6 takes the mute off again.
    apply(T::SetPadMode, 0, 1);
    apply(T::Pad, 6);
    EXPECT_FALSE(track(6).muted);

    apply(T::SetPadMode, 0, 2);
    // In pad mode 2 the pad number is a step of the selected track, here step 9 of track 4.
    apply(T::Pad, 9);
    EXPECT_TRUE(track(4).livePage.steps[9].on);
    EXPECT_TRUE(track(4).playingVariation().pages[0].steps[9].on);
    // A step toggled from a pad reaches the stored page too but, unlike ToggleStep, does not mark
    // the variation.
    EXPECT_FALSE(track(4).playingVariation().modified);

    track(4).machine = MachineType::Euclidean;
    // Step pads act on a step machine, so on a euclidean track this pad leaves the page unchanged.
    apply(T::Pad, 10);
    EXPECT_FALSE(track(4).livePage.steps[10].on);

    apply(T::SetPadMode, 0, 3); // out of range
    EXPECT_EQ(engine().song.padMode, 2);
    // 256 has a low byte of 0 and is accepted as mode 0, whereas 3 above was refused and left mode
    // 2.
    apply(T::SetPadMode, 0, 256); // only the low byte counts
    EXPECT_EQ(engine().song.padMode, 0);
}

TEST_F(Commands, AdjustParameterHonoursPagesListsAndFineMode)
{
    // Encoder page 1 holds the machine's parameters, and on a step track the slot number is the
    // parameter id itself.
    apply(T::SetEncoderPage, 0, 1);
    apply(T::AdjustParameter, ParamId::Div, 1); // a choice list: one detent moves nothing
    EXPECT_EQ(track(0).params.value(ParamId::Div), 4);
    apply(T::AdjustParameter, ParamId::Div, 2);
    EXPECT_EQ(track(0).params.value(ParamId::Div), 5);
    EXPECT_TRUE(variation(0, 0).modified);

    apply(T::AdjustParameter, ParamId::Vel, 10);
    EXPECT_EQ(track(0).params.value(ParamId::Vel), 110);
    apply(T::SetShift, 0, 1);
    // With shift held, ten detents count as a single step: 110 becomes 111. After shift is
    // released the full amount applies, and 111 + 100 is limited to 127.
    apply(T::AdjustParameter, ParamId::Vel, 10); // fine: one step
    EXPECT_EQ(track(0).params.value(ParamId::Vel), 111);
    apply(T::SetShift, 0, 0);
    apply(T::AdjustParameter, ParamId::Vel, 100);
    EXPECT_EQ(track(0).params.value(ParamId::Vel), 127);

    apply(T::ResetParameter, ParamId::Vel);
    EXPECT_EQ(track(0).params.value(ParamId::Vel), 100);

    // Editing B while A plays: page 1 edits B's stored values.
    apply(T::EditVariation, 1);
    apply(T::AdjustParameter, ParamId::Prob, -10);
    EXPECT_EQ(variation(0, 1).params[ParamId::Prob], 90);
    EXPECT_EQ(track(0).params.value(ParamId::Prob), 100);

    const TrackParameterValues before = track(0).params;
    // Pages 2 and 3 must not move the live parameters from any slot, and neither may slot -1 on
    // page 1.
    for (int page : {2, 3})
    {
        apply(T::SetEncoderPage, 0, static_cast<float>(page));
        for (int slot = 0; slot < 16; ++slot)
            apply(T::AdjustParameter, slot, 5);
    }
    apply(T::SetEncoderPage, 0, 1);
    apply(T::AdjustParameter, -1, 5);
    EXPECT_EQ(track(0).params, before);

    apply(T::SetEncoderPage, 0, 5);
    apply(T::AdjustParameter, 2, 100); // DECAY of OSC-1
    // The sound page changes the live value even though B is being edited; only the machine page
    // follows the edited variation.
    EXPECT_EQ(track(0).params.value(ParamId::Decay), before.value(ParamId::Decay) + 100);
}

TEST_F(Commands, GenerativePageAddressesGeneratorParametersAndTheMode)
{
    apply(T::SetMachine, 0, 3);
    apply(T::SetEncoderPage, 0, 1);
    const int pulsesRow = static_cast<int>(GenRow::EuclidPulses);
    // Generator parameters are kept for each mode, and 1 is the number of EUCLID.
    const int before = track(0).generatorParams.at(1, pulsesRow);
    // Find the layout slot that shows EUCLID's PULSES row.
    const GeneratorLayout* layout = findGeneratorLayout(1);
    ASSERT_NE(layout, nullptr);
    int slot = -1;
    // The position of a row comes from the catalogue, so the slot is searched for and not assumed.
    for (int s = 0; s < layout->count; ++s)
        if (layout->slots[s].index == pulsesRow)
            slot = s;
    ASSERT_GE(slot, 0);
    apply(T::AdjustParameter, slot, 3);
    EXPECT_EQ(track(0).generatorParams.at(1, pulsesRow), before + 3);
    apply(T::ResetParameter, slot);
    EXPECT_EQ(track(0).generatorParams.at(1, pulsesRow), before);

    // The mode slot moves by one mode for each detent, unlike the DIV list. From EUCLID it goes up
    // to TURING, back down, and then wraps below the first to WALK.
    apply(T::AdjustParameter, 8, 1); // the mode
    EXPECT_EQ(track(0).generatorMode, GenMode::Turing);
    apply(T::AdjustParameter, 8, -1);
    apply(T::AdjustParameter, 8, -1);
    EXPECT_EQ(track(0).generatorMode, GenMode::Walk);
    apply(T::AdjustParameter, 9, 2); // DIV, a list: two detents, one division
    EXPECT_EQ(track(0).params.value(ParamId::Div), 5);
}

TEST_F(Commands, MachineAndGeneratorModeCommands)
{
    // Machine numbers end at 4, so 5 is refused and the track stays a step machine.
    apply(T::SetMachine, 0, 5);
    EXPECT_EQ(track(0).machine, MachineType::Step);
    apply(T::SetMachine, 0, 4);
    EXPECT_EQ(track(0).machine, MachineType::Arpeggiator);
    EXPECT_TRUE(variation(0, 0).modified);
    // Cycling wraps from the last machine to 2, the step machine, and the next call goes on to 3,
    // the generative one.
    apply(T::CycleMachine); // 4 -> 2
    EXPECT_EQ(track(0).machine, MachineType::Step);
    apply(T::CycleMachine);
    EXPECT_EQ(track(0).machine, MachineType::Generative);

    apply(T::SetGeneratorMode, 0, 3);
    EXPECT_EQ(track(0).generatorMode, GenMode::Walk);
    // Setting a mode by number refuses anything past the last, while stepping wraps round at both
    // ends.
    apply(T::SetGeneratorMode, 0, 4);
    EXPECT_EQ(track(0).generatorMode, GenMode::Walk);
    apply(T::StepGeneratorMode, 0, 1); // wraps to the first
    EXPECT_EQ(track(0).generatorMode, GenMode::Euclid);
    apply(T::StepGeneratorMode, 0, -1);
    EXPECT_EQ(track(0).generatorMode, GenMode::Walk);

    // Here the first value is the track. 16 and -1 are both outside, so the last track must not
    // change in their place.
    apply(T::SetMachine, 16, 1);
    apply(T::SetMachine, -1, 1);
    EXPECT_EQ(track(15).machine, MachineType::Step);
}

TEST_F(Commands, KeyboardNotesAreHeldOnTheTargetTrack)
{
    // Nine keys, 60 to 68, for eight places. Note 60 makes room and the rest move down, leaving 61
    // at index 0 and 68 at index 7.
    for (int n = 0; n < 9; ++n)
        apply(T::NoteOn, 60 + n, 90);
    const HeldNotes& held = engine().heldNotes[0];
    ASSERT_EQ(held.count, 8);
    EXPECT_EQ(held.notes[0], 61); // the oldest was dropped
    EXPECT_EQ(held.notes[7], 68);
    // Note 62 sits at index 1. Pressing it again must not add a second entry or drop another note.
    apply(T::NoteOn, 62, 300); // held already: velocity only, limited to 127
    EXPECT_EQ(held.velocities[1], 127);
    EXPECT_EQ(held.count, 8);

    apply(T::NoteOff, 61); // PULSES 4 on a fresh track: hold is on, ignored
    EXPECT_EQ(held.count, 8);
    // Hold depends on this parameter: at 0 a released key is really removed and the later ones
    // close the gap, so 62 becomes the first.
    track(0).params.values[ParamId::Pulses] = 0;
    apply(T::NoteOff, 61);
    EXPECT_EQ(held.count, 7);
    EXPECT_EQ(held.notes[0], 62);

    apply(T::LockKeyboardTrack, 9);
    apply(T::Pad, 3);
    // The lock to track 9 wins over the selected track 3. A velocity of 0 is raised to 1 and does
    // not act as a release.
    apply(T::NoteOn, 40, 0); // velocity at least 1
    EXPECT_EQ(engine().heldNotes[9].count, 1);
    EXPECT_EQ(engine().heldNotes[9].velocity, 1);
    apply(T::ToggleKeyboardLock); // unlock
    EXPECT_FALSE(engine().song.keyboardLocked);
    apply(T::ToggleKeyboardLock); // lock to the selected track
    EXPECT_EQ(engine().song.keyboardLockTrack, 3);
    apply(T::UnlockKeyboardTrack);
    EXPECT_EQ(engine().keyboardTarget(), 3);
    // Notes end at 127, so 128 is ignored even though track 3 is the target.
    apply(T::NoteOn, 128, 100);
    EXPECT_EQ(engine().heldNotes[3].count, 0);
}

TEST_F(Commands, FlagsShiftAndUnknownTypes)
{
    apply(T::ToggleFlagA);
    apply(T::ToggleFlagB);
    EXPECT_TRUE(engine().flagA);
    EXPECT_TRUE(engine().flagB);
    // NaN compares unequal to 0, so it counts as shift held.
    apply(T::SetShift, 0, std::numeric_limits<float>::quiet_NaN());
    EXPECT_TRUE(engine().shiftHeld);

    const SequencerSong before = engine().song;
    // None of these numbers is a known command. The arguments 1 and 1.0 would be valid for many
    // real ones, so a wrong match would probably show in the song.
    for (int type : {0, 4, 6, 12, 55, -3, 1000})
        engine().apply(SequencerCommand(static_cast<T>(type), 1, 1.0f));
    // Converting such floats to int is undefined in C++, so the engine has to sort them out before
    // it reads a machine or a sound engine from the value.
    for (float v : {std::numeric_limits<float>::infinity(), -1e30f, std::numeric_limits<float>::quiet_NaN()})
    {
        engine().apply(SequencerCommand(T::SetMachine, 0, v));
        engine().apply(SequencerCommand(T::SetSoundEngine, 0, v));
    }
    EXPECT_EQ(engine().song.tracks, before.tracks);
    EXPECT_EQ(engine().song.padMode, before.padMode);
}

TEST_F(Commands, EncoderSlotMapOfTheSoundPages)
{
    const SoundEngine* osc = findSoundEngine(1);
    ASSERT_NE(osc, nullptr);
    ASSERT_EQ(track(0).soundEngine, 1);
    const int count = osc->parameterCount;
    struct Case
    {
        int page;
        int slot;
        int expected;
    };
    std::vector<Case> cases;
    // Pages 0 and 4 list the sound engine's parameters in catalogue order, so the expectations are
    // built from the catalogue. On page 4 the decay position is dead, as page 5 has a slot for it.
    for (int n = 0; n < count; ++n)
    {
        const int id = osc->parameters[n].id;
        cases.push_back({0, n, id});
        cases.push_back({4, n, id == ParamId::Decay ? -1 : id});
    }
    // The first slot after the last parameter moves nothing.
    cases.push_back({0, count, -1});
    cases.insert(cases.end(), {{4, 8, ParamId::Tone},
                               {4, 16, ParamId::Tone},
                               {4, 9, -1},
                               {5, 0, ParamId::Vel},
                               {5, 1, ParamId::Gate},
                               {5, 2, ParamId::Decay},
                               {5, 3, -1}});
    for (const Case& c : cases)
    {
        // The page is set again for each case because the same slot number means something else on
        // another page.
        apply(T::SetEncoderPage, 0, static_cast<float>(c.page));
        EXPECT_EQ(movedBy(c.slot), c.expected) << "page " << c.page << " slot " << c.slot;
    }
    EXPECT_FALSE(variation(0, 0).modified) << "only the machine page marks the variation";
}

TEST_F(Commands, EncoderSlotMapOfAPresetTrackAndItsPresetDefaults)
{
    apply(T::SetRole, 0, 1); // "TECHNO KICK"
    const VoicePreset* preset = findVoicePreset(track(0).voicePreset);
    ASSERT_NE(preset, nullptr);
    ASSERT_GT(preset->macroCount, 0);
    apply(T::SetEncoderPage, 0, 0);
    // The values as the role's preset set them, kept so that the reset at the end can be compared
    // with them.
    const TrackParameterValues voiced = track(0).params;

    struct Case
    {
        int slot;
        int expected;
    };
    std::vector<Case> cases = {{2, ParamId::Vel}, {3, ParamId::Tone}, {4, ParamId::Decay}, {5, -1}, {7, -1}};
    // The preset's macros start at slot 8, each moving the parameter it names.
    for (int k = 0; k < preset->macroCount; ++k)
        cases.push_back({8 + k, preset->macros[k].parameter});
    // Eight macros would fill slots 8 to 15, so an empty slot after the last one exists only when
    // there are fewer.
    if (preset->macroCount < 8)
        cases.push_back({8 + preset->macroCount, -1});
    for (const Case& c : cases)
        EXPECT_EQ(movedBy(c.slot), c.expected) << "slot " << c.slot;

    // Reset on this page goes back to the preset's voicing, not to the plain defaults.
    const SequencerParameter* decay = findSoundEngineParameter(track(0).soundEngine, ParamId::Decay);
    ASSERT_NE(decay, nullptr);
    // If the preset's decay equalled the plain default, the reset below could not show which of
    // the two it returns to.
    ASSERT_NE(voiced.value(ParamId::Decay), decay->defaultValue);
    // The encoder cases above left these values moved, so each reset has something to undo.
    for (int slot : {2, 3, 4})
        apply(T::ResetParameter, slot);
    for (int id : {ParamId::Vel, ParamId::Tone, ParamId::Decay})
        EXPECT_EQ(track(0).params.value(id), voiced.value(id)) << id;
}

TEST_F(Commands, GenerativeEditsOfAnotherVariationLeaveThePlayingOneAlone)
{
    apply(T::SetMachine, 0, 3);
    apply(T::EditVariation, 1); // B: a generative copy of A, edited while A plays
    // The flag is cleared so that the mode change below has to set it by itself.
    variation(0, 1).modified = false;
    // Copies of A's live values, compared at the end to show that no edit of B reached them.
    const TrackParameterValues live = track(0).params;
    const GeneratorParameters liveRows = track(0).generatorParams;

    apply(T::SetGeneratorMode, 0, static_cast<int>(GenMode::Turing));
    EXPECT_EQ(variation(0, 1).generatorMode, GenMode::Turing);
    EXPECT_TRUE(variation(0, 1).modified);
    // An unknown mode is refused and keeps TURING; stepping from there goes to WALK.
    apply(T::SetGeneratorMode, 0, 9); // no such mode
    EXPECT_EQ(variation(0, 1).generatorMode, GenMode::Turing);
    apply(T::StepGeneratorMode, 0, 1);
    EXPECT_EQ(variation(0, 1).generatorMode, GenMode::Walk);
    apply(T::SetEncoderPage, 0, 1);
    apply(T::AdjustParameter, 8, 1); // the mode slot wraps to the first
    EXPECT_EQ(variation(0, 1).generatorMode, GenMode::Euclid);

    const GeneratorLayout* layout = findGeneratorLayout(GenMode::Euclid);
    ASSERT_NE(layout, nullptr);
    // Finds the slot that shows a given row in the EUCLID layout, or -1 when the layout does not
    // have it.
    const auto slotOf = [layout](GenRow row)
    {
        for (int s = 0; s < layout->count; ++s)
            if (layout->slots[s].index == static_cast<int>(row))
                return s;
        return -1;
    };
    const int pulses = slotOf(GenRow::EuclidPulses);
    const int prob = slotOf(GenRow::Prob); // a row that shows the machine's PROB
    ASSERT_GE(pulses, 0);
    ASSERT_GE(prob, 0);
    apply(T::AdjustParameter, pulses, 2);
    EXPECT_EQ(variation(0, 1).generatorParams.at(GenMode::Euclid, GenRow::EuclidPulses),
              liveRows.at(GenMode::Euclid, GenRow::EuclidPulses) + 2);
    // This slot sits among the generator rows but writes the machine parameter, so B's Prob drops
    // from 100 to 90 and not a generator value.
    apply(T::AdjustParameter, prob, -10);
    EXPECT_EQ(variation(0, 1).params[ParamId::Prob], 90);
    // After the mode in slot 8 come machine parameters: DIV in slot 9 and VEL in slot 10.
    apply(T::AdjustParameter, 10, 7); // VEL, one of the machine slots after the mode
    EXPECT_EQ(variation(0, 1).params[ParamId::Vel], live.value(ParamId::Vel) + 7);

    EXPECT_EQ(track(0).machine, MachineType::Generative);
    EXPECT_EQ(track(0).generatorMode, GenMode::Euclid);
    EXPECT_EQ(track(0).params, live);
    EXPECT_EQ(track(0).generatorParams, liveRows);

    // Reset brings each slot back to its default, still only in B.
    for (int slot : {pulses, prob, 10})
        apply(T::ResetParameter, slot);
    // A's rows were never edited and still hold the defaults, so they serve as the expected value
    // for B.
    EXPECT_EQ(variation(0, 1).generatorParams.at(GenMode::Euclid, GenRow::EuclidPulses),
              liveRows.at(GenMode::Euclid, GenRow::EuclidPulses));
    EXPECT_EQ(variation(0, 1).params[ParamId::Prob], 100);
    EXPECT_EQ(variation(0, 1).params[ParamId::Vel], live.value(ParamId::Vel));
    EXPECT_EQ(track(0).params, live);
}

TEST_F(Commands, ScenesNamingEmptyOrUnknownVariationsStillLaunch)
{
    apply(T::ToggleStep, 5);
    apply(T::Pad, 1);
    apply(T::EditVariation, 2);
    // Puts track 1 on C at once, since the transport is stopped. Without this, falling back to A
    // further down would look the same as doing nothing.
    apply(T::LaunchVariation);
    ASSERT_EQ(track(1).playing, 2);
    ASSERT_FALSE(variation(0, 3).holdsMusic);

    // A scene as a stored set may hold it: D of track 0 is empty, track 1's entry is out of range.
    engine().song.scenes[2][0] = 3;
    // Written straight into the song, because StoreScene records variations that are playing and
    // could not produce such an entry.
    engine().song.scenes[2][1] = 200;
    // One launch handles both entries: the empty D is filled from what track 0 plays, so step 5
    // goes on sounding, and the unknown 200 becomes A. Neither stops the scene from becoming
    // current.
    apply(T::LaunchScene, 2);
    EXPECT_EQ(track(0).playing, 3);
    EXPECT_TRUE(variation(0, 3).holdsMusic) << "the playing variation is copied into the empty one";
    EXPECT_TRUE(variation(0, 3).pages[0].steps[5].on);
    EXPECT_TRUE(track(0).livePage.steps[5].on);
    EXPECT_EQ(track(1).playing, 0) << "an unknown entry launches A";
    EXPECT_EQ(engine().song.currentScene, 2);
}
