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

#include <thread>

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
