#include "host/WindowWaits.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace std::chrono_literals;
using vesk::host::WindowWaits;

namespace
{

// A message queue the test runs by hand: the window's turn comes when it runs what was posted.
struct Queue
{
    std::vector<std::function<void()>> posted;

    WindowWaits::Post poster()
    {
        return [this](std::function<void()> message) { posted.push_back(std::move(message)); };
    }

    void run()
    {
        for (auto& message : std::exchange(posted, {}))
            message();
    }
};

} // namespace

// Two messages that each wait on a device before the window has its turn (a choice carried out as
// a scan answers, then the device opened meanwhile taken in) share one span: a key pressed before
// both is answered in time. Once the window has had its turn, the next wait has the whole span.
TEST(WindowWaitsTest, WaitsBeforeTheWindowsTurnShareOneSpan)
{
    Queue queue;
    WindowWaits waits(250ms, queue.poster());
    const auto start = WindowWaits::Clock::now();

    EXPECT_EQ(waits.left(start), 250ms);
    EXPECT_EQ(waits.left(start + 100ms), 150ms) << "one message's waits share the span";
    EXPECT_EQ(waits.left(start + 250ms), 0ms) << "the next message, before the window's turn";
    EXPECT_EQ(waits.left(start + 400ms), 0ms);

    queue.run();
    EXPECT_EQ(waits.left(start + 410ms), 250ms) << "the window had its turn";
    EXPECT_EQ(waits.left(start + 500ms), 160ms);
}

// Where the loop does not run (the quit waits on its own), the span renews one span after it ran
// out, not never; a message posted for an earlier span does not end a later one.
TEST(WindowWaitsTest, RenewsWithoutTheLoopOnceASpanHasPassedAndOnlyForItsOwnSpan)
{
    Queue queue;
    WindowWaits waits(250ms, queue.poster());
    const auto start = WindowWaits::Clock::now();

    EXPECT_EQ(waits.left(start), 250ms);
    EXPECT_EQ(waits.left(start + 499ms), 0ms);
    EXPECT_EQ(waits.left(start + 500ms), 250ms) << "renewed without the loop";
    ASSERT_EQ(queue.posted.size(), 2u);

    queue.posted.front()(); // the first span's message, late
    EXPECT_EQ(waits.left(start + 600ms), 150ms) << "an old span's message renewed the new one";
    queue.posted.back()();
    EXPECT_EQ(waits.left(start + 610ms), 250ms);
}

// The message posted may run after the engine holding the waits is gone.
TEST(WindowWaitsTest, AMessageRunAfterTheWaitsAreGoneDoesNothing)
{
    Queue queue;
    {
        WindowWaits waits(250ms, queue.poster());
        (void)waits.left();
    }
    queue.run();
    SUCCEED();
}
