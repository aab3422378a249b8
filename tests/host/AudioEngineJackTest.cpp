// End to end against a real audio device: a JACK server of its own (dummy backend, 44.1 kHz,
// 512 samples, no sound card needed), the engine started on it, the test note played through the
// test instrument. The device's callbacks must run the master processor and the instrument must
// sound (a probe effect after it in the chain measures the level). And the server as a musician
// meets it at its worst: stopped (frozen), killed and started again, or started after the engine.
#include "host/AudioTestProcessors.h"
#include "host/JuceAudioEngine.h"
#include "host/JucePluginHost.h"
#include "host/TestPlugins.h"
#include "host/jack/Clients.h"
#include "host/jack/Device.h"
#include "support/FrozenServer.h"
#include "support/JackDevice.h"
#include "support/JackServer.h"
#include "support/OwnJackClients.h"
#include "support/PostedMessages.h"
#include "support/ScopedEnvironment.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <jack/jack.h>

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <sys/syscall.h>
#include <thread>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace
{

using vesk::core::SlotKind;
using vesk::core::SlotRef;
using namespace std::chrono_literals;
using vesk::test::slowestAnswerDuring;
using vesk::test::slowestAnswerWhileTheLoopRuns;
using vesk::test::ThawAfter;

// Runs the message loop (where the device scans report) until `done`, within a generous limit.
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

// Whether blocks run: the master processor starts a few more within the limit.
bool blocksRun(JuceAudioEngine& engine)
{
    auto* master = engine.masterProcessor();
    if (master == nullptr)
        return false;
    const auto before = master->blocksStarted();
    return eventually([&] { return master->blocksStarted() >= before + 4; });
}

// Waits until a device chosen with setAudioInputDevice (setAudioOutputDevice) is the one the device
// manager runs: a choice is carried out on the message thread once the device servers have
// answered a scan begun after it.
bool choiceRuns(JuceAudioEngine& engine, bool input, const std::string& name)
{
    return eventually(
        [&]
        {
            return !engine.deviceChoicePending() &&
                   (input ? engine.currentInputDeviceName() : engine.currentOutputDeviceName()) == name &&
                   engine.audioRunning();
        });
}

// One call the bare test plug-ins note when HARVO_PROCESSOR_CALL_LOG names a file.
struct ProcessorCall
{
    std::string call;
    long value = 0;
    long thread = 0;
};

std::vector<ProcessorCall> processorCalls(const std::filesystem::path& log)
{
    std::vector<ProcessorCall> calls;
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);)
    {
        std::istringstream fields(line);
        ProcessorCall call;
        if (fields >> call.call >> call.value >> call.thread)
            calls.push_back(call);
    }
    return calls;
}

// The state of the last setActive among the calls (-1: none).
long lastActivation(const std::vector<ProcessorCall>& calls)
{
    for (auto it = calls.rbegin(); it != calls.rend(); ++it)
        if (it->call == "setActive")
            return it->value;
    return -1;
}

// Lets a frozen server go on when the test ends early, before the clients it holds close.
struct ThawAtEnd
{
    vesk::test::JackServer& server;
    ~ThawAtEnd() { server.thaw(); }
};

// A JACK client of the test's own that changes the connections of the program's ports with JACK's
// own calls, as a patchbay or a session manager does.
class Patchbay
{
public:
    Patchbay()
    {
        for (int attempt = 0; attempt < 100 && client == nullptr; ++attempt)
        {
            client = vesk::test::openOwnJackClient("patchbay");
            if (client == nullptr)
                std::this_thread::sleep_for(100ms);
        }
        if (client != nullptr)
            jack_activate(client);
    }
    ~Patchbay()
    {
        if (client != nullptr)
        {
            jack_deactivate(client);
            vesk::test::closeOwnJackClient(client);
        }
    }
    Patchbay(const Patchbay&) = delete;
    Patchbay& operator=(const Patchbay&) = delete;

    bool isOpen() const { return client != nullptr; }

    // The program's audio inputs (or outputs): the ports of every client but the JACK system's
    // and this one.
    std::vector<std::string> programPorts(bool inputs) const
    {
        std::vector<std::string> found;
        const char** ports = jack_get_ports(client, nullptr, JACK_DEFAULT_AUDIO_TYPE,
                                            inputs ? JackPortIsInput : JackPortIsOutput);
        for (int i = 0; ports != nullptr && ports[i] != nullptr; ++i)
        {
            const std::string port = ports[i];
            if (port.rfind("system:", 0) != 0 && port.rfind("patchbay:", 0) != 0)
                found.push_back(port);
        }
        if (ports != nullptr)
            jack_free(ports);
        return found;
    }

    // Takes away every connection of each port; true when every one went.
    bool disconnectAll(const std::vector<std::string>& names, bool inputs)
    {
        bool all = true;
        for (const auto& name : names)
        {
            const char** others =
                jack_port_get_all_connections(client, jack_port_by_name(client, name.c_str()));
            for (int i = 0; others != nullptr && others[i] != nullptr; ++i)
                all = (inputs ? jack_disconnect(client, others[i], name.c_str())
                              : jack_disconnect(client, name.c_str(), others[i])) == 0 &&
                      all;
            if (others != nullptr)
                jack_free(others);
        }
        return all;
    }

    bool connect(const std::string& source, const std::string& destination)
    {
        return jack_connect(client, source.c_str(), destination.c_str()) == 0;
    }

    // Takes that connection away, whether the server has applied it yet or not.
    bool disconnect(const std::string& source, const std::string& destination)
    {
        return jack_disconnect(client, source.c_str(), destination.c_str()) == 0;
    }

    // How many connections the ports have in the graph the server runs, which it changes at the
    // start of a cycle once a change is written. Asked of the JACK library's copy of the graph
    // (shared with the server), not of the server: it answers while the server is frozen. Asked
    // from a thread that is no client's process thread, the library waits a period first while a
    // change is not applied yet, then reads the graph as it is.
    int connectionsApplied(const std::vector<std::string>& names) const
    {
        int count = 0;
        for (const auto& name : names)
            if (auto* port = jack_port_by_name(client, name.c_str()))
                count += std::max(0, jack_port_connected(port));
        return count;
    }

private:
    jack_client_t* client = nullptr;
};

// An audio callback of the test's own that holds the thread on which the device stops by itself
// (the JACK library's, as the server dies) inside that stop: after the device has posted its
// change message and before it marks itself closed, until the message thread has read that
// message, or, when the message thread does not come back to its loop (it waits for the device
// itself), for a moment. That is the order in which the message thread reads the change message
// while the device still counts as open.
class HoldTheStoppingThread : public juce::AudioIODeviceCallback
{
public:
    void audioDeviceIOCallbackWithContext(const float* const*, int, float* const* outputs, int numOutputs,
                                          int numSamples, const juce::AudioIODeviceCallbackContext&) override
    {
        for (int i = 0; i < numOutputs; ++i)
            juce::FloatVectorOperations::clear(outputs[i], numSamples);
    }
    void audioDeviceAboutToStart(juce::AudioIODevice*) override {}
    void audioDeviceStopped() override
    {
        if (juce::MessageManager::existsAndIsCurrentThread() || held.exchange(true))
            return;
        // Posted behind the change message: it runs once that has been read.
        auto read = std::make_shared<std::atomic<bool>>(false);
        juce::MessageManager::callAsync([read] { *read = true; });
        const auto late = std::chrono::steady_clock::now() + 300ms;
        while (!read->load() && std::chrono::steady_clock::now() < late)
            std::this_thread::sleep_for(1ms);
    }

    std::atomic<bool> held{false}; // a stop on another thread came and was held
};

// How many of the device's input (output) channels are open.
int activeChannels(juce::AudioDeviceManager& devices, bool inputs)
{
    auto* device = devices.getCurrentAudioDevice();
    if (device == nullptr)
        return -1;
    return (inputs ? device->getActiveInputChannels() : device->getActiveOutputChannels())
        .countNumberOfSetBits();
}

// How many of the program's input (output) ports have a connection, as the server runs them.
int connectedPorts(jack_client_t* observer, bool inputs)
{
    const char** names = jack_get_ports(observer, inputs ? "^Harvo[^:]*:in_" : "^Harvo[^:]*:out_",
                                        JACK_DEFAULT_AUDIO_TYPE, inputs ? JackPortIsInput : JackPortIsOutput);
    int connected = 0;
    for (int i = 0; names != nullptr && names[i] != nullptr; ++i)
        if (jack_port_t* port = jack_port_by_name(observer, names[i]);
            port != nullptr && jack_port_connected(port) > 0)
            ++connected;
    if (names != nullptr)
        jack_free(static_cast<void*>(names));
    return connected;
}

// Waits until `count` of the program's input (output) ports have a connection on the server, the
// server's own answer (a device of the program's plays every channel it opened whatever is
// connected to it).
bool deviceSees(juce::AudioDeviceManager&, bool inputs, int count)
{
    auto* observer = vesk::test::openOwnJackClient("observer");
    if (observer == nullptr)
        return false;
    const bool seen = eventually([&] { return connectedPorts(observer, inputs) == count; }, 5s);
    vesk::test::closeOwnJackClient(observer);
    return seen;
}

// Whether the instrument of track 1 sounds: after the test note, the probe behind it hears it.
bool instrumentSounds(JuceAudioEngine& engine, harvo::test::RecordingProcessor& probe)
{
    // What still sounds from before is silenced first.
    engine.panic();
    if (!blocksRun(engine))
        return false;
    probe.peakSeen.store(0.0f);
    engine.playTestNote();
    const bool heard = eventually([&] { return probe.peakSeen.load() >= 0.01f; }, 10s);
    engine.panic();
    return heard;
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
    ASSERT_TRUE(vesk::test::openJackDevice(devices)) << "no JACK device opened:\n" << server.log();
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
        // Under a loaded machine a JACK client can time out; the device is tried a few times.
        ASSERT_TRUE(vesk::test::openJackDevice(devices)) << "no JACK device opened:\n" << server.log();
        auto* device = devices.getCurrentAudioDevice();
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

// A server that stops answering (its process stopped): a scan of the devices never holds the
// message thread; after its time to answer it is reported as not answering while the names found
// before stay listed, and it answers once the server goes on. Meanwhile the engine tells that no
// blocks come, though the device still counts as running.
TEST_F(AudioEngineOnJack, AFrozenServerHoldsNoScanAndItsSilenceShows)
{
    if (!vesk::test::JackServer::installed())
        FAIL() << "jackd is not installed (scripts/setup.sh installs jackd2)";
    vesk::test::JackServer server("harvo-frozen");
    ASSERT_TRUE(server.started());
    ASSERT_TRUE(server.waitUntilReady(15s)) << "jackd did not come up:\n" << server.log();

    JuceAudioEngine engine;
    engine.start();
    ASSERT_TRUE(vesk::test::openJackDevice(engine.audioDeviceManager())) << server.log();
    // The start's own scans (a loaded machine opens the device a moment after the start) have
    // answered before the reports counted here.
    ASSERT_TRUE(eventually(
        [&]
        {
            return !engine.deviceOpeningPending() &&
                   engine.audioDeviceScanState() == vesk::host::AudioDeviceScan::State::idle;
        }));
    std::vector<bool> reports;
    engine.setAudioDeviceScanHandler([&](bool answered) { reports.push_back(answered); });
    ASSERT_TRUE(blocksRun(engine));
    EXPECT_TRUE(engine.audioFlowing());

    engine.scanAudioDevices();
    ASSERT_TRUE(eventually([&] { return reports.size() == 1; }));
    EXPECT_TRUE(reports[0]);
    const auto outputs = engine.outputDeviceNames();
    ASSERT_TRUE(lists(outputs, "system"));

    ASSERT_TRUE(server.freeze());
    const ThawAtEnd thaw{server};
    EXPECT_TRUE(eventually([&] { return !engine.audioFlowing(); })) << "the stalled blocks do not show";
    EXPECT_TRUE(engine.audioRunning());

    // The call returns at once; what is known stays listed.
    engine.scanAudioDevices();
    EXPECT_EQ(engine.audioDeviceScanState(), vesk::host::AudioDeviceScan::State::scanning);
    EXPECT_EQ(engine.outputDeviceNames(), outputs);
    ASSERT_TRUE(eventually([&] { return reports.size() == 2; }));
    EXPECT_FALSE(reports[1]);
    EXPECT_FALSE(engine.audioDevicesAnswering());
    EXPECT_EQ(engine.outputDeviceNames(), outputs);

    ASSERT_TRUE(server.thaw());
    ASSERT_TRUE(eventually([&] { return reports.size() == 3; }));
    EXPECT_TRUE(reports[2]);
    EXPECT_TRUE(engine.audioDevicesAnswering());
    EXPECT_TRUE(lists(engine.outputDeviceNames(), "system"));
}

// Every end of the program stops the engine, the end after a lost display too, which runs no
// destructor. A scan under way is let finish first: a program ended inside the JACK client library's
// opening of its metadata database leaves that database locked for every JACK program of the user.
// Here the scan waits on a frozen server that answers again a moment later; its list is on its way
// to the message thread by the time the engine has stopped.
TEST_F(AudioEngineOnJack, StoppingLetsAScanUnderWayFinish)
{
    if (!vesk::test::JackServer::installed())
        FAIL() << "jackd is not installed (scripts/setup.sh installs jackd2)";
    vesk::test::JackServer server("harvo-stop-scan");
    ASSERT_TRUE(server.started());
    ASSERT_TRUE(server.waitUntilReady(15s)) << "jackd did not come up:\n" << server.log();

    JuceAudioEngine engine;
    std::vector<bool> reports;
    engine.setAudioDeviceScanHandler([&](bool answered) { reports.push_back(answered); });

    ASSERT_TRUE(server.freeze());
    const ThawAtEnd thaw{server};
    engine.scanAudioDevices();
    std::thread thawer(
        [&server]
        {
            std::this_thread::sleep_for(300ms);
            server.thaw();
        });
    engine.stop();
    thawer.join();
    vesk::test::runPostedMessages();
    EXPECT_EQ(reports, std::vector<bool>{true}) << "the engine stopped while its scan was under way";
}

// The server dies and comes back. The framework keeps the dead device as its current one and would
// look at its ports once more, which the JACK library answers by aborting: the engine lets the
// dead device go and tells that audio no longer runs. Choosing the output (or the input) again,
// the same name as before, opens a new device on the server that came back.
TEST_F(AudioEngineOnJack, AfterTheServerDiedAndCameBackChoosingTheDeviceReconnects)
{
    if (!vesk::test::JackServer::installed())
        FAIL() << "jackd is not installed (scripts/setup.sh installs jackd2)";
    vesk::test::JackServer server("harvo-restart");
    ASSERT_TRUE(server.started());
    ASSERT_TRUE(server.waitUntilReady(15s)) << "jackd did not come up:\n" << server.log();

    vesk::core::Rack rack;
    JuceAudioEngine engine;
    engine.start();
    auto& devices = engine.audioDeviceManager();
    ASSERT_TRUE(vesk::test::openJackDevice(devices)) << server.log();
    const juce::String name = engine.currentOutputDeviceName();
    ASSERT_EQ(name, "system");

    for (const bool input : {false, true})
    {
        SCOPED_TRACE(input ? "the input chosen again" : "the output chosen again");
        ASSERT_TRUE(blocksRun(engine));
        ASSERT_TRUE(server.stop());
        // The dead device is let go at once (the JACK library would abort the program at the
        // framework's next look at its ports); its name stays for the reconnection.
        ASSERT_TRUE(eventually([&] { return devices.getCurrentAudioDevice() == nullptr; }))
            << "the dead device is kept";
        EXPECT_FALSE(engine.audioRunning());
        EXPECT_FALSE(engine.audioFlowing());
        EXPECT_EQ(engine.currentOutputDeviceName(), "system");

        server.restart();
        ASSERT_TRUE(server.waitUntilReady(15s)) << "jackd did not come back:\n" << server.log();
        if (input)
            engine.setAudioInputDevice(name, JuceAudioEngine::InstanceLookup{}, rack);
        else
            engine.setAudioOutputDevice(name, JuceAudioEngine::InstanceLookup{}, rack);
        EXPECT_TRUE(choiceRuns(engine, input, name.toStdString())) << server.log();
        EXPECT_TRUE(vesk::test::jackDeviceOpen(devices));
        EXPECT_TRUE(engine.audioRunning());
        EXPECT_TRUE(blocksRun(engine)) << "no blocks after the reconnection:\n" << server.log();
        EXPECT_TRUE(engine.audioFlowing());
        EXPECT_EQ(engine.currentOutputDeviceName(), "system");
    }
}

// A set's live input chosen while the server is gone cannot open, and neither can the output with
// it: both names are kept as not opened (the output's was lost). Once the server is back, the
// output chosen again opens the input with it, and the input chosen again opens the output with
// it: the output plays, not only its name in Setup (the device's name stands there for an output
// that did not open).
TEST_F(AudioEngineOnJack, AnInputChosenWhileTheServerIsGoneKeepsBothNames)
{
    if (!vesk::test::JackServer::installed())
        FAIL() << "jackd is not installed (scripts/setup.sh installs jackd2)";
    vesk::test::JackServer server("harvo-gone-input");
    ASSERT_TRUE(server.started());
    ASSERT_TRUE(server.waitUntilReady(15s)) << "jackd did not come up:\n" << server.log();

    vesk::core::Rack rack;
    JuceAudioEngine engine;
    engine.start();
    auto& devices = engine.audioDeviceManager();
    ASSERT_TRUE(vesk::test::openJackDevice(devices)) << server.log();
    const auto outputsPlaying = [&]
    {
        auto* device = devices.getCurrentAudioDevice();
        return device != nullptr && device->isPlaying() &&
               devices.getAudioDeviceSetup().outputDeviceName == "system" &&
               device->getActiveOutputChannels().countNumberOfSetBits() == 2;
    };

    for (const bool inputAgain : {false, true})
    {
        SCOPED_TRACE(inputAgain ? "the input chosen again" : "the output chosen again");
        ASSERT_TRUE(server.stop());
        ASSERT_TRUE(eventually([&] { return devices.getCurrentAudioDevice() == nullptr; }))
            << "the dead device is kept";

        engine.setAudioInputDevice("system", JuceAudioEngine::InstanceLookup{}, rack);
        ASSERT_TRUE(eventually([&] { return !engine.deviceChoicePending(); }))
            << "the choice is not carried out";
        EXPECT_FALSE(engine.audioRunning());
        EXPECT_EQ(engine.currentOutputDeviceName(), "system") << "the output's name is lost";
        EXPECT_EQ(engine.currentInputDeviceName(), "system") << "the input's name is lost";

        server.restart();
        ASSERT_TRUE(server.waitUntilReady(15s)) << "jackd did not come back:\n" << server.log();
        if (inputAgain)
            engine.setAudioInputDevice("system", JuceAudioEngine::InstanceLookup{}, rack);
        else
            engine.setAudioOutputDevice("system", JuceAudioEngine::InstanceLookup{}, rack);
        EXPECT_TRUE(choiceRuns(engine, inputAgain, "system")) << server.log();
        EXPECT_TRUE(eventually([&] { return engine.openInputDeviceName() == "system"; }))
            << "the input does not open with the output";
        EXPECT_TRUE(eventually(outputsPlaying)) << "the output does not open with the input";
        EXPECT_TRUE(blocksRun(engine)) << server.log();
    }
}

// Started before its server, the engine opens no device (there may be no other). A scan then
// looks at every device type, not only the current one, finds the server's ports once it has
// started, and choosing its output opens it.
TEST_F(AudioEngineOnJack, AServerStartedAfterTheEngineIsFoundAndOpened)
{
    if (!vesk::test::JackServer::installed())
        FAIL() << "jackd is not installed (scripts/setup.sh installs jackd2)";
    const vesk::test::ScopedEnvironment noServer{
        {"JACK_DEFAULT_SERVER", "harvo-none-" + std::to_string(::getpid())}, {"JACK_NO_START_SERVER", "1"}};
    std::unique_ptr<vesk::test::JackServer> server;

    vesk::core::Rack rack;
    JuceAudioEngine engine;
    engine.start();
    auto& devices = engine.audioDeviceManager();
    // Where the machine has a sound card its device opened: the musician closes it here.
    devices.closeAudioDevice();
    std::vector<bool> reports;
    engine.setAudioDeviceScanHandler([&](bool answered) { reports.push_back(answered); });
    engine.scanAudioDevices();
    ASSERT_TRUE(eventually([&] { return reports.size() == 1; }));
    EXPECT_FALSE(lists(engine.outputDeviceNames(), "system"));

    server = std::make_unique<vesk::test::JackServer>("harvo-late");
    ASSERT_TRUE(server->started());
    ASSERT_TRUE(server->waitUntilReady(15s)) << "jackd did not come up:\n" << server->log();
    engine.scanAudioDevices();
    ASSERT_TRUE(eventually([&] { return reports.size() == 2; }));
    EXPECT_TRUE(reports[1]);
    ASSERT_TRUE(lists(engine.outputDeviceNames(), "system"));

    engine.setAudioOutputDevice("system", JuceAudioEngine::InstanceLookup{}, rack);
    EXPECT_TRUE(choiceRuns(engine, false, "system")) << server->log();
    EXPECT_TRUE(vesk::test::jackDeviceOpen(devices)) << server->log();
    EXPECT_TRUE(blocksRun(engine));
}

// The server dies under a playing plug-in, asked to end or killed. The framework's JACK device
// closes itself on the JACK library's thread and stops its callbacks there, while the message
// thread may be painting the plug-in's editor or reading its parameters: the plug-in is switched
// off all the same on the message thread only. Choosing the device again once the server is back
// switches it on again, there too, and nothing left over from the death switches it off after.
TEST_F(AudioEngineOnJack, WhenTheServerDiesThePlugInIsSwitchedOffOnTheMessageThread)
{
    if (!vesk::test::JackServer::installed())
        FAIL() << "jackd is not installed (scripts/setup.sh installs jackd2)";
    const vesk::test::TempFolder folder("harvo-processor-calls");
    const auto log = folder.path() / "calls.log";
    const vesk::test::ScopedEnvironment recording{{"HARVO_PROCESSOR_CALL_LOG", log.string()}};
    vesk::test::JackServer server("harvo-dies");
    ASSERT_TRUE(server.started());
    ASSERT_TRUE(server.waitUntilReady(15s)) << "jackd did not come up:\n" << server.log();
    const long messageThread = ::gettid(); // the fixture's message manager belongs to this thread

    JucePluginHost host;
    vesk::core::Rack rack;
    JuceAudioEngine engine;
    engine.start();
    auto& devices = engine.audioDeviceManager();
    ASSERT_TRUE(vesk::test::openJackDevice(devices)) << server.log();
    const juce::String name = engine.currentOutputDeviceName();

    // Track 1: the instrument written on the bare VST3 interfaces, which notes its calls.
    std::string pluginName;
    std::vector<vesk::core::ParameterDescriptor> descriptors;
    ASSERT_TRUE(
        host.loadPlugin(0, SlotRef{SlotKind::Voice, 0}, harvo::test::splitBundle(), pluginName, descriptors));
    rack.track(0).voice = vesk::core::Slot{};
    rack.track(0).voice->targetType = vesk::core::TargetType::VstInstrument;
    engine.rebuildGraph(host, rack);
    ASSERT_TRUE(blocksRun(engine));
    ASSERT_EQ(lastActivation(processorCalls(log)), 1) << "the plug-in plays";

    size_t checked = 0; // the calls already looked at
    const auto allOnTheMessageThread = [&](const char* when)
    {
        const auto calls = processorCalls(log);
        for (; checked < calls.size(); ++checked)
            EXPECT_EQ(calls[checked].thread, messageThread)
                << calls[checked].call << " " << calls[checked].value << " " << when
                << ", not on the message thread";
    };
    allOnTheMessageThread("as the graph was built");

    for (const int signal : {SIGTERM, SIGKILL})
    {
        SCOPED_TRACE(signal == SIGTERM ? "the server asked to end" : "the server killed");
        if (signal == SIGKILL)
        {
            ASSERT_EQ(::kill(server.processId(), SIGKILL), 0);
        }
        ASSERT_TRUE(server.stop());
        ASSERT_TRUE(eventually([&] { return lastActivation(processorCalls(log)) == 0; }))
            << "the plug-in is never switched off";
        EXPECT_FALSE(engine.audioRunning());
        allOnTheMessageThread("as the server died");

        server.restart();
        ASSERT_TRUE(server.waitUntilReady(15s)) << "jackd did not come back:\n" << server.log();
        engine.setAudioOutputDevice(name, host, rack);
        ASSERT_TRUE(choiceRuns(engine, false, name.toStdString())) << server.log();
        EXPECT_TRUE(blocksRun(engine)) << "no blocks after the reconnection:\n" << server.log();
        EXPECT_EQ(lastActivation(processorCalls(log)), 1)
            << "the plug-in was switched off after it was on again";
        allOnTheMessageThread("as the device was chosen again");
    }

    engine.stop();
    EXPECT_EQ(lastActivation(processorCalls(log)), 0);
    allOnTheMessageThread("as the engine stopped");
}

// A start that leaves the device's opening to a scan returns at once, even with the server frozen,
// and asks nothing of the device manager that would scan on this thread. Once the server answers,
// the default device opens by itself and the caller hears of it once. A stop before the answer
// cancels the opening: nothing opens after a quit has begun.
// Once the server has gone away, the plug-ins of the graph are switched off and no device runs
// them: a save then still carries the edits made since into their states (a block run on a
// switched-off plug-in makes nothing and carries nothing), and a preset that a processor applies
// at its next block is in the saved state too. The plug-ins stay switched off afterwards, as the
// stopped device left them.
TEST_F(AudioEngineOnJack, EditsMadeAfterTheServerWentAwayReachTheSavedStates)
{
    if (!vesk::test::JackServer::installed())
        FAIL() << "jackd is not installed (scripts/setup.sh installs jackd2)";
    const vesk::test::TempFolder folder("harvo-stopped-save");
    const auto log = folder.path() / "calls.log";
    const vesk::test::ScopedEnvironment recording{{"HARVO_PROCESSOR_CALL_LOG", log.string()}};
    vesk::test::JackServer server("harvo-gone");
    ASSERT_TRUE(server.started());
    ASSERT_TRUE(server.waitUntilReady(15s)) << "jackd did not come up:\n" << server.log();

    const SlotRef voice{SlotKind::Voice, 0};
    JucePluginHost host;
    vesk::core::Rack rack;
    JuceAudioEngine engine;
    engine.start();
    ASSERT_TRUE(vesk::test::openJackDevice(engine.audioDeviceManager())) << server.log();
    std::string name;
    std::vector<vesk::core::ParameterDescriptor> descriptors;
    ASSERT_TRUE(host.loadPlugin(0, voice, harvo::test::splitBundle(), name, descriptors));
    ASSERT_TRUE(host.loadPlugin(1, voice, harvo::test::deferredBundle(), name, descriptors));
    for (const int track : {0, 1})
    {
        rack.track(track).voice = vesk::core::Slot{};
        rack.track(track).voice->targetType = vesk::core::TargetType::VstInstrument;
        rack.track(track).voice->identityPath =
            (track == 0 ? harvo::test::splitBundle() : harvo::test::deferredBundle()).toStdString();
    }
    engine.rebuildGraph(host, rack);
    host.deliverParametersThrough(engine.parameterDelivery());
    ASSERT_TRUE(blocksRun(engine));

    // A preset of the deferred instrument, made by another instance.
    JucePluginHost other;
    ASSERT_TRUE(other.loadPlugin(0, voice, harvo::test::deferredBundle(), name, descriptors));
    other.setParameter(0, voice, "p51", 0.65f);
    const juce::File preset(juce::String((folder.path() / "preset.vststate").string()));
    ASSERT_TRUE(other.saveState(0, voice, preset));

    ASSERT_TRUE(server.stop());
    ASSERT_TRUE(eventually([&] { return lastActivation(processorCalls(log)) == 0; }))
        << "the plug-ins are never switched off";
    ASSERT_FALSE(engine.audioRunning());

    host.setParameter(0, voice, "p50", 0.8f);
    ASSERT_TRUE(host.loadState(1, voice, preset));
    const auto set = folder.path() / "Gig.veskrack";
    const auto written = host.writePluginStates(rack, set);
    EXPECT_TRUE(written.editsDelivered);
    EXPECT_EQ(lastActivation(processorCalls(log)), 0)
        << "switched off again, as the stopped device left them";

    JuceAudioEngine idle;
    JucePluginHost fresh;
    auto copy = rack;
    fresh.restorePluginStates(idle, copy, set);
    EXPECT_NEAR(fresh.loadedParameterValues(0, voice).at("p50"), 0.8f, 1.0e-6) << "the edit is lost";
    EXPECT_NEAR(fresh.loadedParameterValues(1, voice).at("p51"), 0.65f, 1.0e-6) << "the preset is lost";
    engine.stop();
}

TEST_F(AudioEngineOnJack, AStartOnAFrozenServerReturnsAndOpensTheDeviceOnceItAnswers)
{
    if (!vesk::test::JackServer::installed())
        FAIL() << "jackd is not installed (scripts/setup.sh installs jackd2)";
    vesk::test::JackServer server("harvo-frozen-start");
    ASSERT_TRUE(server.started());
    ASSERT_TRUE(server.waitUntilReady(15s)) << "jackd did not come up:\n" << server.log();

    {
        SCOPED_TRACE("stopped before the scan answered");
        JuceAudioEngine engine;
        int opened = 0;
        std::vector<bool> reports;
        engine.setAudioDeviceScanHandler([&](bool answered) { reports.push_back(answered); });
        engine.start(JuceAudioEngine::DeviceOpening::afterScan, [&] { ++opened; });
        EXPECT_TRUE(engine.deviceOpeningPending());
        engine.stop();
        ASSERT_TRUE(eventually([&] { return !reports.empty() && reports.back(); }));
        EXPECT_EQ(opened, 0);
        EXPECT_EQ(engine.audioDeviceManager().getCurrentAudioDevice(), nullptr);
    }

    ASSERT_TRUE(server.freeze());
    const ThawAtEnd thaw{server};
    JuceAudioEngine engine;
    int opened = 0;
    std::vector<bool> reports;
    engine.setAudioDeviceScanHandler([&](bool answered) { reports.push_back(answered); });
    engine.start(JuceAudioEngine::DeviceOpening::afterScan, [&] { ++opened; });
    EXPECT_TRUE(engine.deviceOpeningPending());
    EXPECT_TRUE(engine.outputDeviceNames().empty());
    EXPECT_FALSE(engine.audioRunning());
    ASSERT_TRUE(eventually([&] { return reports.size() == 1; }));
    EXPECT_FALSE(reports[0]) << "the frozen server answered";
    EXPECT_FALSE(engine.audioDevicesAnswering());
    EXPECT_EQ(opened, 0);

    ASSERT_TRUE(server.thaw());
    ASSERT_TRUE(eventually([&] { return reports.size() == 2; }));
    EXPECT_TRUE(reports[1]);
    EXPECT_EQ(opened, 1);
    EXPECT_FALSE(engine.deviceOpeningPending());
    EXPECT_TRUE(engine.audioRunning()) << server.log();
    EXPECT_TRUE(blocksRun(engine));
    EXPECT_TRUE(lists(engine.outputDeviceNames(), "system"));

    // Later scans open nothing again.
    engine.scanAudioDevices();
    ASSERT_TRUE(eventually([&] { return reports.size() == 3; }));
    EXPECT_EQ(opened, 1);
}

// Track 1: the test instrument, then a probe that hears what it makes. Made before the engine,
// which lets go of the instances first.
struct InstrumentWithProbe
{
    InstrumentWithProbe() = default;
    InstrumentWithProbe(const InstrumentWithProbe&) = delete;
    InstrumentWithProbe& operator=(const InstrumentWithProbe&) = delete;

    // Loads the instrument into track 1 and has the engine play the track, from the keyboard.
    bool playThrough(JuceAudioEngine& engine)
    {
        std::string name;
        std::vector<vesk::core::ParameterDescriptor> descriptors;
        if (!host.loadPlugin(0, SlotRef{SlotKind::Voice, 0}, harvo::test::synthBundle(), name, descriptors))
            return false;
        rack.track(0).voice = vesk::core::Slot{};
        rack.track(0).voice->targetType = vesk::core::TargetType::VstInstrument;
        rack.track(0).fx.resize(1);
        rack.track(0).fx[0].targetType = vesk::core::TargetType::VstFx;
        engine.rebuildGraph(lookup, rack);
        engine.setKeyboardTrack(0);
        return true;
    }

    JucePluginHost host;
    vesk::core::Rack rack;
    std::shared_ptr<harvo::test::RecordingProcessor> probe = harvo::test::makeEffect(1.0f);
    const JuceAudioEngine::InstanceLookup lookup =
        [this](int track, SlotRef ref) -> std::shared_ptr<juce::AudioPluginInstance>
    {
        if (track == 0 && ref.kind == SlotKind::Fx)
            return probe;
        return host.instance(track, ref);
    };
};

// The musician re-patches the program's JACK ports while it plays: its outputs taken off the
// speakers and put back (or moved to a recorder), a source connected to an input that had none.
// The framework's JACK device stops and starts itself on the message thread at each such change,
// and the stop switches every plug-in off: the start must switch them on again, at the device's
// rate and block size, or the instrument stays silent while blocks go on. While no output has a
// connection the player asks the master processor for none, which it takes. The instrument
// sounds again too after the server froze for a moment and went on, and after it ended (asked to,
// and killed) and came back and the device was chosen again.
TEST_F(AudioEngineOnJack, TheInstrumentSoundsAgainAfterThePortsAreRepatched)
{
    if (!vesk::test::JackServer::installed())
        FAIL() << "jackd is not installed (scripts/setup.sh installs jackd2)";
    vesk::test::JackServer server("harvo-repatch");
    ASSERT_TRUE(server.started());
    ASSERT_TRUE(server.waitUntilReady(15s)) << "jackd did not come up:\n" << server.log();

    InstrumentWithProbe track1;
    JuceAudioEngine engine;
    engine.start();
    auto& devices = engine.audioDeviceManager();
    ASSERT_TRUE(vesk::test::openJackDevice(devices)) << server.log();
    // A client of the test's own; it goes before the server does.
    std::optional<Patchbay> patchbay(std::in_place);
    ASSERT_TRUE(patchbay->isOpen());

    ASSERT_TRUE(track1.playThrough(engine));
    const auto& probe = track1.probe;
    const auto& lookup = track1.lookup;
    const auto& rack = track1.rack;
    ASSERT_TRUE(instrumentSounds(engine, *probe)) << "the instrument made no sound at all";
    auto* master = engine.masterProcessor();

    {
        SCOPED_TRACE("the outputs disconnected and connected again");
        const auto outputs = patchbay->programPorts(false);
        ASSERT_EQ(outputs.size(), 2u);
        ASSERT_TRUE(patchbay->disconnectAll(outputs, false));
        ASSERT_TRUE(deviceSees(devices, false, 0));
        for (size_t i = 0; i < outputs.size(); ++i)
            ASSERT_TRUE(patchbay->connect(outputs[i], "system:playback_" + std::to_string(i + 1)));
        ASSERT_TRUE(deviceSees(devices, false, 2));
        EXPECT_EQ(master->getTotalNumOutputChannels(), 2);
        EXPECT_TRUE(instrumentSounds(engine, *probe)) << "the instrument stays silent";
        EXPECT_EQ(probe->preparedRate, 44100.0);
        EXPECT_EQ(probe->preparedBlock, 512);
    }
    {
        SCOPED_TRACE("a source connected to an input that had none");
        engine.setAudioInputDevice("system", lookup, rack);
        ASSERT_TRUE(choiceRuns(engine, true, "system")) << server.log();
        ASSERT_TRUE(vesk::test::jackDeviceOpen(devices)) << server.log();
        ASSERT_TRUE(instrumentSounds(engine, *probe)) << "the instrument made no sound with the input open";
        const auto inputs = patchbay->programPorts(true);
        ASSERT_EQ(inputs.size(), 2u);
        ASSERT_TRUE(patchbay->disconnectAll(inputs, true));
        ASSERT_TRUE(deviceSees(devices, true, 0));
        EXPECT_TRUE(instrumentSounds(engine, *probe))
            << "the instrument is silent once the inputs have no source";
        ASSERT_TRUE(patchbay->connect("system:capture_1", inputs[0]));
        ASSERT_TRUE(deviceSees(devices, true, 1));
        EXPECT_TRUE(instrumentSounds(engine, *probe))
            << "the instrument is silent once an input has a source";
    }
    {
        SCOPED_TRACE("the server frozen for a moment, then going on");
        ASSERT_TRUE(server.freeze());
        std::this_thread::sleep_for(1s);
        ASSERT_TRUE(server.thaw());
        EXPECT_TRUE(instrumentSounds(engine, *probe)) << "the instrument is silent after the server went on";
    }
    patchbay.reset();
    // Asked to end (its clients told, their ports disconnected), then killed without a word.
    for (const int signal : {SIGTERM, SIGKILL})
    {
        SCOPED_TRACE(signal == SIGTERM ? "the server asked to end, and back" : "the server killed, and back");
        const auto output = engine.currentOutputDeviceName();
        ::kill(server.processId(), signal);
        ASSERT_TRUE(server.stop());
        ASSERT_TRUE(eventually([&] { return !engine.audioRunning(); }));
        server.restart();
        ASSERT_TRUE(server.waitUntilReady(15s)) << "jackd did not come back:\n" << server.log();
        engine.setAudioOutputDevice(output, lookup, rack);
        ASSERT_TRUE(choiceRuns(engine, false, output)) << server.log();
        ASSERT_TRUE(vesk::test::jackDeviceOpen(devices)) << server.log();
        EXPECT_TRUE(instrumentSounds(engine, *probe))
            << "the instrument is silent after the server came back";
    }
    engine.stop();
}

// A set with a live input loaded while the first scan still waits on a frozen server (the program
// was started before the server recovered): choosing the set's input device waits on nothing, and
// once the server answers the device opens with that input, and keeps it.
TEST_F(AudioEngineOnJack, AnInputChosenBeforeTheFirstScanAnswersStaysOnceTheDeviceOpens)
{
    if (!vesk::test::JackServer::installed())
        FAIL() << "jackd is not installed (scripts/setup.sh installs jackd2)";
    vesk::test::JackServer server("harvo-early-input");
    ASSERT_TRUE(server.started());
    ASSERT_TRUE(server.waitUntilReady(15s)) << "jackd did not come up:\n" << server.log();

    ASSERT_TRUE(server.freeze());
    const ThawAtEnd thaw{server};
    vesk::core::Rack rack;
    rack.track(0).voice = vesk::core::Slot{};
    rack.track(0).voice->targetType = vesk::core::TargetType::AudioInput;
    rack.track(0).voice->inputChannelBase = 0;
    JuceAudioEngine engine;
    int opened = 0;
    std::vector<bool> reports;
    engine.setAudioDeviceScanHandler([&](bool answered) { reports.push_back(answered); });
    engine.start(JuceAudioEngine::DeviceOpening::afterScan, [&] { ++opened; });
    ASSERT_TRUE(eventually([&] { return reports.size() == 1; }));
    ASSERT_FALSE(reports[0]) << "the frozen server answered";

    // The server answers again once the choice has returned, or, should the choice wait on the
    // server, after a while all the same, so that the test ends and tells.
    std::atomic<bool> chosen{false};
    std::atomic<bool> thawedUnderTheChoice{false};
    std::thread thawer(
        [&]
        {
            const auto late = std::chrono::steady_clock::now() + 10s;
            while (!chosen.load() && std::chrono::steady_clock::now() < late)
                std::this_thread::sleep_for(10ms);
            thawedUnderTheChoice = !chosen.load();
            server.thaw();
        });
    engine.setAudioInputDevice("system", JuceAudioEngine::InstanceLookup{}, rack);
    chosen = true;
    thawer.join();
    EXPECT_FALSE(thawedUnderTheChoice.load()) << "choosing the input waited on the frozen server";

    ASSERT_TRUE(eventually([&] { return !engine.deviceOpeningPending() && engine.audioRunning(); }))
        << server.log();
    EXPECT_TRUE(reports.back());
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(engine.currentInputDeviceName(), "system");
    EXPECT_EQ(engine.currentOutputDeviceName(), "system");
    auto& devices = engine.audioDeviceManager();
    EXPECT_TRUE(eventually([&] { return activeChannels(devices, true) == 2; }, 10s))
        << "the input is not open";
    EXPECT_EQ(activeChannels(devices, false), 2);
    EXPECT_FALSE(engine.inputPairs().empty());
    EXPECT_TRUE(blocksRun(engine));
    engine.stop();
}

// The server is killed under a playing device. The device takes the library's note of the end in
// on the message thread and stops its callbacks there, never on the library's thread (where a
// stop would be held here until the message thread had read its change message); the dead device
// is let go, and choosing the output again reconnects.
TEST_F(AudioEngineOnJack, ADeadDeviceIsLetGoWhenTheMessageThreadHearsOfItFirst)
{
    if (!vesk::test::JackServer::installed())
        FAIL() << "jackd is not installed (scripts/setup.sh installs jackd2)";
    vesk::test::JackServer server("harvo-dead-first");
    ASSERT_TRUE(server.started());
    ASSERT_TRUE(server.waitUntilReady(15s)) << "jackd did not come up:\n" << server.log();

    HoldTheStoppingThread hold; // outlives the engine, which holds it as one of its device's callbacks
    vesk::core::Rack rack;
    JuceAudioEngine engine;
    engine.start();
    auto& devices = engine.audioDeviceManager();
    ASSERT_TRUE(vesk::test::openJackDevice(devices)) << server.log();
    devices.addAudioCallback(&hold);
    ASSERT_TRUE(blocksRun(engine));

    ASSERT_EQ(::kill(server.processId(), SIGKILL), 0);
    ASSERT_TRUE(server.stop());
    EXPECT_TRUE(eventually([&] { return devices.getCurrentAudioDevice() == nullptr; }, 10s))
        << "the dead device is kept";
    EXPECT_FALSE(hold.held.load()) << "the device stopped on a thread of the library's";
    EXPECT_FALSE(engine.audioRunning());
    EXPECT_EQ(engine.currentOutputDeviceName(), "system");

    server.restart();
    ASSERT_TRUE(server.waitUntilReady(15s)) << "jackd did not come back:\n" << server.log();
    engine.setAudioOutputDevice("system", JuceAudioEngine::InstanceLookup{}, rack);
    EXPECT_TRUE(choiceRuns(engine, false, "system")) << server.log();
    EXPECT_TRUE(vesk::test::jackDeviceOpen(devices));
    EXPECT_TRUE(blocksRun(engine)) << "no blocks after the reconnection:\n" << server.log();
    devices.removeAudioCallback(&hold);
    engine.stop();
}

namespace
{

// Counts the clients of the program's devices closed, through the devices' hooks.
struct ClosingsNoted
{
    std::atomic<int> count{0};
    vesk::host::jack::Hooks hooks()
    {
        vesk::host::jack::Hooks hooks;
        hooks.afterClientClose = [this] { count.fetch_add(1); };
        return hooks;
    }
};

} // namespace

// A device told of its server's end lets go of its client, which nobody but the JACK library then
// closes: at the next client opened, and only where the library itself took note of the end. One
// opening that reached the ending server after the end was told has the library believe the server
// runs: it then keeps the old server's clients, and its picture of the old server's ports, for
// good, and a device opened on the server started again cannot connect its input. The program
// closes such a client itself before the next opening (here the scan that follows the end).
TEST_F(AudioEngineOnJack, AClientLetGoOfIsClosedBeforeTheNextOpening)
{
    if (!vesk::test::JackServer::installed())
        FAIL() << "jackd is not installed (scripts/setup.sh installs jackd2)";
    vesk::test::JackServer server("harvo-let-go");
    ASSERT_TRUE(server.started());

    ClosingsNoted closings;
    JuceAudioEngine engine;
    engine.setJackHooks(closings.hooks());
    engine.start();
    auto& devices = engine.audioDeviceManager();
    for (const int signal : {SIGTERM, SIGKILL})
    {
        SCOPED_TRACE(signal == SIGKILL ? "killed" : "asked to end");
        server.restart();
        ASSERT_TRUE(server.waitUntilReady(15s)) << "jackd did not come up:\n" << server.log();
        ASSERT_TRUE(vesk::test::openJackDevice(devices)) << server.log();
        ASSERT_TRUE(blocksRun(engine));

        const int before = closings.count.load();
        ASSERT_EQ(::kill(server.processId(), signal), 0);
        ASSERT_TRUE(server.stop());
        ASSERT_TRUE(eventually([&] { return devices.getCurrentAudioDevice() == nullptr; }, 10s))
            << "the dead device is kept";
        // No client of the test's own is opened meanwhile: the library would free the client itself.
        EXPECT_TRUE(eventually([&] { return closings.count.load() > before; }, 10s))
            << "the client of the ended server is left to the library";
    }
    engine.stop();
}

// A client opened by calling the JACK library itself, not through the framework (a test's probe),
// has the library free an ended server's clients there and then, among them one the device let go
// of and the program is about to close: closed twice, the program would crash. Such an opening takes
// its turn with the program's openings and closings, and the client let go of is closed as the turn
// begins. The scan that follows an end waits a moment first: the opening here comes before it.
TEST_F(AudioEngineOnJack, AClientLetGoOfIsClosedBeforeAnOpeningOutsideTheFramework)
{
    if (!vesk::test::JackServer::installed())
        FAIL() << "jackd is not installed (scripts/setup.sh installs jackd2)";
    vesk::test::JackServer server("harvo-own-turn");
    ASSERT_TRUE(server.started());

    ClosingsNoted closings;
    JuceAudioEngine engine;
    engine.setJackHooks(closings.hooks());
    engine.start();
    auto& devices = engine.audioDeviceManager();
    for (const int signal : {SIGTERM, SIGKILL})
    {
        SCOPED_TRACE(signal == SIGKILL ? "killed" : "asked to end");
        server.restart();
        ASSERT_TRUE(server.waitUntilReady(15s)) << "jackd did not come up:\n" << server.log();
        ASSERT_TRUE(vesk::test::openJackDevice(devices)) << server.log();
        ASSERT_TRUE(blocksRun(engine));

        const int before = closings.count.load();
        ASSERT_EQ(::kill(server.processId(), signal), 0);
        ASSERT_TRUE(server.stop());
        ASSERT_TRUE(eventually([&] { return devices.getCurrentAudioDevice() == nullptr; }, 10s))
            << "the dead device is kept";
        EXPECT_EQ(vesk::test::openOwnJackClient("own"), nullptr);
        EXPECT_GT(closings.count.load(), before) << "the client of the ended server is left to the library";
        // The scans after the end open their clients meanwhile, and find nothing left to close.
        vesk::test::runPostedMessagesUntil([] { return false; }, 1500ms);
    }
    server.restart();
    ASSERT_TRUE(server.waitUntilReady(15s)) << "jackd did not come back:\n" << server.log();
    ASSERT_TRUE(vesk::test::openJackDevice(devices)) << server.log();
    EXPECT_TRUE(blocksRun(engine)) << "no blocks after the reconnection:\n" << server.log();
    engine.stop();
}

// The server applies a change of connections at its next cycle, after it has told its clients of
// the change. A server that freezes right after a re-patch, before that cycle, has every client
// that reads the connections then read them as they were before, and afterwards nothing on the
// server changes: a device that played only the channels it saw connected would stay silent (and
// with none seen, run no block at all, so that the sequencer and the MIDI stop too). The
// program's device plays every channel it opened whatever their connections: once the server goes
// on, the re-patched outputs and inputs carry sound. While the server stays frozen the window
// answers.
TEST_F(AudioEngineOnJack, ARepatchReadAsTheServerFrozeIsSeenOnceItGoesOn)
{
    if (!vesk::test::JackServer::installed())
        FAIL() << "jackd is not installed (scripts/setup.sh installs jackd2)";
    vesk::test::JackServer server("harvo-misread");
    ASSERT_TRUE(server.started());
    ASSERT_TRUE(server.waitUntilReady(15s)) << "jackd did not come up:\n" << server.log();

    InstrumentWithProbe track1;
    JuceAudioEngine engine;
    engine.start();
    auto& devices = engine.audioDeviceManager();
    ASSERT_TRUE(vesk::test::openJackDevice(devices)) << server.log();
    std::optional<Patchbay> patchbay(std::in_place);
    ASSERT_TRUE(patchbay->isOpen());

    ASSERT_TRUE(track1.playThrough(engine));
    const auto& probe = track1.probe;
    const auto& lookup = track1.lookup;
    const auto& rack = track1.rack;
    ASSERT_TRUE(instrumentSounds(engine, *probe)) << "the instrument made no sound at all";
    const ThawAtEnd thaw{server};

    struct Case
    {
        const char* what;
        bool inputs;
        const char* otherSide; // the server's ports the program's ports are connected to
    };
    // First with no input device, so that no port at all is seen connected; then with the input
    // device open and the outputs connected.
    for (const Case c : {Case{"the outputs connected again", false, "system:playback_"},
                         Case{"sources connected to the inputs", true, "system:capture_"}})
    {
        SCOPED_TRACE(c.what);
        if (c.inputs)
        {
            engine.setAudioInputDevice("system", lookup, rack);
            ASSERT_TRUE(choiceRuns(engine, true, "system")) << server.log();
        }
        const auto ports = patchbay->programPorts(c.inputs);
        ASSERT_EQ(ports.size(), 2u);
        ASSERT_TRUE(patchbay->disconnectAll(ports, c.inputs));
        ASSERT_TRUE(deviceSees(devices, c.inputs, 0));

        // Re-patched, and the server frozen before its next cycle can apply any of it. A cycle
        // may come between the connections or before the freeze takes hold: the test then sees
        // a connection in the graph the server runs, lets it go on, takes the connections away
        // again and tries anew. Each try starts from a graph the server runs with none of them
        // (a removal is applied at a cycle too, and the device may still show what it read
        // before), so that none there after the freeze proves that none was applied before it:
        // every read of the device meanwhile (on this thread, the message thread) finds none.
        const auto pair = [&](size_t i)
        {
            const auto other = c.otherSide + std::to_string(i + 1);
            return c.inputs ? std::pair(other, ports[i]) : std::pair(ports[i], other);
        };
        bool frozenBeforeTheChange = false;
        for (int attempt = 0; attempt < 20 && !frozenBeforeTheChange; ++attempt)
        {
            if (attempt > 0)
            {
                ASSERT_TRUE(server.thaw());
                for (size_t i = 0; i < ports.size(); ++i)
                    ASSERT_TRUE(patchbay->disconnect(pair(i).first, pair(i).second));
            }
            ASSERT_TRUE(eventually([&] { return patchbay->connectionsApplied(ports) == 0; }, 15s))
                << "the server does not apply the connections' removal";
            ASSERT_TRUE(deviceSees(devices, c.inputs, 0));
            for (size_t i = 0; i < ports.size(); ++i)
                ASSERT_TRUE(patchbay->connect(pair(i).first, pair(i).second));
            ASSERT_TRUE(server.freeze());
            frozenBeforeTheChange = patchbay->connectionsApplied(ports) == 0;
        }
        ASSERT_TRUE(frozenBeforeTheChange) << "the server applied the re-patch before it froze, each time";
        // The server wrote its notice of the change to every client before it answered the
        // patchbay: the device reads the notice meanwhile, and reads its ports on this thread.
        EXPECT_LT(slowestAnswerDuring(1500ms), 500ms)
            << "the window does not answer while the server is frozen";
        ASSERT_TRUE(server.thaw());

        EXPECT_TRUE(deviceSees(devices, c.inputs, 2)) << "the re-patch is never seen";
        if (c.inputs)
        {
            EXPECT_EQ(activeChannels(devices, false), 2);
        }
        EXPECT_TRUE(instrumentSounds(engine, *probe)) << "the instrument stays silent";
    }
    patchbay.reset();
    engine.stop();
}

// A setup that ends with no channels: the framework stops the device and returns, leaving it
// open and stopped (or, when the names changed, made and never opened), and sends a change message
// then and at every later change of the device list, the MIDI inputs or the setup. A device the
// framework stopped or never opened is no dead one: the message thread does not close it, and the
// device stays until a device is chosen, which has it play again. Here the server is frozen while
// the change messages come.
TEST_F(AudioEngineOnJack, ADeviceTheFrameworkStoppedHoldsNoChangeMessage)
{
    if (!vesk::test::JackServer::installed())
        FAIL() << "jackd is not installed (scripts/setup.sh installs jackd2)";
    vesk::test::JackServer server("harvo-no-channels");
    ASSERT_TRUE(server.started());
    ASSERT_TRUE(server.waitUntilReady(15s)) << "jackd did not come up:\n" << server.log();

    vesk::core::Rack rack;
    JuceAudioEngine engine;
    engine.start();
    auto& devices = engine.audioDeviceManager();
    ASSERT_TRUE(vesk::test::openJackDevice(devices)) << server.log();
    const ThawAtEnd thaw{server};

    struct Case
    {
        const char* what;
        bool otherNames;
    };
    for (const Case c :
         {Case{"the device kept open and stopped", false}, Case{"a device made and never opened", true}})
    {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(blocksRun(engine));
        auto setup = devices.getAudioDeviceSetup();
        if (c.otherNames)
            setup.inputDeviceName = setup.inputDeviceName.isEmpty() ? "system" : "";
        setup.useDefaultInputChannels = false;
        setup.inputChannels.clear();
        setup.useDefaultOutputChannels = false;
        setup.outputChannels.clear();
        devices.setAudioDeviceSetup(setup, true);
        auto* device = devices.getCurrentAudioDevice();
        ASSERT_NE(device, nullptr);
        ASSERT_EQ(device->isOpen(), !c.otherNames);
        ASSERT_FALSE(device->isPlaying());

        ASSERT_TRUE(server.freeze());
        {
            ThawAfter thawer(server, 5s);
            for (int change = 0; change < 3; ++change)
            {
                SCOPED_TRACE(change);
                if (change > 0)
                    devices.sendChangeMessage(); // as a change of the device list or the MIDI inputs sends
                const auto before = std::chrono::steady_clock::now();
                vesk::test::runPostedMessages();
                EXPECT_LT(std::chrono::steady_clock::now() - before, 500ms)
                    << "the message thread waited for a device the framework stopped";
                EXPECT_EQ(devices.getCurrentAudioDevice(), device) << "the device was taken for a dead one";
            }
            EXPECT_FALSE(thawer.done()) << "the message thread waited on the frozen server";
        }
        ASSERT_TRUE(server.thaw());

        engine.setAudioOutputDevice("system", JuceAudioEngine::InstanceLookup{}, rack);
        EXPECT_TRUE(choiceRuns(engine, false, "system")) << server.log();
        EXPECT_TRUE(blocksRun(engine));
    }
    engine.stop();
}

// A device chosen while the server does not answer (frozen): the choice returns at once (the
// window keeps answering), the musician is told that the audio devices do not answer, and the
// device opens once the server goes on. The same for the input chosen while a device runs, for
// the output, and for the output chosen again after the server died and came back (no device
// runs, and the server froze before the choice).
TEST_F(AudioEngineOnJack, ADeviceChosenWhileTheServerIsFrozenOpensOnceItGoesOn)
{
    if (!vesk::test::JackServer::installed())
        FAIL() << "jackd is not installed (scripts/setup.sh installs jackd2)";
    vesk::test::JackServer server("harvo-frozen-choice");
    ASSERT_TRUE(server.started());
    ASSERT_TRUE(server.waitUntilReady(15s)) << "jackd did not come up:\n" << server.log();

    vesk::core::Rack rack;
    JuceAudioEngine engine;
    engine.start();
    auto& devices = engine.audioDeviceManager();
    ASSERT_TRUE(vesk::test::openJackDevice(devices)) << server.log();
    const ThawAtEnd thaw{server};

    struct Case
    {
        const char* what;
        bool input;
        bool serverDiedFirst;
    };
    bool told = false;
    for (const Case c : {Case{"the input chosen while the device runs", true, false},
                         Case{"the output chosen while the device runs", false, false},
                         Case{"the output chosen after the server died and came back", false, true}})
    {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(blocksRun(engine));
        if (c.serverDiedFirst)
        {
            ASSERT_TRUE(server.stop());
            ASSERT_TRUE(eventually([&] { return devices.getCurrentAudioDevice() == nullptr; }));
            server.restart();
            ASSERT_TRUE(server.waitUntilReady(15s)) << "jackd did not come back:\n" << server.log();
        }
        ASSERT_TRUE(server.freeze());
        {
            ThawAfter thawer(server, 5s);
            if (c.input)
                engine.setAudioInputDevice("system", JuceAudioEngine::InstanceLookup{}, rack);
            else
                engine.setAudioOutputDevice("system", JuceAudioEngine::InstanceLookup{}, rack);
            EXPECT_FALSE(thawer.done()) << "the choice waited on the frozen server";
        }
        if (!told)
        {
            // Once the scan that the choice waits for has had its time to answer.
            EXPECT_LT(slowestAnswerDuring(2500ms), 500ms) << "the window does not answer";
            EXPECT_FALSE(engine.audioDevicesAnswering()) << "the musician is not told";
            told = true;
        }
        ASSERT_TRUE(server.thaw());
        EXPECT_TRUE(choiceRuns(engine, c.input, "system")) << server.log();
        EXPECT_TRUE(blocksRun(engine));
        if (c.input)
        {
            EXPECT_TRUE(eventually([&] { return activeChannels(devices, true) == 2; }, 10s))
                << "the input is not open";
        }
    }
    engine.stop();
}

namespace
{

// How the scene stands when the server ends.
enum class Scene
{
    playing,      // the default device plays
    liveInput,    // an input is open too, its ports connected to the server's capture ports
    afterRepatch, // the outputs were taken off the speakers and put back a moment before
    frozen,       // the server was frozen (SIGSTOP) and gets its end while frozen
    choiceWaits,  // a device choice waits for the scan begun for it
    scanUnderWay, // a scan of the device types has just begun
    quit,         // the program quits right after the device heard of the end, before the window did
};

struct EndRow
{
    const char* name; // the test's own name
    const char* what;
    int signal; // SIGTERM: asked to end, its clients told; SIGKILL: gone without a word
    Scene scene;
    int ends; // how often the server ends, coming back in between
};

const EndRow endRows[] = {
    {"Playing", "the default device, the server asked to end", SIGTERM, Scene::playing, 1},
    {"LiveInput", "a live input open", SIGTERM, Scene::liveInput, 1},
    {"AfterARepatch", "right after a re-patch", SIGTERM, Scene::afterRepatch, 1},
    {"FrozenThenEnded", "a server frozen, then asked to end", SIGTERM, Scene::frozen, 1},
    {"ChoiceWaitsForItsScan", "a device choice waiting for its scan", SIGTERM, Scene::choiceWaits, 1},
    {"ScanUnderWay", "a scan under way", SIGTERM, Scene::scanUnderWay, 1},
    {"BackAndEndedAgain", "a server that comes back and is asked to end again", SIGTERM, Scene::playing, 2},
    {"QuitRightAfter", "a quit right after the server was asked to end", SIGTERM, Scene::quit, 1},
    {"PlayingKilled", "the default device, the server killed", SIGKILL, Scene::playing, 1},
    {"LiveInputKilled", "a live input open, the server killed", SIGKILL, Scene::liveInput, 1},
    {"BackAndKilledAgain", "a server that comes back and is killed again", SIGKILL, Scene::playing, 2},
    {"QuitRightAfterKilled", "a quit right after the server was killed", SIGKILL, Scene::quit, 1},
};

void PrintTo(const EndRow& row, std::ostream* out)
{
    *out << row.what;
}

// Sends the signal (a frozen server takes it once it goes on, which it is let do) and reaps the
// server on another thread, while this thread runs the message loop as the program's does: the
// JACK library's threads go on calling the device as the server takes the ports' connections away.
// Returns how long the message thread took at worst to answer meanwhile; the server is gone.
std::chrono::milliseconds endWhileTheLoopRuns(vesk::test::JackServer& server, int signal, bool frozen)
{
    ::kill(server.processId(), signal);
    if (frozen)
        server.thaw();
    auto reaped = std::async(std::launch::async, [&server] { return server.stop(); });
    const auto slowest = slowestAnswerWhileTheLoopRuns(1500ms);
    EXPECT_TRUE(reaped.get()) << "the server did not end";
    return slowest;
}

} // namespace

// A JACK server may end at any moment: asked to (SIGTERM: a patchbay's Stop button, a session
// manager's restart, a service stop), when it tells its clients to shut down and then takes their
// ports' connections away one by one, or killed (SIGKILL), when its clients learn of it from a
// closed socket. The framework's JACK device lets go of its client when told, without closing it:
// the JACK library goes on calling the device from its own threads with every connection taken
// away, until the client is closed. No device the library may still call is deleted, whatever the
// program is doing as the server ends. The window answers throughout, the rack stops, the device's
// names stay, and the device chosen again once the server runs plays.
class ServerEndOnJack : public harvo::test::PluginTest, public ::testing::WithParamInterface<EndRow>
{
};

TEST_P(ServerEndOnJack, LeavesTheProgramRunning)
{
    if (!vesk::test::JackServer::installed())
        FAIL() << "jackd is not installed (scripts/setup.sh installs jackd2)";
    const auto& row = GetParam();
    SCOPED_TRACE(row.what);
    {
        vesk::test::JackServer server("harvo-ends");
        ASSERT_TRUE(server.started());
        ASSERT_TRUE(server.waitUntilReady(15s)) << "jackd did not come up:\n" << server.log();
        const ThawAtEnd thaw{server};

        vesk::core::Rack rack;
        std::optional<JuceAudioEngine> engine(std::in_place);
        engine->start();
        ASSERT_TRUE(vesk::test::openJackDevice(engine->audioDeviceManager())) << server.log();
        ASSERT_EQ(engine->currentOutputDeviceName(), "system");

        for (int end = 0; end < row.ends; ++end)
        {
            SCOPED_TRACE(end == 0 ? "the first end" : "the end after the server came back");
            auto& devices = engine->audioDeviceManager();
            ASSERT_TRUE(blocksRun(*engine));
            // Connected as the program connects them: the framework's device connects its outputs
            // (and inputs) to the server's physical ports as it opens.
            ASSERT_TRUE(deviceSees(devices, false, 2));
            std::optional<Patchbay> patchbay;

            switch (row.scene)
            {
                case Scene::liveInput:
                    engine->setAudioInputDevice("system", JuceAudioEngine::InstanceLookup{}, rack);
                    ASSERT_TRUE(choiceRuns(*engine, true, "system")) << server.log();
                    ASSERT_TRUE(deviceSees(devices, true, 2));
                    break;
                case Scene::afterRepatch:
                {
                    patchbay.emplace();
                    ASSERT_TRUE(patchbay->isOpen());
                    const auto ports = patchbay->programPorts(false);
                    ASSERT_EQ(ports.size(), 2u);
                    ASSERT_TRUE(patchbay->disconnectAll(ports, false));
                    for (size_t i = 0; i < ports.size(); ++i)
                        ASSERT_TRUE(patchbay->connect(ports[i], "system:playback_" + std::to_string(i + 1)));
                    // The patchbay leaves (the library closes the clients of an ended server itself).
                    patchbay.reset();
                    break;
                }
                case Scene::frozen:
                    ASSERT_TRUE(server.freeze());
                    break;
                case Scene::choiceWaits:
                    engine->setAudioOutputDevice("system", JuceAudioEngine::InstanceLookup{}, rack);
                    ASSERT_TRUE(engine->deviceChoicePending());
                    break;
                case Scene::scanUnderWay:
                    engine->scanAudioDevices();
                    break;
                default:
                    break;
            }

            std::chrono::milliseconds slowest{0};
            if (row.scene == Scene::quit)
            {
                ::kill(server.processId(), row.signal);
                // The device has let go of its client, and the window has not heard of it yet.
                const auto late = std::chrono::steady_clock::now() + 10s;
                while (devices.getCurrentAudioDevice() != nullptr &&
                       devices.getCurrentAudioDevice()->getCurrentSampleRate() > 0.0 &&
                       std::chrono::steady_clock::now() < late)
                    std::this_thread::sleep_for(1ms);
                engine.reset();
                auto reaped = std::async(std::launch::async, [&server] { return server.stop(); });
                slowest = slowestAnswerWhileTheLoopRuns(1500ms);
                ASSERT_TRUE(reaped.get()) << "the server did not end";
                EXPECT_LT(slowest, 500ms) << "the window did not answer while the server ended";
                break;
            }
            slowest = endWhileTheLoopRuns(server, row.signal, row.scene == Scene::frozen);
            EXPECT_LT(slowest, 500ms) << "the window did not answer while the server ended";
            patchbay.reset();

            EXPECT_TRUE(eventually([&] { return !engine->audioRunning(); }, 10s)) << "the rack still runs";
            EXPECT_FALSE(engine->audioFlowing());
            EXPECT_EQ(engine->currentOutputDeviceName(), "system") << "the device's name is lost";
            EXPECT_LT(slowestAnswerDuring(500ms), 500ms) << "the window does not answer after the end";

            server.restart();
            ASSERT_TRUE(server.waitUntilReady(15s)) << "jackd did not come back:\n" << server.log();
            engine->setAudioOutputDevice("system", JuceAudioEngine::InstanceLookup{}, rack);
            EXPECT_TRUE(choiceRuns(*engine, false, "system")) << server.log();
            EXPECT_TRUE(blocksRun(*engine)) << "no blocks after the reconnection:\n" << server.log();
            // The device of the ended server is let go once the JACK library no longer calls it.
            EXPECT_TRUE(eventually([&] { return vesk::host::jack::closesUnderWay() == 0; }, 15s));
        }

        if (row.scene == Scene::quit)
        {
            // The next start of the program, on the server come back, plays.
            server.restart();
            ASSERT_TRUE(server.waitUntilReady(15s)) << "jackd did not come back:\n" << server.log();
            engine.emplace();
            engine->start();
            ASSERT_TRUE(vesk::test::openJackDevice(engine->audioDeviceManager())) << server.log();
            EXPECT_TRUE(blocksRun(*engine));
        }
        engine->stop();
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, ServerEndOnJack, ::testing::ValuesIn(endRows),
                         [](const ::testing::TestParamInfo<EndRow>& row)
                         { return std::string(row.param.name); });

namespace
{

// Where in a device's opening the server ends.
enum class OpeningStep
{
    beforeTheClientOpens, // the library has not opened the device's client yet
    clientOpened,         // the client is open, not activated, the device's callbacks not registered
    callbackRegistration, // the device registers its shutdown callback
    activated,            // the library has just activated the client, the device's open goes on
    afterOpen,            // the device has opened and plays
};

// Which opening it is.
enum class Opening
{
    liveInput,   // a set's live input opens the playing device anew with its inputs
    outputAgain, // the output chosen again after its server ended and came back (no device runs)
    start,       // the default device opened once the first scan has answered, as at the program's start
};

struct OpeningRow
{
    const char* name;
    const char* what;
    int signal;
    OpeningStep step;
    Opening opening = Opening::liveInput;
    // The end comes once the message thread has gone on without the opening (which then runs on
    // elsewhere, and is taken later).
    bool late = false;
};

const OpeningRow openingRows[] = {
    {"BeforeTheClientOpens", "before the client opens", SIGTERM, OpeningStep::beforeTheClientOpens},
    {"ClientOpened", "between the client's opening and its activation", SIGTERM, OpeningStep::clientOpened},
    {"CallbackRegistration", "as the device registers its shutdown callback", SIGTERM,
     OpeningStep::callbackRegistration},
    {"Activated", "right after the client's activation", SIGTERM, OpeningStep::activated},
    {"AfterOpen", "right after the device opened", SIGTERM, OpeningStep::afterOpen},
    {"BeforeTheClientOpensKilled", "before the client opens, killed", SIGKILL,
     OpeningStep::beforeTheClientOpens},
    {"ClientOpenedKilled", "between the client's opening and its activation, killed", SIGKILL,
     OpeningStep::clientOpened},
    {"CallbackRegistrationKilled", "as the device registers its shutdown callback, killed", SIGKILL,
     OpeningStep::callbackRegistration},
    {"ActivatedKilled", "right after the client's activation, killed", SIGKILL, OpeningStep::activated},
    {"AfterOpenKilled", "right after the device opened, killed", SIGKILL, OpeningStep::afterOpen},
    {"OutputAgainClientOpened", "the output chosen again, between the client's opening and its activation",
     SIGTERM, OpeningStep::clientOpened, Opening::outputAgain},
    {"OutputAgainCallbackRegistrationKilled",
     "the output chosen again, as the callback is registered, killed", SIGKILL,
     OpeningStep::callbackRegistration, Opening::outputAgain},
    {"StartClientOpened", "the start's opening, between the client's opening and its activation", SIGTERM,
     OpeningStep::clientOpened, Opening::start},
    {"StartActivatedKilled", "the start's opening, right after the client's activation, killed", SIGKILL,
     OpeningStep::activated, Opening::start},
    {"ClientOpenedLate", "between the client's opening and its activation, once the window went on", SIGTERM,
     OpeningStep::clientOpened, Opening::liveInput, true},
    {"ClientOpenedLateKilled",
     "between the client's opening and its activation, once the window went on, killed", SIGKILL,
     OpeningStep::clientOpened, Opening::liveInput, true},
    {"ActivatedLateKilled", "right after the client's activation, once the window went on, killed", SIGKILL,
     OpeningStep::activated, Opening::liveInput, true},
};

void PrintTo(const OpeningRow& row, std::ostream* out)
{
    *out << row.what;
}

// Ends the server, once, when a device's opening reaches the row's step (the hooks reach the
// devices' clients alone, not the scans'), and waits until it has gone.
struct EndAtStep
{
    vesk::test::JackServer& server;
    int signal;
    OpeningStep at;
    bool late = false;
    std::atomic<bool> armed{false};
    std::atomic<bool> ended{false};

    // On the opening's thread: a message posted now runs once the message thread no longer waits
    // for the opening (on code that opens there, never: the wait gives up).
    static void awaitTheMessageThread()
    {
        auto ran = std::make_shared<std::atomic<bool>>(false);
        juce::MessageManager::callAsync([ran] { *ran = true; });
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (!ran->load() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(1ms);
    }

    void end()
    {
        ::kill(server.processId(), signal);
        EXPECT_TRUE(server.stop()) << "the server did not end";
        ended = true;
    }

    void reached(OpeningStep step)
    {
        if (step != at || !armed.exchange(false))
            return;
        if (late)
            awaitTheMessageThread();
        end();
    }

    vesk::host::jack::Hooks hooks()
    {
        vesk::host::jack::Hooks hooks;
        hooks.beforeClientOpen = [this] { reached(OpeningStep::beforeTheClientOpens); };
        hooks.afterClientOpen = [this] { reached(OpeningStep::clientOpened); };
        hooks.beforeActivation = [this] { reached(OpeningStep::callbackRegistration); };
        hooks.afterActivation = [this] { reached(OpeningStep::activated); };
        return hooks;
    }
};

} // namespace

// A device opens (here a set's live input, which opens the device anew with its inputs) and the
// server ends at a step of that opening, asked to or killed. The framework's device hears of the
// end only once it has registered its shutdown callback, and it ignores a failed activation: a
// device whose server ended before that would be kept as playing while the JACK library frees its
// client at the next client the program opens. Whatever the step, the device shows as stopped, no
// call reaches a client the library has freed (the next scans and the engine's looks at the ports
// run after the end), choosing the device again once the server is back plays, and the engine
// stops cleanly.
class ServerEndAsADeviceOpensOnJack : public harvo::test::PluginTest,
                                      public ::testing::WithParamInterface<OpeningRow>
{
};

TEST_P(ServerEndAsADeviceOpensOnJack, LeavesTheDeviceStoppedAndTheProgramRunning)
{
    if (!vesk::test::JackServer::installed())
        FAIL() << "jackd is not installed (scripts/setup.sh installs jackd2)";
    const auto& row = GetParam();
    SCOPED_TRACE(row.what);
    vesk::test::JackServer server("harvo-opening");
    ASSERT_TRUE(server.started());
    ASSERT_TRUE(server.waitUntilReady(15s)) << "jackd did not come up:\n" << server.log();

    vesk::core::Rack rack;
    EndAtStep ender{server, row.signal, row.step, row.late};
    JuceAudioEngine engine;
    engine.setJackHooks(ender.hooks());
    if (row.opening != Opening::start)
    {
        engine.start();
        ASSERT_TRUE(vesk::test::openJackDevice(engine.audioDeviceManager())) << server.log();
        ASSERT_TRUE(blocksRun(engine));
    }
    if (row.opening == Opening::outputAgain)
    {
        ASSERT_TRUE(server.stop());
        ASSERT_TRUE(eventually([&] { return !engine.audioRunning(); }, 10s));
        server.restart();
        ASSERT_TRUE(server.waitUntilReady(15s)) << "jackd did not come back:\n" << server.log();
    }

    {
        ender.armed = row.step != OpeningStep::afterOpen;
        switch (row.opening)
        {
            case Opening::liveInput:
                engine.setAudioInputDevice("system", JuceAudioEngine::InstanceLookup{}, rack);
                break;
            case Opening::outputAgain:
                engine.setAudioOutputDevice("system", JuceAudioEngine::InstanceLookup{}, rack);
                break;
            case Opening::start:
                engine.start(JuceAudioEngine::DeviceOpening::afterScan);
                break;
        }
        ASSERT_TRUE(
            eventually([&] { return !engine.deviceChoicePending() && !engine.deviceOpeningPending(); }))
            << server.log();
        if (row.step == OpeningStep::afterOpen)
        {
            ASSERT_TRUE(engine.audioRunning());
            ender.end();
        }
    }
    ASSERT_TRUE(ender.ended.load()) << "the opening never reached its step";

    // Scans open clients of their own (the library lets go of an ended server's clients then), and
    // the engine looks at a playing device's ports meanwhile.
    engine.scanAudioDevices();
    EXPECT_LT(slowestAnswerWhileTheLoopRuns(1500ms), 500ms) << "the window did not answer after the end";
    engine.scanAudioDevices();
    EXPECT_TRUE(eventually([&] { return !engine.audioRunning(); }, 10s)) << "the device is kept as playing";
    EXPECT_FALSE(engine.audioFlowing());
    EXPECT_EQ(engine.currentOutputDeviceName(), "system") << "the device's name is lost";
    EXPECT_LT(slowestAnswerDuring(1000ms), 500ms);

    server.restart();
    ASSERT_TRUE(server.waitUntilReady(15s)) << "jackd did not come back:\n" << server.log();
    engine.setAudioOutputDevice("system", JuceAudioEngine::InstanceLookup{}, rack);
    EXPECT_TRUE(choiceRuns(engine, false, "system")) << server.log();
    EXPECT_TRUE(blocksRun(engine)) << "no blocks after the reconnection:\n" << server.log();
    EXPECT_TRUE(eventually([&] { return vesk::host::jack::closesUnderWay() == 0; }, 15s));
    engine.stop();
}

INSTANTIATE_TEST_SUITE_P(Rows, ServerEndAsADeviceOpensOnJack, ::testing::ValuesIn(openingRows),
                         [](const ::testing::TestParamInfo<OpeningRow>& row)
                         { return std::string(row.param.name); });

// The JACK library's close of a client cancels the client's notification thread wherever it is, and
// that thread takes in the news of every other client's opening and closing on the server under a
// lock of the library's own: a close that cut it there left the lock held, and that close and every
// later opening or closing of a client in the program waited for good. The program's scans open and
// close a client, and a device choice their answer carries out closes the old device's client
// right after. Here a client is closed right after another one came and went, again and again:
// every close returns.
TEST_F(AudioEngineOnJack, AClientClosedRightAfterAnotherCameAndWentReturns)
{
    if (!vesk::test::JackServer::installed())
        FAIL() << "jackd is not installed (scripts/setup.sh installs jackd2)";
    vesk::test::JackServer server("harvo-news");
    ASSERT_TRUE(server.started());
    ASSERT_TRUE(server.waitUntilReady(15s)) << "jackd did not come up:\n" << server.log();

    // A close that waits for good would hold the test to its timeout: the process ends instead.
    std::atomic<bool> done{false};
    std::atomic<int> closing{-1};
    std::thread watchdog(
        [&]
        {
            int seen = -1;
            auto since = std::chrono::steady_clock::now();
            while (!done.load())
            {
                if (const int now = closing.load(); now != seen)
                {
                    seen = now;
                    since = std::chrono::steady_clock::now();
                }
                else if (now >= 0 && std::chrono::steady_clock::now() - since > 20s)
                {
                    std::fprintf(stderr, "the close of client %d waits for good\n", now);
                    std::_Exit(1);
                }
                std::this_thread::sleep_for(10ms);
            }
        });

    int closed = 0;
    for (int i = 0; i < 300; ++i)
    {
        // The program's own clients, as a device (active) and a scan with no device playing open
        // them.
        auto client =
            vesk::host::jack::Client::openThen("closing", {},
                                               [](vesk::host::jack::Client& opened, jack_client_t* handle)
                                               {
                                                   if (jack_activate(handle) == 0)
                                                       opened.noteActivated();
                                               });
        if (client == nullptr)
            continue;
        (void)vesk::host::jack::Client::open("scan");
        closing = i;
        client->close();
        closing = -1;
        ++closed;
    }
    done = true;
    watchdog.join();
    EXPECT_GT(closed, 250) << "the clients did not open";
}
