// The engine on PipeWire's JACK, as a Debian desktop runs it: a server of the test's own with a
// null card (support/PipeWireServer.h), reached through PipeWire's JACK library, which ctest loads
// for these tests in place of jackd's. Its quantum is 1024 frames at 48 kHz unless a client asks
// for another, and it changes the quantum while clients play.
#include "host/JuceAudioEngine.h"
#include "host/JucePluginHost.h"
#include "host/TestPlugins.h"
#include "support/JackDevice.h"
#include "support/JackListener.h"
#include "support/PipeWireServer.h"
#include "support/Pitch.h"
#include "support/PostedMessages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <thread>

namespace
{

using namespace std::chrono_literals;
using vesk::core::Rack;
using vesk::core::Slot;
using vesk::core::SlotKind;
using vesk::core::TargetType;

const double testNoteHz = juce::MidiMessage::getMidiNoteInHertz(60);

class AudioEngineOnPipeWire : public harvo::test::PluginTest
{
protected:
    void SetUp() override
    {
        if (!vesk::test::PipeWireServer::installed())
            FAIL() << "PipeWire is not installed (scripts/setup.sh installs it)";
        if (!vesk::test::PipeWireServer::processUsesPipeWiresJack())
            GTEST_SKIP() << "run with PipeWire's JACK library (pw-jack), as ctest does";
    }
};

} // namespace

// The first plug-in set a musician loads on a stock desktop plays, at the server's own quantum and at
// every other one the server moves to while it plays.
TEST_F(AudioEngineOnPipeWire, APlugInSetPlaysAtItsPitchAtEveryQuantumTheServerRuns)
{
    vesk::test::PipeWireServer server;
    ASSERT_TRUE(server.started());
    ASSERT_TRUE(server.waitUntilReady(20s)) << server.log();

    JucePluginHost host;
    Rack rack;
    std::string name;
    std::vector<vesk::core::ParameterDescriptor> descriptors;
    ASSERT_TRUE(host.loadPlugin(0, {SlotKind::Voice, 0}, harvo::test::synthBundle(), name, descriptors));
    ASSERT_TRUE(host.loadPlugin(0, {SlotKind::Fx, 0}, harvo::test::effectBundle(), name, descriptors));
    rack.track(0).voice = Slot{};
    rack.track(0).voice->targetType = TargetType::VstInstrument;
    rack.track(0).fx.resize(1);
    rack.track(0).fx[0].targetType = TargetType::VstFx;

    JuceAudioEngine engine;
    engine.start();
    auto& devices = engine.audioDeviceManager();
    ASSERT_TRUE(vesk::test::openJackDevice(devices)) << server.log();
    const double rate = devices.getCurrentAudioDevice()->getCurrentSampleRate();
    EXPECT_EQ(rate, 48000.0);
    EXPECT_EQ(devices.getCurrentAudioDevice()->getCurrentBufferSizeSamples(), 1024);
    engine.rebuildGraph(host, rack);
    engine.setKeyboardTrack(0);

    vesk::test::Listener listener("pipewire-listener");
    ASSERT_TRUE(listener.isOpen());
    ASSERT_TRUE(listener.connectToProgram(std::vector<std::string>{"Test Card"}));

    for (const int quantum : {0, 64, 256, 2048, 4096})
    {
        SCOPED_TRACE(quantum == 0 ? std::string("the server's own quantum")
                                  : std::to_string(quantum) + " frames");
        if (quantum != 0)
        {
            ASSERT_TRUE(server.forceQuantum(quantum));
        }
        vesk::test::runPostedMessagesUntil([] { return false; }, 500ms);
        // A note in the block that takes the panic is dropped: the note waits for two more blocks.
        engine.panic();
        const auto blocks = engine.masterProcessor()->blocksStarted();
        vesk::test::runPostedMessagesUntil(
            [&] { return engine.masterProcessor()->blocksStarted() >= blocks + 2; }, 10s);
        engine.playTestNote();
        ASSERT_GT(listener.peakOfNextSound(50ms, 10s, 0.01f), 0.01f) << "the instrument is not heard";
        const auto heard = listener.record(static_cast<std::size_t>(rate / 2));
        EXPECT_NEAR(vesk::test::pitchOf(heard, rate), testNoteHz, testNoteHz * 0.01);
        engine.panic();
    }
    engine.stop();
}

namespace
{

struct PipeWireEnd
{
    int signal;
    // Whether a set with a live input plays as the server ends, or the program is at rest.
    bool setPlays;
};

class ServerEndOnPipeWire : public AudioEngineOnPipeWire, public ::testing::WithParamInterface<PipeWireEnd>
{
};

template <typename Done>
bool eventually(Done done, std::chrono::milliseconds limit = 30s)
{
    vesk::test::runPostedMessagesUntil(done, limit);
    return done();
}

bool lists(const std::vector<std::string>& names, const std::string& name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

} // namespace

// PipeWire ends (the desktop's sound restarted, or crashed) and comes back: the program keeps
// running, the devices are listed again, and choosing the output again brings the output back, and
// with it the set's live input.
TEST_P(ServerEndOnPipeWire, TheDevicesComeBackAndTheOutputChosenAgainBringsTheSetBack)
{
    const auto row = GetParam();
    vesk::test::PipeWireServer server;
    ASSERT_TRUE(server.waitUntilReady(20s)) << server.log();

    JucePluginHost host;
    Rack rack;
    std::string name;
    std::vector<vesk::core::ParameterDescriptor> descriptors;
    ASSERT_TRUE(host.loadPlugin(0, {SlotKind::Voice, 0}, harvo::test::synthBundle(), name, descriptors));
    rack.track(0).voice = Slot{};
    rack.track(0).voice->targetType = TargetType::VstInstrument;
    Slot live;
    live.targetType = TargetType::AudioInput;
    live.inputChannelBase = 0;
    rack.track(1).voice = live;

    JuceAudioEngine engine;
    engine.start();
    ASSERT_TRUE(vesk::test::openJackDevice(engine.audioDeviceManager())) << server.log();
    const std::string card = engine.currentOutputDeviceName();
    engine.rebuildGraph(host, rack);
    if (row.setPlays)
    {
        engine.setAudioInputDevice(card, host, rack);
        ASSERT_TRUE(eventually([&] { return !engine.deviceChoicePending() && engine.audioRunning(); }));
        ASSERT_EQ(engine.currentInputDeviceName(), card);
        // The card's input device holds the sink's monitor ports beside the source's capture ports:
        // the first pair offered is the capture, not Harvo's own output played back.
        const auto channels = engine.audioDeviceManager().getCurrentAudioDevice()->getInputChannelNames();
        const auto pairs = engine.inputPairs();
        ASSERT_EQ(pairs.size(), 2u) << channels.joinIntoString(" ");
        EXPECT_TRUE(channels[pairs.front().firstChannel].startsWith("capture_"))
            << channels.joinIntoString(" ");
        EXPECT_TRUE(channels[pairs.back().firstChannel].startsWith("monitor_"))
            << channels.joinIntoString(" ");
    }

    server.stop(row.signal);
    ASSERT_TRUE(eventually([&] { return !engine.audioFlowing(); }));
    server.restart();
    ASSERT_TRUE(server.waitUntilReady(20s)) << server.log();
    EXPECT_TRUE(eventually([&] { return lists(engine.outputDeviceNames(), card); }))
        << "the devices are not listed again";

    engine.setAudioOutputDevice(card, host, rack);
    ASSERT_TRUE(eventually(
        [&] { return !engine.deviceChoicePending() && engine.audioRunning() && engine.audioFlowing(); }))
        << "the output chosen again does not play";
    if (row.setPlays)
    {
        EXPECT_EQ(engine.currentInputDeviceName(), card) << "the set's live input did not come back";
    }

    vesk::test::Listener listener("pipewire-listener");
    ASSERT_TRUE(listener.connectToProgram(std::vector<std::string>{card, "pipewire-source"}));
    engine.setKeyboardTrack(0);
    // The device chosen again has the next block take a panic, which drops a note in that block.
    const auto blocks = engine.masterProcessor()->blocksStarted();
    vesk::test::runPostedMessagesUntil(
        [&] { return engine.masterProcessor()->blocksStarted() >= blocks + 2; }, 10s);
    engine.playTestNote();
    EXPECT_GT(listener.peakOfNextSound(50ms, 10s, 0.01f), 0.01f) << "the instrument is not heard";
    engine.panic();
    if (row.setPlays)
    {
        vesk::test::Source source(0.2f, "pipewire-source");
        ASSERT_EQ(source.connectToProgram({card}), 2);
        for (int t = 0; t < 2; ++t)
            rack.track(t).soloed = t == 1;
        engine.updateMuteSolo(rack);
        EXPECT_GT(listener.peakOfNextSound(100ms, 10s, 0.05f), 0.1f) << "the live input is not heard";
    }
    engine.stop();
}

INSTANTIATE_TEST_SUITE_P(Rows, ServerEndOnPipeWire,
                         ::testing::Values(PipeWireEnd{SIGTERM, false}, PipeWireEnd{SIGKILL, false},
                                           PipeWireEnd{SIGTERM, true}, PipeWireEnd{SIGKILL, true}),
                         [](const ::testing::TestParamInfo<PipeWireEnd>& end)
                         {
                             return std::string(end.param.signal == SIGTERM ? "Asked" : "Killed") +
                                    (end.param.setPlays ? "WhileASetWithAnInputPlays" : "AtRest");
                         });
