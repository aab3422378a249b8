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

#include <chrono>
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
        engine.panic();
        std::this_thread::sleep_for(100ms);
        engine.playTestNote();
        ASSERT_GT(listener.peakOfNextSound(50ms, 10s, 0.01f), 0.01f) << "the instrument is not heard";
        const auto heard = listener.record(static_cast<std::size_t>(rate / 2));
        EXPECT_NEAR(vesk::test::pitchOf(heard, rate), testNoteHz, testNoteHz * 0.01);
        engine.panic();
    }
    engine.stop();
}
