// Window events the framework has already read off its X connection while its message loop waits
// for news on that connection: with the main component in a window, they are handled within a
// frame, with no later event to bring them, in any window of the program.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "app/AppTestSupport.h"
#include "support/TempHome.h"

#include "app/HarvoRailModel.h"
#include "app/MainComponent.h"
#include "host/AppModel.h"
#include "support/PostedMessages.h"

#include <X11/extensions/XTest.h>

#include <chrono>

namespace
{

using namespace std::chrono_literals;

// Counts the presses and releases of the left button on it.
class Probe : public juce::Component
{
public:
    void paint(juce::Graphics& g) override { g.fillAll(juce::Colour(AppPalette::card)); }
    void mouseDown(const juce::MouseEvent&) override { ++presses; }
    void mouseUp(const juce::MouseEvent&) override { ++releases; }

    int presses = 0;
    int releases = 0;
};

class PendingWindowEventsTest : public apptest::GuiTest
{
protected:
    PendingWindowEventsTest()
    {
        display = XOpenDisplay(nullptr);
        main = std::make_unique<MainComponent>(model, nullptr, &rail, nullptr);
        mainWindow.setUsingNativeTitleBar(true);
        mainWindow.setContentNonOwned(main.get(), true);
        mainWindow.setTopLeftPosition(0, 0);
        mainWindow.setVisible(true);
        probe.setSize(200, 120);
        probeWindow.setUsingNativeTitleBar(true);
        probeWindow.setContentNonOwned(&probe, true);
        probeWindow.setTopLeftPosition(400, 300);
        probeWindow.setVisible(true);
    }

    ~PendingWindowEventsTest() override
    {
        probeWindow.clearContentComponent();
        mainWindow.clearContentComponent();
        main.reset();
        if (display != nullptr)
            XCloseDisplay(display);
    }

    template <typename Done>
    static bool waitUntil(Done done, std::chrono::milliseconds limit)
    {
        vesk::test::runPostedMessagesUntil(done, limit);
        return done();
    }

    // Whether the X server shows the window mapped where the program placed it.
    bool isShownInPlace(juce::Component& topLevel) const
    {
        auto* peer = topLevel.getPeer();
        if (peer == nullptr)
            return false;
        const auto handle = reinterpret_cast<Window>(peer->getNativeHandle());
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(display, handle, &attributes) == 0 || attributes.map_state != IsViewable)
            return false;
        int x = 0;
        int y = 0;
        Window child = 0;
        XTranslateCoordinates(display, handle, DefaultRootWindow(display), 0, 0, &x, &y, &child);
        return juce::Point<int>(x, y) == topLevel.getScreenPosition();
    }

    // A button event through the X server, read off the framework's connection by a round trip
    // of its own, as its painting and its calls on windows read it: the event then waits in Xlib's
    // queue, and the connection has no news for the message loop.
    void buttonReadAhead(bool down)
    {
        XTestFakeButtonEvent(display, 1, down ? True : False, CurrentTime);
        XSync(display, False);
        XSync(juce::XWindowSystem::getInstance()->getDisplay(), False);
    }

    Display* display = nullptr;
    vesk::test::TempHome home;
    AppModel model;
    harvo::studio::HarvoRailModel rail{nullptr};
    std::unique_ptr<MainComponent> main;
    juce::DocumentWindow mainWindow{"Harvo", juce::Colours::black, 0, true};
    Probe probe;
    juce::DocumentWindow probeWindow{"Probe", juce::Colours::black, 0, true};
};

TEST_F(PendingWindowEventsTest, AClickTheFrameworkHasAlreadyReadIsHandledWithoutALaterEvent)
{
    ASSERT_NE(display, nullptr) << "no X display: run this test under xvfb-run";
    ASSERT_TRUE(waitUntil([&] { return isShownInPlace(mainWindow) && isShownInPlace(probeWindow); }, 30s));
    const auto point = probe.localPointToGlobal(juce::Point<int>(100, 60));
    XTestFakeMotionEvent(display, -1, point.x, point.y, CurrentTime);
    XFlush(display);
    ASSERT_TRUE(waitUntil([&] { return probe.isMouseOver(); }, 30s));

    buttonReadAhead(true);
    EXPECT_TRUE(waitUntil([&] { return probe.presses == 1; }, 10s)) << "the press waits in Xlib's queue";
    buttonReadAhead(false);
    EXPECT_TRUE(waitUntil([&] { return probe.releases == 1; }, 10s)) << "the release waits in Xlib's queue";
}

} // namespace
