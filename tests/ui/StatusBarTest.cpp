// The status bar: what it polls, when it changes what it shows, and how it draws it.
#include "app/AppTestSupport.h"

#include "support/RepaintRecorder.h"
#include "ui/StatusBar.h"

#include <cmath>
#include <limits>

using apptest::countColour;
using apptest::paintOver;

namespace
{
class StatusBarTest : public apptest::GuiTest
{
protected:
    StatusBar bar;
};
} // namespace

TEST(StatusBarCpu, PercentRoundsHalfAwayFromZeroWithinZeroToHundred)
{
    const std::pair<double, int> cases[] = {
        {0.0, 0},     {0.004, 0}, {0.005, 1}, {0.2549, 25}, {1.0, 100},
        {1.7, 100},   {-0.2, 0},  {1e300, 0}, {-1e300, 0},  {std::numeric_limits<double>::quiet_NaN(), 0},
        {INFINITY, 0}};
    for (const auto& [load, percent] : cases)
        EXPECT_EQ(StatusBar::cpuPercentFor(load), percent) << load;
}

TEST_F(StatusBarTest, WithoutSourcesNothingChanges)
{
    EXPECT_FALSE(bar.poll());
    EXPECT_EQ(bar.shownCpuPercent(), 0);
    EXPECT_FALSE(bar.shownMidiActive());
    EXPECT_DOUBLE_EQ(bar.shownTempo(), 120.0);
    EXPECT_TRUE(bar.shownAudioRunning());
}

TEST_F(StatusBarTest, ChangesOnlyWhenWhatItShowsChanges)
{
    double cpu = 0.0;
    bool midi = false;
    double bpm = 120.0;
    bar.cpuLoad = [&] { return cpu; };
    bar.midiActive = [&] { return midi; };
    bar.tempo = [&] { return bpm; };

    EXPECT_FALSE(bar.poll());

    cpu = 0.004; // still 0 %
    EXPECT_FALSE(bar.poll());
    cpu = 0.2549;
    EXPECT_TRUE(bar.poll());
    EXPECT_EQ(bar.shownCpuPercent(), 25);

    midi = true;
    EXPECT_TRUE(bar.poll());
    EXPECT_TRUE(bar.shownMidiActive());
    midi = false;
    EXPECT_TRUE(bar.poll());
    EXPECT_FALSE(bar.shownMidiActive());

    // Tempo moves of 0.05 BPM or less are not shown; drift is shown once it adds up.
    bpm = 120.04;
    EXPECT_FALSE(bar.poll());
    EXPECT_DOUBLE_EQ(bar.shownTempo(), 120.0);
    bpm = 120.06;
    EXPECT_TRUE(bar.poll());
    EXPECT_DOUBLE_EQ(bar.shownTempo(), 120.06);
    bpm = 120.10;
    EXPECT_FALSE(bar.poll());
    bpm = 120.12;
    EXPECT_TRUE(bar.poll());

    bpm = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(bar.poll());
    EXPECT_DOUBLE_EQ(bar.shownTempo(), 120.12);
}

TEST_F(StatusBarTest, MidiIndicatorIsLitInTheAccentWhileAnInputIsOpen)
{
    bar.setBounds(0, 0, 700, 34);
    bar.setText("Untitled set");
    // The socket icon and "MIDI" end the right-hand group at the bar's right edge.
    const juce::Rectangle<int> indicator(630, 0, 70, 34);

    auto unlit = paintOver(bar);
    EXPECT_EQ(countColour(unlit, juce::Colour(AppPalette::accent), 10), 0);
    EXPECT_GT(countColour(unlit.getClippedImage(indicator), juce::Colour(AppPalette::textQuiet), 4), 10);
    EXPECT_GT(countColour(unlit, juce::Colour(AppPalette::text), 10), 10);          // caption
    EXPECT_GT(countColour(unlit, juce::Colour(AppPalette::textSecondary), 10), 10); // tempo and CPU

    bar.midiActive = [] { return true; };
    ASSERT_TRUE(bar.poll());
    auto lit = paintOver(bar);
    EXPECT_GT(countColour(lit.getClippedImage(indicator), juce::Colour(AppPalette::accent), 10), 10);
    EXPECT_EQ(countColour(lit.getClippedImage(indicator), juce::Colour(AppPalette::textQuiet), 4), 0);

    // Between the caption and the right-hand group the bar draws nothing.
    const auto middle = lit.getClippedImage({250, 0, 100, 34});
    EXPECT_EQ(countColour(middle, juce::Colour(AppPalette::window), 0), 100 * 34);
}

// While the audio device makes no blocks the CPU figure (0 % then, and no help) gives way to a
// notice in the alert colour; it goes when the blocks come again.
TEST_F(StatusBarTest, NoAudioTakesTheCpuFiguresPlaceInTheAlertColour)
{
    bar.setBounds(0, 0, 700, 34);
    bool audio = true;
    bar.cpuLoad = [] { return 0.0; };
    bar.audioRunning = [&audio] { return audio; };
    EXPECT_FALSE(bar.poll());
    EXPECT_TRUE(bar.shownAudioRunning());
    EXPECT_EQ(countColour(paintOver(bar), juce::Colour(AppPalette::alert), 10), 0);

    audio = false;
    EXPECT_TRUE(bar.poll());
    EXPECT_FALSE(bar.poll());
    EXPECT_FALSE(bar.shownAudioRunning());
    const auto silent = paintOver(bar);
    EXPECT_GT(countColour(silent, juce::Colour(AppPalette::alert), 10), 20);
    // The tempo and the MIDI indicator stay as they were.
    EXPECT_GT(countColour(silent, juce::Colour(AppPalette::textSecondary), 10), 10);
    EXPECT_GT(countColour(silent.getClippedImage({630, 0, 70, 34}), juce::Colour(AppPalette::textQuiet), 4),
              10);

    audio = true;
    EXPECT_TRUE(bar.poll());
    EXPECT_EQ(countColour(paintOver(bar), juce::Colour(AppPalette::alert), 10), 0);
}

TEST_F(StatusBarTest, LongCaptionIsElidedAndTinyBarsPaintSafely)
{
    bar.setBounds(0, 0, 160, 34);
    bar.setText(juce::String::repeatedString("Very long set name ", 10));
    auto image = paintOver(bar);
    EXPECT_EQ(image.getWidth(), 160);

    bar.setBounds(0, 0, 3, 2);
    paintOver(bar);
    bar.setBounds(0, 0, 0, 0);
    paintOver(bar);
}

TEST_F(StatusBarTest, AChangedFigureRepaintsTheFiguresAndNotTheCaption)
{
    bar.setBounds(0, 0, 1000, 34);
    bar.setText("Friday night");
    double load = 0.12;
    bool midi = false;
    double bpm = 120.0;
    bool audio = true;
    bar.cpuLoad = [&load] { return load; };
    bar.midiActive = [&midi] { return midi; };
    bar.tempo = [&bpm] { return bpm; };
    bar.audioRunning = [&audio] { return audio; };
    bar.poll();
    auto picture = paintOver(bar);
    harvo::test::RepaintRecorder repaints(bar);

    // The caption's own stretch: the width of its text from the left edge.
    const int captionWidth = AppLookAndFeel::font(19.0f, true).getStringWidth(bar.getText());
    const std::function<void()> changes[] = {
        [&] { load = 0.57; }, [&] { load = 1.0; },    [&] { midi = true; }, [&] { bpm = 98.5; },
        [&] { load = 0.03; }, [&] { audio = false; }, [&] { audio = true; }};
    for (const auto& change : changes)
    {
        EXPECT_FALSE(bar.poll());
        EXPECT_TRUE(repaints.take().isEmpty());
        change();
        EXPECT_TRUE(bar.poll());
        const auto asked = repaints.repaintInto(picture, juce::Colour(AppPalette::window));
        EXPECT_FALSE(asked.isEmpty());
        EXPECT_GE(asked.getBounds().getX(), captionWidth) << asked.getBounds().toString();
        // What was repainted is what a full paint shows.
        const auto whole = paintOver(bar);
        int differing = 0;
        for (int y = 0; y < whole.getHeight(); ++y)
            for (int x = 0; x < whole.getWidth(); ++x)
                differing += whole.getPixelAt(x, y) != picture.getPixelAt(x, y) ? 1 : 0;
        EXPECT_EQ(differing, 0);
    }
}
