// Where a window of the program goes on a screen once the window manager has framed it: inside the
// screen's usable area with its frame and title bar, moved as little as it takes and made smaller
// only where the area cannot hold it. (The window manager's real frame and sizes are the desktop
// test's, tests/app/desktop/WindowOnScreensTest.cpp.)
#include "AppTestSupport.h"

#include "app/WindowFit.h"

namespace
{

TEST(WindowFitTest, AFramedWindowIsPlacedInsideTheScreen)
{
    // openbox's frame: a 1 pixel border, a 20 pixel title bar and a 5 pixel foot.
    const juce::BorderSize<int> frame(20, 1, 5, 1);
    struct Case
    {
        const char* name;
        juce::Rectangle<int> content;
        juce::Rectangle<int> screen;
        juce::Rectangle<int> placed;
    };
    const Case cases[] = {
        {"inside already", {90, 60, 1100, 680}, {0, 0, 1280, 800}, {90, 60, 1100, 680}},
        // The first size centred on a small screen without its frame: its title bar above the screen.
        {"the first size on a small screen", {-38, -40, 1100, 680}, {0, 0, 1024, 600}, {1, 20, 1022, 575}},
        {"its title bar above the screen", {100, 5, 800, 500}, {0, 0, 1280, 800}, {100, 20, 800, 500}},
        {"off the right", {900, 100, 800, 500}, {0, 0, 1280, 800}, {479, 100, 800, 500}},
        {"below a panel at the screen's top", {10, 10, 800, 500}, {0, 32, 1280, 768}, {10, 52, 800, 500}},
        {"on a second screen", {2000, 100, 1100, 680}, {1920, 0, 1024, 600}, {1921, 20, 1022, 575}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WindowFit::placedInside(c.content, frame, c.screen), c.placed) << c.name;

    // Without a frame (no window manager), the content itself lies inside.
    EXPECT_EQ(WindowFit::placedInside({-38, -40, 1100, 680}, {}, {0, 0, 1024, 600}),
              juce::Rectangle<int>(0, 0, 1024, 600));
}

} // namespace
