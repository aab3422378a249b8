// The step grid, step inspector, page strip and variation strip on their own: hits and
// gaps, what each stores and enables, and the inspector's value texts.
#include "StudioTestSupport.h"

#include "studio/PageStrip.h"
#include "studio/SeqStepGrid.h"
#include "studio/StepInspector.h"
#include "studio/VariationStrip.h"

namespace
{

using namespace studiotest;
using harvo::studio::PageIconButton;
using harvo::studio::PageStrip;
using harvo::studio::SeqStepGrid;
using harvo::studio::StepInspector;
using harvo::studio::VariationStrip;

using StepViewsTest = apptest::GuiTest;

TEST_F(StepViewsTest, GridCellsAndTheirGaps)
{
    SeqStepGrid grid;
    // Sixteen cells of 40 px and fifteen gaps of 6 px (90) fill the width exactly, which puts a
    // cell every 46 px.
    grid.setBounds(0, 0, 90 + 16 * 40, 100);
    const auto cell = grid.cellBounds(3);
    EXPECT_EQ(cell, juce::Rectangle<int>(3 * 46, (100 - 66) / 2, 40, 66));
    EXPECT_EQ(grid.stepAt(cell.getCentre()), 3);
    EXPECT_EQ(grid.stepAt({cell.getRight() + 2, cell.getCentreY()}), -1); // the 6 px gap
    EXPECT_EQ(grid.stepAt({cell.getCentreX(), cell.getY() - 1}), -1);     // above the cells

    std::vector<int> selected, toggled;
    grid.onSelect = [&](int s) { selected.push_back(s); };
    grid.onToggle = [&](int s) { toggled.push_back(s); };
    pressOn(grid, {cell.getRight() + 2, cell.getCentreY()});
    pressOn(grid, grid.cellBounds(7).getCentre());
    // The earlier press on step 7 did not move the selection: the grid only reports it and keeps
    // its own until setSteps() brings a new one. Step 0 therefore still toggles.
    pressOn(grid, grid.cellBounds(0).getCentre()); // step 0 is the selected one
    EXPECT_EQ(selected, std::vector<int>{7});
    EXPECT_EQ(toggled, std::vector<int>{0});

    // Narrow: cells keep 6 px and run past the edge; low: the cells take the whole height.
    grid.setBounds(0, 0, 150, 20);
    // 150 px less 90 for the gaps leaves 3 px a cell, so the 6 px minimum applies. Cells then
    // stand 12 px apart and the last one spans 180 to 186.
    EXPECT_EQ(grid.cellBounds(15), juce::Rectangle<int>(15 * 12, 0, 6, 20));
}

TEST_F(StepViewsTest, GridStoresOnlyWhatItDraws)
{
    SeqStepGrid grid;
    vesk::StepView steps[16] = {};
    steps[2].velocity = 90; // a value alone draws nothing
    grid.setSteps(steps, false, 0);
    // The grid still holds its initial 100: a step whose drawing would not change is not copied,
    // so the 90 is passed over until the authored flag makes a visible difference.
    EXPECT_EQ(grid.stepView(2).velocity, 100);

    steps[2].velocityAuthored = true; // the authored dot does
    grid.setSteps(steps, false, 0);
    EXPECT_EQ(grid.stepView(2).velocity, 90);
    EXPECT_TRUE(grid.stepView(2).velocityAuthored);

    grid.setSteps(steps, true, 20); // a selection outside 0-15 selects no cell
    EXPECT_TRUE(grid.isLive());
    grid.setBounds(0, 0, 800, 80);
    int selects = 0;
    grid.onSelect = [&](int) { ++selects; };
    for (int i = 0; i < 16; ++i)
        pressOn(grid, grid.cellBounds(i).getCentre());
    // With no cell selected, every press selects, step 0 included, and none is taken as a toggle.
    EXPECT_EQ(selects, 16);
}

TEST_F(StepViewsTest, InspectorValueTexts)
{
    StepInspector inspector;
    using P = StepInspector::Prop;
    struct Row
    {
        P prop;
        int value;
        const char* text;
    };
    const auto dot = juce::String::fromUTF8("  \xc2\xb7  ");
    // The table writes "|" where the inspector puts its separator. Octaves count from -1, so the
    // name is the note divided by 12, less one: 60 gives C4, and 127 gives 10 - 1 = 9 with
    // remainder 7, G9. A single repeat is shown without the "x".
    for (const Row row : {Row{P::Pitch, 60, "C4|60"}, Row{P::Pitch, 61, "C#4|61"}, Row{P::Pitch, 0, "C-1|0"},
                          Row{P::Pitch, 127, "G9|127"}, Row{P::Velocity, 100, "100"}, Row{P::Gate, 50, "50%"},
                          Row{P::Probability, 0, "0%"}, Row{P::Repeats, 1, "1"}, Row{P::Repeats, 3, "3x"}})
    {
        SCOPED_TRACE(row.text);
        vesk::StepView step;
        step.pitch = static_cast<std::uint8_t>(row.prop == P::Pitch ? row.value : 60);
        step.velocity = static_cast<std::uint8_t>(row.prop == P::Velocity ? row.value : 100);
        step.gate = static_cast<std::uint8_t>(row.prop == P::Gate ? row.value : 50);
        step.probability = static_cast<std::uint8_t>(row.prop == P::Probability ? row.value : 100);
        step.repeats = static_cast<std::uint8_t>(row.prop == P::Repeats ? row.value : 1);
        inspector.setStep(15, step);
        EXPECT_EQ(inspector.valueText(row.prop), juce::String(row.text).replace("|", dot));
    }
    // The five properties are 0 to 4. Values outside that range get an empty text, false or 0.
    EXPECT_EQ(inspector.valueText(static_cast<P>(7)), "");
    EXPECT_FALSE(inspector.isAuthored(static_cast<P>(-1)));
    EXPECT_EQ(inspector.value(static_cast<P>(5)), 0);
}

TEST_F(StepViewsTest, InspectorCardsNeedHeight)
{
    StepInspector inspector;
    int changes = 0;
    inspector.onChange = [&](StepInspector::Prop, int) { ++changes; };
    inspector.setBounds(0, 0, 532, 14);
    // The cards begin 14 px down, so a 14 px high inspector has no room for them and no point hits
    // one.
    EXPECT_EQ(inspector.cardBounds(0).getHeight(), 0);
    EXPECT_EQ(inspector.propAt({10, 13}), -1);
    inspector.setBounds(0, 0, 532, 80);
    // Five cards of 100 px with four 8 px gaps make up the 532 px, one card every 108 px.
    EXPECT_EQ(inspector.cardBounds(4), juce::Rectangle<int>(4 * 108, 14, 100, 66));
    EXPECT_EQ(inspector.propAt({4 * 108 + 99, 20}), 4);
    EXPECT_EQ(inspector.propAt({4 * 108 - 3, 20}), -1); // the gap between cards

    // A drag shorter than 3 px sends the inherited value itself.
    const juce::Point<float> c(150.0f, 40.0f);
    inspector.mouseDown(apptest::pressAt(inspector, c.x, c.y));
    int sent = -99;
    // Swapping the callback after the press splits the two phases: `changes` counts only what the
    // press sent, which must be nothing, and `sent` takes what the drag sends. The press at x =
    // 150 lies in card 1, from 108 to 208, hence velocity.
    inspector.onChange = [&](StepInspector::Prop p, int v)
    {
        EXPECT_EQ(p, StepInspector::Prop::Velocity);
        sent = v;
    };
    inspector.mouseDrag(dragTo(inspector, c, {c.x, c.y + 2.0f}));
    EXPECT_EQ(sent, 100);
    EXPECT_EQ(changes, 0);
}

TEST_F(StepViewsTest, PageStripEnablesItsOperationsByThePageCount)
{
    PageStrip strip;
    strip.setBounds(0, 0, 600, 22);
    const std::uint16_t masks[8] = {};
    const auto enabled = [&](int kind) { return strip.button(kind).isEnabled(); };

    // Eight pages are the limit, so the operations that would make a ninth are off; with one page,
    // further down, Remove is off instead.
    strip.setState(8, 7, 0, false, false, 8, masks);
    EXPECT_FALSE(enabled(PageIconButton::Add));
    EXPECT_FALSE(enabled(PageIconButton::Duplicate));
    EXPECT_TRUE(enabled(PageIconButton::Remove));
    EXPECT_TRUE(enabled(PageIconButton::Clear));
    EXPECT_EQ(strip.button(PageIconButton::Add).iconColour(false), juce::Colour(0xff6b7280));

    strip.setState(1, 0, 0, false, true, 8, masks);
    EXPECT_TRUE(enabled(PageIconButton::Add));
    EXPECT_FALSE(enabled(PageIconButton::Remove));
    EXPECT_EQ(strip.getFollowButton().findColour(juce::TextButton::textColourOffId),
              juce::Colour(0xfff08a6e));

    int adds = 0;
    strip.onAdd = [&] { ++adds; };
    strip.setState(8, 0, 0, false, false, 8, masks);
    click(strip.button(PageIconButton::Add));
    EXPECT_EQ(adds, 0);

    // The operation area reads from the right: FOLLOW, shifts, then the four page operations.
    EXPECT_EQ(strip.getFollowButton().getBounds(), juce::Rectangle<int>(600 - 63, 0, 62, 22));
    // The operation area is 252 px wide and starts at 348. Add stands one 28 px slot further in,
    // plus a 1 px inset, at 377.
    EXPECT_EQ(strip.button(PageIconButton::Add).getX(), 600 - 252 + 28 + 1);

    // Clicking the edited page still reports it; pages that do not exist cannot be hit.
    std::vector<int> picked;
    strip.onSelectPage = [&](int p) { picked.push_back(p); };
    strip.setState(2, 1, 0, false, false, 8, masks);
    pressOn(strip, strip.cellBounds(1).getCentre());
    // Cell 2 has bounds even though only two pages exist, so the page count has to reject this
    // press.
    pressOn(strip, strip.cellBounds(2).getCentre());
    EXPECT_EQ(picked, std::vector<int>{1});
}

TEST_F(StepViewsTest, VariationStripPulsesOnlyWhileAVariationIsQueued)
{
    VariationStrip strip;
    strip.setBounds(0, 0, 500, 30);
    // The third argument is the queued variation, with 255 for none; the pulse then stays at 0.
    strip.setState(0, 1, 255, 3, 0, 1, true);
    EXPECT_EQ(strip.getBlinkPhase(), 0);
    strip.setState(0, 1, 1, 3, 0, 1, true);
    strip.setState(0, 1, 1, 3, 0, 1, true); // unchanged, yet queued: the pulse moves on
    EXPECT_EQ(strip.getBlinkPhase(), 2);
    // Two queued calls have run, and 28 more make 30, where the phase starts over.
    for (int i = 0; i < 28; ++i)
        strip.setState(0, 1, 1, 3, 0, 1, true);
    EXPECT_EQ(strip.getBlinkPhase(), 0); // wraps every 30
    strip.setState(1, 1, 255, 3, 0, 1, true);
    EXPECT_EQ(strip.getBlinkPhase(), 0);

    EXPECT_NEAR(VariationStrip::pulseAlpha(0), 0.45f, 1e-6f);
    // The alpha swings between 0.45 and 0.85: phase 7 gives |sin(1.47)| * 0.4 + 0.45, about 0.848.
    // Thirty phases of 0.21 make 6.3, close to a full sine turn, so the wrap shows no visible
    // jump.
    EXPECT_NEAR(VariationStrip::pulseAlpha(7), std::abs(std::sin(7 * 0.21f)) * 0.4f + 0.45f, 1e-6f);

    std::vector<int> picked;
    strip.onSelect = [&](int v) { picked.push_back(v); };
    pressOn(strip, strip.cellBounds(7).getCentre());
    pressOn(strip, {strip.cellBounds(7).getRight() + 2, 15});
    EXPECT_EQ(picked, std::vector<int>{7});
    // The button sits in a 72 px slot at the right edge with 1 px free on each side, and its 24 px
    // are centred in the strip's 30.
    EXPECT_EQ(strip.getLaunchButton().getBounds(), juce::Rectangle<int>(500 - 72 + 1, 3, 70, 24));
}

} // namespace
