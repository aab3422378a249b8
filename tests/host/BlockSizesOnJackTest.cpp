// A set played on a JACK server of the test's own at the block sizes and rates musicians run their
// servers at: the test instrument and effect on track 1 and a live input on track 2 loaded, then a
// plug-in loaded into a slot, a preset loaded, and the server's block size changed, all while it
// plays. The instrument's note is heard at the server's outputs at its pitch throughout, and the
// sanitizer build stops on any plug-in handed more samples than it was prepared for.
#include "host/JuceAudioEngine.h"
#include "host/JucePluginHost.h"
#include "host/TestPlugins.h"
#include "support/JackDevice.h"
#include "support/JackListener.h"
#include "support/JackServer.h"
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
using vesk::core::SlotRef;
using vesk::core::TargetType;

const double testNoteHz = juce::MidiMessage::getMidiNoteInHertz(60);

struct ServerRow
{
    int rate;
    int block;
    // The block size the server is changed to while the set plays.
    int changedTo;
};

template <typename Done>
bool eventually(Done done, std::chrono::milliseconds limit = 30s)
{
    vesk::test::runPostedMessagesUntil(done, limit);
    return done();
}

class BlockSizesOnJack : public harvo::test::PluginTest, public ::testing::WithParamInterface<ServerRow>
{
protected:
    bool load(int track, const juce::String& voice, bool withEffect)
    {
        std::string name;
        std::vector<vesk::core::ParameterDescriptor> descriptors;
        if (!host.loadPlugin(track, {SlotKind::Voice, 0}, voice, name, descriptors))
            return false;
        rack.track(track).voice = Slot{};
        rack.track(track).voice->targetType = TargetType::VstInstrument;
        if (withEffect)
        {
            if (!host.loadPlugin(track, {SlotKind::Fx, 0}, harvo::test::effectBundle(), name, descriptors))
                return false;
            rack.track(track).fx.resize(1);
            rack.track(track).fx[0].targetType = TargetType::VstFx;
        }
        return true;
    }

    // Only `track` sounds, played from the keyboard.
    void soloPlayed(int track)
    {
        for (int t = 0; t < Rack::trackCount; ++t)
            rack.track(t).soloed = t == track;
        engine.updateMuteSolo(rack);
        engine.setKeyboardTrack(track);
    }

    // The pitch of the test note as the listener hears it at the program's outputs (0: no sound).
    double pitchHeard(vesk::test::Listener& listener, int rate)
    {
        // A note in the block that takes the panic is dropped: the note waits for two more blocks.
        engine.panic();
        const auto blocks = engine.masterProcessor()->blocksStarted();
        const auto end = std::chrono::steady_clock::now() + 10s;
        while (engine.masterProcessor()->blocksStarted() < blocks + 2 &&
               std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(5ms);
        engine.playTestNote();
        if (listener.peakOfNextSound(50ms, 10s, 0.01f) <= 0.0f)
            return 0.0;
        const auto heard = listener.record(static_cast<std::size_t>(rate / 2));
        engine.panic();
        return vesk::test::pitchOf(heard, rate);
    }

    JucePluginHost host;
    Rack rack;
    JuceAudioEngine engine;
};

} // namespace

TEST_P(BlockSizesOnJack, TheSetPlaysAtItsPitchThroughLoadsAndAChangeOfBlockSize)
{
    const auto row = GetParam();
    if (!vesk::test::JackServer::installed())
        FAIL() << "jackd is not installed (scripts/setup.sh installs jackd2)";
    vesk::test::JackServer server("harvo-blocks", false, row.rate, row.block);
    ASSERT_TRUE(server.started());
    ASSERT_TRUE(server.waitUntilReady(15s)) << "jackd did not come up:\n" << server.log();

    // The set: the instrument and effect on track 1, a live input on track 2.
    ASSERT_TRUE(load(0, harvo::test::synthBundle(), true));
    Slot live;
    live.targetType = TargetType::AudioInput;
    live.inputChannelBase = 0;
    rack.track(1).voice = live;

    engine.start();
    auto& devices = engine.audioDeviceManager();
    ASSERT_TRUE(vesk::test::openJackDevice(devices)) << server.log();
    EXPECT_EQ(devices.getCurrentAudioDevice()->getCurrentBufferSizeSamples(), row.block);
    EXPECT_EQ(devices.getCurrentAudioDevice()->getCurrentSampleRate(), row.rate);
    engine.rebuildGraph(host, rack);
    engine.setAudioInputDevice("system", host, rack);
    ASSERT_TRUE(eventually([&] { return !engine.deviceChoicePending() && engine.audioRunning(); }))
        << server.log();

    vesk::test::Listener listener("blocks-listener");
    vesk::test::Source source(0.2f, "blocks-source");
    ASSERT_TRUE(listener.isOpen() && source.isOpen());
    ASSERT_TRUE(listener.connectToProgram("blocks-source"));
    ASSERT_EQ(source.connectToProgram(), 2) << "the live input's ports are not there";

    {
        SCOPED_TRACE("the live input");
        soloPlayed(1);
        EXPECT_GT(listener.peakOfNextSound(100ms, 10s, 0.05f), 0.1f) << "the live input is not heard";
    }
    {
        SCOPED_TRACE("the set's instrument");
        soloPlayed(0);
        EXPECT_NEAR(pitchHeard(listener, row.rate), testNoteHz, testNoteHz * 0.01);
    }
    {
        SCOPED_TRACE("a plug-in loaded into a slot while the set plays");
        ASSERT_TRUE(load(2, harvo::test::synthBundle(), false));
        engine.rebuildGraph(host, rack);
        soloPlayed(2);
        EXPECT_NEAR(pitchHeard(listener, row.rate), testNoteHz, testNoteHz * 0.01);
    }
    {
        SCOPED_TRACE("a preset loaded while the set plays");
        const juce::File preset = juce::File::createTempFile(".vststate");
        ASSERT_TRUE(host.saveState(0, {SlotKind::Voice, 0}, preset));
        ASSERT_TRUE(host.loadState(0, {SlotKind::Voice, 0}, preset));
        preset.deleteFile();
        soloPlayed(0);
        EXPECT_NEAR(pitchHeard(listener, row.rate), testNoteHz, testNoteHz * 0.01);
    }
    {
        SCOPED_TRACE("the server's block size changed while the set plays");
        ASSERT_TRUE(listener.setBufferSize(static_cast<jack_nframes_t>(row.changedTo))) << server.log();
        // Whatever the device makes of it (going on, or starting again at the new size), it plays.
        eventually([] { return false; }, 500ms);
        for (const int track : {0, 2})
        {
            soloPlayed(track);
            EXPECT_NEAR(pitchHeard(listener, row.rate), testNoteHz, testNoteHz * 0.01)
                << "track " << track + 1;
        }
        soloPlayed(1);
        EXPECT_GT(listener.peakOfNextSound(100ms, 10s, 0.05f), 0.1f) << "the live input is not heard";
    }
    engine.stop();
}

INSTANTIATE_TEST_SUITE_P(
    Rows, BlockSizesOnJack,
    ::testing::Values(ServerRow{44100, 64, 1024}, ServerRow{44100, 256, 4096}, ServerRow{44100, 1024, 256},
                      ServerRow{44100, 2048, 64}, ServerRow{44100, 4096, 2048}, ServerRow{48000, 64, 256},
                      ServerRow{48000, 256, 2048}, ServerRow{48000, 1024, 4096}, ServerRow{48000, 2048, 512},
                      ServerRow{48000, 4096, 1024}, ServerRow{96000, 64, 4096}, ServerRow{96000, 256, 1024},
                      ServerRow{96000, 1024, 2048}, ServerRow{96000, 2048, 256}, ServerRow{96000, 4096, 64}),
    [](const ::testing::TestParamInfo<ServerRow>& row)
    { return std::to_string(row.param.rate) + "Hz" + std::to_string(row.param.block); });
