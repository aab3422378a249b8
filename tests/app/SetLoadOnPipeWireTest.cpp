// The set actions over a real engine on PipeWire's JACK, as a Debian desktop runs it (a server of
// the test's own with a null card, support/PipeWireServer.h; ctest loads PipeWire's JACK library
// for these tests): the server ends as a set whose track holds a live input loads, and comes back.
#include "AppTestSupport.h"
#include "support/FrozenServer.h"
#include "support/JackDevice.h"
#include "support/JackListener.h"
#include "support/PipeWireServer.h"
#include "support/PostedMessages.h"
#include "support/TempHome.h"

#include "app/SetActions.h"
#include "core/SetFile.h"
#include "host/AppModel.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <optional>
#include <ostream>
#include <string>
#include <thread>

namespace
{

using namespace std::chrono_literals;

template <typename Done>
bool eventually(Done done, std::chrono::milliseconds limit = 30s)
{
    vesk::test::runPostedMessagesUntil(done, limit);
    return done();
}

struct EndRow
{
    const char* name;
    int delayMs;
    int signal;
};

void PrintTo(const EndRow& row, std::ostream* out)
{
    *out << row.name;
}

// Before, as and after the set's input device opens (the load asks for it, and it opens once a
// scan has answered).
const EndRow endRows[] = {
    {"Asked0ms", 0, SIGTERM},  {"Asked10ms", 10, SIGTERM},  {"Asked100ms", 100, SIGTERM},
    {"Killed0ms", 0, SIGKILL}, {"Killed10ms", 10, SIGKILL}, {"Killed100ms", 100, SIGKILL},
};

class SetLoadOnPipeWire : public apptest::GuiTest, public ::testing::WithParamInterface<EndRow>
{
protected:
    void SetUp() override
    {
        if (!vesk::test::PipeWireServer::installed())
            FAIL() << "PipeWire is not installed (scripts/setup.sh installs it)";
        if (!vesk::test::PipeWireServer::processUsesPipeWiresJack())
            GTEST_SKIP() << "run with PipeWire's JACK library (pw-jack), as ctest does";
    }

    void TearDown() override
    {
        actions.reset();
        model.reset();
    }

    // A set folder whose first track's voice is the live input "In 1/2" of `device`.
    juce::File writeLiveSet(const std::string& device)
    {
        vesk::core::SetModel set;
        set.name = "Live";
        set.projectId = vesk::core::generateUuid();
        vesk::core::Slot slot;
        slot.name = device;
        slot.targetType = vesk::core::TargetType::AudioInput;
        slot.inputDevice = device;
        slot.inputChannelBase = 0;
        slot.presetName = "In 1/2";
        set.rack.track(0).voice = slot;
        const auto folder = home.path().getChildFile(juce::String("Live") + SetActions::extension);
        set.saveSetFolder(folder.getFullPathName().toStdString());
        return folder;
    }

    int activeInputs()
    {
        auto* device = model->engine.audioDeviceManager().getCurrentAudioDevice();
        return device != nullptr ? device->getActiveInputChannels().countNumberOfSetBits() : -1;
    }

    int activeOutputs()
    {
        auto* device = model->engine.audioDeviceManager().getCurrentAudioDevice();
        return device != nullptr ? device->getActiveOutputChannels().countNumberOfSetBits() : -1;
    }

    vesk::test::TempHome home;
    std::optional<AppModel> model;
    std::optional<SetActions> actions;
};

} // namespace

// PipeWire ends, asked to or killed, just as a set with a live input loads: the load ends as on a
// running server, the window answers, the rack stops; once the server is back the devices are
// listed again, and choosing the output again brings the output and the set's input back, heard at
// the outputs. Nothing the library still calls is deleted meanwhile (AddressSanitizer would say so).
TEST_P(SetLoadOnPipeWire, TheServerEndingAsALiveSetLoadsLeavesTheProgramRunning)
{
    const auto& row = GetParam();
    vesk::test::PipeWireServer server("harvo-set-load");
    ASSERT_TRUE(server.waitUntilReady(20s)) << server.log();

    model.emplace(AppModel::EngineStart::later);
    actions.emplace(*model);
    auto& engine = model->engine;
    engine.start();
    ASSERT_TRUE(vesk::test::openJackDevice(engine.audioDeviceManager())) << server.log();
    const std::string card = engine.currentOutputDeviceName();
    ASSERT_FALSE(card.empty());
    const auto live = writeLiveSet(card);

    std::atomic<bool> ended{false};
    std::thread ender(
        [&]
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(row.delayMs));
            server.stop(row.signal);
            ended = true;
        });
    EXPECT_EQ(actions->loadSet(live, {}).outcome, SetActions::LoadOutcome::loaded);
    // The message loop runs meanwhile, as the program's does: the set's input opens on its time.
    vesk::test::runPostedMessagesUntil([&] { return ended.load(); }, 20s);
    ender.join();
    EXPECT_LT(vesk::test::slowestAnswerWhileTheLoopRuns(1500ms), 500ms) << "the window does not answer";
    EXPECT_TRUE(eventually([&] { return !engine.audioRunning(); }, 10s)) << "the rack still runs";

    server.restart();
    ASSERT_TRUE(server.waitUntilReady(20s)) << server.log();
    // As Setup's refresh does: the scans made while the server was gone listed nothing.
    engine.scanAudioDevices();
    EXPECT_TRUE(eventually(
        [&]
        {
            const auto names = engine.outputDeviceNames();
            return std::find(names.begin(), names.end(), card) != names.end();
        }))
        << "the devices are not listed again";
    engine.setAudioOutputDevice(card, model->host, model->set.rack);
    ASSERT_TRUE(eventually([&] { return !engine.deviceChoicePending() && engine.audioRunning(); }))
        << "the output chosen again does not play";
    EXPECT_EQ(engine.currentInputDeviceName(), card) << "the set's live input did not come back";
    // The card's capture and monitor pairs open together, as every input of a device does.
    EXPECT_TRUE(eventually([&] { return activeInputs() >= 2; }, 10s)) << "the set's input is not open";
    // The card's ports appear one by one as the server comes back: a device made meanwhile had no
    // outputs, and is made again.
    EXPECT_TRUE(eventually([&] { return activeOutputs() == 2; }, 10s)) << "the output chosen again is silent";

    vesk::test::Source source(0.25f, "pipewire-source");
    vesk::test::Listener listener("pipewire-listener");
    ASSERT_TRUE(source.isOpen() && listener.isOpen()) << server.log();
    ASSERT_TRUE(listener.connectToProgram(std::vector<std::string>{card, "pipewire-source"}));
    ASSERT_EQ(source.connectToProgram({card}), 2);
    EXPECT_GT(listener.peakOfNextSound(300ms, 10s, 0.05f), 0.1f)
        << "the set's input is not heard at the outputs";
    actions.reset();
    model.reset();
}

INSTANTIATE_TEST_SUITE_P(Rows, SetLoadOnPipeWire, ::testing::ValuesIn(endRows),
                         [](const ::testing::TestParamInfo<EndRow>& row)
                         { return std::string(row.param.name); });
