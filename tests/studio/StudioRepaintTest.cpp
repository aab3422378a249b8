// What the studio's 30 Hz tick asks to repaint: only what looks different. A recorder on each
// workspace sees every repaint; a tick that changes nothing asks for nothing, a tick where only
// the playheads move asks for their old and new cells, and painting only what was asked for over
// the picture before gives, tick after tick, the picture a full paint gives.
#include "StudioTestSupport.h"

#include "studio/SeqTrackAux.h"
#include "support/RepaintRecorder.h"

namespace
{

using namespace studiotest;
using harvo::studio::SeqTrackAux;
using harvo::test::RepaintRecorder;

const juce::Colour window(0xff17181c);

// Where two pictures of the same size differ: the number of pixels and their bounds. An
// anti-aliased edge may come out a level or two apart when it is drawn within a smaller clip;
// anything left behind (a ring, a lit cell) differs by far more.
std::pair<int, juce::Rectangle<int>> differing(const juce::Image& a, const juce::Image& b)
{
    const juce::Image::BitmapData da(a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData db(b, juce::Image::BitmapData::readOnly);
    int count = 0;
    juce::Rectangle<int> where;
    for (int y = 0; y < a.getHeight(); ++y)
    {
        const auto* ra = da.getLinePointer(y);
        const auto* rb = db.getLinePointer(y);
        for (int x = 0; x < a.getWidth(); ++x)
        {
            bool same = true;
            for (int c = 0; c < da.pixelStride; ++c)
                same = same && std::abs(ra[x * da.pixelStride + c] - rb[x * db.pixelStride + c]) <= 4;
            if (same)
                continue;
            where = count == 0 ? juce::Rectangle<int>(x, y, 1, 1) : where.getUnion({x, y, 1, 1});
            ++count;
        }
    }
    return {count, where};
}

// What the sequence workspace draws from one track of a snapshot.
struct TrackLook
{
    int position = 0;
    int hit = 0;
    bool active = false;

    friend bool operator==(const TrackLook&, const TrackLook&) = default;
};

std::array<TrackLook, 16> looks(const vesk::SequencerSnapshot& s)
{
    std::array<TrackLook, 16> out{};
    for (int t = 0; t < 16; ++t)
        out[static_cast<std::size_t>(t)] = {s.tracks[t].stepCounter, s.tracks[t].lastStep,
                                            s.tracks[t].hold > 0};
    return out;
}

class StudioRepaintTest : public StudioTest
{
protected:
    StudioRepaintTest()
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

    static juce::Image paint(juce::Component& c) { return apptest::paintOver(c, window); }

    SeqTrackAux aux{source, model, {}};
};

TEST_F(StudioRepaintTest, TicksThatChangeNothingRepaintNothing)
{
    auto& sequence = *aux.sequenceWorkspace();
    auto& session = *aux.sessionWorkspace();
    send(Cmd::ToggleStep, 0);
    send(Cmd::ToggleStep, 5);
    tick();
    RepaintRecorder sequenceRepaints(sequence);
    RepaintRecorder sessionRepaints(session);
    RepaintRecorder panelRepaints(aux.getPanel());

    // Stopped: nothing moves.
    for (int i = 0; i < 5; ++i)
    {
        tick(3);
        EXPECT_TRUE(sequenceRepaints.take().isEmpty()) << "tick " << i;
        EXPECT_TRUE(sessionRepaints.take().isEmpty()) << "tick " << i;
        EXPECT_TRUE(panelRepaints.take().isEmpty()) << "tick " << i;
    }

    // Playing: the ticks between two steps change nothing either.
    send(Cmd::Start);
    tick(2);
    sequenceRepaints.take();
    sessionRepaints.take();
    panelRepaints.take();
    int quiet = 0;
    for (int i = 0; i < 40; ++i)
    {
        const auto before = looks(aux.getSnapshot());
        tick(1);
        const bool changed = looks(aux.getSnapshot()) != before;
        const auto s = sequenceRepaints.take();
        const auto p = panelRepaints.take();
        EXPECT_TRUE(sessionRepaints.take().isEmpty()) << "tick " << i;
        if (changed)
            continue;
        ++quiet;
        EXPECT_TRUE(s.isEmpty()) << "tick " << i << ": " << s.getBounds().toString();
        EXPECT_TRUE(p.isEmpty()) << "tick " << i << ": " << p.getBounds().toString();
    }
    EXPECT_GT(quiet, 10);
}

TEST_F(StudioRepaintTest, AStepOfThePlayheadRepaintsOnlyItsOldAndNewCells)
{
    auto& sequence = *aux.sequenceWorkspace();
    auto& grid = sequence.getPanel().getGrid();
    auto& overview = sequence.getOverview();
    tick();
    ASSERT_TRUE(grid.isVisible());
    send(Cmd::Start);
    tick(2);
    RepaintRecorder repaints(sequence);

    int steps = 0;
    for (int i = 0; i < 60 && steps < 4; ++i)
    {
        const auto before = aux.getSnapshot();
        tick(1);
        const auto& after = aux.getSnapshot();
        const auto asked = repaints.take();
        if (after.tracks[0].stepCounter == before.tracks[0].stepCounter)
            continue;
        ++steps;

        // The cells that show a playhead or a hit now or showed one before: the grid's, and
        // each overview row's where the row draws them (with the pixel round a cell that the
        // anti-aliased ring reaches).
        juce::RectangleList<int> cells;
        for (const auto* s : {&before, &after})
        {
            const int step = s->tracks[0].stepCounter;
            if (step >= 0 && step < 16)
                cells.add(sequence.getLocalArea(&grid, grid.cellBounds(step)));
            for (int row = 0; row < 16; ++row)
            {
                const auto& view = s->tracks[row];
                if (view.muted)
                    continue;
                for (const int cell : {static_cast<int>(view.stepCounter), static_cast<int>(view.lastStep)})
                    if (cell >= 0 && cell < 16)
                        cells.add(sequence.getLocalArea(
                            &overview, overview.laneCell(overview.laneBounds(row), cell).expanded(1)));
            }
        }
        EXPECT_FALSE(asked.isEmpty());
        for (const auto& r : asked)
            EXPECT_TRUE(cells.containsRectangle(r)) << "repainted " << r.toString() << " outside the cells";
        EXPECT_LE(RepaintRecorder::pixelsIn(asked), RepaintRecorder::pixelsIn(cells));
        EXPECT_LT(RepaintRecorder::pixelsIn(asked), sequence.getWidth() * sequence.getHeight() / 20);
    }
    EXPECT_EQ(steps, 4);
}

TEST_F(StudioRepaintTest, PaintingOnlyWhatTicksAskForKeepsEveryPictureWhole)
{
    auto& sequence = *aux.sequenceWorkspace();
    auto& session = *aux.sessionWorkspace();
    auto& panel = aux.getPanel();
    for (int s = 0; s < 16; s += 3)
        send(Cmd::ToggleStep, s);
    send(Cmd::SetMachine, 1, 1.0f); // track 2 euclidean
    tick();

    struct Screen
    {
        juce::Component& component;
        juce::Image picture;
        std::unique_ptr<RepaintRecorder> recorder;
    };
    sequence.setName("the sequence workspace");
    session.setName("the session workspace");
    panel.setName("the step panel");
    std::vector<Screen> screens;
    for (auto* c : {static_cast<juce::Component*>(&sequence), static_cast<juce::Component*>(&session),
                    static_cast<juce::Component*>(&panel)})
        screens.push_back({*c, paint(*c), std::make_unique<RepaintRecorder>(*c)});
    const auto check = [&](const char* when)
    {
        for (auto& s : screens)
        {
            s.recorder->repaintInto(s.picture, window);
            const auto whole = paint(s.component);
            const auto [count, where] = differing(s.picture, whole);
            ASSERT_EQ(count, 0) << when << " in " << s.component.getName() << ", within " << where.toString();
        }
    };

    send(Cmd::Start);
    for (int i = 0; i < 14; ++i)
    {
        tick(2 + i % 3);
        check("while playing");
        if (i == 3)
            session.launch(0, 1); // a queued variation, its ring pulsing
        if (i == 6)
            panel.getGrid().onSelect(3);
        if (i == 8)
            send(Cmd::ToggleStep, 7);
        if (i == 11)
            aux.selectTrack(1);
    }
    send(Cmd::Stop);
    tick();
    check("after stopping");
    aux.selectTrack(0);
    tick();
    check("after selecting the first track again");
}

TEST_F(StudioRepaintTest, AQueuedVariationsPulseRepaintsOnlyItsRing)
{
    auto& session = *aux.sessionWorkspace();
    auto& matrix = session.getMatrix();
    send(Cmd::ToggleStep, 0);
    send(Cmd::Start);
    tick(2);
    session.launch(0, 1);
    tick();
    ASSERT_EQ(aux.getSnapshot().tracks[0].queued, 1);
    RepaintRecorder repaints(session);
    const auto ring = session.getLocalArea(&matrix, matrix.cellBounds(0, 1).expanded(4));

    int pulses = 0;
    for (int i = 0; i < 10; ++i)
    {
        std::array<harvo::studio::VariationMatrix::Cell, 16> before{};
        for (int t = 0; t < 16; ++t)
            before[static_cast<std::size_t>(t)] = matrix.cell(t);
        tick(1);
        const auto asked = repaints.take();
        bool same = true;
        for (int t = 0; t < 16; ++t)
            same = same && before[static_cast<std::size_t>(t)] == matrix.cell(t);
        if (!same)
            continue;
        ++pulses;
        EXPECT_FALSE(asked.isEmpty());
        for (const auto& r : asked)
            EXPECT_TRUE(ring.contains(r)) << r.toString() << " outside " << ring.toString();
    }
    EXPECT_GT(pulses, 5);
}

} // namespace
