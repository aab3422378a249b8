#include "ui/FrameTimer.h"

#include <algorithm>
#include <atomic>

namespace harvo::rack::ui
{

namespace
{

std::atomic<int> lostWhileFollowed{0};

} // namespace

// Hears when the component joins or leaves a window, to move the ticks between the screen's
// frames and the ordinary timer, and when it is deleted.
class FrameTimer::Watch : public juce::ComponentListener
{
public:
    Watch(FrameTimer& o, juce::Component& c) : owner(o), component(&c) { c.addComponentListener(this); }
    ~Watch() override
    {
        if (component != nullptr)
            component->removeComponentListener(this);
    }
    void componentParentHierarchyChanged(juce::Component&) override { owner.chooseSource(); }
    void componentBeingDeleted(juce::Component& c) override
    {
        c.removeComponentListener(this);
        component = nullptr;
        owner.followedGone();
    }

private:
    FrameTimer& owner;
    juce::Component* component; // null once deleted
};

FrameTimer::FrameTimer() = default;

FrameTimer::FrameTimer(juce::Component& component)
{
    followFramesOf(component);
}

FrameTimer::~FrameTimer()
{
    fallback.stopTimer();
}

int FrameTimer::componentsLostWhileFollowed()
{
    return lostWhileFollowed.load();
}

void FrameTimer::stopFollowing()
{
    frames.reset();
    watch.reset();
    shownBy = nullptr;
    chooseSource();
}

void FrameTimer::followedGone()
{
    // The follower should have let go first (stopFollowing). The attachment to the frames goes
    // now, while the component can still be told; the watch stays, deaf, till the timer goes.
    ++lostWhileFollowed;
    frames.reset();
    shownBy = nullptr;
    chooseSource();
}

void FrameTimer::followFramesOf(juce::Component& component)
{
    watch.reset();
    frames.reset();
    shownBy = &component;
    watch = std::make_unique<Watch>(*this, component);
    // The attachment stays for the timer's life: a tick that stops its own timer must not delete
    // the callback it runs in. While stopped, a frame does nothing.
    frames = std::make_unique<juce::VBlankAttachment>(&component, [this] { frame(); });
    chooseSource();
}

void FrameTimer::startTimer(int intervalMilliseconds)
{
    pacer.start(intervalMilliseconds, juce::Time::getMillisecondCounterHiRes());
    fallback.stopTimer();
    chooseSource();
}

void FrameTimer::startTimerHz(int timesPerSecond)
{
    if (timesPerSecond > 0)
        startTimer(1000 / timesPerSecond);
    else
        stopTimer();
}

void FrameTimer::stopTimer()
{
    pacer.intervalMs = 0;
    fallback.stopTimer();
}

bool FrameTimer::ticksOnFrames() const
{
    return shownBy != nullptr && shownBy->getPeer() != nullptr;
}

void FrameTimer::chooseSource()
{
    if (!isTimerRunning() || ticksOnFrames())
        fallback.stopTimer();
    else if (!fallback.isTimerRunning())
        fallback.startTimer(pacer.intervalMs);
}

void FrameTimer::frame()
{
    if (isTimerRunning() && ticksOnFrames() && pacer.frameAt(juce::Time::getMillisecondCounterHiRes()))
        timerCallback();
}

void FramePacer::start(int interval, double nowMs)
{
    intervalMs = std::max(1, interval);
    lastFrameMs = 0.0;
    nextDueMs = nowMs + intervalMs;
}

bool FramePacer::frameAt(double nowMs)
{
    if (intervalMs <= 0)
        return false;
    // The screen's frame gap, from the last two frames; a pause in the frames (the window was
    // hidden, the message thread busy) says nothing about it.
    if (lastFrameMs > 0.0 && nowMs - lastFrameMs < 100.0)
        frameGapMs = std::max(1.0, nowMs - lastFrameMs);
    lastFrameMs = nowMs;

    if (nowMs < nextDueMs - frameGapMs * 0.5)
        return false;
    nextDueMs += intervalMs;
    // After a stall the ticks resume at their rate instead of catching up in a burst.
    if (nextDueMs < nowMs)
        nextDueMs = nowMs + intervalMs;
    return true;
}

} // namespace harvo::rack::ui
