// The studio layer's root: the badges it gives the perform view, the selection, transport
// and page-follow commands it sends, and the tick that feeds every studio view.
#include "StudioTestSupport.h"

#include "studio/SeqTrackAux.h"

#include <memory>

namespace
{

using namespace studiotest;
using harvo::studio::SeqTrackAux;

class SeqTrackAuxTest : public StudioTest
{
protected:
    // One audio block, then the studio's tick.
    void tick(int blocks = 1)
    {
        render(blocks);
        aux.timerCallback();
    }

    std::vector<double> tempos;
    SeqTrackAux aux{source, model, [this](double bpm) { tempos.push_back(bpm); }};
};

TEST_F(SeqTrackAuxTest, OwnsTheStudioViewsAndFeedsThemFromTheFirstTick)
{
    EXPECT_EQ(aux.title(), "SEQ");
    EXPECT_EQ(aux.panel(), &aux.getPanel());
    ASSERT_NE(aux.sequenceWorkspace(), nullptr);
    ASSERT_NE(aux.sessionWorkspace(), nullptr);
    EXPECT_TRUE(aux.isTimerRunning());
    EXPECT_EQ(aux.getTimerInterval(), 1000 / 30);

    // Until the first tick: "PLAY" beside an empty label.
    auto& strip = *aux.transportStrip();
    EXPECT_EQ(strip.getPlayButton().getButtonText(), "PLAY");
    EXPECT_TRUE(strip.getTempoLabel().getText().isEmpty());
    tick();
    EXPECT_EQ(strip.getTempoLabel().getText(), "120 BPM");
    EXPECT_EQ(aux.sequenceWorkspace()->getTransportStrip().getTempoLabel().getText(), "120 BPM");
    EXPECT_EQ(aux.sessionWorkspace()->getTransportStrip().getTempoLabel().getText(), "120 BPM");

    // A drag on any of the three strips reaches the application's tempo callback.
    aux.sessionWorkspace()->getTransportStrip().setTempo(133);
    EXPECT_EQ(tempos, std::vector<double>{133.0});
}

// The studio's tick follows the frames of the step panel, a member of the studio layer, while the
// timer is a base of it and so outlives its members: the layer lets go of the panel before the
// panel goes, at every exit.
TEST_F(SeqTrackAuxTest, TheTickLetsGoOfTheStepPanelBeforeThePanelGoes)
{
    using harvo::rack::ui::FrameTimer;
    const int lost = FrameTimer::componentsLostWhileFollowed();
    auto another = std::make_unique<SeqTrackAux>(source, model, [](double) {});
    EXPECT_TRUE(another->isTimerRunning());
    another.reset();
    EXPECT_EQ(FrameTimer::componentsLostWhileFollowed(), lost);
}

TEST_F(SeqTrackAuxTest, BadgesNameTheMachineKindOfTracksThatHaveSomethingToPlay)
{
    using harvo::rack::ui::TrackAuxBadge;
    const auto same = [](const TrackAuxBadge& b, const char* label, bool running, bool active)
    { return b.label == label && b.running == running && b.active == active; };

    send(Cmd::SetMachine, 1, 1.0f); // euclidean
    send(Cmd::SetMachine, 2, 3.0f); // generative
    send(Cmd::SetMachine, 3, 4.0f); // arpeggiator
    send(Cmd::ToggleStep, 0);       // track 0 (step machine) gets a step
    tick();
    EXPECT_TRUE(same(aux.badge(-1), "", false, false));
    EXPECT_TRUE(same(aux.badge(16), "", false, false));
    EXPECT_TRUE(same(aux.badge(0), "STEP", false, false));
    EXPECT_TRUE(same(aux.badge(1), "EUC", false, false));
    EXPECT_TRUE(same(aux.badge(2), "GEN", false, false));
    EXPECT_TRUE(same(aux.badge(3), "ARP", false, false));
    EXPECT_TRUE(same(aux.badge(4), "", false, false)); // a step machine with nothing on

    aux.togglePlay();
    tick();
    EXPECT_TRUE(aux.badge(0).running);
    EXPECT_TRUE(same(aux.badge(4), "", false, false)); // still empty while playing
    EXPECT_TRUE(aux.badge(0).active);                  // step 0 sounded in the first block
}

TEST_F(SeqTrackAuxTest, SelectingATrackTellsBothPanelsAndSendsThePadCommandAlone)
{
    aux.getPanel().onStepSelected(9);
    EXPECT_EQ(aux.getEditState().selectedStep, 9);
    aux.selectTrack(4);
    EXPECT_EQ(aux.getEditState().selectedStep, 0);
    EXPECT_EQ(aux.getTrack(), 4);
    EXPECT_EQ(aux.getPanel().getTrack(), 4);
    EXPECT_EQ(aux.sequenceWorkspace()->getPanel().getTrack(), 4);
    EXPECT_EQ(aux.sequenceWorkspace()->getSelectedTrack(), 4);
    aux.selectTrack(4); // again: the step resets and Pad goes again
    EXPECT_EQ(drain(), (std::vector<Sent>{{Cmd::Pad, 4}, {Cmd::Pad, 4}}));

    aux.selectTrack(4);
    tick();
    EXPECT_EQ(aux.getSnapshot().selectedTrack, 4);
    EXPECT_TRUE(aux.getPanel().isShowingSelectedTrack());
}

TEST_F(SeqTrackAuxTest, BothPanelsShareOneSelectedStepAndOneFollowSwitch)
{
    aux.sequenceWorkspace()->getPanel().onStepSelected(3);
    aux.getPanel().onToggleFollow();
    EXPECT_EQ(aux.getEditState().selectedStep, 3);
    EXPECT_TRUE(aux.getEditState().follow);
    aux.sequenceWorkspace()->getPanel().onToggleFollow();
    EXPECT_FALSE(aux.getEditState().follow);
}

TEST_F(SeqTrackAuxTest, TogglePlayFollowsTheLastSnapshot)
{
    aux.togglePlay();
    aux.togglePlay(); // within one tick: the same command twice
    EXPECT_EQ(drain(), (std::vector<Sent>{{Cmd::Start, 0}, {Cmd::Start, 0}}));
    send(Cmd::Start);
    tick();
    aux.togglePlay();
    EXPECT_EQ(drain(), (std::vector<Sent>{{Cmd::Stop, 0}}));
}

TEST_F(SeqTrackAuxTest, PageFollowSelectsThePlayedPageOfTheStudiosStepTrack)
{
    send(Cmd::AddPage);       // page 2 is now edited
    send(Cmd::SelectPage, 0); // back to page 1
    send(Cmd::Start);
    tick();
    aux.getPanel().onToggleFollow();

    // 16 steps at 120 BPM are 2 s: about 173 blocks of 512 samples reach page 2.
    render(200);
    drain();
    aux.timerCallback();
    ASSERT_EQ(aux.getSnapshot().playPage, 1);
    EXPECT_EQ(drain(), (std::vector<Sent>{{Cmd::SelectPage, 1}}));

    // Once the sequencer applied it, nothing more is queued.
    send(Cmd::SelectPage, 1);
    tick();
    EXPECT_TRUE(drain().empty());

    // The studio's track is not the sequencer's selected track: nothing.
    send(Cmd::SelectPage, 0);
    render();
    aux.selectTrack(5);
    drain();
    aux.timerCallback();
    EXPECT_TRUE(drain().empty());
}

TEST_F(SeqTrackAuxTest, PageFollowLeavesOtherMachinesAlone)
{
    send(Cmd::SetMachine, 0, 1.0f);
    send(Cmd::Start);
    aux.getPanel().onToggleFollow();
    render(200);
    drain();
    aux.timerCallback();
    EXPECT_TRUE(drain().empty());
}

} // namespace
