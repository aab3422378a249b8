// The sequence and session workspaces with the real rack controller, engine and sequencer:
// row selection and launches in their command order, mutes that reach the rack and the
// engine, the voice names and the layout.
#include "StudioTestSupport.h"

#include "studio/SeqTrackAux.h"

namespace
{

using namespace studiotest;
using harvo::studio::SeqTrackAux;

class WorkspacesTest : public StudioTest
{
protected:
    WorkspacesTest()
    {
        aux.stopTimer();
        aux.onRackSelectionChanged = [this] { rackRefreshes.push_back(model.set.rack.selectedTrack); };
        sequence.setBounds(0, 0, 1022, 680);
        session.setBounds(0, 0, 1022, 680);
    }

    void tick(int blocks = 1)
    {
        render(blocks);
        aux.timerCallback();
    }

    std::vector<int> rackRefreshes;
    SeqTrackAux aux{source, model, {}};
    harvo::studio::SequenceWorkspace& sequence = *aux.sequenceWorkspace();
    harvo::studio::SessionWorkspace& session = *aux.sessionWorkspace();
};

TEST_F(WorkspacesTest, ClickingARowSelectsTheTrackInTheRackTheStudioAndTheSequencer)
{
    auto& overview = sequence.getOverview();
    pressOn(overview, {300, overview.rowHeight() * 2 + overview.rowHeight() / 2});
    EXPECT_EQ(model.set.rack.selectedTrack, 2);
    // The rack changed first, so the keyboard target can follow before anything else.
    EXPECT_EQ(rackRefreshes, std::vector<int>{2});
    EXPECT_EQ(forward(), (std::vector<Sent>{{Cmd::Pad, 2}}));
    EXPECT_EQ(sequence.getSelectedTrack(), 2);
    EXPECT_EQ(sequence.getPanel().getTrack(), 2);
    EXPECT_EQ(overview.getSelectedRow(), 0); // the highlight follows at the next tick
    tick();
    EXPECT_EQ(overview.getSelectedRow(), 2);
    EXPECT_TRUE(sequence.getPanel().isShowingSelectedTrack());

    // Below the 16th row nothing happens.
    overview.setBounds(overview.getX(), overview.getY(), overview.getWidth(), overview.rowHeight() * 16 + 7);
    pressOn(overview, {300, overview.rowHeight() * 16 + 3});
    EXPECT_TRUE(drain().empty());
    EXPECT_EQ(rackRefreshes.size(), 1u);
}

TEST_F(WorkspacesTest, RowsShowTheRackVoiceNamesFromTheNextTick)
{
    tick();
    EXPECT_EQ(sequence.getOverview().row(3).name, "");
    auto& voice = model.set.rack.track(3).voice.emplace();
    voice.name = "Grand Pianø";
    tick();
    EXPECT_EQ(sequence.getOverview().row(3).name, juce::String::fromUTF8("Grand Pian\xc3\xb8"));
    EXPECT_FALSE(sequence.getOverview().row(3).muted);
    EXPECT_EQ(sequence.getOverview().row(3).editorKind, vesk::MachineType::Step);
}

TEST_F(WorkspacesTest, TheSequenceLayoutGivesThePanelHalfTheHeightWithinItsLimits)
{
    struct Row
    {
        int below; // height left below the strip and its gap
        int panel;
    };
    for (const Row row : {Row{600, 300}, Row{400, 233}, Row{200, 200}, Row{1000, 313}})
    {
        SCOPED_TRACE(row.below);
        sequence.setBounds(0, 0, 800, row.below + 24 + 28 + 8);
        EXPECT_EQ(sequence.getPanelArea().getHeight(), row.panel);
        EXPECT_EQ(sequence.getPanel().getBounds(), sequence.getPanelArea().reduced(14, 10));
    }
    // Too small for anything: every part is empty at the content's corner, and the panel area
    // (a plain rectangle the framework does not clamp) never gets a negative size.
    sequence.setBounds(0, 0, 10, 10);
    EXPECT_EQ(sequence.getOverview().getBounds(), juce::Rectangle<int>(16, 12, 0, 0));
    EXPECT_EQ(sequence.getPanelArea(), juce::Rectangle<int>(16, 12, 0, 0));
    EXPECT_EQ(sequence.getPanel().getBounds(), juce::Rectangle<int>(30, 22, 0, 0));
}

TEST_F(WorkspacesTest, ATapOnACellSelectsEditsAndLaunchesInThatOrder)
{
    auto& matrix = session.getMatrix();
    pressOn(matrix, matrix.cellBounds(3, 2).getCentre());
    EXPECT_EQ(model.set.rack.selectedTrack, 3);
    EXPECT_EQ(rackRefreshes, std::vector<int>{3});
    EXPECT_EQ(forward(),
              (std::vector<Sent>{{Cmd::Pad, 3}, {Cmd::EditVariation, 2}, {Cmd::LaunchVariation, 0}}));

    // Stopped: C (a copy of A, which held no notes) plays at once and is edited.
    tick();
    const auto& t3 = aux.getSnapshot().tracks[3];
    EXPECT_EQ(aux.getSnapshot().selectedTrack, 3);
    EXPECT_EQ(t3.playing, 2);
    EXPECT_EQ(t3.editing, 2);
    EXPECT_EQ(t3.holdsMusicMask & 0b101, 0b101);
    EXPECT_EQ(matrix.cell(3).playingVariation, 2);
    EXPECT_EQ(matrix.getSelectedTrack(), 3);

    // A gap, the header and the label column do nothing.
    const auto c = matrix.cellBounds(3, 2);
    for (const auto p : {juce::Point<int>(c.getRight() + 2, c.getCentreY()),
                         juce::Point<int>(c.getCentreX(), 5), juce::Point<int>(5, c.getCentreY())})
        pressOn(matrix, p);
    EXPECT_TRUE(drain().empty());
}

TEST_F(WorkspacesTest, AFullRingDropsTheLaunchCommandsOnTheirOwn)
{
    fillRing();
    session.launch(1, 1);
    EXPECT_EQ(model.set.rack.selectedTrack, 1); // the rack still follows
    EXPECT_EQ(source.commands.size(), 255u);
}

TEST_F(WorkspacesTest, MuteButtonsMuteTheRackTrackInTheEngineWhileThePatternPlays)
{
    auto& button = session.getMuteButton(5);
    EXPECT_EQ(button.getTooltip(), "Mute track 6 - the pattern keeps playing, you stop hearing it");
    EXPECT_EQ(button.getButtonText(), "M");
    click(button);
    EXPECT_TRUE(model.set.rack.track(5).muted);
    ASSERT_NE(model.engine.masterProcessor(), nullptr);
    EXPECT_EQ(model.engine.masterProcessor()->currentMuteSoloMasks(), std::uint64_t{1} << (32 + 5));
    EXPECT_TRUE(drain().empty()); // the sequencer is not told

    tick();
    EXPECT_EQ(button.findColour(juce::TextButton::textColourOffId), juce::Colour(0xffd06a5a));
    EXPECT_EQ(button.findColour(juce::TextButton::buttonColourId), juce::Colour(0xff23252b));
    click(button);
    tick();
    EXPECT_FALSE(model.set.rack.track(5).muted);
    EXPECT_EQ(model.engine.masterProcessor()->currentMuteSoloMasks(), 0u);
    EXPECT_EQ(button.findColour(juce::TextButton::buttonColourId), juce::Colour(0xff1f2126));
}

TEST_F(WorkspacesTest, MuteButtonsStandUnderTheirColumns)
{
    auto& matrix = session.getMatrix();
    for (int i : {0, 7, 15})
    {
        const auto column = matrix.cellBounds(i, 7) + matrix.getPosition();
        const auto b = session.getMuteButton(i).getBounds();
        EXPECT_EQ(b.getX(), column.getX()) << i;
        EXPECT_EQ(b.getWidth(), column.getWidth()) << i;
        EXPECT_EQ(b.getHeight(), 26);
        EXPECT_EQ(b.getBottom(), session.getHeight() - 12);
    }
    EXPECT_EQ(session.getMatrixArea(), matrix.getBounds());
}

} // namespace
