// The rack dispatch over a real model: what sounds follows a change before the call returns,
// the views hear of any number of changes once, at the next message-loop turn, and value moves
// tell them nothing; a bypass is heard at once; the MIDI lock holds the keyboard target.
#include "host/AppModel.h"
#include "host/TestPlugins.h"
#include "support/PostedMessages.h"

#include <gtest/gtest.h>

#include <juce_events/juce_events.h>

namespace
{

using vesk::core::SlotKind;
using vesk::core::SlotRef;
using vesk::core::TargetType;
namespace commands = vesk::core::commands;

struct CountingListener : juce::ChangeListener
{
    int heard = 0;
    void changeListenerCallback(juce::ChangeBroadcaster*) override { ++heard; }
};

class RackDispatchTest : public harvo::test::PluginTest
{
protected:
    RackDispatchTest() { dispatch.addChangeListener(&views); }
    ~RackDispatchTest() override
    {
        dispatch.removeChangeListener(&views);
        model.engine.clearGraph();
        model.host.clear();
    }

    // One turn of the message loop: everything posted so far.
    static void runMessageLoopTurn() { vesk::test::runPostedMessages(); }

    std::uint64_t engineWord() { return model.engine.masterProcessor()->currentMuteSoloMasks(); }
    int engineKeyboardTrack() { return model.engine.masterProcessor()->currentKeyboardTrack(); }

    static vesk::core::Slot voice(TargetType type)
    {
        vesk::core::Slot slot;
        slot.targetType = type;
        return slot;
    }

    AppModel model;
    RackDispatch& dispatch = model.rackDispatch;
    CountingListener views;
};

TEST_F(RackDispatchTest, TheEngineHearsEachCommandAtOnceAndTheViewsOncePerTurn)
{
    ASSERT_NE(model.engine.masterProcessor(), nullptr);
    runMessageLoopTurn();
    views.heard = 0;

    dispatch.dispatch(commands::SelectTrack{3});
    EXPECT_EQ(engineKeyboardTrack(), 3);
    dispatch.dispatch(commands::ToggleMute{3});
    dispatch.dispatch(commands::ToggleSolo{5});
    EXPECT_EQ(engineWord(), (std::uint64_t{1} << (32 + 3)) | (1u << 5));
    EXPECT_TRUE(model.set.rack.track(3).muted);
    EXPECT_EQ(views.heard, 0);
    runMessageLoopTurn();
    EXPECT_EQ(views.heard, 1);

    // Parameter and morph moves change values only: the views are not told.
    dispatch.dispatch(commands::SetParameter{3, SlotRef{SlotKind::Voice, 0}, "p0", 0.5f});
    dispatch.dispatch(commands::SetMorph{0.5f});
    runMessageLoopTurn();
    EXPECT_EQ(views.heard, 1);
    EXPECT_EQ(model.controller.morph.position, 0.5f);

    // An edit of slot contents reported after the fact is told like a command.
    model.set.rack.track(3).muted = false;
    dispatch.edited();
    EXPECT_EQ(engineWord(), 1u << 5);
    runMessageLoopTurn();
    EXPECT_EQ(views.heard, 2);
}

TEST_F(RackDispatchTest, ABypassIsHeardBeforeTheDispatchReturns)
{
    std::string name;
    std::vector<vesk::core::ParameterDescriptor> descriptors;
    const SlotRef fx{SlotKind::Fx, 0};
    ASSERT_TRUE(
        model.host.loadPlugin(0, SlotRef{SlotKind::Voice, 0}, harvo::test::synthBundle(), name, descriptors));
    ASSERT_TRUE(model.host.loadPlugin(0, fx, harvo::test::effectBundle(), name, descriptors));
    auto& track = model.set.rack.track(0);
    track.voice = voice(TargetType::VstInstrument);
    track.fx.resize(1);
    track.fx[0].kind = SlotKind::Fx;
    track.fx[0].targetType = TargetType::VstFx;
    model.engine.rebuildGraph(model.host, model.set.rack);
    const auto chainLength = [this] { return model.engine.currentGraph()->chains[0].processors.size(); };
    ASSERT_EQ(chainLength(), 2u);

    dispatch.dispatch(commands::SetBypass{0, fx, true});
    EXPECT_TRUE(track.fx[0].bypassed);
    EXPECT_EQ(chainLength(), 1u);
    dispatch.dispatch(commands::SetBypass{0, fx, false});
    EXPECT_EQ(chainLength(), 2u);
}

TEST_F(RackDispatchTest, TheMidiLockHoldsTheKeyboardTargetWhileItsVoiceTakesMidi)
{
    auto& rack = model.set.rack;
    rack.track(0).voice = voice(TargetType::VstInstrument);
    rack.track(1).voice = voice(TargetType::AudioInput);

    dispatch.toggleMidiLock();
    EXPECT_EQ(dispatch.midiLockedTrack(), 0);
    dispatch.dispatch(commands::SelectTrack{4});
    EXPECT_EQ(dispatch.keyboardTarget(), 0);
    EXPECT_EQ(engineKeyboardTrack(), 0);

    // A live input takes no keyboard MIDI: no lock moves there.
    dispatch.dispatch(commands::SelectTrack{1});
    dispatch.toggleMidiLock();
    EXPECT_EQ(dispatch.midiLockedTrack(), 0);

    // The locked voice gone, the next report releases the lock.
    rack.track(0).voice.reset();
    dispatch.edited();
    EXPECT_EQ(dispatch.midiLockedTrack(), -1);
    EXPECT_EQ(engineKeyboardTrack(), 1);

    // A replaced set starts unlocked.
    rack.track(2).voice = voice(TargetType::AuInstrument);
    dispatch.dispatch(commands::SelectTrack{2});
    dispatch.toggleMidiLock();
    EXPECT_EQ(dispatch.midiLockedTrack(), 2);
    dispatch.releaseMidiLock();
    dispatch.dispatch(commands::SelectTrack{6});
    EXPECT_EQ(engineKeyboardTrack(), 6);
}

} // namespace
