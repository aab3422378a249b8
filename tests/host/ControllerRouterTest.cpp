// The controller router: decoding of both built-in profiles into actions, pass-through of playable
// MIDI, the two queues' limits and order, and delivery on the message thread.
#include "host/ControllerRouter.h"
#include "MidiTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

using harvo::miditest::bytesOf;
using harvo::miditest::cc;
using harvo::miditest::drain;
using harvo::miditest::noteOff;
using harvo::miditest::noteOn;
using harvo::miditest::stamped;
using vesk::app::ControllerProfile;
using vesk::app::ControllerRouter;
using Action = ControllerRouter::Action;

namespace
{

// Routers built here send what they recognise to `actions` and what they let through to
// `collector`, so a test can tell a message that acted, one that played, and one that was dropped
// and shows in neither. The routers are locals of the tests and are gone before the collector and
// the vector they point into.
class RouterTest : public ::testing::Test
{
protected:
    RouterTest() { collector.reset(44100.0); }

    std::shared_ptr<ControllerRouter> make(int deviceIndex, const ControllerProfile* profile)
    {
        auto router = std::make_shared<ControllerRouter>(deviceIndex, profile);
        router->passThrough.store(&collector);
        router->handler = [this](Action a) { actions.push_back(a); };
        return router;
    }

    // The source is null because actions carry the device index given to the constructor. Sending
    // only queues an action; it reaches the handler in a later flush, called directly or run from
    // the message queue.
    static void send(ControllerRouter& router, const juce::MidiMessage& message)
    {
        router.handleIncomingMidiMessage(nullptr, message);
    }

    // Declared first so that JUCE is set up before the other members are built and shut down after
    // they are destroyed.
    juce::ScopedJuceInitialiser_GUI juceInit;
    vesk::host::BlockMidiCollector collector;
    std::vector<Action> actions;
};

// The message that triggers a control, with the given value (velocity for notes).
juce::MidiMessage messageFor(const ControllerProfile::Control& c, int value)
{
    return c.isCC != 0 ? cc(c.channel, c.number, value) : noteOn(c.channel, c.number, value);
}

} // namespace

TEST_F(RouterTest, EveryControlOfBothProfilesBecomesItsAction)
{
    for (const auto* profile : vesk::app::controllerProfiles())
    {
        SCOPED_TRACE(profile->id);
        auto router = make(7, profile);
        for (size_t i = 0; i < profile->controls.size(); ++i)
        {
            const auto& c = profile->controls[i];
            actions.clear();
            // Any value but 0 would do: pads and controls without passZero may drop a 0. Flushing
            // after each message leaves exactly one action to compare.
            send(*router, messageFor(c, 99));
            router->flush();
            ASSERT_EQ(actions.size(), 1u) << "control " << i;
            // Fields in order: device index, control index, kind, target, encoding, param, value.
            // The first button of the Launch Control gives {7, 16, 3, 2, 0, 0, 99}.
            const Action expected{7, static_cast<int>(i), c.kind, c.target, c.encoding, c.param, 99};
            EXPECT_EQ(actions[0], expected) << "control " << i;
        }
        EXPECT_TRUE(drain(collector).empty()) << "a matched control never plays";
    }
}

TEST_F(RouterTest, UnmatchedMessagesPassOnUnchanged)
{
    const std::vector<juce::MidiMessage> lcxlPlayable = {
        cc(2, 13, 64),                                            // right number, wrong channel
        cc(1, 12, 64),                                            // no control
        cc(1, 45, 127),                                           // past the buttons
        noteOn(1, 13, 100),                                       // a note with a control's number
        stamped(juce::MidiMessage::pitchWheel(1, 9000)),          //
        stamped(juce::MidiMessage::programChange(1, 5)),          //
        stamped(juce::MidiMessage::channelPressureChange(1, 40)), //
        stamped(juce::MidiMessage::aftertouchChange(1, 13, 40)),  //
        stamped(juce::MidiMessage::midiClock()),                  //
    };
    // Notes 35 and 52 lie just outside the pads' 36 to 51, and note 36 on channel 9 has a pad's
    // number on the wrong channel. Aftertouch for a pad's note plays too, since only note and
    // control change messages can match.
    const std::vector<juce::MidiMessage> miniPlayable = {
        noteOn(1, 60, 100),
        noteOff(1, 60), // keys on channel 1 play
        noteOn(10, 35, 100),
        noteOn(10, 52, 100),
        noteOn(9, 36, 100),
        cc(1, 88, 64), // between the encoders, not one of them
        cc(10, 86, 64),
        stamped(juce::MidiMessage::pitchWheel(1, 100)),
        stamped(juce::MidiMessage::aftertouchChange(10, 36, 50)),
    };

    const struct
    {
        const char* name;
        const ControllerProfile* profile;
        const std::vector<juce::MidiMessage>* messages;
    } cases[] = {{"Launch Control XL 3", &vesk::app::launchControlXl3Profile(), &lcxlPlayable},
                 {"MiniLab 3", &vesk::app::miniLab3Profile(), &miniPlayable},
                 {"no profile, Launch Control XL 3 messages", nullptr, &lcxlPlayable},
                 {"no profile, MiniLab 3 messages", nullptr, &miniPlayable}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto router = make(1, c.profile);
        for (const auto& m : *c.messages)
            send(*router, m);
        // Draining also empties the collector for the next case, whose count would otherwise
        // include these messages.
        const auto played = drain(collector);
        ASSERT_EQ(played.size(), c.messages->size());
        for (size_t i = 0; i < played.size(); ++i)
            EXPECT_EQ(played[i], bytesOf((*c.messages)[i])) << i;
        router->flush();
        EXPECT_TRUE(actions.empty());
    }
}

TEST_F(RouterTest, RouterWithoutProfilePlaysEverythingItMatchesNothing)
{
    auto router = make(1, nullptr);
    // With a profile these would act or be dropped, such as the pad on note 36, its two forms of
    // release and a button's release; with none, all five play.
    const std::vector<juce::MidiMessage> messages = {noteOn(10, 36, 100), noteOff(10, 36), noteOn(10, 36, 0),
                                                     cc(1, 37, 0), cc(1, 13, 64)};
    for (const auto& m : messages)
        send(*router, m);
    EXPECT_EQ(drain(collector).size(), messages.size());
    router->flush();
    EXPECT_TRUE(actions.empty());
}

TEST_F(RouterTest, PadReleasesAreDroppedNeitherActingNorPlaying)
{
    auto router = make(3, &vesk::app::miniLab3Profile());
    send(*router, noteOn(10, 40, 90));
    send(*router, noteOff(10, 40));
    send(*router, noteOn(10, 40, 0)); // a note-on with velocity 0 is a release too
    // A release can carry a velocity of its own; 64 here must not be taken for a second press.
    send(*router, stamped(juce::MidiMessage::noteOff(10, 40, static_cast<juce::uint8>(64))));
    router->flush();
    ASSERT_EQ(actions.size(), 1u);
    // Note 40 is the fifth pad, so control index and param are both 40 - 36 = 4; 90 is the press's
    // velocity.
    EXPECT_EQ(actions[0], (Action{3, 4, 0, 2, 0, 4, 90}));
    EXPECT_TRUE(drain(collector).empty());
}

TEST_F(RouterTest, ValueZeroActsForParameterMovesAndButtonsButNotForOtherControls)
{
    // A profile with a control change of a discrete kind that does not act on value 0.
    ControllerProfile custom;
    // Control change 20 on channel 1, with kind 7, target 2, param 3 and passZero 0.
    custom.controls = {{0, 1, 1, 20, 0, 7, 2, 3, 0}};

    auto lcxl = make(1, &vesk::app::launchControlXl3Profile());
    send(*lcxl, cc(1, 13, 0));   // encoder: kind 1 with value 0
    send(*lcxl, cc(1, 37, 127)); // button press
    send(*lcxl, cc(1, 37, 0));   // button release: passZero
    auto mini = make(2, &vesk::app::miniLab3Profile());
    send(*mini, cc(1, 14, 0)); // fader at the bottom: kind 2 with value 0
    auto other = make(4, &custom);
    send(*other, cc(1, 20, 0)); // dropped: neither acted on nor played
    // Shows that the control does match, so the missing action above comes from the value 0 alone.
    send(*other, cc(1, 20, 5));

    // Each router has its own queues, so the order of these calls sets the order of the blocks in
    // `actions`: three from the first, then one from each of the others.
    lcxl->flush();
    mini->flush();
    other->flush();
    ASSERT_EQ(actions.size(), 5u);
    EXPECT_EQ(actions[0], (Action{1, 16, 3, 2, 0, 0, 127})); // discrete ones first
    EXPECT_EQ(actions[1], (Action{1, 16, 3, 2, 0, 0, 0}));
    EXPECT_EQ(actions[2], (Action{1, 0, 1, 0, 0, 0, 0}));
    // Index 24 is the first fader, after 16 pads and 8 encoders.
    EXPECT_EQ(actions[3], (Action{2, 24, 2, 0, 0, 0, 0}));
    EXPECT_EQ(actions[4], (Action{4, 0, 7, 2, 0, 3, 5}));
    EXPECT_TRUE(drain(collector).empty());
}

TEST_F(RouterTest, DiscreteActionsAreDeliveredBeforeContinuousOnesEachInArrivalOrder)
{
    auto router = make(1, &vesk::app::launchControlXl3Profile());
    send(*router, cc(1, 13, 10));  // parameter move first
    send(*router, cc(1, 38, 127)); // next track
    send(*router, cc(1, 21, 20));
    send(*router, cc(1, 44, 127)); // panic
    router->flush();
    // Kinds 1 and 2 wait in the continuous queue, the others in the discrete one. Arrival order 1,
    // 4, 2, 11 therefore comes out as 4, 11, 1, 2.
    ASSERT_EQ(actions.size(), 4u);
    EXPECT_EQ(actions[0].kind, 4);
    EXPECT_EQ(actions[1].kind, 11);
    EXPECT_EQ(actions[2].kind, 1);
    EXPECT_EQ(actions[3].kind, 2);
}

TEST_F(RouterTest, FullQueuesDropNewActionsAndKeepTheWaitingOnesInOrder)
{
    auto router = make(1, &vesk::app::launchControlXl3Profile());
    // 200 button presses: values 1..127 then again; 600 encoder moves.
    for (int i = 0; i < 200; ++i)
        send(*router, cc(1, 37 + i % 8, 1 + i % 127));
    for (int i = 0; i < 600; ++i)
        send(*router, cc(1, 13 + i % 16, i % 128));
    router->flush();

    // The discrete queue holds 127 actions and the continuous one 511, so the last 73 presses and
    // the last 89 moves are lost. Neither queue takes room from the other.
    ASSERT_EQ(actions.size(), 127u + 511u);
    for (int i = 0; i < 127; ++i)
    {
        // Button 37 + n is control 16 + n, after the 16 encoders. Values start at 1 and stay
        // distinct over the 127 kept, so a lost or swapped press would show.
        EXPECT_EQ(actions[static_cast<size_t>(i)].controlIndex, 16 + i % 8);
        EXPECT_EQ(actions[static_cast<size_t>(i)].value, 1 + i % 127);
    }
    for (int i = 0; i < 511; ++i)
    {
        EXPECT_EQ(actions[static_cast<size_t>(127 + i)].controlIndex, i % 16);
        EXPECT_EQ(actions[static_cast<size_t>(127 + i)].value, i % 128);
    }

    // Emptied, both queues take actions again.
    actions.clear();
    send(*router, cc(1, 40, 127));
    send(*router, cc(1, 20, 1));
    router->flush();
    EXPECT_EQ(actions.size(), 2u);
}

TEST_F(RouterTest, FlushWithoutHandlerDiscardsEverythingWaiting)
{
    auto router = make(1, &vesk::app::launchControlXl3Profile());
    router->handler = nullptr;
    send(*router, cc(1, 41, 127));
    send(*router, cc(1, 13, 64));
    // With no handler set, the flush still empties both queues. Had the actions stayed, the second
    // flush would hand stale moves to the new handler.
    router->flush();

    router->handler = [this](Action a) { actions.push_back(a); };
    router->flush();
    EXPECT_TRUE(actions.empty());
}

TEST_F(RouterTest, ActionsArrivingDuringAFlushAreDeliveredByThatFlush)
{
    auto router = make(1, &vesk::app::launchControlXl3Profile());
    bool sentMore = false;
    router->handler = [&](Action a)
    {
        actions.push_back(a);
        // Without this guard each delivery would send two more messages and the flush would never
        // run dry.
        if (!sentMore)
        {
            sentMore = true;
            send(*router, cc(1, 39, 127));
            send(*router, cc(1, 14, 5));
        }
    };
    send(*router, cc(1, 38, 127));
    router->flush();
    ASSERT_EQ(actions.size(), 3u);
    // Kind 5 was sent from inside the handler and still comes before kind 1: a discrete action
    // that arrives during the flush goes ahead of a continuous one.
    EXPECT_EQ(actions[0].kind, 4);
    EXPECT_EQ(actions[1].kind, 5);
    EXPECT_EQ(actions[2].kind, 1);
}

TEST_F(RouterTest, OneFlushIsPostedToTheMessageThreadForManyActions)
{
    auto router = make(1, &vesk::app::miniLab3Profile());
    int flushes = 0;
    router->handler = [&](Action a)
    {
        actions.push_back(a);
        ++flushes;
    };
    send(*router, noteOn(10, 36, 100));
    send(*router, cc(1, 86, 3));
    send(*router, noteOn(10, 51, 100));
    // The test never calls flush itself, so the actions can only arrive through what the router
    // posted. The encoder move, sent second, comes last because it is continuous.
    harvo::miditest::runPostedMessages();
    ASSERT_EQ(actions.size(), 3u);
    EXPECT_EQ(actions[0].param, 0);
    EXPECT_EQ(actions[1].param, 15);
    EXPECT_EQ(actions[2].kind, 1);

    // A later action posts a new flush.
    send(*router, noteOn(10, 37, 100));
    harvo::miditest::runPostedMessages();
    EXPECT_EQ(actions.size(), 4u);
}

TEST_F(RouterTest, DestroyedRouterIgnoresItsPostedFlush)
{
    // Declared outside the inner block so that it outlives the router: a handler called late would
    // still have a live counter to raise.
    int calls = 0;
    {
        auto router = make(1, &vesk::app::launchControlXl3Profile());
        router->handler = [&calls](Action) { ++calls; };
        send(*router, cc(1, 44, 127));
    }
    // The flush posted by the button press runs only now, after the block has released the router,
    // and must not reach the handler.
    harvo::miditest::runPostedMessages();
    EXPECT_EQ(calls, 0);
}

TEST(ControllerRouterValues, RelativeEncodingsGiveTheirDelta)
{
    using E = vesk::app::ValueEncoding;
    // Two's complement takes 128 off values from 64 up: 127 gives -1. Sign and magnitude reads 64
    // as the sign and the low six bits as the size: 65 gives -1, and 64 alone is 0. Offset
    // encoding subtracts 64. Absolute and values outside the enumeration give 0.
    const struct
    {
        E encoding;
        int value, delta;
    } cases[] = {
        {E::Absolute, 100, 0},
        {E::TwosComplement, 1, 1},
        {E::TwosComplement, 63, 63},
        {E::TwosComplement, 64, -64},
        {E::TwosComplement, 127, -1},
        {E::SignMagnitude, 5, 5},
        {E::SignMagnitude, 64, 0},
        {E::SignMagnitude, 65, -1},
        {E::SignMagnitude, 127, -63},
        {E::Offset64, 64, 0},
        {E::Offset64, 65, 1},
        {E::Offset64, 0, -64},
        {E::Offset64, 127, 63},
        {E{4}, 10, 0},
        {E{-1}, 10, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message()
                     << "encoding " << static_cast<int>(c.encoding) << ", value " << c.value);
        EXPECT_EQ(ControllerRouter::relativeDelta(c.encoding, c.value), c.delta);
    }

    const Action fresh;
    // An action not yet filled in has -1 for both indices, which no real control has, and target
    // 2.
    EXPECT_EQ(fresh, (Action{-1, -1, 0, 2, 0, 0, 0}));
    static_assert(sizeof(Action) == 7 * sizeof(std::int32_t));
}

TEST_F(RouterTest, InputThreadAndMessageThreadShareTheQueuesWithoutLosingOrder)
{
    auto router = make(1, &vesk::app::launchControlXl3Profile());
    // Every message below matches an encoder, so nothing needs to play and the test exercises the
    // queues alone.
    router->passThrough.store(nullptr);
    // Message i is encoder i % 16 with value (i / 16) % 128: unique for i < 2048.
    constexpr int count = 2048;
    std::atomic<bool> done{false};
    std::thread input(
        [&]
        {
            for (int i = 0; i < count; ++i)
                router->handleIncomingMidiMessage(nullptr, cc(1, 13 + i % 16, (i / 16) % 128));
            done.store(true);
        });
    // Only this thread flushes, so the handler fills `actions` without a lock while the other
    // thread sends.
    while (!done.load())
        router->flush();
    input.join();
    // Takes what arrived after the loop's last flush; once the thread is joined nothing more can
    // come.
    router->flush();

    ASSERT_FALSE(actions.empty());
    int previous = -1;
    for (const auto& a : actions)
    {
        // Rebuilds the message number: message 37 is control 5 with value 2, and 2 * 16 + 5 = 37.
        // The numbers must rise but may skip, since a full queue drops new moves; a repeat or a
        // swap fails.
        const int i = a.value * 16 + a.controlIndex;
        EXPECT_GT(i, previous);
        previous = i;
    }
}
