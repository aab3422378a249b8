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
#include "app/desktop/DesktopFixture.h"

#include <functional>
#include <string>

namespace
{

using namespace harvo::test::realuse;

class WindowOnScreensTest : public DesktopFixture, public ::testing::WithParamInterface<apptest::ScreenSizes>
{
protected:
    void SetUp() override
    {
        startDesktop({"openbox", GetParam().screen, 1});
        if (HasFatalFailure())
            return;
        shotPrefix = juce::String("screen-") + GetParam().name;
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
    EXPECT_EQ(frameOf(window), juce::BorderSize<int>(apptest::frameTop, apptest::frameLeft,
                                                     apptest::frameBottom, apptest::frameRight))
        << "not the frame the sizes are for";

    const auto sizeNow = [&]
    { return juce::Point<int>(attributesOf(window).width, attributesOf(window).height); };
    // The window shows where the screen shows it, frame and all (at full screen its content fills the
    // screen, the frame left outside), with the rail's Panic.
    const auto expectWhole = [&](const char* when, bool fullScreen)
    {
        SCOPED_TRACE(when);
        if (fullScreen)
            EXPECT_EQ(contentBoundsOf(window), screen) << "the window does not fill the screen";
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
        settledContent(window);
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
