// The hold that keeps the JACK library's asynchronous cancellation of its threads out of our
// callbacks: a cancellation asked for at any moment lands outside the held stretch, never inside,
// and is not lost: the thread ends as it releases the hold.
#include "host/CancellationHold.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <random>

namespace
{
std::atomic<bool> started{false};
std::atomic<bool> inside{false};

void spin(int turns)
{
    for (int turn = 0; turn < turns; ++turn)
        __asm__ volatile("" ::: "memory");
}

// Runs as the library's threads do: cancellation asynchronous, and a callback held now and then.
// No local here may need destroying: an asynchronous cancellation may land on any instruction of
// this frame, outside the hold, and unwind it.
void* holdAgainAndAgain(void*)
{
    ::pthread_setcanceltype(PTHREAD_CANCEL_ASYNCHRONOUS, nullptr);
    started.store(true);
    for (;;)
    {
        vesk::host::CancellationHold held;
        vesk::host::holdCancellation(held);
        inside.store(true);
        spin(200);
        inside.store(false);
        vesk::host::releaseCancellation(held);
        spin(50);
    }
    return nullptr;
}
} // namespace

// Disabling cancellation alone let about one cancellation in eight land inside the hold here.
TEST(CancellationHold, AnAsynchronousCancellationLandsOnlyOutsideTheHold)
{
    constexpr int runs = 5000;
    std::minstd_rand random(17);
    int landedInside = 0;
    int cancelled = 0;
    for (int run = 0; run < runs; ++run)
    {
        started.store(false);
        inside.store(false);
        pthread_t thread{};
        ASSERT_EQ(::pthread_create(&thread, nullptr, &holdAgainAndAgain, nullptr), 0);
        while (!started.load())
        {
        }
        spin(static_cast<int>(random() % 5000));
        ::pthread_cancel(thread);
        void* result = nullptr;
        ::pthread_join(thread, &result);
        if (inside.load())
            ++landedInside;
        if (result == PTHREAD_CANCELED)
            ++cancelled;
    }
    EXPECT_EQ(landedInside, 0);
    EXPECT_EQ(cancelled, runs);
}
