// A window of the program on the desktop (the main window, a plug-in's editor window): the smallest
// and the largest size of its content, which the window manager holds it to, and its place on the
// screen when it opens.
//
// The main window's smallest size is its content's (AppMetrics): there every view shows whole. The
// framework hands
// a window manager the window's size limits less the frame the window manager draws around it, as
// if the limits held the frame; with a title bar (openbox's) the content could then be made smaller
// than its smallest size by the frame. The limits handed on here have the frame added back, once
// the window manager has said how big it is, so that the window manager holds the content itself to
// its limits; a drag of the window's own corner keeps the content's limits.
//
// The window fits the screen's usable area with its frame and title bar: it opens inside it, as
// big as it asks or as the area holds, and can be made no bigger than the area holds, so that its
// title bar, with the window manager's buttons, and its foot can always be reached. On a screen
// smaller than the smallest size, the smallest is what the screen holds; the main window's content
// is then laid out at its smallest size and scrolls (app/ContentLayout.h), and on a screen too
// short for it, the main window is a little wider than its smallest, as the page's scroll bar takes
// its width beside the views.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class WindowFit : private juce::ComponentBoundsConstrainer
{
public:
    // Becomes the window's constrainer, with `smallest` the least size of its content and, where
    // `scrolls`, a scroll bar's width more on a screen shorter than that. The window must outlive
    // this object.
    WindowFit(juce::ResizableWindow& window, juce::Point<int> smallest, bool scrolls);
    ~WindowFit() override;

    // Places the window's content at `width` x `height`, or as much of that as the screen's usable
    // area holds, in the middle of that area: the size the window opens at.
    void open(int width, int height);

    // Where a window's content at `content` (its place and size on the screen) goes so that, with
    // its `frame`, it lies inside `screen` (a usable area): where it is, if it does; else moved in
    // as little as it takes, and made smaller where it is bigger than the area holds.
    static juce::Rectangle<int> placedInside(juce::Rectangle<int> content, juce::BorderSize<int> frame,
                                             juce::Rectangle<int> screen);

    // The content's limits now.
    int getSmallestWidth() const { return content.getMinimumWidth(); }
    int getSmallestHeight() const { return content.getMinimumHeight(); }
    int getLargestWidth() const { return content.getMaximumWidth(); }
    int getLargestHeight() const { return content.getMaximumHeight(); }

private:
    // The frame the window manager draws around the window (none before it said), the usable area
    // of the screen the window is on, and whether the window fills the screen.
    struct Surroundings
    {
        juce::BorderSize<int> frame;
        juce::Rectangle<int> screen;
        bool fullScreen = false;

        bool operator==(const Surroundings&) const = default;
    };
    Surroundings surroundingsNow() const;
    // Looked at on every frame of the screen: the limits follow a frame or a screen that changed,
    // and once the window manager has framed the window, the window is moved inside the screen if
    // its frame lies outside it.
    void follow();
    void applyLimits();
    void fitInside();

    // The content's limits, which the window's own corner keeps.
    void checkBounds(juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previous,
                     const juce::Rectangle<int>& limits, bool isStretchingTop, bool isStretchingLeft,
                     bool isStretchingBottom, bool isStretchingRight) override;

    juce::ResizableWindow& window;
    const juce::Point<int> smallest;
    const bool scrolls;
    juce::ComponentBoundsConstrainer content;
    Surroundings applied;
    bool limitsApplied = false;
    // Whether the window has been moved inside the screen, once framed.
    bool placed = false;
    juce::VBlankAttachment frames;

    JUCE_DECLARE_NON_COPYABLE(WindowFit)
};
