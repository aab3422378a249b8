#include "app/EndWatchdog.h"

#include "core/AtomicFile.h"

#include <cstring>
#include <thread>
#include <unistd.h>

namespace EndWatchdog
{

namespace
{

// The longest a file write under way may hold the end up: a settings file or a set is written
// in well under a second, a set with large plug-in states on a slow disk in a few; a disk that
// stopped answering is not waited for.
constexpr auto writeLimit = std::chrono::seconds(5);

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
    [[maybe_unused]] const auto written = ::write(STDERR_FILENO, message, std::strlen(message));
    (void)vesk::core::holdFileWrites(writeLimit);
    ::_exit(exitCode);
}

} // namespace EndWatchdog
