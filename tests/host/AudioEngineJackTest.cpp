// End to end against a real audio device: a JACK server of its own (dummy backend, 44.1 kHz,
// 512 samples, no sound card needed), the engine started on it, the test note played through the
// test instrument. The device's callbacks must run the master processor and the instrument must
// sound (a probe effect after it in the chain measures the level).
#include "host/AudioTestProcessors.h"
#include "host/JuceAudioEngine.h"
#include "host/JucePluginHost.h"
#include "host/TestPlugins.h"
#include "support/JackServer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>
#include <tuple>

namespace
{

using vesk::core::SlotKind;
using vesk::core::SlotRef;

bool jackDeviceOpen(juce::AudioDeviceManager& devices)
{
    auto* device = devices.getCurrentAudioDevice();
    return device != nullptr && device->getTypeName() == "JACK" && device->isOpen();
}

void openJackDevice(juce::AudioDeviceManager& devices)
{
    if (devices.getCurrentAudioDeviceType() != "JACK")
    {
        devices.setCurrentAudioDeviceType("JACK", true);
    }
    else if (auto* type = devices.getCurrentDeviceTypeObject())
    {
        type->scanForDevices();
        const auto outputs = type->getDeviceNames(false);
        if (!outputs.isEmpty())
        {
            auto setup = devices.getAudioDeviceSetup();
            setup.outputDeviceName = outputs[std::max(0, type->getDefaultDeviceIndex(false))];
            devices.setAudioDeviceSetup(setup, true);
        }
    }
    if (!jackDeviceOpen(devices))
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
}

} // namespace

class AudioEngineOnJack : public harvo::test::PluginTest
{
};

// Edits made while the device runs reach a saved state through the audio thread's next block;
// the message thread never runs an instance of the running graph beside it. An instance outside
// the graph gets the edits in a short block of silence on the message thread.
TEST_F(AudioEngineOnJack, EditsReachTheSavedStateThroughTheRunningDevice)
{
    if (!vesk::test::JackServer::installed())
        GTEST_SKIP() << "jackd is not installed (scripts/setup.sh installs jackd2)";

    vesk::test::JackServer server;
    ASSERT_TRUE(server.started());
    ASSERT_TRUE(server.waitUntilReady(std::chrono::seconds(15))) << "jackd did not come up:\n"
                                                                 << server.log();

    const SlotRef voice{SlotKind::Voice, 0};
    JucePluginHost host;
    JucePluginHost other; // restores the saved states; never in the graph
    vesk::core::Rack rack;
    JuceAudioEngine engine;
    engine.start();
    auto& devices = engine.audioDeviceManager();
    for (int attempt = 0; attempt < 10 && !jackDeviceOpen(devices); ++attempt)
        openJackDevice(devices);
    ASSERT_TRUE(jackDeviceOpen(devices)) << "no JACK device opened:\n" << server.log();
    auto* master = engine.masterProcessor();
    ASSERT_NE(master, nullptr);

    // Track 0: the effect that ignores calls without samples as its voice, then a probe that
    // notes on which thread it runs.
    std::string name;
    std::vector<vesk::core::ParameterDescriptor> descriptors;
    ASSERT_TRUE(host.loadPlugin(0, voice, harvo::test::singleBundle(), name, descriptors));
    ASSERT_TRUE(host.loadPlugin(1, voice, harvo::test::singleBundle(), name, descriptors));
    ASSERT_TRUE(other.loadPlugin(0, voice, harvo::test::singleBundle(), name, descriptors));
    for (const int track : {0, 1})
    {
        rack.track(track).voice = vesk::core::Slot{};
        rack.track(track).voice->targetType = vesk::core::TargetType::VstInstrument;
    }
    rack.track(0).fx.resize(1);
    rack.track(0).fx[0].targetType = vesk::core::TargetType::VstFx;
    auto probe = harvo::test::makeEffect(1.0f);
    engine.rebuildGraph(
        [&](int track, SlotRef ref) -> std::shared_ptr<juce::AudioPluginInstance>
        {
            if (track == 0 && ref.kind == SlotKind::Fx)
                return probe;
            return host.instance(track, ref);
        },
        rack);
    host.deliverParametersThrough(engine.parameterDelivery());

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (probe->calls.load() < 4 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_GE(probe->calls.load(), 4) << "the device's callbacks did not run the graph";
    ASSERT_TRUE(engine.audioRunning());

    const juce::File file = juce::File::createTempFile(".vststate");
    for (const float value : {0.1f, 0.6f, 0.3f})
    {
        SCOPED_TRACE(value);
        host.setParameter(0, voice, "p66", value);
        const auto blocks = master->blocksStarted();
        ASSERT_TRUE(host.saveState(0, voice, file));
        EXPECT_GE(master->blocksStarted(), blocks + 2) << "a whole block carried the edit";
        ASSERT_TRUE(other.loadState(0, voice, file));
        EXPECT_NEAR(other.loadedParameterValues(0, voice).at("p66"), value, 1.0e-6);
    }
    // A set's save: the edits of every instance in the graph reach their state files.
    host.setParameter(0, voice, "p67", 0.7f);
    host.setParameter(1, voice, "p66", 0.9f);
    const auto set =
        std::filesystem::temp_directory_path() / ("harvo-jack-set-" + juce::Uuid().toString().toStdString());
    host.writePluginStates(rack, set);
    for (const auto& [track, id, value] : {std::tuple{0, "p67", 0.7f}, std::tuple{1, "p66", 0.9f}})
    {
        SCOPED_TRACE(track);
        const auto path = set / "plugin-states" / rack.track(track).voice->stateRef;
        ASSERT_TRUE(other.loadState(0, voice, juce::File(juce::String(path.string()))));
        EXPECT_NEAR(other.loadedParameterValues(0, voice).at(id), value, 1.0e-6);
    }
    std::filesystem::remove_all(set);

    const int probeCalls = probe->calls.load();
    EXPECT_TRUE(engine.deliverParameterChanges(*probe));
    EXPECT_GT(probe->calls.load(), probeCalls);
    EXPECT_EQ(probe->messageThreadCalls.load(), 0) << "never run beside the audio thread";

    auto outsider = harvo::test::makeEffect(1.0f);
    outsider->prepareToPlay(44100.0, 512);
    EXPECT_TRUE(engine.deliverParameterChanges(*outsider));
    EXPECT_EQ(outsider->calls.load(), 1);
    EXPECT_EQ(outsider->messageThreadCalls.load(), 1);
    EXPECT_EQ(outsider->lastNumSamples, vesk::host::deliveryBlockSamples);
    file.deleteFile();
    engine.stop();
}

TEST_F(AudioEngineOnJack, TestNoteSoundsThroughTheInstrumentOnTheDevice)
{
    if (!vesk::test::JackServer::installed())
        FAIL() << "jackd is not installed (scripts/setup.sh installs jackd2)";

    vesk::test::JackServer server;
    ASSERT_TRUE(server.started());
    ASSERT_TRUE(server.waitUntilReady(std::chrono::seconds(15))) << "jackd did not come up:\n"
                                                                 << server.log();

    JucePluginHost host;
    vesk::core::Rack rack;
    {
        JuceAudioEngine engine;
        engine.start();
        auto& devices = engine.audioDeviceManager();
        // Under a loaded machine a JACK client can time out; try the device a few times.
        for (int attempt = 0; attempt < 10 && !jackDeviceOpen(devices); ++attempt)
            openJackDevice(devices);
        auto* device = devices.getCurrentAudioDevice();
        ASSERT_TRUE(jackDeviceOpen(devices)) << "no JACK device opened:\n" << server.log();
        EXPECT_EQ(device->getCurrentSampleRate(), 44100.0);
        EXPECT_EQ(device->getCurrentBufferSizeSamples(), 512);

        auto* master = engine.masterProcessor();
        ASSERT_NE(master, nullptr);

        // Track 0: the test instrument, then a probe that measures what the instrument made.
        std::string name;
        std::vector<vesk::core::ParameterDescriptor> descriptors;
        const SlotRef voice{SlotKind::Voice, 0};
        ASSERT_TRUE(host.loadPlugin(0, voice, harvo::test::synthBundle(), name, descriptors));
        rack.track(0).voice = vesk::core::Slot{};
        rack.track(0).voice->targetType = vesk::core::TargetType::VstInstrument;
        rack.track(0).fx.resize(1);
        rack.track(0).fx[0].targetType = vesk::core::TargetType::VstFx;
        auto probe = harvo::test::makeEffect(1.0f);
        engine.rebuildGraph(
            [&](int track, SlotRef ref) -> std::shared_ptr<juce::AudioPluginInstance>
            {
                if (track == 0 && ref.kind == SlotKind::Fx)
                    return probe;
                return host.instance(track, ref);
            },
            rack);
        engine.setKeyboardTrack(0);
        EXPECT_EQ(master->currentSampleRate(), 44100.0);

        const auto blocksBefore = master->blocksStarted();
        engine.playTestNote();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (probe->peakSeen.load() < 0.01f && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));

        EXPECT_GT(master->blocksStarted(), blocksBefore)
            << "the device's callbacks did not run the master processor";
        EXPECT_GT(probe->calls.load(), 0);
        EXPECT_GE(probe->peakSeen.load(), 0.01f) << "the instrument made no sound";
        EXPECT_EQ(probe->maxNumSamples, 512);

        engine.panic();
    }
}
