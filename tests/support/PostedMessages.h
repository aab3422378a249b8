// Runs the messages posted to the message thread so far, and those they post in turn, as one
// turn of the message loop would: asynchronous clicks, change messages, calls posted from other
// threads. Bounded, so a message that keeps posting itself cannot hang a test.
#pragma once

#include <juce_events/juce_events.h>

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

} // namespace vesk::test
