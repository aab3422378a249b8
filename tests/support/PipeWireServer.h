// A PipeWire server of a test's own, as a Debian desktop runs it but with no sound card: pipewire and
// wireplumber on a D-Bus session of their own, all three in a fresh folder (runtime, configuration
// and state), with a null sink and a null source standing in for a card. Both are named "Test Card",
// as a card's sink and source are, so that a JACK client sees one client of that name with the sink's
// playback and monitor ports and the source's capture ports. Each server has its own runtime folder,
// so tests running in parallel never share one, and nothing is left for the whole machine.
//
// While it exists, the test process's JACK clients reach it through PipeWire's JACK library, when
// the process was started with that library (`pw-jack`, or LD_LIBRARY_PATH naming its folder:
// `jackLibraryFolder()`): PIPEWIRE_RUNTIME_DIR names the server's runtime folder. The programs the
// test starts under `pw-jack` reach it the same way.
#pragma once

#include "support/TempFolder.h"

#include <jack/jack.h>

#include <array>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace vesk::test
{

class PipeWireServer
{
public:
    // Whether PipeWire, its session manager and JACK library are installed (scripts/setup.sh).
    static bool installed()
    {
        for (const char* program :
             {"/usr/bin/pipewire", "/usr/bin/wireplumber", "/usr/bin/dbus-daemon", "/usr/bin/pw-jack"})
            if (::access(program, X_OK) != 0)
                return false;
        return std::filesystem::exists(jackLibraryFolder() + "/libjack.so.0");
    }

    // Where PipeWire's own libjack is, which `pw-jack` puts first on the loader's path.
    static std::string jackLibraryFolder() { return "/usr/lib/x86_64-linux-gnu/pipewire-0.3/jack"; }

    // Whether this process's JACK library is PipeWire's (it was started through `pw-jack`).
    static bool processUsesPipeWiresJack()
    {
        const char* version = jack_get_version_string();
        return version != nullptr && std::string(version).find("PipeWire") != std::string::npos;
    }

    explicit PipeWireServer(const std::string& prefix = "harvo") : folder(prefix + "-pipewire")
    {
        const auto& root = folder.path();
        for (const char* sub : {"run", "config/pipewire/pipewire.conf.d", "state"})
            std::filesystem::create_directories(root / sub);
        std::filesystem::permissions(root / "run", std::filesystem::perms::owner_all);
        std::ofstream(root / "config/pipewire/pipewire.conf.d/10-null.conf") << nullCard;

        const char* before = std::getenv("PIPEWIRE_RUNTIME_DIR");
        savedRuntime = before != nullptr ? std::optional<std::string>(before) : std::nullopt;
        ::setenv("PIPEWIRE_RUNTIME_DIR", runtimeFolder().c_str(), 1);

        bus = spawn({"/usr/bin/dbus-daemon", "--session", "--nofork", "--nopidfile",
                     "--address=unix:path=" + (root / "bus").string()},
                    "dbus");
        for (int i = 0; i < 200 && !std::filesystem::exists(root / "bus"); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        launch();
    }

    ~PipeWireServer()
    {
        for (pid_t* child : {&manager, &server, &bus})
            end(*child, SIGTERM);
        if (savedRuntime)
            ::setenv("PIPEWIRE_RUNTIME_DIR", savedRuntime->c_str(), 1);
        else
            ::unsetenv("PIPEWIRE_RUNTIME_DIR");
    }

    PipeWireServer(const PipeWireServer&) = delete;
    PipeWireServer& operator=(const PipeWireServer&) = delete;

    bool started() const { return server > 0 && manager > 0; }
    pid_t processId() const { return server; }
    std::string runtimeFolder() const { return (folder.path() / "run").string(); }

    // Waits until a JACK client of PipeWire's library sees the card's playback ports.
    bool waitUntilReady(std::chrono::milliseconds limit)
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end)
        {
            if (jackPorts().find("Test Card:playback_FR") != std::string::npos)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }

    // The JACK ports a client of PipeWire's library lists, one a line.
    std::string jackPorts() const { return output("jack_lsp"); }

    // Ends the server with `signal`, as a crash (SIGKILL) or a restart of the desktop's sound
    // (SIGTERM) would, and its session manager with it, and waits until both are gone.
    void stop(int signal)
    {
        end(server, signal);
        end(manager, SIGTERM);
    }

    // Starts both again, in the same folder.
    void restart()
    {
        stop(SIGTERM);
        std::error_code ignored;
        std::filesystem::remove(folder.path() / "run/pipewire-0", ignored);
        std::filesystem::remove(folder.path() / "run/pipewire-0.lock", ignored);
        std::filesystem::remove(folder.path() / "run/pipewire-0-manager", ignored);
        std::filesystem::remove(folder.path() / "run/pipewire-0-manager.lock", ignored);
        launch();
    }

    // Sets the server's quantum (block size) while it runs; 0 gives it back its own.
    bool forceQuantum(int frames) const
    {
        return run("pw-metadata -n settings 0 clock.force-quantum " + std::to_string(frames)) == 0;
    }

    std::string log() const
    {
        std::string text;
        for (const char* name : {"pipewire", "wireplumber"})
        {
            std::ifstream in(folder.path() / (std::string(name) + ".log"));
            std::stringstream s;
            s << in.rdbuf();
            text += std::string("--- ") + name + "\n" + s.str();
        }
        return text;
    }

private:
    static constexpr const char* nullCard = R"(context.objects = [
    { factory = adapter
      args = {
          factory.name = support.null-audio-sink
          node.name = "test-card-sink"
          node.description = "Test Card"
          media.class = Audio/Sink
          audio.position = [ FL FR ]
          object.linger = true
          priority.driver = 1000
      }
    }
    { factory = adapter
      args = {
          factory.name = support.null-audio-sink
          node.name = "test-card-source"
          node.description = "Test Card"
          media.class = "Audio/Source/Virtual"
          audio.position = [ FL FR ]
          object.linger = true
          priority.driver = 900
      }
    }
]
)";

    void launch()
    {
        server = spawn({"/usr/bin/pipewire"}, "pipewire");
        for (int i = 0; i < 200 && !std::filesystem::exists(folder.path() / "run/pipewire-0"); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        manager = spawn({"/usr/bin/wireplumber"}, "wireplumber");
    }

    // The environment the server's processes and the tools run with.
    std::vector<std::string> environment() const
    {
        const auto& root = folder.path();
        return {"XDG_RUNTIME_DIR=" + runtimeFolder(),
                "PIPEWIRE_RUNTIME_DIR=" + runtimeFolder(),
                "XDG_CONFIG_HOME=" + (root / "config").string(),
                "XDG_STATE_HOME=" + (root / "state").string(),
                "DBUS_SESSION_BUS_ADDRESS=unix:path=" + (root / "bus").string(),
                "HOME=" + root.string(),
                "PATH=/usr/bin:/bin",
                "DISPLAY=:none"};
    }

    // Starts `arguments` as a child that ends with the test (the child dies with its parent's end),
    // its output in `<log>.log`.
    pid_t spawn(const std::vector<std::string>& arguments, const std::string& logName) const
    {
        const std::string logPath = (folder.path() / (logName + ".log")).string();
        std::vector<std::string> env = environment();
        const pid_t parent = ::getpid();
        const pid_t child = ::fork();
        if (child != 0)
            return child;
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent)
            ::_exit(127);
        ::setpgid(0, 0);
        if (FILE* out = std::fopen(logPath.c_str(), "a"))
        {
            ::dup2(::fileno(out), 1);
            ::dup2(::fileno(out), 2);
        }
        std::vector<char*> argv;
        for (const auto& a : arguments)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (auto& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }

    // Signals a child, waits up to 5 s for it to end (then kills it), and reaps it.
    static void end(pid_t& child, int signal)
    {
        if (child <= 0)
            return;
        ::kill(child, signal);
        ::kill(child, SIGCONT);
        int status = 0;
        bool reaped = false;
        for (int i = 0; i < 500 && !reaped; ++i)
        {
            reaped = ::waitpid(child, &status, WNOHANG) == child;
            if (!reaped)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (!reaped)
        {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
        }
        child = -1;
    }

    // A tool run through PipeWire's JACK library or against the server, in its environment.
    std::string command(const std::string& tool) const
    {
        std::string line = "env -i";
        for (const auto& e : environment())
            line += " '" + e + "'";
        return line + " /usr/bin/pw-jack " + tool + " 2>/dev/null";
    }
    int run(const std::string& tool) const { return std::system(command(tool).c_str()); }
    std::string output(const std::string& tool) const
    {
        std::string text;
        if (FILE* pipe = ::popen(command(tool).c_str(), "r"))
        {
            std::array<char, 4096> buffer{};
            size_t n = 0;
            while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
                text.append(buffer.data(), n);
            ::pclose(pipe);
        }
        return text;
    }

    TempFolder folder;
    std::optional<std::string> savedRuntime;
    pid_t bus = -1;
    pid_t server = -1;
    pid_t manager = -1;
};

} // namespace vesk::test
