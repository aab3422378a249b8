// The morph bar's geometry, its capture, recall, hold and drag gestures and its drawing.
#include "UiTestSupport.h"

#include "ui/MorphBar.h"

namespace
{

using vesk::core::SnapshotSlot;

class MorphBarTest : public apptest::GuiTest
{
protected:
    MorphBarTest()
    {
        bar.setSize(320, 40);
        bar.onCapture = [this](SnapshotSlot s)
        { events.push_back(s == SnapshotSlot::A ? "capture A" : "capture B"); };
        bar.onRecall = [this](SnapshotSlot s)
        { events.push_back(s == SnapshotSlot::A ? "recall A" : "recall B"); };
        bar.onMorph = [this](float p) { events.push_back("morph " + juce::String(p, 3).toStdString()); };
    }

    void down(float x, float y = 20) { bar.mouseDown(apptest::pressAt(bar, x, y)); }
    void drag(float x, float y = 20) { bar.mouseDrag(apptest::pressAt(bar, x, y)); }
    void up(float x = 0, float y = 20) { bar.mouseUp(apptest::pressAt(bar, x, y)); }

    MorphBar bar;
    std::vector<std::string> events;
};

TEST_F(MorphBarTest, GeometryOfA320PxBar)
{
    EXPECT_EQ(bar.buttonCell(SnapshotSlot::A), juce::Rectangle<int>(0, 0, 60, 40));
    EXPECT_EQ(bar.buttonCell(SnapshotSlot::B), juce::Rectangle<int>(260, 0, 60, 40));
    EXPECT_EQ(bar.trackBounds(), juce::Rectangle<int>(74, 0, 172, 40));
    EXPECT_EQ(bar.travel(), 138);
    bar.setState(true, true, 0.5f);
    EXPECT_EQ(bar.thumbBounds(), juce::Rectangle<int>(74 + 3 + 69, 3, 28, 34));

    // A narrow bar: the cells overlap, the track and travel collapse without going negative.
    bar.setSize(40, 10);
    EXPECT_EQ(bar.buttonCell(SnapshotSlot::A).getWidth(), 40);
    EXPECT_EQ(bar.trackBounds().getWidth(), 0);
    EXPECT_EQ(bar.travel(), -28);
    down(20);
    EXPECT_NO_FATAL_FAILURE(apptest::paintOver(bar));
}

TEST_F(MorphBarTest, TappingEmptyButtonsCapturesAndHighlights)
{
    down(30);
    EXPECT_EQ(events, std::vector<std::string>{"capture A"});
    EXPECT_TRUE(bar.flash.armed);
    EXPECT_EQ(bar.flash.slot, SnapshotSlot::A);
    EXPECT_EQ(bar.getTimerInterval(), 650);
    up(30);
    EXPECT_EQ(events.size(), 1u); // the release of a capture does nothing

    // Capturing B while A's highlight shows moves the highlight and restarts the timer.
    down(300);
    EXPECT_EQ(events.back(), "capture B");
    EXPECT_EQ(bar.flash.slot, SnapshotSlot::B);
    EXPECT_TRUE(bar.isTimerRunning());

    bar.timerCallback(); // 650 ms later
    EXPECT_FALSE(bar.flash.armed);
    EXPECT_FALSE(bar.isTimerRunning());
}

TEST_F(MorphBarTest, ATapOnACapturedButtonRecallsWithoutMorphing)
{
    bar.setState(true, true, 0.3f);
    down(300);
    EXPECT_TRUE(events.empty());
    EXPECT_TRUE(bar.hold.armed);
    EXPECT_EQ(bar.getTimerInterval(), 500);
    up(300);
    EXPECT_EQ(events, std::vector<std::string>{"recall B"});
    EXPECT_EQ(bar.position, 1.0f);
    EXPECT_FALSE(bar.isTimerRunning());
}

TEST_F(MorphBarTest, HoldingACapturedButtonCapturesAgainOnceAndTheReleaseDoesNothing)
{
    bar.setState(true, false, 0.0f);
    down(10);
    bar.timerCallback(); // 500 ms held
    EXPECT_EQ(events, std::vector<std::string>{"capture A"});
    EXPECT_TRUE(bar.flash.armed);
    EXPECT_FALSE(bar.hold.armed);
    EXPECT_EQ(bar.getTimerInterval(), 650);

    // The highlight: the face filled with the accent at 0.45 and a 2 px outline.
    const auto image = apptest::paintOver(bar, juce::Colour(0xff000000));
    const auto fill = juce::Colour(0xff000000).overlaidWith(juce::Colour(0xfff08a6eu).withAlpha(0.45f));
    EXPECT_TRUE(apptest::near(image.getPixelAt(8, 8), fill, 3))
        << image.getPixelAt(8, 8).toDisplayString(true);

    up(10);
    EXPECT_EQ(events.size(), 1u);
}

TEST_F(MorphBarTest, DraggingNeedsBothSnapshotsAndReportsEachNewPositionOnce)
{
    bar.setState(true, false, 0.0f);
    down(160);
    drag(200);
    up(200);
    EXPECT_TRUE(events.empty());

    bar.setState(true, true, 0.5f);
    // x = 74 + 3 + 14 + 138 / 4 lands at a quarter of the travel.
    down(74 + 3 + 14 + 34.5f);
    EXPECT_EQ(events, std::vector<std::string>{"morph 0.250"});
    drag(0);
    drag(-50); // already at 0: nothing more
    drag(74 + 3 + 14);
    EXPECT_EQ(events, (std::vector<std::string>{"morph 0.250", "morph 0.000"}));
    drag(5000); // beyond the bar, still followed
    EXPECT_EQ(events.back(), "morph 1.000");
    up(5000);
    drag(10);
    EXPECT_EQ(events.size(), 3u);
    EXPECT_FALSE(bar.dragging);
}

TEST_F(MorphBarTest, ThumbAndNumberShowWhetherTheMorphIsReady)
{
    const auto thumbPixel = [this](const juce::Image& image)
    {
        const auto t = bar.thumbBounds();
        return image.getPixelAt(t.getX() + 4, t.getY() + 4);
    };
    bar.setState(true, false, 0.0f);
    auto image = apptest::paintOver(bar, juce::Colour(0xff000000));
    const auto dim = juce::Colour(0xff17181du).overlaidWith(juce::Colour(0xff6b7280u).withAlpha(0.35f));
    EXPECT_TRUE(apptest::near(thumbPixel(image), dim, 3)) << thumbPixel(image).toDisplayString(true);
    EXPECT_EQ(apptest::countColour(image.getClippedImage(bar.thumbBounds().reduced(4)),
                                   juce::Colour(0xff141519u), 20),
              0);

    bar.setState(true, true, 0.5f);
    image = apptest::paintOver(bar, juce::Colour(0xff000000));
    EXPECT_TRUE(apptest::near(thumbPixel(image), juce::Colour(0xfff08a6eu), 3));
    // "50" in dark ink on the thumb.
    EXPECT_GT(apptest::countColour(image.getClippedImage(bar.thumbBounds().reduced(4)),
                                   juce::Colour(0xff141519u), 40),
              4);
}

TEST_F(MorphBarTest, SetStateKeepsWhatItShowsWhenNothingChanged)
{
    // Counts the repaints the bar asks for (the main window sends its state after every
    // refresh, many times a second while a controller moves).
    struct RepaintCounter : juce::CachedComponentImage
    {
        explicit RepaintCounter(int& counter) : count(counter) {}
        void paint(juce::Graphics&) override {}
        bool invalidateAll() override { return ++count, false; }
        bool invalidate(const juce::Rectangle<int>&) override { return ++count, false; }
        void releaseResources() override {}
        int& count;
    };
    int repaints = 0;
    bar.setVisible(true);
    bar.setState(true, true, 0.25f);
    bar.setCachedComponentImage(new RepaintCounter(repaints)); // owned by the bar
    repaints = 0;                                              // installing it repaints once

    bar.setState(true, true, 0.25f);
    bar.setMorphState(true, true, 0.25f);
    EXPECT_EQ(repaints, 0);
    EXPECT_TRUE(bar.hasA);
    EXPECT_TRUE(bar.hasB);
    EXPECT_EQ(bar.position, 0.25f);

    bar.setMorphState(false, true, 0.75f);
    EXPECT_EQ(repaints, 1);
    EXPECT_FALSE(bar.hasA);
    EXPECT_EQ(bar.position, 0.75f);
    bar.setState(false, true, 0.75f);
    EXPECT_EQ(repaints, 1);
    bar.setCachedComponentImage(nullptr);
}

} // namespace
