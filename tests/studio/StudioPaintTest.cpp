// The colours that carry meaning, read from painted pixels after the real sequencer played:
// the live playhead and last hit in the step grid and the sequence overview, the playing
// cell of the session matrix and the variation strip, and the pulse of a queued variation.
#include "StudioTestSupport.h"

#include "studio/SeqTrackAux.h"

namespace
{

using namespace studiotest;
using apptest::near;
using harvo::studio::SeqTrackAux;

const juce::Colour accent(0xfff08a6e);
const juce::Colour accentLight(0xfff4a48e);
const juce::Colour light(0xffeef0f4);
const juce::Colour grey(0xff9298a2);
const juce::Colour dimGrey(0xff6b7280);
const juce::Colour window(0xff17181c);

class StudioPaintTest : public StudioTest
{
protected:
    StudioPaintTest()
    {
        aux.stopTimer(); // the test ticks by hand
        aux.sequenceWorkspace()->setBounds(0, 0, 1022, 680);
        aux.sessionWorkspace()->setBounds(0, 0, 1022, 680);
        aux.getPanel().setBounds(0, 0, 900, 330);
    }

    void tick(int blocks = 1)
    {
        render(blocks);
        aux.timerCallback();
    }

    // The component painted on its own, over the window colour.
    static juce::Image paint(juce::Component& c) { return apptest::paintOver(c, window); }

    SeqTrackAux aux{source, model, {}};
};

TEST_F(StudioPaintTest, TheStepGridMarksTheLivePlayheadAndTheLastHit)
{
    // Steps 0-7 on, transport running for a few 16ths.
    for (int s = 0; s < 8; ++s)
        send(Cmd::ToggleStep, s);
    send(Cmd::Start);
    tick();
    tick(12);
    const auto& snapshot = aux.getSnapshot();
    ASSERT_TRUE(snapshot.playing);
    int playhead = -1;
    int last = -1;
    for (int i = 0; i < 16; ++i)
    {
        if (snapshot.focus.steps[i].playhead)
            playhead = i;
        if (snapshot.focus.steps[i].lastPlayed)
            last = i;
    }
    ASSERT_GE(playhead, 1);
    ASSERT_LT(playhead, 6);
    ASSERT_GE(last, 0);
    ASSERT_LT(last, 6);

    auto& grid = aux.getPanel().getGrid();
    ASSERT_TRUE(grid.isVisible());
    ASSERT_TRUE(grid.isLive());
    const auto image = paint(grid);
    const auto edge = [&](int i)
    {
        const auto c = grid.cellBounds(i);
        return image.getPixelAt(c.getX() + 1, c.getCentreY());
    };
    const auto body = [&](int i)
    {
        const auto c = grid.cellBounds(i);
        return image.getPixelAt(c.getCentreX(), c.getY() + 8);
    };
    EXPECT_TRUE(near(edge(playhead), light, 30)) << edge(playhead).toDisplayString(true);
    EXPECT_FALSE(near(edge(playhead + 1), light, 60)) << edge(playhead + 1).toDisplayString(true);
    // The step that triggered last: light accent; the other steps that are on: accent.
    EXPECT_TRUE(near(body(last), accentLight)) << body(last).toDisplayString(true);
    EXPECT_TRUE(near(body(7), accent)) << body(7).toDisplayString(true);
    EXPECT_TRUE(near(body(9), juce::Colour(0xff1f2126)));

    // Stopped: no playhead outline and no light fill.
    send(Cmd::Stop);
    tick();
    const auto stopped = paint(grid);
    const auto c1 = grid.cellBounds(playhead);
    EXPECT_FALSE(near(stopped.getPixelAt(c1.getX() + 1, c1.getCentreY()), light, 60));
    EXPECT_TRUE(near(stopped.getPixelAt(c1.getCentreX(), c1.getY() + 8), accent));
}

TEST_F(StudioPaintTest, TheOverviewRingsTheStepPlayheadAndLightsAHitOnOtherMachines)
{
    send(Cmd::ToggleStep, 0);
    send(Cmd::ToggleStep, 4);
    send(Cmd::SetMachine, 1, 1.0f); // track 2 euclidean
    tick();
    auto& overview = aux.sequenceWorkspace()->getOverview();
    ASSERT_GT(overview.getHeight(), 16 * 10);

    const auto cellPixel = [&](const juce::Image& image, int row, int i, bool edge)
    {
        const auto c = overview.laneCell(overview.laneBounds(row), i);
        return edge ? image.getPixelAt(c.getX(), c.getCentreY())
                    : image.getPixelAt(c.getCentreX(), c.getCentreY());
    };

    // Stopped: the on steps in accent, the beat grid elsewhere, no ring.
    auto image = paint(overview);
    EXPECT_TRUE(near(cellPixel(image, 0, 0, false), accent));
    EXPECT_TRUE(near(cellPixel(image, 0, 4, false), accent));
    EXPECT_TRUE(near(cellPixel(image, 0, 8, false), juce::Colour(0xff23252b)));
    EXPECT_TRUE(near(cellPixel(image, 0, 5, false), juce::Colour(0xff1f2126)));

    send(Cmd::Start);
    tick();
    tick(12);
    const int head = aux.getSnapshot().tracks[0].stepCounter;
    ASSERT_LT(head, 15);
    image = paint(overview);
    // Row 1 (selected) rings its playhead cell in light, the euclidean row shows its hit.
    EXPECT_TRUE(near(cellPixel(image, 0, head, true), light, 40))
        << cellPixel(image, 0, head, true).toDisplayString(true);
    EXPECT_FALSE(near(cellPixel(image, 0, head + 1, true), light, 60));

    // The euclidean row lights the step that hit last while it still sounds: the blocks go on
    // until it has hit.
    bool sounding = false;
    for (int block = 0; block < 2000 && !sounding; ++block)
    {
        tick();
        const auto& t1 = aux.getSnapshot().tracks[1];
        sounding = t1.hold > 0 && t1.lastStep < 16;
    }
    ASSERT_TRUE(sounding) << "the euclidean track never hit";
    const int hitAt = aux.getSnapshot().tracks[1].lastStep;
    image = paint(overview);
    EXPECT_TRUE(near(cellPixel(image, 1, hitAt, false), accentLight))
        << cellPixel(image, 1, hitAt, false).toDisplayString(true);
    EXPECT_FALSE(near(cellPixel(image, 1, (hitAt + 1) % 16, false), accentLight, 20));

    // A row that is not selected rings its playhead in grey.
    send(Cmd::ToggleStep, 0);
    aux.selectTrack(2);
    tick();
    image = paint(overview);
    const int pos = aux.getSnapshot().tracks[0].stepCounter;
    EXPECT_TRUE(near(cellPixel(image, 0, pos, true), grey, 40))
        << cellPixel(image, 0, pos, true).toDisplayString(true);
}

TEST_F(StudioPaintTest, TheSessionMatrixShowsThePlayingCellSolidAndPulsesAQueuedOne)
{
    auto& session = *aux.sessionWorkspace();
    auto& matrix = session.getMatrix();
    send(Cmd::ToggleStep, 0); // track 1, variation A has notes
    tick();
    const auto centre = [&](const juce::Image& image, int t, int v) {
        return image.getPixelAt(matrix.cellBounds(t, v).getCentreX(),
                                matrix.cellBounds(t, v).getBottom() - 4);
    };

    auto image = paint(matrix);
    EXPECT_TRUE(near(centre(image, 0, 0), juce::Colour(0xff23252b))); // notes, not playing
    EXPECT_TRUE(near(centre(image, 1, 0), juce::Colour(0xff1f2126))); // no notes

    send(Cmd::Start);
    tick();
    image = paint(matrix);
    EXPECT_TRUE(near(centre(image, 0, 0), accent));                                           // solid
    EXPECT_TRUE(near(centre(image, 1, 0), window.overlaidWith(juce::Colour(0x33f08a6e)), 3)); // translucent

    // Launch B on track 1 while playing: queued until the page boundary, its ring pulsing.
    session.launch(0, 1);
    tick();
    ASSERT_EQ(aux.getSnapshot().tracks[0].queued, 1);
    const auto ring = [&](const juce::Image& img)
    {
        const auto c = matrix.cellBounds(0, 1);
        return img.getPixelAt(c.getX() - 2, c.getCentreY());
    };
    const auto first = paint(matrix);
    const int firstPulse = matrix.getPulse();
    tick();
    tick();
    tick();
    const auto later = paint(matrix);
    EXPECT_EQ(matrix.getPulse(), (firstPulse + 3) % 30);
    EXPECT_GT(ring(first).getRed(), ring(first).getBlue() + 40); // an accent ring
    EXPECT_NE(ring(first).getARGB(), ring(later).getARGB());     // that pulses
    const auto c = matrix.cellBounds(0, 2);
    EXPECT_TRUE(near(first.getPixelAt(c.getX() - 2, c.getCentreY()), window)); // no ring elsewhere

    // At the page boundary B takes over and the ring goes.
    tick(180);
    ASSERT_EQ(aux.getSnapshot().tracks[0].queued, 255);
    EXPECT_EQ(matrix.getPulse(), 0);
    const auto after = paint(matrix);
    EXPECT_TRUE(near(ring(after), window));
}

TEST_F(StudioPaintTest, TheVariationStripFillsThePlayingCellWithTheAccentOnlyWhilePlaying)
{
    send(Cmd::ToggleStep, 0);
    tick();
    auto& strip = aux.getPanel().getVariationStrip();
    const auto fill = [&](const juce::Image& image, int v)
    {
        const auto c = strip.cellBounds(v);
        return image.getPixelAt(c.getX() + 4, c.getBottom() - 4);
    };
    EXPECT_TRUE(near(fill(paint(strip), 0), juce::Colour(0xff23252b)));
    send(Cmd::Start);
    tick();
    EXPECT_TRUE(near(fill(paint(strip), 0), accent));
    send(Cmd::EditVariation, 1);
    send(Cmd::LaunchVariation);
    tick();
    const auto queued = paint(strip);
    const auto r = strip.cellBounds(1);
    EXPECT_GT(queued.getPixelAt(r.getX() - 2, r.getCentreY()).getRed(), 60);
}

} // namespace
