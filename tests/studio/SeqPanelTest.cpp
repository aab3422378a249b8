// The step editor panel through the real bridge: every control's commands as they arrive in
// the ring, and what the panel shows once the sequencer has applied them and published.
#include "StudioTestSupport.h"

#include "studio/SeqPanel.h"

#include <functional>

namespace
{

using namespace studiotest;
using harvo::studio::PageIconButton;
using harvo::studio::SeqPanel;
using harvo::studio::StepEditorState;
using harvo::studio::StepInspector;

// Plays the panel's owner: the callbacks record each selection and follow toggle and write the
// result into `state`, but the panel takes it over only at the next tick(). Until then a press is
// judged by the old selection.
class SeqPanelTest : public StudioTest
{
protected:
    SeqPanelTest()
    {
        panel.setBounds(0, 0, 900, 300);
        panel.onStepSelected = [this](int s)
        {
            selections.push_back(s);
            state.selectedStep = s;
        };
        panel.onToggleFollow = [this]
        {
            ++followToggles;
            state.follow = !state.follow;
        };
        tick();
    }

    // One audio block, then the panel takes the published snapshot.
    void tick()
    {
        // render() has to come first: the block applies the commands waiting in the ring, so the
        // snapshot fetched afterwards already shows their effect.
        render();
        panel.update(latest(), state);
    }

    StepEditorState state;
    std::vector<int> selections;
    int followToggles = 0;
    // Declared last, so the panel is destroyed before the members its callbacks write to.
    SeqPanel panel{source};
};

TEST_F(SeqPanelTest, EveryControlSendsExactlyItsCommands)
{
    // Two pages, step 5 selected with an authored velocity: every control can act.
    send(Cmd::AddPage);
    // Adding a page makes it the edited one, so page 0 is selected again before its step is
    // authored.
    send(Cmd::SelectPage, 0);
    send(Cmd::SetStepVelocity, 5, 110.0f);
    state.selectedStep = 5;
    tick();
    // Remove is disabled with a single page and RESET ignores an inherited value, so without these
    // two conditions their rows below could send nothing.
    ASSERT_EQ(panel.getPageStrip().getPageCount(), 2);
    ASSERT_TRUE(panel.getInspector().isAuthored(StepInspector::Prop::Velocity));

    auto& pages = panel.getPageStrip();
    auto& variations = panel.getVariationStrip();
    auto& grid = panel.getGrid();
    auto& inspector = panel.getInspector();
    // Card 1 is velocity, and a negative dy drags up. The value moves by one for each whole 3 px,
    // counted from the value at the press: 110 + 30 / 3 = 120, and 400 px down is 133 steps,
    // giving -23. Both rows start from 110 because no tick runs between them.
    const auto dragVelocity = [&](float dy)
    {
        const auto c = inspector.cardBounds(1).getCentre().toFloat();
        inspector.mouseDown(apptest::pressAt(inspector, c.x, c.y));
        inspector.mouseDrag(dragTo(inspector, c, {c.x, c.y + dy}));
    };

    struct Row
    {
        const char* gesture;
        std::function<void()> act;
        std::vector<Sent> expected;
    };
    // The rows share one snapshot. No block is rendered between them, so the panel still shows two
    // pages, a step machine and the authored step 5 after the add, remove and machine rows. The
    // last two rows expect no command, since choosing a step and toggling FOLLOW go to the owner
    // through callbacks.
    const std::vector<Row> rows = {
        {"STEP", [&] { click(panel.getStepButton()); }, {{Cmd::SetMachine, 0, 2.0f}}},
        {"GEN", [&] { click(panel.getGenButton()); }, {{Cmd::SetMachine, 0, 3.0f}}},
        {"ARP", [&] { click(panel.getArpButton()); }, {{Cmd::SetMachine, 0, 4.0f}}},
        {"letter C",
         [&] { pressOn(variations, variations.cellBounds(2).getCentre()); },
         {{Cmd::EditVariation, 2}}},
        {"LAUNCH", [&] { click(variations.getLaunchButton()); }, {{Cmd::LaunchVariation, 0}}},
        {"page 2", [&] { pressOn(pages, pages.cellBounds(1).getCentre()); }, {{Cmd::SelectPage, 1}}},
        {"add page", [&] { click(pages.button(PageIconButton::Add)); }, {{Cmd::AddPage, 0}}},
        {"duplicate", [&] { click(pages.button(PageIconButton::Duplicate)); }, {{Cmd::DuplicatePage, 0}}},
        {"clear", [&] { click(pages.button(PageIconButton::Clear)); }, {{Cmd::ClearPage, 0}}},
        {"remove", [&] { click(pages.button(PageIconButton::Remove)); }, {{Cmd::RemovePage, 0}}},
        {"shift earlier",
         [&] { click(pages.button(PageIconButton::ShiftEarlier)); },
         {{Cmd::ShiftPage, 0, -1.0f}}},
        {"shift later",
         [&] { click(pages.button(PageIconButton::ShiftLater)); },
         {{Cmd::ShiftPage, 0, 1.0f}}},
        {"selected step", [&] { pressOn(grid, grid.cellBounds(5).getCentre()); }, {{Cmd::ToggleStep, 5}}},
        {"velocity 30 px up", [&] { dragVelocity(-30.0f); }, {{Cmd::SetStepVelocity, 5, 120.0f}}},
        {"velocity 400 px down", [&] { dragVelocity(400.0f); }, {{Cmd::SetStepVelocity, 5, 110.0f - 133.0f}}},
        {"RESET velocity",
         [&] { pressOn(inspector, inspector.resetBounds(1).getCentre()); },
         {{Cmd::SetStepVelocity, 5, -1.0f}}},
        {"another step", [&] { pressOn(grid, grid.cellBounds(7).getCentre()); }, {}},
        {"FOLLOW", [&] { click(pages.getFollowButton()); }, {}},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.gesture);
        row.act();
        // drain() also empties the ring, so a stray command is charged to the row that sent it.
        EXPECT_EQ(drain(), row.expected);
    }
    // Step 5 is missing here because it was already selected: its press toggled the step and
    // reported no selection.
    EXPECT_EQ(selections, std::vector<int>{7});
    EXPECT_EQ(followToggles, 1);
}

TEST_F(SeqPanelTest, StepPropertiesFollowTheInspectorsDragAndResetThroughTheSequencer)
{
    auto& inspector = panel.getInspector();
    const auto c = inspector.cardBounds(4).getCentre().toFloat(); // repeats: one per 24 px
    inspector.mouseDown(apptest::pressAt(inspector, c.x, c.y));
    // Both offsets count from the press, not from the previous drag: 30 px is one whole step of
    // 24, giving 1 + 1 = 2, and 50 px is two, giving 3.
    inspector.mouseDrag(dragTo(inspector, c, {c.x, c.y - 30.0f}));
    inspector.mouseDrag(dragTo(inspector, c, {c.x, c.y - 50.0f}));
    EXPECT_EQ(drain(), (std::vector<Sent>{{Cmd::SetStepRepeats, 0, 2.0f}, {Cmd::SetStepRepeats, 0, 3.0f}}));

    // drain() took the earlier commands away before the sequencer saw them. Dragging to the same
    // spot sends 3 again, and this time it stays in the ring for tick().
    inspector.mouseDrag(dragTo(inspector, c, {c.x, c.y - 50.0f}));
    tick();
    EXPECT_TRUE(inspector.isAuthored(StepInspector::Prop::Repeats));
    EXPECT_EQ(inspector.valueText(StepInspector::Prop::Repeats), "3x");

    // Below the minimum the step inherits again: the value goes as dragged, unclamped.
    const auto g = inspector.cardBounds(2).getCentre().toFloat();
    inspector.mouseDown(apptest::pressAt(inspector, g.x, g.y));
    inspector.mouseDrag(dragTo(inspector, g, {g.x, g.y + 400.0f}));
    EXPECT_EQ(drain(), (std::vector<Sent>{{Cmd::SetStepGate, 0, 50.0f - 133.0f}}));
    // The step needs a gate of its own first; otherwise the final check would hold even if the
    // drag had done nothing.
    send(Cmd::SetStepGate, 0, 20.0f);
    tick();
    ASSERT_TRUE(inspector.isAuthored(StepInspector::Prop::Gate));
    inspector.mouseDown(apptest::pressAt(inspector, g.x, g.y));
    inspector.mouseDrag(dragTo(inspector, g, {g.x, g.y + 400.0f}));
    tick();
    EXPECT_FALSE(inspector.isAuthored(StepInspector::Prop::Gate));

    // RESET over an inherited property does nothing and starts no drag.
    const auto reset = inspector.resetBounds(2).getCentre();
    pressOn(inspector, reset);
    // Had the press started a drag, these 30 px up would send a gate of 50 + 10 = 60.
    inspector.mouseDrag(
        dragTo(inspector, reset.toFloat(), reset.toFloat() + juce::Point<float>(0.0f, -30.0f)));
    EXPECT_TRUE(drain().empty());
}

TEST_F(SeqPanelTest, ASecondClickOnAStepTogglesItOnceTheSelectionCameBack)
{
    auto& grid = panel.getGrid();
    pressOn(grid, grid.cellBounds(5).getCentre());
    // Step 0 is the selected one at the start, so this press only selects, and nothing goes to the
    // sequencer.
    EXPECT_TRUE(drain().empty());
    EXPECT_EQ(selections, std::vector<int>{5});
    // The panel learns of the new selection here. Without this tick the second press would select
    // step 5 once more instead of toggling it.
    tick();
    pressOn(grid, grid.cellBounds(5).getCentre());
    // Unlike drain(), forward() still lets the sequencer have the commands it reports, so the next
    // tick can show the step on.
    EXPECT_EQ(forward(), (std::vector<Sent>{{Cmd::ToggleStep, 5}}));
    tick();
    EXPECT_TRUE(grid.stepView(5).on);
    EXPECT_EQ(panel.getInspector().getStepIndex(), 5);
}

TEST_F(SeqPanelTest, TappingAPageWhileFollowingStopsFollowingFirst)
{
    send(Cmd::AddPage);
    send(Cmd::AddPage);
    state.follow = true;
    tick();
    auto& pages = panel.getPageStrip();
    pressOn(pages, pages.cellBounds(2).getCentre());
    // With follow left on, the studio's page follow would later move the edit back to the page
    // being played.
    EXPECT_EQ(followToggles, 1);
    EXPECT_FALSE(state.follow);
    EXPECT_EQ(drain(), (std::vector<Sent>{{Cmd::SelectPage, 2}}));
}

TEST_F(SeqPanelTest, ShowsTheEditorOnlyForTheSequencersSelectedStepTrack)
{
    // The order is variation strip, page strip, grid, inspector, placeholder.
    const auto showing = [this]
    {
        return std::vector<bool>{panel.getVariationStrip().isVisible(), panel.getPageStrip().isVisible(),
                                 panel.getGrid().isVisible(), panel.getInspector().isVisible(),
                                 panel.getPlaceholder().isVisible()};
    };
    const auto lit = [](juce::TextButton& b)
    { return b.findColour(juce::TextButton::textColourOffId) == juce::Colour(0xfff08a6e); };

    EXPECT_EQ(showing(), (std::vector<bool>{true, true, true, true, false}));
    EXPECT_TRUE(lit(panel.getStepButton()));

    // Another track than the sequencer's selected one: machine buttons and the placeholder.
    panel.setSelectedTrack(3);
    tick();
    // For a foreign track the variation strip goes as well; for the selected track with a machine
    // that has no step editor, as below, it stays.
    EXPECT_EQ(showing(), (std::vector<bool>{false, false, false, false, true}));
    EXPECT_TRUE(lit(panel.getStepButton())); // track 3's live machine
    EXPECT_EQ(panel.getPlaceholder().getText(), juce::String::fromUTF8(SeqPanel::placeholderText()));

    // GEN for the panel's track; once the sequencer reports it the editor goes.
    panel.setSelectedTrack(0);
    click(panel.getGenButton());
    EXPECT_EQ(drain(), (std::vector<Sent>{{Cmd::SetMachine, 0, 3.0f}}));
    // drain() removed the command the click had queued, so the same one is sent by hand for the
    // sequencer to apply.
    send(Cmd::SetMachine, 0, 3.0f);
    tick();
    EXPECT_EQ(showing(), (std::vector<bool>{true, false, false, false, true}));
    EXPECT_TRUE(lit(panel.getGenButton()));
    EXPECT_FALSE(lit(panel.getStepButton()));

    // A euclidean machine lights nothing and has no editor either.
    send(Cmd::SetMachine, 0, 1.0f);
    tick();
    EXPECT_FALSE(lit(panel.getStepButton()) || lit(panel.getGenButton()) || lit(panel.getArpButton()));
    EXPECT_TRUE(panel.getPlaceholder().isVisible());
}

// The placeholder leaves a notice far more room than the step editor: when the editor comes or
// goes, the panel tells its owner, which places the notice again; other ticks tell nothing.
TEST_F(SeqPanelTest, TellsItsOwnerWhenTheRoomItGivesANoticeChanges)
{
    int told = 0;
    panel.onRoomChanged = [&] { ++told; };
    const auto full = panel.getLocalBounds();
    const int withEditor = panel.spareHeightIn(full);
    tick();
    // The fixture's first tick already brought up the editor, so this one changes nothing.
    EXPECT_EQ(told, 0);

    send(Cmd::SetMachine, 0, 3.0f);
    tick();
    EXPECT_EQ(told, 1);
    EXPECT_GT(panel.spareHeightIn(full), withEditor);
    tick();
    EXPECT_EQ(told, 1);

    send(Cmd::SetMachine, 0, 2.0f);
    tick();
    EXPECT_EQ(told, 2);
    EXPECT_EQ(panel.spareHeightIn(full), withEditor);
}

TEST_F(SeqPanelTest, AFullRingDropsTheCommandAndNothingElseHappens)
{
    fillRing();
    click(panel.getStepButton());
    pressOn(panel.getGrid(), panel.getGrid().cellBounds(0).getCentre());
    // The ring stays at the count that fills it. Cell 0 is the selected step, so its press asks
    // for a toggle, which is refused like the machine change and is not turned into a selection.
    EXPECT_EQ(source.commands.size(), 255u);
    EXPECT_TRUE(selections.empty());
}

TEST_F(SeqPanelTest, ATinyPanelStillLaysOut)
{
    for (const auto& size : {juce::Rectangle<int>(0, 0, 50, 40), juce::Rectangle<int>(0, 0, 4000, 20),
                             juce::Rectangle<int>(0, 0, 0, 0)})
    {
        SCOPED_TRACE(size.toString());
        panel.setBounds(size);
        // The machine buttons keep their size however small the panel gets; the cells give way
        // instead, between 12 and 40 px.
        EXPECT_EQ(panel.getStepButton().getWidth(), 52);
        EXPECT_EQ(panel.getStepButton().getHeight(), 26);
        const int w = panel.getPageStrip().getColumns().cellWidth;
        EXPECT_GE(w, 12);
        EXPECT_LE(w, 40);
        // Both strips must agree on the cell width, or their columns would drift apart.
        EXPECT_EQ(panel.getVariationStrip().getColumns().cellWidth, w);
        // Sizes cannot go negative in the framework; the cells above are what the layout
        // promises, and a paint of the squeezed panel must not fail.
        EXPECT_NO_FATAL_FAILURE(apptest::paintOver(panel));
    }
}

TEST_F(SeqPanelTest, PageCellsStandUnderTheVariationCells)
{
    auto& v = panel.getVariationStrip();
    auto& p = panel.getPageStrip();
    for (int i = 0; i < 8; ++i)
    {
        // cellBounds() is relative to its own strip, so the strip's x is added to compare both in
        // panel coordinates.
        const int vx = v.getX() + v.cellBounds(i).getX();
        const int px = p.getX() + p.cellBounds(i).getX();
        EXPECT_EQ(vx, px) << i;
    }
}

} // namespace
