// An X server of a test's own (Xvfb), and a window manager on it, as a desktop has: with it,
// windows get a frame and the input focus the way they do for a musician, so a key sent through
// the X server (XTEST) goes where a keyboard's would. The window managers are those Linux desktops
// ship: openbox, xfwm4 (Xfce's), metacity (GNOME's classic one), and icewm and fluxbox, which each
// draw a panel along the screen's foot and publish the work area it leaves.
#pragma once

#include "support/TempFolder.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <random>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace vesk::test
{

// Starts a program whose standard output and error go to `log` (or nowhere) and which dies with
// the test, holding none of its files (the machine-wide window lock above all). `extraFd`, when
// not -1, becomes the child's descriptor 3. With `ownGroup`, the child leads a process group of its
// own, which the children it starts join: the test ends them all by the group's id.
inline pid_t spawnChild(std::vector<std::string> args, const std::vector<std::string>& environment,
                        const std::string& log = {}, int extraFd = -1, bool ownGroup = false)
{
    std::vector<char*> argv;
    for (auto& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    // The child's environment is built here: between fork and exec only what is safe there runs.
    std::vector<std::string> entries;
    for (char** e = environ; *e != nullptr; ++e)
    {
        const std::string entry(*e);
        const auto name = entry.substr(0, entry.find('=') + 1);
        bool replaced = false;
        for (const auto& other : environment)
            replaced = replaced || other.rfind(name, 0) == 0;
        if (!replaced)
            entries.push_back(entry);
    }
    entries.insert(entries.end(), environment.begin(), environment.end());
    std::vector<char*> envp;
    for (auto& entry : entries)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0)
    {
        if (ownGroup)
            ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent)
            ::_exit(127);
        const int output = log.empty() ? ::open("/dev/null", O_WRONLY)
                                       : ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(output, STDOUT_FILENO);
        ::dup2(output, STDERR_FILENO);
        if (extraFd >= 0)
            ::dup2(extraFd, 3);
        ::close_range(extraFd >= 0 ? 4 : 3, ~0u, 0);
        ::execvpe(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    return pid;
}

// An Xvfb of the test's own. Its display number is far from the low ones: the framework falls
// back to display 0 where DISPLAY is unset, so a test without a display in a parallel run
// would connect to a server on it, and die with it.
class OwnXServer
{
public:
    explicit OwnXServer(const std::string& screen = "1280x800x24")
    {
        std::random_device random;
        const int first = 300 + static_cast<int>(random() % 600);
        // The server itself settles who gets a number: one that is taken makes it exit at once.
        for (int number = first; number < first + 20 && display.empty(); ++number)
            start(number, screen);
    }

    ~OwnXServer() { kill(); }

    OwnXServer(const OwnXServer&) = delete;
    OwnXServer& operator=(const OwnXServer&) = delete;

    // Ends the server at once, as a crash would, and reaps it.
    void kill()
    {
        if (pid <= 0)
            return;
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        pid = -1;
    }

    std::string display; // empty: the server did not come up

private:
    void start(int number, const std::string& screen)
    {
        int numberPipe[2];
        if (::pipe(numberPipe) != 0)
            return;
        // The server writes its display number to descriptor 3 once it accepts connections.
        pid = spawnChild({"Xvfb", ":" + std::to_string(number), "-displayfd", "3", "-screen", "0", screen,
                          "-nolisten", "tcp"},
                         {}, {}, numberPipe[1]);
        ::close(numberPipe[1]);
        std::string written;
        pollfd ready{numberPipe[0], POLLIN, 0};
        char c = 0;
        while (pid > 0 && ::poll(&ready, 1, 10000) == 1 && ::read(numberPipe[0], &c, 1) == 1 && c != '\n')
            written += c;
        ::close(numberPipe[0]);
        if (written == std::to_string(number))
            display = ":" + written;
        else
            kill();
    }

    pid_t pid = -1;
};

// A window manager with its stock configuration on the given display (openbox unless named): it
// frames each window, places it, and gives the input focus to a new window and back to the one
// below when a window closes. It runs with a home of its own (fluxbox writes its configuration
// there, xfwm4 its settings daemon's), xfwm4 with a message bus of its own, which it needs for its
// settings, and each in a process group of its own, which goes with it. It is running once it
// announces itself on the root window and its work area has stayed the same for half a second (a
// panel takes a moment to claim its strut).
class WindowManager
{
public:
    explicit WindowManager(const std::string& display, const std::string& name = "openbox")
    {
        const auto home = folder_.path().string();
        std::vector<std::string> command{name};
        if (name == "openbox" || name == "metacity")
            command.push_back("--sm-disable");
        if (name == "xfwm4")
            command = {"dbus-run-session", "xfwm4", "--compositor=off", "--sm-client-disable"};
        pid = spawnChild(command,
                         {"DISPLAY=" + display, "HOME=" + home, "XDG_CONFIG_HOME=" + home + "/config",
                          "XDG_CACHE_HOME=" + home + "/cache", "XDG_DATA_HOME=" + home + "/data"},
                         home + "/" + name + ".log", -1, true);
        Display* x = XOpenDisplay(display.c_str());
        if (x == nullptr)
            return;
        // A window manager announces itself on the root window once it manages the screen.
        const Atom check = XInternAtom(x, "_NET_SUPPORTING_WM_CHECK", False);
        const Atom workArea = XInternAtom(x, "_NET_WORKAREA", False);
        const auto read = [x](Atom property, Atom type)
        {
            std::vector<long> items;
            Atom actual = None;
            int format = 0;
            unsigned long count = 0;
            unsigned long after = 0;
            unsigned char* data = nullptr;
            if (XGetWindowProperty(x, DefaultRootWindow(x), property, 0, 64, False, type, &actual, &format,
                                   &count, &after, &data) == Success &&
                data != nullptr && format == 32)
                items.assign(reinterpret_cast<const long*>(data),
                             reinterpret_cast<const long*>(data) + count);
            if (data != nullptr)
                XFree(data);
            return items;
        };
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        std::vector<long> area;
        auto areaSince = std::chrono::steady_clock::now();
        while (!running && std::chrono::steady_clock::now() < end && isAlive())
        {
            const bool announced = read(check, XA_WINDOW).size() == 1;
            if (const auto now = read(workArea, XA_CARDINAL); now != area)
            {
                area = now;
                areaSince = std::chrono::steady_clock::now();
            }
            running =
                announced && std::chrono::steady_clock::now() - areaSince >= std::chrono::milliseconds(500);
            if (!running)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        XCloseDisplay(x);
    }

    ~WindowManager()
    {
        if (pid > 0)
        {
            ::kill(-pid, SIGKILL);
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }

    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;

    bool running = false; // managing the screen

private:
    bool isAlive() { return pid > 0 && ::waitpid(pid, nullptr, WNOHANG) == 0; }

    TempFolder folder_{"harvo-window-manager"};
    pid_t pid = -1;
};

} // namespace vesk::test
