// Starts the built program where no window can be opened: without DISPLAY, with a display that has
// no server, and with one whose server refuses the connection. Harvo must say that it needs a
// graphical display and exit with a non-zero code, never crash.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <optional>
#include <signal.h>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace
{

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct Outcome
{
    int status = 0; // the raw wait status
    std::string output;
};

// Runs the program with its own home folder and the given DISPLAY (none when empty); kills it when
// it is still running after the limit.
std::optional<Outcome> runWithDisplay(const std::optional<std::string>& display)
{
    const fs::path home = fs::temp_directory_path() / ("harvo-nodisplay-" + std::to_string(::getpid()));
    fs::create_directories(home);
    const fs::path log = home / "output.txt";

    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e)
    {
        const std::string entry(*e);
        if (entry.rfind("DISPLAY=", 0) != 0 && entry.rfind("HOME=", 0) != 0 &&
            entry.rfind("XDG_CONFIG_HOME=", 0) != 0 && entry.rfind("XAUTHORITY=", 0) != 0)
            env.push_back(entry);
    }
    env.push_back("HOME=" + home.string());
    env.push_back("XDG_CONFIG_HOME=" + (home / ".config").string());
    if (display)
        env.push_back("DISPLAY=" + *display);
    std::vector<char*> envp;
    for (auto& entry : env)
        envp.push_back(entry.data());
    envp.push_back(nullptr);

    const std::string binary = HARVO_APP_BINARY;
    std::vector<char*> argv{const_cast<char*>(binary.c_str()), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, binary.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return std::nullopt;

    std::optional<Outcome> outcome;
    const auto end = std::chrono::steady_clock::now() + 30s;
    int status = 0;
    while (std::chrono::steady_clock::now() < end)
    {
        if (::waitpid(pid, &status, WNOHANG) == pid)
        {
            outcome = Outcome{status, {}};
            break;
        }
        std::this_thread::sleep_for(50ms);
    }
    if (!outcome)
    {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    else
    {
        std::ifstream in(log);
        std::stringstream text;
        text << in.rdbuf();
        outcome->output = text.str();
    }
    fs::remove_all(home);
    return outcome;
}

// A display number whose local socket does not exist.
int unusedDisplayNumber()
{
    for (int n = 917;; ++n)
        if (!fs::exists("/tmp/.X11-unix/X" + std::to_string(n)) &&
            !fs::exists("/tmp/.X" + std::to_string(n) + "-lock"))
            return n;
}

// A display number whose TCP port on this machine refuses connections.
std::optional<int> refusingTcpDisplayNumber()
{
    for (int n = 5400; n < 5500; ++n)
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        if (fd < 0)
            return std::nullopt;
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(6000 + n));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const bool refused = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 &&
                             errno == ECONNREFUSED;
        ::close(fd);
        if (refused)
            return n;
    }
    return std::nullopt;
}

void expectPlainRefusal(const std::optional<std::string>& display)
{
    SCOPED_TRACE(display ? "DISPLAY=" + *display : std::string("no DISPLAY"));
    const auto outcome = runWithDisplay(display);
    ASSERT_TRUE(outcome.has_value()) << "the program did not start, or did not exit";
    ASSERT_TRUE(WIFEXITED(outcome->status)) << "ended by signal " << WTERMSIG(outcome->status) << "\n"
                                            << outcome->output;
    EXPECT_NE(WEXITSTATUS(outcome->status), 0);
    EXPECT_NE(outcome->output.find("Harvo needs a graphical display"), std::string::npos) << outcome->output;
}

TEST(NoDisplay, WithoutDisplaySaysSoAndExitsWithAnError)
{
    expectPlainRefusal(std::nullopt);
    expectPlainRefusal(std::string());
}

TEST(NoDisplay, WithADisplayThatCannotBeReachedSaysSoAndExitsWithAnError)
{
    expectPlainRefusal(":" + std::to_string(unusedDisplayNumber()));
    const auto refusing = refusingTcpDisplayNumber();
    ASSERT_TRUE(refusing.has_value()) << "no closed local port found";
    expectPlainRefusal("127.0.0.1:" + std::to_string(*refusing));
}

} // namespace
