// Runs the messages posted to the message thread so far, and those they post in turn, as one
// turn of the message loop would: asynchronous clicks, change messages, calls posted from other
// threads. Bounded, so a message that keeps posting itself cannot hang a test.
#pragma once

#include <juce_events/juce_events.h>

#include <chrono>
#include <thread>

namespace juce
{
// The framework's own pump of one queued message on this platform (declared in none of its
// headers; no modal loops in this build).
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

namespace vesk::test
{

inline void runPostedMessages(int atMost = 256)
{
    for (int i = 0; i < atMost && juce::dispatchNextMessageOnSystemQueue(true); ++i)
    {
    }
}

// Runs the message loop, timers' messages included, until `done` or a generous deadline.
template <typename Done>
void runPostedMessagesUntil(Done done, std::chrono::milliseconds limit = std::chrono::seconds(10))
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done() && std::chrono::steady_clock::now() < deadline)
    {
        runPostedMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

} // namespace vesk::test
