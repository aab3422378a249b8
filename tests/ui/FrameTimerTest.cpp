// The views' timer: which screen frames take its ticks, and the ordinary timer it falls back on
// while its component is on no screen.
#include "app/AppTestSupport.h"

#include "support/PostedMessages.h"
#include "ui/FrameTimer.h"
#include "ui/PerformView.h"
#include "ui/StatusBar.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

using harvo::rack::ui::FramePacer;
using harvo::rack::ui::FrameTimer;

namespace
{

// The times of the ticks a pacer takes from `seconds` of frames at `screenHz`, each frame up
// to `jitterMs` late.
std::vector<double> ticksOver(double screenHz, int tickHz, double seconds, double jitterMs = 0.0)
{
    FramePacer pacer;
    pacer.start(1000 / tickHz, 0.0);
    std::vector<double> ticks;
    const double gap = 1000.0 / screenHz;
    for (int frame = 1; frame * gap <= seconds * 1000.0; ++frame)
    {
        const double late = jitterMs * ((frame * 7) % 5) / 4.0;
        const double now = frame * gap + late;
        if (pacer.frameAt(now))
            ticks.push_back(now);
    }
    return ticks;
}

} // namespace

TEST(FramePacerTest, KeepsTheRateAskedOnAnyScreen)
{
    struct Case
    {
        double screenHz;
        int tickHz;
    };
    for (const auto c : {Case{60, 30}, Case{60, 15}, Case{60, 4}, Case{60, 2}, Case{100, 30}, Case{144, 30},
                         Case{75, 15}, Case{120, 4}})
    {
        SCOPED_TRACE(testing::Message() << c.tickHz << " Hz on a " << c.screenHz << " Hz screen");
        const double seconds = 10.0;
        const auto ticks = ticksOver(c.screenHz, c.tickHz, seconds, 2.0);
        // The framework's own timers round the interval down to whole milliseconds, so do these.
        const double asked = 1000.0 / (1000 / c.tickHz);
        EXPECT_NEAR(static_cast<double>(ticks.size()), asked * seconds, 2.0);
        // No tick more than a frame (and its lateness) off its time.
        const double frame = 1000.0 / c.screenHz;
        for (size_t i = 1; i < ticks.size(); ++i)
        {
            const double gap = ticks[i] - ticks[i - 1];
            EXPECT_GE(gap, 1000 / c.tickHz - frame - 2.0);
            EXPECT_LE(gap, 1000 / c.tickHz + frame + 2.0);
        }
    }
}

TEST(FramePacerTest, HalfTheFramesOfA60HzScreenTakeA30HzTick)
{
    FramePacer pacer;
    pacer.start(1000 / 30, 0.0);
    std::vector<bool> taken;
    for (int frame = 1; frame <= 8; ++frame)
        taken.push_back(pacer.frameAt(frame * 1000.0 / 60.0));
    EXPECT_EQ(taken, (std::vector<bool>{false, true, false, true, false, true, false, true}));
}

TEST(FramePacerTest, AfterAStallTheTicksResumeWithoutABurst)
{
    FramePacer pacer;
    pacer.start(1000 / 30, 0.0);
    const double gap = 1000.0 / 60.0;
    double now = 0.0;
    for (int frame = 0; frame < 30; ++frame)
        pacer.frameAt(now += gap);
    // The message thread was held up for half a second: one tick when the frames resume, then
    // the usual rate.
    now += 500.0;
    EXPECT_TRUE(pacer.frameAt(now));
    EXPECT_FALSE(pacer.frameAt(now += gap));
    EXPECT_TRUE(pacer.frameAt(now += gap));
    EXPECT_FALSE(pacer.frameAt(now += gap));
}

TEST(FramePacerTest, AStoppedPacerTakesNoFrame)
{
    FramePacer pacer;
    EXPECT_FALSE(pacer.frameAt(1000.0));
    pacer.start(33, 0.0);
    pacer.intervalMs = 0;
    EXPECT_FALSE(pacer.frameAt(2000.0));
}

namespace
{

class CountingTimer : public FrameTimer
{
public:
    using FrameTimer::FrameTimer;
    void timerCallback() override
    {
        ++ticks;
        if (ticks == stopAfter)
            stopTimer();
    }
    int ticks = 0;
    int stopAfter = -1;
};

class FrameTimerTest : public apptest::GuiTest
{
};

} // namespace

TEST_F(FrameTimerTest, OnNoScreenItTicksOnAnOrdinaryTimerAndStopsFromItsOwnTick)
{
    juce::Component view;
    CountingTimer timer(view);
    EXPECT_FALSE(timer.isTimerRunning());
    EXPECT_FALSE(timer.ticksOnFrames());

    timer.stopAfter = 3;
    timer.startTimerHz(100);
    EXPECT_TRUE(timer.isTimerRunning());
    EXPECT_EQ(timer.getTimerInterval(), 10);
    vesk::test::runPostedMessagesUntil([&] { return !timer.isTimerRunning(); });
    EXPECT_EQ(timer.ticks, 3);
    EXPECT_FALSE(timer.isTimerRunning());

    // Stopped, it stays quiet.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    vesk::test::runPostedMessages();
    EXPECT_EQ(timer.ticks, 3);

    // Without a component to follow it is an ordinary timer too; a rate of 0 stops it.
    CountingTimer alone;
    alone.startTimer(5);
    vesk::test::runPostedMessagesUntil([&] { return alone.ticks >= 2; });
    EXPECT_GE(alone.ticks, 2);
    alone.startTimerHz(0);
    EXPECT_FALSE(alone.isTimerRunning());
}

// A timer follows a component that must outlive it, or it must let go of it first. A component
// deleted while a timer still follows it is counted (the follower is at fault), and the timer lets
// go of it at once: it ticks on, on the ordinary timer, and touches nothing of the deleted
// component when it goes itself.
TEST_F(FrameTimerTest, AFollowedComponentDeletedFirstIsCountedAndLetGo)
{
    const int lost = FrameTimer::componentsLostWhileFollowed();
    auto view = std::make_unique<juce::Component>();
    auto timer = std::make_unique<CountingTimer>(*view);
    timer->startTimer(5);

    // Let go first: nothing counted.
    timer->stopFollowing();
    EXPECT_FALSE(timer->ticksOnFrames());
    view.reset();
    EXPECT_EQ(FrameTimer::componentsLostWhileFollowed(), lost);

    view = std::make_unique<juce::Component>();
    timer->followFramesOf(*view);
    view.reset();
    EXPECT_EQ(FrameTimer::componentsLostWhileFollowed(), lost + 1);
    EXPECT_FALSE(timer->ticksOnFrames());
    EXPECT_TRUE(timer->isTimerRunning());
    vesk::test::runPostedMessagesUntil([&] { return timer->ticks >= 2; });
    EXPECT_GE(timer->ticks, 2);
    timer.reset();
}

// The views that follow their own frames (the perform view and the status bar, each a component
// that inherits the timer) let go of themselves before they go.
TEST_F(FrameTimerTest, TheViewsLetGoOfWhatTheyFollowBeforeItGoes)
{
    const int lost = FrameTimer::componentsLostWhileFollowed();
    std::make_unique<PerformView>().reset();
    std::make_unique<StatusBar>().reset();
    EXPECT_EQ(FrameTimer::componentsLostWhileFollowed(), lost);
}
