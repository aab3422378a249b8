// The set actions over a real engine on a JACK server of the test's own, frozen (SIGSTOP) as a
// server that stops answering is: a set whose track holds a live input asks for its input device,
// and neither the load nor anything after it may wait on the server.
#include "AppTestSupport.h"
#include "support/FrozenServer.h"
#include "support/JackDevice.h"
#include "support/JackListener.h"
#include "support/JackServer.h"
#include "support/OwnJackClients.h"
#include "support/PostedMessages.h"
#include "support/TempHome.h"

#include "app/SetActions.h"
#include "core/SetFile.h"
#include "host/AppModel.h"
#include "host/TestPlugins.h"
#include "host/jack/Device.h"
#include "host/jack/Hooks.h"

#include <jack/jack.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <future>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace
{

using namespace std::chrono_literals;
using vesk::test::slowestAnswerDuring;
using vesk::test::ThawAfter;

template <typename Done>
bool eventually(Done done, std::chrono::milliseconds limit = 30s)
{
    vesk::test::runPostedMessagesUntil(done, limit);
    return done();
}

// How many of the server's capture ports feed a port of another client (the program's inputs),
// as a JACK client of the test's own sees it. Only while the server answers.
int captureConnections()
{
    jack_client_t* client = vesk::test::openOwnJackClient("set-load-probe");
    if (client == nullptr)
        return -1;
    int count = 0;
    for (const char* capture : {"system:capture_1", "system:capture_2"})
    {
        const char** others = jack_port_get_all_connections(client, jack_port_by_name(client, capture));
        for (int i = 0; others != nullptr && others[i] != nullptr; ++i)
            count += std::string(others[i]).rfind("system:", 0) != 0 ? 1 : 0;
        if (others != nullptr)
            jack_free(others);
    }
    vesk::test::closeOwnJackClient(client);
    return count;
}

class SetLoadOnJack : public apptest::GuiTest
{
protected:
    void SetUp() override
    {
        if (!vesk::test::JackServer::installed())
            FAIL() << "jackd is not installed (scripts/setup.sh installs jackd2)";
        server = std::make_unique<vesk::test::JackServer>("harvo-set-load");
        ASSERT_TRUE(server->started());
        ASSERT_TRUE(server->waitUntilReady(15s)) << "jackd did not come up:\n" << server->log();
        live = writeSet("Live", "system");
        plain = writeSet("Plain", "");
    }

    void TearDown() override
    {
        actions.reset();
        model.reset();
    }

    // A set folder whose first track's voice is a live input of `device` (none when empty).
    juce::File writeSet(const std::string& name, const std::string& device)
    {
        vesk::core::SetModel set;
        set.name = name;
        set.projectId = vesk::core::generateUuid();
        if (!device.empty())
        {
            vesk::core::Slot slot;
            slot.name = device;
            slot.targetType = vesk::core::TargetType::AudioInput;
            slot.inputDevice = device;
            slot.inputChannelBase = 0;
            slot.presetName = "In 1/2";
            set.rack.track(0).voice = slot;
        }
        const auto folder = home.path().getChildFile(juce::String(name) + SetActions::extension);
        set.saveSetFolder(folder.getFullPathName().toStdString());
        return folder;
    }

    // A model whose engine is not started yet, and the set actions on it.
    void makeModel()
    {
        actions.reset();
        model.reset();
        model.emplace(AppModel::EngineStart::later);
        actions.emplace(*model);
    }

    // The model's engine playing on the server's device, as before any freeze; its devices' and
    // scans' clients reach `hooks`.
    void playOnTheServer(vesk::host::jack::Hooks hooks = {})
    {
        makeModel();
        model->engine.setJackHooks(std::move(hooks));
        model->engine.start();
        ASSERT_TRUE(vesk::test::openJackDevice(model->engine.audioDeviceManager())) << server->log();
        ASSERT_TRUE(blocksRun());
    }

    bool blocksRun()
    {
        auto* master = model->engine.masterProcessor();
        if (master == nullptr)
            return false;
        const auto before = master->blocksStarted();
        return eventually([&] { return master->blocksStarted() >= before + 4; });
    }

    // The server started again after its end, and the output chosen again: the device plays.
    void reconnectOnceTheServerIsBack()
    {
        server->restart();
        ASSERT_TRUE(server->waitUntilReady(15s)) << "jackd did not come back:\n" << server->log();
        auto& engine = model->engine;
        engine.setAudioOutputDevice("system", model->host, model->set.rack);
        EXPECT_TRUE(eventually([&] { return !engine.deviceChoicePending() && engine.audioRunning(); }))
            << server->log();
        EXPECT_TRUE(blocksRun()) << "no blocks after the reconnection:\n" << server->log();
    }

    // The model gone, and its JACK clients' closes (and late openings) done: their hooks refer to
    // the test's own objects.
    void endAndAwaitCloses()
    {
        actions.reset();
        model.reset();
        EXPECT_TRUE(vesk::host::jack::awaitCloses(15s)) << "a close of the program's clients hangs";
    }

    int activeInputs()
    {
        auto* device = model->engine.audioDeviceManager().getCurrentAudioDevice();
        return device != nullptr ? device->getActiveInputChannels().countNumberOfSetBits() : -1;
    }

    vesk::test::TempHome home;
    std::unique_ptr<vesk::test::JackServer> server;
    std::optional<AppModel> model;
    std::optional<SetActions> actions;
    juce::File live;
    juce::File plain;
};

// A set sounding, the server frozen, and a set whose track holds a live input on "system" loaded:
// the load returns at once, the window answers (a posted message runs within half a second,
// again and again) and says that the audio devices do not answer; once the server goes on the
// set's input opens and is connected.
TEST_F(SetLoadOnJack, ASetWithALiveInputLoadedOnAFrozenServerHoldsNothingAndItsInputOpensLater)
{
    playOnTheServer();
    ASSERT_EQ(captureConnections(), 0);

    ASSERT_TRUE(server->freeze());
    {
        ThawAfter thawer(*server, 5s);
        const auto result = actions->loadSet(live, {});
        EXPECT_FALSE(thawer.done()) << "the set's load waited on the frozen server";
        EXPECT_EQ(result.outcome, SetActions::LoadOutcome::loaded) << result.notice;
    }
    EXPECT_LT(slowestAnswerDuring(2500ms), 500ms) << "the window does not answer";
    EXPECT_FALSE(model->engine.audioDevicesAnswering()) << "the musician is not told";

    ASSERT_TRUE(server->thaw());
    EXPECT_TRUE(
        eventually([&] { return model->engine.currentInputDeviceName() == "system" && activeInputs() == 2; }))
        << "the set's input does not open:\n"
        << server->log();
    EXPECT_EQ(captureConnections(), 2) << "the set's input is not connected";
    EXPECT_TRUE(blocksRun());
}

// A set with a live input loaded while the device's opening still waits (the first scan, or a
// device change, on a frozen server), then replaced before the server answers: its input choice
// ends with it, whether another set or a new set replaces it. The device opens without that input.
TEST_F(SetLoadOnJack, AnInputChoiceEndsWithItsSet)
{
    enum class Replacement
    {
        otherSet,
        newSet,
    };
    struct Case
    {
        const char* what;
        Replacement replacement;
        bool openedFirst; // the device opened before the server froze
    };
    for (const Case c :
         {Case{"another set, before the first opening", Replacement::otherSet, false},
          Case{"a new set, before the first opening", Replacement::newSet, false},
          Case{"another set, while the server is frozen under a playing device", Replacement::otherSet, true},
          Case{"a new set, while the server is frozen under a playing device", Replacement::newSet, true}})
    {
        SCOPED_TRACE(c.what);
        if (c.openedFirst)
        {
            playOnTheServer();
            ASSERT_TRUE(server->freeze());
        }
        else
        {
            makeModel();
            ASSERT_TRUE(server->freeze());
            model->engine.start(JuceAudioEngine::DeviceOpening::afterScan);
        }
        {
            ThawAfter thawer(*server, 5s);
            EXPECT_EQ(actions->loadSet(live, {}).outcome, SetActions::LoadOutcome::loaded);
            if (c.replacement == Replacement::otherSet)
                EXPECT_EQ(actions->loadSet(plain, live).outcome, SetActions::LoadOutcome::loaded);
            else
                actions->newSet();
            EXPECT_FALSE(thawer.done()) << "a set action waited on the frozen server";
        }
        ASSERT_TRUE(server->thaw());

        // The device runs, and every scan under way has answered: a choice still kept would have
        // been carried out by now.
        auto& engine = model->engine;
        ASSERT_TRUE(eventually(
            [&]
            {
                return !engine.deviceOpeningPending() && engine.audioRunning() &&
                       engine.audioDeviceScanState() == vesk::host::AudioDeviceScan::State::idle;
            }))
            << server->log();
        vesk::test::runPostedMessagesUntil([] { return false; }, 500ms);
        EXPECT_EQ(activeInputs(), 0) << "the replaced set's input opened";
        EXPECT_EQ(captureConnections(), 0) << "the replaced set's input is connected";
        EXPECT_TRUE(blocksRun());
    }
}

// The server ends, asked to (SIGTERM) or killed, just as a set is loaded (one whose track holds a
// live input, which asks for the input device) or saved (with an instrument playing, whose state the
// save has the audio thread bring up to date): the action ends as it would on a running server, the
// window answers while the server ends, the rack stops, and the device chosen again once the server
// is back plays. Nothing the JACK library still calls is deleted meanwhile (AddressSanitizer would
// say so).
TEST_F(SetLoadOnJack, TheServerEndingAsASetIsLoadedOrSavedLeavesTheProgramRunning)
{
    struct Case
    {
        const char* what;
        int signal;
        bool save;
    };
    for (const Case c : {Case{"a load, the server asked to end", SIGTERM, false},
                         Case{"a save, the server asked to end", SIGTERM, true},
                         Case{"a load, the server killed", SIGKILL, false},
                         Case{"a save, the server killed", SIGKILL, true}})
    {
        SCOPED_TRACE(c.what);
        playOnTheServer();
        auto& engine = model->engine;
        if (c.save)
        {
            std::string name;
            std::vector<vesk::core::ParameterDescriptor> descriptors;
            const vesk::core::SlotRef voice{vesk::core::SlotKind::Voice, 0};
            ASSERT_TRUE(model->host.loadPlugin(0, voice, harvo::test::synthBundle(), name, descriptors));
            vesk::core::Slot slot;
            slot.name = name;
            slot.targetType = vesk::core::TargetType::VstInstrument;
            slot.identityFormat = "VST3";
            slot.identityPath = harvo::test::synthBundle().toStdString();
            model->set.rack.track(0).voice = slot;
            engine.rebuildGraph(model->host, model->set.rack);
            model->host.setParameter(0, voice, "p0", 0.25f);
            ASSERT_TRUE(blocksRun());
        }

        // The end comes while the action is under way.
        std::thread ender(
            [this, signal = c.signal]
            {
                std::this_thread::sleep_for(10ms);
                ::kill(server->processId(), signal);
            });
        const auto saved = home.path().getChildFile(juce::String("Saved ") + c.what + SetActions::extension);
        if (c.save)
        {
            const auto outcome = actions->saveSet(saved, {});
            EXPECT_EQ(outcome.folder, saved) << outcome.notice;
            EXPECT_TRUE(saved.getChildFile("project.json").existsAsFile());
        }
        else
        {
            EXPECT_EQ(actions->loadSet(live, {}).outcome, SetActions::LoadOutcome::loaded);
        }
        ender.join();
        // The message loop runs without a pause while the server ends, as the program's does.
        auto reaped = std::async(std::launch::async, [this] { return server->stop(); });
        EXPECT_LT(vesk::test::slowestAnswerWhileTheLoopRuns(1500ms), 500ms) << "the window does not answer";
        ASSERT_TRUE(reaped.get()) << "the server did not end";
        EXPECT_TRUE(eventually([&] { return !engine.audioRunning(); }, 10s)) << "the rack still runs";

        reconnectOnceTheServerIsBack();
    }
}

} // namespace

namespace
{

// The server ends a moment after a set whose track holds a live input is loaded: before, as and
// after that input's device opens (the load asks for it, and it opens once a scan has answered).
struct SweepRow
{
    const char* name;
    int delayMs;
    int signal;
};

const SweepRow sweepRows[] = {
    {"At0ms", 0, SIGTERM},         {"At1ms", 1, SIGTERM},           {"At3ms", 3, SIGTERM},
    {"At10ms", 10, SIGTERM},       {"At100ms", 100, SIGTERM},       {"At1000ms", 1000, SIGTERM},
    {"At0msKilled", 0, SIGKILL},   {"At1msKilled", 1, SIGKILL},     {"At3msKilled", 3, SIGKILL},
    {"At10msKilled", 10, SIGKILL}, {"At100msKilled", 100, SIGKILL}, {"At1000msKilled", 1000, SIGKILL},
};

void PrintTo(const SweepRow& row, std::ostream* out)
{
    *out << row.name;
}

class SetLoadSweepOnJack : public SetLoadOnJack, public ::testing::WithParamInterface<SweepRow>
{
};

} // namespace

// Whenever the server ends, the device shows as stopped, scans and the engine's looks at the ports
// go on, the device chosen again once the server is back plays with the set's input open, and the
// program quits cleanly: no call reaches a client the JACK library has freed (AddressSanitizer
// would say so).
TEST_P(SetLoadSweepOnJack, TheServerEndingAfterALiveSetsLoadLeavesTheProgramRunning)
{
    const auto& row = GetParam();
    playOnTheServer();
    auto& engine = model->engine;
    const auto pid = server->processId();
    std::atomic<bool> sent{false};
    std::thread ender(
        [&row, pid, &sent]
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(row.delayMs));
            ::kill(pid, row.signal);
            sent = true;
        });
    EXPECT_EQ(actions->loadSet(live, {}).outcome, SetActions::LoadOutcome::loaded);
    // The message loop runs meanwhile, as the program's does: the set's input opens on its time.
    vesk::test::runPostedMessagesUntil([&] { return sent.load(); }, 10s);
    ender.join();
    auto reaped = std::async(std::launch::async, [this] { return server->stop(); });
    EXPECT_LT(vesk::test::slowestAnswerWhileTheLoopRuns(1500ms), 500ms) << "the window does not answer";
    ASSERT_TRUE(reaped.get()) << "the server did not end";
    engine.scanAudioDevices();
    EXPECT_TRUE(eventually([&] { return !engine.audioRunning(); }, 10s)) << "the device is kept as playing";
    EXPECT_EQ(engine.currentOutputDeviceName(), "system") << "the device's name is lost";
    vesk::test::runPostedMessagesUntil([] { return false; }, 1000ms);

    reconnectOnceTheServerIsBack();
    // The set's track plays its live input again: the input opens with the output chosen again,
    // whether it had opened before the end or the end cut its opening off.
    EXPECT_TRUE(eventually([&] { return activeInputs() == 2; }, 10s)) << "the set's input is not open";
    EXPECT_EQ(captureConnections(), 2) << "the set's input is not connected";
    // And what reaches it is heard at the outputs, through the set's track.
    vesk::test::Source source(0.25f, "sweep-source");
    vesk::test::Listener listener("sweep-listener");
    ASSERT_TRUE(source.isOpen() && listener.isOpen()) << server->log();
    ASSERT_TRUE(listener.connectToProgram("sweep-source"));
    EXPECT_LT(listener.peakOver(300ms), 0.001f) << "the outputs sound before the source plays into the input";
    ASSERT_EQ(source.connectToProgram(), 2);
    EXPECT_GT(listener.peakOfNextSound(300ms, 10s), 0.1f) << "the set's input is not heard at the outputs";
    endAndAwaitCloses();
}

INSTANTIATE_TEST_SUITE_P(Rows, SetLoadSweepOnJack, ::testing::ValuesIn(sweepRows),
                         [](const ::testing::TestParamInfo<SweepRow>& row)
                         { return std::string(row.param.name); });

namespace
{

// Which client closes, and where, as the server's end is handed over on the JACK library's thread.
enum class Closing
{
    setupChoice, // a device chosen in Setup replaces the device that plays (the message thread)
    setsInput,   // a loaded set's live input replaces it (the message thread)
    scansClient, // a scan of the audio devices lets go of the device's client it looked through (the
                 // scan's thread)
    quit,        // the program quits (the message thread)
};

struct ClosingRow
{
    const char* name;
    Closing closing;
    int signal;
    // The end comes before the client's callbacks are handed back (its deactivation), not after.
    bool beforeDeactivation = false;
};

const ClosingRow closingRows[] = {
    {"SetupChoice", Closing::setupChoice, SIGTERM},
    {"SetupChoiceKilled", Closing::setupChoice, SIGKILL},
    {"SetupChoiceBeforeDeactivation", Closing::setupChoice, SIGTERM, true},
    {"SetupChoiceBeforeDeactivationKilled", Closing::setupChoice, SIGKILL, true},
    {"QuitBeforeDeactivationKilled", Closing::quit, SIGKILL, true},
    {"SetsInput", Closing::setsInput, SIGTERM},
    {"SetsInputKilled", Closing::setsInput, SIGKILL},
    {"ScansClient", Closing::scansClient, SIGTERM},
    {"ScansClientKilled", Closing::scansClient, SIGKILL},
    {"Quit", Closing::quit, SIGTERM},
    {"QuitKilled", Closing::quit, SIGKILL},
};

void PrintTo(const ClosingRow& row, std::ostream* out)
{
    *out << row.name;
}

// Ends the server as the library is about to close a client of the program's (the device's), or
// as a scan is about to let go of the client it looked through, and holds the close back until the
// device has noted the end on the library's thread; that note is then held for as long as the
// close could still be under way, so that the two overlap: the library's close of a client ends
// the client's threads, the one telling the end among them. A scan goes on once the server is
// gone, whether the device has heard of it yet or not.
struct EndAsAClientCloses
{
    vesk::test::JackServer& server;
    int signal;
    bool deviceTold = true;
    bool beforeDeactivation = false;
    std::atomic<bool> armed{false};
    std::atomic<bool> ended{false};
    std::atomic<bool> handingOver{false};
    std::atomic<bool> closeGoesOn{false};

    // The note held: the program's code a note runs may not be unwound, and neither is this.
    static void holdHandOver() noexcept
    {
        const auto until = std::chrono::steady_clock::now() + 200ms;
        while (std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(1ms);
    }

    vesk::host::jack::Hooks hooks()
    {
        vesk::host::jack::Hooks hooks;
        hooks.afterServerEndNoted = [this]
        {
            if (!ended.load())
                return;
            handingOver = true;
            holdHandOver();
        };
        auto& closing = !deviceTold          ? hooks.beforeScanLetsGo
                        : beforeDeactivation ? hooks.beforeDeactivation
                                             : hooks.beforeClientClose;
        closing = [this]
        {
            if (!armed.exchange(false))
                return;
            // Noted first: the end may be told before kill returns.
            ended = true;
            ::kill(server.processId(), signal);
            if (!deviceTold)
            {
                EXPECT_TRUE(server.stop()) << "the server did not end";
            }
            const auto limit = std::chrono::steady_clock::now() + 10s;
            while (deviceTold && !handingOver.load() && std::chrono::steady_clock::now() < limit)
                std::this_thread::sleep_for(1ms);
            closeGoesOn = true;
        };
        return hooks;
    }
};

class ServerEndAsADeviceClosesOnJack : public SetLoadOnJack, public ::testing::WithParamInterface<ClosingRow>
{
};

} // namespace

// The server ends, asked to or killed, while a client closes on one thread (a device replaced by a
// choice in Setup or a set's live input, a scan letting go of the client it looked through, the
// device at the quit) and the
// server's end is handed over on the library's thread. The library ends a client's threads as it
// closes it: the one handing the end over must not be cut inside the program's code. The process
// runs on, the window answers, the device chosen again once the server is back plays blocks, and
// the quit ends cleanly.
TEST_P(ServerEndAsADeviceClosesOnJack, LeavesTheProgramRunning)
{
    const auto& row = GetParam();
    EndAsAClientCloses ender{*server, row.signal, row.closing != Closing::scansClient,
                             row.beforeDeactivation};
    playOnTheServer(ender.hooks());
    {
        ender.armed = true;
        switch (row.closing)
        {
            case Closing::setupChoice:
                model->engine.setAudioInputDevice("system", model->host, model->set.rack);
                break;
            case Closing::setsInput:
                EXPECT_EQ(actions->loadSet(live, {}).outcome, SetActions::LoadOutcome::loaded);
                break;
            case Closing::scansClient:
                model->engine.scanAudioDevices();
                break;
            case Closing::quit:
                actions.reset();
                model.reset();
                break;
        }
        vesk::test::runPostedMessagesUntil([&] { return ender.closeGoesOn.load(); }, 30s);
        ASSERT_TRUE(ender.closeGoesOn.load()) << "the client never closed";
        if (ender.deviceTold)
        {
            EXPECT_TRUE(ender.handingOver.load()) << "the end was not told as the client closed";
        }
        auto reaped = std::async(std::launch::async, [this] { return server->stop(); });
        EXPECT_LT(vesk::test::slowestAnswerWhileTheLoopRuns(1500ms), 500ms) << "the window does not answer";
        ASSERT_TRUE(reaped.get()) << "the server did not end";
    }

    if (row.closing == Closing::quit)
    {
        // The next start plays on the server come back.
        server->restart();
        ASSERT_TRUE(server->waitUntilReady(15s)) << "jackd did not come back:\n" << server->log();
        playOnTheServer();
    }
    else
    {
        model->engine.scanAudioDevices();
        EXPECT_TRUE(eventually([&] { return !model->engine.audioRunning(); }, 10s)) << "the rack still runs";
        reconnectOnceTheServerIsBack();
    }
    endAndAwaitCloses();
}

INSTANTIATE_TEST_SUITE_P(Rows, ServerEndAsADeviceClosesOnJack, ::testing::ValuesIn(closingRows),
                         [](const ::testing::TestParamInfo<ClosingRow>& row)
                         { return std::string(row.param.name); });

namespace
{

// A server that stops answering (frozen) as the device the program plays on closes, replaced by a
// choice in Setup or by a loaded set's live input; then it goes on, or it is killed and started
// again. jackd asked to end answers a client's close only ten client timeouts later, and a frozen
// server is that wait made as long as the test likes.
struct FrozenCloseRow
{
    const char* name;
    Closing closing;
    bool killed;
};

const FrozenCloseRow frozenCloseRows[] = {
    {"SetupChoiceThawed", Closing::setupChoice, false},
    {"SetupChoiceKilled", Closing::setupChoice, true},
    {"SetsInputThawed", Closing::setsInput, false},
    {"SetsInputKilled", Closing::setsInput, true},
};

void PrintTo(const FrozenCloseRow& row, std::ostream* out)
{
    *out << row.name;
}

// Freezes the server as the library is about to close the device's client.
struct FreezeAsTheDeviceCloses
{
    vesk::test::JackServer& server;
    std::atomic<bool> armed{false};
    std::atomic<bool> frozen{false};

    vesk::host::jack::Hooks hooks()
    {
        vesk::host::jack::Hooks hooks;
        hooks.beforeClientClose = [this]
        {
            if (armed.exchange(false))
                frozen = server.freeze();
        };
        return hooks;
    }
};

class ServerFrozenAsADeviceClosesOnJack : public SetLoadOnJack,
                                          public ::testing::WithParamInterface<FrozenCloseRow>
{
};

} // namespace

// The window answers while the old device's close waits on the server, the musician is told that
// the audio devices do not answer, and the device chosen opens, with the set's input, once the
// server answers again (or, killed, once it is back and the output is chosen again).
TEST_P(ServerFrozenAsADeviceClosesOnJack, LeavesTheWindowAnsweringAndTheChoiceOpensLater)
{
    const auto& row = GetParam();
    FreezeAsTheDeviceCloses freezer{*server};
    playOnTheServer(freezer.hooks());
    auto& engine = model->engine;
    {
        // Should the close wait on this thread, the server goes on after a while, and the slowest
        // answer tells.
        ThawAfter thawer(*server, 6s);
        freezer.armed = true;
        if (row.closing == Closing::setupChoice)
            engine.setAudioInputDevice("system", model->host, model->set.rack);
        else
            EXPECT_EQ(actions->loadSet(live, {}).outcome, SetActions::LoadOutcome::loaded);
        EXPECT_LT(slowestAnswerDuring(3000ms), 500ms) << "the window waits on the device's close";
        EXPECT_FALSE(thawer.done()) << "the close held the message thread until the server went on";
    }
    ASSERT_TRUE(freezer.frozen.load()) << "the device never closed";
    EXPECT_TRUE(eventually([&] { return !engine.audioDevicesAnswering(); }, 10s))
        << "the musician is not told";
    EXPECT_TRUE(engine.deviceChoicePending()) << "the choice was dropped";

    if (!row.killed)
    {
        ASSERT_TRUE(server->thaw());
        EXPECT_TRUE(eventually([&] { return !engine.deviceChoicePending() && activeInputs() == 2; }))
            << "the input chosen does not open:\n"
            << server->log();
        EXPECT_TRUE(blocksRun());
    }
    else
    {
        ::kill(server->processId(), SIGKILL);
        ASSERT_TRUE(server->stop()) << "the server did not end";
        EXPECT_TRUE(eventually([&] { return !engine.deviceChoicePending(); }, 30s)) << "the choice hangs";
        EXPECT_FALSE(engine.audioRunning());
        reconnectOnceTheServerIsBack();
        EXPECT_TRUE(eventually([&] { return activeInputs() == 2; }, 10s)) << "the input chosen is not open";
    }
    EXPECT_EQ(captureConnections(), 2) << "the input chosen is not connected";
    EXPECT_TRUE(eventually([] { return vesk::host::jack::closesUnderWay() == 0; }, 10s));
    endAndAwaitCloses();
}

INSTANTIATE_TEST_SUITE_P(Rows, ServerFrozenAsADeviceClosesOnJack, ::testing::ValuesIn(frozenCloseRows),
                         [](const ::testing::TestParamInfo<FrozenCloseRow>& row)
                         { return std::string(row.param.name); });

namespace
{

// The same as the new device opens, replacing the one the program plays on: the server freezes
// right after the library has opened the new client (its ports, its activation and its connections
// still to ask for), or as the device is about to activate it. jackd asked to end answers an
// activation as late as a close.
enum class OpeningStep
{
    clientOpened, // the library has opened the client
    activating,   // the device is about to activate it
};

struct FrozenOpeningRow
{
    const char* name;
    Closing choice;
    OpeningStep step;
    bool killed;
};

const FrozenOpeningRow frozenOpeningRows[] = {
    {"SetupChoiceOpenedThawed", Closing::setupChoice, OpeningStep::clientOpened, false},
    {"SetupChoiceActivatingKilled", Closing::setupChoice, OpeningStep::activating, true},
    {"SetsInputOpenedKilled", Closing::setsInput, OpeningStep::clientOpened, true},
    {"SetsInputActivatingThawed", Closing::setsInput, OpeningStep::activating, false},
};

void PrintTo(const FrozenOpeningRow& row, std::ostream* out)
{
    *out << row.name;
}

// Freezes the server at the row's step of the new device's opening.
struct FreezeAsTheDeviceOpens
{
    vesk::test::JackServer& server;
    OpeningStep at;
    std::atomic<bool> armed{false};
    std::atomic<bool> frozen{false};

    void reached(OpeningStep step)
    {
        if (step == at && armed.exchange(false))
            frozen = server.freeze();
    }

    vesk::host::jack::Hooks hooks()
    {
        vesk::host::jack::Hooks hooks;
        hooks.afterClientOpen = [this] { reached(OpeningStep::clientOpened); };
        hooks.beforeActivation = [this] { reached(OpeningStep::activating); };
        return hooks;
    }
};

class ServerFrozenAsADeviceOpensOnJack : public SetLoadOnJack,
                                         public ::testing::WithParamInterface<FrozenOpeningRow>
{
};

} // namespace

// The window answers while the new device's opening waits on the server, the musician is told that
// the audio devices do not answer, and the device chosen plays, with the set's input, once the
// server answers again (or, killed, once it is back and the output is chosen again).
TEST_P(ServerFrozenAsADeviceOpensOnJack, LeavesTheWindowAnsweringAndTheDevicePlaysLater)
{
    const auto& row = GetParam();
    FreezeAsTheDeviceOpens freezer{*server, row.step};
    playOnTheServer(freezer.hooks());
    auto& engine = model->engine;
    {
        // Should the opening wait on this thread, the server goes on after a while, and the slowest
        // answer tells.
        ThawAfter thawer(*server, 6s);
        freezer.armed = true;
        if (row.choice == Closing::setupChoice)
            engine.setAudioInputDevice("system", model->host, model->set.rack);
        else
            EXPECT_EQ(actions->loadSet(live, {}).outcome, SetActions::LoadOutcome::loaded);
        EXPECT_LT(slowestAnswerDuring(3000ms), 500ms) << "the window waits on the device's opening";
        EXPECT_FALSE(thawer.done()) << "the opening held the message thread until the server went on";
    }
    ASSERT_TRUE(freezer.frozen.load()) << "the device never opened";
    // The scan that tells has its time to answer from the moment the frozen step is reached, which
    // a close slowed by a loaded server puts off (the choice then waits for a scan of its own first).
    EXPECT_TRUE(eventually([&] { return !engine.audioDevicesAnswering(); }, 10s))
        << "the musician is not told";
    EXPECT_FALSE(engine.audioRunning());
    EXPECT_EQ(engine.inputChoiceWaiting(), std::optional<std::string>("system"))
        << "Setup does not say that the input waits for the server";

    if (!row.killed)
    {
        ASSERT_TRUE(server->thaw());
        EXPECT_TRUE(eventually([&] { return engine.audioRunning() && activeInputs() == 2; }))
            << "the input chosen does not open:\n"
            << server->log();
        EXPECT_TRUE(blocksRun());
    }
    else
    {
        ::kill(server->processId(), SIGKILL);
        ASSERT_TRUE(server->stop()) << "the server did not end";
        EXPECT_TRUE(eventually([&] { return vesk::host::jack::closesUnderWay() == 0; }, 30s))
            << "the opening hangs";
        reconnectOnceTheServerIsBack();
        EXPECT_TRUE(eventually([&] { return activeInputs() == 2; }, 10s)) << "the input chosen is not open";
    }
    EXPECT_EQ(captureConnections(), 2) << "the input chosen is not connected";
    EXPECT_TRUE(eventually([] { return vesk::host::jack::closesUnderWay() == 0; }, 10s));
    endAndAwaitCloses();
}

INSTANTIATE_TEST_SUITE_P(Rows, ServerFrozenAsADeviceOpensOnJack, ::testing::ValuesIn(frozenOpeningRows),
                         [](const ::testing::TestParamInfo<FrozenOpeningRow>& row)
                         { return std::string(row.param.name); });

namespace
{

// A server slow to answer (loaded, say) takes more than half of the quarter second the message
// thread may wait to close the device the program plays on, and then stops answering as the new
// device opens.
constexpr auto slowClose = 150ms;

using Clock = std::chrono::steady_clock;

struct SlowCloseThenFrozenOpening
{
    vesk::test::JackServer& server;
    std::atomic<bool> armed{false};
    std::atomic<bool> frozen{false};
    // When the old device's close began: the choice's wait had begun already.
    std::atomic<Clock::rep> closing{0};

    vesk::host::jack::Hooks hooks()
    {
        vesk::host::jack::Hooks hooks;
        hooks.beforeClientClose = [this]
        {
            if (!armed.load())
                return;
            Clock::rep none = 0;
            closing.compare_exchange_strong(none, Clock::now().time_since_epoch().count());
            std::this_thread::sleep_for(slowClose);
        };
        hooks.afterClientOpen = [this]
        {
            if (armed.exchange(false))
                frozen = server.freeze();
        };
        return hooks;
    }
};

// What the message thread says as it goes on without a device: when it left the opening to the
// server, and whether the close had outlasted its wait before. Any thread may log; every line is
// still written out for the test's log.
class WaitsLeftToTheServer : public juce::Logger
{
public:
    WaitsLeftToTheServer() { juce::Logger::setCurrentLogger(this); }
    ~WaitsLeftToTheServer() override { juce::Logger::setCurrentLogger(nullptr); }
    WaitsLeftToTheServer(const WaitsLeftToTheServer&) = delete;
    WaitsLeftToTheServer& operator=(const WaitsLeftToTheServer&) = delete;

    void logMessage(const juce::String& message) override
    {
        std::cerr << message << std::endl;
        if (message.contains("the audio device closes once its server answers"))
            closeLeft = true;
        if (message.contains("the audio device opens once its server answers"))
        {
            Clock::rep none = 0;
            openingLeft.compare_exchange_strong(none, Clock::now().time_since_epoch().count());
        }
    }

    std::atomic<bool> closeLeft{false};
    std::atomic<Clock::rep> openingLeft{0};
};

void PrintTo(Closing closing, std::ostream* out)
{
    *out << (closing == Closing::setupChoice ? "a choice in Setup" : "a set's live input");
}

class SlowCloseThenFrozenOpeningOnJack : public SetLoadOnJack, public ::testing::WithParamInterface<Closing>
{
};

} // namespace

// The old device's close and the new one's opening share the message thread's wait: one after the
// other, each up to its own limit, they held the window for twice that, past what it may take.
TEST_P(SlowCloseThenFrozenOpeningOnJack, HoldTheWindowNoLongerThanOneWait)
{
    SlowCloseThenFrozenOpening hooks{*server};
    playOnTheServer(hooks.hooks());
    auto& engine = model->engine;
    WaitsLeftToTheServer leftToTheServer;
    std::chrono::milliseconds held{0};
    {
        ThawAfter thawer(*server, 6s);
        hooks.armed = true;
        const auto began = std::chrono::steady_clock::now();
        if (GetParam() == Closing::setupChoice)
            engine.setAudioInputDevice("system", model->host, model->set.rack);
        else
            EXPECT_EQ(actions->loadSet(live, {}).outcome, SetActions::LoadOutcome::loaded);
        held =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began);
        // A choice that waited for a scan is carried out as the scan answers.
        held = std::max(held, slowestAnswerDuring(2000ms));
        // A close that outlasted its wait on a loaded machine leaves the new device's opening to
        // the scan that follows: the hook stays until that opening came.
        if (leftToTheServer.closeLeft.load())
            eventually([&] { return hooks.frozen.load(); }, 3s);
        EXPECT_FALSE(thawer.done()) << "the opening held the message thread until the server went on";
    }
    ASSERT_TRUE(hooks.frozen.load()) << "the new device never opened";
    ASSERT_NE(hooks.closing.load(), 0);
    ASSERT_NE(leftToTheServer.openingLeft.load(), 0)
        << "the message thread never went on without the opening";
    // From the close's beginning to the moment the message thread went on without the opening: the
    // rest of a set's load is the window's own work, which a loaded machine stretches. Each wait up
    // to its own limit comes to slowClose, the close's own time and the whole limit, always more
    // than slowClose and the limit; the shared wait leaves the difference to the work between the
    // two waits and to a loaded machine's latency. A close that outlasted the wait on a loaded
    // machine left the opening to a later turn of the message thread, with a wait of its own: then
    // only the window's answer is checked.
    if (!leftToTheServer.closeLeft.load())
    {
        const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(
            Clock::duration(leftToTheServer.openingLeft.load() - hooks.closing.load()));
        EXPECT_LT(waited, slowClose + JuceAudioEngine::closeWaitOnTheMessageThread)
            << "the close and the opening each waited the whole limit";
    }
    EXPECT_LT(held, 500ms) << "the window does not answer";
    ASSERT_TRUE(server->thaw());
    EXPECT_TRUE(eventually([&] { return engine.audioRunning() && activeInputs() == 2; }))
        << "the input chosen does not open:\n"
        << server->log();
    EXPECT_EQ(captureConnections(), 2) << "the input chosen is not connected";
    endAndAwaitCloses();
}

INSTANTIATE_TEST_SUITE_P(Rows, SlowCloseThenFrozenOpeningOnJack,
                         ::testing::Values(Closing::setupChoice, Closing::setsInput),
                         [](const ::testing::TestParamInfo<Closing>& row)
                         { return row.param == Closing::setupChoice ? "SetupChoice" : "SetsInput"; });
