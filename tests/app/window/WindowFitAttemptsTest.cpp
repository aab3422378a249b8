// A window manager that does not give the window what its fit asks for gets asked again a bounded
// number of times, and then no more: the fit neither gives up at the first answer nor asks for as
// long as the window is open. The window manager here is the test's own, on the bare virtual
// display: it frames nothing, says the frame it would draw, and answers every change of the window's
// place and size one of two ways, as a table: with a window a few pixels wider than asked (past the
// usable area, where the fit asked for it to touch the area's edge), or not at all.
#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include "app/AppTestSupport.h"
#include "app/WindowFit.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <ostream>
#include <poll.h>
#include <string>
#include <thread>

namespace
{

using namespace std::chrono_literals;

enum class Answer
{
    Wider,
    Silent
};

struct Row
{
    const char* name;
    Answer answer;
};

void PrintTo(const Row& row, std::ostream* out)
{
    *out << row.name;
}

const Row rows[] = {
    {"GrantsAWiderWindow", Answer::Wider},
    {"AnswersNothing", Answer::Silent},
};

// The window manager: it takes the root window's redirect, publishes what a window manager does
// (itself, what it supports, the work area) and answers on a thread of its own.
class StubbornWindowManager
{
public:
    explicit StubbornWindowManager(Answer how) : answer(how), x(XOpenDisplay(nullptr))
    {
        if (x == nullptr)
            return;
        const auto root = DefaultRootWindow(x);
        XSelectInput(x, root, SubstructureRedirectMask | SubstructureNotifyMask);
        const auto atom = [this](const char* name) { return XInternAtom(x, name, False); };
        check = XCreateSimpleWindow(x, root, 0, 0, 1, 1, 0, 0, 0);
        long self = static_cast<long>(check);
        XChangeProperty(x, root, atom("_NET_SUPPORTING_WM_CHECK"), XA_WINDOW, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(&self), 1);
        long supported[] = {static_cast<long>(atom("_NET_REQUEST_FRAME_EXTENTS")),
                            static_cast<long>(atom("_NET_FRAME_EXTENTS")),
                            static_cast<long>(atom("_NET_WORKAREA"))};
        XChangeProperty(x, root, atom("_NET_SUPPORTED"), XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(supported), 3);
        long area[] = {0, 0, DisplayWidth(x, DefaultScreen(x)), DisplayHeight(x, DefaultScreen(x))};
        XChangeProperty(x, root, atom("_NET_WORKAREA"), XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(area), 4);
        extents = atom("_NET_FRAME_EXTENTS");
        requestExtents = atom("_NET_REQUEST_FRAME_EXTENTS");
        XSync(x, False);
        answering = std::thread([this] { answer_(); });
    }

    ~StubbornWindowManager()
    {
        stop = true;
        if (answering.joinable())
            answering.join();
        if (x != nullptr)
            XCloseDisplay(x);
    }

    StubbornWindowManager(const StubbornWindowManager&) = delete;
    StubbornWindowManager& operator=(const StubbornWindowManager&) = delete;

    // Resizes the window as a tool would, past the screen's right edge.
    void widen(int width) { wanted = width; }

    // The requests to change the window's size the window manager has had.
    std::atomic<int> resizesAsked{0};
    std::atomic<bool> mapped{false};
    bool running() const { return x != nullptr; }

private:
    void frame(::Window window)
    {
        long said[] = {4, 4, 24, 4};
        XChangeProperty(x, window, extents, XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(said), 4);
    }

    void answer_()
    {
        ::Window client = 0;
        while (!stop)
        {
            if (const int width = wanted.exchange(0); width > 0 && client != 0)
            {
                XResizeWindow(x, client, static_cast<unsigned>(width), 500);
                XFlush(x);
            }
            pollfd ready{ConnectionNumber(x), POLLIN, 0};
            if (XPending(x) == 0 && ::poll(&ready, 1, 20) <= 0)
                continue;
            while (XPending(x) > 0)
            {
                XEvent event{};
                XNextEvent(x, &event);
                if (event.type == MapRequest)
                {
                    client = event.xmaprequest.window;
                    frame(client);
                    XMapWindow(x, client);
                    mapped = true;
                }
                else if (event.type == ClientMessage && event.xclient.message_type == requestExtents)
                    frame(event.xclient.window);
                else if (event.type == ConfigureRequest)
                {
                    const auto& asked = event.xconfigurerequest;
                    if ((asked.value_mask & (CWWidth | CWHeight)) != 0 && mapped)
                        ++resizesAsked;
                    if (answer == Answer::Silent && mapped)
                        continue;
                    XWindowChanges changes{};
                    changes.x = asked.x;
                    changes.y = asked.y;
                    changes.width = asked.width + (answer == Answer::Wider && mapped ? 6 : 0);
                    changes.height = asked.height;
                    XConfigureWindow(
                        x, asked.window,
                        static_cast<unsigned>(asked.value_mask & (CWX | CWY | CWWidth | CWHeight)), &changes);
                }
                XFlush(x);
            }
        }
    }

    const Answer answer;
    Display* x;
    ::Window check = 0;
    Atom extents = None;
    Atom requestExtents = None;
    std::atomic<bool> stop{false};
    std::atomic<int> wanted{0};
    std::thread answering;
};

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

class WindowFitAttemptsTest : public apptest::GuiTest, public ::testing::WithParamInterface<Row>
{
protected:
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
};

TEST_P(WindowFitAttemptsTest, AWindowManagerThatGivesSomethingElseIsAskedAgainThreeTimesAtMost)
{
    StubbornWindowManager windowManager(GetParam().answer);
    ASSERT_TRUE(windowManager.running()) << "no X display: run this test under xvfb-run";
    Fitted window;
    ASSERT_TRUE(runUntil([&] { return windowManager.mapped.load(); }, 10s)) << "the window did not show";
    // Opened and settled: the fit has asked nothing for two seconds.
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
            return std::chrono::steady_clock::now() - quietSince >= 2s;
        },
        30s));

    // A tool makes the window wider than the screen: the fit asks for it to fit, and the window
    // manager does not give it.
    const int before = windowManager.resizesAsked;
    windowManager.widen(1400);
    EXPECT_TRUE(runUntil([&] { return windowManager.resizesAsked - before >= 2; }, 10s))
        << "the fit did not ask again after " << windowManager.resizesAsked - before << " request(s)";
    // Long enough for many more a second; then the fit has stopped.
    runUntil([] { return false; }, 6s);
    EXPECT_LE(windowManager.resizesAsked - before, 3) << "the fit went on asking";
    const int settled = windowManager.resizesAsked;
    runUntil([] { return false; }, 3s);
    EXPECT_EQ(windowManager.resizesAsked, settled) << "the fit went on asking";
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, WindowFitAttemptsTest, ::testing::ValuesIn(rows),
                         [](const ::testing::TestParamInfo<Row>& row)
                         { return std::string(row.param.name); });

} // namespace
