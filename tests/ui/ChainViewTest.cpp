// The chain view's blocks, selection, small buttons, shrinking and scrolling, and the
// safety of a click whose answer rebuilds the clicked block.
#include "UiTestSupport.h"

#include "ui/ChainView.h"

#include <functional>
#include <string>
#include <tuple>
#include <vector>

namespace
{

using uitest::effect;
using uitest::slot;
using vesk::core::SlotKind;
using vesk::core::SlotRef;
using vesk::core::TargetType;

class ChainViewTest : public apptest::GuiTest
{
protected:
    ChainViewTest() { chain.setSize(900, 54); }

    juce::TextButton& block(int i) { return *dynamic_cast<juce::TextButton*>(chain.blocks[i]); }

    std::vector<juce::String> texts()
    {
        std::vector<juce::String> result;
        for (int i = 0; i < chain.blocks.size(); ++i)
            result.push_back(block(i).getButtonText());
        return result;
    }

    juce::Colour textColour(int i) { return block(i).findColour(juce::TextButton::textColourOffId); }

    // The block's bounds in the chain view's coordinates.
    juce::Rectangle<int> boundsOf(int i)
    {
        auto* b = chain.blocks[i];
        return chain.getLocalArea(b->getParentComponent(), b->getBounds());
    }

    // A click as the button delivers it, and what the view posts in answer.
    void click(juce::Button& button)
    {
        button.triggerClick();
        uitest::deliverPostedCalls();
    }

    ChainView chain;
    vesk::core::Track track{0};
};

TEST_F(ChainViewTest, EmptyTrackShowsSourceFxAndOutWithoutSmallButtons)
{
    chain.set(track);
    EXPECT_EQ(texts(), (std::vector<juce::String>{"+ source", "+ FX", "out"}));
    // The voice slot is selected by default, so "+ source" is highlighted.
    EXPECT_EQ(textColour(0), juce::Colour(0xfff08a6eu));
    EXPECT_EQ(block(0).findColour(juce::TextButton::buttonColourId), juce::Colour(0xff23252bu));
    EXPECT_EQ(textColour(1), juce::Colour(0xffeef0f4u));
    EXPECT_EQ(textColour(2), juce::Colour(0xff6b7280u));
    EXPECT_FALSE(block(2).isEnabled());
    EXPECT_TRUE(block(0).isEnabled());
    EXPECT_EQ(chain.selectedBlock, -1);
    EXPECT_FALSE(chain.removeButton.isVisible());
    EXPECT_FALSE(chain.earlierButton.isVisible());
    EXPECT_FALSE(chain.laterButton.isVisible());
    // The chain blocks live in the clipping strip, the tail in the view.
    EXPECT_EQ(chain.blocks[0]->getParentComponent(), &chain.flow);
    EXPECT_EQ(chain.blocks[1]->getParentComponent(), &chain);
    // Blocks sit centred in the row; the tail starts 19 px after the voice block.
    EXPECT_EQ(boundsOf(0).getY(), 0);
    EXPECT_EQ(boundsOf(0).getHeight(), 30);
    EXPECT_EQ(boundsOf(1).getX(), boundsOf(0).getRight() + 19);
    EXPECT_EQ(boundsOf(2).getX(), boundsOf(1).getRight() + 7);

    int added = 0;
    chain.actions.addSource = [&] { ++added; };
    click(block(0));
    EXPECT_EQ(added, 1);
}

TEST_F(ChainViewTest, SmallButtonsFollowTheSelection)
{
    track.voice = slot("Synth");
    track.fx = {effect("Delay"), effect("Reverb")};

    track.selectedSlot = {SlotKind::Voice, 0};
    chain.set(track);
    EXPECT_TRUE(chain.selectionIsVoice);
    EXPECT_TRUE(chain.removeButton.isVisible());
    EXPECT_FALSE(chain.earlierButton.isVisible());
    EXPECT_FALSE(chain.laterButton.isVisible());
    EXPECT_EQ(chain.removeButton.getBounds(),
              juce::Rectangle<int>(std::max(0, boundsOf(0).getCentreX() - 15), 30, 30, 22));

    struct Row
    {
        int fx;
        bool earlier;
        bool later;
    };
    for (const Row row : {Row{0, false, true}, Row{1, true, false}})
    {
        SCOPED_TRACE(row.fx);
        track.selectedSlot = {SlotKind::Fx, row.fx};
        chain.set(track);
        EXPECT_EQ(chain.selectedBlock, row.fx + 1);
        EXPECT_TRUE(chain.removeButton.isVisible());
        EXPECT_TRUE(chain.earlierButton.isVisible());
        EXPECT_EQ(chain.earlierButton.isEnabled(), row.earlier);
        EXPECT_EQ(chain.laterButton.isEnabled(), row.later);
        const int left = boundsOf(row.fx + 1).getCentreX() - 49;
        EXPECT_EQ(chain.earlierButton.getBounds(), juce::Rectangle<int>(left, 30, 30, 22));
        EXPECT_EQ(chain.laterButton.getBounds(), juce::Rectangle<int>(left + 34, 30, 30, 22));
        EXPECT_EQ(chain.removeButton.getBounds(), juce::Rectangle<int>(left + 68, 30, 30, 22));
    }

    // An effect index outside the chain is no selection.
    track.selectedSlot = {SlotKind::Fx, 5};
    chain.set(track);
    EXPECT_EQ(chain.selectedBlock, -1);
    EXPECT_FALSE(chain.removeButton.isVisible());
    for (int i = 0; i < 3; ++i)
        EXPECT_NE(textColour(i), juce::Colour(0xfff08a6eu)) << i;
}

TEST_F(ChainViewTest, RemoveButtonRemovesTheVoiceOrTheEffect)
{
    track.voice = slot("Synth");
    track.fx = {effect("Delay")};
    int voices = 0;
    int effects = 0;
    int earlier = 0;
    int later = 0;
    chain.actions.removeVoice = [&] { ++voices; };
    chain.actions.removeFx = [&] { ++effects; };
    chain.actions.moveEarlier = [&] { ++earlier; };
    chain.actions.moveLater = [&] { ++later; };

    chain.set(track);
    chain.removeButton.onClick();
    track.selectedSlot = {SlotKind::Fx, 0};
    chain.set(track);
    chain.removeButton.onClick();
    chain.earlierButton.onClick();
    chain.laterButton.onClick();
    EXPECT_EQ(voices, 1);
    EXPECT_EQ(effects, 1);
    EXPECT_EQ(earlier, 1);
    EXPECT_EQ(later, 1);
}

TEST_F(ChainViewTest, ClickingEffectsSelectsThenTogglesBypass)
{
    track.voice = slot("Synth");
    track.fx = {effect("Delay"), effect("Reverb", true)};
    track.selectedSlot = {SlotKind::Fx, 0};
    std::vector<int> selected;
    int toggles = 0;
    int voices = 0;
    int adds = 0;
    chain.actions.selectFx = [&](int i) { selected.push_back(i); };
    chain.actions.toggleBypass = [&] { ++toggles; };
    chain.actions.selectVoice = [&] { ++voices; };
    chain.actions.addFx = [&] { ++adds; };
    chain.set(track);

    click(block(1)); // the selected effect
    chain.set(track);
    click(block(2));
    chain.set(track);
    click(block(0));
    chain.set(track);
    click(block(3)); // "+ FX"
    EXPECT_EQ(toggles, 1);
    EXPECT_EQ(selected, std::vector<int>{1});
    EXPECT_EQ(voices, 1);
    EXPECT_EQ(adds, 1);

    // A bypassed effect is quiet whether selected or not, and never highlighted.
    EXPECT_EQ(textColour(2), juce::Colour(0xff6b7280u));
    track.selectedSlot = {SlotKind::Fx, 1};
    chain.set(track);
    EXPECT_EQ(textColour(2), juce::Colour(0xff6b7280u));
    EXPECT_EQ(block(2).findColour(juce::TextButton::buttonColourId), juce::Colour(0xff1f2126u));
    EXPECT_EQ(textColour(1), juce::Colour(0xffeef0f4u));
}

TEST_F(ChainViewTest, AClickWhoseAnswerRebuildsTheBlocksIsSafe)
{
    // The answer to a click rebuilds every block, the clicked one included (the main
    // window refreshes the chain after each selection). Under AddressSanitizer a use of
    // the deleted button or its handler fails this test.
    track.voice = slot("Synth");
    track.fx = {effect("Delay"), effect("Reverb")};
    int answers = 0;
    chain.actions.selectFx = [&](int i)
    {
        track.selectedSlot = {SlotKind::Fx, i};
        chain.set(track);
        ++answers;
    };
    chain.actions.toggleBypass = [&]
    {
        track.fx[static_cast<size_t>(track.selectedSlot.fxIndex)].bypassed ^= true;
        chain.set(track);
        ++answers;
    };
    chain.actions.selectVoice = [&]
    {
        track.selectedSlot = {SlotKind::Voice, 0};
        chain.set(track);
        ++answers;
    };
    chain.set(track);

    // The click is answered only once the button's own handling has returned: a call
    // posted right behind the click runs before the answer does.
    std::vector<std::string> order;
    const auto answerSelect = chain.actions.selectFx;
    chain.actions.selectFx = [&](int i)
    {
        order.push_back("answer");
        answerSelect(i);
    };
    block(2).triggerClick();
    juce::MessageManager::callAsync([&] { order.push_back("behind the click"); });
    uitest::deliverPostedCalls();
    EXPECT_EQ(order, (std::vector<std::string>{"behind the click", "answer"}));
    EXPECT_EQ(answers, 1);
    EXPECT_EQ(chain.selectedBlock, 2);
    click(block(2)); // now the selected one: bypass
    click(block(0));
    EXPECT_EQ(answers, 3);
    EXPECT_TRUE(track.fx[1].bypassed);
    EXPECT_EQ(chain.selectedBlock, 0);

    // A click still on its way when the view shows another track is dropped with the
    // blocks it was meant for.
    block(1).triggerClick();
    vesk::core::Track other{1};
    chain.set(other);
    uitest::deliverPostedCalls();
    EXPECT_EQ(answers, 3);
}

// A refresh between a tap and its answer (a controller sending values refreshes the rack many
// times a second) rebuilds the blocks: the tap still counts when the slot it names is there.
// The taps are delivered as a mouse click delivers them, from within the button's own click.
TEST_F(ChainViewTest, ATapSurvivesARefreshWhileItsSlotIsStillThere)
{
    track.voice = slot("Synth");
    track.fx = {effect("Delay"), effect("Reverb")};
    std::vector<std::string> heard;
    chain.actions.selectVoice = [&] { heard.push_back("voice"); };
    chain.actions.selectFx = [&](int i) { heard.push_back("fx " + std::to_string(i)); };
    chain.actions.toggleBypass = [&] { heard.push_back("bypass"); };
    chain.actions.addFx = [&] { heard.push_back("+ fx"); };
    chain.actions.addSource = [&] { heard.push_back("source"); };
    chain.set(track);

    struct Row
    {
        const char* name;
        int block;                                      // the block tapped
        std::function<void(vesk::core::Track&)> change; // what the refresh shows
        std::vector<std::string> heard;
    };
    const auto same = [](vesk::core::Track&) {};
    const std::vector<Row> rows{
        {"effect, same chain", 2, same, {"fx 1"}},
        {"voice, same chain", 0, same, {"voice"}},
        {"+ FX, same chain", 3, same, {"+ fx"}},
        {"+ FX, an effect fewer", 3, [](vesk::core::Track& t) { t.fx.pop_back(); }, {"+ fx"}},
        {"effect, renamed by its values", 2, [](vesk::core::Track& t) { t.fx[1].name = "Hall"; }, {"fx 1"}},
        {"effect gone", 2, [](vesk::core::Track& t) { t.fx.pop_back(); }, {}},
        {"voice gone", 0, [](vesk::core::Track& t) { t.voice.reset(); }, {}},
        {"another track", 2, [](vesk::core::Track& t) { t.index = 5; }, {}}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        heard.clear();
        auto refreshed = track;
        chain.set(track);
        block(row.block).onClick();
        row.change(refreshed);
        chain.set(refreshed);
        uitest::deliverPostedCalls();
        EXPECT_EQ(heard, row.heard);
    }

    // A bypass tap belongs to the effect selected when it was tapped.
    track.selectedSlot = {SlotKind::Fx, 0};
    for (const auto& [name, selection, expected] :
         std::vector<std::tuple<const char*, SlotRef, std::vector<std::string>>>{
             {"still selected", {SlotKind::Fx, 0}, {"bypass"}},
             {"selection moved on", {SlotKind::Fx, 1}, {}},
             {"voice selected", {SlotKind::Voice, 0}, {}}})
    {
        SCOPED_TRACE(name);
        heard.clear();
        chain.set(track);
        block(1).onClick();
        auto refreshed = track;
        refreshed.selectedSlot = selection;
        chain.set(refreshed);
        uitest::deliverPostedCalls();
        EXPECT_EQ(heard, expected);
    }

    // "+ source" on a track without a voice, refreshed with one: the tap meant the empty voice.
    vesk::core::Track empty{0};
    chain.set(empty);
    heard.clear();
    block(0).onClick();
    chain.set(empty);
    uitest::deliverPostedCalls();
    EXPECT_EQ(heard, std::vector<std::string>{"source"});
    heard.clear();
    block(0).onClick();
    chain.set(track);
    uitest::deliverPostedCalls();
    EXPECT_TRUE(heard.empty());
}

// A refresh that keeps the chain's shape (as many effects as before) updates the blocks in place:
// the same buttons show the new names, colours and taps, so a click is never on a deleted
// button. A change of shape rebuilds them; an unchanged track touches nothing.
TEST_F(ChainViewTest, BlocksAreUpdatedInPlaceWhileTheShapeHolds)
{
    track.voice = slot("Synth");
    track.fx = {effect("Delay"), effect("Reverb")};
    track.selectedSlot = {SlotKind::Voice, 0};
    chain.set(track);
    const auto components = [&]
    {
        std::vector<juce::Component*> list;
        for (auto* b : chain.blocks)
            list.push_back(b);
        return list;
    };
    const auto before = components();
    std::vector<std::string> heard;
    chain.actions.selectFx = [&](int i) { heard.push_back("fx " + std::to_string(i)); };
    chain.actions.toggleBypass = [&] { heard.push_back("bypass"); };

    auto changed = track;
    changed.fx[0].name = "Echo";
    changed.fx[1].bypassed = true;
    changed.selectedSlot = {SlotKind::Fx, 0};
    chain.set(changed);
    EXPECT_EQ(components(), before);
    EXPECT_EQ(texts(), (std::vector<juce::String>{"Synth", "Echo", "Reverb", "+ FX", "out"}));
    EXPECT_EQ(textColour(0), juce::Colour(0xffeef0f4u));
    EXPECT_EQ(textColour(1), juce::Colour(0xfff08a6eu));
    EXPECT_EQ(textColour(2), juce::Colour(0xff6b7280u));
    EXPECT_EQ(chain.selectedBlock, 1);
    EXPECT_TRUE(chain.earlierButton.isVisible());
    // The taps follow: the selected effect now toggles its bypass, the other is selected.
    click(block(1));
    click(block(2));
    EXPECT_EQ(heard, (std::vector<std::string>{"bypass", "fx 1"}));

    // Nothing changed: nothing is laid out or repainted again.
    block(1).setBounds(block(1).getBounds().translated(1, 0));
    const auto moved = block(1).getBounds();
    chain.set(changed);
    EXPECT_EQ(block(1).getBounds(), moved);

    // One effect more: new blocks, in the strip and the tail as before.
    changed.fx.push_back(effect("Chorus"));
    chain.set(changed);
    ASSERT_EQ(chain.blocks.size(), 6);
    EXPECT_EQ(texts(), (std::vector<juce::String>{"Synth", "Echo", "Reverb", "Chorus", "+ FX", "out"}));
    EXPECT_EQ(chain.blocks[3]->getParentComponent(), &chain.flow);
    EXPECT_EQ(chain.blocks[4]->getParentComponent(), &chain);
    EXPECT_FALSE(block(5).isEnabled());
}

// A tap followed by a refresh that changes the chain's shape is still answered when the slot
// it names is still there.
TEST_F(ChainViewTest, ATapSurvivesAChangeOfShapeThatKeepsItsSlot)
{
    track.voice = slot("Synth");
    track.fx = {effect("Delay"), effect("Reverb")};
    std::vector<std::string> heard;
    chain.actions.selectVoice = [&] { heard.push_back("voice"); };
    chain.actions.selectFx = [&](int i) { heard.push_back("fx " + std::to_string(i)); };
    chain.actions.addFx = [&] { heard.push_back("+ fx"); };

    struct Row
    {
        const char* name;
        int block;
        int effects; // in the refreshed chain
        std::vector<std::string> heard;
    };
    const Row rows[] = {{"effect, one more", 2, 3, {"fx 1"}},
                        {"voice, one fewer", 0, 1, {"voice"}},
                        {"+ FX, none left", 3, 0, {"+ fx"}},
                        {"effect, its own gone", 2, 1, {}}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        heard.clear();
        chain.set(track);
        block(row.block).onClick();
        auto refreshed = track;
        refreshed.fx.resize(static_cast<size_t>(row.effects), effect("Chorus"));
        chain.set(refreshed);
        uitest::deliverPostedCalls();
        EXPECT_EQ(heard, row.heard);
    }
}

TEST_F(ChainViewTest, TwelveEffectsShrinkThenScrollWithTheTailKeptAtTheRight)
{
    track.voice = slot("Synth");
    for (int i = 0; i < 12; ++i)
        track.fx.push_back(effect("Effect number " + std::to_string(i + 1)));
    track.selectedSlot = {SlotKind::Voice, 0};
    chain.setSize(500, 54);
    chain.set(track);

    // Blocks: the voice, effects 1-12, "+ FX", "out".
    const auto out = boundsOf(14);
    const auto addFx = boundsOf(13);
    EXPECT_EQ(out.getRight(), 500) << out.toString();
    EXPECT_EQ(out.getX(), addFx.getRight() + 7);
    EXPECT_EQ(chain.flow.getX(), 0);
    EXPECT_EQ(chain.flow.getWidth(), addFx.getX() - 19);
    for (int i = 0; i < 13; ++i)
        EXPECT_GE(chain.blocks[i]->getWidth(), 46) << i;
    EXPECT_EQ(chain.blocks[1]->getX(), chain.blocks[0]->getRight() + 7);
    EXPECT_GT(chain.maxScroll, 0);
    EXPECT_EQ(chain.scroll, 0);

    // Selecting the last effect scrolls it into view at the strip's right edge.
    track.selectedSlot = {SlotKind::Fx, 11};
    chain.set(track);
    EXPECT_EQ(chain.scroll, chain.maxScroll);
    EXPECT_EQ(chain.blocks[12]->getRight(), chain.flow.getWidth());
    EXPECT_TRUE(chain.removeButton.isVisible());

    // The vertical wheel scrolls sideways, within the limits.
    const int before = chain.scroll;
    juce::MouseWheelDetails wheel{};
    wheel.deltaY = 0.25f;
    chain.mouseWheelMove(apptest::pressAt(chain, 10, 10), wheel);
    EXPECT_EQ(chain.scroll, before - 30);
    wheel.deltaY = 0.0f;
    wheel.deltaX = -10.0f;
    chain.mouseWheelMove(apptest::pressAt(chain, 10, 10), wheel);
    EXPECT_EQ(chain.scroll, chain.maxScroll);
    wheel.deltaX = 10.0f;
    chain.mouseWheelMove(apptest::pressAt(chain, 10, 10), wheel);
    EXPECT_EQ(chain.scroll, 0);
}

TEST_F(ChainViewTest, WheelDoesNothingWhenEverythingFits)
{
    track.voice = slot("Synth");
    track.fx = {effect("Delay")};
    chain.set(track);
    EXPECT_EQ(chain.maxScroll, 0);
    juce::MouseWheelDetails wheel{};
    wheel.deltaY = 1.0f;
    chain.mouseWheelMove(apptest::pressAt(chain, 10, 10), wheel);
    EXPECT_EQ(chain.scroll, 0);
}

TEST_F(ChainViewTest, LiveInputShowsItsPairNameAfterTheVoiceName)
{
    track.voice = slot("Input", TargetType::AudioInput, "1-2");
    chain.set(track);
    EXPECT_EQ(block(0).getButtonText(), "Input 1-2");
    track.voice = slot("Input", TargetType::AudioInput);
    chain.set(track);
    EXPECT_EQ(block(0).getButtonText(), "Input");
    // Only a live input adds its preset name.
    track.voice = slot("Synth", TargetType::VstInstrument, "Init");
    chain.set(track);
    EXPECT_EQ(block(0).getButtonText(), "Synth");
}

TEST_F(ChainViewTest, NarrowAndTinyViewsNeverGiveNegativeSizes)
{
    track.voice = slot("A very long synthesiser name");
    track.fx = {effect("Delay"), effect("Reverb")};
    track.selectedSlot = {SlotKind::Fx, 1};
    for (const auto size : {juce::Point<int>(0, 0), juce::Point<int>(40, 10), juce::Point<int>(120, 54)})
    {
        SCOPED_TRACE(size.toString());
        chain.setSize(size.x, size.y);
        chain.set(track);
        // The framework turns a negative size into 0, so each size is checked against what the
        // layout promises: chain blocks never narrower than 46, tail blocks at least 1 wide,
        // every block as high as the row, the scroll within its range.
        const int rowHeight = std::min(32, std::min(size.y, std::max(30, size.y - 24)));
        ASSERT_EQ(chain.chainBlockCount, 3);
        for (int i = 0; i < chain.blocks.size(); ++i)
        {
            SCOPED_TRACE(i);
            EXPECT_GE(chain.blocks[i]->getWidth(),
                      i < chain.chainBlockCount ? ChainView::minChainBlockWidth : 1);
            EXPECT_EQ(chain.blocks[i]->getHeight(), rowHeight);
        }
        EXPECT_EQ(chain.flow.getHeight(), rowHeight);
        EXPECT_LE(chain.flow.getRight(), std::max(size.x, 0));
        EXPECT_GE(chain.maxScroll, 0);
        EXPECT_GE(chain.scroll, 0);
        EXPECT_LE(chain.scroll, chain.maxScroll);
        EXPECT_GE(chain.flowRight, 0);
        EXPECT_LE(chain.flowRight, size.x);
        EXPECT_NO_FATAL_FAILURE(apptest::paintOver(chain));
    }
}

} // namespace
