// Starts the built program for real on an X display (the test runs under xvfb-run), finds
// its window, starts it a second time, switches a mode with the mouse and closes it the way
// a window manager's close button does. The single-instance lock is machine-wide, so these
// tests never run in parallel with each other.
#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include "library/IndexFiles.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <optional>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace
{

using namespace std::chrono_literals;

constexpr juce::uint32 railColour = 0xff141519;
constexpr juce::uint32 windowColour = 0xff17181c;

// The program under test, run with its own home and configuration folders.
class Program
{
public:
    Program(const juce::File& home, const juce::String& logName)
    {
        log = home.getChildFile(logName);
        const std::string binary = HARVO_APP_BINARY;
        std::vector<std::string> env;
        for (char** e = environ; *e != nullptr; ++e)
        {
            const std::string entry(*e);
            if (entry.rfind("HOME=", 0) != 0 && entry.rfind("XDG_CONFIG_HOME=", 0) != 0)
                env.push_back(entry);
        }
        env.push_back("HOME=" + home.getFullPathName().toStdString());
        env.push_back("XDG_CONFIG_HOME=" + home.getChildFile(".config").getFullPathName().toStdString());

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

class RealUseTest : public ::testing::Test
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
        home = juce::File::createTempFile("harvo-home");
        ASSERT_TRUE(home.createDirectory());
    }

    void TearDown() override
    {
        if (display != nullptr)
            XCloseDisplay(display);
        home.deleteRecursively();
    }

    juce::File userDataFolder() const { return home.getChildFile(".config").getChildFile("Harvo"); }

    // Every viewable window named `title`, anywhere in the window tree.
    std::vector<Window> windowsNamed(const char* title)
    {
        std::vector<Window> found;
        collect(DefaultRootWindow(display), title, found);
        return found;
    }

    // The first viewable window named `title` with the given size. The program may
    // replace its window while it sets it up, so windows of another size do not count.
    std::optional<Window> waitForWindow(const char* title, int width, int height,
                                        std::chrono::milliseconds limit, Program& program)
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end && program.isRunning())
        {
            for (auto window : windowsNamed(title))
            {
                const auto attributes = attributesOf(window);
                if (attributes.width == width && attributes.height == height)
                    return window;
            }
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

    static bool exitedCleanly(const std::optional<int>& status)
    {
        return status.has_value() && WIFEXITED(*status) && WEXITSTATUS(*status) == 0;
    }

    Display* display = nullptr;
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

constexpr auto startLimit = 90s;

// Whether some process holds the program's single-instance lock (the framework keeps it
// as a lock on a file named after the program in /var/tmp, else /tmp).
bool instanceLockIsHeld()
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
std::unique_ptr<Program> startAlone(const juce::File& home, const juce::String& logName)
{
    for (int attempt = 0; attempt < 5; ++attempt)
    {
        const auto end = std::chrono::steady_clock::now() + 120s;
        while (instanceLockIsHeld() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(200ms);

        auto program = std::make_unique<Program>(home, logName);
        if (!program->started())
            return program;
        std::this_thread::sleep_for(3s);
        if (program->isRunning() || !instanceLockIsHeld())
            return program;
    }
    return nullptr;
}

} // namespace

TEST_F(RealUseTest, OpensTheMainWindowRefusesASecondStartAndQuitsOnClose)
{
    auto started = startAlone(home, "first.log");
    ASSERT_TRUE(started != nullptr && started->started());
    Program& first = *started;
    // The main window: title "Harvo", 1100 x 680.
    const auto window = waitForWindow("Harvo", 1100, 680, startLimit, first);
    ASSERT_TRUE(window.has_value()) << "no 1100 x 680 window named Harvo; the program said:\n"
                                    << first.output();

    // The rail on the left and the window's background to its right. With no library
    // built yet the program opens in the setup mode: "setup" carries the highlight plate.
    EXPECT_TRUE(waitForPixel(*window, 4, 300, juce::Colour(railColour), 20s));
    EXPECT_TRUE(waitForPixel(*window, 600, 300, juce::Colour(windowColour), 5s));
    const auto plate = juce::Colour(railColour).overlaidWith(juce::Colour(0x33f08a6eu));
    EXPECT_TRUE(waitForPixel(*window, 12, 16 + 62 * 6 + 8, plate, 5s));
    EXPECT_TRUE(waitForPixel(*window, 12, 16 + 8, juce::Colour(railColour), 1s));

    // The settings stores were read at start; the routing file was written empty.
    EXPECT_TRUE(userDataFolder().getChildFile("midi-routing.json").existsAsFile());

    // A second start quits on its own, without a window, and the first goes on.
    Program second(home, "second.log");
    ASSERT_TRUE(second.started());
    const auto secondExit = second.waitForExit(startLimit);
    EXPECT_TRUE(exitedCleanly(secondExit)) << second.output();
    EXPECT_EQ(windowsNamed("Harvo").size(), 1u);
    EXPECT_TRUE(first.isRunning());

    // Clicking "perform" on the rail switches the mode: the plate moves.
    click(*window, 39, 16 + 30);
    EXPECT_TRUE(waitForPixel(*window, 12, 16 + 8, plate, 10s));
    EXPECT_TRUE(waitForPixel(*window, 12, 16 + 62 * 6 + 8, juce::Colour(railColour), 5s));

    // F11 fills the screen and gives the window its place back; so does "full" on the
    // rail (its band ends 14 px above the bottom, two bands above "panic").
    pressKey(*window, XK_F11);
    EXPECT_TRUE(waitForSize(*window, 1280, 800, 10s)) << attributesOf(*window).width;
    pressKey(*window, XK_F11);
    EXPECT_TRUE(waitForSize(*window, 1100, 680, 10s)) << attributesOf(*window).width;
    click(*window, 39, 680 - 74 - 2 * 62 + 30);
    EXPECT_TRUE(waitForSize(*window, 1280, 800, 10s)) << attributesOf(*window).width;
    click(*window, 39, 800 - 74 - 2 * 62 + 30);
    EXPECT_TRUE(waitForSize(*window, 1100, 680, 10s)) << attributesOf(*window).width;

    // The close button quits at once, asks nothing and leaves no leak behind (the test
    // build runs with AddressSanitizer, which fails the exit on a leak).
    requestClose(*window);
    const auto firstExit = first.waitForExit(60s);
    EXPECT_TRUE(exitedCleanly(firstExit)) << first.output();
    EXPECT_TRUE(windowsNamed("Harvo").empty());
}

TEST_F(RealUseTest, OpensInThePerformModeOnceTheLibraryIsBuilt)
{
    const auto index = userDataFolder().getChildFile("Library").getChildFile("index");
    ASSERT_TRUE(index.createDirectory());
    ASSERT_TRUE(index.getChildFile("browser-index.json").replaceWithText("{\"cards\": []}\n"));

    auto started = startAlone(home, "program.log");
    ASSERT_TRUE(started != nullptr && started->started());
    Program& program = *started;
    const auto window = waitForWindow("Harvo", 1100, 680, startLimit, program);
    ASSERT_TRUE(window.has_value()) << "no 1100 x 680 window named Harvo; the program said:\n"
                                    << program.output();
    const auto plate = juce::Colour(railColour).overlaidWith(juce::Colour(0x33f08a6eu));
    EXPECT_TRUE(waitForPixel(*window, 12, 16 + 8, plate, 20s));

    requestClose(*window);
    EXPECT_TRUE(exitedCleanly(program.waitForExit(60s))) << program.output();
}

#ifdef HARVO_TEST_SYNTH_BINARY
// A library with the project's test instrument: the browse mode shows its preset and its
// plug-in card, and a click on the plug-in card loads it into track 1 and returns to the rack.
TEST_F(RealUseTest, BrowsesALibraryAndLoadsTheTestInstrumentFromItsCard)
{
    using namespace vesk::library;
    const auto synth = juce::File(juce::String(HARVO_TEST_SYNTH_BINARY))
                           .getParentDirectory()
                           .getParentDirectory()
                           .getParentDirectory();
    const LibraryPaths paths(userDataFolder().getChildFile("Library").getFullPathName().toStdString());
    ensureLibraryFolders(paths.root);
    PluginCard plugin;
    plugin.pluginId = "harvo__harvo-test-synth";
    plugin.vendor = "Harvo";
    plugin.product = "Harvo Test Synth";
    plugin.type = "instrument";
    plugin.path = synth.getFullPathName().toStdString();
    PluginCard wrapper;
    wrapper.vendor = "NI";
    wrapper.product = "Maschine 2";
    writePluginIndex({plugin, wrapper}, paths);
    BrowserCard card;
    card.title = "Bright Keys";
    card.vendor = "Harvo";
    card.product = "Harvo Test Synth";
    card.kind = "instrument";
    writeBrowserIndex({card}, paths);

    auto started = startAlone(home, "program.log");
    ASSERT_TRUE(started != nullptr && started->started());
    Program& program = *started;
    const auto window = waitForWindow("Harvo", 1100, 680, startLimit, program);
    ASSERT_TRUE(window.has_value()) << program.output();
    const auto plate = juce::Colour(railColour).overlaidWith(juce::Colour(0x33f08a6eu));
    ASSERT_TRUE(waitForPixel(*window, 12, 16 + 8, plate, 20s));

    // "browse" on the rail: the preset browser with the card's LOAD button (right end of the
    // first row) over the list's background.
    click(*window, 39, 16 + 3 * 62 + 30);
    EXPECT_TRUE(waitForPixel(*window, 12, 16 + 8, juce::Colour(railColour), 10s));
    EXPECT_TRUE(waitForPixel(*window, 1040, 140, juce::Colour(0xfff08a6eu), 10s));
    EXPECT_TRUE(waitForPixel(*window, 800, 400, juce::Colour(windowColour), 5s));

    // The "Plugins" tab: the card grid's background; the wrapper stays hidden, so the second
    // cell is empty.
    click(*window, 340, 30);
    EXPECT_TRUE(waitForPixel(*window, 800, 400, juce::Colour(0xff0e0f12u), 10s));
    EXPECT_TRUE(waitForPixel(*window, 388, 200, juce::Colour(0xff0e0f12u), 5s));

    // A click on the instrument's card loads it; only a successful load returns to the rack.
    click(*window, 188, 213);
    EXPECT_TRUE(waitForPixel(*window, 12, 16 + 8, plate, 60s)) << program.output();
    EXPECT_TRUE(program.output().contains("multi-track graph rebuilt")) << program.output();

    requestClose(*window);
    EXPECT_TRUE(exitedCleanly(program.waitForExit(60s))) << program.output();
}
#endif
