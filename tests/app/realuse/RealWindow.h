// The built program started for real on an X display (the tests run under xvfb-run), and what
// a test needs to drive it as a person would: find its window, click, press keys, read its
// pixels, close it. The single-instance lock is machine-wide, so these tests never run in
// parallel with each other.
#pragma once

#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include "support/DesktopTheme.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace harvo::test::realuse
{

using namespace std::chrono_literals;

inline constexpr juce::uint32 railColour = 0xff141519;
inline constexpr juce::uint32 windowColour = 0xff17181c;
// The plug-in browser's card grid, behind its cards.
inline constexpr juce::uint32 cardGridColour = 0xff0e0f12;

// The program under test, run with its own home and configuration folders.
class Program
{
public:
    // `extraEnvironment` holds "NAME=value" entries that replace the test's own; `binary` is the
    // program's path (another path, such as a link to it, makes another folder the program's own).
    Program(const juce::File& home, const juce::String& logName,
            const std::vector<std::string>& extraEnvironment = {},
            const std::string& binary = HARVO_APP_BINARY)
    {
        log = home.getChildFile(logName);
        std::vector<std::string> env;
        for (char** e = environ; *e != nullptr; ++e)
        {
            const std::string entry(*e);
            const auto replaced = [&entry](const std::string& other)
            { return entry.substr(0, entry.find('=') + 1) == other.substr(0, other.find('=') + 1); };
            if (entry.rfind("HOME=", 0) != 0 && entry.rfind("XDG_CONFIG_HOME=", 0) != 0 &&
                std::none_of(extraEnvironment.begin(), extraEnvironment.end(), replaced))
                env.push_back(entry);
        }
        // LeakSanitizer scans each thread's dynamic thread-local storage at exit; a plug-in module
        // with thread-locals that the program has unloaded leaves an entry there that the scan
        // cannot read, and the sanitizer then dies on its own fault ("Tracer caught signal 11")
        // now and then. Not tracking that storage keeps every other leak check.
        if (std::none_of(extraEnvironment.begin(), extraEnvironment.end(),
                         [](const std::string& entry) { return entry.rfind("ASAN_OPTIONS=", 0) == 0; }))
        {
            const char* options = std::getenv("ASAN_OPTIONS");
            env.erase(std::remove_if(env.begin(), env.end(),
                                     [](const std::string& entry)
                                     { return entry.rfind("ASAN_OPTIONS=", 0) == 0; }),
                      env.end());
            env.push_back(std::string("ASAN_OPTIONS=") +
                          (options != nullptr && *options != '\0' ? options + std::string(":") : "") +
                          "intercept_tls_get_addr=0");
        }
        env.push_back("HOME=" + home.getFullPathName().toStdString());
        env.push_back("XDG_CONFIG_HOME=" + home.getChildFile(".config").getFullPathName().toStdString());
        env.insert(env.end(), extraEnvironment.begin(), extraEnvironment.end());

        std::vector<char*> envp;
        for (auto& entry : env)
            envp.push_back(entry.data());
        envp.push_back(nullptr);
        std::vector<char*> argv{const_cast<char*>(binary.c_str()), nullptr};

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        const auto logPath = log.getFullPathName().toStdString();
        posix_spawn_file_actions_addopen(&actions, 1, logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        if (posix_spawn(&pid, binary.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0)
            pid = -1;
        posix_spawn_file_actions_destroy(&actions);
    }

    ~Program()
    {
        if (pid > 0 && !exited)
        {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }

    bool started() const { return pid > 0; }
    pid_t id() const { return pid; }

    bool isRunning()
    {
        if (exited)
            return false;
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid)
        {
            exited = true;
            exitStatus = status;
            return false;
        }
        return true;
    }

    // The raw wait status once the program has exited within the limit.
    std::optional<int> waitForExit(std::chrono::milliseconds limit)
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (isRunning() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(50ms);
        if (!exited)
            return std::nullopt;
        return exitStatus;
    }

    juce::String output() const { return log.loadFileAsString(); }

private:
    pid_t pid = -1;
    bool exited = false;
    int exitStatus = 0;
    juce::File log;
};

class RealWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Windows come and go while the tree is walked; a request on a window that has just
        // gone must not end the test process.
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr) << "no X display: run this test under xvfb-run";
        // A window manager creates the protocol atoms; a bare X server has none, and the
        // program only announces the protocols whose atoms exist when it starts.
        for (const char* atom : {"WM_PROTOCOLS", "WM_DELETE_WINDOW", "WM_TAKE_FOCUS", "_NET_WM_PING"})
            XInternAtom(display, atom, False);
        XSync(display, False);
        // As on a desktop, the theme is published on the display: the program and its plug-ins ask
        // no helper command for it.
        theme = std::make_unique<vesk::test::DesktopTheme>(display);
        home = juce::File::createTempFile("harvo-home");
        ASSERT_TRUE(home.createDirectory());
    }

    void TearDown() override
    {
        closeDisplay();
        home.deleteRecursively();
    }

    // Ends the test's connection to the X server, and with it the theme it publishes.
    void closeDisplay()
    {
        theme.reset();
        if (display != nullptr)
            XCloseDisplay(display);
        display = nullptr;
    }

    juce::File userDataFolder() const { return home.getChildFile(".config").getChildFile("Harvo"); }

    // Every viewable window named `title`, anywhere in the window tree.
    std::vector<Window> windowsNamed(const char* title)
    {
        std::vector<Window> found;
        collect(DefaultRootWindow(display), title, found);
        return found;
    }

    // The viewable window named `title` with the given size that stays: each start briefly
    // shows a short-lived window of the same name before the real one, and the program may
    // replace its window while it sets it up, so a window counts once it has been there, at
    // that size, for a second and a half.
    std::optional<Window> waitForWindow(const char* title, int width, int height,
                                        std::chrono::milliseconds limit, Program& program)
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        std::optional<Window> candidate;
        auto since = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() < end && program.isRunning())
        {
            std::optional<Window> now;
            for (auto window : windowsNamed(title))
            {
                const auto attributes = attributesOf(window);
                if (attributes.width == width && attributes.height == height)
                    now = window;
            }
            if (now != candidate)
            {
                candidate = now;
                since = std::chrono::steady_clock::now();
            }
            else if (candidate && std::chrono::steady_clock::now() - since >= 1500ms)
                return candidate;
            std::this_thread::sleep_for(100ms);
        }
        return std::nullopt;
    }

    bool waitForSize(Window window, int width, int height, std::chrono::milliseconds limit)
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        do
        {
            const auto attributes = attributesOf(window);
            if (attributes.width == width && attributes.height == height)
                return true;
            std::this_thread::sleep_for(100ms);
        } while (std::chrono::steady_clock::now() < end);
        return false;
    }

    // A key pressed and released in the window, delivered as the X server would.
    void pressKey(Window window, KeySym symbol)
    {
        for (int type : {KeyPress, KeyRelease})
        {
            XEvent event{};
            event.xkey.type = type;
            event.xkey.display = display;
            event.xkey.window = window;
            event.xkey.root = DefaultRootWindow(display);
            event.xkey.keycode = XKeysymToKeycode(display, symbol);
            event.xkey.same_screen = True;
            event.xkey.time = CurrentTime;
            XSendEvent(display, window, True, type == KeyPress ? KeyPressMask : KeyReleaseMask, &event);
            XFlush(display);
            std::this_thread::sleep_for(50ms);
        }
    }

    XWindowAttributes attributesOf(Window window)
    {
        XWindowAttributes attributes{};
        XGetWindowAttributes(display, window, &attributes);
        return attributes;
    }

    // The window's pixels as the X server holds them now.
    juce::Image grab(Window window)
    {
        const auto attributes = attributesOf(window);
        XImage* x = XGetImage(display, window, 0, 0, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
        if (x == nullptr)
            return {};
        juce::Image image(juce::Image::RGB, attributes.width, attributes.height, false);
        for (int y = 0; y < attributes.height; ++y)
            for (int px = 0; px < attributes.width; ++px)
            {
                const auto pixel = XGetPixel(x, px, y);
                image.setPixelAt(px, y,
                                 juce::Colour(static_cast<juce::uint8>((pixel >> 16) & 0xff),
                                              static_cast<juce::uint8>((pixel >> 8) & 0xff),
                                              static_cast<juce::uint8>(pixel & 0xff)));
            }
        XDestroyImage(x);

        if (const char* path = std::getenv("HARVO_SCREENSHOT"))
        {
            juce::File file(path);
            file.deleteFile();
            juce::FileOutputStream stream(file);
            juce::PNGImageFormat().writeImageToStream(image, stream);
        }
        return image;
    }

    // Waits until the pixel at (x, y) of the window has the colour (within a small
    // tolerance per channel); the window paints asynchronously.
    bool waitForPixel(Window window, int x, int y, juce::Colour colour, std::chrono::milliseconds limit)
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        do
        {
            const auto pixel = grab(window).getPixelAt(x, y);
            if (std::abs(pixel.getRed() - colour.getRed()) <= 3 &&
                std::abs(pixel.getGreen() - colour.getGreen()) <= 3 &&
                std::abs(pixel.getBlue() - colour.getBlue()) <= 3)
                return true;
            std::this_thread::sleep_for(100ms);
        } while (std::chrono::steady_clock::now() < end);
        return false;
    }

    // Waits until a card of the plug-in browser covers the point (x, y) of the window: the grid's
    // background shows before its cards, and a click there before them would hit nothing.
    bool waitForCard(Window window, int x, int y, std::chrono::milliseconds limit)
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        do
        {
            const auto pixel = grab(window).getPixelAt(x, y);
            if (pixel != juce::Colour(cardGridColour) && pixel != juce::Colour(windowColour))
                return true;
            std::this_thread::sleep_for(100ms);
        } while (std::chrono::steady_clock::now() < end);
        return false;
    }

    // How many pixels of the Setup page's audio note, right of the output box, are in the alert
    // colour (the note right of the output box, 340 wide, 120 from the window's left, 322 from
    // its top): it says then what the musician should know about the audio devices.
    int audioNoteAlertPixels(Window window)
    {
        const auto image = grab(window);
        const juce::Colour alert(0xffd06a5au);
        int count = 0;
        for (int y = 322; y < 348; ++y)
            for (int x = 476; x < 976; ++x)
            {
                const auto pixel = image.getPixelAt(x, y);
                count += std::abs(pixel.getRed() - alert.getRed()) <= 40 &&
                                 std::abs(pixel.getGreen() - alert.getGreen()) <= 40 &&
                                 std::abs(pixel.getBlue() - alert.getBlue()) <= 40
                             ? 1
                             : 0;
            }
        return count;
    }

    // A left click at (x, y) of the window, delivered as the X server would.
    void click(Window window, int x, int y)
    {
        for (int type : {ButtonPress, ButtonRelease})
        {
            XEvent event{};
            event.xbutton.type = type;
            event.xbutton.display = display;
            event.xbutton.window = window;
            event.xbutton.root = DefaultRootWindow(display);
            event.xbutton.x = x;
            event.xbutton.y = y;
            event.xbutton.button = Button1;
            event.xbutton.state = type == ButtonRelease ? Button1Mask : 0;
            event.xbutton.same_screen = True;
            event.xbutton.time = CurrentTime;
            XSendEvent(display, window, True, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask,
                       &event);
            XFlush(display);
            std::this_thread::sleep_for(50ms);
        }
    }

    // What a window manager sends when the user clicks the window's close button.
    void requestClose(Window window)
    {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(display, window, False, NoEventMask, &event);
        XFlush(display);
    }

    // Closes the window the way its close button does and waits for the program to exit. A
    // close request can sit unprocessed until the next X event arrives, so it is repeated
    // until the program has gone. The raw wait status, or nothing if it did not exit in time.
    std::optional<int> closeAndWait(Window window, Program& program, std::chrono::milliseconds limit = 60s)
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        std::optional<int> status;
        do
        {
            requestClose(window);
            status = program.waitForExit(2s);
        } while (!status && std::chrono::steady_clock::now() < end);
        return status;
    }

    static bool exitedCleanly(const std::optional<int>& status)
    {
        return status.has_value() && WIFEXITED(*status) && WEXITSTATUS(*status) == 0;
    }

    // Every file below the home folder is whole: no temporary file of an interrupted write is
    // left, and every JSON file parses.
    void expectFilesWhole()
    {
        for (const auto& entry : juce::RangedDirectoryIterator(home, true, "*", juce::File::findFiles))
        {
            const auto file = entry.getFile();
            SCOPED_TRACE(file.getFullPathName().toStdString());
            EXPECT_FALSE(file.getFileName().contains(".tmp-"));
            if (file.hasFileExtension("json"))
            {
                juce::var parsed;
                EXPECT_TRUE(juce::JSON::parse(file.loadFileAsString(), parsed).wasOk());
            }
        }
    }

    Display* display = nullptr;
    std::unique_ptr<vesk::test::DesktopTheme> theme;
    juce::File home;

private:
    void collect(Window window, const char* title, std::vector<Window>& found)
    {
        // The name may be stored as compound text; an ASCII title reads the same in it.
        XTextProperty name{};
        if (XGetWMName(display, window, &name) != 0 && name.value != nullptr)
        {
            const std::string text(reinterpret_cast<const char*>(name.value), name.nitems);
            if (text == title && attributesOf(window).map_state == IsViewable)
                found.push_back(window);
            XFree(name.value);
        }
        Window root = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        if (XQueryTree(display, window, &root, &parent, &children, &count) != 0)
        {
            for (unsigned i = 0; i < count; ++i)
                collect(children[i], title, found);
            if (children != nullptr)
                XFree(children);
        }
    }
};

inline constexpr auto startLimit = 90s;

// Whether some process holds the program's single-instance lock (the framework keeps it
// as a lock on a file named after the program in /var/tmp, else /tmp).
inline bool instanceLockIsHeld()
{
    for (const char* folder : {"/var/tmp", "/tmp"})
    {
        if (!juce::File(folder).isDirectory())
            continue;
        const auto path = juce::File(folder).getChildFile("juceAppLock_Harvo").getFullPathName();
        const int handle = open(path.toRawUTF8(), O_RDONLY);
        if (handle < 0)
            return false;
        struct flock lock
        {
        };
        lock.l_type = F_RDLCK;
        lock.l_whence = SEEK_SET;
        const bool held = fcntl(handle, F_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
        close(handle);
        return held;
    }
    return false;
}

// Starts the program once no other copy of it runs on this machine. Another build's test
// run may hold the machine-wide lock for a while; a start refused in the moment between
// the check and the start is tried again.
inline std::unique_ptr<Program> startAlone(const juce::File& home, const juce::String& logName,
                                           const std::vector<std::string>& extraEnvironment = {},
                                           const std::string& binary = HARVO_APP_BINARY)
{
    for (int attempt = 0; attempt < 5; ++attempt)
    {
        const auto end = std::chrono::steady_clock::now() + 120s;
        while (instanceLockIsHeld() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(200ms);

        auto program = std::make_unique<Program>(home, logName, extraEnvironment, binary);
        if (!program->started())
            return program;
        std::this_thread::sleep_for(3s);
        if (program->isRunning() || !instanceLockIsHeld())
            return program;
    }
    return nullptr;
}

} // namespace harvo::test::realuse
