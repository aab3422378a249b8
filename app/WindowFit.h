// A window of the program on the desktop (the main window, a plug-in's editor window): the smallest
// and the largest size of its content, which the window manager holds it to, its place on the
// screen when it opens, and full screen.
//
// The main window's smallest size is its content's (AppMetrics): there every view shows whole.
//
// The fit reads what the window manager and the desktop say now, rather than what the framework
// kept, and reads it when they say something changed: it hears their news on a connection to the X
// server of its own, which asks for the changes of the work area (on the root window), of the
// window's frame and state (on the window) and of the window's place and size (on the window and
// its frame), and of the desktop's settings; the framework's connection reads nothing of them. A
// window at rest asks the X server nothing and paints nothing (a timer once a second only keeps
// the framework's image of the window, which a tap after a rest needs). What it reads is: the
// frame the window manager draws around the window (_NET_FRAME_EXTENTS, read again at every change:
// a maximised window's frame is not a normal one's), the usable area of the screen the window is on
// (the screen less the desktop's panels, _NET_WORKAREA; the framework takes the whole screen), and
// the display's scale (the framework's, from the desktop's XSETTINGS). The framework hands a window
// manager the window's size limits times the scale, less the frame it read first, as if the limits
// held that frame; the limits handed to it here are worked out backwards from what the window
// manager must get, in the screen's own pixels: the content's smallest size (or what the area
// holds, on a screen smaller than that) and, as the largest, the usable area (the size a window
// manager's maximise gives the content, whatever frame it draws then; xfwm4 refuses to maximise a
// window that may not be that big). The framework also moves a window by the frame it read first;
// the fit's own moves make up for the difference.
//
// The window opens inside the usable area with its frame and title bar, as big as it asks or as the
// area holds: the frame is asked of the window manager before the window shows
// (_NET_REQUEST_FRAME_EXTENTS), and an unframed window is never given the whole screen (metacity
// takes a window of the screen's size for one that asks for full screen). Whenever its size, its
// frame or the usable area changes (a resize asked for by a tool, a panel that comes), a window
// whose frame no longer lies inside the area is moved in as little as it takes, and made smaller
// only where the area cannot hold it; a window moved by hand stays where it was put, and a window
// maximised or at full screen is left to the window manager. A move is looked at again a second
// later, whether or not the window manager answered it; where it gave something else, the fit tries
// again, three times at most, and then leaves the window as the window manager has it until
// something changes again. On a screen smaller than the smallest size the main window's content is
// laid out at its smallest size and scrolls (app/ContentLayout.h), and on a screen too short for
// it, the main window is a little wider than its smallest, as the page's scroll bar takes its width
// beside the views.
//
// Full screen is the window manager's own (_NET_WM_STATE_FULLSCREEN): the window alone on its
// screen, over the panels, without its frame, and back at the place and size it had. Without a
// window manager that offers it (a bare X server), the framework's kiosk mode stands in.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <optional>

class WindowFit : private juce::ComponentBoundsConstrainer, private juce::Timer
{
public:
    // Becomes the window's constrainer, with `smallest` the least size of its content and, where
    // `scrolls`, a scroll bar's width more on a screen shorter than that. A fit goes with its
    // window: the window must outlive it, and leaves the desktop with it.
    WindowFit(juce::ResizableWindow& window, juce::Point<int> smallest, bool scrolls);
    ~WindowFit() override;

    // Places the window's content at `width` x `height`, or as much of that as the screen's usable
    // area holds, in the middle of that area: the size the window opens at. Call it once the window
    // has its content and style, before it shows.
    void open(int width, int height);

    // Full screen, or back.
    void toggleFullScreen();

    // Where a window's content at `content` (its place and size on the screen) goes so that, with
    // its `frame`, it lies inside `screen` (a usable area): where it is, if it does; else moved in
    // as little as it takes, and made smaller where it is bigger than the area holds.
    static juce::Rectangle<int> placedInside(juce::Rectangle<int> content, juce::BorderSize<int> frame,
                                             juce::Rectangle<int> screen);

    // What to hand the framework as a limit so that the window manager gets `wanted` screen pixels:
    // the framework multiplies the limit by the display's `scale`, drops the fraction and takes away
    // `frameworkFrame`, the frame it read first in the framework's pixels. Rounded so that a
    // smallest size (`smallestSize`) is never less than wanted, and a largest never more.
    static int handedOn(int wanted, int frameworkFrame, double scale, bool smallestSize);

    // The content's own limits in the framework's pixels, for its smallest size and the room the
    // area holds beside the frame, in the screen's pixels (no room: the whole screen's, at full
    // screen). The largest never more than the room; the smallest never more than the largest.
    struct ContentLimits
    {
        juce::Point<int> smallest;
        juce::Point<int> largest;
    };
    static ContentLimits contentLimits(juce::Point<int> smallest, juce::Point<int> room, double scale,
                                       bool fullScreen);

    // The content's limits now, in the framework's pixels.
    int getSmallestWidth() const { return content.getMinimumWidth(); }
    int getSmallestHeight() const { return content.getMinimumHeight(); }
    int getLargestWidth() const { return content.getMaximumWidth(); }
    int getLargestHeight() const { return content.getMaximumHeight(); }

    // How many requests the fit has sent the X server so far, on the framework's connection and on
    // its own: the same while the window is at rest.
    juce::uint64 requestsSent() const { return requests; }

private:
    // What the window manager and the desktop say now. Every size and place is in the screen's own
    // pixels but the framework's frame.
    struct Surroundings
    {
        // The frame the window manager draws around the window (none before it said).
        juce::BorderSize<int> frame;
        bool framed = false;
        // The usable area of the screen the window is on.
        juce::Rectangle<int> area;
        double scale = 1.0;
        bool fullScreen = false;
        // Maximised (either way) or minimised: the window manager's to place.
        bool managed = false;
        bool maximised = false;
        // The frame the framework read first, in its own pixels: what it takes off the limits and
        // the moves it is handed.
        juce::BorderSize<int> frameworkFrame;

        bool operator==(const Surroundings&) const = default;
    };
    Surroundings surroundingsNow();
    // Reads the surroundings from the X server: the limits follow them, and the window is kept
    // inside the area (see above). Called when the desktop's news came, and at the times a look was
    // asked for (see lookIn()).
    void look();
    // A look in `milliseconds`, or sooner where one is already due sooner.
    void lookIn(int milliseconds);
    void timerCallback() override;
    void applyLimits();
    // The content's place and size on the screen now, from the X server.
    juce::Rectangle<int> contentNow();
    // Puts the content at `bounds` (the screen's pixels), its frame being `frame`.
    void moveContentTo(juce::Rectangle<int> bounds, juce::BorderSize<int> frame);
    // A move of the fit's own to `bounds`, looked at again a second later; at most `attemptLimit`
    // in a row that the window manager answers with something else.
    void fitTo(juce::Rectangle<int> bounds, juce::BorderSize<int> frame);
    // Counts the requests made on the framework's connection while it is alive.
    class Counted;

    // The content's limits, which the window's own corner keeps.
    void checkBounds(juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previous,
                     const juce::Rectangle<int>& limits, bool isStretchingTop, bool isStretchingLeft,
                     bool isStretchingBottom, bool isStretchingRight) override;

    juce::ResizableWindow& window;
    const juce::Point<int> smallest;
    const bool scrolls;
    juce::ComponentBoundsConstrainer content;
    Surroundings applied;
    // The frame last seen while the window was neither maximised nor at full screen, and while it
    // was maximised.
    std::optional<juce::BorderSize<int>> normalFrame;
    std::optional<juce::BorderSize<int>> maximisedFrame;
    // The size the window opened at, in the framework's pixels; whether it has been placed inside
    // the area once framed.
    juce::Point<int> asked;
    bool placed = false;
    // The content on the screen at the last look.
    juce::Rectangle<int> lastContent;
    // Whether the window is to be fitted, once its size and surroundings have settled since they
    // last changed; its smallest content size on the screen now.
    bool checkDue = false;
    juce::uint32 changedAt = 0;
    juce::Point<int> smallestOnScreen;
    // The fit's own moves in a row that the window manager has not left as they were asked, and
    // whether the last one is still to be looked at.
    int attempts = 0;
    bool awaitingAnswer = false;
    // When the next look is due (0: none).
    juce::uint32 lookDueAt = 0;
    // Full screen asked of the window manager and not yet given: its limits are lifted meanwhile.
    bool fullScreenAsked = false;
    juce::uint32 fullScreenAskedAt = 0;
    // Where the content was before full screen, and whether it is to be put back there once the
    // window manager has let go of it.
    std::optional<juce::Rectangle<int>> beforeFullScreen;
    bool comeBack = false;
    juce::uint64 requests = 0;
    int counting = 0;
    // The desktop's news, and what keeps the framework's image of the window.
    class News;
    std::unique_ptr<News> news;
    class ImageKeeper;
    std::unique_ptr<ImageKeeper> keeper;

    JUCE_DECLARE_NON_COPYABLE(WindowFit)
};
