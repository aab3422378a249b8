// A window with a fit, on each window manager a desktop ships, costs nothing at rest: once it has
// opened and settled, and the pointer has left it alone for 10 s, the fit asks the X server nothing
// (not through the framework's connection, not through its own) and has nothing repainted, and the
// message thread asks no more than the framework's own focus check does. It still
// hears the desktop's news: a panel that comes and takes room at the screen's foot brings the window
// back inside the usable area it leaves, without anything polled meanwhile.
#include <gtest/gtest.h>

#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "app/AppTestSupport.h"
#include "app/WindowFit.h"
#include "support/RepaintRecorder.h"
#include "support/XServer.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace
{

using namespace std::chrono_literals;

struct Row
{
    const char* name;
    const char* windowManager;
};

void PrintTo(const Row& row, std::ostream* out)
{
    *out << row.name;
}

const Row rows[] = {
    {"Openbox", "openbox"}, {"Xfwm4", "xfwm4"},     {"Metacity", "metacity"},
    {"Icewm", "icewm"},     {"Fluxbox", "fluxbox"},
};

// The program's main window as the program makes it: a native title bar, resizable, fitted.
struct Fitted : juce::DocumentWindow
{
    Fitted() : juce::DocumentWindow("Harvo", juce::Colours::black, juce::DocumentWindow::allButtons, false)
    {
        setUsingNativeTitleBar(true);
        setResizable(true, true);
        addToDesktop();
        fit.open(800, 500);
        setVisible(true);
    }
    WindowFit fit{*this, {600, 400}, true};
};

// What a window manager's other clients see of the desktop: the test's own connection.
class Desktop
{
public:
    Desktop() : display(XOpenDisplay(nullptr)) {}
    ~Desktop()
    {
        if (display != nullptr)
            XCloseDisplay(display);
    }
    Desktop(const Desktop&) = delete;
    Desktop& operator=(const Desktop&) = delete;

    std::vector<long> items(::Window window, const char* name, Atom type, long count)
    {
        std::vector<long> read;
        Atom actual = None;
        int format = 0;
        unsigned long number = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, count, False, type,
                               &actual, &format, &number, &after, &data) == Success &&
            data != nullptr && format == 32)
            read.assign(reinterpret_cast<const long*>(data), reinterpret_cast<const long*>(data) + number);
        if (data != nullptr)
            XFree(data);
        return read;
    }

    juce::Rectangle<int> workArea()
    {
        const auto area = items(DefaultRootWindow(display), "_NET_WORKAREA", XA_CARDINAL, 4);
        if (area.size() != 4)
            return {};
        return {static_cast<int>(area[0]), static_cast<int>(area[1]), static_cast<int>(area[2]),
                static_cast<int>(area[3])};
    }

    // The window's content with the frame the window manager says it draws, on the screen; empty
    // before it is framed and shown.
    juce::Rectangle<int> framed(::Window window)
    {
        const auto extents = items(window, "_NET_FRAME_EXTENTS", XA_CARDINAL, 4);
        XWindowAttributes attributes{};
        ::Window child = 0;
        int left = 0;
        int top = 0;
        if (extents.size() != 4 || XGetWindowAttributes(display, window, &attributes) == 0 ||
            attributes.map_state != IsViewable ||
            XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &left, &top, &child) ==
                0)
            return {};
        return {left - static_cast<int>(extents[0]), top - static_cast<int>(extents[2]),
                attributes.width + static_cast<int>(extents[0] + extents[1]),
                attributes.height + static_cast<int>(extents[2] + extents[3])};
    }

    // A panel along the screen's foot, `height` tall, which claims its strip of the screen.
    ::Window addPanel(int height)
    {
        const auto root = DefaultRootWindow(display);
        const int width = DisplayWidth(display, DefaultScreen(display));
        const int screenHeight = DisplayHeight(display, DefaultScreen(display));
        const auto panel =
            XCreateSimpleWindow(display, root, 0, screenHeight - height, static_cast<unsigned>(width),
                                static_cast<unsigned>(height), 0, 0, 0x303030);
        const auto atom = [this](const char* name) { return XInternAtom(display, name, False); };
        long dock = static_cast<long>(atom("_NET_WM_WINDOW_TYPE_DOCK"));
        XChangeProperty(display, panel, atom("_NET_WM_WINDOW_TYPE"), XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(&dock), 1);
        long strut[12] = {0, 0, 0, height, 0, 0, 0, 0, 0, 0, 0, width - 1};
        XChangeProperty(display, panel, atom("_NET_WM_STRUT_PARTIAL"), XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(strut), 12);
        XChangeProperty(display, panel, atom("_NET_WM_STRUT"), XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(strut), 4);
        XMapWindow(display, panel);
        XSync(display, False);
        return panel;
    }

    Display* display;
};

class WindowFitQuietTest : public apptest::GuiTest, public ::testing::WithParamInterface<Row>
{
protected:
    // Runs the message loop until `done` holds or `limit` has passed: whether it held.
    static bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds limit)
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!done())
        {
            if (std::chrono::steady_clock::now() >= end)
                return false;
            while (juce::dispatchNextMessageOnSystemQueue(true))
            {
            }
            std::this_thread::sleep_for(10ms);
        }
        return true;
    }

    // Runs the message loop for `span`, the window left alone.
    static void rest(std::chrono::milliseconds span)
    {
        runUntil([] { return false; }, span);
    }

    // The requests sent on the framework's connection so far, by anyone on the message thread.
    static unsigned long frameworkRequests()
    {
        auto* x = juce::XWindowSystem::getInstance()->getDisplay();
        const juce::XWindowSystemUtilities::ScopedXLock lock;
        return XNextRequest(x);
    }
};

TEST_P(WindowFitQuietTest, AtRestTheFitAsksAndPaintsNothingAndStillHearsThePanelsNews)
{
    const char* name = std::getenv("DISPLAY");
    ASSERT_NE(name, nullptr) << "no X display: run this test under xvfb-run";
    const vesk::test::WindowManager windowManager(name, GetParam().windowManager);
    ASSERT_TRUE(windowManager.running) << GetParam().windowManager << " did not start";
    Desktop desktop;
    ASSERT_NE(desktop.display, nullptr);

    Fitted window;
    const auto client = reinterpret_cast<::Window>(window.getPeer()->getNativeHandle());
    const auto inside = [&]
    {
        const auto area = desktop.workArea();
        const auto bounds = desktop.framed(client);
        return !bounds.isEmpty() && !area.isEmpty() && area.contains(bounds);
    };
    ASSERT_TRUE(runUntil(inside, 20s))
        << "the window did not open inside the usable area " << desktop.workArea().toString() << ": it is at "
        << desktop.framed(client).toString();

    // Settled: the fit has sent nothing for a second.
    auto sent = window.fit.requestsSent();
    auto quietSince = std::chrono::steady_clock::now();
    ASSERT_TRUE(runUntil(
        [&]
        {
            if (window.fit.requestsSent() != sent)
            {
                sent = window.fit.requestsSent();
                quietSince = std::chrono::steady_clock::now();
            }
            return std::chrono::steady_clock::now() - quietSince >= 1s;
        },
        30s))
        << "the fit never stopped asking the X server";

    // Ten seconds at rest, then five more watched.
    rest(10s);
    harvo::test::RepaintRecorder repaints(window);
    const auto fitBefore = window.fit.requestsSent();
    const auto frameworkBefore = frameworkRequests();
    rest(5s);
    const auto recorded = repaints.take();
    EXPECT_EQ(window.fit.requestsSent() - fitBefore, 0u) << "the fit asked the X server at rest";
    // The framework's own check of which of its windows is active reads the window's state once
    // every 1.731 s for as long as the window has the focus: nothing else on the message thread
    // asks anything (a poll of the fit's would ask several times a second).
    EXPECT_LE(frameworkRequests() - frameworkBefore, 4u) << "the message thread asked the X server at rest";
    EXPECT_TRUE(recorded.isEmpty()) << "the window repainted at rest";

    // A panel takes the screen's foot from under the window: the window comes back inside what is
    // left, on the news alone.
    const auto before = desktop.workArea();
    const auto panel = desktop.addPanel(250);
    EXPECT_TRUE(runUntil([&] { return desktop.workArea().getHeight() < before.getHeight(); }, 10s))
        << GetParam().windowManager << " did not take the panel's strut";
    EXPECT_TRUE(runUntil(inside, 10s))
        << "the window did not come back inside the usable area " << desktop.workArea().toString()
        << ": it is at " << desktop.framed(client).toString();
    XDestroyWindow(desktop.display, panel);
    XSync(desktop.display, False);
}

INSTANTIATE_TEST_SUITE_P(Desktops, WindowFitQuietTest, ::testing::ValuesIn(rows),
                         [](const ::testing::TestParamInfo<Row>& row)
                         { return std::string(row.param.name); });

} // namespace
