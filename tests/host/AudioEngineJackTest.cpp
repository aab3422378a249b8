// End to end against a real audio device: a JACK server of its own (dummy backend, 44.1 kHz,
// 512 samples, no sound card needed), the engine started on it, the test note played through the
// test instrument. The device's callbacks must run the master processor and the instrument must
// sound (a probe effect after it in the chain measures the level).
#include "host/AudioTestProcessors.h"
#include "host/JuceAudioEngine.h"
#include "host/JucePluginHost.h"
#include "host/TestPlugins.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <random>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace
{

using vesk::core::SlotKind;
using vesk::core::SlotRef;

// A jackd of this test's own, under a server name no other test uses.
class JackServer
{
public:
    explicit JackServer(const std::string& serverName) : name(serverName)
    {
        ::setenv("JACK_DEFAULT_SERVER", name.c_str(), 1);
        ::setenv("JACK_NO_AUDIO_RESERVATION", "1", 1);
        ::setenv("JACK_NO_START_SERVER", "1", 1);
        std::vector<std::string> args = {"jackd", "--no-realtime", "-t", "5000",  "-n", name,
                                         "-d",    "dummy",         "-r", "44100", "-p", "512"};
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        logPath = (std::filesystem::temp_directory_path() / (name + ".log")).string();
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, logPath.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
        started = posix_spawnp(&pid, "jackd", &actions, nullptr, argv.data(), environ) == 0;
        posix_spawn_file_actions_destroy(&actions);
    }

    ~JackServer()
    {
        if (!started)
            return;
        ::kill(pid, SIGTERM);
        struct RemoveLog
        {
            std::string path;
            ~RemoveLog() { std::remove(path.c_str()); }
        } removeLog{logPath};
        for (int i = 0; i < 100; ++i)
        {
            int status = 0;
            if (::waitpid(pid, &status, WNOHANG) == pid)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }

    // What jackd wrote so far (for failure messages).
    std::string log() const
    {
        std::ifstream in(logPath);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // Waits until a JACK client can see the server's ports.
    bool waitUntilReady(std::chrono::milliseconds limit) const
    {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (started && std::chrono::steady_clock::now() < deadline)
        {
            int status = 0;
            if (::waitpid(pid, &status, WNOHANG) == pid)
                return false; // jackd gave up
            std::unique_ptr<juce::AudioIODeviceType> jack(
                juce::AudioIODeviceType::createAudioIODeviceType_JACK());
            if (jack == nullptr)
                return false;
            jack->scanForDevices();
            if (!jack->getDeviceNames(false).isEmpty())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }

    bool started = false;

private:
    std::string name;
    std::string logPath;
    pid_t pid = 0;
};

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

bool jackdInstalled()
{
    return std::system("command -v jackd > /dev/null 2>&1") == 0;
}

} // namespace

class AudioEngineOnJack : public harvo::test::PluginTest
{
};

TEST_F(AudioEngineOnJack, TestNoteSoundsThroughTheInstrumentOnTheDevice)
{
    if (!jackdInstalled())
        GTEST_SKIP() << "jackd is not installed (scripts/setup.sh installs jackd2)";

    std::random_device rd;
    JackServer server("harvo-" + std::to_string(::getpid()) + "-" + std::to_string(rd() % 100000));
    ASSERT_TRUE(server.started);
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
