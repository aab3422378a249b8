// The transport strip: its caption and tempo from the owner's snapshots, the vertical tempo
// drag with its clamps, and PLAY/STOP through the toggle callback or straight into the ring.
#include "StudioTestSupport.h"

#include "studio/TransportStrip.h"

namespace
{

using namespace studiotest;
using harvo::studio::TransportStrip;

class TransportStripTest : public StudioTest
{
protected:
    TransportStripTest()
    {
        strip.setBounds(0, 0, 200, 28);
        strip.showTransport(false, 120.0);
    }

    // A drag on the tempo label from its centre, dy pixels down (negative: up).
    void dragLabel(int dy)
    {
        auto& label = strip.getTempoLabel();
        const juce::Point<float> down(40.0f, 13.0f);
        strip.getTempoDrag().mouseDown(apptest::pressAt(label, down.x, down.y));
        strip.getTempoDrag().mouseDrag(dragTo(label, down, {down.x, down.y + static_cast<float>(dy)}));
    }

    std::vector<double> tempos;
    int toggles = 0;
    TransportStrip strip{source, [this](double bpm) { tempos.push_back(bpm); }, [this] { ++toggles; }};
};

TEST_F(TransportStripTest, DraggingTheLabelSetsTheTempoAtOneBpmPerFourPixelsWithinItsRange)
{
    struct Row
    {
        int dy;
        int expected;
    };
    // Up is faster; the quotient truncates toward zero; the range is 30-300.
    for (const Row row :
         {Row{-3, 120}, Row{3, 120}, Row{-8, 122}, Row{9, 118}, Row{-2000, 300}, Row{2000, 30}})
    {
        SCOPED_TRACE(row.dy);
        strip.showTransport(false, 120.0);
        tempos.clear();
        source.pendingTempo.store(-1);
        dragLabel(row.dy);
        EXPECT_EQ(strip.getShownTempo(), row.expected);
        EXPECT_EQ(strip.getTempoLabel().getText(), juce::String(row.expected) + " BPM");
        EXPECT_EQ(source.pendingTempo.load(), row.expected);
        EXPECT_EQ(tempos, std::vector<double>{static_cast<double>(row.expected)});
    }
}

TEST_F(TransportStripTest, ADraggedTempoReachesTheSequencerAtItsNextBlock)
{
    dragLabel(-40); // +10
    render();
    EXPECT_EQ(latest().tempo, 130.0);
    EXPECT_EQ(source.pendingTempo.load(), -1);
}

TEST_F(TransportStripTest, ShowsTheSnapshotsTransportAndTruncatedTempo)
{
    TransportStrip fresh{source, {}, {}};
    EXPECT_EQ(fresh.getPlayButton().getButtonText(), "PLAY");
    EXPECT_TRUE(fresh.getTempoLabel().getText().isEmpty()); // until the owner's first update

    strip.showTransport(true, 99.9);
    EXPECT_EQ(strip.getPlayButton().getButtonText(), "STOP");
    EXPECT_EQ(strip.getPlayButton().findColour(juce::TextButton::textColourOffId), juce::Colour(0xfff08a6e));
    EXPECT_EQ(strip.getTempoLabel().getText(), "99 BPM");

    strip.showTransport(false, 140.0);
    EXPECT_EQ(strip.getPlayButton().getButtonText(), "PLAY");
    EXPECT_EQ(strip.getPlayButton().findColour(juce::TextButton::textColourOffId), juce::Colour(0xff9298a2));
    EXPECT_EQ(strip.getTempoLabel().getText(), "140 BPM");
}

TEST_F(TransportStripTest, PlayStopGoesThroughTheToggleCallbackOrElseStraightIntoTheRing)
{
    strip.showTransport(true, 120.0);
    click(strip.getPlayButton());
    EXPECT_EQ(toggles, 1);
    EXPECT_TRUE(drain().empty());
    EXPECT_EQ(strip.getPlayButton().getButtonText(), "STOP"); // only a later snapshot changes it

    TransportStrip direct{source, {}, {}};
    click(direct.getPlayButton());
    direct.showTransport(true, 120.0);
    click(direct.getPlayButton());
    EXPECT_EQ(drain(), (std::vector<Sent>{{Cmd::Start, 0, 0.0f}, {Cmd::Stop, 0, 0.0f}}));

    fillRing();
    click(direct.getPlayButton()); // dropped without a word
    EXPECT_EQ(source.commands.size(), 255u);
}

TEST_F(TransportStripTest, WithoutATempoCallbackTheLabelAndPendingSlotStillFollowTheDrag)
{
    TransportStrip quiet{source, {}, {}};
    quiet.setTempo(77);
    EXPECT_EQ(quiet.getTempoLabel().getText(), "77 BPM");
    EXPECT_EQ(source.pendingTempo.load(), 77);
}

} // namespace
