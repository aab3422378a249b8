// The hold that keeps the JACK library's asynchronous cancellation of its threads out of our
// callbacks: a cancellation asked for at any moment lands outside the held stretch, never inside,
// and is not lost: the thread ends as it releases the hold.
#include "host/CancellationHold.h"
#include "host/jack/Clients.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <cstdlib>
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

using MessageFunction = void (*)(const char*);
std::atomic<MessageFunction> libraryMessage{nullptr};

// A thread of the library's that tells of an error again and again, as the notification thread of
// a client whose server ended does while its closing cancels it. As above, nothing to destroy here.
void* tellAgainAndAgain(void*)
{
    ::pthread_setcanceltype(PTHREAD_CANCEL_ASYNCHRONOUS, nullptr);
    const auto tell = libraryMessage.load();
    started.store(true);
    for (;;)
        tell("JackSocketClientChannel read fail");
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

// The message function the program gives the JACK library runs on the library's threads, which it
// cancels asynchronously as it closes their client. Cut before it had held the cancellation off, it
// ended the program ("terminate called without an active exception"): its frame held locks to
// unwind; cut inside the error stream's lock (the library's own function), it left that lock held
// and every later message waited for good. In a child process, so that the program's end shows as
// a failure, not as the test's end.
TEST(CancellationHold, TheLibrarysMessagesCutAtAnyMomentLeaveTheProgramRunning)
{
    void* module = ::dlopen("libjack.so.0", RTLD_LAZY);
    ASSERT_NE(module, nullptr) << "libjack is not installed (scripts/setup.sh installs it)";
    // Given to the library as the program gives it, and called as the library calls it.
    const auto setErrorFunction =
        reinterpret_cast<void (*)(MessageFunction)>(::dlsym(module, "jack_set_error_function"));
    auto* const errorCallback = static_cast<MessageFunction*>(::dlsym(module, "jack_error_callback"));
    ASSERT_NE(setErrorFunction, nullptr);
    ASSERT_NE(errorCallback, nullptr);
    setErrorFunction(&vesk::host::jack::libraryMessage);
    libraryMessage.store(*errorCallback);
    ASSERT_EQ(libraryMessage.load(), &vesk::host::jack::libraryMessage);

    EXPECT_EXIT(
        {
            std::minstd_rand random(23);
            for (int run = 0; run < 3000; ++run)
            {
                started.store(false);
                pthread_t thread{};
                if (::pthread_create(&thread, nullptr, &tellAgainAndAgain, nullptr) != 0)
                    std::_Exit(2);
                while (!started.load())
                {
                }
                spin(static_cast<int>(random() % 3000));
                ::pthread_cancel(thread);
                ::pthread_join(thread, nullptr);
            }
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}
