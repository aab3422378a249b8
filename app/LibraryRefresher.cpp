#include "app/LibraryRefresher.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <string_view>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

const juce::String LibraryRefresher::failedMessage =
    juce::String(juce::CharPointer_UTF8("Refresh failed \xe2\x80\x94 see the terminal for details."));

namespace
{

// The number of bytes of the UTF-8 sequence that starts at `s` when it is well formed (no
// overlong forms, no surrogates, nothing above U+10FFFF), else 0.
size_t utf8SequenceLength(std::string_view s)
{
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
    const auto continuation = [&](size_t i) { return i < s.size() && (byte(i) & 0xc0) == 0x80; };
    const unsigned char lead = byte(0);
    if (lead < 0x80)
        return 1;
    if (lead >= 0xc2 && lead <= 0xdf)
        return continuation(1) ? 2 : 0;
    if (lead >= 0xe0 && lead <= 0xef)
    {
        if (!continuation(1) || !continuation(2))
            return 0;
        if ((lead == 0xe0 && byte(1) < 0xa0) || (lead == 0xed && byte(1) > 0x9f))
            return 0;
        return 3;
    }
    if (lead >= 0xf0 && lead <= 0xf4)
    {
        if (!continuation(1) || !continuation(2) || !continuation(3))
            return 0;
        if ((lead == 0xf0 && byte(1) < 0x90) || (lead == 0xf4 && byte(1) > 0x8f))
            return 0;
        return 4;
    }
    return 0;
}

// A whole line's bytes as text. The tool's output is not trusted to be UTF-8: a byte that does
// not start a well-formed sequence becomes U+FFFD instead of reaching the framework's decoder.
juce::String decodeLine(std::string_view bytes)
{
    std::string clean;
    clean.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size();)
    {
        const size_t n = utf8SequenceLength(bytes.substr(i));
        if (n == 0)
        {
            clean += "\xef\xbf\xbd";
            ++i;
            continue;
        }
        clean.append(bytes.substr(i, n));
        i += n;
    }
    return juce::String::fromUTF8(clean.data(), static_cast<int>(clean.size()));
}

// The tool as a child process in a process group of its own, with its standard output and
// standard error on one non-blocking pipe and its standard input on the null device.
class ToolProcess
{
public:
    ToolProcess() = default;
    ToolProcess(const ToolProcess&) = delete;
    ToolProcess& operator=(const ToolProcess&) = delete;

    ~ToolProcess()
    {
        if (pid > 0 && !reaped)
        {
            terminate();
            reap();
        }
        if (readEnd >= 0)
            ::close(readEnd);
    }

    bool start(const std::vector<std::string>& arguments)
    {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0)
            return false;
        readEnd = fds[0];
        const int writeEnd = fds[1];

        posix_spawn_file_actions_t actions;
        posix_spawnattr_t attributes;
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attributes);

        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, writeEnd, STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, writeEnd, STDERR_FILENO);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
        // Whatever the program has open (devices, sockets) stays out of the tool.
        posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
#endif

        // A group of its own, so a cancel ends the tool's helpers too; default signal handling
        // and an empty mask, whatever the program set for itself.
        sigset_t none;
        sigset_t defaults;
        sigemptyset(&none);
        sigemptyset(&defaults);
        for (int sig : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGCHLD})
            sigaddset(&defaults, sig);
        posix_spawnattr_setpgroup(&attributes, 0);
        posix_spawnattr_setsigmask(&attributes, &none);
        posix_spawnattr_setsigdefault(&attributes, &defaults);
        posix_spawnattr_setflags(&attributes,
                                 POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

        std::vector<char*> argv;
        for (const auto& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);

        const int error =
            ::posix_spawn(&pid, arguments.front().c_str(), &actions, &attributes, argv.data(), environ);

        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
        ::close(writeEnd);

        if (error != 0)
        {
            pid = -1;
            return false;
        }
        ::fcntl(readEnd, F_SETFL, ::fcntl(readEnd, F_GETFL) | O_NONBLOCK);
        return true;
    }

    enum class Read
    {
        data,
        nothingYet,
        closed,
    };

    // One non-blocking read of at most `size` bytes.
    Read read(char* buffer, size_t size, size_t& got)
    {
        got = 0;
        if (pipeClosed)
            return Read::closed;
        for (;;)
        {
            const ssize_t n = ::read(readEnd, buffer, size);
            if (n > 0)
            {
                got = static_cast<size_t>(n);
                return Read::data;
            }
            if (n == 0)
            {
                pipeClosed = true;
                return Read::closed;
            }
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                return Read::nothingYet;
            pipeClosed = true;
            return Read::closed;
        }
    }

    // Whether the tool has ended, without reaping it (so its number cannot be reused while a
    // signal may still be sent to its group).
    bool hasEnded()
    {
        if (reaped)
            return true;
        siginfo_t info{};
        for (;;)
        {
            if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0)
                return info.si_pid == pid;
            if (errno != EINTR)
                return true; // no such child: nothing left to wait for
        }
    }

    // Ends the tool and its helpers: a request first, then a kill for whatever is left after
    // 50 ms. The tool is not reaped yet, so its group number still names this group.
    void terminate()
    {
        if (pid <= 0 || reaped)
            return;
        ::kill(-pid, SIGTERM);
        for (int waited = 0; waited < 50 && !hasEnded(); waited += 5)
            ::usleep(5000);
        ::kill(-pid, SIGKILL);
    }

    // Waits for the tool's end; true when it exited normally with code 0. A tool ended by a
    // signal is a failure, and so is one whose end cannot be read (a hosted plug-in may have set
    // SIGCHLD to be ignored, and then the system reaps the tool itself): a refresh is only
    // reported done when the tool said so.
    bool reap()
    {
        if (pid <= 0)
            return false;
        if (!reaped)
        {
            int result = 0;
            pid_t waited = -1;
            do
                waited = ::waitpid(pid, &result, 0);
            while (waited < 0 && errno == EINTR);
            statusRead = waited == pid;
            status = result;
            reaped = true;
        }
        return statusRead && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

private:
    pid_t pid = -1;
    int readEnd = -1;
    bool pipeClosed = false;
    bool reaped = false;
    bool statusRead = false;
    int status = 0;
};

} // namespace

LibraryRefresher::LibraryRefresher() : LibraryRefresher(juce::File()) {}

LibraryRefresher::LibraryRefresher(juce::File toolFolder)
    : juce::Thread("vesk-library-refresh")
    , folder(toolFolder == juce::File()
                 ? juce::File::getSpecialLocation(juce::File::currentExecutableFile).getParentDirectory()
                 : std::move(toolFolder))
{
}

LibraryRefresher::~LibraryRefresher()
{
    stop();
}

void LibraryRefresher::stop()
{
    // The run tests the stop request at least every 40 ms and ends the tool before it returns,
    // so the join below never has to give up on a silent tool.
    signalThreadShouldExit();
    notify();
    stopThread(stopTimeoutMs);
}

void LibraryRefresher::start(bool assetsOnlyRun, const juce::File& libraryFolder)
{
    if (isThreadRunning())
        return;
    assetsOnly = assetsOnlyRun;
    libraryRoot = libraryFolder.getFullPathName();
    startThread();
}

juce::File LibraryRefresher::findTool() const
{
    const auto candidate = folder.getChildFile(toolFileName);
    return candidate.existsAsFile() ? candidate : juce::File();
}

int LibraryRefresher::parsePercent(const juce::String& field)
{
    auto p = field.getCharPointer();
    while (!p.isEmpty() && juce::CharacterFunctions::isWhitespace(*p))
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-')
    {
        negative = *p == '-';
        ++p;
    }
    long long value = 0;
    while (*p >= '0' && *p <= '9')
    {
        value = std::min<long long>(value * 10 + (*p - '0'), static_cast<long long>(INT_MAX) + 1);
        ++p;
    }
    if (negative)
        return static_cast<int>(std::max<long long>(-value, INT_MIN));
    return static_cast<int>(std::min<long long>(value, INT_MAX));
}

void LibraryRefresher::emitLine(const juce::String& line, juce::String& result)
{
    if (line.startsWith(progressPrefix))
    {
        const auto rest = line.substring(juce::String(progressPrefix).length()).trimStart();
        const int space = rest.indexOfChar(' ');
        const auto field = space < 0 ? rest : rest.substring(0, space);
        const auto text = space < 0 ? juce::String() : rest.substring(space + 1);
        if (onProgress)
        {
            const double fraction = juce::jlimit(0.0, 1.0, parsePercent(field) / 100.0);
            juce::MessageManager::callAsync([callback = onProgress, fraction, text]
                                            { callback(fraction, text); });
        }
        return;
    }
    if (line.startsWith(resultPrefix))
        result = line.substring(juce::String(resultPrefix).length()).trim();
}

void LibraryRefresher::finish(juce::String message, bool ok)
{
    if (onFinished)
        juce::MessageManager::callAsync([callback = onFinished, message, ok] { callback(message, ok); });
}

void LibraryRefresher::run()
{
    const auto tool = findTool();
    if (!tool.existsAsFile())
    {
        finish(noToolMessage, false);
        return;
    }

    std::vector<std::string> arguments{tool.getFullPathName().toStdString(), libraryRoot.toStdString()};
    if (assetsOnly)
        arguments.emplace_back(assetsOnlyArgument);

    ToolProcess process;
    if (!process.start(arguments))
    {
        finish(launchFailedMessage, false);
        return;
    }

    // Lines are cut from the bytes and decoded whole, so a character split between two reads
    // comes out as one.
    std::string pending;
    bool skippingLongLine = false;
    juce::String result;
    const auto takeBytes = [&](const char* data, size_t size)
    {
        for (const char* end = data + size; data < end;)
        {
            const char* feed =
                static_cast<const char*>(std::memchr(data, '\n', static_cast<size_t>(end - data)));
            const char* stop = feed != nullptr ? feed : end;
            if (!skippingLongLine)
                pending.append(data, stop);
            if (pending.size() > maxLineBytes)
            {
                pending.clear();
                skippingLongLine = true;
            }
            if (feed == nullptr)
                break;
            if (!skippingLongLine)
                emitLine(decodeLine(pending).trimEnd(), result);
            pending.clear();
            skippingLongLine = false;
            data = feed + 1;
        }
    };

    char buffer[readSize];
    const auto drain = [&]
    {
        // Bounded: helpers of the tool that keep writing cannot hold the run here.
        for (int reads = 0; reads < 256; ++reads)
        {
            size_t got = 0;
            if (process.read(buffer, sizeof(buffer), got) != ToolProcess::Read::data)
                break;
            takeBytes(buffer, got);
        }
    };

    while (!threadShouldExit())
    {
        size_t got = 0;
        if (process.read(buffer, sizeof(buffer), got) == ToolProcess::Read::data)
        {
            takeBytes(buffer, got);
            continue;
        }
        if (process.hasEnded())
        {
            // What the tool wrote just before it ended is still in the pipe.
            drain();
            break;
        }
        wait(silentWaitMs);
    }

    const bool cancelled = threadShouldExit();
    if (cancelled)
    {
        process.terminate();
        drain();
    }

    if (!skippingLongLine && !decodeLine(pending).trim().isEmpty())
        emitLine(decodeLine(pending).trimEnd(), result);

    const bool exitedCleanly = process.reap();
    if (cancelled)
        finish(cancelledMessage, false);
    else if (result.isNotEmpty())
        finish(result, exitedCleanly);
    else
        finish(exitedCleanly ? juce::String(completeMessage) : failedMessage, exitedCleanly);
}
