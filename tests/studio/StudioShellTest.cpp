// The studio layer in the main window as the application builds it: the perform view shows
// its transport strip, "SEQ" button, panel and badges; the rail shows its workspaces; a
// track chosen in a workspace reaches the keyboard target at once.
#include "StudioTestSupport.h"

#include "app/HarvoRailModel.h"
#include "app/MainComponent.h"
#include "host/ControllerProfiles.h"
#include "studio/SeqTrackAux.h"

#include <cstdlib>
#include <optional>

namespace
{

using namespace studiotest;
using harvo::studio::SeqTrackAux;

// The user data folder (where the main window keeps its settings files) in a fresh
// temporary home for the test's lifetime.
class ScratchHome
{
public:
    ScratchHome()
    {
        folder.createDirectory();
        for (const char* name : {"HOME", "XDG_CONFIG_HOME"})
        {
            const char* value = std::getenv(name);
            saved.emplace_back(name, value != nullptr ? std::optional<std::string>(value) : std::nullopt);
        }
        setenv("HOME", folder.getFullPathName().toRawUTF8(), 1);
        setenv("XDG_CONFIG_HOME", folder.getChildFile(".config").getFullPathName().toRawUTF8(), 1);
    }
    ~ScratchHome()
    {
        for (const auto& [name, value] : saved)
        {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
        folder.deleteRecursively();
    }

private:
    juce::File folder = juce::File::createTempFile("harvo-studio-home");
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
};

class StudioShellTest : public StudioTest
{
protected:
    StudioShellTest() { aux.stopTimer(); }

    void tick(int blocks = 1)
    {
        render(blocks);
        aux.timerCallback();
    }

    ScratchHome home;
    SeqTrackAux aux{source, model, [this](double bpm) { model.engine.setTempo(bpm); }};
    harvo::studio::HarvoRailModel rail{&aux};
    std::unique_ptr<MainComponent> main =
        std::make_unique<MainComponent>(model, &aux, &rail, aux.transportStrip());
};

TEST_F(StudioShellTest, TheRailShowsTheWorkspacesAndThePerformViewTheStripPanelAndBadges)
{
    EXPECT_EQ(rail.viewFor("sequence"), aux.sequenceWorkspace());
    EXPECT_EQ(rail.viewFor("session"), aux.sessionWorkspace());
    EXPECT_EQ(rail.viewFor("browse"), nullptr);
    EXPECT_EQ(harvo::studio::HarvoRailModel(nullptr).viewFor("sequence"), nullptr);

    main->selectRail("sequence");
    EXPECT_TRUE(aux.sequenceWorkspace()->isVisible());
    EXPECT_FALSE(aux.sessionWorkspace()->isVisible());
    EXPECT_FALSE(main->getPerformView().isVisible());
    EXPECT_EQ(main->getLocalArea(aux.sequenceWorkspace(), aux.sequenceWorkspace()->getLocalBounds()),
              juce::Rectangle<int>(78, 0, 1100 - 78, 680));
    main->selectRail("session");
    EXPECT_TRUE(aux.sessionWorkspace()->isVisible());
    main->selectRail("perform");
    EXPECT_FALSE(aux.sessionWorkspace()->isVisible());

    auto& perform = main->getPerformView();
    EXPECT_EQ(aux.transportStrip()->getParentComponent(), &perform);
    ASSERT_NE(perform.auxButton, nullptr);
    EXPECT_EQ(perform.auxButton->getButtonText(), "SEQ");
    EXPECT_EQ(aux.getPanel().getParentComponent(), &perform);
    EXPECT_FALSE(aux.getPanel().isVisible());
    click(*perform.auxButton);
    EXPECT_TRUE(aux.getPanel().isVisible());
    EXPECT_GT(aux.getPanel().getHeight(), 100);

    // A pattern on track 1 gives its card the "STEP" badge at the perform view's next refresh.
    send(Cmd::ToggleStep, 0);
    tick();
    perform.timerCallback();
    EXPECT_EQ(aux.badge(0).label, "STEP");
    EXPECT_EQ(perform.cards[0]->badgeLabel, "STEP");
}

TEST_F(StudioShellTest, AWorkspaceChoiceMovesTheKeyboardTargetAtOnce)
{
    auto* master = model.engine.masterProcessor();
    ASSERT_NE(master, nullptr);
    EXPECT_EQ(master->currentKeyboardTrack(), 0);

    auto& overview = aux.sequenceWorkspace()->getOverview();
    main->selectRail("sequence");
    pressOn(overview, {300, overview.rowHeight() * 6 + 4});
    EXPECT_EQ(model.set.rack.selectedTrack, 6);
    EXPECT_EQ(master->currentKeyboardTrack(), 6);
    apptest::refreshRackViews(model);
    EXPECT_EQ(main->getPerformView().lastAuxTrack, 6);

    aux.sessionWorkspace()->launch(9, 0);
    EXPECT_EQ(master->currentKeyboardTrack(), 9);
    // The perform view told the studio as well; the sequencer is told to select the track.
    const auto sent = forward();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back(), (Sent{Cmd::LaunchVariation, 0}));
    tick();
    EXPECT_EQ(aux.getSnapshot().selectedTrack, 9);
}

TEST_F(StudioShellTest, AStudioMuteGoesThroughTheDispatchToTheEngineAndTheRackViews)
{
    auto* master = model.engine.masterProcessor();
    ASSERT_NE(master, nullptr);
    main->selectRail("session");
    auto& session = *aux.sessionWorkspace();
    session.setMute(4, true);
    EXPECT_EQ(master->currentMuteSoloMasks(), std::uint64_t{1} << (32 + 4));
    EXPECT_FALSE(main->getPerformView().cards[4]->state.silenced); // the views at the next turn
    apptest::refreshRackViews(model);
    EXPECT_TRUE(main->getPerformView().cards[4]->state.silenced);

    // The button, showing the track muted from the next tick on, with the message loop running
    // after it.
    tick();
    click(session.getMuteButton(4));
    EXPECT_EQ(master->currentMuteSoloMasks(), 0u);
    EXPECT_FALSE(main->getPerformView().cards[4]->state.silenced);
}

// A session "M" belongs to the track under it and sets the state it offered there (mute when it
// showed the track sounding, sound again when it showed it muted), whatever reached the rack
// since its last tick: a controller's mute of the same track in the same turn (or queued behind
// a load or a save) stays, where a toggle would undo it, and a controller's choice of another
// track changes nothing of what the tap does.
TEST_F(StudioShellTest, SessionMuteButtonsSetWhatTheyOfferedOnTheirTrack)
{
    using Kind = vesk::app::ControllerActionKind;
    const auto controller = [&](Kind kind, int param = 0) {
        main->handleControllerAction({0, 0, static_cast<std::int32_t>(kind), 2, 0, param, 127});
    };
    auto* master = model.engine.masterProcessor();
    ASSERT_NE(master, nullptr);
    main->selectRail("session");
    auto& session = *aux.sessionWorkspace();
    auto& rack = model.set.rack;
    constexpr int shownTrack = 4;
    constexpr int otherTrack = 9;
    for (const bool shownMuted : {false, true})
        for (const bool controllerMutes : {false, true})
            for (const bool otherTrackChosen : {false, true})
            {
                SCOPED_TRACE(std::string("shown ") + (shownMuted ? "muted" : "sounding") +
                             (controllerMutes ? ", the controller's mute of the same track" : "") +
                             (otherTrackChosen ? ", the controller chose another track" : ""));
                rack.track(shownTrack).muted = shownMuted;
                rack.track(otherTrack).muted = false;
                main->dispatch(vesk::core::commands::SelectTrack{shownTrack});
                tick();

                if (controllerMutes)
                    controller(Kind::Mute);
                if (otherTrackChosen)
                    controller(Kind::SelectTrack, otherTrack);
                click(session.getMuteButton(shownTrack));

                EXPECT_EQ(rack.track(shownTrack).muted, !shownMuted);
                EXPECT_FALSE(rack.track(otherTrack).muted);
                EXPECT_EQ(master->currentMuteSoloMasks(),
                          shownMuted ? 0u : std::uint64_t{1} << (32 + shownTrack));
            }
}

} // namespace
