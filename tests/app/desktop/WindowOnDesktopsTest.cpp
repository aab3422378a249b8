// The real program's main window on the desktops a musician's Linux machine has: the window
// managers Linux desktops ship (openbox, xfwm4, metacity, and icewm and fluxbox with their panels
// along the screen's foot), on a laptop's 1280 x 800 and a small 1024 x 600 screen, and on screens
// whose desktop scales its windows twice (1920 x 1080 and 2560 x 1600, the scale published over
// XSETTINGS by xsettingsd). Everything is driven as a musician's desktop drives it: F11 through the
// X server's keyboard, the window manager's own maximise as its title bar asks for it, sizes asked
// through the window manager as a window tool does (xdotool), and everything read back from the X
// server and the window manager (the window's place and size as xwininfo gives them, its frame from
// _NET_FRAME_EXTENTS, the usable area from _NET_WORKAREA). On each desktop:
// - the window opens inside the usable area with its whole frame, at its first size (1100 x 680,
//   times the scale) or as much of it as the area holds with the frame;
// - F11 fills the screen (the window manager's full screen: no frame, over the panel) with every
//   rail entry on it, Panic last, and F11 again gives the window back its place and size;
// - the window manager's maximise, asked and asked again, gives the window back its place and size,
//   and maximised the window lies inside the usable area;
// - the smallest and the largest size the window manager gives it are its content's limits at the
//   scale (within a pixel): the smallest content size times the scale (a scroll bar wider on a
//   screen too short for it), or what the area holds with the frame on a smaller one, and what the
//   area holds with the frame; the window stays inside the area at both;
// - a state and a frame read just as the window manager changes them (maximised with the normal
//   frame, normal with the maximised one) never take the window manager's maximise away.
// Screenshots of the whole screen go to the folder named by $HARVO_DESKTOP_SHOTS when it is set.
#include "app/desktop/DesktopFixture.h"

#include <chrono>
#include <cstdlib>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace
{

using namespace harvo::test::realuse;

struct DesktopRow
{
    const char* name;
    Desktop desktop;
};

// A row is named by its name in a test's name.
void PrintTo(const DesktopRow& row, std::ostream* out)
{
    *out << row.name;
}

const DesktopRow desktops[] = {
    {"OpenboxAt1280x800", {"openbox", {1280, 800}, 1}},
    {"OpenboxAt1024x600", {"openbox", {1024, 600}, 1}},
    {"OpenboxAt1920x1080Scale2", {"openbox", {1920, 1080}, 2}},
    {"OpenboxAt2560x1600Scale2", {"openbox", {2560, 1600}, 2}},
    {"Xfwm4At1280x800", {"xfwm4", {1280, 800}, 1}},
    {"Xfwm4At1024x600", {"xfwm4", {1024, 600}, 1}},
    {"Xfwm4At1920x1080Scale2", {"xfwm4", {1920, 1080}, 2}},
    {"MetacityAt1280x800", {"metacity", {1280, 800}, 1}},
    {"MetacityAt1024x600", {"metacity", {1024, 600}, 1}},
    {"IcewmAt1280x800", {"icewm", {1280, 800}, 1}},
    {"IcewmAt1024x600", {"icewm", {1024, 600}, 1}},
    {"IcewmAt2560x1600Scale2", {"icewm", {2560, 1600}, 2}},
    {"FluxboxAt1280x800", {"fluxbox", {1280, 800}, 1}},
    {"FluxboxAt1024x600", {"fluxbox", {1024, 600}, 1}},
};

// The window's first content size and its smallest, and the scroll bar a short screen adds to the
// smallest width, in the program's own pixels (ui/AppMetrics.h).
constexpr juce::Point<int> firstSize{1100, 680};
constexpr juce::Point<int> smallestSize{1000, 658};
constexpr int scrollBar = 8;

class WindowOnDesktopsTest : public DesktopFixture, public ::testing::WithParamInterface<DesktopRow>
{
protected:
    void SetUp() override
    {
        startDesktop(GetParam().desktop);
        if (HasFatalFailure())
            return;
        shotPrefix = juce::String("desktop-") + GetParam().name;
        // A built library, empty: the program opens in the perform mode.
        const auto index = userDataFolder().getChildFile("Library").getChildFile("index");
        ASSERT_TRUE(index.createDirectory());
        ASSERT_TRUE(index.getChildFile("browser-index.json").replaceWithText("{}\n"));
    }

    void TearDown() override
    {
        program.reset();
        DesktopFixture::TearDown();
    }

    // The frame drawn around the client: from its content to the edges of the window manager's own
    // window (which some window managers draw bigger than their frame, to grab: metacity).
    juce::BorderSize<int> drawnFrameOf(Window client)
    {
        const auto outer = outerBoundsOf(client);
        const auto content = contentBoundsOf(client);
        if (outer.isEmpty())
            return {};
        return {content.getY() - outer.getY(), content.getX() - outer.getX(),
                outer.getBottom() - content.getBottom(), outer.getRight() - content.getRight()};
    }

    static bool near(juce::Point<int> a, juce::Point<int> b)
    {
        return std::abs(a.x - b.x) <= 1 && std::abs(a.y - b.y) <= 1;
    }
    static bool near(juce::Rectangle<int> a, juce::Rectangle<int> b)
    {
        return near(a.getPosition(), b.getPosition()) && near(a.getBottomRight(), b.getBottomRight());
    }

    // The window lies inside the usable area with its whole frame and title bar; maximised, its
    // content does (a window manager may draw a maximised window's borders off the screen), below a
    // title bar.
    ::testing::AssertionResult inside(const juce::Rectangle<int>& area)
    {
        const auto content = contentBoundsOf(window);
        const auto frame = frameOf(window);
        if (isMaximised(window))
        {
            if (!area.contains(content) || content.getY() <= area.getY())
                return ::testing::AssertionFailure()
                       << "maximised, its content at " << content.toString() << " is not inside the area at "
                       << area.toString() << " below a title bar";
            return ::testing::AssertionSuccess();
        }
        if (!area.contains(frame.addedTo(content)) || frame.getTop() == 0)
            return ::testing::AssertionFailure()
                   << "its content at " << content.toString() << " with its frame (left " << frame.getLeft()
                   << ", right " << frame.getRight() << ", top " << frame.getTop() << ", bottom "
                   << frame.getBottom() << ") is not inside the area at " << area.toString();
        return ::testing::AssertionSuccess();
    }

    // The rail's Panic, its last entry, shows in the window's bottom left corner.
    void expectPanicShows(const char* when)
    {
        const int scale = GetParam().desktop.scale;
        EXPECT_TRUE(waitUntil([&] { return panicPixels(window, scale) > 20 * scale * scale; }, 10s))
            << "the rail's Panic does not show " << when;
    }

    // Starts the program and waits for its window to settle.
    void startTheProgram()
    {
        program = startAlone(home, "program.log");
        ASSERT_TRUE(program != nullptr && program->started());
        const auto found = waitForSettledWindow("Harvo", startLimit, *program);
        ASSERT_TRUE(found.has_value()) << "the window did not show\n" << program->output();
        window = *found;
    }

    std::unique_ptr<Program> program;
    Window window = 0;
};

TEST_P(WindowOnDesktopsTest, TheWindowFitsTheDesktopAtEveryStep)
{
    const auto& desktop = GetParam().desktop;
    const int scale = desktop.scale;
    const juce::Rectangle<int> screen(desktop.screen.x, desktop.screen.y);
    ASSERT_NO_FATAL_FAILURE(startTheProgram());
    // Read once the window has settled: a panel started with the window manager (icewm's taskbar)
    // may publish the room it takes a while after the desktop came up, on a loaded machine after
    // the test would have read it, and the program reads it as it opens.
    const auto area = workArea();
    const auto opening = settledContent(window);
    const auto openingFrame = frameOf(window);
    RecordProperty("area", area.toString().toStdString());
    RecordProperty("opening", opening.toString().toStdString());

    // It opens at its first size, or what the area holds with its frame: the frame the window manager
    // says it draws, or, where it says one without the borders it draws (xfwm4 at twice the scale
    // now and then), the frame drawn.
    const auto opensWith = [&](juce::BorderSize<int> frame)
    {
        const juce::Point<int> holds(area.getWidth() - frame.getLeftAndRight(),
                                     area.getHeight() - frame.getTopAndBottom());
        return near(opening.getBottomRight() - opening.getPosition(),
                    {std::min(firstSize.x * scale, holds.x), std::min(firstSize.y * scale, holds.y)});
    };
    EXPECT_TRUE(opensWith(openingFrame) || opensWith(drawnFrameOf(window)))
        << "it opened at " << opening.toString() << " in the area " << area.toString();
    EXPECT_TRUE(inside(area)) << "as it opens";
    expectPanicShows("as it opens");
    shoot("opening");

    // The desktop gives the new window the focus: F11 goes to it, and fills the screen.
    ASSERT_TRUE(waitUntil([&] { return focusIsIn(window); }, 20s)) << program->output();
    key(XK_F11);
    EXPECT_TRUE(waitUntil([&] { return contentBoundsOf(window) == screen; }, 10s))
        << "at full screen it is at " << contentBoundsOf(window).toString();
    EXPECT_EQ(frameOf(window).getTopAndBottom(), 0) << "at full screen it keeps its frame";
    expectPanicShows("at full screen");
    shoot("full-screen");
    key(XK_F11);
    EXPECT_TRUE(waitUntil([&] { return near(contentBoundsOf(window), opening); }, 10s))
        << "back from full screen it is at " << contentBoundsOf(window).toString() << ", not at "
        << opening.toString();
    EXPECT_TRUE(inside(area)) << "back from full screen";
    shoot("back-from-full-screen");

    // The window manager's maximise, asked twice.
    const bool openedMaximised = isMaximised(window);
    toggleMaximised(window);
    EXPECT_TRUE(waitUntil([&] { return isMaximised(window) != openedMaximised; }, 10s))
        << "the window manager's maximise was refused: " << describe(window);
    settledContent(window);
    EXPECT_TRUE(inside(area)) << "maximise toggled";
    expectPanicShows("maximise toggled");
    shoot("maximise-toggled");
    toggleMaximised(window);
    EXPECT_TRUE(waitUntil([&] { return isMaximised(window) == openedMaximised; }, 10s));
    EXPECT_TRUE(waitUntil([&] { return near(contentBoundsOf(window), opening); }, 10s))
        << "maximise toggled again, it is at " << contentBoundsOf(window).toString() << ", not at "
        << opening.toString();
    settledContent(window);
    shoot("maximise-toggled-again");

    // The limits, on the window as it normally is.
    if (isMaximised(window))
    {
        toggleMaximised(window);
        ASSERT_TRUE(waitUntil([&] { return !isMaximised(window); }, 10s));
        settledContent(window);
    }
    const auto frame = frameOf(window);
    const juce::Point<int> room(area.getWidth() - frame.getLeftAndRight(),
                                area.getHeight() - frame.getTopAndBottom());
    const bool tooShort = room.y < smallestSize.y * scale;
    const juce::Point<int> smallest(
        std::min(smallestSize.x * scale + (tooShort ? scrollBar * scale : 0), room.x),
        std::min(smallestSize.y * scale, room.y));
    struct Limit
    {
        const char* name;
        juce::Point<int> asked;
        juce::Point<int> given;
    };
    for (const auto& limit :
         {Limit{"smallest", {1, 1}, smallest}, Limit{"largest", desktop.screen * 2, room}})
    {
        SCOPED_TRACE(limit.name);
        // xfwm4 now and then passes over a window's request for a size that comes right after it
        // gave the window its size back: one that changed nothing is made again.
        const auto before = contentBoundsOf(window);
        ASSERT_TRUE(askForSize(window, limit.asked));
        auto given = settledContent(window);
        if (given == before)
        {
            ASSERT_TRUE(askForSize(window, limit.asked));
            given = settledContent(window);
        }
        // Where the window manager gives more than the limit, the program's fit takes the window back
        // to it once the size has settled; a window that big takes a while to paint.
        EXPECT_TRUE(waitUntil(
            [&]
            {
                given = contentBoundsOf(window);
                return near(given.getBottomRight() - given.getPosition(), limit.given);
            },
            10s))
            << "the window manager gave " << given.getWidth() << " x " << given.getHeight() << ", not "
            << limit.given.x << " x " << limit.given.y;
        EXPECT_TRUE(inside(area));
        expectPanicShows(limit.name);
        shoot(limit.name);
    }

    const auto status = closeAndWait(window, *program);
    EXPECT_TRUE(exitedCleanly(status)) << program->output();
}

// A window manager changes a window's state and its frame one after the other: openbox says the
// window is maximised before it draws the maximised window's thinner frame, and normal again
// before it gives back the normal frame. The program reads both at any moment. Where the screen
// is smaller than the smallest size (a scaled desktop), such a reading once worked the window's
// limits out the same both ways, which openbox takes for a window that cannot be resized: it took
// the maximise away for the rest of the run, or undid the maximise it had just given. Each moment
// is made here by writing the state the window manager is about to write, without its frame.
class FramesReadMidChangeTest : public WindowOnDesktopsTest
{
protected:
    void setState(Window client, std::initializer_list<const char*> states)
    {
        std::vector<Atom> atoms;
        for (const char* state : states)
            atoms.push_back(XInternAtom(display, state, False));
        XChangeProperty(display, client, XInternAtom(display, "_NET_WM_STATE", False), XA_ATOM, 32,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(atoms.data()),
                        static_cast<int>(atoms.size()));
        XFlush(display);
    }

    // The window manager may resize the window between its limits.
    ::testing::AssertionResult resizable(Window client)
    {
        XSizeHints hints{};
        long supplied = 0;
        if (XGetWMNormalHints(display, client, &hints, &supplied) == 0 || (hints.flags & PMaxSize) == 0)
            return ::testing::AssertionSuccess();
        if (hints.min_width < hints.max_width || hints.min_height < hints.max_height)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "its limits are the same both ways: " << describe(client);
    }

    // The program follows what it reads a few times a second.
    static void letTheProgramLook() { std::this_thread::sleep_for(1500ms); }
};

TEST_P(FramesReadMidChangeTest, TheWindowCanBeMaximisedWhateverMomentTheFrameIsRead)
{
    ASSERT_NO_FATAL_FAILURE(startTheProgram());
    const auto area = workArea();
    const auto opening = settledContent(window);
    ASSERT_FALSE(isMaximised(window));

    // Maximised, with the normal frame still around it.
    setState(window, {"_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ"});
    letTheProgramLook();
    EXPECT_TRUE(resizable(window)) << "read maximised with the normal frame";
    setState(window, {});
    letTheProgramLook();
    toggleMaximised(window);
    ASSERT_TRUE(waitUntil([&] { return isMaximised(window); }, 10s))
        << "the window manager's maximise was refused: " << describe(window);
    const auto maximised = settledContent(window);
    EXPECT_TRUE(inside(area)) << "maximised";

    // Back from maximised, with the maximised frame still around it.
    setState(window, {});
    letTheProgramLook();
    EXPECT_TRUE(resizable(window)) << "read normal with the maximised frame";
    setState(window, {"_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ"});
    letTheProgramLook();
    EXPECT_TRUE(near(contentBoundsOf(window), maximised))
        << "the window manager undid the maximise: " << describe(window);
    toggleMaximised(window);
    EXPECT_TRUE(
        waitUntil([&] { return !isMaximised(window) && near(contentBoundsOf(window), opening); }, 10s))
        << "back from maximised: " << describe(window) << ", not at " << opening.toString();
    shoot("frames-read-mid-change");

    const auto status = closeAndWait(window, *program);
    EXPECT_TRUE(exitedCleanly(status)) << program->output();
}

// A key held down repeats its press (the X server's auto-repeat, after about two thirds of a
// second) until it is let go. F11 held a moment too long flipped full screen on and off with each
// repeat and left the window wherever the last one did (on a loaded machine a key's release came
// late enough to repeat F11, and the window stayed at full screen): held, it acts once, and held
// again, once more.
class HeldKeyTest : public WindowOnDesktopsTest
{
};

TEST_P(HeldKeyTest, F11HeldFillsTheScreenOnceAndHeldAgainGivesTheWindowBack)
{
    const auto& desktop = GetParam().desktop;
    const juce::Rectangle<int> screen(desktop.screen.x, desktop.screen.y);
    ASSERT_NO_FATAL_FAILURE(startTheProgram());
    const auto opening = settledContent(window);
    XKeyboardState keyboard{};
    XGetKeyboardControl(display, &keyboard);
    ASSERT_EQ(keyboard.global_auto_repeat, AutoRepeatModeOn) << "the X server repeats no key";
    ASSERT_TRUE(waitUntil([&] { return focusIsIn(window); }, 20s)) << program->output();

    // F11 held for two seconds (some thirty repeats), then a second more: how often the window
    // went to full screen or came back from it.
    const auto changesWhileHeld = [&]
    {
        const auto code = XKeysymToKeycode(display, XK_F11);
        int changes = 0;
        bool full = contentBoundsOf(window) == screen;
        XTestFakeKeyEvent(display, code, True, CurrentTime);
        XFlush(display);
        for (int i = 0; i < 60; ++i)
        {
            if (i == 40)
            {
                XTestFakeKeyEvent(display, code, False, CurrentTime);
                XFlush(display);
            }
            std::this_thread::sleep_for(50ms);
            if (const bool now = contentBoundsOf(window) == screen; now != full)
            {
                full = now;
                ++changes;
            }
        }
        return changes;
    };
    EXPECT_EQ(changesWhileHeld(), 1) << "F11 held: " << describe(window);
    EXPECT_TRUE(waitUntil([&] { return contentBoundsOf(window) == screen; }, 10s))
        << "F11 held: not at full screen but at " << contentBoundsOf(window).toString();
    shoot("f11-held");
    EXPECT_EQ(changesWhileHeld(), 1) << "F11 held again: " << describe(window);
    EXPECT_TRUE(waitUntil([&] { return near(contentBoundsOf(window), opening); }, 10s))
        << "F11 held again: at " << contentBoundsOf(window).toString() << ", not at " << opening.toString();
    shoot("f11-held-again");

    const auto status = closeAndWait(window, *program);
    EXPECT_TRUE(exitedCleanly(status)) << program->output();
}

// A key's release may reach another client and never the window: a window manager holds the
// keyboard a moment as it fills the screen (metacity on a loaded machine). The window hears of no
// loss of its focus then, and F11 pressed again was taken for the first press's repeat: the window
// stayed at full screen. Here another client holds the keyboard as F11 is let go.
TEST_P(HeldKeyTest, F11LetGoWhileAnotherClientHeldTheKeyboardGivesTheWindowBackWhenPressedAgain)
{
    const auto& desktop = GetParam().desktop;
    const juce::Rectangle<int> screen(desktop.screen.x, desktop.screen.y);
    ASSERT_NO_FATAL_FAILURE(startTheProgram());
    const auto opening = settledContent(window);
    ASSERT_TRUE(waitUntil([&] { return focusIsIn(window); }, 20s)) << program->output();

    const auto code = XKeysymToKeycode(display, XK_F11);
    XTestFakeKeyEvent(display, code, True, CurrentTime);
    XSync(display, False);
    std::this_thread::sleep_for(30ms);
    ASSERT_EQ(
        XGrabKeyboard(display, DefaultRootWindow(display), False, GrabModeAsync, GrabModeAsync, CurrentTime),
        GrabSuccess);
    XTestFakeKeyEvent(display, code, False, CurrentTime);
    XSync(display, False);
    XUngrabKeyboard(display, CurrentTime);
    XSync(display, False);
    EXPECT_TRUE(waitUntil([&] { return contentBoundsOf(window) == screen; }, 10s))
        << "F11: not at full screen but at " << contentBoundsOf(window).toString();
    // metacity gives the focus elsewhere a moment as it fills the screen.
    ASSERT_TRUE(waitUntil([&] { return focusIsIn(window); }, 10s)) << "the window lost the focus";

    // Pressed again a moment later, as a hand does.
    std::this_thread::sleep_for(300ms);
    key(XK_F11);
    EXPECT_TRUE(waitUntil([&] { return near(contentBoundsOf(window), opening); }, 10s))
        << "F11 again: at " << contentBoundsOf(window).toString() << ", not at " << opening.toString();
    shoot("f11-after-a-lost-release");

    const auto status = closeAndWait(window, *program);
    EXPECT_TRUE(exitedCleanly(status)) << program->output();
}

const DesktopRow heldKeyDesktops[] = {
    {"MetacityAt1280x800", {"metacity", {1280, 800}, 1}},
    {"OpenboxAt1280x800", {"openbox", {1280, 800}, 1}},
};

INSTANTIATE_TEST_SUITE_P(Desktops, HeldKeyTest, ::testing::ValuesIn(heldKeyDesktops),
                         [](const ::testing::TestParamInfo<DesktopRow>& row)
                         { return std::string(row.param.name); });

// xfwm4 at twice the scale now and then says it draws a frame of a title bar and no borders (as
// around a maximised window) around a normal window, and goes on saying so, while it draws its
// normal frame, the one it said first. Fitted to the frame said, the window lay past the screen's
// edges and changed its height by a pixel twice a second for good, so that it never settled. Here
// the test says that frame in the window manager's stead, once the window has settled.
class MisreportedFrameTest : public WindowOnDesktopsTest
{
};

TEST_P(MisreportedFrameTest, AFrameSaidWithoutItsBordersLeavesTheWindowInsideTheScreenAndStill)
{
    const auto& desktop = GetParam().desktop;
    const juce::Rectangle<int> screen(desktop.screen.x, desktop.screen.y);
    ASSERT_NO_FATAL_FAILURE(startTheProgram());
    // xfwm4 now and then opens a window as big as the screen maximised: it is given back first.
    if (isMaximised(window))
    {
        toggleMaximised(window);
        ASSERT_TRUE(waitUntil([&] { return !isMaximised(window); }, 10s));
    }
    const auto opening = settledContent(window);
    const auto outer = outerBoundsOf(window);
    const int border = opening.getX() - outer.getX();
    const int titleBar = opening.getY() - outer.getY() - border;
    ASSERT_GT(border, 0) << "the window manager draws no borders: " << describe(window);
    ASSERT_TRUE(screen.contains(outer)) << outer.toString();

    const long said[] = {0, 0, titleBar, 0};
    XChangeProperty(display, window, XInternAtom(display, "_NET_FRAME_EXTENTS", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(said), 4);
    XFlush(display);
    // Fitted a moment after its surroundings changed, had it been.
    std::this_thread::sleep_for(2s);
    const auto fitted = settledContent(window, 5s);
    EXPECT_TRUE(screen.contains(outerBoundsOf(window)))
        << "the window's frame lies at " << outerBoundsOf(window).toString() << ", past the screen";
    EXPECT_TRUE(near(fitted, opening))
        << "the window went from " << opening.toString() << " to " << fitted.toString();
    const auto later = contentBoundsOf(window);
    std::this_thread::sleep_for(1500ms);
    EXPECT_EQ(contentBoundsOf(window), later) << "the window does not keep still";
    shoot("misreported-frame");

    const auto status = closeAndWait(window, *program);
    EXPECT_TRUE(exitedCleanly(status)) << program->output();
}

const DesktopRow misreportingDesktops[] = {
    {"Xfwm4At1920x1080Scale2", {"xfwm4", {1920, 1080}, 2}},
};

INSTANTIATE_TEST_SUITE_P(Desktops, MisreportedFrameTest, ::testing::ValuesIn(misreportingDesktops),
                         [](const ::testing::TestParamInfo<DesktopRow>& row)
                         { return std::string(row.param.name); });

// Screens smaller than the smallest size at their scale, where the limits can meet.
const DesktopRow smallerThanTheSmallest[] = {
    {"OpenboxAt1920x1080Scale2", {"openbox", {1920, 1080}, 2}},
};

INSTANTIATE_TEST_SUITE_P(Desktops, FramesReadMidChangeTest, ::testing::ValuesIn(smallerThanTheSmallest),
                         [](const ::testing::TestParamInfo<DesktopRow>& row)
                         { return std::string(row.param.name); });

INSTANTIATE_TEST_SUITE_P(Desktops, WindowOnDesktopsTest, ::testing::ValuesIn(desktops),
                         [](const ::testing::TestParamInfo<DesktopRow>& row)
                         { return std::string(row.param.name); });

} // namespace
