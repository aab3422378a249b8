// A timer for views that ticks on the frames of the screen a component is shown on, at about the
// rate asked. The framework's frame callback runs on every screen frame anyway (it paints in it),
// so a tick there wakes nothing that was not awake already, where a timer of its own wakes the
// framework's timer thread and the message thread on a beat of its own; on a laptop beside
// heavy plug-ins those wake-ups are most of what an idle view costs. While the component is on
// no screen (before its window opens, in tests without a window) an ordinary timer keeps the
// same rate. Message thread only.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace harvo::rack::ui
{

// Picks the screen frames that take a tick of a given interval: the frame nearest each tick's
// time, so the rate stays the one asked whatever the screen's rate, and a tick comes at most
// half a frame early or late. Times in milliseconds.
struct FramePacer
{
    void start(int intervalMs, double nowMs);
    // Whether the frame shown at `nowMs` takes a tick.
    bool frameAt(double nowMs);

    int intervalMs = 0;
    double nextDueMs = 0.0;
    double lastFrameMs = 0.0;
    double frameGapMs = 1000.0 / 60.0;
};

class FrameTimer
{
public:
    // Ticks on an ordinary timer until followFramesOf is called.
    FrameTimer();
    // `shownBy` must outlive this timer.
    explicit FrameTimer(juce::Component& shownBy);
    virtual ~FrameTimer();

    // From now on ticks on the frames of the screen `shownBy` is on, whenever it is on one.
    // `shownBy` must outlive this timer, or the timer must stop following it first.
    void followFramesOf(juce::Component& shownBy);
    // Lets go of the component it follows; from now on it ticks on the ordinary timer. A timer
    // that follows a component destroyed before it (a member of a class that inherits the timer)
    // calls this before the component goes.
    void stopFollowing();

    // How many followed components were deleted while their timers still followed them, in this
    // process: a follower that lets its component go first is at fault (the timer then lets go
    // of it at once, touching nothing of it afterwards).
    static int componentsLostWhileFollowed();

    // The same meanings as juce::Timer's; a tick may start or stop its own timer.
    void startTimer(int intervalMilliseconds);
    void startTimerHz(int timesPerSecond);
    void stopTimer();
    bool isTimerRunning() const { return pacer.intervalMs > 0; }
    int getTimerInterval() const { return pacer.intervalMs; }

    virtual void timerCallback() = 0;

    // Whether the ticks come from screen frames now (else from the ordinary timer).
    bool ticksOnFrames() const;

private:
    class Watch;
    class Fallback : public juce::Timer
    {
    public:
        explicit Fallback(FrameTimer& o) : owner(o) {}
        void timerCallback() override { owner.timerCallback(); }

    private:
        FrameTimer& owner;
    };

    void frame();
    // Ticks from frames while the component is on a screen, else from the ordinary timer.
    void chooseSource();
    // The followed component is being deleted.
    void followedGone();

    juce::Component* shownBy = nullptr;
    std::unique_ptr<Watch> watch;
    std::unique_ptr<juce::VBlankAttachment> frames;
    Fallback fallback{*this};
    FramePacer pacer;

    JUCE_DECLARE_NON_COPYABLE(FrameTimer)
};

} // namespace harvo::rack::ui
