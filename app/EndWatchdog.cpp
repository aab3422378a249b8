#include "app/EndWatchdog.h"

#include "core/AtomicFile.h"

#include <cstring>
#include <thread>
#include <unistd.h>

namespace EndWatchdog
{

namespace
{

// The longest a whole save under way may hold the end up. A set's save writes its plug-in states
// one file after another before the project file that names them, and an end between them loses
// the save. A set of 16 sampler instruments with 64 MB states and four effects each with 1 MB
// states (1.1 GB) is saved in 15-16 s on the development machine's disk (a debug build with
// sanitizers, under load); a set twice that or a disk half as fast still fits. A disk that
// stopped answering is not waited for.
constexpr auto saveLimit = std::chrono::seconds(30);

// The longest a file write under way may hold the end up: a settings file or a set's project
// file is written in well under a second, a large plug-in state on a slow disk in a few.
constexpr auto writeLimit = std::chrono::seconds(5);

// The same for an end wanted now: a moment for the usual write, not for a slow one.
constexpr auto atOnceWriteLimit = std::chrono::seconds(2);

void say(const char* message)
{
    [[maybe_unused]] const auto written = ::write(STDERR_FILENO, message, std::strlen(message));
}

} // namespace

void start(std::chrono::milliseconds limit, const char* message, int exitCode)
{
    std::thread(
        [limit, message, exitCode]
        {
            std::this_thread::sleep_for(limit);
            endNow(message, exitCode);
        })
        .detach();
}

void endNow(const char* message, int exitCode)
{
    say(message);
    (void)vesk::core::holdSaves(saveLimit);
    (void)vesk::core::holdFileWrites(writeLimit);
    ::_exit(exitCode);
}

void endAtOnce(const char* message, int exitCode)
{
    say(message);
    (void)vesk::core::holdSaves(std::chrono::milliseconds(0));
    (void)vesk::core::holdFileWrites(atOnceWriteLimit);
    ::_exit(exitCode);
}

} // namespace EndWatchdog
