// The last resort when the program's end does not come: some teardown can wait for good on what
// lies outside the program (an audio server that stopped answering, a plug-in's own message
// thread, a lost display), and a program that has gone from the screen but not from the machine
// keeps its audio client and its single-instance lock, so the next start is refused.
#pragma once

#include <chrono>

namespace EndWatchdog
{

// Starts a thread of its own that, once `limit` has passed, writes `message` to the standard
// error and ends the process at once with `exitCode`, without running any more of the teardown.
// An end that comes in time takes the thread with it. Call it only once nothing is being written
// that must be whole.
void start(std::chrono::milliseconds limit, const char* message, int exitCode);

} // namespace EndWatchdog
