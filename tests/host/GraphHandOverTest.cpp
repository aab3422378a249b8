// The lock-free hand-over of graph configurations between the message and the audio thread.
#include "host/GraphHandOver.h"
#include "host/GraphHandOverStress.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using vesk::host::ConfigExchange;
using vesk::host::ConfigPublisher;

namespace
{

struct Config
{
    int id = 0;
};

std::shared_ptr<Config> make(int id)
{
    auto c = std::make_shared<Config>();
    c->id = id;
    return c;
}

void runBlocks(ConfigExchange<Config>& exchange, int count)
{
    for (int i = 0; i < count; ++i)
    {
        exchange.enterBlock();
        exchange.leaveBlock();
    }
}

} // namespace

TEST(GraphHandOver, ReplacedConfigurationsAreFreedTwoBlocksAfterTheirReplacement)
{
    ConfigExchange<Config> exchange;
    ConfigPublisher<Config> publisher;
    std::weak_ptr<Config> first = publisher.currentConfig();

    auto a = make(1);
    std::weak_ptr<Config> watchA = a;
    publisher.publish(std::move(a), &exchange);
    EXPECT_EQ(exchange.load()->id, 1);
    EXPECT_TRUE(publisher.retiredConfigs().empty());

    // Three publications within one block: the two replaced ones stay retired.
    runBlocks(exchange, 1);
    auto b = make(2);
    std::weak_ptr<Config> watchB = b;
    publisher.publish(std::move(b), &exchange);
    publisher.publish(make(3), &exchange);
    EXPECT_EQ(exchange.load()->id, 3);
    ASSERT_EQ(publisher.retiredConfigs().size(), 2u);
    EXPECT_EQ(publisher.retiredConfigs()[0].stamp, 1u);
    EXPECT_EQ(publisher.retiredConfigs()[1].stamp, 1u);

    // One more block is not enough, and nothing is freed between publications.
    runBlocks(exchange, 1);
    publisher.releaseRetired(&exchange);
    EXPECT_FALSE(watchA.expired());
    runBlocks(exchange, 1);
    EXPECT_FALSE(watchA.expired());
    publisher.publish(make(4), &exchange);
    EXPECT_TRUE(watchA.expired());
    EXPECT_TRUE(watchB.expired());
    ASSERT_EQ(publisher.retiredConfigs().size(), 1u); // config 3, stamped now
    EXPECT_EQ(publisher.retiredConfigs()[0].config->id, 3);
    EXPECT_EQ(publisher.retiredConfigs()[0].stamp, 3u);
}

TEST(GraphHandOver, ABlockStillRunningKeepsItsConfigurationAlive)
{
    ConfigExchange<Config> exchange;
    ConfigPublisher<Config> publisher;
    auto a = make(1);
    std::weak_ptr<Config> watchA = a;
    publisher.publish(std::move(a), &exchange);

    // A block loads a, then the message thread replaces it twice.
    const Config* inUse = exchange.enterBlock();
    EXPECT_EQ(inUse->id, 1);
    publisher.publish(make(2), &exchange);
    publisher.publish(make(3), &exchange);
    EXPECT_FALSE(watchA.expired());
    EXPECT_EQ(publisher.retiredConfigs().front().stamp, 1u); // read after the new pointer was stored

    // While that block runs, waiting for a retired configuration does not return early.
    EXPECT_FALSE(publisher.waitUntilUnused([](const Config& c) { return c.id == 1; }, &exchange,
                                           std::chrono::milliseconds(20)));
    // A configuration nobody waits for does not hold the wait up.
    EXPECT_TRUE(publisher.waitUntilUnused([](const Config& c) { return c.id == 42; }, &exchange,
                                          std::chrono::milliseconds(20)));
    exchange.leaveBlock();
    // No block in progress: every later block loads the current pointer.
    EXPECT_TRUE(publisher.waitUntilUnused([](const Config& c) { return c.id == 1; }, &exchange,
                                          std::chrono::milliseconds(20)));

    EXPECT_EQ(exchange.enterBlock()->id, 3);
    exchange.leaveBlock();
    publisher.publish(make(4), &exchange);
    EXPECT_FALSE(watchA.expired()); // counter 2, stamp 1: not yet
    runBlocks(exchange, 1);
    publisher.publish(make(5), &exchange);
    EXPECT_TRUE(watchA.expired());
}

TEST(GraphHandOver, WithoutAnAudioSideRetiredConfigurationsStay)
{
    ConfigPublisher<Config> publisher;
    publisher.publish(make(1), nullptr);
    publisher.publish(make(2), nullptr);
    publisher.publish(make(3), nullptr);
    ASSERT_EQ(publisher.retiredConfigs().size(), 2u);
    EXPECT_EQ(publisher.retiredConfigs()[0].stamp, 0u);
    EXPECT_EQ(publisher.currentConfig()->id, 3);
    EXPECT_TRUE(
        publisher.waitUntilUnused([](const Config&) { return true; }, nullptr, std::chrono::milliseconds(0)));
    publisher.reset();
    EXPECT_TRUE(publisher.retiredConfigs().empty());
    EXPECT_EQ(publisher.currentConfig(), nullptr);
}

// What the message thread did before the wait is seen by a block that has ended by the time the
// wait returns: a block already running when the wait starts does not count.
TEST(GraphHandOver, WaitingForAWholeBlockWaitsForOneThatStartedAfterTheCall)
{
    ConfigExchange<Config> exchange;
    EXPECT_FALSE(vesk::host::waitForWholeBlock(exchange, std::chrono::milliseconds(20))) << "no blocks run";

    // A block that had started before the wait and ends meanwhile is not enough.
    exchange.enterBlock();
    std::thread late(
        [&]
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            exchange.leaveBlock();
        });
    EXPECT_FALSE(vesk::host::waitForWholeBlock(exchange, std::chrono::milliseconds(30)));
    late.join();

    // Blocks running all the while: each notes, when it ends, the latest edit made before it
    // started.
    std::atomic<int> edit{-1};
    std::atomic<int> seenByAnEndedBlock{-1};
    std::atomic<bool> stop{false};
    std::thread audio(
        [&]
        {
            while (!stop.load())
            {
                exchange.enterBlock();
                const int seen = edit.load();
                std::this_thread::sleep_for(std::chrono::microseconds(300));
                seenByAnEndedBlock.store(seen);
                exchange.leaveBlock();
            }
        });
    for (int round = 0; round < 20; ++round)
    {
        std::this_thread::sleep_for(std::chrono::microseconds(100 * (round % 5)));
        edit.store(round);
        ASSERT_TRUE(vesk::host::waitForWholeBlock(exchange, std::chrono::milliseconds(1000)));
        EXPECT_EQ(seenByAnEndedBlock.load(), round);
    }
    stop.store(true);
    audio.join();
}

TEST(GraphHandOver, StressOfPublishingWhileBlocksRunLosesNothing)
{
    const auto result = harvo::test::runHandOverStress(std::chrono::milliseconds(400));
    EXPECT_EQ(result.torn, 0u);
    EXPECT_GT(result.blocks, 100u);
    EXPECT_GT(result.publications, 100u);
}

// The same stress run also runs on its own under ThreadSanitizer: the test
// GraphHandOverStress.CleanUnderThreadSanitizer (tests/host/tsan).
