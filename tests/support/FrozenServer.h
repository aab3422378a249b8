// What a test on a JACK server it froze (SIGSTOP) needs to tell a window that waits on the server
// from one that answers: the server let go on should a call wait on it, so that the test ends and
// tells, and how long the message thread takes to answer meanwhile.
#pragma once

#include "support/JackServer.h"
#include "support/PostedMessages.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace vesk::test
{

// Lets a frozen server go on after a limit should a call on the message thread wait on it, so
// that the test ends and tells; a call that returns in time (done()) leaves it frozen.
class ThawAfter
{
public:
    ThawAfter(JackServer& server, std::chrono::milliseconds limit)
        : thawer(
              [this, &server, limit]
              {
                  const auto late = std::chrono::steady_clock::now() + limit;
                  while (!returned.load() && std::chrono::steady_clock::now() < late)
                      std::this_thread::sleep_for(std::chrono::milliseconds(10));
                  thawedFirst = !returned.load();
                  if (thawedFirst.load())
                      server.thaw();
              })
    {
    }
    ~ThawAfter() { done(); }
    ThawAfter(const ThawAfter&) = delete;
    ThawAfter& operator=(const ThawAfter&) = delete;

    // The call has returned; true when the server had to be let go on before it did.
    bool done()
    {
        returned = true;
        if (thawer.joinable())
            thawer.join();
        return thawedFirst.load();
    }

private:
    std::atomic<bool> returned{false};
    std::atomic<bool> thawedFirst{false};
    std::thread thawer;
};

// The longest the message thread takes to run a message posted again and again for the span:
// how long the window would take to answer a key or Panic. With `pauses` the loop runs only
// while a message waits, with a pause of 20 ms between them; without, it runs all the time, as
// the program's does.
inline std::chrono::milliseconds slowestAnswer(std::chrono::milliseconds span, bool pauses)
{
    std::chrono::milliseconds slowest{0};
    const auto end = std::chrono::steady_clock::now() + span;
    while (std::chrono::steady_clock::now() < end)
    {
        auto ran = std::make_shared<std::atomic<bool>>(false);
        const auto posted = std::chrono::steady_clock::now();
        juce::MessageManager::callAsync([ran] { *ran = true; });
        if (pauses)
            runPostedMessagesUntil([&] { return ran->load(); }, std::chrono::seconds(10));
        else
            while (!ran->load() && std::chrono::steady_clock::now() < posted + std::chrono::seconds(10))
                runPostedMessages();
        slowest = std::max(slowest, std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::steady_clock::now() - posted));
        if (pauses)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return slowest;
}

inline std::chrono::milliseconds slowestAnswerDuring(std::chrono::milliseconds span)
{
    return slowestAnswer(span, true);
}

// While the message loop runs without a pause, as the program's does.
inline std::chrono::milliseconds slowestAnswerWhileTheLoopRuns(std::chrono::milliseconds span)
{
    return slowestAnswer(span, false);
}

} // namespace vesk::test
