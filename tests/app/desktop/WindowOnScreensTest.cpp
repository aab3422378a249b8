// The real program's window on a desktop (an X server of the test's own with openbox) on each
// screen of app/ScreenSizes.h: a desktop monitor's, two laptops' and a small one's. The window
// manager sets every size, as a musician's drag of the frame or a window tool does, and the test
// reads back what it gave: the window opens inside the screen, title bar and frame included, at the
// first size or as much of it as the screen holds; asked for a laptop's 1024 x 640 it takes that,
// or what the screen holds; asked for 1 x 1 it stops at its smallest content size (the frame comes
// on top of it), or at what a small screen holds; F11 fills the screen and gives the size back.
// Throughout, the window lies inside the screen and the rail's Panic shows. These are the sizes the
// window tests lay every view out at (app/window/WindowSizesTest.cpp). Screenshots of the whole
// screen go to the folder named by $HARVO_DESKTOP_SHOTS when it is set.
#include "app/ScreenSizes.h"
#include "app/realuse/RealWindow.h"
#include "support/TestTools.h"
#include "support/XServer.h"

#include <X11/extensions/XTest.h>

#include <array>
#include <optional>
#include <string>

namespace
{

using namespace harvo::test::realuse;

class WindowOnScreensTest : public RealWindowTest, public ::testing::WithParamInterface<apptest::ScreenSizes>
{
protected:
    void SetUp() override
    {
        if (const auto missing = vesk::test::missingTool({"Xvfb", "openbox", "xdotool", "import"});
            !missing.empty())
            FAIL() << missing;
        const auto screen = GetParam().screen;
        server = std::make_unique<vesk::test::OwnXServer>(std::to_string(screen.x) + "x" +
                                                          std::to_string(screen.y) + "x24");
        ASSERT_FALSE(server->display.empty()) << "Xvfb did not come up";
        const char* before = std::getenv("DISPLAY");
        previousDisplay = before != nullptr ? std::optional<std::string>(before) : std::nullopt;
        ::setenv("DISPLAY", server->display.c_str(), 1);
        windowManager = std::make_unique<vesk::test::WindowManager>(server->display);
        ASSERT_TRUE(windowManager->running) << "openbox did not come up";
        RealWindowTest::SetUp();
        // A built library, empty: the program opens in the perform mode.
        const auto index = userDataFolder().getChildFile("Library").getChildFile("index");
        ASSERT_TRUE(index.createDirectory());
        ASSERT_TRUE(index.getChildFile("browser-index.json").replaceWithText("{}\n"));
    }

    void TearDown() override
    {
        program.reset();
        RealWindowTest::TearDown();
        windowManager.reset();
        if (server != nullptr)
        {
            if (previousDisplay)
                ::setenv("DISPLAY", previousDisplay->c_str(), 1);
            else
                ::unsetenv("DISPLAY");
        }
        server.reset();
    }

    // The frame the window manager drew around the window: left, right, top, bottom.
    std::array<long, 4> frameOf(Window client)
    {
        std::array<long, 4> extents{};
        const Atom atom = XInternAtom(display, "_NET_FRAME_EXTENTS", False);
        Atom type = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display, client, atom, 0, 4, False, XA_CARDINAL, &type, &format, &count,
                               &after, &data) == Success &&
            count == 4 && data != nullptr)
            for (std::size_t i = 0; i < 4; ++i)
                extents[i] = reinterpret_cast<const long*>(data)[i];
        if (data != nullptr)
            XFree(data);
        return extents;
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

    // A key pressed and released through the X server (XTEST), as a keyboard sends it to the window
    // with the input focus.
    void key(KeySym symbol)
    {
        for (const bool down : {true, false})
        {
            XTestFakeKeyEvent(display, XKeysymToKeycode(display, symbol), down ? True : False, CurrentTime);
            XFlush(display);
            std::this_thread::sleep_for(30ms);
        }
    }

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
        while (!condition())
        {
            if (std::chrono::steady_clock::now() > end)
                return false;
            std::this_thread::sleep_for(100ms);
        }
        return true;
    }

    // How many pixels of the rail's Panic glyph, in the alert colour, show in the window's bottom left.
    int panicPixels(Window client)
    {
        const auto image = grab(client);
        if (!image.isValid())
            return 0;
        const auto corner = image.getClippedImage(
            juce::Rectangle<int>(0, image.getHeight() - 100, 78, 100).getIntersection(image.getBounds()));
        int count = 0;
        for (int y = 0; y < corner.getHeight(); ++y)
            for (int x = 0; x < corner.getWidth(); ++x)
            {
                const auto pixel = corner.getPixelAt(x, y);
                const auto alert = juce::Colour(0xffd06a5au);
                if (std::abs(pixel.getRed() - alert.getRed()) < 24 &&
                    std::abs(pixel.getGreen() - alert.getGreen()) < 24 &&
                    std::abs(pixel.getBlue() - alert.getBlue()) < 24)
                    ++count;
            }
        return count;
    }

    void shoot(const juce::String& name)
    {
        const char* folder = std::getenv("HARVO_DESKTOP_SHOTS");
        if (folder == nullptr)
            return;
        const auto file = juce::File(juce::String(folder))
                              .getChildFile("screen-" + juce::String(GetParam().name) + "-" +
                                            name.replaceCharacter(' ', '-') + ".png");
        run({"import", "-display", juce::String(server->display), "-window", "root", file.getFullPathName()});
    }

    std::unique_ptr<vesk::test::OwnXServer> server;
    std::unique_ptr<vesk::test::WindowManager> windowManager;
    std::optional<std::string> previousDisplay;
    std::unique_ptr<Program> program;
};

TEST_P(WindowOnScreensTest, TheWindowManagerHoldsTheWindowToItsSizesInsideTheScreen)
{
    const auto& sizes = GetParam();
    const auto screen = juce::Rectangle<int>(sizes.screen.x, sizes.screen.y);
    program = startAlone(home, "program.log");
    ASSERT_TRUE(program != nullptr && program->started());
    const auto found = waitForWindow("Harvo", sizes.opening.x, sizes.opening.y, startLimit, *program);
    ASSERT_TRUE(found.has_value()) << "the window did not open at " << sizes.opening.x << " x "
                                   << sizes.opening.y << "\n"
                                   << program->output();
    const auto window = *found;
    EXPECT_EQ(frameOf(window), (std::array<long, 4>{apptest::frameLeft, apptest::frameRight,
                                                    apptest::frameTop, apptest::frameBottom}))
        << "not the frame the sizes are for";

    const auto sizeNow = [&]
    { return juce::Point<int>(attributesOf(window).width, attributesOf(window).height); };
    // Where the window's content is on the screen.
    const auto contentBounds = [&]
    {
        int x = 0;
        int y = 0;
        Window child = 0;
        XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child);
        return juce::Rectangle<int>(x, y, sizeNow().x, sizeNow().y);
    };
    // The window shows where the screen shows it, frame and all (at full screen its content fills the
    // screen, the frame left outside), with the rail's Panic.
    const auto expectWhole = [&](const char* when, bool fullScreen)
    {
        SCOPED_TRACE(when);
        if (fullScreen)
            EXPECT_EQ(contentBounds(), screen) << "the window does not fill the screen";
        else
            EXPECT_TRUE(screen.contains(outerBoundsOf(window)))
                << "the window with its frame at " << outerBoundsOf(window).toString()
                << " is not inside the screen";
        EXPECT_TRUE(waitUntil([&] { return panicPixels(window) > 20; }, 10s))
            << "the rail's Panic does not show";
        shoot(when);
    };
    expectWhole("opening", false);

    // The desktop gives the new window the focus: F11 goes to it.
    ASSERT_TRUE(waitUntil([&] { return focusIsIn(window); }, 20s)) << program->output();
    struct Step
    {
        const char* name;
        std::function<void()> take;
        juce::Point<int> size;
    };
    const Step steps[] = {
        {"asked for 1024 x 640",
         [&] {
             ASSERT_TRUE(askForSize(window, {1024, 640}));
         },
         sizes.laptop},
        {"asked for 1 x 1",
         [&] {
             ASSERT_TRUE(askForSize(window, {1, 1}));
         },
         sizes.smallest},
        {"full screen", [&] { key(XK_F11); }, sizes.fullScreen},
        {"back from full screen", [&] { key(XK_F11); }, sizes.smallest},
        {"asked for the first size again",
         [&] {
             ASSERT_TRUE(askForSize(window, {1100, 680}));
         },
         sizes.opening},
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE(step.name);
        step.take();
        EXPECT_TRUE(waitForSize(window, step.size.x, step.size.y, 10s))
            << "the window manager gave " << sizeNow().x << " x " << sizeNow().y << ", not " << step.size.x
            << " x " << step.size.y;
        expectWhole(step.name, step.size == sizes.fullScreen && std::string(step.name) == "full screen");
    }

    const auto status = closeAndWait(window, *program);
    EXPECT_TRUE(exitedCleanly(status)) << program->output();
}

INSTANTIATE_TEST_SUITE_P(Screens, WindowOnScreensTest, ::testing::ValuesIn(apptest::screenSizes),
                         [](const ::testing::TestParamInfo<apptest::ScreenSizes>& screen)
                         { return std::string("Screen") + screen.param.name; });

} // namespace
