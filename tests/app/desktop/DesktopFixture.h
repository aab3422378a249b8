// The real program on a desktop of the test's own: an X server (Xvfb) with a screen of the given
// size, a window manager on it, and, for a scaled desktop, a settings daemon (xsettingsd) that
// publishes the window scale over XSETTINGS, as the desktops that scale their windows do. What the
// desktop tests share: keys, clicks and the pointer's wheel through the X server (XTEST) as a
// keyboard and a mouse send them, what the window manager says of a window (its frame, its state,
// the work area) and where the window is, sizes asked through the window manager as a tool does
// (xdotool), the window manager's maximise asked as its title bar's button asks it, and screenshots
// of the whole screen, kept in the folder named by $HARVO_DESKTOP_SHOTS when it is set.
#pragma once

#include "app/realuse/RealWindow.h"
#include "support/DesktopTheme.h"
#include "support/TestTools.h"
#include "support/XServer.h"

#include <X11/extensions/XTest.h>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace harvo::test::realuse
{

// A desktop: its window manager, its screen and its scale.
struct Desktop
{
    const char* windowManager = "openbox";
    juce::Point<int> screen{1280, 800};
    int scale = 1;
};

class DesktopFixture : public RealWindowTest
{
protected:
    // Brings the desktop up and makes it the test's display; then the test's connection to it.
    // Every tool named besides must be installed.
    void startDesktop(const Desktop& desktop, std::initializer_list<const char*> tools = {})
    {
        std::vector<const char*> needed{"Xvfb", desktop.windowManager, "xdotool", "import"};
        needed.insert(needed.end(), tools.begin(), tools.end());
        if (desktop.scale != 1)
            needed.push_back("xsettingsd");
        if (std::string(desktop.windowManager) == "xfwm4")
            needed.push_back("dbus-run-session");
        for (const char* tool : needed)
            if (const auto missing = vesk::test::missingTool({tool}); !missing.empty())
                FAIL() << missing;
        server = std::make_unique<vesk::test::OwnXServer>(std::to_string(desktop.screen.x) + "x" +
                                                          std::to_string(desktop.screen.y) + "x24");
        ASSERT_FALSE(server->display.empty()) << "Xvfb did not come up";
        const char* before = std::getenv("DISPLAY");
        previousDisplay = before != nullptr ? std::optional<std::string>(before) : std::nullopt;
        ::setenv("DISPLAY", server->display.c_str(), 1);
        // The scale is published before anything reads the settings: the window manager (xfwm4
        // scales its frame by it) and the program.
        if (desktop.scale != 1)
        {
            settings = std::make_unique<vesk::test::SettingsDaemon>(server->display, desktop.scale);
            ASSERT_TRUE(settings->published) << "xsettingsd did not publish the scale";
        }
        windowManager = std::make_unique<vesk::test::WindowManager>(server->display, desktop.windowManager);
        ASSERT_TRUE(windowManager->running) << desktop.windowManager << " did not come up";
        RealWindowTest::SetUp();
    }

    void TearDown() override
    {
        RealWindowTest::TearDown();
        windowManager.reset();
        settings.reset();
        if (server != nullptr)
        {
            if (previousDisplay)
                ::setenv("DISPLAY", previousDisplay->c_str(), 1);
            else
                ::unsetenv("DISPLAY");
        }
        server.reset();
    }

    // A property of 32-bit items of a window.
    std::vector<long> itemsOf(Window window, const char* name, Atom type, long count = 64)
    {
        std::vector<long> items;
        Atom actual = None;
        int format = 0;
        unsigned long found = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, count, False, type,
                               &actual, &format, &found, &after, &data) == Success &&
            data != nullptr && format == 32)
            items.assign(reinterpret_cast<const long*>(data), reinterpret_cast<const long*>(data) + found);
        if (data != nullptr)
            XFree(data);
        return items;
    }

    // The frame the window manager says it draws around the window (_NET_FRAME_EXTENTS).
    juce::BorderSize<int> frameOf(Window client)
    {
        const auto extents = itemsOf(client, "_NET_FRAME_EXTENTS", XA_CARDINAL, 4);
        if (extents.size() != 4)
            return {};
        return {static_cast<int>(extents[2]), static_cast<int>(extents[0]), static_cast<int>(extents[3]),
                static_cast<int>(extents[1])};
    }

    // The work area the window manager publishes for the desktop shown (_NET_WORKAREA), within the
    // screen; the whole screen where it publishes none.
    juce::Rectangle<int> workArea()
    {
        const juce::Rectangle<int> screen(DisplayWidth(display, DefaultScreen(display)),
                                          DisplayHeight(display, DefaultScreen(display)));
        const auto root = DefaultRootWindow(display);
        const auto current = itemsOf(root, "_NET_CURRENT_DESKTOP", XA_CARDINAL, 1);
        const auto index = static_cast<std::size_t>(current.empty() ? 0 : current[0]);
        const auto areas = itemsOf(root, "_NET_WORKAREA", XA_CARDINAL, 256);
        if (areas.size() < 4 * (index + 1))
            return screen;
        return juce::Rectangle<int>(
                   static_cast<int>(areas[4 * index]), static_cast<int>(areas[4 * index + 1]),
                   static_cast<int>(areas[4 * index + 2]), static_cast<int>(areas[4 * index + 3]))
            .getIntersection(screen);
    }

    // Whether the window's state (_NET_WM_STATE) holds the given one.
    bool inState(Window client, const char* state)
    {
        const auto atoms = itemsOf(client, "_NET_WM_STATE", XA_ATOM);
        const auto atom = static_cast<long>(XInternAtom(display, state, False));
        return std::find(atoms.begin(), atoms.end(), atom) != atoms.end();
    }

    bool isMaximised(Window client)
    {
        return inState(client, "_NET_WM_STATE_MAXIMIZED_VERT") &&
               inState(client, "_NET_WM_STATE_MAXIMIZED_HORZ");
    }

    // What the window manager holds of a window, for a failure's message: its state, the size
    // limits it was handed (WM_NORMAL_HINTS), its frame and its content's place.
    std::string describe(Window client)
    {
        std::string text = "state {";
        for (const long atom : itemsOf(client, "_NET_WM_STATE", XA_ATOM))
        {
            char* name = XGetAtomName(display, static_cast<Atom>(atom));
            text += std::string(" ") + (name != nullptr ? name : "?");
            if (name != nullptr)
                XFree(name);
        }
        text += " }";
        XSizeHints hints{};
        long supplied = 0;
        if (XGetWMNormalHints(display, client, &hints, &supplied) != 0)
        {
            if ((hints.flags & PMinSize) != 0)
                text +=
                    ", smallest " + std::to_string(hints.min_width) + "x" + std::to_string(hints.min_height);
            if ((hints.flags & PMaxSize) != 0)
                text +=
                    ", largest " + std::to_string(hints.max_width) + "x" + std::to_string(hints.max_height);
        }
        const auto frame = frameOf(client);
        text += ", frame " + std::to_string(frame.getLeft()) + " " + std::to_string(frame.getTop()) + " " +
                std::to_string(frame.getRight()) + " " + std::to_string(frame.getBottom());
        text += ", content at " + contentBoundsOf(client).toString().toStdString();
        return text;
    }

    // Where the window is on the screen with its frame and title bar: the window the window manager
    // put it in, the root window's child (the window itself without a window manager's frame).
    juce::Rectangle<int> outerBoundsOf(Window client)
    {
        Window outer = client;
        for (;;)
        {
            Window root = None;
            Window parent = None;
            Window* children = nullptr;
            unsigned count = 0;
            if (XQueryTree(display, outer, &root, &parent, &children, &count) == 0)
                break;
            if (children != nullptr)
                XFree(children);
            if (parent == root || parent == None)
                break;
            outer = parent;
        }
        const auto frame = attributesOf(outer);
        return {frame.x, frame.y, frame.width + 2 * frame.border_width,
                frame.height + 2 * frame.border_width};
    }

    // Where the window's content is on the screen, as xwininfo says.
    juce::Rectangle<int> contentBoundsOf(Window client)
    {
        const auto attributes = attributesOf(client);
        int x = 0;
        int y = 0;
        Window child = 0;
        XTranslateCoordinates(display, client, DefaultRootWindow(display), 0, 0, &x, &y, &child);
        return {x, y, attributes.width, attributes.height};
    }

    // A command of the desktop's tools on the test's display, waited for.
    static bool run(const juce::StringArray& command)
    {
        juce::ChildProcess process;
        return process.start(command) && process.waitForProcessToFinish(20000) && process.getExitCode() == 0;
    }

    // Asks the window manager for a size of the window's content, as `xdotool windowsize` does.
    bool askForSize(Window client, juce::Point<int> size)
    {
        return run({"xdotool", "windowsize", juce::String(static_cast<juce::int64>(client)),
                    juce::String(size.x), juce::String(size.y)});
    }

    // Asks the window manager to maximise the window or give it back its size, as its title bar's
    // button and a double-click on the title bar ask it: both ways at once, toggled.
    void toggleMaximised(Window client)
    {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = client;
        event.xclient.message_type = XInternAtom(display, "_NET_WM_STATE", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = 2; // toggle
        event.xclient.data.l[1] =
            static_cast<long>(XInternAtom(display, "_NET_WM_STATE_MAXIMIZED_VERT", False));
        event.xclient.data.l[2] =
            static_cast<long>(XInternAtom(display, "_NET_WM_STATE_MAXIMIZED_HORZ", False));
        event.xclient.data.l[3] = 2; // the user's own request
        XSendEvent(display, DefaultRootWindow(display), False,
                   SubstructureRedirectMask | SubstructureNotifyMask, &event);
        XFlush(display);
    }

    // Asks the window manager to bring a window to the front with the focus, as a taskbar does
    // when its entry is clicked.
    void activate(Window target)
    {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = target;
        event.xclient.message_type = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = 2; // from a pager or taskbar: the user's own choice
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(display, DefaultRootWindow(display), False,
                   SubstructureRedirectMask | SubstructureNotifyMask, &event);
        XFlush(display);
    }

    // A key pressed and released through the X server (XTEST), with Ctrl or Shift held, as a
    // keyboard sends it to the window with the input focus.
    void key(KeySym symbol, bool ctrl = false, bool shift = false, bool settle = true)
    {
        const auto send = [this](KeySym s, bool down)
        {
            XTestFakeKeyEvent(display, XKeysymToKeycode(display, s), down ? True : False, CurrentTime);
            XFlush(display);
            std::this_thread::sleep_for(30ms);
        };
        if (ctrl)
            send(XK_Control_L, true);
        if (shift)
            send(XK_Shift_L, true);
        send(symbol, true);
        send(symbol, false);
        if (shift)
            send(XK_Shift_L, false);
        if (ctrl)
            send(XK_Control_L, false);
        if (settle)
            std::this_thread::sleep_for(200ms);
    }

    // The pointer moved to a point of the window, through the X server.
    void pointAt(Window target, juce::Point<int> at)
    {
        int x = 0;
        int y = 0;
        Window child = 0;
        XTranslateCoordinates(display, target, DefaultRootWindow(display), at.x, at.y, &x, &y, &child);
        XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
        XFlush(display);
        std::this_thread::sleep_for(150ms);
    }

    // A tap (the left button down and up) at a point of the window.
    void tap(Window target, juce::Point<int> at, std::chrono::milliseconds settle = 400ms)
    {
        pointAt(target, at);
        for (const bool down : {true, false})
        {
            XTestFakeButtonEvent(display, 1, down ? True : False, CurrentTime);
            XFlush(display);
            std::this_thread::sleep_for(60ms);
        }
        std::this_thread::sleep_for(settle);
    }

    // A touch screen's tap at a point of the window: the pointer is there at once and the button
    // goes down in the same moment, with no motion over the window before it, and up again a few
    // milliseconds later.
    void touch(Window target, juce::Point<int> at)
    {
        int x = 0;
        int y = 0;
        Window child = 0;
        XTranslateCoordinates(display, target, DefaultRootWindow(display), at.x, at.y, &x, &y, &child);
        XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
        XTestFakeButtonEvent(display, 1, True, CurrentTime);
        XFlush(display);
        std::this_thread::sleep_for(12ms);
        XTestFakeButtonEvent(display, 1, False, CurrentTime);
        XFlush(display);
    }

    // Whether the X input focus is in `target` or one of its children, where a key sent through
    // the X server goes. The window manager hands the focus over in its own time, after a window
    // has shown or closed.
    bool focusIsIn(Window target)
    {
        Window focus = None;
        int revert = 0;
        XGetInputFocus(display, &focus, &revert);
        for (Window w = focus; w != None && w != PointerRoot;)
        {
            if (w == target)
                return true;
            Window root = None;
            Window parent = None;
            Window* children = nullptr;
            unsigned count = 0;
            if (XQueryTree(display, w, &root, &parent, &children, &count) == 0)
                return false;
            if (children != nullptr)
                XFree(children);
            if (w == root)
                return false;
            w = parent;
        }
        return false;
    }

    static bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit)
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!condition() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(100ms);
        return condition();
    }

    // The viewable window named `title` once it has stayed at one size for a second and a half,
    // whatever that size is.
    std::optional<Window> waitForSettledWindow(const char* title, std::chrono::milliseconds limit,
                                               Program& program)
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        // Plain fields rather than an optional pair: the optimiser's uninitialised-use warning
        // misreads the pair inside an optional.
        Window candidate = 0;
        juce::Rectangle<int> candidateBounds;
        auto since = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() < end && program.isRunning())
        {
            Window now = 0;
            juce::Rectangle<int> nowBounds;
            for (auto window : windowsNamed(title))
            {
                now = window;
                nowBounds = contentBoundsOf(window);
            }
            if (now != candidate || nowBounds != candidateBounds)
            {
                candidate = now;
                candidateBounds = nowBounds;
                since = std::chrono::steady_clock::now();
            }
            else if (candidate != 0 && std::chrono::steady_clock::now() - since >= 1500ms)
                return candidate;
            std::this_thread::sleep_for(100ms);
        }
        return std::nullopt;
    }

    // Waits until the window's content has stayed where it is for a second: the window manager has
    // carried out what it was asked, and the program's fit has had its say.
    juce::Rectangle<int> settledContent(Window client, std::chrono::milliseconds limit = 10s)
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        auto last = contentBoundsOf(client);
        auto since = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() < end)
        {
            std::this_thread::sleep_for(100ms);
            if (const auto now = contentBoundsOf(client); now != last)
            {
                last = now;
                since = std::chrono::steady_clock::now();
            }
            else if (std::chrono::steady_clock::now() - since >= 1s)
                break;
        }
        return last;
    }

    // The whole screen as the X server shows it, kept as "<shotPrefix>-<name>.png" in the folder
    // named by $HARVO_DESKTOP_SHOTS.
    void shoot(const juce::String& name)
    {
        const char* folder = std::getenv("HARVO_DESKTOP_SHOTS");
        if (folder == nullptr)
            return;
        const auto file = juce::File(juce::String(folder))
                              .getChildFile(shotPrefix + "-" + name.replaceCharacters(" /", "--") + ".png");
        run({"import", "-display", juce::String(server->display), "-window", "root", file.getFullPathName()});
    }

    // How many pixels of the rail's Panic glyph, in the alert colour, show in the window's bottom
    // left, the rail being `scale` times its width there.
    int panicPixels(Window client, int scale = 1)
    {
        const auto image = grab(client);
        if (!image.isValid())
            return 0;
        const auto corner = image.getClippedImage(
            juce::Rectangle<int>(0, image.getHeight() - 100 * scale, 78 * scale, 100 * scale)
                .getIntersection(image.getBounds()));
        int count = 0;
        const auto alert = juce::Colour(0xffd06a5au);
        for (int y = 0; y < corner.getHeight(); ++y)
            for (int x = 0; x < corner.getWidth(); ++x)
            {
                const auto pixel = corner.getPixelAt(x, y);
                if (std::abs(pixel.getRed() - alert.getRed()) < 24 &&
                    std::abs(pixel.getGreen() - alert.getGreen()) < 24 &&
                    std::abs(pixel.getBlue() - alert.getBlue()) < 24)
                    ++count;
            }
        return count;
    }

    std::unique_ptr<vesk::test::OwnXServer> server;
    std::unique_ptr<vesk::test::SettingsDaemon> settings;
    std::unique_ptr<vesk::test::WindowManager> windowManager;
    juce::String shotPrefix = "desktop";

private:
    std::optional<std::string> previousDisplay;
};

} // namespace harvo::test::realuse
