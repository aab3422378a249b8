#include "app/EndWatchdog.h"

#include <cstring>
#include <thread>
#include <unistd.h>

namespace EndWatchdog
{

void start(std::chrono::milliseconds limit, const char* message, int exitCode)
{
    std::thread(
        [limit, message, exitCode]
        {
            std::this_thread::sleep_for(limit);
            [[maybe_unused]] const auto written = ::write(STDERR_FILENO, message, std::strlen(message));
            ::_exit(exitCode);
        })
        .detach();
}

} // namespace EndWatchdog
