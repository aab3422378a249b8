// The sizes the main window's content really takes on a desktop, on the screens a musician's
// machine has (a desktop monitor, two laptops' and a small one, such as a projector's or a capture
// device's mode): as it opens, asked by the window manager for a laptop's 1024 x 640, at the
// smallest the window manager lets it be made (asked for 1 x 1), and at full screen. The desktop is
// openbox with its stock theme, whose frame has a 1 pixel border at the sides, a 20 pixel title
// bar and a 5 pixel foot. The window test on the real program sets each size through the window
// manager and checks that it gives exactly these; the view tests lay every view out at them.
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <ostream>

namespace apptest
{

struct ScreenSizes
{
    const char* name;
    juce::Point<int> screen;
    // The content's sizes (the frame is the window manager's, around them).
    juce::Point<int> opening;
    juce::Point<int> laptop;
    juce::Point<int> smallest;
    juce::Point<int> fullScreen;
};

// openbox's frame around the window's content: left, right, top (the title bar) and bottom.
inline constexpr int frameLeft = 1;
inline constexpr int frameRight = 1;
inline constexpr int frameTop = 20;
inline constexpr int frameBottom = 5;

// On a screen as big as the first size with its frame, or bigger, the window opens at its first
// size and stops at its smallest; on a smaller one it opens as big as the screen holds it, frame
// and all, and is made no bigger, nor smaller than its smallest or the screen.
inline const ScreenSizes screenSizes[] = {
    {"1920x1080", {1920, 1080}, {1100, 680}, {1024, 658}, {1000, 658}, {1920, 1080}},
    {"1366x768", {1366, 768}, {1100, 680}, {1024, 658}, {1000, 658}, {1366, 768}},
    {"1280x800", {1280, 800}, {1100, 680}, {1024, 658}, {1000, 658}, {1280, 800}},
    {"1024x600", {1024, 600}, {1022, 575}, {1022, 575}, {1008, 575}, {1024, 600}},
};

// A screen is named by its size in a test's name.
inline void PrintTo(const ScreenSizes& sizes, std::ostream* out)
{
    *out << sizes.name;
}

} // namespace apptest
