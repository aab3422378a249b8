// The scan of the audio devices on a thread of its own: device types that stand in for real ones
// answer at once or wait behind a gate, as the JACK type waits on a server that does not answer.
#include "host/AudioDeviceScan.h"
#include "support/PostedMessages.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace
{

using vesk::host::AudioDeviceScan;
using namespace std::chrono_literals;

// Holds a scan until it is opened.
class Gate
{
public:
    void open()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        opened = true;
        changed.notify_all();
    }
    void pass()
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [this] { return opened; });
        passed = true;
    }
    bool passedThrough()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        return passed;
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    bool opened = false;
    bool passed = false;
};

class FakeType : public juce::AudioIODeviceType
{
public:
    FakeType(const juce::String& name, juce::StringArray outputNames, std::shared_ptr<Gate> scanGate = {},
             std::shared_ptr<std::atomic<bool>> destroyedFlag = {})
        : AudioIODeviceType(name)
        , outputs(std::move(outputNames))
        , gate(std::move(scanGate))
        , destroyed(std::move(destroyedFlag))
    {
    }
    ~FakeType() override
    {
        if (destroyed != nullptr)
            *destroyed = true;
    }
    void scanForDevices() override
    {
        if (gate != nullptr)
            gate->pass();
        scanned = outputs;
    }
    juce::StringArray getDeviceNames(bool wantInputNames) const override
    {
        return wantInputNames ? juce::StringArray{"in of " + getTypeName()} : scanned;
    }
    int getDefaultDeviceIndex(bool) const override { return 0; }
    int getIndexOfDevice(juce::AudioIODevice*, bool) const override { return -1; }
    bool hasSeparateInputsAndOutputs() const override { return true; }
    juce::AudioIODevice* createDevice(const juce::String&, const juce::String&) override { return nullptr; }

private:
    juce::StringArray outputs;
    juce::StringArray scanned;
    std::shared_ptr<Gate> gate;
    std::shared_ptr<std::atomic<bool>> destroyed;
};

class AudioDeviceScanTest : public ::testing::Test
{
protected:
    AudioDeviceScanTest()
    {
        scan->onReport = [this](bool answered)
        {
            reports.push_back(answered);
            onMessageThread = onMessageThread && juce::MessageManager::existsAndIsCurrentThread();
        };
    }

    // Device types made for one scan, the first behind the gate when there is one.
    std::function<AudioDeviceScan::Types()> types(std::shared_ptr<Gate> gate = {},
                                                  std::shared_ptr<std::atomic<bool>> destroyed = {})
    {
        return [this, gate, destroyed]
        {
            ++made;
            AudioDeviceScan::Types list;
            list.push_back(std::make_unique<FakeType>("JACK", juce::StringArray{"system"}, gate, destroyed));
            list.push_back(std::make_unique<FakeType>("ALSA", juce::StringArray{"default", "USB Duo"}));
            return list;
        };
    }

    void waitForReports(size_t count)
    {
        vesk::test::runPostedMessagesUntil([&] { return reports.size() >= count; }, 30s);
        ASSERT_EQ(reports.size(), count);
    }

    juce::ScopedJuceInitialiser_GUI juceInit;
    std::unique_ptr<AudioDeviceScan> scan = std::make_unique<AudioDeviceScan>();
    std::vector<bool> reports;
    bool onMessageThread = true;
    int made = 0;
};

TEST_F(AudioDeviceScanTest, BringsEveryTypesDevicesToTheMessageThread)
{
    EXPECT_FALSE(scan->lastList().has_value());
    ASSERT_TRUE(scan->start(types()));
    EXPECT_EQ(scan->state(), AudioDeviceScan::State::scanning);
    waitForReports(1);
    EXPECT_TRUE(reports[0]);
    EXPECT_TRUE(onMessageThread);
    EXPECT_EQ(scan->state(), AudioDeviceScan::State::idle);
    ASSERT_TRUE(scan->lastList().has_value());
    const auto& found = scan->lastList()->types;
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].name, "JACK");
    EXPECT_EQ(found[0].outputs, (std::vector<std::string>{"system"}));
    EXPECT_EQ(found[0].inputs, (std::vector<std::string>{"in of JACK"}));
    EXPECT_EQ(found[1].name, "ALSA");
    EXPECT_EQ(found[1].outputs, (std::vector<std::string>{"default", "USB Duo"}));

    // Each scan makes its device types afresh.
    ASSERT_TRUE(scan->start(types()));
    waitForReports(2);
    EXPECT_EQ(made, 2);
}

// The message thread goes on while a type waits without end; after the time to answer the scan is
// reported as not answering, the last list stands, no second scan starts beside it, and what the
// waiting scan brings once its type answers is still taken.
TEST_F(AudioDeviceScanTest, AScanThatDoesNotAnswerIsReportedAndItsLateListTaken)
{
    ASSERT_TRUE(scan->start(types()));
    waitForReports(1);

    auto gate = std::make_shared<Gate>();
    ASSERT_TRUE(scan->start(types(gate)));
    EXPECT_EQ(scan->state(), AudioDeviceScan::State::scanning);
    EXPECT_FALSE(scan->start(types()));
    EXPECT_EQ(made, 2);

    waitForReports(2);
    EXPECT_FALSE(reports[1]);
    EXPECT_EQ(scan->state(), AudioDeviceScan::State::notAnswering);
    ASSERT_TRUE(scan->lastList().has_value());
    EXPECT_EQ(scan->lastList()->types.size(), 2u);
    EXPECT_FALSE(scan->start(types()));

    gate->open();
    waitForReports(3);
    EXPECT_TRUE(reports[2]);
    EXPECT_TRUE(onMessageThread);
    EXPECT_EQ(scan->state(), AudioDeviceScan::State::idle);
    EXPECT_TRUE(scan->start(types()));
    waitForReports(4);
}

// The owner goes (the program quits) while a scan is under way: a scan that takes its time (here
// 300 ms, as a JACK client opening its library's files) is let finish first, so the program never
// ends inside it.
TEST_F(AudioDeviceScanTest, ItsOwnerLetsAScanUnderWayFinishBeforeItGoes)
{
    auto gate = std::make_shared<Gate>();
    ASSERT_TRUE(scan->start(types(gate)));
    std::thread opener(
        [gate]
        {
            std::this_thread::sleep_for(300ms);
            gate->open();
        });
    scan.reset();
    EXPECT_TRUE(gate->passedThrough()) << "the owner went while its scan was still scanning";
    opener.join();
    vesk::test::runPostedMessagesUntil([] { return false; }, 100ms);
    EXPECT_TRUE(reports.empty());
}

// The owner goes while a scan waits without end: it waits for it, but no longer than its bound
// (with room for a loaded machine: the bound is what keeps a quit within its own), and the list the
// scan brings later finds nobody; its device types are still destroyed. Should the owner wait
// past its bound, the gate opens well after it, so that the test ends and tells.
TEST_F(AudioDeviceScanTest, ItsOwnerWaitsNoLongerThanItsBoundForAScanThatHangs)
{
    constexpr auto bound = AudioDeviceScan::defaultEndLimit;
    constexpr auto room = 5s;
    auto gate = std::make_shared<Gate>();
    auto destroyed = std::make_shared<std::atomic<bool>>(false);
    ASSERT_TRUE(scan->start(types(gate, destroyed)));

    std::atomic<bool> ownerGone{false};
    std::thread opener(
        [&]
        {
            const auto late = std::chrono::steady_clock::now() + bound + 2 * room;
            while (!ownerGone && std::chrono::steady_clock::now() < late)
                std::this_thread::sleep_for(10ms);
            gate->open();
        });
    const auto before = std::chrono::steady_clock::now();
    scan.reset();
    const auto waited = std::chrono::steady_clock::now() - before;
    ownerGone = true;
    opener.join();
    EXPECT_GE(waited, bound) << "the owner went without letting the scan finish";
    EXPECT_LT(waited, bound + room) << "the owner waited past its bound";

    vesk::test::runPostedMessagesUntil([&] { return destroyed->load(); }, 30s);
    EXPECT_TRUE(destroyed->load());
    EXPECT_TRUE(reports.empty());
}

// Every end of the program first lets a scan under way finish (the engine's stop), and the owner
// then goes (its destruction): a scan that hangs is waited for once, to its bound, not once more
// as the owner goes. The bound is longer here than the room for a loaded machine, so that a second
// wait shows.
TEST_F(AudioDeviceScanTest, AScanThatHangsIsWaitedForOnceWhenTheOwnerEndsAndThenGoes)
{
    constexpr auto bound = 6s;
    constexpr auto room = 5s;
    scan = std::make_unique<AudioDeviceScan>(AudioDeviceScan::defaultAnswerLimit, bound);
    auto gate = std::make_shared<Gate>();
    ASSERT_TRUE(scan->start(types(gate)));

    std::atomic<bool> ownerGone{false};
    std::thread opener(
        [&]
        {
            const auto late = std::chrono::steady_clock::now() + 2 * bound + 2 * room;
            while (!ownerGone && std::chrono::steady_clock::now() < late)
                std::this_thread::sleep_for(10ms);
            gate->open();
        });
    const auto before = std::chrono::steady_clock::now();
    scan->letScanUnderWayFinish();
    const auto waitedToEnd = std::chrono::steady_clock::now() - before;
    scan.reset();
    const auto waited = std::chrono::steady_clock::now() - before;
    ownerGone = true;
    opener.join();
    EXPECT_GE(waitedToEnd, bound) << "the end did not let the scan finish";
    EXPECT_LT(waited, bound + room) << "the scan was waited for again as its owner went";
    vesk::test::runPostedMessagesUntil([] { return false; }, 100ms);
    EXPECT_TRUE(reports.empty());
}

} // namespace
