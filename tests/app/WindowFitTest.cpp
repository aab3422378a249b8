// Where a window of the program goes on a screen once the window manager has framed it: inside the
// screen's usable area with its frame and title bar, moved as little as it takes and made smaller
// only where the area cannot hold it. (The window manager's real frame and sizes are the desktop
// test's, tests/app/desktop/WindowOnScreensTest.cpp.)
#include "AppTestSupport.h"

#include "app/WindowFit.h"

#include <algorithm>
#include <cmath>
#include <string>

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

// The limits the framework is handed, worked out backwards so that the window manager gets the
// content's own limits in the screen's pixels: the framework multiplies what it is handed by the
// display's scale, drops the fraction and takes away the frame it read first (in its own pixels). A
// smallest size comes out no less than wanted, a largest no more, and either within a pixel at the
// whole scales desktops publish (within the scale's step at the others) and with the frames window managers
// draw (openbox's 25 pixels high, xfwm4's 34 and, scaled twice, 68, metacity's 37). Handed the content's
// limits with the frame added (as the fit did), the window manager got F(1 - 1/s) pixels too many, F the
// frame: 1328 for 1316 at twice the scale with openbox's frame (below).
TEST(WindowFitTest, TheLimitsHandedOnGiveTheWindowManagerTheContentsOwn)
{
    const auto given = [](int handed, int frame, double scale)
    { return static_cast<int>(scale * handed) - frame; };
    // A limit in the framework's pixels comes out in steps of the scale: within a pixel at the whole
    // scales up to two, within the step and the dropped fraction at the others.
    const auto tolerance = [](double scale)
    {
        const bool whole = scale == std::floor(scale);
        return std::max(1, static_cast<int>(std::ceil(scale)) - (whole ? 1 : 0));
    };
    for (const double scale : {1.0, 1.25, 1.5, 1.75, 2.0, 3.0})
        for (const int frame : {0, 10, 25, 34, 37, 68})
            for (const int wanted : {566, 575, 1008, 1055, 1316, 1575, 2000, 2558})
            {
                SCOPED_TRACE("scale " + std::to_string(scale) + ", frame " + std::to_string(frame) +
                             ", wanted " + std::to_string(wanted));
                // The framework's frame is what it read, in its own pixels.
                const int taken = static_cast<int>(frame / scale);
                const int smallest = given(WindowFit::handedOn(wanted, taken, scale, true), taken, scale);
                EXPECT_GE(smallest, wanted);
                EXPECT_LE(smallest, wanted + tolerance(scale));
                const int largest = given(WindowFit::handedOn(wanted, taken, scale, false), taken, scale);
                EXPECT_LE(largest, wanted);
                EXPECT_GE(largest, wanted - tolerance(scale));
            }
    // The fault as it was: the smallest content 658 at twice the scale, with the framework's frame
    // (openbox's 25, halved) added.
    EXPECT_EQ(given(658 + 12, 12, 2.0), 1328);
    EXPECT_EQ(given(WindowFit::handedOn(1316, 12, 2.0, true), 12, 2.0), 1316);
}

// The content's own limits: the largest what the room holds, the smallest its own size where the
// room holds it, else the room. A smallest cut to an odd room at twice the scale (a 1920 x 1080
// screen at scale 2 with xfwm4's frame) rounded half a pixel past the largest: the smallest was
// above the largest, and the framework took the window a pixel taller than the area holds.
TEST(WindowFitTest, TheContentsSmallestSizeIsNeverAboveItsLargest)
{
    struct Case
    {
        const char* name;
        juce::Point<int> smallest; // the screen's pixels, already no more than the room
        juce::Point<int> room;
        double scale;
        juce::Point<int> smallestGiven;
        juce::Point<int> largestGiven;
    };
    const Case cases[] = {
        {"a laptop's screen", {1000, 658}, {1280, 763}, 1.0, {1000, 658}, {1280, 763}},
        {"a small screen", {1008, 563}, {1024, 563}, 1.0, {1008, 563}, {1024, 563}},
        {"twice the scale, even room", {2000, 1016}, {1920, 1016}, 2.0, {960, 508}, {960, 508}},
        {"twice the scale, odd room", {1919, 1017}, {1919, 1017}, 2.0, {959, 508}, {959, 508}},
        {"twice the scale, room to spare", {2000, 1316}, {2556, 1531}, 2.0, {1000, 658}, {1278, 765}},
        {"one and a half, odd room", {1001, 659}, {1001, 659}, 1.5, {667, 439}, {667, 439}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto limits = WindowFit::contentLimits(c.smallest, c.room, c.scale, false);
        EXPECT_EQ(limits.smallest, c.smallestGiven);
        EXPECT_EQ(limits.largest, c.largestGiven);
        EXPECT_LE(limits.smallest.x, limits.largest.x);
        EXPECT_LE(limits.smallest.y, limits.largest.y);
        EXPECT_LE(limits.largest.x * c.scale, c.room.x);
        EXPECT_LE(limits.largest.y * c.scale, c.room.y);
    }
    // At full screen the largest is lifted, and the smallest stays the content's.
    const auto full = WindowFit::contentLimits({2000, 1316}, {1919, 1017}, 2.0, true);
    EXPECT_EQ(full.smallest, juce::Point<int>(1000, 658));
    EXPECT_GT(full.largest.y, 1080);
}

} // namespace
