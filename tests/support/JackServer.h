// A JACK server of a test's own: jackd with the dummy backend (44.1 kHz, 512 samples, no sound
// card needed) under a server name no other test uses while it runs, so tests running in parallel
// never share a server. While it exists, JACK clients of the test process and the programs the
// test starts reach it through JACK_DEFAULT_SERVER; no client ever starts a server of its own.
//
// JACK keeps at most eight servers in its machine-wide registry and frees an entry left by a
// killed server only when a server of the same name starts. So the names are a few fixed ones,
// each taken under a lock for the server's lifetime: at most that many run at once, and an entry
// left behind by a test that was killed is reused by the next test that takes its name.
//
// The registry takes a name whose recorded server process still answers kill(pid, 0) for a running
// server's ("server already active"), and so does an ended jackd that nobody has reaped yet (a
// zombie). A test that dies leaves its children to the init process, which may reap them late or
// never, so jackd's parent is a small process of the server's own instead (the reaper), which ends
// jackd when the test dies, reaps it, and holds the name's lock until it has: the next test takes
// the name once the server is gone for good. Should the reaper be killed with the test (ctest's time
// limit ends a test's whole tree), the jackd it leaves unreaped keeps its name: the name's lock file
// records the pid of the name's last server while the registry may hold it, and the name is passed
// over while that process is there.
#pragma once

#include "support/OwnJackClients.h"
#include "support/TempFolder.h"

#include <jack/jack.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace vesk::test
{

class JackServer
{
public:
    // Whether jackd can be started at all (scripts/setup.sh installs jackd2).
    static bool installed() { return !path().empty(); }

    // Starts jackd under the first free one of the fixed names, waiting for one while every name
    // is taken; the prefix names the folder of its log. A verbose server (-v) has the library of
    // every client tell what it does too (through the program's message function).
    // The server runs at `rate` Hz in periods of `block` frames.
    explicit JackServer(const std::string& prefix = "harvo", bool verbose = false, int rate = 44100,
                        int block = 512)
        : log_(prefix + "-jackd")
        , verbose_(verbose)
        , rate_(rate)
        , block_(block)
    {
        name_ = takeName();
        const std::pair<const char*, std::string> environment[] = {{"JACK_DEFAULT_SERVER", name_},
                                                                   {"JACK_NO_AUDIO_RESERVATION", "1"},
                                                                   {"JACK_NO_START_SERVER", "1"}};
        for (const auto& [variable, value] : environment)
        {
            const char* before = std::getenv(variable);
            saved.emplace_back(variable,
                               before != nullptr ? std::optional<std::string>(before) : std::nullopt);
            ::setenv(variable, value.c_str(), 1);
        }

        launch();
    }

    // Stops the server (a request first, a kill after 5 s), reaps it, and gives the test its
    // environment back.
    ~JackServer()
    {
        if (pid > 0)
        {
            ::kill(pid, SIGTERM);
            ::kill(pid, SIGCONT); // a frozen server takes its request only once it runs again
            bool reaped = false;
            for (int i = 0; i < 100 && !reaped; ++i)
            {
                reaped = reap(WNOHANG);
                if (!reaped)
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            if (!reaped)
            {
                ::kill(pid, SIGKILL);
                reap(0);
            }
        }
        for (const auto& [variable, value] : saved)
        {
            if (value)
                ::setenv(variable.c_str(), value->c_str(), 1);
            else
                ::unsetenv(variable.c_str());
        }
        if (nameLock >= 0)
            ::close(nameLock);
    }

    JackServer(const JackServer&) = delete;
    JackServer& operator=(const JackServer&) = delete;

    // The fixed names, and the lock a server holds on its name while it runs (a test may hold some
    // itself, so that the next server takes the one it means).
    static constexpr int nameCount = 6; // leaves two of JACK's eight for servers not ours
    static std::string nameOf(int index) { return "harvo-test-" + std::to_string(index); }
    static std::string lockPathOf(int index)
    {
        return "/tmp/harvo-test-jack-" + std::to_string(index) + ".lock";
    }

    bool started() const { return pid > 0; }
    // The server's process while it runs (-1 otherwise): a test may end it by a signal of its
    // choosing, then reap it with stop.
    // The clients' timeout the server runs with: long, so that a loaded machine does not have the
    // server time a client out.
    static constexpr std::chrono::milliseconds clientTimeout{5000};
    // How long the server may take to end when asked: jackd stops its audio driver first, and a
    // client's activation or deactivation that reaches it after that waits ten client timeouts for
    // a cycle that never comes before jackd goes on ending (a device closing as the server ends).
    static constexpr std::chrono::milliseconds endLimit = clientTimeout * 10 + std::chrono::seconds(10);

    pid_t processId() const { return pid; }
    const std::string& name() const { return name_; }

    // Freezes the server as a hung one is (SIGSTOP): it stays, with its clients' connections
    // open, and answers none of them until it is thawed (SIGCONT). Returns once the server has
    // stopped. A client of the test's own must not be opened or closed meanwhile: it would wait too.
    bool freeze()
    {
        if (pid <= 0 || ::kill(pid, SIGSTOP) != 0)
            return false;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline)
        {
            std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
            std::string fields;
            std::getline(stat, fields);
            // The state follows the command's closing parenthesis.
            const auto end = fields.rfind(") ");
            if (end != std::string::npos && end + 2 < fields.size() && fields[end + 2] == 'T')
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
    bool thaw() { return pid > 0 && ::kill(pid, SIGCONT) == 0; }

    // Ends the server as a crash of the audio server would for its clients (a request, SIGTERM,
    // which jackd answers by closing at once) and reaps it. The environment stays, so restart
    // brings the server back under the same name. False when it did not end within the limit.
    bool stop(std::chrono::milliseconds limit = endLimit)
    {
        if (pid <= 0)
            return true;
        ::kill(pid, SIGTERM);
        ::kill(pid, SIGCONT);
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline)
        {
            if (reap(WNOHANG))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    // Starts the stopped server again under its name.
    void restart()
    {
        if (pid <= 0)
            launch();
    }

    // Waits until a JACK client can connect to the server and sees the dummy device's ports; false
    // once jackd has given up or the limit has passed.
    bool waitUntilReady(std::chrono::milliseconds limit)
    {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (pid > 0 && std::chrono::steady_clock::now() < deadline)
        {
            if (reap(WNOHANG))
                return false;
            if (hasDevicePorts())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }

    // What jackd wrote so far (for failure messages).
    std::string log() const
    {
        std::ifstream in(log_.path() / "jackd.log");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

private:
    // Takes the lock of a free name (held until the server has gone), waiting up to five minutes
    // for one while other tests hold them all. A name whose last server may still be in JACK's
    // registry, its process not gone (a dead test's jackd left unreaped), is passed over meanwhile.
    std::string takeName()
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
        for (;;)
        {
            for (int index = 0; index < nameCount; ++index)
            {
                const int lock = ::open(lockPathOf(index).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
                if (lock < 0)
                    continue;
                if (::flock(lock, LOCK_EX | LOCK_NB) == 0 && !lastServerIsThere(lock))
                {
                    nameLock = lock;
                    return nameOf(index);
                }
                ::close(lock);
            }
            if (std::chrono::steady_clock::now() > deadline)
                return "harvo-test-overflow-" + std::to_string(::getpid());
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }

    // Whether the process the name's lock file records as its last server is still there, as
    // JACK's registry asks it (kill(pid, 0), which an unreaped process answers too).
    static bool lastServerIsThere(int lock)
    {
        char text[24] = {};
        const auto length = ::pread(lock, text, sizeof text - 1, 0);
        if (length <= 0)
            return false;
        const long last = std::strtol(text, nullptr, 10);
        return last > 0 && ::kill(static_cast<pid_t>(last), 0) == 0;
    }

    // Records the name's server in its lock file (-1: none that the registry may still hold). A
    // record that cannot be written leaves the name as it was before records were kept.
    void record(pid_t server)
    {
        if (nameLock < 0 || ::ftruncate(nameLock, 0) != 0 || server <= 0)
            return;
        const std::string text = std::to_string(server) + "\n";
        [[maybe_unused]] const auto written = ::pwrite(nameLock, text.data(), text.size(), 0);
    }

    // Reaps the server's reaper, and so the server, once they have ended (waiting for that, with
    // no `options`); true when they had. A server that ended when asked to has left JACK's
    // registry; one killed has not, and stays recorded.
    bool reap(int options)
    {
        int status = 0;
        pid_t ended = 0;
        do
            ended = ::waitpid(reaper, &status, options);
        while (ended < 0 && errno == EINTR);
        if (ended != reaper)
            return false;
        if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
            record(-1);
        pid = -1;
        reaper = -1;
        return true;
    }

    // Starts jackd under the server's name (again, after stop), its output after the log so far,
    // as the child of a reaper of its own, and records it.
    void launch()
    {
        const std::string program = path();
        if (program.empty())
            return;
        const std::string logPath = log_.path() / "jackd.log";
        std::vector<std::string> args = {program, "--no-realtime",
                                         "-t",    std::to_string(clientTimeout.count()),
                                         "-n",    name_,
                                         "-d",    "dummy",
                                         "-r",    std::to_string(rate_),
                                         "-p",    std::to_string(block_)};
        if (verbose_)
            args.insert(args.begin() + 1, "-v");
        std::vector<char*> argv;
        for (auto& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        int started[2] = {-1, -1};
        if (::pipe2(started, O_CLOEXEC) != 0)
            return;
        const pid_t parent = ::getpid();
        reaper = ::fork();
        if (reaper == 0)
            runReaper(parent, argv.data(), logPath.c_str(), nameLock, started[1]);
        ::close(started[1]);
        pid_t server = -1;
        ssize_t length = 0;
        do
            length = reaper > 0 ? ::read(started[0], &server, sizeof server) : 0;
        while (length < 0 && errno == EINTR);
        ::close(started[0]);
        if (length == sizeof server && server > 0)
        {
            pid = server;
            record(server);
        }
        else if (reaper > 0)
        {
            ::waitpid(reaper, nullptr, 0);
            reaper = -1;
        }
    }

    // The reaper: forked from the test, it starts jackd as its own child (their output goes to the
    // log), tells the test its pid through `started`, and ends once jackd has ended and it has
    // reaped it, with jackd's exit status (128 and the signal for one killed). When the test dies
    // (the thread that started the server, as PR_SET_PDEATHSIG tells), it kills jackd, even a
    // frozen one, and reaps it first. It holds the name's lock, and no other file of the test's (a
    // lock the test runs under, the machine-wide window lock, is never kept by a server left
    // behind). Only what is safe in the child of a threaded process runs here: system calls, no
    // allocation.
    [[noreturn]] static void runReaper(pid_t test, char* const* argv, const char* logPath, int lock,
                                       int started)
    {
        // The test's end (SIGTERM) and jackd's (SIGCHLD) are waited for; the signals a terminal
        // sends the test's process group are held, so that the reaper outlives the test to reap.
        sigset_t waited;
        ::sigemptyset(&waited);
        ::sigaddset(&waited, SIGTERM);
        ::sigaddset(&waited, SIGCHLD);
        sigset_t held = waited;
        ::sigaddset(&held, SIGINT);
        ::sigaddset(&held, SIGHUP);
        ::sigaddset(&held, SIGQUIT);
        sigset_t before;
        ::sigprocmask(SIG_BLOCK, &held, &before);
        struct sigaction standard = {};
        standard.sa_handler = SIG_DFL;
        ::sigaction(SIGCHLD, &standard, nullptr);
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != test)
            ::_exit(0);
        // Nor does it hold the test's output (ctest reads it until every holder has closed it).
        const int output = ::open(logPath, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        ::dup2(output, STDOUT_FILENO);
        ::dup2(output, STDERR_FILENO);
        keepOnly(lock, started);

        const pid_t self = ::getpid();
        const pid_t server = ::fork();
        if (server == 0)
        {
            ::sigprocmask(SIG_SETMASK, &before, nullptr);
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (::getppid() != self)
                ::_exit(127);
            ::close_range(3, ~0u, 0);
            ::execv(argv[0], argv);
            ::_exit(127);
        }
        if (server < 0 || ::write(started, &server, sizeof server) != sizeof server)
            ::_exit(127);
        ::close(started);

        for (;;)
        {
            const int signal = ::sigwaitinfo(&waited, nullptr);
            if (signal == SIGTERM)
                ::kill(server, SIGKILL);
            int status = 0;
            const pid_t ended = ::waitpid(server, &status, signal == SIGTERM ? 0 : WNOHANG);
            if (ended == server)
                ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
        }
    }

    // Closes every file above the standard three but the two given (-1: none).
    static void keepOnly(int first, int second)
    {
        const int kept[2] = {std::min(first, second), std::max(first, second)};
        unsigned int from = 3;
        for (const int file : kept)
        {
            if (file < static_cast<int>(from))
                continue;
            if (static_cast<unsigned int>(file) > from)
                ::close_range(from, static_cast<unsigned int>(file) - 1, 0);
            from = static_cast<unsigned int>(file) + 1;
        }
        ::close_range(from, ~0u, 0);
    }

    // Whether a client gets in and finds the device's ports (the server accepts clients a moment
    // before its driver has registered them).
    bool hasDevicePorts() const
    {
        jack_client_t* probe = openOwnJackClient("readiness-probe", name_.c_str());
        if (probe == nullptr)
            return false;
        const char** ports = jack_get_ports(probe, nullptr, nullptr, JackPortIsPhysical);
        const bool found = ports != nullptr && ports[0] != nullptr;
        if (ports != nullptr)
            jack_free(ports);
        closeOwnJackClient(probe);
        return found;
    }

    // jackd's full path, found before the fork: the child only does what is safe there.
    static std::string path()
    {
        const char* folders = std::getenv("PATH");
        std::stringstream list(folders != nullptr ? folders : "/usr/bin:/bin");
        for (std::string folder; std::getline(list, folder, ':');)
        {
            const std::string candidate = (folder.empty() ? std::string(".") : folder) + "/jackd";
            if (::access(candidate.c_str(), X_OK) == 0)
                return candidate;
        }
        return {};
    }

    int nameLock = -1;
    std::string name_;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
    TempFolder log_;
    bool verbose_ = false;
    int rate_ = 44100;
    int block_ = 512;
    pid_t pid = -1;    // jackd
    pid_t reaper = -1; // its parent
};

} // namespace vesk::test
