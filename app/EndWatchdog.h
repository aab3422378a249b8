// The last resort when the program's end does not come: some teardown can wait for good on what
// lies outside the program (an audio server that stopped answering, a plug-in's own message
// thread, a lost display), and a program that has gone from the screen but not from the machine
// keeps its audio client and its single-instance lock, so the next start is refused.
#pragma once

#include <chrono>

namespace EndWatchdog
{

// Starts a thread of its own that, once `limit` has passed, ends the process as endNow does.
// An end that comes in time takes the thread with it.
void start(std::chrono::milliseconds limit, const char* message, int exitCode);

// Ends the process with `exitCode`, without running any more of the teardown: `message` goes to
// the standard error, then a save under way is let finish whole (up to half a minute), then a file
// write under way (up to a few seconds), and none begins any more. Callable on any thread but a
// signal handler.
[[noreturn]] void endNow(const char* message, int exitCode);

// As endNow, for whoever wants the program gone now (a second signal to quit): only a file write
// under way is let finish (up to a few seconds), a save under way is cut between its files.
[[noreturn]] void endAtOnce(const char* message, int exitCode);

} // namespace EndWatchdog
