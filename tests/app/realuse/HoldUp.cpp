// What holds the program's message thread up, for the quit test: preloaded into the program
// (LD_PRELOAD), it stands in for a plug-in call that never returns and for a disk that stopped
// answering, in the calls the program itself makes.
//
// HARVO_HOLD_UP=<file>: while <file> exists, the message thread's next wait for events (poll) does
// not return, as the message loop held up in a plug-in's call.
// HARVO_SLOW_SYNC=<file>: while <file> exists, a sync of written bytes (fsync) on the message
// thread does not return, as a file write that takes its time. With HARVO_SLOW_SYNC_NAME=<text>,
// only the sync of a file whose path holds <text> is held (a save's one file of several).
// HARVO_HOLD_PIPE_READ=<file>: while <file> exists, a read from a pipe on the message thread does
// not return, as the message loop held up between finding a request to quit in its pipe and
// taking it (the requests of the signals come through a pipe; the loop's own messages, the X
// server's events and the audio server's replies come through sockets).
// Each creates "<file>.held" once it holds the thread, so the test knows when it does.
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{

bool onMessageThread()
{
    // The framework's message thread is the program's main thread.
    return ::syscall(SYS_gettid) == ::getpid();
}

bool isPipe(int descriptor)
{
    struct stat status
    {
    };
    return ::fstat(descriptor, &status) == 0 && S_ISFIFO(status.st_mode);
}

void holdWhileAsked(const char* variable, int pipeDescriptor = -1)
{
    const char* file = std::getenv(variable);
    if (file == nullptr || !onMessageThread() || ::access(file, F_OK) != 0)
        return;
    if (pipeDescriptor >= 0 && !isPipe(pipeDescriptor))
        return;
    const std::string held = std::string(file) + ".held";
    const int marker = ::open(held.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (marker >= 0)
        ::close(marker);
    while (::access(file, F_OK) == 0)
        ::usleep(20000);
}

// Whether the sync of `descriptor` is one the test asked to hold.
bool syncAsked(int descriptor)
{
    const char* name = std::getenv("HARVO_SLOW_SYNC_NAME");
    if (name == nullptr || *name == '\0')
        return true;
    const std::string link = "/proc/self/fd/" + std::to_string(descriptor);
    char path[PATH_MAX];
    const auto length = ::readlink(link.c_str(), path, sizeof path - 1);
    if (length <= 0)
        return false;
    path[length] = '\0';
    return std::strstr(path, name) != nullptr;
}

template <typename Function>
Function following(const char* name)
{
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" int poll(struct pollfd* descriptors, nfds_t count, int timeout)
{
    holdWhileAsked("HARVO_HOLD_UP");
    static const auto real = following<int (*)(struct pollfd*, nfds_t, int)>("poll");
    return real(descriptors, count, timeout);
}

extern "C" int fsync(int descriptor)
{
    if (syncAsked(descriptor))
        holdWhileAsked("HARVO_SLOW_SYNC");
    static const auto real = following<int (*)(int)>("fsync");
    return real(descriptor);
}

extern "C" ssize_t read(int descriptor, void* buffer, size_t count)
{
    holdWhileAsked("HARVO_HOLD_PIPE_READ", descriptor);
    static const auto real = following<ssize_t (*)(int, void*, size_t)>("read");
    return real(descriptor, buffer, count);
}
