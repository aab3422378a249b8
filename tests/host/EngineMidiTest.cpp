// The audio engine's MIDI operations end to end, with MIDI devices of the test's own: what the shell
// does at start-up (start, then the role test and the action handler, then a re-attach) and what
// the engine leaves behind when it goes.
#include "MidiTestSupport.h"
#include "host/JuceAudioEngine.h"

#include <gtest/gtest.h>

using harvo::miditest::cc;
using harvo::miditest::FakeMidiDevices;
using harvo::miditest::FakeMidiSystem;
using harvo::miditest::noteOn;
using vesk::app::ControllerRouter;

namespace
{

// Keeps the framework's logger quiet about the missing audio device.
class SilentLog : public juce::Logger
{
public:
    SilentLog() { juce::Logger::setCurrentLogger(this); }
    ~SilentLog() override { juce::Logger::setCurrentLogger(nullptr); }
    void logMessage(const juce::String&) override {}
};

class EngineMidi : public ::testing::Test
{
protected:
    juce::ScopedJuceInitialiser_GUI juceInit;
    SilentLog log;
    FakeMidiSystem system;
};

} // namespace

TEST_F(EngineMidi, StartUpAttachesEveryInputAndTheShellsRolesTakeEffectOnReattach)
{
    system.plug("Seq Box", "seq");
    system.plug("Arturia MiniLab3 MIDI", "mini");
    std::vector<ControllerRouter::Action> actions;
    {
        JuceAudioEngine engine(std::make_unique<FakeMidiDevices>(system));
        engine.start();
        auto& inputs = engine.midiInputSet();
        EXPECT_TRUE(inputs.isFollowingDeviceList());
        EXPECT_EQ(engine.midiInputs(), (std::vector<std::pair<std::string, std::string>>{
                                           {"Seq Box", "seq"}, {"Arturia MiniLab3 MIDI", "mini"}}));
        // Before the shell's role test every input is a keyboard.
        EXPECT_EQ(inputs.routerFor("seq")->getDeviceIndex(), 1);
        EXPECT_EQ(inputs.routerFor("mini")->getDeviceIndex(), 2);

        engine.setSequencerPortPredicate([](const std::string& id) { return id == "seq"; });
        engine.setControllerActionHandler([&actions](ControllerRouter::Action a) { actions.push_back(a); });
        engine.reattachMidiInputs();
        auto* master = engine.masterProcessor();
        ASSERT_NE(master, nullptr);
        EXPECT_EQ(system.callbacksOf("seq"),
                  std::vector<juce::MidiInputCallback*>{&master->sequencerCollector()});
        EXPECT_EQ(inputs.routerFor("seq"), nullptr);
        EXPECT_EQ(inputs.routerFor("mini")->getDeviceIndex(), 3);
        EXPECT_EQ(inputs.routerFor("mini")->getProfile(), &vesk::app::miniLab3Profile());

        // A pad reaches the shell's handler on the message thread.
        system.play("mini", noteOn(10, 45, 100));
        harvo::miditest::runPostedMessages();
        ASSERT_EQ(actions.size(), 1u);
        EXPECT_EQ(actions[0].kind, 0);
        EXPECT_EQ(actions[0].param, 9);
        EXPECT_EQ(actions[0].deviceIndex, 3);

        // Unplugged and plugged through the engine's refresh.
        system.unplug("mini");
        system.plug("Launch Control LCXL3", "lcxl");
        engine.refreshMidiInputs();
        EXPECT_EQ(inputs.routerFor("mini"), nullptr);
        EXPECT_EQ(inputs.routerFor("lcxl")->getDeviceIndex(), 4);
        engine.detachController("lcxl");
        EXPECT_EQ(inputs.routerFor("lcxl"), nullptr);
        EXPECT_TRUE(system.callbacksOf("lcxl").empty());
        engine.attachMidiInput("lcxl");
        EXPECT_EQ(inputs.routerFor("lcxl")->getDeviceIndex(), 5);

        // The shell's main component goes away: an empty handler.
        engine.setControllerActionHandler(nullptr);
        system.play("lcxl", cc(1, 44, 127));
        harvo::miditest::runPostedMessages();
        EXPECT_EQ(actions.size(), 1u);
    }
    // The engine left no callback on any input.
    EXPECT_TRUE(system.callbacks.empty());
}

TEST_F(EngineMidi, BeforeStartNothingIsAttached)
{
    system.plug("Keys", "k");
    JuceAudioEngine engine(std::make_unique<FakeMidiDevices>(system));
    engine.refreshMidiInputs();
    EXPECT_EQ(engine.midiInputs().size(), 1u);
    EXPECT_TRUE(system.callbacks.empty());
    engine.reattachMidiInputs();
    EXPECT_TRUE(system.callbacks.empty());
}
