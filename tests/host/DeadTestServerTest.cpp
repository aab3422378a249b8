// A JACK test that dies (it aborts, or is killed) while its JACK server (support/JackServer.h) runs
// fails alone: the next JACK test's server comes up and its clients play. JACK's registry takes a
// server name whose recorded process answers kill(pid, 0) for a running server's ("server already
// active"), and an ended process that nobody has reaped yet (a zombie) answers it. A dead test's
// processes go to the init process, which reaps them late (every two seconds or so on the
// development machine) or never. Here the test itself adopts them (PR_SET_CHILD_SUBREAPER) and
// reaps none until it ends: the worst an init process does, every time.
#include "support/JackListener.h"
#include "support/JackServer.h"
#include "support/ScopedEnvironment.h"
#include "support/TempFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{

using namespace std::chrono_literals;

struct Process
{
    pid_t pid = 0;
    char state = '?'; // 'Z' for one that ended and is not reaped yet
    std::string command;
};

// The processes whose parent is `parent`.
std::vector<Process> childrenOf(pid_t parent)
{
    std::vector<Process> found;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ignored))
    {
        const auto name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream stat(entry.path() / "stat");
        std::string fields;
        std::getline(stat, fields);
        // "pid (command) state ppid ...": the command may hold spaces and parentheses.
        const auto open = fields.find('(');
        const auto close = fields.rfind(") ");
        if (open == std::string::npos || close == std::string::npos || close < open)
            continue;
        char state = '?';
        long ppid = 0;
        if (std::sscanf(fields.c_str() + close + 2, "%c %ld", &state, &ppid) == 2 && ppid == parent)
            found.push_back(
                {static_cast<pid_t>(std::stol(name)), state, fields.substr(open + 1, close - open - 1)});
    }
    return found;
}

// The processes that the test's children leave when they end come to this process, as they would
// to an init process, and stay unreaped until the end of the scope, when they are reaped.
class AdoptOrphans
{
public:
    AdoptOrphans() { adopting = ::prctl(PR_SET_CHILD_SUBREAPER, 1) == 0; }
    ~AdoptOrphans()
    {
        ::prctl(PR_SET_CHILD_SUBREAPER, 0);
        // No child of the test's own is left by now: every one is an adopted one.
        for (const auto& child : childrenOf(::getpid()))
        {
            const auto late = std::chrono::steady_clock::now() + 10s;
            while (::waitpid(child.pid, nullptr, WNOHANG) == 0 && std::chrono::steady_clock::now() < late)
                std::this_thread::sleep_for(20ms);
            if (::kill(child.pid, 0) == 0 && ::waitpid(child.pid, nullptr, WNOHANG) == 0)
            {
                ::kill(child.pid, SIGKILL);
                ::waitpid(child.pid, nullptr, 0);
            }
        }
    }
    AdoptOrphans(const AdoptOrphans&) = delete;
    AdoptOrphans& operator=(const AdoptOrphans&) = delete;

    bool adopting = false;
};

// Holds the lock of every name of the tests' JACK servers but `kept` that is free, so that the
// next server started takes that one.
class HoldNamesBut
{
public:
    explicit HoldNamesBut(const std::string& kept)
    {
        for (int index = 0; index < vesk::test::JackServer::nameCount; ++index)
        {
            if (vesk::test::JackServer::nameOf(index) == kept)
                continue;
            const int lock =
                ::open(vesk::test::JackServer::lockPathOf(index).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
            if (lock >= 0 && ::flock(lock, LOCK_EX | LOCK_NB) == 0)
                locks.push_back(lock);
            else if (lock >= 0)
                ::close(lock);
        }
    }
    ~HoldNamesBut()
    {
        for (const int lock : locks)
            ::close(lock);
    }
    HoldNamesBut(const HoldNamesBut&) = delete;
    HoldNamesBut& operator=(const HoldNamesBut&) = delete;

private:
    std::vector<int> locks;
};

enum class Death
{
    aborted,
    killed,
    killedFrozen,
    treeEnded,
};

struct DeathRow
{
    const char* name;
    const char* what;
    Death death;
    int signal;        // the dead test's
    bool serverReaped; // its server ends and is reaped with it
};

const DeathRow deathRows[] = {
    {"Aborted", "the test aborted", Death::aborted, SIGABRT, true},
    {"Killed", "the test killed", Death::killed, SIGKILL, true},
    {"KilledWhileItsServerIsFrozen", "the test killed while its server is frozen", Death::killedFrozen,
     SIGKILL, true},
    // What ctest does to a test past its time limit: it stops each process of the test's tree,
    // from the test down, and kills it once it has done so to that process's children. Nothing is
    // left to reap the server.
    {"EndedWithEveryProcessItStarted", "the test's whole tree stopped and killed, as ctest's time limit does",
     Death::treeEnded, SIGKILL, false},
};

void PrintTo(const DeathRow& row, std::ostream* out)
{
    *out << row.what;
}

// Stops the process, ends its children the same way, and kills it.
void endTree(pid_t pid)
{
    ::kill(pid, SIGSTOP);
    for (const auto& child : childrenOf(pid))
        endTree(child.pid);
    ::kill(pid, SIGKILL);
}

// Run in a child process of the test (a death test's): starts a JACK server, says its name, and
// dies as the row says while the server runs.
[[noreturn]] void dieWhileTheServerRuns(const DeathRow& row)
{
    vesk::test::JackServer server("harvo-dying");
    if (!server.started() || !server.waitUntilReady(15s))
    {
        std::fprintf(stderr, "jackd did not come up:\n%s\n", server.log().c_str());
        std::_Exit(3);
    }
    std::fprintf(stderr, "server %s\n", server.name().c_str());
    std::fflush(stderr);
    switch (row.death)
    {
        case Death::aborted:
            std::abort();
        case Death::killedFrozen:
            if (!server.freeze())
                std::_Exit(4);
            ::raise(SIGKILL);
            break;
        case Death::killed:
            ::raise(SIGKILL);
            break;
        case Death::treeEnded:
            for (const auto& child : childrenOf(::getpid()))
                endTree(child.pid);
            ::raise(SIGKILL);
            break;
    }
    std::_Exit(5);
}

} // namespace

class ServerOfADeadTestOnJack : public ::testing::TestWithParam<DeathRow>
{
};

// The next test takes the dead test's name once nothing of the dead test holds it any more, or
// passes over it while something does; either way its server comes up and a client of its own
// plays through it. Where the dead test's server was ended with it, the name is taken again (the
// other free names are held meanwhile), so that JACK's registry frees the dead server's entry.
TEST_P(ServerOfADeadTestOnJack, LeavesTheNextTestsServerComingUp)
{
    if (!vesk::test::JackServer::installed())
        FAIL() << "jackd is not installed (scripts/setup.sh installs jackd2)";
    const auto& row = GetParam();
    // The child runs this program afresh rather than a fork of it (its threads, its locks).
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const AdoptOrphans adopt;
    ASSERT_TRUE(adopt.adopting);

    std::string childLog;
    {
        // The dead test's temporary files (its server's log) are made in a folder of this test's.
        const vesk::test::TempFolder dyingFiles("harvo-dying");
        const vesk::test::ScopedEnvironment temporary{{"TMPDIR", dyingFiles.path().string()}};
        EXPECT_EXIT(dieWhileTheServerRuns(row), ::testing::KilledBySignal(row.signal),
                    ::testing::Truly(
                        [&childLog](const std::string& log)
                        {
                            childLog = log;
                            return true;
                        }));
    }
    std::smatch found;
    ASSERT_TRUE(std::regex_search(childLog, found, std::regex("server (harvo-test-[0-9]+)\n")))
        << "the dying test's server did not come up:\n"
        << childLog;
    const std::string deadName = found[1];

    // What the dead test left once all of it has ended (each process gives its children to this one
    // before it shows as ended): whether its server is still there, ended and unreaped.
    const auto late = std::chrono::steady_clock::now() + 10s;
    auto left = childrenOf(::getpid());
    while (
        std::any_of(left.begin(), left.end(), [](const Process& process) { return process.state != 'Z'; }) &&
        std::chrono::steady_clock::now() < late)
    {
        std::this_thread::sleep_for(20ms);
        left = childrenOf(::getpid());
    }
    bool serverLeft = false;
    for (const auto& process : left)
    {
        EXPECT_EQ(process.state, 'Z') << process.command << " of the dead test goes on";
        serverLeft = serverLeft || process.command == "jackd";
    }
    EXPECT_EQ(serverLeft, !row.serverReaped)
        << (serverLeft ? "the dead test's server was left unreaped" : "the dead test's server was reaped");

    std::optional<HoldNamesBut> held;
    if (!serverLeft)
        held.emplace(deadName);
    vesk::test::JackServer server("harvo-after-a-death");
    held.reset();
    SCOPED_TRACE("the dead test's server " + deadName + (serverLeft ? ", left unreaped" : "") +
                 ", the next one " + server.name());
    ASSERT_TRUE(server.started());
    ASSERT_TRUE(server.waitUntilReady(15s)) << "the next test's server did not come up:\n" << server.log();
    if (serverLeft)
    {
        EXPECT_NE(server.name(), deadName) << "the name of the server left unreaped was taken";
    }
    else
    {
        EXPECT_EQ(server.name(), deadName);
    }

    vesk::test::Source source(0.5f, "after-a-death-source");
    vesk::test::Listener listener("after-a-death-listener");
    ASSERT_TRUE(source.isOpen() && listener.isOpen()) << server.log();
    ASSERT_TRUE(listener.connectToProgram());
    EXPECT_GT(listener.peakOfNextSound(200ms), 0.4f) << "no client plays through the next test's server";
}

INSTANTIATE_TEST_SUITE_P(Rows, ServerOfADeadTestOnJack, ::testing::ValuesIn(deathRows),
                         [](const ::testing::TestParamInfo<DeathRow>& row)
                         { return std::string(row.param.name); });
