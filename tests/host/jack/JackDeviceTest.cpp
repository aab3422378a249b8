// The program's own JACK device on servers of the test's own: jackd at the block sizes and rates
// musicians run it at, and PipeWire's JACK with a card's sink and source under one client name.
// The device plays a sine that a listener hears at its pitch, follows a change of the server's
// block size without handing its callback a block longer than it was started at, says it stopped
// when its server ends (as it plays, or as it opens) and reaches the server again once it is back,
// and a close waits for a block under way. The device is deleted at once whatever its server does
// (ends as the close goes on, or is frozen), its close goes on on a thread of its own until the
// server has taken it, and an opening the server does not answer in time returns an error and
// closes its client once it is answered.
#include "host/jack/DeviceType.h"
#include "support/JackListener.h"
#include "support/JackServer.h"
#include "support/PipeWireServer.h"
#include "support/Pitch.h"
#include "support/PostedMessages.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <memory>
#include <thread>

namespace
{

using namespace std::chrono_literals;
using vesk::host::jack::awaitCloses;
using vesk::host::jack::closesUnderWay;
using vesk::host::jack::DeviceType;
using vesk::host::jack::Hooks;

constexpr double toneHz = 440.0;

// The framework's callback of a test: a sine on every output; counts its blocks and starts.
class Tone : public juce::AudioIODeviceCallback
{
public:
    void audioDeviceAboutToStart(juce::AudioIODevice* starting) override
    {
        rate = starting->getCurrentSampleRate();
        startedAt.store(starting->getCurrentBufferSizeSamples());
        startedRate.store(static_cast<int>(rate));
        starts.fetch_add(1);
    }

    void audioDeviceStopped() override { stops.fetch_add(1); }

    void audioDeviceIOCallbackWithContext(const float* const*, int, float* const* outputs, int outputCount,
                                          int frames, const juce::AudioIODeviceCallbackContext&) override
    {
        if (frames > startedAt.load())
            tooLong.store(true);
        lastFrames.store(frames);
        const double step = 2.0 * juce::MathConstants<double>::pi * toneHz / rate;
        for (int i = 0; i < frames; ++i)
        {
            const auto sample = static_cast<float>(0.5 * std::sin(phase));
            phase = std::fmod(phase + step, 2.0 * juce::MathConstants<double>::pi);
            for (int channel = 0; channel < outputCount; ++channel)
                outputs[channel][i] = sample;
        }
        if (holdNext.exchange(false))
            holdUntilStopped();
        blocks.fetch_add(1);
    }

    // Holds the next block until the device says it stops (a close under way on another thread),
    // then notes whether that close had returned meanwhile, and leaves.
    std::atomic<bool> holdNext{false};
    std::atomic<bool> held{false};
    std::atomic<bool> left{false};
    std::atomic<bool> closeReturned{false};
    std::atomic<bool> closeReturnedWhileHeld{false};
    juce::AudioIODevice* device = nullptr;

    std::atomic<int> blocks{0};
    std::atomic<int> lastFrames{0};
    std::atomic<int> startedAt{0};
    std::atomic<int> startedRate{0};
    std::atomic<int> starts{0};
    std::atomic<int> stops{0};
    std::atomic<bool> tooLong{false};

private:
    void holdUntilStopped()
    {
        held.store(true);
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (device->isPlaying() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        // The close goes on meanwhile as far as it would: give it every chance to get past the block.
        for (int i = 0; i < 10000; ++i)
            std::this_thread::yield();
        closeReturnedWhileHeld.store(closeReturned.load());
        left.store(true);
    }

    double rate = 44100.0;
    double phase = 0.0; // the audio thread's
};

template <typename Done>
bool eventually(Done done, std::chrono::milliseconds limit = 30s)
{
    vesk::test::runPostedMessagesUntil(done, limit);
    return done();
}

// Waits for a state another thread sets, without running the message loop.
template <typename Done>
bool waitFor(Done done, std::chrono::milliseconds limit = 30s)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    return done();
}

juce::BigInteger firstChannels(int count)
{
    juce::BigInteger bits;
    bits.setRange(0, count, true);
    return bits;
}

// The pitch the listener hears at the device's outputs (0: nothing).
double pitchHeard(vesk::test::Listener& listener, double rate)
{
    if (listener.peakOfNextSound(50ms, 10s, 0.1f) <= 0.0f)
        return 0.0;
    return vesk::test::pitchOf(listener.record(static_cast<std::size_t>(rate / 2)), rate);
}

bool blocksCome(const Tone& tone, int count = 3)
{
    const int from = tone.blocks.load();
    return eventually([&] { return tone.blocks.load() >= from + count; });
}

// The open wait of the rows that are about something else than a slow server: a loaded machine
// may take longer than the program's window wait to open a client.
std::chrono::milliseconds patient()
{
    return 30s;
}

// Waits, as it goes out of scope, for the closes the devices handed to threads of their own: they
// run the hooks, which reach the test's state declared before it.
struct ClosesAwaited
{
    ClosesAwaited() = default;
    ClosesAwaited(const ClosesAwaited&) = delete;
    ClosesAwaited& operator=(const ClosesAwaited&) = delete;
    ~ClosesAwaited() { EXPECT_TRUE(awaitCloses(120s)) << "a close of a device's client did not end"; }
};

// Whether the server has a client of this name (the test's probe asks it).
bool clientOnServer(const char* name)
{
    auto* probe = vesk::test::openOwnJackClient("jack-device-probe");
    if (probe == nullptr)
        return false;
    char* uuid = jack_get_uuid_for_client_name(probe, name);
    const bool there = uuid != nullptr;
    if (uuid != nullptr)
        jack_free(uuid);
    vesk::test::closeOwnJackClient(probe);
    return there;
}

double secondsSince(std::chrono::steady_clock::time_point from)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

class JackDeviceTest : public ::testing::Test
{
protected:
    juce::ScopedJuceInitialiser_GUI framework;
};

struct ServerRow
{
    int rate;
    int block;
    // The block size a client of the test has the server change to while the device plays.
    int changedTo;
};

class JackDeviceOnJack : public JackDeviceTest, public ::testing::WithParamInterface<ServerRow>
{
};

} // namespace

TEST_P(JackDeviceOnJack, PlaysAtTheServersBlockSizeAndRateAndIsHeardAtPitch)
{
    const auto row = GetParam();
    ASSERT_TRUE(vesk::test::JackServer::installed()) << "jackd is not installed (scripts/setup.sh)";
    vesk::test::JackServer server("harvo-jack-device", false, row.rate, row.block);
    ASSERT_TRUE(server.started() && server.waitUntilReady(15s)) << server.log();

    Tone tone;
    DeviceType type("Harvo", {}, patient);
    ClosesAwaited closesAwaited;
    type.scanForDevices();
    ASSERT_TRUE(type.getDeviceNames(true).contains("system")) << server.log();
    ASSERT_TRUE(type.getDeviceNames(false).contains("system"));
    std::unique_ptr<juce::AudioIODevice> device(type.createDevice("system", "system"));
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(type.getIndexOfDevice(device.get(), false), type.getDeviceNames(false).indexOf("system"));
    ASSERT_EQ(device->open(firstChannels(2), firstChannels(2), row.rate, row.block), "");
    EXPECT_EQ(device->getCurrentBufferSizeSamples(), row.block);
    EXPECT_EQ(device->getCurrentSampleRate(), row.rate);

    device->start(&tone);
    ASSERT_TRUE(blocksCome(tone));
    EXPECT_EQ(tone.lastFrames.load(), row.block);
    EXPECT_EQ(tone.startedRate.load(), row.rate);

    vesk::test::Listener listener("jack-device-listener");
    ASSERT_TRUE(listener.isOpen() && listener.connectToProgram());
    EXPECT_NEAR(pitchHeard(listener, row.rate), toneHz, toneHz * 0.01);

    ASSERT_TRUE(listener.setBufferSize(static_cast<jack_nframes_t>(row.changedTo)));
    ASSERT_TRUE(eventually(
        [&] { return tone.startedAt.load() == row.changedTo && tone.lastFrames == row.changedTo; }))
        << "the device was not started again at the server's new size";
    EXPECT_EQ(device->getCurrentBufferSizeSamples(), row.changedTo);
    EXPECT_FALSE(tone.tooLong.load()) << "a block longer than the callback was started at reached it";
    EXPECT_NEAR(pitchHeard(listener, row.rate), toneHz, toneHz * 0.01) << "after the change";

    device->close();
    EXPECT_FALSE(device->isOpen());
    EXPECT_EQ(tone.stops.load(), tone.starts.load());
}

INSTANTIATE_TEST_SUITE_P(Rows, JackDeviceOnJack,
                         ::testing::Values(ServerRow{44100, 64, 4096}, ServerRow{96000, 1024, 64},
                                           ServerRow{96000, 4096, 1024}),
                         [](const ::testing::TestParamInfo<ServerRow>& row)
                         { return std::to_string(row.param.rate) + "Hz" + std::to_string(row.param.block); });

namespace
{
struct EndRow
{
    int signal;
    // Ended as the device opens (just before its client is activated), else as it plays.
    int asItOpens; // 0 or 1: a row with no padding has one name in every listing
};

std::string endRowName(const ::testing::TestParamInfo<EndRow>& row)
{
    return std::string(row.param.signal == SIGKILL ? "Killed" : "Terminated") +
           (row.param.asItOpens ? "AsItOpens" : "AsItPlays");
}

const auto endRows =
    ::testing::Values(EndRow{SIGTERM, 0}, EndRow{SIGKILL, 0}, EndRow{SIGTERM, 1}, EndRow{SIGKILL, 1});

// The servers the rows end, each as a crash (SIGKILL) or a stop of it (SIGTERM) would, reaped
// before end returns, and started again under the same name.
struct OnJackd
{
    static constexpr const char* device = "system";
    vesk::test::JackServer server{"harvo-jack-device-end"};
    bool ready() { return server.started() && server.waitUntilReady(15s); }
    void end(int signal)
    {
        if (signal == SIGKILL)
            ::kill(server.processId(), SIGKILL);
        server.stop();
    }
    bool back()
    {
        server.restart();
        return server.waitUntilReady(15s);
    }
    std::string log() const { return server.log(); }
};

struct OnPipeWire
{
    static constexpr const char* device = "Test Card";
    vesk::test::PipeWireServer server{"harvo-jack-device-end"};
    bool ready() { return server.started() && server.waitUntilReady(30s); }
    void end(int signal) { server.stop(signal); }
    bool back()
    {
        server.restart();
        return server.waitUntilReady(30s);
    }
    std::string log() const { return server.log(); }
};

template <typename Server>
void endTheServer(const EndRow& row)
{
    Server server;
    ASSERT_TRUE(server.ready()) << server.log();

    Tone tone;
    std::atomic<bool> endNoted{false};
    std::atomic<bool> endAsItOpens{row.asItOpens != 0};
    std::atomic<int> closes{0};
    Hooks hooks;
    hooks.afterServerEndNoted = [&] { endNoted.store(true); };
    hooks.beforeActivation = [&]
    {
        if (endAsItOpens.exchange(false))
            server.end(row.signal);
    };
    hooks.afterClientClose = [&] { closes.fetch_add(1); };
    DeviceType type("Harvo", hooks, patient);
    ClosesAwaited closesAwaited;
    type.scanForDevices();
    std::unique_ptr<juce::AudioIODevice> device(type.createDevice(Server::device, Server::device));
    ASSERT_NE(device, nullptr) << server.log();

    if (row.asItOpens)
    {
        EXPECT_NE(device->open(firstChannels(2), firstChannels(2), 48000, 1024), "");
        EXPECT_EQ(closes.load(), 1) << "the client of the failed opening is not closed";
    }
    else
    {
        ASSERT_EQ(device->open(firstChannels(2), firstChannels(2), 48000, 1024), "");
        device->start(&tone);
        ASSERT_TRUE(blocksCome(tone));
        server.end(row.signal);
        // Where the library tells the device (jackd's always does), a scan opens a client before
        // the message thread has taken the end in: the device's client, whose server ended, is
        // closed first, and the device finds it closed. The library would have freed it there.
        if (waitFor([&] { return endNoted.load(); }, 5s))
        {
            type.scanForDevices();
            EXPECT_TRUE(type.getDeviceNames(false).isEmpty());
            EXPECT_EQ(closes.load(), 1);
        }
        ASSERT_TRUE(eventually([&] { return !device->isOpen() && tone.stops.load() == 1; }))
            << "the device does not say it stopped";
        EXPECT_FALSE(device->isPlaying());
        EXPECT_EQ(device->getCurrentSampleRate(), 0.0);
        // A client not closed by a scan is closed on a thread of its own.
        EXPECT_TRUE(awaitCloses(30s));
        EXPECT_EQ(closes.load(), 1) << "the client was not closed once";
    }
    EXPECT_FALSE(device->isOpen());

    ASSERT_TRUE(server.back()) << server.log();
    type.scanForDevices();
    ASSERT_TRUE(type.getDeviceNames(false).contains(Server::device))
        << "the scan does not reach the server again";
    std::unique_ptr<juce::AudioIODevice> again(type.createDevice(Server::device, Server::device));
    ASSERT_NE(again, nullptr);
    ASSERT_EQ(again->open(firstChannels(2), firstChannels(2), 48000, 1024), "") << server.log();
    again->start(&tone);
    EXPECT_TRUE(blocksCome(tone)) << "the device does not play on the server that came back";
    again->close();
}

class JackDeviceServerEndOnJack : public JackDeviceTest, public ::testing::WithParamInterface<EndRow>
{
};

class JackDeviceServerEndOnPipeWire : public JackDeviceTest, public ::testing::WithParamInterface<EndRow>
{
};
} // namespace

TEST_P(JackDeviceServerEndOnJack, TheDeviceSaysItStoppedAndReachesTheServerOnceItIsBack)
{
    ASSERT_TRUE(vesk::test::JackServer::installed()) << "jackd is not installed (scripts/setup.sh)";
    endTheServer<OnJackd>(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Rows, JackDeviceServerEndOnJack, endRows, endRowName);

TEST_P(JackDeviceServerEndOnPipeWire, TheDeviceSaysItStoppedAndReachesTheServerOnceItIsBack)
{
    ASSERT_TRUE(vesk::test::PipeWireServer::installed()) << "PipeWire is not installed (scripts/setup.sh)";
    ASSERT_TRUE(vesk::test::PipeWireServer::processUsesPipeWiresJack()) << "not started with PipeWire's JACK";
    endTheServer<OnPipeWire>(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Rows, JackDeviceServerEndOnPipeWire, endRows, endRowName);

namespace
{
class JackDeviceCloseOnJack : public JackDeviceTest
{
};
} // namespace

TEST_F(JackDeviceCloseOnJack, ACloseWaitsForTheBlockUnderWayAndNoBlockFollowsIt)
{
    ASSERT_TRUE(vesk::test::JackServer::installed()) << "jackd is not installed (scripts/setup.sh)";
    vesk::test::JackServer server("harvo-jack-device-close", false, 44100, 64);
    ASSERT_TRUE(server.started() && server.waitUntilReady(15s)) << server.log();

    Tone tone;
    std::atomic<bool> leftBeforeClientClose{false};
    std::atomic<int> blocksAtClientClose{-1};
    Hooks hooks;
    hooks.beforeClientClose = [&] { leftBeforeClientClose.store(tone.left.load()); };
    hooks.afterClientClose = [&] { blocksAtClientClose.store(tone.blocks.load()); };
    DeviceType type("Harvo", hooks, patient);
    ClosesAwaited closesAwaited;
    type.scanForDevices();
    std::unique_ptr<juce::AudioIODevice> device(type.createDevice("system", "system"));
    ASSERT_NE(device, nullptr) << server.log();
    ASSERT_EQ(device->open(firstChannels(2), firstChannels(2), 44100, 64), "");
    tone.device = device.get();
    device->start(&tone);
    ASSERT_TRUE(blocksCome(tone));

    tone.holdNext.store(true);
    ASSERT_TRUE(waitFor([&] { return tone.held.load(); }));
    std::thread closer(
        [&]
        {
            device->close();
            tone.closeReturned.store(true);
        });
    closer.join();
    ASSERT_TRUE(awaitCloses(30s)) << "the client's close did not end";
    EXPECT_TRUE(tone.left.load());
    EXPECT_FALSE(tone.closeReturnedWhileHeld.load()) << "the close returned while a block was under way";
    EXPECT_TRUE(leftBeforeClientClose.load()) << "the client was closed while a block was under way";
    EXPECT_EQ(tone.stops.load(), 1);
    // What the last block counted is all there is: none came after the client's close.
    EXPECT_EQ(blocksAtClientClose.load(), tone.blocks.load());
    device.reset();
    EXPECT_EQ(blocksAtClientClose.load(), tone.blocks.load());
}

// A scan with no device open looks through a client of its own; beside a playing device it opens
// none and looks through the device's: jackd's library frees every client of a server that ended
// at the next opening, and a server may end in the moment before a scan's opening. The scan still
// lists the server's devices, not the program's own client among them.
TEST_F(JackDeviceCloseOnJack, AScanBesideAPlayingDeviceLooksThroughTheDevicesClient)
{
    ASSERT_TRUE(vesk::test::JackServer::installed()) << "jackd is not installed (scripts/setup.sh)";
    vesk::test::JackServer server("harvo-jack-device-scan");
    ASSERT_TRUE(server.started() && server.waitUntilReady(15s)) << server.log();

    // Asked while the scan holds the client lock: the probe is opened before.
    auto* probe = vesk::test::openOwnJackClient("jack-device-probe");
    ASSERT_NE(probe, nullptr);
    std::atomic<int> ownClientSeen{-1};
    Hooks hooks;
    hooks.beforeScanLetsGo = [&]
    {
        char* uuid = jack_get_uuid_for_client_name(probe, "Harvo-scan");
        ownClientSeen.store(uuid != nullptr ? 1 : 0);
        if (uuid != nullptr)
            jack_free(uuid);
    };
    Tone tone;
    DeviceType type("Harvo", hooks, patient);
    ClosesAwaited closesAwaited;
    type.scanForDevices();
    EXPECT_EQ(ownClientSeen.load(), 1) << "with no device open, the scan had no client of its own";
    std::unique_ptr<juce::AudioIODevice> device(type.createDevice("system", "system"));
    ASSERT_NE(device, nullptr) << server.log();
    ASSERT_EQ(device->open(firstChannels(2), firstChannels(2), 44100, 512), "");
    device->start(&tone);
    ASSERT_TRUE(blocksCome(tone));

    ownClientSeen.store(-1);
    type.scanForDevices();
    EXPECT_EQ(ownClientSeen.load(), 0) << "the scan opened a client beside the playing device";
    EXPECT_EQ(type.getDeviceNames(false), juce::StringArray("system"));
    EXPECT_EQ(type.getDeviceNames(true), juce::StringArray("system"));
    EXPECT_TRUE(blocksCome(tone)) << "the device stopped playing";

    device->close();
    vesk::test::closeOwnJackClient(probe);
}

namespace
{
class JackDeviceOnPipeWire : public JackDeviceTest
{
};
} // namespace

TEST_F(JackDeviceOnPipeWire, ReadsTheCardsCaptureFirstAndPlaysToItsSink)
{
    ASSERT_TRUE(vesk::test::PipeWireServer::installed()) << "PipeWire is not installed (scripts/setup.sh)";
    ASSERT_TRUE(vesk::test::PipeWireServer::processUsesPipeWiresJack()) << "not started with PipeWire's JACK";
    vesk::test::PipeWireServer server("harvo-jack-device");
    ASSERT_TRUE(server.started() && server.waitUntilReady(30s)) << server.log();

    Tone tone;
    DeviceType type("Harvo", {}, patient);
    ClosesAwaited closesAwaited;
    type.scanForDevices();
    ASSERT_TRUE(type.getDeviceNames(true).contains("Test Card")) << server.jackPorts();
    ASSERT_TRUE(type.getDeviceNames(false).contains("Test Card"));
    std::unique_ptr<juce::AudioIODevice> device(type.createDevice("Test Card", "Test Card"));
    ASSERT_NE(device, nullptr);
    const auto inputs = device->getInputChannelNames();
    ASSERT_EQ(inputs, juce::StringArray({"capture_FL", "capture_FR", "monitor_FL", "monitor_FR"}))
        << inputs.joinIntoString(" ");
    ASSERT_EQ(device->open(firstChannels(2), firstChannels(2), 48000, 1024), "");

    {
        SCOPED_TRACE("the first two channels are the card's capture");
        auto* probe = vesk::test::openTestClient("jack-device-probe");
        ASSERT_NE(probe, nullptr);
        for (const auto& [ours, theirs] : {std::pair{"Harvo:in_1", "Test Card:capture_FL"},
                                           std::pair{"Harvo:in_2", "Test Card:capture_FR"}})
        {
            auto* port = jack_port_by_name(probe, ours);
            EXPECT_TRUE(port != nullptr && jack_port_connected_to(port, theirs)) << ours;
        }
        vesk::test::closeTestClient(probe);
    }

    device->start(&tone);
    ASSERT_TRUE(blocksCome(tone));
    EXPECT_FALSE(tone.tooLong.load()) << "a block longer than the callback was started at reached it";
    {
        vesk::test::Listener listener("jack-device-listener");
        ASSERT_TRUE(listener.isOpen() && listener.connectToProgram("Test Card"));
        EXPECT_NEAR(pitchHeard(listener, device->getCurrentSampleRate()), toneHz, toneHz * 0.01);
    }

    device->close();
    EXPECT_EQ(tone.stops.load(), 1);
}

namespace
{
struct CloseEndRow
{
    int signal;
    // Where the close is held as the server ends: before the client's callbacks are handed back
    // (its deactivation), else between that and the client's close.
    int afterDeactivation; // 0 or 1, as EndRow's
};

class JackDeviceServerEndAsItClosesOnJack : public JackDeviceTest,
                                            public ::testing::WithParamInterface<CloseEndRow>
{
};
} // namespace

TEST_P(JackDeviceServerEndAsItClosesOnJack, TheDeviceIsDeletedAtOnceAndItsCloseEnds)
{
    const auto row = GetParam();
    ASSERT_TRUE(vesk::test::JackServer::installed()) << "jackd is not installed (scripts/setup.sh)";
    OnJackd server;
    ASSERT_TRUE(server.ready()) << server.log();

    Tone tone;
    std::atomic<bool> reached{false};
    std::atomic<bool> goOn{false};
    std::atomic<bool> endNoted{false};
    Hooks hooks;
    auto holdTheClose = [&]
    {
        reached.store(true);
        waitFor([&] { return goOn.load(); });
    };
    (row.afterDeactivation ? hooks.betweenDeactivationAndClose : hooks.beforeDeactivation) = holdTheClose;
    hooks.afterServerEndNoted = [&] { endNoted.store(true); };
    DeviceType type("Harvo", hooks, patient);
    ClosesAwaited closesAwaited;
    type.scanForDevices();
    std::unique_ptr<juce::AudioIODevice> device(type.createDevice("system", "system"));
    ASSERT_NE(device, nullptr) << server.log();
    ASSERT_EQ(device->open(firstChannels(2), firstChannels(2), 44100, 512), "");
    device->start(&tone);
    ASSERT_TRUE(blocksCome(tone));

    const auto deleting = std::chrono::steady_clock::now();
    device.reset();
    EXPECT_LT(secondsSince(deleting), 1.0) << "the delete waited for the client's close";
    EXPECT_EQ(tone.stops.load(), 1);
    ASSERT_TRUE(waitFor([&] { return reached.load(); }, 10s)) << "the close did not reach the moment";
    EXPECT_EQ(closesUnderWay(), 1);
    server.end(row.signal);
    // jackd's library tells its clients of the end within a moment; the close goes on either way.
    waitFor([&] { return endNoted.load(); }, 5s);
    goOn.store(true);
    EXPECT_TRUE(awaitCloses(10s)) << "the close did not end once the server had";

    ASSERT_TRUE(server.back()) << server.log();
    type.scanForDevices();
    ASSERT_TRUE(type.getDeviceNames(false).contains("system")) << "the scan does not reach the server again";
    std::unique_ptr<juce::AudioIODevice> again(type.createDevice("system", "system"));
    ASSERT_NE(again, nullptr);
    ASSERT_EQ(again->open(firstChannels(2), firstChannels(2), 44100, 512), "") << server.log();
    again->start(&tone);
    EXPECT_TRUE(blocksCome(tone)) << "the device does not play on the server that came back";
}

INSTANTIATE_TEST_SUITE_P(Rows, JackDeviceServerEndAsItClosesOnJack,
                         ::testing::Values(CloseEndRow{SIGTERM, 0}, CloseEndRow{SIGKILL, 0},
                                           CloseEndRow{SIGTERM, 1}, CloseEndRow{SIGKILL, 1}),
                         [](const ::testing::TestParamInfo<CloseEndRow>& row)
                         {
                             return std::string(row.param.signal == SIGKILL ? "Killed" : "Terminated") +
                                    (row.param.afterDeactivation ? "AfterDeactivation"
                                                                 : "BeforeDeactivation");
                         });

namespace
{
class JackDeviceFrozenServerOnJack : public JackDeviceTest
{
};

// Thaws the frozen server as it goes out of scope, should the row end early.
struct Thawed
{
    vesk::test::JackServer& server;
    ~Thawed() { server.thaw(); }
};
} // namespace

TEST_F(JackDeviceFrozenServerOnJack, ADeviceDeletedMeanwhileIsGoneFromTheServerOnceItRunsAgain)
{
    ASSERT_TRUE(vesk::test::JackServer::installed()) << "jackd is not installed (scripts/setup.sh)";
    vesk::test::JackServer server("harvo-jack-device-frozen");
    ASSERT_TRUE(server.started() && server.waitUntilReady(15s)) << server.log();

    Tone tone;
    DeviceType type("Harvo", {}, patient);
    ClosesAwaited closesAwaited;
    type.scanForDevices();
    std::unique_ptr<juce::AudioIODevice> device(type.createDevice("system", "system"));
    ASSERT_NE(device, nullptr) << server.log();
    ASSERT_EQ(device->open(firstChannels(2), firstChannels(2), 44100, 512), "");
    device->start(&tone);
    ASSERT_TRUE(blocksCome(tone));

    ASSERT_TRUE(server.freeze());
    Thawed thawed{server};
    const auto deleting = std::chrono::steady_clock::now();
    device.reset();
    EXPECT_LT(secondsSince(deleting), 1.0) << "the delete waited on the frozen server";
    EXPECT_GE(closesUnderWay(), 1);

    ASSERT_TRUE(server.thaw());
    EXPECT_TRUE(awaitCloses(30s)) << "the close did not end once the server ran again";
    EXPECT_FALSE(clientOnServer("Harvo")) << "the device's client is left on the server";
}

TEST_F(JackDeviceFrozenServerOnJack, AnOpeningNotAnsweredInTimeFailsAndClosesItsClientOnceAnswered)
{
    ASSERT_TRUE(vesk::test::JackServer::installed()) << "jackd is not installed (scripts/setup.sh)";
    vesk::test::JackServer server("harvo-jack-device-frozen");
    ASSERT_TRUE(server.started() && server.waitUntilReady(15s)) << server.log();

    Tone tone;
    // The program's window wait first, then a patient one for the opening on the thawed server.
    std::atomic<bool> windowWait{true};
    DeviceType type("Harvo", {},
                    [&]() -> std::chrono::milliseconds
                    { return windowWait.load() ? vesk::host::jack::defaultOpenWait : patient(); });
    ClosesAwaited closesAwaited;
    type.scanForDevices();
    std::unique_ptr<juce::AudioIODevice> device(type.createDevice("system", "system"));
    ASSERT_NE(device, nullptr) << server.log();

    ASSERT_TRUE(server.freeze());
    Thawed thawed{server};
    const auto opening = std::chrono::steady_clock::now();
    EXPECT_EQ(device->open(firstChannels(2), firstChannels(2), 44100, 512),
              "The JACK server did not answer in time");
    EXPECT_LT(secondsSince(opening), 1.0) << "the opening waited on the frozen server";
    EXPECT_FALSE(device->isOpen());
    EXPECT_GE(closesUnderWay(), 1) << "the late opening is not counted as under way";

    ASSERT_TRUE(server.thaw());
    EXPECT_TRUE(awaitCloses(30s)) << "the late opening did not end once the server ran again";
    EXPECT_FALSE(clientOnServer("Harvo")) << "the late opening's client is left on the server";

    windowWait.store(false);
    ASSERT_EQ(device->open(firstChannels(2), firstChannels(2), 44100, 512), "") << server.log();
    device->start(&tone);
    EXPECT_TRUE(blocksCome(tone)) << "the device does not play once the server answers";
}

// A long block's opening takes longer than the window waits every time: the opening given up on
// goes on, and the next open() of the same device takes over its client at once, rather than
// opening a second one that would come too late again.
TEST_F(JackDeviceFrozenServerOnJack, AnOpeningNotAnsweredInTimeIsTakenOverByTheNextOpening)
{
    ASSERT_TRUE(vesk::test::JackServer::installed()) << "jackd is not installed (scripts/setup.sh)";
    vesk::test::JackServer server("harvo-jack-device-frozen");
    ASSERT_TRUE(server.started() && server.waitUntilReady(15s)) << server.log();

    Tone tone;
    DeviceType type("Harvo", {});
    ClosesAwaited closesAwaited;
    type.scanForDevices();
    std::unique_ptr<juce::AudioIODevice> device(type.createDevice("system", "system"));
    ASSERT_NE(device, nullptr) << server.log();

    ASSERT_TRUE(server.freeze());
    {
        Thawed thawed{server};
        EXPECT_EQ(device->open(firstChannels(2), firstChannels(2), 44100, 512),
                  "The JACK server did not answer in time");
    }
    // Come through, kept: it holds nothing a close or an opening would wait for.
    ASSERT_TRUE(eventually([] { return clientOnServer("Harvo") && closesUnderWay() == 0; }))
        << "the late opening did not come through once the server ran again\n"
        << server.log();

    const auto opening = std::chrono::steady_clock::now();
    ASSERT_EQ(device->open(firstChannels(2), firstChannels(2), 44100, 512), "") << server.log();
    EXPECT_LT(secondsSince(opening), 0.2) << "the opening did not take the late one over";
    EXPECT_FALSE(clientOnServer("Harvo-01")) << "a second client opened beside the late one";
    device->start(&tone);
    EXPECT_TRUE(blocksCome(tone)) << "the device taken over does not play";
    device->close();
    EXPECT_TRUE(awaitCloses(30s));
    EXPECT_FALSE(clientOnServer("Harvo")) << "the device's client is left on the server";
}
