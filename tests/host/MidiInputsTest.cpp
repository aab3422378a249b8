// The engine's MIDI inputs: roles, router numbering, following the device list, re-attaching with a
// panic, the controller action handler; fed with devices and messages of the test's own, and run
// through the real master processor. Last, the framework's own MIDI side on a machine without
// MIDI devices.
#include "host/MidiInputs.h"
#include "MidiTestSupport.h"
#include "host/AudioTestProcessors.h"

#include <gtest/gtest.h>

using harvo::miditest::cc;
using harvo::miditest::noteOff;
using harvo::miditest::noteOn;
using harvo::test::makeVoice;
using harvo::test::RecordingProcessor;
using vesk::app::ControllerRouter;
using vesk::host::GraphConfig;
using vesk::host::MasterProcessor;
using vesk::host::MidiInputs;

namespace
{

class MidiInputsTest : public ::testing::Test
{
protected:
    MidiInputsTest()
    {
        inputs = std::make_unique<MidiInputs>(std::make_unique<harvo::miditest::FakeMidiDevices>(system));
        master.prepareToPlay(44100.0, 512);
        inputs->setMaster(&master);
        inputs->setControllerActionHandler([this](ControllerRouter::Action a) { actions.push_back(a); });

        // A voice on track 0 (the keyboard target) and on track 2 (sequencer channel 3).
        graph.chains[0].processors = {keyboardVoice};
        graph.chains[0].hasVoice = true;
        graph.chains[2].processors = {channel3Voice};
        graph.chains[2].hasVoice = true;
        master.setGraph(&graph);
    }
    ~MidiInputsTest() override
    {
        inputs->shutdown();
        master.setGraph(nullptr);
    }

    void runBlock()
    {
        juce::AudioBuffer<float> buffer(2, 512);
        juce::MidiBuffer unused;
        master.processBlock(buffer, unused);
    }

    void sequencerFor(std::set<std::string> identifiers)
    {
        inputs->setSequencerPortPredicate([ids = std::move(identifiers)](const std::string& id)
                                          { return ids.count(id) > 0; });
    }

    int indexOf(const juce::String& identifier) const
    {
        auto router = inputs->routerFor(identifier);
        return router != nullptr ? router->getDeviceIndex() : 0;
    }

    juce::ScopedJuceInitialiser_GUI juceInit;
    MasterProcessor master;
    GraphConfig graph;
    std::shared_ptr<RecordingProcessor> keyboardVoice = makeVoice();
    std::shared_ptr<RecordingProcessor> channel3Voice = makeVoice();
    harvo::miditest::FakeMidiSystem system;
    harvo::miditest::FakeMidiSystem* devices = &system;
    std::unique_ptr<MidiInputs> inputs;
    std::vector<ControllerRouter::Action> actions;
};

} // namespace

TEST_F(MidiInputsTest, EachInputFeedsItsRoleAndRoutersAreNumberedAsTheyAreMade)
{
    devices->plug("Seq Box", "seq-id");
    devices->plug("Stage Keys", "keys-id");
    sequencerFor({"seq-id"});
    inputs->refresh();

    EXPECT_EQ(inputs->list(), (std::vector<std::pair<std::string, std::string>>{{"Seq Box", "seq-id"},
                                                                                {"Stage Keys", "keys-id"}}));
    EXPECT_EQ(devices->open, (std::set<juce::String>{"seq-id", "keys-id"}));
    EXPECT_EQ(inputs->routerFor("seq-id"), nullptr);
    EXPECT_EQ(indexOf("keys-id"), 1);
    EXPECT_EQ(devices->callbacksOf("seq-id"),
              std::vector<juce::MidiInputCallback*>{&master.sequencerCollector()});
    EXPECT_EQ(devices->callbacksOf("keys-id"),
              std::vector<juce::MidiInputCallback*>{inputs->routerFor("keys-id").get()});

    // The sequencer's channel 3 drives track 2; the keyboard plays the keyboard target (track 0).
    devices->play("seq-id", noteOn(3, 48, 100));
    devices->play("keys-id", noteOn(1, 60, 90));
    runBlock();
    ASSERT_EQ(channel3Voice->recordedCount, 1);
    EXPECT_EQ(channel3Voice->event(0).bytes[1], 48);
    ASSERT_EQ(keyboardVoice->recordedCount, 1);
    EXPECT_EQ(keyboardVoice->event(0).bytes[1], 60);

    // The keyboard is unplugged: its router goes, its input is closed; a new device gets index 2.
    devices->unplug("keys-id");
    devices->plug("Other Keys", "other-id");
    inputs->refresh();
    EXPECT_EQ(inputs->routerFor("keys-id"), nullptr);
    EXPECT_TRUE(devices->callbacksOf("keys-id").empty());
    EXPECT_EQ(devices->open.count("keys-id"), 0u);
    EXPECT_EQ(indexOf("other-id"), 2);
    EXPECT_EQ(inputs->list(), (std::vector<std::pair<std::string, std::string>>{{"Seq Box", "seq-id"},
                                                                                {"Other Keys", "other-id"}}));

    // Re-attaching makes a new router with the next number.
    inputs->reattachAll();
    EXPECT_EQ(indexOf("other-id"), 3);
    EXPECT_EQ(inputs->routerCount(), 1u);
    EXPECT_EQ(inputs->nextRouterIndex(), 4);

    // The same device plugged back in opens again under its identifier.
    devices->plug("Stage Keys", "keys-id");
    inputs->refresh();
    EXPECT_EQ(devices->open.count("keys-id"), 1u);
    EXPECT_EQ(indexOf("keys-id"), 4);
}

TEST_F(MidiInputsTest, RoleChangeMovesTheInputAndTheNextBlockSendsThePanic)
{
    devices->plug("Stage Keys", "keys-id");
    inputs->refresh();
    auto oldRouter = inputs->routerFor("keys-id");
    ASSERT_NE(oldRouter, nullptr);
    runBlock();
    EXPECT_EQ(keyboardVoice->recordedCount, 0);

    sequencerFor({"keys-id"});
    inputs->reattachAll();
    EXPECT_EQ(inputs->routerFor("keys-id"), nullptr);
    EXPECT_EQ(inputs->routerCount(), 0u);
    EXPECT_EQ(devices->callbacksOf("keys-id"),
              std::vector<juce::MidiInputCallback*>{&master.sequencerCollector()});
    std::weak_ptr<ControllerRouter> weak = oldRouter;
    oldRouter.reset();
    EXPECT_TRUE(weak.expired()) << "the old router is dropped";

    runBlock();
    EXPECT_EQ(keyboardVoice->recordedCount, 16 * 130); // the panic sequence
    runBlock();
    EXPECT_EQ(keyboardVoice->recordedCount, 0);

    // Now its channel 3 drives track 2 and nothing reaches the keyboard target.
    devices->play("keys-id", noteOn(3, 50, 100));
    runBlock();
    EXPECT_EQ(channel3Voice->recordedCount, 1);
    EXPECT_EQ(keyboardVoice->recordedCount, 0);

    // Back to keyboard: an empty predicate means no input is a sequencer.
    inputs->setSequencerPortPredicate(nullptr);
    inputs->reattachAll();
    EXPECT_EQ(devices->callbacksOf("keys-id"),
              std::vector<juce::MidiInputCallback*>{inputs->routerFor("keys-id").get()});
}

TEST_F(MidiInputsTest, ProfilesFollowTheDeviceNameAndActionsReachTheHandler)
{
    devices->plug("Arturia minilab3 MIDI", "mini-id");
    devices->plug("LCXL3 1 MIDI In", "lcxl-id");
    devices->plug("MiniLab 3", "spaced-id");
    inputs->refresh();
    EXPECT_EQ(inputs->routerFor("mini-id")->getProfile(), &vesk::app::miniLab3Profile());
    EXPECT_EQ(inputs->routerFor("lcxl-id")->getProfile(), &vesk::app::launchControlXl3Profile());
    EXPECT_EQ(inputs->routerFor("spaced-id")->getProfile(), nullptr);

    devices->play("mini-id", noteOn(10, 38, 100));   // pad 3: select track 3
    devices->play("lcxl-id", cc(1, 44, 127));        // panic button
    devices->play("spaced-id", noteOn(10, 38, 100)); // no profile: plays
    harvo::miditest::runPostedMessages();
    ASSERT_EQ(actions.size(), 2u);
    EXPECT_EQ(actions[0].deviceIndex, 1);
    EXPECT_EQ(actions[0].param, 2);
    EXPECT_EQ(actions[1].deviceIndex, 2);
    EXPECT_EQ(actions[1].kind, 11);
    runBlock();
    ASSERT_EQ(keyboardVoice->recordedCount, 1);
    EXPECT_EQ(keyboardVoice->event(0).bytes[1], 38);

    // A new handler reaches every live router; an empty one silences them.
    int second = 0;
    inputs->setControllerActionHandler([&second](ControllerRouter::Action) { ++second; });
    devices->play("mini-id", noteOn(10, 36, 100));
    devices->play("lcxl-id", cc(1, 13, 3));
    harvo::miditest::runPostedMessages();
    EXPECT_EQ(second, 2);
    inputs->setControllerActionHandler(nullptr);
    devices->play("mini-id", noteOn(10, 36, 100));
    harvo::miditest::runPostedMessages();
    EXPECT_EQ(second, 2);
    EXPECT_EQ(actions.size(), 2u);
}

TEST_F(MidiInputsTest, DeviceNameComesFromTheOpenListElseFromTheSystem)
{
    devices->plug("", "nameless-id");
    inputs->refresh();
    EXPECT_EQ(inputs->routerFor("nameless-id")->getProfile(), nullptr);

    // The system now names it: a re-attach looks the name up there.
    devices->present.getReference(0).name = "MINILAB3";
    inputs->attach("nameless-id");
    EXPECT_EQ(inputs->routerFor("nameless-id")->getProfile(), &vesk::app::miniLab3Profile());
    EXPECT_EQ(devices->callbacksOf("nameless-id").size(), 1u) << "exactly one attachment";
}

TEST_F(MidiInputsTest, WithoutMasterProcessorInputsAreListedButNotAttached)
{
    inputs->setMaster(nullptr);
    devices->plug("Stage Keys", "keys-id");
    inputs->refresh();
    EXPECT_EQ(inputs->list().size(), 1u);
    EXPECT_EQ(devices->open.count("keys-id"), 1u);
    EXPECT_TRUE(devices->callbacksOf("keys-id").empty());
    inputs->reattachAll();
    EXPECT_EQ(inputs->routerCount(), 0u);
    EXPECT_EQ(inputs->nextRouterIndex(), 1);
}

TEST_F(MidiInputsTest, DeviceListCheckRefreshesOnlyOnChange)
{
    devices->plug("A", "a");
    EXPECT_TRUE(inputs->checkDeviceList());
    EXPECT_FALSE(inputs->checkDeviceList());
    devices->plug("B", "b");
    EXPECT_TRUE(inputs->checkDeviceList());
    EXPECT_EQ(indexOf("b"), 2);
    devices->unplug("a");
    EXPECT_TRUE(inputs->checkDeviceList());
    EXPECT_EQ(inputs->list().size(), 1u);
    EXPECT_FALSE(inputs->checkDeviceList());

    // Following the list: a device plugged in is picked up by the poll on the message thread.
    inputs->followDeviceList(20);
    EXPECT_TRUE(inputs->isFollowingDeviceList());
    devices->plug("C", "c");
    const auto deadline = juce::Time::getMillisecondCounter() + 5000;
    while (inputs->routerFor("c") == nullptr && juce::Time::getMillisecondCounter() < deadline)
    {
        harvo::miditest::runPostedMessages();
        juce::Thread::sleep(5);
    }
    EXPECT_EQ(indexOf("c"), 3);
    inputs->stopFollowingDeviceList();
    EXPECT_FALSE(inputs->isFollowingDeviceList());
}

TEST_F(MidiInputsTest, ShutdownLeavesNoCallbackBehind)
{
    devices->plug("Seq", "s");
    devices->plug("Keys", "k");
    sequencerFor({"s"});
    inputs->refresh();
    inputs->followDeviceList();
    auto router = inputs->routerFor("k");
    inputs->shutdown();
    EXPECT_TRUE(devices->callbacks.empty());
    EXPECT_EQ(inputs->routerCount(), 0u);
    EXPECT_FALSE(inputs->isFollowingDeviceList());
    inputs->shutdown(); // twice is harmless
    // A router still alive elsewhere after shutdown plays into nothing and posts nothing that runs.
    router->passThrough.store(nullptr);
    router->handleIncomingMidiMessage(nullptr, noteOff(1, 60));
}

// The framework's own MIDI side, as far as it goes on a machine without MIDI devices.
TEST(MidiInputsOnTheDeviceManager, OpensWhatTheSystemOffersAndFollowsTheList)
{
    juce::ScopedJuceInitialiser_GUI juceInit;
    juce::AudioDeviceManager manager;
    MasterProcessor master;
    master.prepareToPlay(44100.0, 512);
    MidiInputs inputs(std::make_unique<vesk::host::DeviceManagerMidiDevices>(manager));
    inputs.setMaster(&master);

    const auto system = juce::MidiInput::getAvailableDevices();
    inputs.refresh();
    ASSERT_EQ(inputs.list().size(), static_cast<size_t>(system.size()));
    EXPECT_FALSE(inputs.checkDeviceList());
    inputs.reattachAll();
    inputs.followDeviceList();
    EXPECT_TRUE(inputs.isFollowingDeviceList());
    inputs.shutdown();
}
