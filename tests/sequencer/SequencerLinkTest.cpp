// The hand-overs between the message thread and the sequencer, and the notes a block emits.
#include "EngineTestSupport.h"

#include "sequencer/NoteScheduler.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

using namespace vesk;
using T = SequencerCommandType;

namespace
{

struct Link : ::testing::Test, test::LinkFixture
{
    std::vector<test::EmittedNote> notesOfBlock(std::uint64_t b) const
    {
        std::vector<test::EmittedNote> out;
        for (const auto& n : sink.notes)
            if (n.block == b)
                out.push_back(n);
        return out;
    }
};

} // namespace

TEST_F(Link, StartsWithStepTracksAndAPublishedSnapshot)
{
    for (const auto& t : engine().song.tracks)
    {
        EXPECT_EQ(t.machine, MachineType::Step);
        EXPECT_EQ(t.playingVariation().machine, MachineType::Step);
        EXPECT_FALSE(t.playingVariation().modified);
    }
    const SequencerSnapshot& first = link->readSnapshot();
    EXPECT_EQ(first.tracks[0].machineIndex, 1); // built from the engine, not a default snapshot
    EXPECT_TRUE(first.tracks[0].isStepMachine);
    const SequencerSnapshot& again = link->readSnapshot();
    EXPECT_EQ(&first, &again); // nothing new published: the same buffer
}

TEST_F(Link, RingHoldsAtMost255AndAppliesAtMost64PerBlockInOrder)
{
    for (int i = 0; i < 255; ++i)
        ASSERT_TRUE(link->push(SequencerCommand(T::Pad, i % 16)));
    EXPECT_FALSE(link->push(SequencerCommand(T::ToggleFlagA)));
    EXPECT_EQ(link->commands.size(), 255u);
    block();
    EXPECT_EQ(link->commands.size(), 255u - 64u);
    EXPECT_EQ(engine().status.selectedTrack, 63 % 16);
    for (int i = 0; i < 64; ++i)
        EXPECT_TRUE(link->push(SequencerCommand(T::ToggleFlagA)));
    EXPECT_FALSE(link->push(SequencerCommand(T::ToggleFlagA)));
    EXPECT_FALSE(engine().flagA);
}

TEST_F(Link, HundredCommandsSpreadOverTwoBlocks)
{
    for (int i = 0; i < 100; ++i)
        link->push(SequencerCommand(T::Pad, i % 16));
    block();
    EXPECT_EQ(engine().status.selectedTrack, 63 % 16);
    EXPECT_EQ(link->commands.size(), 36u);
    EXPECT_EQ(link->readSnapshot().selectedTrack, 63 % 16); // published with the block
    block();
    EXPECT_EQ(engine().status.selectedTrack, 99 % 16);
    EXPECT_EQ(link->commands.size(), 0u);
}

TEST_F(Link, TempoSlotIsClampedTakenOnceAndLatestWins)
{
    link->setTempo(10);
    block();
    EXPECT_EQ(engine().song.masterValue(ParamId::Tempo), 30);
    EXPECT_EQ(link->pendingTempo.load(), -1);
    link->setTempo(1000);
    block();
    EXPECT_EQ(engine().song.masterValue(ParamId::Tempo), 300);
    link->setTempo(0);
    block();
    EXPECT_EQ(engine().song.masterValue(ParamId::Tempo), 300);
    link->setTempo(90);
    link->setTempo(140);
    block();
    EXPECT_EQ(engine().song.masterValue(ParamId::Tempo), 140);
    EXPECT_EQ(link->readSnapshot().tempo, 140.0);
    EXPECT_EQ(engine().clock.tempo, 140.0);
}

TEST_F(Link, NotesGoOutOnTheirTracksChannelWithScaledVelocity)
{
    silenceOthers(-1);
    for (int t : {0, 6, 15})
    {
        track(t).machine = MachineType::Step;
        stepOn(t, 0);
        track(t).livePage.steps[0].velocityAuthored = true;
        track(t).livePage.steps[0].velocity = t == 6 ? 64 : 127;
        track(t).params.values[ParamId::Accent] = 0;
        track(t).storeLivePage();
    }
    link->push(SequencerCommand(T::Start));
    block();
    std::vector<int> channels;
    for (const auto& n : notesOfBlock(0))
        if (n.on)
        {
            channels.push_back(n.channel);
            EXPECT_FLOAT_EQ(n.velocity, n.channel == 7 ? 64.0f / 127.0f : 1.0f);
        }
    EXPECT_EQ(channels, (std::vector<int>{1, 7, 16}));
}

TEST_F(Link, LongNotesEndInTheBlockThatHoldsTheirDueSample)
{
    silenceOthers(0);
    stepOn(0, 0);
    engine().song.master[0] = 30;               // slow: a step lasts 24,000 samples at 48 kHz
    track(0).params.values[ParamId::Gate] = 41; // 9,840 samples
    track(0).params.values[ParamId::Accent] = 0;
    link->push(SequencerCommand(T::Start));
    for (int b = 0; b < 25; ++b)
        block(512);
    ASSERT_EQ(notesOfBlock(0).size(), 1u);
    EXPECT_TRUE(notesOfBlock(0)[0].on);
    const std::uint64_t due = 9840;
    const auto offBlock = due / 512;
    const auto offs = notesOfBlock(offBlock);
    ASSERT_EQ(offs.size(), 1u);
    EXPECT_FALSE(offs[0].on);
    EXPECT_EQ(offs[0].offset, static_cast<int>(due % 512));
    EXPECT_TRUE(link->pendingNoteOffs.empty());
}

TEST_F(Link, OverdueNoteOffsGoOutAtTheFirstSample)
{
    link->pendingNoteOffs.push_back({3, 50, 10});
    link->sampleCounter = 1000;
    block();
    ASSERT_EQ(sink.notes.size(), 1u);
    EXPECT_EQ(sink.notes[0].channel, 4);
    EXPECT_EQ(sink.notes[0].offset, 0);
    EXPECT_FALSE(sink.notes[0].on);
}

// A repeat of the same pitch ends the previous note at the very sample where the next one starts:
// the note-off goes first so the new note is not cut off the moment it starts.
TEST_F(Link, AtOneSamplePositionTheNoteOffComesBeforeTheNoteOn)
{
    silenceOthers(0);
    stepOn(0, 0);
    track(0).livePage.steps[0].pitchAuthored = true;
    track(0).livePage.steps[0].pitch = 64;
    track(0).livePage.steps[0].repeatsAuthored = true;
    track(0).livePage.steps[0].repeats = 2;
    track(0).livePage.steps[0].gateAuthored = true;
    track(0).livePage.steps[0].gate = 100;
    track(0).storeLivePage();
    link->push(SequencerCommand(T::Start));
    block(8000); // one step of 6000 samples: repeats at 0 and 3000, each 3000 long
    const auto notes = notesOfBlock(0);
    ASSERT_EQ(notes.size(), 4u);
    // In emission order: the note-offs due in this block, then the note-ons.
    int offAt3000 = -1;
    int onAt3000 = -1;
    for (int i = 0; i < 4; ++i)
    {
        if (notes[static_cast<std::size_t>(i)].offset == 3000 && !notes[static_cast<std::size_t>(i)].on)
            offAt3000 = i;
        if (notes[static_cast<std::size_t>(i)].offset == 3000 && notes[static_cast<std::size_t>(i)].on)
            onAt3000 = i;
    }
    ASSERT_GE(offAt3000, 0);
    ASSERT_GE(onAt3000, 0);
    EXPECT_LT(offAt3000, onAt3000);
}

TEST_F(Link, NoNoteStartsWhenItsNoteOffCannotBeHeld)
{
    // Fill the waiting list to its capacity with note-offs far in the future.
    for (std::size_t i = 0; i < SequencerLink::kNoteOffCapacity; ++i)
        link->pendingNoteOffs.push_back({1, 10, 1u << 30});
    silenceOthers(0);
    stepOn(0, 0);
    engine().song.master[0] = 30;
    link->push(SequencerCommand(T::Start));
    block();
    for (const auto& n : sink.notes)
        EXPECT_FALSE(n.on) << "a note started that could never end";
    EXPECT_EQ(link->pendingNoteOffs.size(), SequencerLink::kNoteOffCapacity);
    EXPECT_EQ(link->pendingNoteOffs.capacity(), SequencerLink::kNoteOffCapacity);
}

TEST(NoteSchedulingLists, AFullNoteOffListStartsNoFurtherNote)
{
    SequencerSong song;
    song.tracks[0].machine = MachineType::Step;
    SequencerEvents events;
    for (int i = 0; i < 5; ++i)
    {
        SequencerTrigger trig;
        trig.track = 0;
        trig.step = 0;
        events.triggers.push(trig);
    }
    for (std::size_t i = 0; i < kSequencerEventCapacity; ++i)
        events.noteOffs.push(SequencerNoteOff{});
    EXPECT_FALSE(scheduleNotes(song, events, 0, 512, 48000.0, 120.0, 0));
    EXPECT_EQ(events.noteOns.count, 0u);
}

TEST_F(Link, TheSampleCounterRunsWhetherPlayingOrNot)
{
    block(100);
    block(28);
    EXPECT_EQ(link->sampleCounter, 128u);
    EXPECT_EQ(engine().clock.samplePosition, 0u);
}

namespace
{

// Plays the audio thread: renders blocks one after another until it is destroyed.
class AudioThread
{
public:
    explicit AudioThread(SequencerLink& link)
        : thread(
              [this, &link]
              {
                  while (!stop.load())
                  {
                      link.renderBlock(512, 48000.0, sink);
                      std::this_thread::sleep_for(std::chrono::microseconds(200));
                  }
              })
    {
    }
    ~AudioThread()
    {
        stop.store(true);
        thread.join();
    }

private:
    test::RecordingSink sink;
    std::atomic<bool> stop{false};
    std::thread thread;
};

} // namespace

// What a set keeps of the sequencer goes out of the audio thread's engine with every edit pushed
// before the request applied, and a set's song comes in at the start of a block, stopped.
TEST_F(Link, TheSongGoesOutWithTheEditsAndTempoGivenBeforeIt)
{
    link->push(SequencerCommand(T::ToggleStep, 5));
    link->push(SequencerCommand(T::ToggleStep, 9));
    link->setTempo(97);
    auto song = std::make_unique<SequencerSong>();
    {
        AudioThread audio(*link);
        ASSERT_TRUE(link->copySong(*song, std::chrono::seconds(10)));
    }
    EXPECT_TRUE(song->tracks[0].livePage.steps[5].on);
    EXPECT_TRUE(song->tracks[0].livePage.steps[9].on);
    EXPECT_FALSE(song->tracks[0].livePage.steps[6].on);
    EXPECT_EQ(song->masterValue(ParamId::Tempo), 97);
    EXPECT_TRUE(song->tracks[0] == engine().song.tracks[0]);
}

TEST_F(Link, WithoutBlocksTheSongLastHandedOverIsTheOneGiven)
{
    auto fresh = std::make_unique<SequencerSong>();
    SequencerLink::freshSong(*fresh);
    auto song = std::make_unique<SequencerSong>();
    EXPECT_FALSE(link->copySong(*song, std::chrono::milliseconds(20)));
    EXPECT_TRUE(song->tracks[3] == fresh->tracks[3]);

    auto loaded = std::make_unique<SequencerSong>(*fresh);
    loaded->tracks[3].livePage.steps[2].on = true;
    link->replaceSong(*loaded);
    // A second hand-over before any block replaces the first one waiting.
    loaded->tracks[3].livePage.steps[4].on = true;
    link->replaceSong(*loaded);
    EXPECT_TRUE(link->copySong(*song, std::chrono::milliseconds(20)));
    EXPECT_TRUE(song->tracks[3] == loaded->tracks[3]);
    block();
    EXPECT_TRUE(engine().song.tracks[3] == loaded->tracks[3]);
}

// A song handed over waits for the block that takes it, and so do the steps and the tempo given
// for it since: a copy asked for meanwhile is never the song without them. With no block it says
// so (and the edits still wait, for a block or for taking the song at once); with blocks it is the
// song as the block after the hand-over made it.
TEST_F(Link, TheSongWaitingForABlockIsCopiedOnlyWithTheEditsGivenForIt)
{
    auto loaded = std::make_unique<SequencerSong>();
    SequencerLink::freshSong(*loaded);
    loaded->tracks[0].livePage.steps[2].on = true;
    link->replaceSong(*loaded);
    link->push(SequencerCommand(T::ToggleStep, 6));
    link->setTempo(77);

    auto song = std::make_unique<SequencerSong>();
    EXPECT_FALSE(link->copySong(*song, std::chrono::milliseconds(20)));
    EXPECT_TRUE(song->tracks[0] == loaded->tracks[0]);
    ASSERT_TRUE(link->takeSongAtOnce(*song));
    EXPECT_TRUE(song->tracks[0].livePage.steps[2].on);
    EXPECT_TRUE(song->tracks[0].livePage.steps[6].on);
    EXPECT_EQ(song->masterValue(ParamId::Tempo), 77);

    link->replaceSong(*loaded);
    link->push(SequencerCommand(T::ToggleStep, 9));
    link->setTempo(143);
    {
        AudioThread audio(*link);
        ASSERT_TRUE(link->copySong(*song, std::chrono::seconds(10)));
    }
    EXPECT_TRUE(song->tracks[0].livePage.steps[2].on);
    EXPECT_FALSE(song->tracks[0].livePage.steps[6].on);
    EXPECT_TRUE(song->tracks[0].livePage.steps[9].on);
    EXPECT_EQ(song->masterValue(ParamId::Tempo), 143);
}

// A block that takes the song waiting together with its edits just as a save looks at them
// leaves the ring empty, as it is when nothing was given: the copy is still the edited song.
TEST(LinkCopy, ASongTakenWithItsEditsAsTheCopyLooksIsCopiedWithThem)
{
    class TakenAsItLooks final : public SequencerLink
    {
    public:
        std::unique_ptr<AudioThread> audio;

    protected:
        void aboutToLookAtTheWaitingSong() override
        {
            if (audio)
                return;
            test::RecordingSink sink;
            renderBlock(512, 48000.0, sink);
            audio = std::make_unique<AudioThread>(*this);
        }
    };
    TakenAsItLooks link;
    auto loaded = std::make_unique<SequencerSong>();
    SequencerLink::freshSong(*loaded);
    link.replaceSong(*loaded);
    link.push(SequencerCommand(T::ToggleStep, 3));
    link.push(SequencerCommand(T::ToggleStep, 11));
    auto song = std::make_unique<SequencerSong>();
    const bool copied = link.copySong(*song, std::chrono::seconds(10));
    link.audio.reset();
    ASSERT_TRUE(copied);
    EXPECT_TRUE(song->tracks[0].livePage.steps[3].on);
    EXPECT_TRUE(song->tracks[0].livePage.steps[11].on);
}

TEST_F(Link, AReplacedSongStopsPlayingAndComesBeforeTheLaterEdits)
{
    silenceOthers(0);
    stepOn(0, 0);
    link->push(SequencerCommand(T::Start));
    block();
    ASSERT_TRUE(engine().playing());

    auto loaded = std::make_unique<SequencerSong>();
    SequencerLink::freshSong(*loaded);
    loaded->tracks[0].livePage.steps[7].on = true;
    loaded->tracks[0].storeLivePage();
    link->replaceSong(*loaded);
    link->push(SequencerCommand(T::ToggleStep, 2));
    block();
    EXPECT_FALSE(engine().playing());
    EXPECT_FALSE(track(0).livePage.steps[0].on);
    EXPECT_TRUE(track(0).livePage.steps[7].on);
    EXPECT_TRUE(track(0).livePage.steps[2].on);
}

// Edits the views sent for the song that played are not edits of a set loaded (or a new set
// started) before a block applied them: however the blocks fall, they never reach the new song,
// while the edits sent after the load do.
TEST_F(Link, EditsForASongNeverReachTheSongThatReplacesIt)
{
    auto loaded = std::make_unique<SequencerSong>();
    SequencerLink::freshSong(*loaded);
    loaded->tracks[0].livePage.steps[7].on = true;
    loaded->tracks[0].storeLivePage();
    loaded->setMasterValue(ParamId::Tempo, 100);
    auto between = std::make_unique<SequencerSong>();
    SequencerLink::freshSong(*between);

    const auto toggle = [](SequencerLink& l, int step) { l.push(SequencerCommand(T::ToggleStep, step)); };
    struct Case
    {
        const char* name;
        std::function<void(SequencerLink&)> before; // what happens before the load
        bool takenAtOnce;                           // no device: a save takes the song itself
    };
    const Case cases[] = {
        {"a block after the load",
         [&](SequencerLink& l)
         {
             toggle(l, 1);
             toggle(l, 3);
             l.setTempo(90);
         },
         false},
        {"every step tapped since the last block",
         [&](SequencerLink& l)
         {
             for (int step = 0; step < kStepsPerPage; ++step)
                 toggle(l, step);
             l.setTempo(90);
         },
         false},
        {"more old edits than a block applies",
         [&](SequencerLink& l)
         {
             for (int i = 0; i < 201; ++i)
                 toggle(l, 1);
         },
         false},
        {"another load in between",
         [&](SequencerLink& l)
         {
             toggle(l, 1);
             l.replaceSong(*between);
             toggle(l, 3);
             l.setTempo(90);
         },
         false},
        {"the song taken at once",
         [&](SequencerLink& l)
         {
             toggle(l, 1);
             l.setTempo(90);
         },
         true},
    };
    const auto stepsOn = [](const SequencerSong& song)
    {
        std::vector<int> on;
        for (int i = 0; i < kStepsPerPage; ++i)
            if (song.tracks[0].livePage.steps[static_cast<std::size_t>(i)].on)
                on.push_back(i);
        return on;
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        link = std::make_unique<SequencerLink>();
        c.before(*link);
        link->replaceSong(*loaded);
        toggle(*link, 2); // the first edit of the loaded song
        auto song = std::make_unique<SequencerSong>();
        if (c.takenAtOnce)
        {
            ASSERT_TRUE(link->takeSongAtOnce(*song));
        }
        else
        {
            block();
            *song = engine().song;
        }
        EXPECT_EQ(stepsOn(*song), (std::vector<int>{2, 7}));
        EXPECT_EQ(song->masterValue(ParamId::Tempo), 100);
        // Nothing of the old song waits for a later block either.
        block();
        EXPECT_EQ(stepsOn(engine().song), (std::vector<int>{2, 7}));
        EXPECT_EQ(engine().song.masterValue(ParamId::Tempo), 100);
        EXPECT_EQ(link->commands.size(), 0u);
    }
}
